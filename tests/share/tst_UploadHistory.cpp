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
                              QRegularExpression::escape(QStringLiteral(": the disk is full")) +
                              u'$');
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
    void damagedFileIsKeptAndSalvaged_data();
    void damagedFileIsKeptAndSalvaged();
    void everyDamagedCopyIsKept();
    void addUpdateRemoveSignals();
    void batchUpdate();
    void trimKeepsImagesNotOnline_data();
    void trimKeepsImagesNotOnline();
    void limitHoldsOnLoad();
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

void UploadHistoryTest::damagedFileIsKeptAndSalvaged_data()
{
    // A whole history of three entries as the program writes it.
    QJsonArray three;
    for (const char *id : {"one000000001", "two000000002", "three0000003"})
        three.append(makeEntry(QLatin1String(id)).toJson());
    const QByteArray whole =
        QJsonDocument(QJsonObject{{"version", 1}, {"entries", three}}).toJson();
    const qsizetype thirdAt = whole.indexOf("three0000003");
    QByteArray quoteLost = whole;
    // The closing quote of the second entry's bucket.
    const qsizetype second = whole.lastIndexOf('{', whole.indexOf("two000000002"));
    quoteLost.remove(quoteLost.indexOf("\"shots\"", second) + 6, 1);

    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("recovered");
    QTest::newRow("cut short in the third entry")
        << whole.left(thirdAt + 40) << QStringList{"one000000001", "two000000002"};
    QTest::newRow("a quote lost in the second entry")
        << quoteLost << QStringList{"one000000001", "three0000003"};
    QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"entries\": [") << QStringList();
    QTest::newRow("binary") << QByteArray("\x00\x01\x02{}", 5) << QStringList();
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("JSON but not an object") << QByteArray("[1, 2, 3]") << QStringList();
    QTest::newRow("entries not a list")
        << QByteArray(R"({"version": 1, "entries": {"id": "lone00000001", )"
                      R"("objectKey": "2025/03/lone00000001.png"}})")
        << QStringList{"lone00000001"};
}

// A history that cannot be read whole is moved aside untouched, and what is still whole in it
// becomes the history at once.
void UploadHistoryTest::damagedFileIsKeptAndSalvaged()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, recovered);
    writeFile(m_dir + "/history.json", content);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^history.json is damaged \\(.*\\); "
                                                          "recovered \\d+ entries and kept the "
                                                          "file as .*history.json.damaged$"));
    UploadHistory history(m_dir);
    QStringList ids;
    for (const UploadEntry &entry : history.entries())
        ids.append(entry.id);
    QCOMPARE(ids, recovered);
    QVERIFY(history.damage().has_value());
    QCOMPARE(history.damage()->keptAs, m_dir + "/history.json.damaged");
    QCOMPARE(history.damage()->recovered, recovered.size());
    QCOMPARE(readFile(m_dir + "/history.json.damaged"), content);
    QCOMPARE(readJson(m_dir + "/history.json").value("entries").toArray().size(), recovered.size());
    if (!recovered.isEmpty())
        QCOMPARE(history.find(recovered.first())->objectKey,
                 "2025/03/" + recovered.first() + ".png");

    // The next start finds a whole history and nothing to report.
    const UploadHistory next(m_dir);
    QCOMPARE(next.entries().size(), recovered.size());
    QVERIFY(!next.damage().has_value());
}

