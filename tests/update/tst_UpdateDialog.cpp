// The update dialog on Qt's offscreen platform, driving a real updater against a loopback
// server: what it offers, what it shows while downloading, and how it reports a failure.
#include "core/Appearance.h"
#include "support/TestEnvironment.h"
#include "support/UpdateServer.h"
#include "update/UpdateDialog.h"
#include "update/Updater.h"

#include <QtTest>

using capturo::UpdateDialog;
using capturo::UpdateInfo;
using capturo::Updater;
using capturo::test::UpdateServer;

// Receives what the dialog asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};

namespace {

const QByteArray program(200 * 1024, 'p');

QByteArray sumOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The colour of a label's text as drawn: of all pixels, the one that differs most from the
// background (anti-aliased edges lie between the two).
QColor drawnTextColour(QWidget *label)
{
    const QImage image = label->grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    QColor strongest = background;
    int best = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - background.red()) +
                                 std::abs(c.green() - background.green()) +
                                 std::abs(c.blue() - background.blue());
            if (distance > best) {
                best = distance;
                strongest = c;
            }
        }
    }
    return strongest;
}

// Clicks the middle of the first place the text is shown in a text view.
void clickText(QTextEdit *view, const QString &text)
{
    QTextCursor found = view->document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    found.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(found).center());
}

bool closeColours(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue()) <=
           24;
}

void runFromAppImage(bool yes)
{
    if (yes) {
        const QString image = capturo::test::testRoot() + QStringLiteral("/Capturo.AppImage");
        QFile file(image);
        if (file.open(QIODevice::WriteOnly))
            file.write("old");
        qputenv("APPIMAGE", image.toLocal8Bit());
        qputenv("APPDIR", QCoreApplication::applicationDirPath().toLocal8Bit());
    } else {
        qunsetenv("APPIMAGE");
        qunsetenv("APPDIR");
    }
}

} // namespace

