#include "share/UploadHistory.h"
#include "support/FullDisk.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"

using namespace capturo;

namespace {

UploadEntry makeEntry(const QString &id)
{
    UploadEntry entry;
    entry.id = id;
    entry.created = QDateTime(QDate(2025, 3, 7), QTime(9, 15, 2, 123), Qt::UTC);
    entry.endpoint = QStringLiteral("https://store.example");
    entry.region = QStringLiteral("us-east-1");
    entry.bucket = QStringLiteral("shots");
    entry.objectKey = QStringLiteral("2025/03/") + id + QStringLiteral(".png");
    entry.contentType = QStringLiteral("image/png");
    entry.publicUrl = QStringLiteral("https://store.example/shots/") + entry.objectKey;
    entry.bytes = 5'000'000'000LL;
    entry.size = QSize(1920, 1080);
    return entry;
}

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QRegularExpression endsWithFullDisk(const QString &start)
{
    return QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(start) + ".*" +
                              QRegularExpression::escape(qt_error_string(ENOSPC)) + u'$');
}

} // namespace

class UploadHistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void startsEmptyWithoutFile();
    void roundTripsEveryField_data();
    void roundTripsEveryField();
    void optionalKeysOnlyWhenSet();
    void loadRules();
    void damagedFileIsMovedAside_data();
    void damagedFileIsMovedAside();
    void damagedFileWithOlderDamagedFile();
    void addUpdateRemoveSignals();
    void trimsToThousandEntries();
    void thumbnails_data();
    void thumbnails();
    void writeFailureKeepsMemory();
    void fullDiskKeepsTheSavedFiles();
    void foreignPathsAreLeftAlone();

private:
    QString m_dir;
    int m_counter = 0;
};

void UploadHistoryTest::init()
{
    m_dir = test::testRoot() + QStringLiteral("/history-%1").arg(++m_counter);
    QDir(m_dir).removeRecursively();
}

void UploadHistoryTest::startsEmptyWithoutFile()
{
    UploadHistory history(m_dir);
    QVERIFY(history.entries().isEmpty());
    QVERIFY(!history.find(QStringLiteral("abc")));
    QCOMPARE(history.thumbnailPath(QStringLiteral("abc")), m_dir + "/thumbnails/abc.png");
    QCOMPARE(history.pendingDirectory(), m_dir + "/pending");
    QVERIFY(UploadHistory::defaultDirectory().endsWith(QLatin1String("/history")));
}

void UploadHistoryTest::roundTripsEveryField_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("optional");
    for (int status = 0; status <= 3; ++status) {
        QTest::addRow("status %d with optional fields", status) << status << true;
        QTest::addRow("status %d without", status) << status << false;
    }
}

void UploadHistoryTest::roundTripsEveryField()
{
    QFETCH(int, status);
    QFETCH(bool, optional);
    UploadEntry entry = makeEntry(QStringLiteral("abcdefghijk2"));
    entry.status = UploadEntry::Status(status);
    if (optional) {
        entry.error = QStringLiteral("Stowbox answered HTTP 500.");
        entry.shortUrl = QStringLiteral("https://ttr.example/abcd2345");
        entry.linkId = 9'007'199'254'740'993LL; // beyond a double's exact integers
        entry.localPath = QStringLiteral("/home/u/Pictures/ü shot.png");
        entry.pendingPath = m_dir + QStringLiteral("/pending/abcdefghijk2.png");
    }
    {
        UploadHistory history(m_dir);
        history.add(entry);
    }
    UploadHistory reloaded(m_dir);
    QCOMPARE(reloaded.entries().size(), 1);
    const UploadEntry &back = reloaded.entries().first();
    QCOMPARE(back.id, entry.id);
    QCOMPARE(back.created, entry.created);
    QCOMPARE(int(back.status), status);
    QCOMPARE(back.error, entry.error);
    QCOMPARE(back.endpoint, entry.endpoint);
    QCOMPARE(back.region, entry.region);
    QCOMPARE(back.bucket, entry.bucket);
    QCOMPARE(back.objectKey, entry.objectKey);
    QCOMPARE(back.contentType, entry.contentType);
    QCOMPARE(back.publicUrl, entry.publicUrl);
    QCOMPARE(back.bytes, entry.bytes);
    QCOMPARE(back.size, entry.size);
    QCOMPARE(back.shortUrl, entry.shortUrl);
    QCOMPARE(back.linkId, entry.linkId);
    QCOMPARE(back.localPath, entry.localPath);
    QCOMPARE(back.pendingPath, entry.pendingPath);
}