// Damage found on later starts never replaces the copy of an earlier one; a history.json that
// cannot even be opened (here a folder in its place) is kept the same way, not saved over.
void UploadHistoryTest::everyDamagedCopyIsKept()
{
    writeFile(m_dir + "/history.json.damaged", "first damage");
    writeFile(m_dir + "/history.json", "second damage");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("history.json.damaged.2$"));
    UploadHistory(m_dir).add(makeEntry(QStringLiteral("newentry0001")));

    writeFile(m_dir + "/history.json", "third damage");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("history.json.damaged.3$"));
    QCOMPARE(UploadHistory(m_dir).damage()->keptAs, m_dir + "/history.json.damaged.3");

    QVERIFY(QFile::remove(m_dir + "/history.json"));
    writeFile(m_dir + "/history.json/inside", "a folder's content");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read.*damaged.4$"));
    UploadHistory unreadable(m_dir);
    QVERIFY(unreadable.entries().isEmpty());
    unreadable.add(makeEntry(QStringLiteral("newentry0002")));

    QCOMPARE(readFile(m_dir + "/history.json.damaged"), QByteArray("first damage"));
    QCOMPARE(readFile(m_dir + "/history.json.damaged.2"), QByteArray("second damage"));
    QCOMPARE(readFile(m_dir + "/history.json.damaged.3"), QByteArray("third damage"));
    QCOMPARE(readFile(m_dir + "/history.json.damaged.4/inside"), QByteArray("a folder's content"));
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

void UploadHistoryTest::batchUpdate()
{
    UploadHistory history(m_dir);
    for (const char *id : {"a00000000001", "b00000000002", "c00000000003"})
        history.add(makeEntry(QLatin1String(id)));
    QSignalSpy changed(&history, &UploadHistory::entryChanged);
    UploadEntry first = *history.find("a00000000001");
    first.status = UploadEntry::Status::Failed;
    UploadEntry third = *history.find("c00000000003");
    third.error = QStringLiteral("changed");
    history.update(QList<UploadEntry>{first, makeEntry("unknown00000"), third});
    QCOMPARE(changed.size(), 2);
    const UploadHistory reloaded(m_dir);
    QCOMPARE(reloaded.find("a00000000001")->status, UploadEntry::Status::Failed);
    QCOMPARE(reloaded.find("c00000000003")->error, QStringLiteral("changed"));
    QVERIFY(!reloaded.find("unknown00000"));
}

void UploadHistoryTest::trimKeepsImagesNotOnline_data()
{
    // The full history from newest to oldest, one letter an entry: U uploaded, D deleted,
    // F failed, P uploading; lower case for one whose pending copy is on disk. "dropped" is
    // the index of the entry that makes room for a new one, -1 for none.
    QTest::addColumn<QString>("statuses");
    QTest::addColumn<int>("dropped");
    const QString uploaded(UploadHistory::maximumEntries, u'U');
    QTest::newRow("oldest uploaded") << uploaded << UploadHistory::maximumEntries - 1;
    QTest::newRow("oldest waits with its copy: the oldest uploaded one goes")
        << uploaded.left(UploadHistory::maximumEntries - 3) + "UFp"
        << UploadHistory::maximumEntries - 3;
    QTest::newRow("deleted before failed")
        << QString(UploadHistory::maximumEntries - 2, u'f') + "Df"
        << UploadHistory::maximumEntries - 2;
    QTest::newRow("nothing online: the one whose image is gone goes")
        << QString(UploadHistory::maximumEntries - 2, u'f') + "Fp"
        << UploadHistory::maximumEntries - 2;
    QTest::newRow("every one holds the only copy")
        << QString(UploadHistory::maximumEntries - 1, u'p') + u'f' << -1;
}