class UpdateDialogTest : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;
    UpdateServer m_server;
    UrlCatcher m_urls;

    UpdateInfo offer(const QString &path, const QByteArray &sha256 = sumOf(program)) const
    {
        UpdateInfo info;
        info.version = QStringLiteral("2.0");
        info.page = QUrl(QStringLiteral("https://ostrane.example/capturo/2.0"));
        info.url = m_server.url(path);
        info.sha256 = sha256;
        return info;
    }

    static QString folder() { return capturo::test::testRoot() + QStringLiteral("/cache/updates"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_server.setRoute(QStringLiteral("/Capturo.AppImage"), UpdateServer::Route::file(program));
        UpdateServer::Route trickle = UpdateServer::Route::file(program);
        trickle.withoutLength = true;
        trickle.chunkSize = 8 * 1024;
        trickle.chunkIntervalMs = 30;
        m_server.setRoute(QStringLiteral("/slow/Capturo.AppImage"), trickle);
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_urls, "open");
    }

    void cleanup()
    {
        runFromAppImage(false);
        m_urls.opened.clear();
    }

    void offersWhatThisCopyCanDo_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("appImage");
        QTest::addColumn<QString>("primary");
        QTest::newRow("file and AppImage") << true << true << "Install and Restart";
        QTest::newRow("no file for this system") << false << true << "Open Download Page";
        QTest::newRow("copy that cannot update itself") << true << false << "Open Download Page";
    }
    void offersWhatThisCopyCanDo()
    {
        QFETCH(bool, withFile);
        QFETCH(bool, appImage);
        QFETCH(QString, primary);
        runFromAppImage(appImage);
        UpdateInfo info = offer(QStringLiteral("/Capturo.AppImage"));
        if (!withFile) {
            info.url.clear();
            info.sha256.clear();
        }
        Updater updater(&m_network);
        UpdateDialog dialog(info, QStringLiteral("0.1.7"), &updater, folder());
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Capturo Update"));
        QCOMPARE(dialog.size(), QSize(520, 420));
        QCOMPARE(dialog.primaryButton()->text(), primary);
        QVERIFY(dialog.primaryButton()->isDefault());
        QVERIFY(dialog.statusLabel()->isHidden());
        QVERIFY(dialog.progressBar()->isHidden());

        // Without installing, the primary button opens the release page and closes.
        if (primary == QLatin1String("Open Download Page")) {
            dialog.primaryButton()->click();
            QCOMPARE(m_urls.opened, QList<QUrl>{info.page});
            QVERIFY(!dialog.isVisible());
        }
    }

    // Without a page the download address itself is opened.
    void opensTheFileWithoutAPage()
    {
        UpdateInfo info = offer(QStringLiteral("/Capturo.AppImage"));
        info.page.clear();
        Updater updater(&m_network);
        auto *dialog = new UpdateDialog(info, QStringLiteral("0.1.7"), &updater, folder());
        QPointer<UpdateDialog> alive(dialog);
        dialog->show();
        dialog->primaryButton()->click();
        QCOMPARE(m_urls.opened, QList<QUrl>{info.url});
        // Closed dialogs delete themselves.
        QTRY_VERIFY(!alive);
    }

    void describesTheVersion()
    {
        UpdateInfo info = offer(QStringLiteral("/Capturo.AppImage"));
        info.version = QStringLiteral("2.0 <beta>");
        info.released = QDate(2025, 3, 4);
        Updater updater(&m_network);
        UpdateDialog dialog(info, QStringLiteral("0.1.7"), &updater, folder());
        auto *title = dialog.findChild<QLabel *>(QStringLiteral("title"));
        auto *version = dialog.findChild<QLabel *>(QStringLiteral("version"));
        QVERIFY(title && version);
        // The version is shown as written, markup characters and all.
        QTextDocument shown;
        shown.setHtml(title->text());
        QCOMPARE(shown.toPlainText(), QStringLiteral("Capturo 2.0 <beta> is available"));
        QCOMPARE(title->font().pointSizeF(), dialog.font().pointSizeF() * 1.25);
        QCOMPARE(version->text(),
                 QStringLiteral("You have version 0.1.7. Released %1.")
                     .arg(QLocale().toString(QDate(2025, 3, 4), QLocale::LongFormat)));

        info.released = QDate();
        UpdateDialog undated(info, QStringLiteral("0.1.7"), &updater, folder());
        QCOMPARE(undated.findChild<QLabel *>(QStringLiteral("version"))->text(),
                 QStringLiteral("You have version 0.1.7."));
    }

    void showsTheNotes_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("list");
        QTest::newRow("markdown")
            << "# Faster saves\n\n- **Bold** change\n- [Link](https://x.example)"
            << "Faster saves\nBold change\nLink" << true;
        QTest::newRow("only white space") << " \n\t "
                                          << "No release notes." << false;
        QTest::newRow("empty") << ""
                               << "No release notes." << false;
    }
    void showsTheNotes()
    {
        QFETCH(QString, notes);
        QFETCH(QString, text);
        QFETCH(bool, list);
        UpdateInfo info = offer(QStringLiteral("/Capturo.AppImage"));
        info.notes = notes;
        Updater updater(&m_network);
        UpdateDialog dialog(info, QStringLiteral("0.1.7"), &updater, folder());
        QTRY_COMPARE(dialog.notesView()->document()->toPlainText(), text);
        QCOMPARE(dialog.notesView()->document()->begin().next().textList() != nullptr, list);
    }

    // Release notes come from outside: a picture they name is never read, as Markdown or as
    // HTML, and a link to a local file neither opens nor loads; a web link opens in the
    // browser.
    void showsNotesWithoutReadingFiles()
    {
        const QString root = capturo::test::testRoot();
        const QString picture = root + QStringLiteral("/notes-picture.png");
        QImage magenta(160, 160, QImage::Format_RGB32);
        magenta.fill(QColor(255, 0, 255));
        QVERIFY(magenta.save(picture));
        const QString secret = root + QStringLiteral("/notes-secret.txt");
        QFile secretFile(secret);
        QVERIFY(secretFile.open(QIODevice::WriteOnly));
        secretFile.write("SECRET WORDS");
        secretFile.close();
        const QString pictureUrl = QUrl::fromLocalFile(picture).toString();
        UpdateInfo info = offer(QStringLiteral("/Capturo.AppImage"));
        info.notes = QStringLiteral("Before\n\n![picture](%1)\n\n"
                                    "[local file](%2) and [the page](https://ostrane.example/n)"
                                    "\n\nAfter\n\n<img src=\"%1\">")
                         .arg(pictureUrl, QUrl::fromLocalFile(secret).toString());
        Updater updater(&m_network);
        UpdateDialog dialog(info, QStringLiteral("0.1.7"), &updater, folder());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTextBrowser *view = dialog.notesView();
        QTRY_VERIFY(view->toPlainText().contains(QStringLiteral("After")));

        const QImage shown = view->viewport()->grab().toImage();
        int magentaPixels = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                magentaPixels += closeColours(shown.pixelColor(x, y), QColor(255, 0, 255));
        }
        QCOMPARE(magentaPixels, 0);

        clickText(view, QStringLiteral("the page"));
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://ostrane.example/n"))});
        clickText(view, QStringLiteral("local file"));
        QTRY_COMPARE(m_urls.opened.size(), 1);
        QVERIFY(view->toPlainText().contains(QStringLiteral("After")));
        QVERIFY(!view->toPlainText().contains(QStringLiteral("SECRET")));
    }

    // Notes of any length are cut to what can be shown at once, with a word that they were
    // cut, and are read away from the window: the dialog is there before its notes are.
    void cutsLongNotes_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("first");
        QString table = QStringLiteral("| Change | Where | Who |\n|---|---|---|\n");
        for (int row = 0; table.size() < 200 * 1024; ++row)
            table += QStringLiteral("| change %1 | module %2 | person %3 |\n")
                         .arg(row)
                         .arg(row % 7)
                         .arg(row % 13);
        QTest::newRow("200 KB table") << table << "change 0";
        QString list;
        for (int item = 0; list.size() < 340 * 1024; ++item)
            list +=
                QStringLiteral("- Item %1 in **module** %2, see [issue](https://x.example/%1).\n")
                    .arg(item)
                    .arg(item % 7);
        QTest::newRow("340 KB list") << list << "Item 0 in module";
    }
    void cutsLongNotes()
    {
        QFETCH(QString, notes);
        QFETCH(QString, first);
        UpdateInfo info = offer(QStringLiteral("/Capturo.AppImage"));
        info.notes = notes;
        Updater updater(&m_network);
        UpdateDialog dialog(info, QStringLiteral("0.1.7"), &updater, folder());
        QVERIFY(!dialog.notesView()->toPlainText().contains(first));
        dialog.show();
        QTRY_VERIFY(dialog.notesView()->toPlainText().contains(first));
        const QString shown = dialog.notesView()->toPlainText();
        QVERIFY2(shown.endsWith(QStringLiteral("The release notes were cut short here. The "
                                               "release page has them in full.")),
                 qPrintable(shown.right(200)));
        QVERIFY2(shown.size() < 32 * 1024, qPrintable(QString::number(shown.size())));
    }

    // A server that sends no length, for a manifest without a size: the bar stays busy while
    // the text counts what arrived; "Later" then stops it, deletes the partial file, and no
    // failure follows.
    void countsWithoutALengthAndStopsOnLater()
    {
        runFromAppImage(true);
        Updater updater(&m_network);
        QSignalSpy failed(&updater, &Updater::failed);
        QSignalSpy progress(&updater, &Updater::progress);
        auto *dialog = new UpdateDialog(offer(QStringLiteral("/slow/Capturo.AppImage")),
                                        QStringLiteral("0.1.7"), &updater, folder());
        QPointer<UpdateDialog> alive(dialog);
        dialog->show();
        dialog->primaryButton()->click();
        QVERIFY(!dialog->primaryButton()->isEnabled());
        QVERIFY(!dialog->skipButton()->isEnabled());
        QVERIFY(dialog->laterButton()->isEnabled());
        QVERIFY(dialog->statusLabel()->isVisible());
        QVERIFY(dialog->progressBar()->isVisible());
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("Downloading…"));

        QTRY_VERIFY(progress.size() >= 3);
        const qint64 received = progress.last().at(0).toLongLong();
        QVERIFY(received > 0 && received < program.size());
        QCOMPARE(dialog->progressBar()->minimum(), 0);
        QCOMPARE(dialog->progressBar()->maximum(), 0);
        QCOMPARE(dialog->statusLabel()->text(),
                 QStringLiteral("Downloading… ") +
                     QLocale().formattedDataSize(received, 2, QLocale::DataSizeIecFormat));
        QVERIFY(dialog->statusLabel()->text().contains(QStringLiteral("KiB")));
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"Capturo.AppImage"});

        dialog->laterButton()->click();
        QTRY_VERIFY(!alive);
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList());
        QTRY_VERIFY(m_server.clientLeftEarly(QStringLiteral("/slow/Capturo.AppImage")));
        // A later download's answer is the next signal: the stopped one sent none.
        QSignalSpy downloaded(&updater, &Updater::downloaded);
        updater.download(offer(QStringLiteral("/Capturo.AppImage")), folder());
        QTRY_COMPARE(downloaded.count(), 1);
        QCOMPARE(failed.count(), 0);
    }

    // With a length the bar counts in thousandths; a copy that turns out unable to install
    // shows why, and falls back to the page.
    void showsProgressThenWhyItCannotInstall()
    {
        runFromAppImage(true);
        Updater updater(&m_network);
        UpdateInfo info = offer(QStringLiteral("/Capturo.AppImage"));
        info.size = program.size();
        UpdateDialog dialog(info, QStringLiteral("0.1.7"), &updater, folder());
        dialog.show();
        QList<int> values;
        connect(dialog.progressBar(), &QProgressBar::valueChanged, this,
                [&values, &dialog](int value) {
                    if (dialog.progressBar()->maximum() == 1000)
                        values.append(value);
                });
        // Between the click and the install the program stops being an AppImage.
        connect(&updater, &Updater::progress, this, [] { runFromAppImage(false); });
        dialog.primaryButton()->click();
        QTRY_COMPARE(dialog.primaryButton()->text(), QStringLiteral("Open Download Page"));
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last(), 1000);
        QCOMPARE(dialog.statusLabel()->text(),
                 QStringLiteral("This copy of Capturo cannot update itself. Download the new "
                                "version from the release page."));
        QVERIFY(dialog.progressBar()->isHidden());
        QVERIFY(dialog.primaryButton()->isEnabled());
        QVERIFY(dialog.skipButton()->isEnabled());
    }

    // A damaged download is reported in the error colour, and the primary button then opens
    // the release page.
    void reportsADamagedDownload()
    {
        runFromAppImage(true);
        Updater updater(&m_network);
        UpdateDialog dialog(offer(QStringLiteral("/Capturo.AppImage"), QByteArray(64, 'a')),
                            QStringLiteral("0.1.7"), &updater, folder());
        dialog.show();
        dialog.primaryButton()->click();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QColor normal = drawnTextColour(dialog.statusLabel());
        QTRY_VERIFY(dialog.progressBar()->isHidden());
        QCOMPARE(dialog.statusLabel()->text(),
                 QStringLiteral("The download is damaged (its checksum does not match). Try "
                                "again later."));
        const QColor error = capturo::statusColor(capturo::StatusError);
        const QColor drawn = drawnTextColour(dialog.statusLabel());
        QVERIFY2(closeColours(drawn, error),
                 qPrintable(drawn.name() + QStringLiteral(" drawn, error colour ") + error.name()));
        QVERIFY2(!closeColours(normal, error), qPrintable(normal.name()));
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList());

        QCOMPARE(dialog.primaryButton()->text(), QStringLiteral("Open Download Page"));
        QVERIFY(dialog.primaryButton()->isEnabled());
        dialog.primaryButton()->click();
        QCOMPARE(m_urls.opened,
                 QList<QUrl>{QUrl(QStringLiteral("https://ostrane.example/capturo/2.0"))});
    }

    // With nothing to open, a failure leaves the primary button disabled; skip and later still
    // work.
    void keepsSkipAndLaterWithNothingToOpen()
    {
        UpdateInfo info;
        info.version = QStringLiteral("2.0");
        Updater updater(&m_network);
        auto *dialog = new UpdateDialog(info, QStringLiteral("0.1.7"), &updater, folder());
        QPointer<UpdateDialog> alive(dialog);
        dialog->show();
        dialog->showFailure(QStringLiteral("Something went wrong."));
        QVERIFY(!dialog->primaryButton()->isEnabled());
        QVERIFY(dialog->skipButton()->isEnabled());
        QVERIFY(dialog->laterButton()->isEnabled());
        QCOMPARE(dialog->statusLabel()->text(), QStringLiteral("Something went wrong."));

        QSignalSpy skipped(dialog, &UpdateDialog::skipRequested);
        dialog->skipButton()->click();
        QCOMPARE(skipped.count(), 1);
        QCOMPARE(skipped.at(0).at(0).toString(), QStringLiteral("2.0"));
        QTRY_VERIFY(!alive);
    }
};

QTEST_MAIN(UpdateDialogTest)
#include "tst_UpdateDialog.moc"