void UploadHistoryTest::optionalKeysOnlyWhenSet()
{
    UploadHistory history(m_dir);
    UploadEntry entry = makeEntry(QStringLiteral("aaaaaaaaaaaa"));
    entry.created = QDateTime(QDate(2025, 3, 7), QTime(10, 15, 2), QTimeZone(3600));
    history.add(entry);
    const QJsonObject root = readJson(m_dir + "/history.json");
    QCOMPARE(root.value("version").toInt(), 1);
    const QJsonObject object = root.value("entries").toArray().first().toObject();
    for (const char *key : {"id", "created", "status", "endpoint", "region", "bucket", "objectKey",
                            "contentType", "publicUrl", "bytes", "width", "height"})
        QVERIFY2(object.contains(QLatin1String(key)), key);
    for (const char *key : {"error", "shortUrl", "linkId", "localPath", "pendingPath"})
        QVERIFY2(!object.contains(QLatin1String(key)), key);
    QCOMPARE(object.value("status").toString(), QStringLiteral("uploading"));
    QVERIFY(object.value("bytes").isDouble());
    // Written in UTC whatever the zone of the value.
    QVERIFY(object.value("created").toString().startsWith(QLatin1String("2025-03-07T09:15:02")));
    QVERIFY(object.value("created").toString().endsWith(QLatin1Char('Z')));

    QFile file(m_dir + "/history.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\n    \"entries\""));
}

void UploadHistoryTest::loadRules()
{
    writeFile(m_dir + "/history.json", R"({"version": 7, "entries": [
        {"id": "first", "status": "uploaded", "bytes": 12, "width": 3, "height": 4},
        {"id": "", "status": "uploaded"},
        {"status": "failed"},
        {"id": "odd", "status": "Uploaded"},
        {"id": "bare"},
        {"id": "gone", "status": "deleted", "linkId": 77},
        "not an object",
        {"id": "bad", "status": "failed", "error": "x"}
    ]})");
    UploadHistory history(m_dir);
    QStringList ids;
    for (const UploadEntry &entry : history.entries())
        ids.append(entry.id);
    QCOMPARE(ids, (QStringList{"first", "odd", "bare", "gone", "bad"}));
    QCOMPARE(history.find("first")->status, UploadEntry::Status::Uploaded);
    QCOMPARE(history.find("first")->bytes, 12);
    QCOMPARE(history.find("first")->size, QSize(3, 4));
    QCOMPARE(history.find("odd")->status, UploadEntry::Status::Uploading);
    QCOMPARE(history.find("bare")->status, UploadEntry::Status::Uploading);
    QVERIFY(history.find("bare")->objectKey.isEmpty());
    QVERIFY(!history.find("bare")->created.isValid());
    QCOMPARE(history.find("gone")->linkId, 77);
    QCOMPARE(history.find("bad")->status, UploadEntry::Status::Failed);
    QVERIFY(!history.find("fir"));
}

void UploadHistoryTest::damagedFileIsMovedAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"entries\": [");
    QTest::newRow("binary") << QByteArray("\x00\x01\x02", 3);
    QTest::newRow("JSON but not an object") << QByteArray("[1, 2, 3]");
}

void UploadHistoryTest::damagedFileIsMovedAside()
{
    QFETCH(QByteArray, content);
    writeFile(m_dir + "/history.json", content);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^history.json is damaged; starting a new history:"));
    UploadHistory history(m_dir);
    QVERIFY(history.entries().isEmpty());
    QVERIFY(!QFile::exists(m_dir + "/history.json"));
    QFile damaged(m_dir + "/history.json.damaged");
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    QCOMPARE(damaged.readAll(), content);

    history.add(makeEntry(QStringLiteral("newentry0001")));
    UploadHistory reloaded(m_dir);
    QCOMPARE(reloaded.entries().size(), 1);
}

