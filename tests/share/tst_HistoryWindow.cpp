#include "core/Appearance.h"
#include "settings/AppSettings.h"
#include "share/HistoryWindow.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"
#include "support/FaultServer.h"
#include "support/TestEnvironment.h"

using namespace capturo;

namespace {

using Status = UploadEntry::Status;

enum class LocalFile
{
    None,
    Present,
    Moved
};

const QStringList allButtons = {QStringLiteral("copyLink"),     QStringLiteral("openLink"),
                                QStringLiteral("openFile"),     QStringLiteral("retry"),
                                QStringLiteral("deleteRemote"), QStringLiteral("remove")};

QString publicUrlOf(const QString &id)
{
    return QStringLiteral("https://store.example/shots/2025/03/") + id + QStringLiteral(".png");
}

UploadEntry makeEntry(const QString &id, Status status = Status::Uploaded)
{
    UploadEntry entry;
    entry.id = id;
    entry.created = QDateTime(QDate(2025, 3, 7), QTime(9, 15), Qt::UTC);
    entry.status = status;
    entry.endpoint = QStringLiteral("https://store.example");
    entry.region = QStringLiteral("us-east-1");
    entry.bucket = QStringLiteral("shots");
    entry.objectKey = QStringLiteral("2025/03/") + id + QStringLiteral(".png");
    entry.contentType = QStringLiteral("image/png");
    entry.publicUrl = publicUrlOf(id);
    entry.bytes = 1536;
    entry.size = QSize(1920, 1080);
    return entry;
}

QImage filledImage(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

struct Question
{
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

struct MenuEntry
{
    QString name;
    QString text;
    bool enabled = false;
};

} // namespace

Q_DECLARE_METATYPE(capturo::UploadEntry::Status)
Q_DECLARE_METATYPE(LocalFile)

// A window over a real history in a private folder and a real, unconfigured upload manager; the
// dialogs, the URL handler and the context menu are replaced so that every use is recorded.
class HistoryWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void windowSetUp();
    void emptyHistoryThenFirstUpload();
    void fillsInHistoryOrder();
    void longHistoryFillsFromTheEventLoop();
    void entryStates_data();
    void entryStates();
    void itemText_data();
    void itemText();
    void thumbnails_data();
    void thumbnails();
    void copyLink_data();
    void copyLink();
    void openButtons();
    void activation_data();
    void activation();
    void retry_data();
    void retry();
    void deleteAsks_data();
    void deleteAsks();
    void deleteIsOfferedOnlyForWhatReachedTheStore_data();
    void deleteIsOfferedOnlyForWhatReachedTheStore();
    void removeAsksOnlyForUploaded_data();
    void removeAsksOnlyForUploaded();
    void followsHistoryChanges();
    void contextMenuMirrorsButtons_data();
    void contextMenuMirrorsButtons();
    void contextMenuOutsideItems();

private:
    HistoryWindow *openWindow();
    QListWidget *list() const { return m_window->findChild<QListWidget *>(QStringLiteral("list")); }
    QLabel *emptyLabel() const
    {
        return m_window->findChild<QLabel *>(QStringLiteral("emptyLabel"));
    }
    QPushButton *button(const QString &name) const
    {
        return m_window->findChild<QPushButton *>(name);
    }
    QStringList enabledButtons() const;
    QString statusLine(int row) const;
    QString writeLocalFile(const QString &name) const;
    void addEntry(UploadEntry entry, LocalFile local = LocalFile::None);

    QString m_dir;
    int m_counter = 0;
    QNetworkAccessManager m_network;
    std::unique_ptr<UploadHistory> m_history;
    std::unique_ptr<UploadManager> m_manager;
    QPointer<HistoryWindow> m_window;
    QList<Question> m_questions;
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    QList<QPair<QString, QString>> m_warnings;
    QList<QUrl> m_opened;
    HistoryWindow::MenuRunner m_menuRunner;
};

void HistoryWindowTest::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void HistoryWindowTest::init()
{
    m_dir = test::testRoot() + QStringLiteral("/window-%1").arg(++m_counter);
    QDir(m_dir).removeRecursively();
    m_history = std::make_unique<UploadHistory>(m_dir);
    m_manager = std::make_unique<UploadManager>(m_history.get(), &m_network);
    m_questions.clear();
    m_answer = QMessageBox::Yes;
    m_warnings.clear();
    m_opened.clear();
    m_menuRunner = nullptr;
    QGuiApplication::clipboard()->clear();
}

void HistoryWindowTest::cleanup()
{
    delete m_window;
    m_manager.reset();
    m_history.reset();
}

HistoryWindow *HistoryWindowTest::openWindow()
{
    m_window = new HistoryWindow(m_history.get(), m_manager.get());
    m_window->setQuestionBox([this](const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) {
        m_questions.append({title, text, buttons, defaultButton});
        return m_answer;
    });
    m_window->setWarningBox([this](const QString &title, const QString &text) {
        m_warnings.append({title, text});
    });
    m_window->setUrlOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
    m_window->setMenuRunner([this](QMenu *menu, const QPoint &globalPos) {
        if (m_menuRunner)
            m_menuRunner(menu, globalPos);
    });
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("The history window was not exposed");
    return m_window;
}

QStringList HistoryWindowTest::enabledButtons() const
{
    QStringList enabled;
    for (const QString &name : allButtons) {
        if (button(name)->isEnabled())
            enabled << name;
    }
    return enabled;
}

QString HistoryWindowTest::statusLine(int row) const
{
    return list()->item(row)->text().section(QLatin1Char('\n'), 2);
}

QString HistoryWindowTest::writeLocalFile(const QString &name) const
{
    const QString path = m_dir + QStringLiteral("/saved/") + name;
    QDir().mkpath(QFileInfo(path).path());
    filledImage(QSize(8, 8), Qt::blue).save(path, "PNG");
    return path;
}

void HistoryWindowTest::addEntry(UploadEntry entry, LocalFile local)
{
    if (local != LocalFile::None)
        entry.localPath = writeLocalFile(entry.id + QStringLiteral(".png"));
    if (local == LocalFile::Moved)
        QVERIFY(QFile::remove(entry.localPath));
    m_history->add(entry);
}

void HistoryWindowTest::windowSetUp()
{
    openWindow();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Upload History — Capturo"));
    QVERIFY(!m_window->windowIcon().isNull());
    QCOMPARE(m_window->size(), QSize(720, 560));
    QCOMPARE(list()->iconSize(), QSize(112, 72));
    QCOMPARE(list()->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(list()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list()->textElideMode(), Qt::ElideMiddle);
    QVERIFY(button(QStringLiteral("copyLink"))->isDefault());
    QCOMPARE(button(QStringLiteral("deleteRemote"))->text(),
             QStringLiteral("Delete from Ostrane…"));

    m_window->close();
    QTRY_VERIFY(m_window.isNull());
}

void HistoryWindowTest::emptyHistoryThenFirstUpload()
{
    openWindow();
    QVERIFY(list()->isHidden());
    QVERIFY(!emptyLabel()->isHidden());
    QCOMPARE(emptyLabel()->text(),
             QStringLiteral("Your uploads will appear here. Turn on uploading under Settings › "
                            "General, and set up Stowbox and Tetherly."));
    QCOMPARE(enabledButtons(), QStringList());

    addEntry(makeEntry(QStringLiteral("first")));
    QVERIFY(!list()->isHidden());
    QVERIFY(emptyLabel()->isHidden());
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->item(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("first"));
    QCOMPARE(list()->currentRow(), 0);
    QCOMPARE(enabledButtons(), QStringList({"copyLink", "openLink", "deleteRemote", "remove"}));
}

void HistoryWindowTest::fillsInHistoryOrder()
{
    for (const char *id : {"oldest", "middle", "newest"})
        addEntry(makeEntry(QLatin1String(id)));
    openWindow();
    QCOMPARE(list()->count(), 3);
    QStringList ids;
    for (int row = 0; row < list()->count(); ++row)
        ids << list()->item(row)->data(HistoryWindow::idRole).toString();
    QCOMPARE(ids, QStringList({"newest", "middle", "oldest"}));
    QCOMPARE(list()->currentRow(), 0);
}

// A full history opens with its first rows at once; the rest follow from the event loop, and
// changes made meanwhile to rows not listed yet are not lost.
void HistoryWindowTest::longHistoryFillsFromTheEventLoop()
{
    QJsonArray entries;
    QStringList ids;
    for (int i = 0; i < UploadHistory::maximumEntries; ++i) {
        ids << QStringLiteral("row%1").arg(i, 9, 10, QLatin1Char('0'));
        entries.append(makeEntry(ids.last()).toJson());
    }
    QDir().mkpath(m_dir);
    QFile file(m_dir + "/history.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"version", 1}, {"entries", entries}}).toJson());
    file.close();
    m_manager.reset();
    m_history = std::make_unique<UploadHistory>(m_dir);
    m_manager = std::make_unique<UploadManager>(m_history.get(), &m_network);

    m_window = new HistoryWindow(m_history.get(), m_manager.get());
    QVERIFY(list()->count() > 0);
    QVERIFY2(list()->count() < ids.size(), "every row was made before the window could show");
    QCOMPARE(list()->currentRow(), 0);
    QCOMPARE(enabledButtons(), QStringList({"copyLink", "openLink", "deleteRemote", "remove"}));

    UploadEntry changed = *m_history->find(ids.at(900));
    changed.status = Status::Failed;
    changed.error = QStringLiteral("changed while listing");
    m_history->update(changed);
    m_history->remove(ids.at(950));
    // Full: the oldest uploaded entry makes room.
    addEntry(makeEntry(QStringLiteral("added")));

    m_window->show();
    QTRY_COMPARE_WITH_TIMEOUT(list()->count(), m_history->entries().size(), 20000);
    QTest::qWait(0);
    QCOMPARE(list()->count(), m_history->entries().size());
    int changedRow = -1;
    for (int row = 0; row < list()->count(); ++row) {
        const QString id = list()->item(row)->data(HistoryWindow::idRole).toString();
        QCOMPARE(id, m_history->entries().at(row).id);
        if (id == ids.at(900))
            changedRow = row;
    }
    QCOMPARE(list()->item(0)->data(HistoryWindow::idRole).toString(), QStringLiteral("added"));
    QVERIFY(changedRow > 0);
    QCOMPARE(statusLine(changedRow), QStringLiteral("Failed: changed while listing"));
}

void HistoryWindowTest::entryStates_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<LocalFile>("local");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<bool>("errorColour");
    QTest::addColumn<bool>("struck");

    QTest::newRow("uploading") << Status::Uploading << QString() << LocalFile::None << "Uploading…"
                               << QStringList({"remove"}) << false << false;
    QTest::newRow("uploaded with its file")
        << Status::Uploaded << QString() << LocalFile::Present << "Uploaded"
        << QStringList({"copyLink", "openLink", "openFile", "deleteRemote", "remove"}) << false
        << false;
    QTest::newRow("uploaded, file moved away")
        << Status::Uploaded << QString() << LocalFile::Moved << "Uploaded"
        << QStringList({"copyLink", "openLink", "deleteRemote", "remove"}) << false << false;
    QTest::newRow("uploaded without short link")
        << Status::Uploaded << "HTTP 401" << LocalFile::None
        << "Uploaded without a short link: HTTP 401"
        << QStringList({"copyLink", "openLink", "deleteRemote", "remove"}) << false << false;
    // A failed upload that never reached the store has nothing there to delete.
    QTest::newRow("failed") << Status::Failed << "Access denied" << LocalFile::None
                            << "Failed: Access denied" << QStringList({"retry", "remove"}) << true
                            << false;
    QTest::newRow("failed with its file")
        << Status::Failed << "Access denied" << LocalFile::Present << "Failed: Access denied"
        << QStringList({"openFile", "retry", "remove"}) << true << false;
    QTest::newRow("deleted") << Status::Deleted << QString() << LocalFile::None
                             << "Deleted from Ostrane" << QStringList({"remove"}) << false << true;
}

void HistoryWindowTest::entryStates()
{
    QFETCH(Status, status);
    QFETCH(QString, error);
    QFETCH(LocalFile, local);
    QFETCH(QString, statusText);
    QFETCH(QStringList, enabled);
    QFETCH(bool, errorColour);
    QFETCH(bool, struck);

    UploadEntry entry = makeEntry(QStringLiteral("entry"), status);
    entry.error = error;
    addEntry(entry, local);
    openWindow();

    QListWidgetItem *item = list()->item(0);
    QCOMPARE(statusLine(0), statusText);
    QCOMPARE(item->toolTip(), publicUrlOf(QStringLiteral("entry")) + '\n' + statusText);
    QCOMPARE(enabledButtons(), enabled);
    QCOMPARE(item->font().strikeOut(), struck);
    if (errorColour)
        QCOMPARE(item->foreground().color(), statusColor(StatusError));
    else
        QCOMPARE(item->foreground().style(), Qt::NoBrush);
}

void HistoryWindowTest::itemText_data()
{
    QTest::addColumn<QString>("shortUrl");
    QTest::addColumn<QString>("publicUrl");
    QTest::addColumn<QString>("localPath");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("details");

    const QString shortUrl = QStringLiteral("https://ttr.example/abcdefgh");
    const QString publicUrl = publicUrlOf(QStringLiteral("entry"));
    QTest::newRow("short link first") << shortUrl << publicUrl << QString() << QSize(1920, 1080)
                                      << qint64(1536) << shortUrl << "1920 × 1080  ·  1.50 KiB";
    QTest::newRow("public link without short link")
        << QString() << publicUrl << QString() << QSize() << qint64(5'000'000'000LL) << publicUrl
        << "4.66 GiB";
    QTest::newRow("no link: the saved file's name")
        << QString() << QString() << "/home/someone/Pictures/shot one.png" << QSize(10, 20)
        << qint64(0) << "shot one.png"
        << "10 × 20";
    QTest::newRow("no link, no file: the object's name")
        << QString() << QString() << QString() << QSize(3, 4) << qint64(1) << "entry.png"
        << "3 × 4  ·  1 bytes";
}

void HistoryWindowTest::itemText()
{
    QFETCH(QString, shortUrl);
    QFETCH(QString, publicUrl);
    QFETCH(QString, localPath);
    QFETCH(QSize, size);
    QFETCH(qint64, bytes);
    QFETCH(QString, name);
    QFETCH(QString, details);

    // An offset that cannot be the local one: a conversion to local time would show.
    const int offset = QDateTime::currentDateTime().offsetFromUtc() + 5 * 3600;
    UploadEntry entry = makeEntry(QStringLiteral("entry"));
    entry.created = QDateTime(QDate(2025, 3, 7), QTime(9, 15), Qt::OffsetFromUTC, offset);
    entry.shortUrl = shortUrl;
    entry.publicUrl = publicUrl;
    entry.localPath = localPath;
    entry.size = size;
    entry.bytes = bytes;
    addEntry(entry);
    openWindow();

    const QString created =
        QLocale().toString(QDateTime(QDate(2025, 3, 7), QTime(9, 15)), QLocale::ShortFormat);
    QVERIFY(created.contains(QStringLiteral("9:15")));
    QCOMPARE(list()->item(0)->text(), name + '\n' + created + QStringLiteral("  ·  ") + details +
                                          QStringLiteral("\nUploaded"));
}

void HistoryWindowTest::thumbnails_data()
{
    QTest::addColumn<QSize>("thumbnail");
    QTest::addColumn<QPoint>("inside");
    QTest::addColumn<QPoint>("outside");

    QTest::newRow("wide, centred vertically") << QSize(200, 50) << QPoint(2, 36) << QPoint(56, 4);
    QTest::newRow("tall, centred horizontally") << QSize(50, 200) << QPoint(56, 2) << QPoint(4, 36);
    QTest::newRow("small, enlarged to fit") << QSize(14, 9) << QPoint(1, 1) << QPoint(-1, -1);
    QTest::newRow("missing") << QSize() << QPoint(-1, -1) << QPoint(-1, -1);
}

void HistoryWindowTest::thumbnails()
{
    QFETCH(QSize, thumbnail);
    QFETCH(QPoint, inside);
    QFETCH(QPoint, outside);

    addEntry(makeEntry(QStringLiteral("entry")));
    if (thumbnail.isValid())
        m_history->saveThumbnail(QStringLiteral("entry"), filledImage(thumbnail, Qt::red));
    openWindow();

    const QIcon icon = list()->item(0)->icon();
    if (!thumbnail.isValid()) {
        QVERIFY(icon.isNull());
        return;
    }
    QVERIFY(!icon.isNull());
    const QImage image = icon.pixmap(QSize(112, 72), 1.0).toImage();
    QCOMPARE(image.size(), QSize(112, 72));
    QCOMPARE(image.pixelColor(inside), QColor(Qt::red));
    if (outside.x() >= 0)
        QCOMPARE(image.pixelColor(outside).alpha(), 0);
    // A selected row shows the screenshot as it is, not tinted with the highlight.
    const QImage selected = icon.pixmap(QSize(112, 72), 1.0, QIcon::Selected).toImage();
    QCOMPARE(selected.pixelColor(inside), QColor(Qt::red));
}

void HistoryWindowTest::copyLink_data()
{
    QTest::addColumn<QString>("shortUrl");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("copied");

    QTest::newRow("short link") << "https://ttr.example/abcdefgh" << QString()
                                << "https://ttr.example/abcdefgh";
    QTest::newRow("no short link") << QString() << "The short-link service refused the key."
                                   << publicUrlOf(QStringLiteral("entry"));
}

void HistoryWindowTest::copyLink()
{
    QFETCH(QString, shortUrl);
    QFETCH(QString, error);
    QFETCH(QString, copied);

    UploadEntry entry = makeEntry(QStringLiteral("entry"));
    entry.shortUrl = shortUrl;
    entry.error = error;
    addEntry(entry);
    openWindow();

    if (!error.isEmpty())
        QCOMPARE(statusLine(0), "Uploaded without a short link: " + error);
    button(QStringLiteral("copyLink"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
}

void HistoryWindowTest::openButtons()
{
    UploadEntry entry = makeEntry(QStringLiteral("entry"));
    entry.shortUrl = QStringLiteral("https://ttr.example/abcdefgh");
    addEntry(entry, LocalFile::Present);
    openWindow();
    const QString localPath = m_history->find(QStringLiteral("entry"))->localPath;

    button(QStringLiteral("openLink"))->click();
    button(QStringLiteral("openFile"))->click();
    QCOMPARE(m_opened, QList<QUrl>({QUrl(entry.shortUrl), QUrl::fromLocalFile(localPath)}));
}

void HistoryWindowTest::activation_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("publicUrl");
    QTest::addColumn<LocalFile>("local");
    QTest::addColumn<bool>("opensLink");
    QTest::addColumn<bool>("opensFile");

    const QString publicUrl = publicUrlOf(QStringLiteral("entry"));
    QTest::newRow("uploaded opens its link, not its file")
        << Status::Uploaded << publicUrl << LocalFile::Present << true << false;
    QTest::newRow("failed opens its file")
        << Status::Failed << publicUrl << LocalFile::Present << false << true;
    QTest::newRow("deleted opens its file")
        << Status::Deleted << publicUrl << LocalFile::Present << false << true;
    QTest::newRow("failed, file moved away")
        << Status::Failed << publicUrl << LocalFile::Moved << false << false;
    QTest::newRow("uploading without file")
        << Status::Uploading << publicUrl << LocalFile::None << false << false;
    QTest::newRow("a local link from a hand-edited history stays closed")
        << Status::Uploaded << "file:///etc/passwd" << LocalFile::None << false << false;
}

void HistoryWindowTest::activation()
{
    QFETCH(Status, status);
    QFETCH(QString, publicUrl);
    QFETCH(LocalFile, local);
    QFETCH(bool, opensLink);
    QFETCH(bool, opensFile);

    UploadEntry entry = makeEntry(QStringLiteral("entry"), status);
    entry.publicUrl = publicUrl;
    addEntry(entry, local);
    openWindow();
    const QString localPath = m_history->find(QStringLiteral("entry"))->localPath;

    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Return);
    const QRect rect = list()->visualItemRect(list()->item(0));
    // QTest's double click alone lacks the press the view expects before it.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, rect.center());

    QList<QUrl> expected;
    if (opensLink)
        expected = {QUrl(publicUrl), QUrl(publicUrl)};
    if (opensFile)
        expected = {QUrl::fromLocalFile(localPath), QUrl::fromLocalFile(localPath)};
    QCOMPARE(m_opened, expected);
}

void HistoryWindowTest::retry_data()
{
    QTest::addColumn<bool>("pendingCopy");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("errorColour");
    QTest::addColumn<bool>("failedSignal");

    QTest::newRow("with its pending copy: uploading again")
        << true << "Uploading…" << false << false;
    QTest::newRow("pending copy gone")
        << false
        << "Failed: The image waiting to be uploaded is gone, so it cannot be uploaded again."
        << true << true;
}

void HistoryWindowTest::retry()
{
    QFETCH(bool, pendingCopy);
    QFETCH(QString, statusText);
    QFETCH(bool, errorColour);
    QFETCH(bool, failedSignal);

    UploadEntry entry = makeEntry(QStringLiteral("entry"), Status::Failed);
    entry.error = QStringLiteral("HTTP 503");
    if (pendingCopy) {
        entry.pendingPath = m_history->pendingDirectory() + QStringLiteral("/entry.png");
        QDir().mkpath(m_history->pendingDirectory());
        QVERIFY(filledImage(QSize(4, 4), Qt::green).save(entry.pendingPath, "PNG"));
    }
    addEntry(entry);
    openWindow();
    QCOMPARE(list()->item(0)->foreground().color(), statusColor(StatusError));

    QSignalSpy failed(m_manager.get(), &UploadManager::failed);
    button(QStringLiteral("retry"))->click();

    QCOMPARE(statusLine(0), statusText);
    QCOMPARE(failed.count(), failedSignal ? 1 : 0);
    QCOMPARE(list()->item(0)->foreground().style() != Qt::NoBrush, errorColour);
    QCOMPARE(button(QStringLiteral("retry"))->isEnabled(), errorColour);
}

void HistoryWindowTest::deleteAsks_data()
{
    QTest::addColumn<qint64>("linkId");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("question");

    const QString withLink = QStringLiteral(
        "Delete this image from Stowbox and remove its short link https://ttr.example/abcdefgh? "
        "Anyone with the link will no longer see it.");
    const QString withoutLink = QStringLiteral(
        "Delete this image from Stowbox? Anyone with the link will no longer see it.");
    QTest::newRow("with a short link") << qint64(42) << QMessageBox::Yes << withLink;
    QTest::newRow("without a short link") << qint64(0) << QMessageBox::Yes << withoutLink;
    QTest::newRow("cancelled") << qint64(42) << QMessageBox::Cancel << withLink;
}

void HistoryWindowTest::deleteAsks()
{
    QFETCH(qint64, linkId);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, question);

    UploadEntry entry = makeEntry(QStringLiteral("entry"));
    entry.shortUrl = QStringLiteral("https://ttr.example/abcdefgh");
    entry.linkId = linkId;
    addEntry(entry);
    openWindow();
    QSignalSpy deleteFailed(m_manager.get(), &UploadManager::deleteFailed);

    m_answer = answer;
    button(QStringLiteral("deleteRemote"))->click();

    QCOMPARE(m_questions.size(), 1);
    QCOMPARE(m_questions[0].title, QStringLiteral("Delete from Ostrane"));
    QCOMPARE(m_questions[0].text, question);
    QCOMPARE(m_questions[0].buttons, QMessageBox::Yes | QMessageBox::Cancel);
    QCOMPARE(m_questions[0].defaultButton, QMessageBox::Cancel);

    // The manager has no store to talk to, so a confirmed deletion comes back as a failure that
    // the window shows.
    const QString refusal = QStringLiteral("Set up Stowbox in Settings to delete uploads.");
    if (answer == QMessageBox::Yes) {
        QCOMPARE(deleteFailed.count(), 1);
        QCOMPARE(m_warnings, (QList<QPair<QString, QString>>{{"Could Not Delete", refusal}}));
    } else {
        QCOMPARE(deleteFailed.count(), 0);
        QVERIFY(m_warnings.isEmpty());
    }
    QVERIFY(m_history->find(QStringLiteral("entry")));
}

void HistoryWindowTest::deleteIsOfferedOnlyForWhatReachedTheStore_data()
{
    QTest::addColumn<bool>("storeAnswers");
    QTest::addColumn<QStringList>("enabled");
    // Nothing listens where the store should be: the image never arrived.
    QTest::newRow("store refused the connection") << false << QStringList({"retry", "remove"});
    // The store took the image; the short link kept failing, so the upload failed with the
    // image online.
    QTest::newRow("stored, short link failed")
        << true << QStringList({"retry", "deleteRemote", "remove"});
}

// Failed uploads made by a real manager against loopback servers: Delete from the store is
// offered only where there is something to delete.
void HistoryWindowTest::deleteIsOfferedOnlyForWhatReachedTheStore()
{
    QFETCH(bool, storeAnswers);
    QFETCH(QStringList, enabled);

    test::FaultServer store;
    QVERIFY(store.listen());
    test::FaultServer links;
    QVERIFY(links.listen());
    links.setHandler([](const test::FaultServer::Request &) {
        return test::FaultServer::Reply::json(503,
                                              R"({"error":{"code":"busy","message":"Busy."}})");
    });
    QString endpoint = store.url().toString();
    if (!storeAnswers) {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        endpoint = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    AppSettings settings;
    settings.storage.endpoint = endpoint;
    settings.storage.region = QStringLiteral("us-east-1");
    settings.storage.bucket = QStringLiteral("shots");
    settings.storage.accessKeyId = QStringLiteral("key");
    settings.tetherly.enabled = true;
    settings.tetherly.apiBaseUrl = links.url(QStringLiteral("/api")).toString();
    settings.tetherly.domain = QStringLiteral("ttr.example");
    m_manager->configure(settings, QStringLiteral("secret"), QStringLiteral("tly_key"));
    m_manager->setRetryDelays({1, 1, 1});

    QSignalSpy failed(m_manager.get(), &UploadManager::failed);
    const QString id = m_manager
                           ->upload(filledImage(QSize(40, 30), Qt::red), ImageFormat::Png, 90,
                                    QString(), QString())
                           .first;
    QVERIFY(
        QTest::qWaitFor([&] { return !failed.isEmpty() && !failed.last().at(2).toBool(); }, 20000));
    QCOMPARE(m_history->find(id)->status, Status::Failed);
    QCOMPARE(store.requests().isEmpty(), !storeAnswers);

    openWindow();
    QCOMPARE(enabledButtons(), enabled);
}

void HistoryWindowTest::removeAsksOnlyForUploaded_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("removed");

    QTest::newRow("uploaded, yes") << Status::Uploaded << QMessageBox::Yes << true << true;
    QTest::newRow("uploaded, cancel") << Status::Uploaded << QMessageBox::Cancel << true << false;
    QTest::newRow("uploaded, box closed otherwise")
        << Status::Uploaded << QMessageBox::NoButton << true << false;
    QTest::newRow("failed") << Status::Failed << QMessageBox::Cancel << false << true;
    QTest::newRow("deleted") << Status::Deleted << QMessageBox::Cancel << false << true;
    QTest::newRow("uploading") << Status::Uploading << QMessageBox::Cancel << false << true;
}

void HistoryWindowTest::removeAsksOnlyForUploaded()
{
    QFETCH(Status, status);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, asked);
    QFETCH(bool, removed);

    addEntry(makeEntry(QStringLiteral("entry"), status));
    openWindow();
    m_answer = answer;
    button(QStringLiteral("remove"))->click();

    if (asked) {
        QCOMPARE(m_questions.size(), 1);
        QCOMPARE(m_questions[0].title, QStringLiteral("Remove from List"));
        QCOMPARE(m_questions[0].text,
                 QStringLiteral("Remove this upload from the list? The image stays online; use "
                                "Delete from Ostrane to take it down."));
        QCOMPARE(m_questions[0].buttons, QMessageBox::Yes | QMessageBox::Cancel);
        QCOMPARE(m_questions[0].defaultButton, QMessageBox::Yes);
    } else {
        QVERIFY(m_questions.isEmpty());
    }
    QCOMPARE(!m_history->find(QStringLiteral("entry")), removed);
    QCOMPARE(list()->count(), removed ? 0 : 1);
    QCOMPARE(emptyLabel()->isHidden(), !removed);
}

void HistoryWindowTest::followsHistoryChanges()
{
    addEntry(makeEntry(QStringLiteral("older")));
    openWindow();
    QCOMPARE(list()->currentRow(), 0);

    // A new upload goes on top without taking the selection away.
    addEntry(makeEntry(QStringLiteral("newer"), Status::Uploading));
    QCOMPARE(list()->count(), 2);
    QCOMPARE(list()->item(0)->data(HistoryWindow::idRole).toString(), QStringLiteral("newer"));
    QCOMPARE(list()->currentItem()->data(HistoryWindow::idRole).toString(),
             QStringLiteral("older"));
    QCOMPARE(enabledButtons(), QStringList({"copyLink", "openLink", "deleteRemote", "remove"}));

    // A change refills the item and the buttons, undoing what the previous state set.
    UploadEntry older = *m_history->find(QStringLiteral("older"));
    older.status = Status::Failed;
    older.error = QStringLiteral("Gone");
    m_history->update(older);
    QCOMPARE(statusLine(1), QStringLiteral("Failed: Gone"));
    QCOMPARE(list()->item(1)->foreground().color(), statusColor(StatusError));
    QCOMPARE(enabledButtons(), QStringList({"retry", "remove"}));

    older.status = Status::Deleted;
    older.error.clear();
    m_history->update(older);
    QCOMPARE(statusLine(1), QStringLiteral("Deleted from Ostrane"));
    QVERIFY(list()->item(1)->font().strikeOut());
    QCOMPARE(list()->item(1)->foreground().style(), Qt::NoBrush);
    QCOMPARE(enabledButtons(), QStringList({"remove"}));

    older.status = Status::Uploaded;
    m_history->update(older);
    QVERIFY(!list()->item(1)->font().strikeOut());

    UploadEntry newer = *m_history->find(QStringLiteral("newer"));
    newer.status = Status::Uploaded;
    m_history->update(newer);
    QCOMPARE(statusLine(0), QStringLiteral("Uploaded"));

    m_history->remove(QStringLiteral("older"));
    QCOMPARE(list()->count(), 1);
    QCOMPARE(list()->currentItem()->data(HistoryWindow::idRole).toString(),
             QStringLiteral("newer"));
    QCOMPARE(enabledButtons(), QStringList({"copyLink", "openLink", "deleteRemote", "remove"}));

    m_history->remove(QStringLiteral("newer"));
    QVERIFY(list()->isHidden());
    QVERIFY(!emptyLabel()->isHidden());
    QCOMPARE(enabledButtons(), QStringList());

    // A failure the manager reports on its own is shown as well.
    Q_EMIT m_manager->deleteFailed(QStringLiteral("any"), QStringLiteral("HTTP 500"));
    QCOMPARE(m_warnings, (QList<QPair<QString, QString>>{{"Could Not Delete", "HTTP 500"}}));
}

void HistoryWindowTest::contextMenuMirrorsButtons_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<LocalFile>("local");
    QTest::addColumn<QString>("trigger");