void UploadHistoryTest::trimKeepsImagesNotOnline()
{
    QFETCH(QString, statuses);
    QFETCH(int, dropped);
    // Written directly: adding a thousand entries one by one rewrites the file a thousand times.
    QJsonArray entries;
    QStringList ids;
    QDir().mkpath(m_dir + "/pending");
    for (int i = 0; i < statuses.size(); ++i) {
        UploadEntry entry = makeEntry(QStringLiteral("e%1").arg(i, 11, 10, QLatin1Char('0')));
        const QChar kind = statuses.at(i);
        entry.status = kind.toUpper() == u'U'   ? UploadEntry::Status::Uploaded
                       : kind.toUpper() == u'D' ? UploadEntry::Status::Deleted
                       : kind.toUpper() == u'F' ? UploadEntry::Status::Failed
                                                : UploadEntry::Status::Uploading;
        entry.pendingPath = m_dir + "/pending/" + entry.id + ".png";
        if (kind.isLower())
            writeFile(entry.pendingPath, "png");
        entries.append(entry.toJson());
        ids.append(entry.id);
    }
    writeFile(m_dir + "/history.json",
              QJsonDocument(QJsonObject{{"version", 1}, {"entries", entries}}).toJson());
    UploadHistory history(m_dir);
    QCOMPARE(history.entries().size(), statuses.size());
    // Every case makes room among the oldest three.
    const QStringList oldest = ids.mid(ids.size() - 3);
    for (const QString &id : oldest)
        history.saveThumbnail(id, QImage(4, 4, QImage::Format_RGB32));

    QStringList order;
    connect(&history, &UploadHistory::entryRemoved, this,
            [&order](const QString &id) { order.append("removed " + id); });
    connect(&history, &UploadHistory::entryAdded, this,
            [&order](const QString &id) { order.append("added " + id); });
    if (dropped < 0)
        QTest::ignoreMessage(QtWarningMsg, "Keeping 1 entries over the limit of 1000: they hold "
                                           "the only copy of images that are not uploaded");
    history.add(makeEntry(QStringLiteral("newest000001")));

    QStringList expectedOrder;
    if (dropped >= 0)
        expectedOrder << "removed " + ids.at(dropped);
    expectedOrder << "added newest000001";
    QCOMPARE(order, expectedOrder);
    QCOMPARE(history.entries().first().id, QStringLiteral("newest000001"));
    const qsizetype expectedSize =
        dropped >= 0 ? UploadHistory::maximumEntries : UploadHistory::maximumEntries + 1;
    QCOMPARE(history.entries().size(), expectedSize);
    QCOMPARE(readJson(m_dir + "/history.json").value("entries").toArray().size(), expectedSize);
    for (int i = 0; i < ids.size(); ++i) {
        const bool gone = i == dropped;
        QCOMPARE(history.find(ids.at(i)) == nullptr, gone);
        if (oldest.contains(ids.at(i)))
            QCOMPARE(QFile::exists(history.thumbnailPath(ids.at(i))), !gone);
        // Every copy of an image that is not online is still there.
        if (statuses.at(i).isLower())
            QVERIFY2(QFile::exists(m_dir + "/pending/" + ids.at(i) + ".png"),
                     qPrintable(ids.at(i)));
    }
}

// A history file over the limit, as one written by hand or by an older version can be, is cut
// down when it is loaded, by the same rules as when an entry is added.
void UploadHistoryTest::limitHoldsOnLoad()
{
    constexpr int total = 2500;
    QJsonArray entries;
    QDir().mkpath(m_dir + "/pending");
    for (int i = 0; i < total; ++i) {
        UploadEntry entry = makeEntry(QStringLiteral("e%1").arg(i, 11, 10, QLatin1Char('0')));
        // Every tenth one waits with its copy; the rest are interrupted without one.
        entry.status = UploadEntry::Status::Uploading;
        if (i % 10 == 0) {
            entry.pendingPath = m_dir + "/pending/" + entry.id + ".png";
            writeFile(entry.pendingPath, "png");
        }
        entries.append(entry.toJson());
    }
    writeFile(m_dir + "/history.json",
              QJsonDocument(QJsonObject{{"version", 1}, {"entries", entries}}).toJson());
    UploadHistory history(m_dir);
    QCOMPARE(history.entries().size(), UploadHistory::maximumEntries);
    QCOMPARE(readJson(m_dir + "/history.json").value("entries").toArray().size(),
             UploadHistory::maximumEntries);
    // The newest ones stay, and so does every one with a copy, the oldest included.
    QVERIFY(history.find(QStringLiteral("e00000000001")));
    QVERIFY(history.find(QStringLiteral("e00000002490")));
    QVERIFY(!history.find(QStringLiteral("e00000002491")));
    QCOMPARE(QDir(m_dir + "/pending").entryList(QDir::Files).size(), total / 10);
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