void UploadHistoryTest::damagedFileWithOlderDamagedFile()
{
    writeFile(m_dir + "/history.json.damaged", "older");
    writeFile(m_dir + "/history.json", "newer{");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^history.json is damaged; starting a new history:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("damaged history aside"));
    UploadHistory history(m_dir);
    QVERIFY(history.entries().isEmpty());
    history.add(makeEntry(QStringLiteral("newentry0001")));
    QFile older(m_dir + "/history.json.damaged");
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("older"));
    QCOMPARE(readJson(m_dir + "/history.json").value("entries").toArray().size(), 1);
}

void UploadHistoryTest::addUpdateRemoveSignals()
{
    UploadHistory history(m_dir);
    QSignalSpy added(&history, &UploadHistory::entryAdded);
    QSignalSpy changed(&history, &UploadHistory::entryChanged);
    QSignalSpy removed(&history, &UploadHistory::entryRemoved);

    history.add(makeEntry(QStringLiteral("older0000001")));
    history.add(makeEntry(QStringLiteral("newer0000002")));
    QCOMPARE(added.size(), 2);
    QCOMPARE(history.entries().first().id, QStringLiteral("newer0000002"));

    UploadEntry changedEntry = *history.find(QStringLiteral("older0000001"));
    changedEntry.status = UploadEntry::Status::Failed;
    changedEntry.error = QStringLiteral("boom");
    history.update(changedEntry);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("older0000001"));
    QCOMPARE(history.find(QStringLiteral("older0000001"))->error, QStringLiteral("boom"));

    const QByteArray before = [&] {
        QFile file(m_dir + "/history.json");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    UploadEntry unknown = makeEntry(QStringLiteral("unknown00000"));
    history.update(unknown);
    history.remove(QStringLiteral("unknown00000"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(history.entries().size(), 2);
    QFile after(m_dir + "/history.json");
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);

    UploadEntry withFiles = makeEntry(QStringLiteral("files0000003"));
    withFiles.pendingPath = history.pendingDirectory() + "/files0000003.png";
    writeFile(withFiles.pendingPath, "png");
    history.add(withFiles);
    history.saveThumbnail(withFiles.id, QImage(10, 10, QImage::Format_ARGB32));
    QVERIFY(QFile::exists(history.thumbnailPath(withFiles.id)));
    history.remove(withFiles.id);
    QCOMPARE(removed.size(), 1);
    QVERIFY(!QFile::exists(history.thumbnailPath(withFiles.id)));
    QVERIFY(!QFile::exists(withFiles.pendingPath));
    QCOMPARE(UploadHistory(m_dir).entries().size(), 2);
}

void UploadHistoryTest::trimsToThousandEntries()
{
    // A full history written directly: adding a thousand entries one by one rewrites the file
    // a thousand times, which only slows the test down.
    const QString oldest = QStringLiteral("e00000000000");
    QJsonArray entries;
    for (int i = UploadHistory::maximumEntries - 1; i >= 0; --i) {
        UploadEntry entry = makeEntry(QStringLiteral("e%1").arg(i, 11, 10, QLatin1Char('0')));
        if (i == 0)
            entry.pendingPath = m_dir + "/pending/oldest.png";
        entries.append(entry.toJson());
    }
    writeFile(m_dir + "/history.json",
              QJsonDocument(QJsonObject{{"version", 1}, {"entries", entries}}).toJson());
    UploadHistory history(m_dir);
    QCOMPARE(history.entries().size(), 1000);
    QCOMPARE(history.entries().last().id, oldest);
    writeFile(history.pendingDirectory() + "/oldest.png", "png");
    history.saveThumbnail(oldest, QImage(4, 4, QImage::Format_RGB32));
    QVERIFY(QFile::exists(history.thumbnailPath(oldest)));

    QStringList order;
    connect(&history, &UploadHistory::entryRemoved, this,
            [&order](const QString &id) { order.append("removed " + id); });
    connect(&history, &UploadHistory::entryAdded, this,
            [&order](const QString &id) { order.append("added " + id); });
    history.add(makeEntry(QStringLiteral("newest000001")));
    QCOMPARE(order, (QStringList{"removed " + oldest, "added newest000001"}));
    QCOMPARE(history.entries().size(), 1000);
    QCOMPARE(history.entries().first().id, QStringLiteral("newest000001"));
    QVERIFY(!history.find(oldest));
    QVERIFY(!QFile::exists(history.thumbnailPath(oldest)));
    QVERIFY(!QFile::exists(history.pendingDirectory() + "/oldest.png"));
    QCOMPARE(readJson(m_dir + "/history.json").value("entries").toArray().size(), 1000);
}

void UploadHistoryTest::thumbnails_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("wide") << QSize(4000, 1000) << QSize(256, 64);
    QTest::newRow("tall") << QSize(300, 600) << QSize(128, 256);
    QTest::newRow("small stays") << QSize(100, 50) << QSize(100, 50);
    QTest::newRow("exactly 256") << QSize(256, 256) << QSize(256, 256);
}