    QTest::newRow("uploaded, copy") << Status::Uploaded << LocalFile::Present << "copyLink";
    QTest::newRow("uploaded, remove") << Status::Uploaded << LocalFile::None << "remove";
    QTest::newRow("failed, retry") << Status::Failed << LocalFile::None << "retry";
    QTest::newRow("deleted, remove") << Status::Deleted << LocalFile::Present << "remove";
}

void HistoryWindowTest::contextMenuMirrorsButtons()
{
    QFETCH(Status, status);
    QFETCH(LocalFile, local);
    QFETCH(QString, trigger);

    addEntry(makeEntry(QStringLiteral("target"), status), local);
    addEntry(makeEntry(QStringLiteral("other"), Status::Uploading));
    openWindow();
    QCOMPARE(list()->currentRow(), 0);

    const QPoint position = list()->visualItemRect(list()->item(1)).center();
    QList<MenuEntry> shown;
    QStringList buttonTexts;
    QList<bool> buttonsEnabled;
    QPoint shownAt;
    m_menuRunner = [&](QMenu *menu, const QPoint &globalPos) {
        shownAt = globalPos;
        for (QAction *action : menu->actions())
            shown.append({action->isSeparator() ? QStringLiteral("-") : action->objectName(),
                          action->text(), action->isEnabled()});
        for (const QString &name : allButtons) {
            buttonTexts << button(name)->text();
            buttonsEnabled << button(name)->isEnabled();
        }
        for (QAction *action : menu->actions()) {
            if (action->objectName() == trigger)
                action->trigger();
        }
    };
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            list()->viewport()->mapToGlobal(position));
    QApplication::sendEvent(list()->viewport(), &event);

    QCOMPARE(shownAt, list()->viewport()->mapToGlobal(position));
    QStringList names;
    for (const MenuEntry &entry : shown)
        names << entry.name;
    QCOMPARE(names, QStringList({"copyLink", "openLink", "openFile", "retry", "-", "deleteRemote",
                                 "remove"}));
    // The menu is about the item under the pointer, which became current.
    for (int i = 0, b = 0; i < shown.size(); ++i) {
        if (shown[i].name == QLatin1String("-"))
            continue;
        QCOMPARE(shown[i].text, buttonTexts[b]);
        QCOMPARE(shown[i].enabled, buttonsEnabled[b]);
        ++b;
    }
    QCOMPARE(shown[0].enabled, status == Status::Uploaded);
    QCOMPARE(shown[2].enabled, local == LocalFile::Present);
    QCOMPARE(shown[3].enabled, status == Status::Failed);

    if (trigger == QLatin1String("copyLink")) {
        QCOMPARE(QGuiApplication::clipboard()->text(), publicUrlOf(QStringLiteral("target")));
    } else if (trigger == QLatin1String("remove")) {
        QVERIFY(!m_history->find(QStringLiteral("target")));
        QCOMPARE(m_questions.size(), status == Status::Uploaded ? 1 : 0);
    } else if (trigger == QLatin1String("retry")) {
        QCOMPARE(m_history->find(QStringLiteral("target"))->error,
                 QStringLiteral("The image waiting to be uploaded is gone, so it cannot be "
                                "uploaded again."));
    }
    QVERIFY(m_history->find(QStringLiteral("other")));
}

void HistoryWindowTest::contextMenuOutsideItems()
{
    addEntry(makeEntry(QStringLiteral("entry")));
    openWindow();
    bool shown = false;
    m_menuRunner = [&](QMenu *, const QPoint &) {
        shown = true;
    };

    const QRect below = list()->visualItemRect(list()->item(0));
    const QPoint position(below.center().x(), below.bottom() + 40);
    QVERIFY(!list()->itemAt(position));
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            list()->viewport()->mapToGlobal(position));
    QApplication::sendEvent(list()->viewport(), &event);
    QVERIFY(!shown);
}

QTEST_MAIN(HistoryWindowTest)
#include "tst_HistoryWindow.moc"
