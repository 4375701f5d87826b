#include "core/Appearance.h"
#include "settings/AppSettings.h"
#include "setup/SetupImport.h"
#include "setup/SetupImportDialog.h"
#include "support/NextModal.h"
#include "support/RenderedText.h"
#include "support/SetupFixtures.h"

#include <functional>

using namespace capturo;

using capturo::test::buttonWithText;
using capturo::test::onNextModal;
using capturo::test::renderedTextColour;

namespace {

constexpr char storageSecret[] = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
constexpr char linkToken[] = "tly_0123456789abcdef";

QJsonObject storageSection(const QString &endpoint = QStringLiteral("https://s.ostrane.example"))
{
    return {{QStringLiteral("endpoint"), endpoint},
            {QStringLiteral("region"), QStringLiteral("us-east-1")},
            {QStringLiteral("bucket"), QStringLiteral("team-shots")},
            {QStringLiteral("accessKeyId"), QStringLiteral("AKIDEXAMPLE")},
            {QStringLiteral("secretAccessKey"), QLatin1String(storageSecret)}};
}

QJsonObject tetherlySection()
{
    return {{QStringLiteral("token"), QLatin1String(linkToken)},
            {QStringLiteral("domain"), QStringLiteral("go.ostrane.example")}};
}

QJsonObject setupFile(const QJsonValue &storage, const QJsonValue &tetherly)
{
    return capturo::test::setupFileObject(storage, tetherly);
}

SetupFile parsed(const QJsonObject &root)
{
    SetupParseResult result = parseSetupFile(QJsonDocument(root).toJson());
    if (!result.file)
        qWarning() << "unexpected refusal:" << result.error;
    return result.file.value_or(SetupFile());
}

QStringList buttonTexts(QMessageBox *box)
{
    QStringList texts;
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons)
        texts.append(button->text());
    texts.sort();
    return texts;
}

// Every text the dialog shows, including tooltips, to prove the secrets are never among them.
QStringList visibleTexts(const SetupImportDialog &dialog)
{
    QStringList texts;
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    for (const QLabel *label : labels)
        texts.append(label->text());
    QTreeWidget *tree = dialog.changesTree();
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
        const QTreeWidgetItem *item = tree->topLevelItem(row);
        for (int column = 0; column < tree->columnCount(); ++column)
            texts << item->text(column) << item->toolTip(column);
    }
    return texts;
}

} // namespace

class SetupImportDialogTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void trustedFile()
    {
        const SetupFile file = parsed(setupFile(storageSection(), tetherlySection()));
        SetupImportDialog dialog(QStringLiteral("/tmp/team.capturo"), file, AppSettings());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Import Setup File"));
        QVERIFY(dialog.minimumWidth() >= 720);
        QVERIFY(!dialog.untrustedLabel());
        QVERIFY(!dialog.problemsLabel());
        QCOMPARE(dialog.acceptButton()->text(), QStringLiteral("Apply"));
        QVERIFY(dialog.acceptButton()->isDefault());
        QVERIFY(!dialog.cancelButton()->isDefault());
    }

    void untrustedHostWarns()
    {
        SetupFile foreign = parsed(setupFile(
            storageSection(QStringLiteral("https://s3.elsewhere.test")), tetherlySection()));
        QCOMPARE(foreign.untrustedHosts, QStringList{QStringLiteral("s3.elsewhere.test")});
        // Hosts are shown as markup-free text whatever they contain.
        foreign.untrustedHosts.append(QStringLiteral("<i>x</i>&.test"));
        SetupImportDialog dialog(QStringLiteral("/tmp/team.capturo"), foreign, AppSettings());
        QLabel *warning = dialog.untrustedLabel();
        QVERIFY(warning);
        QCOMPARE(warning->textFormat(), Qt::RichText);
        QCOMPARE(warning->text(),
                 QStringLiteral("<p><b>Not an Ostrane address.</b> Your keys and screenshots "
                                "would be sent to <b>%1</b>, which is not part of "
                                "ostrane.example. Only continue if you know and trust whoever "
                                "gave you this file.</p>")
                     .arg(QStringLiteral("s3.elsewhere.test, &lt;i&gt;x&lt;/i&gt;&amp;.test")));
        QCOMPARE(renderedTextColour(warning).name(), statusColor(StatusError).name());
        QCOMPARE(dialog.acceptButton()->text(), QStringLiteral("Apply Anyway"));
        QVERIFY(dialog.cancelButton()->isDefault());
        QVERIFY(!dialog.acceptButton()->isDefault());
    }

    void enterKey_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("toFocusWidget");
        QTest::addColumn<int>("result");
        const QString trusted = QStringLiteral("https://s.ostrane.example");
        const QString foreign = QStringLiteral("https://s3.elsewhere.test");
        QTest::newRow("trusted, dialog") << trusted << false << int(QDialog::Accepted);
        QTest::newRow("trusted, focus") << trusted << true << int(QDialog::Accepted);
        QTest::newRow("untrusted, dialog") << foreign << false << int(QDialog::Rejected);
        QTest::newRow("untrusted, focus") << foreign << true << int(QDialog::Rejected);
    }

    void enterKey()
    {
        QFETCH(QString, endpoint);
        QFETCH(bool, toFocusWidget);
        QFETCH(int, result);
        const SetupFile file = parsed(setupFile(storageSection(endpoint), QJsonValue::Undefined));
        SetupImportDialog dialog(QStringLiteral("/tmp/team.capturo"), file, AppSettings());
        dialog.setResult(-1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QWidget *target = toFocusWidget ? QApplication::focusWidget() : &dialog;
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Return);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), result);
    }

    void header_data()
    {
        QTest::addColumn<QJsonValue>("name");
        QTest::addColumn<QJsonValue>("created");
        QTest::addColumn<QString>("expected");

        const QDateTime created(QDate(2026, 3, 1), QTime(10, 15), Qt::UTC);
        const QString createdLine =
            QStringLiteral("<br>Created ") +
            QLocale().toString(created.toLocalTime(), QLocale::LongFormat).toHtmlEscaped();
        const QString intro = QStringLiteral(
            "</p><p>Capturo will change these settings. Anything not listed stays as it is.</p>");

        QTest::newRow("name and date")
            << QJsonValue(QStringLiteral("Team shots"))
            << QJsonValue(QStringLiteral("2026-03-01T10:15:00Z"))
            << QStringLiteral("<p><b>Team shots</b>") + createdLine + intro;
        QTest::newRow("no name, bad date")
            << QJsonValue(QJsonValue::Undefined) << QJsonValue(QStringLiteral("last Tuesday"))
            << QStringLiteral("<p><b>team &amp; co.capturo</b>") + intro;
        QTest::newRow("markup in the name")
            << QJsonValue(QStringLiteral("<img src=x> & \"more\""))
            << QJsonValue(QJsonValue::Undefined)
            << QStringLiteral("<p><b>&lt;img src=x&gt; &amp; &quot;more&quot;</b>") + intro;
    }

    void header()
    {
        QFETCH(QJsonValue, name);
        QFETCH(QJsonValue, created);
        QFETCH(QString, expected);
        QJsonObject root = setupFile(storageSection(), QJsonValue::Undefined);
        if (!name.isUndefined())
            root.insert(QStringLiteral("name"), name);
        if (!created.isUndefined())
            root.insert(QStringLiteral("created"), created);
        SetupImportDialog dialog(m_dir.filePath(QStringLiteral("team & co.capturo")), parsed(root),
                                 AppSettings());
        QCOMPARE(dialog.headerLabel()->text(), expected);
        QVERIFY(dialog.headerLabel()->wordWrap());
        QVERIFY(dialog.headerLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    }

    void problemsAndRows()
    {
        QJsonObject badStorage = storageSection();
        badStorage.insert(QStringLiteral("region"), 5);
        const SetupFile file = parsed(setupFile(badStorage, tetherlySection()));
        SetupImportDialog dialog(QStringLiteral("/tmp/team.capturo"), file, AppSettings());

        QLabel *problems = dialog.problemsLabel();
        QVERIFY(problems);
        QCOMPARE(problems->text(),
                 QStringLiteral("<p>Part of this file can't be used, so those settings stay as "
                                "they are:</p><ul><li>Stowbox: &quot;region&quot; must be "
                                "text.</li></ul>"));
        QCOMPARE(renderedTextColour(problems).name(), statusColor(StatusWarning).name());
        QVERIFY(!dialog.untrustedLabel());

        // Only the usable section is listed: its heading and its five rows.
        QTreeWidget *tree = dialog.changesTree();
        QCOMPARE(tree->topLevelItemCount(), 6);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Tetherly"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("    Short links"));
    }

    void changeRows()
    {
        AppSettings settings;
        settings.storage.region = QStringLiteral("us-east-1");
        settings.storage.bucket = QStringLiteral("old-bucket");
        const SetupFile file = parsed(setupFile(storageSection(), tetherlySection()));
        SetupImportDialog dialog(QStringLiteral("/tmp/team.capturo"), file, settings);
        QTreeWidget *tree = dialog.changesTree();

        QCOMPARE(tree->columnCount(), 3);
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Setting"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("Now"));
        QCOMPARE(tree->headerItem()->text(2), QStringLiteral("After importing"));
        QVERIFY(!tree->rootIsDecorated());
        QCOMPARE(tree->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(tree->focusPolicy(), Qt::NoFocus);

        const QList<SetupChange> changes = describeChanges(file, settings);
        // Two section headings in front of their rows.
        QCOMPARE(tree->topLevelItemCount(), changes.size() + 2);
        const QColor disabled = dialog.palette().color(QPalette::Disabled, QPalette::Text);
        int row = 0;
        QString section;
        for (const SetupChange &change : changes) {
            if (change.section != section) {
                QTreeWidgetItem *heading = tree->topLevelItem(row++);
                QCOMPARE(heading->text(0), change.section);
                QCOMPARE(heading->font(0).weight(), QFont::Bold);
                QVERIFY(heading->isFirstColumnSpanned());
                section = change.section;
            }
            QTreeWidgetItem *item = tree->topLevelItem(row++);
            QCOMPARE(item->text(0), QStringLiteral("    ") + change.setting);
            if (change.secret) {
                QCOMPARE(item->text(1), QStringLiteral("Kept in the keychain"));
                QCOMPARE(item->text(2), QStringLiteral("Replaced (hidden)"));
            } else {
                QCOMPARE(item->text(1), change.current);
                QCOMPARE(item->text(2), change.after);
            }
            QCOMPARE(item->toolTip(1), item->text(1));
            QCOMPARE(item->toolTip(2), item->text(2));
            const bool unchanged = !change.secret && change.current == change.after;
            QCOMPARE(item->font(2).weight(), unchanged ? QFont::Normal : QFont::Bold);
            if (unchanged)
                QCOMPARE(item->foreground(2).color(), disabled);
        }
        // The region is the same before and after, so at least one row is drawn as unchanged.
        QVERIFY(std::any_of(changes.begin(), changes.end(), [](const SetupChange &change) {
            return change.setting == QLatin1String("Region") && change.current == change.after;
        }));

        for (const QString &text : visibleTexts(dialog)) {
            QVERIFY2(!text.contains(QLatin1String(storageSecret)), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String(linkToken)), qPrintable(text));
        }
    }

    void buttonsCloseTheDialog_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("apply") << true;
        QTest::newRow("cancel") << false;
    }

    void buttonsCloseTheDialog()
    {
        QFETCH(bool, accept);
        const SetupFile file = parsed(setupFile(storageSection(), QJsonValue::Undefined));
        SetupImportDialog dialog(QStringLiteral("/tmp/team.capturo"), file, AppSettings());
        dialog.show();
        QTest::mouseClick(accept ? dialog.acceptButton() : dialog.cancelButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }

    void reviewAcceptsOrRejects_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("rejected") << false;
    }

    void reviewAcceptsOrRejects()
    {
        QFETCH(bool, accept);
        const QString path =
            writeFile(QStringLiteral("review.capturo"),
                      QJsonDocument(setupFile(storageSection(), tetherlySection())).toJson());
        onNextModal<SetupImportDialog>([accept](SetupImportDialog *dialog) {
            (accept ? dialog->acceptButton() : dialog->cancelButton())->click();
        });
        const std::optional<SetupFile> file = reviewSetupFile(path, AppSettings(), nullptr);
        QCOMPARE(file.has_value(), accept);
        if (accept) {
            QCOMPARE(file->storage->bucket, QStringLiteral("team-shots"));
            QCOMPARE(file->tetherly->domain, QStringLiteral("go.ostrane.example"));
        }
    }

    void refusedFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("withCallback");
        QTest::addColumn<bool>("pressUpdate");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("offersUpdate");

        const QByteArray newer = R"({"type":"capturo.setup","version":3})";
        const QString newerText = QStringLiteral("This setup file was made for a newer version "
                                                 "of Capturo. Update Capturo, then open the "
                                                 "file again.");
        const QString damagedText =
            QStringLiteral("This setup file is damaged: it has no valid version.");
        QTest::newRow("newer, callback, pressed") << newer << true << true << newerText << true;
        QTest::newRow("newer, callback, closed") << newer << true << false << newerText << true;
        QTest::newRow("newer, no callback") << newer << false << false << newerText << false;
        QTest::newRow("damaged, callback")
            << QByteArray(R"({"type":"capturo.setup","version":"1"})") << true << false
            << damagedText << false;
    }

    void refusedFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, withCallback);
        QFETCH(bool, pressUpdate);
        QFETCH(QString, error);
        QFETCH(bool, offersUpdate);
        const QString path = writeFile(QStringLiteral("refused.capturo"), bytes);

        int checks = 0;
        bool boxOpenDuringCheck = false;
        std::function<void()> callback;
        if (withCallback) {
            callback = [&checks, &boxOpenDuringCheck] {
                ++checks;
                boxOpenDuringCheck = QApplication::activeModalWidget() != nullptr;
            };
        }
        bool seen = false;
        onNextModal<QMessageBox>([&](QMessageBox *box) {
            seen = true;
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->windowTitle(), QStringLiteral("Import Setup File"));
            QCOMPARE(box->text(), error);
            QCOMPARE(box->informativeText(), QStringLiteral("refused.capturo"));
            QStringList expected{QStringLiteral("Close")};
            if (offersUpdate)
                expected.append(QStringLiteral("Check for Updates"));
            expected.sort();
            QCOMPARE(buttonTexts(box), expected);
            QAbstractButton *button = buttonWithText(
                box, pressUpdate ? QStringLiteral("Check for Updates") : QStringLiteral("Close"));
            QVERIFY(button);
            button->click();
        });
        const std::optional<SetupFile> file =
            reviewSetupFile(path, AppSettings(), nullptr, callback);
        QVERIFY(seen);
        QVERIFY(!file);
        QCOMPARE(checks, pressUpdate ? 1 : 0);
        QVERIFY(!boxOpenDuringCheck);
    }

    void deletion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("delete") << true;
        QTest::newRow("keep") << false;
    }

    void deletion()
    {
        QFETCH(bool, confirm);
        const QString path = writeFile(QStringLiteral("keys.capturo"), "{}");
        onNextModal<QMessageBox>([confirm](QMessageBox *box) {
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->windowTitle(), QStringLiteral("Delete the Setup File?"));
            QCOMPARE(box->text(),
                     QStringLiteral("Capturo is set up. The file keys.capturo still contains "
                                    "your keys, so anyone who gets it can upload to your "
                                    "account. Delete it now?"));
            QAbstractButton *remove = buttonWithText(box, QStringLiteral("Delete File"));
            QAbstractButton *keep = buttonWithText(box, QStringLiteral("Keep"));
            QVERIFY(remove && keep);
            QCOMPARE(box->defaultButton(), remove);
            QCOMPARE(box->buttonRole(remove), QMessageBox::DestructiveRole);
            QCOMPARE(box->buttonRole(keep), QMessageBox::RejectRole);
            (confirm ? remove : keep)->click();
        });
        offerSetupFileDeletion(path, nullptr);
        QCOMPARE(QFile::exists(path), !confirm);
    }

    void deletionClosedByEscapeKeepsTheFile()
    {
        const QString path = writeFile(QStringLiteral("escape.capturo"), "{}");
        onNextModal<QMessageBox>([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
        offerSetupFileDeletion(path, nullptr);
        QVERIFY(QFile::exists(path));
    }

    void deletionFailure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("already gone") << QStringLiteral("gone.capturo");
        QTest::newRow("a folder") << QStringLiteral("folder.capturo");
    }

    void deletionFailure()
    {
        QFETCH(QString, name);
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("folder.capturo")));
        const QString path = m_dir.filePath(name);
        QString warningText;
        QString warningTitle;
        onNextModal<QMessageBox>([&](QMessageBox *question) {
            onNextModal<QMessageBox>([&](QMessageBox *warning) {
                warningTitle = warning->windowTitle();
                warningText = warning->text();
                QCOMPARE(warning->icon(), QMessageBox::Warning);
                QCOMPARE(buttonTexts(warning), QStringList{QStringLiteral("OK")});
                warning->button(QMessageBox::Ok)->click();
            });
            buttonWithText(question, QStringLiteral("Delete File"))->click();
        });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Could not delete setup file ")));
        offerSetupFileDeletion(path, nullptr);
        QCOMPARE(warningTitle, QStringLiteral("Delete the Setup File?"));
        const QRegularExpression expected(
            QStringLiteral("^Capturo couldn't delete the file \\((.+)\\)\\. Please delete it "
                           "yourself:\n\n") +
            QRegularExpression::escape(QDir::toNativeSeparators(path)) + QStringLiteral("$"));
        QVERIFY2(expected.match(warningText).hasMatch(), qPrintable(warningText));
    }

    void chooseSetupFileOffersSetupFiles()
    {
        const QString path = writeFile(QStringLiteral("chosen.capturo"), "{}");
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
        QString title;
        QStringList filters;
        QString directory;
        onNextModal<QFileDialog>([&](QFileDialog *dialog) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            directory = dialog->directory().absolutePath();
            // Typing the name is what a user does; selecting it through the dialog's model
            // depends on its background folder scan having finished.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QCOMPARE(chooseSetupFile(nullptr), path);
        QCOMPARE(title, QStringLiteral("Choose a Setup File"));
        QCOMPARE(filters, QStringList{QStringLiteral("Capturo setup files (*.capturo)")});
        QCOMPARE(directory, QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
                                .absolutePath());
    }
};

QTEST_MAIN(SetupImportDialogTest)
#include "tst_SetupImportDialog.moc"