void UploadHistoryTest::thumbnails()
{
    QFETCH(QSize, size);
    QFETCH(QSize, expected);
    UploadHistory history(m_dir);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    history.saveThumbnail(QStringLiteral("thumb"), image);
    QImage thumbnail(history.thumbnailPath(QStringLiteral("thumb")));
    QCOMPARE(thumbnail.size(), expected);

    history.saveThumbnail(QStringLiteral("null"), QImage());
    QVERIFY(!QFile::exists(history.thumbnailPath(QStringLiteral("null"))));
}

void UploadHistoryTest::writeFailureKeepsMemory()
{
    // A plain file where the directory should be makes every save fail.
    writeFile(m_dir, "in the way");
    UploadHistory history(m_dir);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Could not write the history:"));
    history.add(makeEntry(QStringLiteral("kept00000001")));
    QCOMPARE(history.entries().size(), 1);
}

void UploadHistoryTest::fullDiskKeepsTheSavedFiles()
{
    test::FullDisk disk(m_dir);
    CAPTURO_REQUIRE(disk.mounted(), disk.error);
    const QString id = QStringLiteral("first0000001");
    UploadHistory history(m_dir);
    history.add(makeEntry(id));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    history.saveThumbnail(id, image);
    const QString historyPath = m_dir + QStringLiteral("/history.json");
    const QByteArray savedHistory = readFile(historyPath);
    const QByteArray savedThumbnail = readFile(history.thumbnailPath(id));
    QVERIFY(disk.fill());

    QTest::ignoreMessage(QtWarningMsg,
                         endsWithFullDisk(QStringLiteral("Could not write the history:")));
    history.add(makeEntry(QStringLiteral("second000001")));
    QCOMPARE(history.entries().size(), 2);
    QCOMPARE(readFile(historyPath), savedHistory);

    image.fill(Qt::blue);
    QTest::ignoreMessage(
        QtWarningMsg, endsWithFullDisk(QStringLiteral("Could not save the thumbnail for ") + id));
    history.saveThumbnail(id, image);
    QCOMPARE(readFile(history.thumbnailPath(id)), savedThumbnail);
}

// history.json is plain text a user or another program can edit; what it names outside the
// history folder is never deleted.
void UploadHistoryTest::foreignPathsAreLeftAlone()
{
    const QString outside = test::testRoot() + QStringLiteral("/precious-%1.png").arg(m_counter);
    writeFile(outside, "keep me");
    writeFile(m_dir + "/thumbnails/../../precious.png", "keep me too");
    UploadEntry foreign = makeEntry(QStringLiteral("foreign00001"));
    foreign.pendingPath = outside;
    UploadEntry climbing = makeEntry(QStringLiteral("../precious"));
    writeFile(
        m_dir + "/history.json",
        QJsonDocument(QJsonObject{{"version", 1},
                                  {"entries", QJsonArray{foreign.toJson(), climbing.toJson()}}})
            .toJson());
    QTest::ignoreMessage(QtWarningMsg, "Skipping a history entry with the id ../precious");
    UploadHistory history(m_dir);
    QCOMPARE(history.entries().size(), 1);
    QVERIFY(!history.isPendingFile(outside));
    QVERIFY(history.isPendingFile(history.pendingDirectory() + "/abc.png"));
    QVERIFY(!history.isPendingFile(history.pendingDirectory() + "/../history.json"));
    history.remove(foreign.id);
    QVERIFY(QFile::exists(outside));
    QVERIFY(QFile::exists(m_dir + "/../precious.png"));
}

QTEST_MAIN(UploadHistoryTest)
#include "tst_UploadHistory.moc"
