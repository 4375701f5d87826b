#include "share/UploadHistory.h"
#include "support/FaultServer.h"
#include "support/Requirements.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"
#include "support/TestEnvironment.h"

#include "ProbeImage.h"

#include <csignal>
#include <sys/types.h>

using namespace capturo;
using capturo::test::FaultServer;
using capturo::test::ShortLinkServer;
using capturo::test::SwiftServer;

namespace {

const QString apiKey = QStringLiteral("tly_key");
const QString domain = QStringLiteral("ttr.example");

// history.json as the next start finds it, read without the program's own loader.
QJsonObject entryOnDisk(const QString &directory, const QString &id)
{
    QFile file(directory + QStringLiteral("/history.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray entries =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("entries")).toArray();
    for (const QJsonValue &value : entries) {
        if (value.toObject().value(QLatin1String("id")).toString() == id)
            return value.toObject();
    }
    return {};
}

// The lines of a probe's output that tell what became of the uploads.
QString outcomes(const QString &said)
{
    QStringList lines;
    for (const QString &line : said.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("uploaded ")) ||
            line.startsWith(QLatin1String("failed ")))
            lines.append(line.trimmed());
    }
    return lines.join(u'\n');
}

// A figure the probe printed as "<name> <value>", or -1.
qint64 figure(const QString &said, const QString &name)
{
    for (const QString &line : said.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(name + u' '))
            return line.section(u' ', 1, 1).toLongLong();
    }
    return -1;
}

} // namespace

// An upload process killed with SIGKILL while its PUT is in flight, and the next process on the
// same history folder finishing the job.
class CrashResumeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void killedMidUploadIsResumedByTheNextProcess();
    void killedInTheFirstSecondLeavesNoBrokenLink();
    void resumeNeverHoldsAWholePendingCopy();

private:
    std::optional<SwiftServer> m_swift;
};

void CrashResumeTest::initTestCase()
{
    m_swift = SwiftServer::load();
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
}

void CrashResumeTest::killedMidUploadIsResumedByTheNextProcess()
{
    const QString directory = test::testRoot() + QStringLiteral("/crash-history");

    // The first PUT and the first link request are swallowed without an answer, so the upload is
    // still in flight when the process dies. Later requests reach Swift and the link service.
    FaultServer store;
    QVERIFY(store.listen());
    store.setUpstream(m_swift->port);
    store.enqueue(FaultServer::Reply::hang());
    ShortLinkServer links(apiKey);
    QVERIFY(links.listen());
    links.setDomains({domain});
    links.server().enqueue(FaultServer::Reply::hang());

    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(CAPTURO_UPLOAD_PROBE),
                {QStringLiteral("upload"), directory, store.url().toString(), links.apiBaseUrl()});
    QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
    QVERIFY(QTest::qWaitFor([&] { return first.canReadLine(); }, 20000));
    const QStringList announced = QString::fromUtf8(first.readLine()).trimmed().split(' ');
    QCOMPARE(announced.size(), 2);
    const QString id = announced.at(0);
    const QString url = announced.at(1);
    QVERIFY2(url.startsWith("https://" + domain + "/"), qPrintable(url));

    QVERIFY(QTest::qWaitFor(
        [&] { return store.requests().size() == 1 && links.server().requests().size() == 1; },
        20000));
    QCOMPARE(store.requests().first().method, QByteArray("PUT"));
    QCOMPARE(::kill(pid_t(first.processId()), SIGKILL), 0);
    QVERIFY(QTest::qWaitFor([&] { return first.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(first.exitStatus(), QProcess::CrashExit);

    // What the next start finds: the upload still marked uploading, with its pending copy, which
    // holds exactly the bytes the interrupted PUT was sending.
    const QJsonObject left = entryOnDisk(directory, id);
    QCOMPARE(left.value("status").toString(), QStringLiteral("uploading"));
    QCOMPARE(left.value("shortUrl").toString(), url);
    const QString pendingPath = left.value("pendingPath").toString();
    QVERIFY2(pendingPath.endsWith("/pending/" + id + ".png"), qPrintable(pendingPath));
    QFile pendingFile(pendingPath);
    QVERIFY(pendingFile.open(QIODevice::ReadOnly));
    const QByteArray pending = pendingFile.readAll();
    pendingFile.close();
    QCOMPARE(left.value("bytes").toInteger(), pending.size());
    QVERIFY(store.requests().first().body == pending);
    const QImage decoded = QImage::fromData(pending, "PNG");
    QCOMPARE(decoded.size(), QSize(left.value("width").toInt(), left.value("height").toInt()));
    const QString key = left.value("objectKey").toString();
    QCOMPARE(key, "crash/" + id + ".png");
    QVERIFY(!m_swift->read(m_swift->publicBucket, key).exists);

    // A new process on the same folder. It is configured with Swift directly, but the upload
    // goes to the store it was made for, which now passes everything through.
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.start(QStringLiteral(CAPTURO_UPLOAD_PROBE),
                 {QStringLiteral("resume"), directory, m_swift->endpoint, links.apiBaseUrl()});
    QVERIFY2(second.waitForStarted(10000), qPrintable(second.errorString()));
    QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    const QString said = QString::fromUtf8(second.readAllStandardOutput());
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.exitCode() == 0, qPrintable(said));
    QCOMPARE(outcomes(said), "uploaded " + id);

    const UploadHistory history(directory);
    const UploadEntry *entry = history.find(id);
    QVERIFY(entry);
    QCOMPARE(entry->status, UploadEntry::Status::Uploaded);
    QVERIFY(entry->error.isEmpty());
    QVERIFY(entry->pendingPath.isEmpty());
    QVERIFY(!QFile::exists(pendingPath));
    // The link handed out before the crash is the one that was made.
    QCOMPARE(entry->shortUrl, url);
    QVERIFY(entry->linkId != 0);
    QCOMPARE(links.createBodies().size(), 1);
    QCOMPARE(links.createBodies().first().value("slug").toString(),
             url.section(QLatin1Char('/'), -1));
    QCOMPARE(store.requests().size(), 2);

    const SwiftServer::Object stored = m_swift->read(m_swift->publicBucket, key);
    QVERIFY2(stored.ok, qPrintable(stored.error));
    QVERIFY(stored.exists);
    QVERIFY(stored.body == pending);
    QCOMPARE(stored.contentType, QStringLiteral("image/png"));
}

// A capture of a full screen handed to the upload manager, and the process killed with SIGKILL
// at moments spread over the first second: while the image is encoded, while its copy is
// written, just after the link is out. Whenever the link was handed out, the next process
// must upload exactly that image; when it was not, nothing may fail.
void CrashResumeTest::killedInTheFirstSecondLeavesNoBrokenLink()
{
    // Set CAPTURO_CAPTURE_KILL_SEED to repeat the kill moments of a failed run.
    bool seeded = false;
    quint32 seed = qEnvironmentVariable("CAPTURO_CAPTURE_KILL_SEED").toUInt(&seeded);
    if (!seeded)
        seed = QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u", seed);
    QRandomGenerator random(seed);
    const QImage expected = test::screenshotImage();

    constexpr int trials = 8;
    constexpr int sweepMs = 1000;
    int handedOut = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const QString directory = test::testRoot() + QStringLiteral("/capture-kill-%1").arg(trial);
        QDir(directory).removeRecursively();
        // The first process's store never answers, so that its upload is unfinished whenever
        // it dies; the next process's requests go through to Swift.
        FaultServer store;
        QVERIFY(store.listen());
        store.setUpstream(m_swift->port);
        store.setHandler([](const FaultServer::Request &) { return FaultServer::Reply::hang(); });

        QProcess first;
        first.start(QStringLiteral(CAPTURO_UPLOAD_PROBE),
                    {QStringLiteral("capture"), directory, store.url().toString()});
        QVERIFY2(first.waitForStarted(10000), qPrintable(first.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return first.canReadLine(); }, 20000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("capturing"));
        // One moment in each slice of the first second.
        const int killAfterMs = trial * sweepMs / trials + int(random.bounded(sweepMs / trials));
        QThread::msleep(killAfterMs);
        QCOMPARE(::kill(pid_t(first.processId()), SIGKILL), 0);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::CrashExit);
        const QStringList announced =
            QString::fromUtf8(first.readAllStandardOutput()).trimmed().split(u' ');
        const bool linkOut = announced.size() == 2;
        const QString id = announced.value(0);
        handedOut += linkOut ? 1 : 0;

        store.setHandler({});
        QProcess second;
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(CAPTURO_UPLOAD_PROBE),
                     {QStringLiteral("resume"), directory, m_swift->endpoint});
        QVERIFY2(second.waitForStarted(10000), qPrintable(second.errorString()));
        // With the event loop running: the store in front of Swift lives in this process.
        QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
        const QString said = outcomes(QString::fromUtf8(second.readAllStandardOutput()));
        const QString context = QStringLiteral("killed %1 ms after the capture, link %2: %3")
                                    .arg(killAfterMs)
                                    .arg(linkOut ? id : QStringLiteral("not out"), said);
        QVERIFY2(!said.contains(QLatin1String("failed")), qPrintable(context));
        if (!linkOut)
            continue;
        QVERIFY2(second.exitCode() == 0 && said == "uploaded " + id, qPrintable(context));
        const SwiftServer::Object stored =
            m_swift->read(m_swift->publicBucket, "crash/" + id + ".png");
        QVERIFY2(stored.ok && stored.exists, qPrintable(context + ' ' + stored.error));
        QVERIFY2(QImage::fromData(stored.body, "PNG").convertToFormat(expected.format()) ==
                     expected,
                 qPrintable(context));
    }
    qInfo("the link was out in %d of %d kills", handedOut, trials);
}

// Uploads left unfinished with large images are resumed from their pending copies without
// reading any of them into memory whole: the resuming process never grows by the size of one
// copy, while the store receives every byte.
void CrashResumeTest::resumeNeverHoldsAWholePendingCopy()
{
    constexpr qint64 copySize = 64 * 1024 * 1024;
    const QStringList ids = {QStringLiteral("bigcopy00002"), QStringLiteral("bigcopy00003"),
                             QStringLiteral("bigcopy00004")};
    const QString directory = test::testRoot() + QStringLiteral("/resume-large");
    QDir(directory).removeRecursively();
    QByteArray firstHash;
    {
        UploadHistory history(directory);
        QVERIFY(QDir().mkpath(history.pendingDirectory()));
        QRandomGenerator random(27);
        for (const QString &id : ids) {
            const QString path = history.pendingDirectory() + u'/' + id + QStringLiteral(".png");
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QByteArray block(1024 * 1024, Qt::Uninitialized);
            for (qint64 written = 0; written < copySize; written += block.size()) {
                random.fillRange(reinterpret_cast<quint32 *>(block.data()),
                                 block.size() / qsizetype(sizeof(quint32)));
                QCOMPARE(file.write(block), block.size());
                hash.addData(block);
            }
            if (firstHash.isEmpty())
                firstHash = hash.result();
            UploadEntry entry;
            entry.id = id;
            entry.created = QDateTime::currentDateTimeUtc();
            entry.status = UploadEntry::Status::Uploading;
            entry.endpoint = m_swift->endpoint;
            entry.region = m_swift->region;
            entry.bucket = m_swift->publicBucket;
            entry.objectKey = QStringLiteral("resume/") + id + QStringLiteral(".png");
            entry.contentType = QStringLiteral("image/png");
            entry.publicUrl = m_swift->publicBase(m_swift->publicBucket) + u'/' + entry.objectKey;
            entry.bytes = copySize;
            entry.size = QSize(4096, 4096);
            entry.pendingPath = path;
            history.add(entry);
        }
    }

    QProcess resume;
    resume.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    resume.start(QStringLiteral(CAPTURO_UPLOAD_PROBE),
                 {QStringLiteral("resume"), directory, m_swift->endpoint});
    QVERIFY2(resume.waitForStarted(10000), qPrintable(resume.errorString()));
    QVERIFY(QTest::qWaitFor([&] { return resume.state() == QProcess::NotRunning; }, 150000));
    const QString said = QString::fromUtf8(resume.readAllStandardOutput());
    QCOMPARE(resume.exitStatus(), QProcess::NormalExit);
    QVERIFY2(resume.exitCode() == 0, qPrintable(said));
    QStringList expected;
    for (const QString &id : ids)
        expected.append("uploaded " + id);
    QStringList got = outcomes(said).split(u'\n');
    got.sort();
    QCOMPARE(got, expected);

    const qint64 before = figure(said, QStringLiteral("resident"));
    const qint64 peak = figure(said, QStringLiteral("peak"));
    QVERIFY2(before > 0 && peak > 0, qPrintable(said));
    const qint64 grownKiB = peak - before;
    qInfo("resident %lld KiB before resuming %d × %lld MiB, peak %lld KiB (+%lld KiB)", before,
          int(ids.size()), copySize >> 20, peak, grownKiB);
    QVERIFY2(grownKiB * 1024 < copySize,
             qPrintable(QStringLiteral("the process grew by %1 MiB while resuming copies of %2 MiB")
                            .arg(grownKiB >> 10)
                            .arg(copySize >> 20)));

    const SwiftServer::Object stored =
        m_swift->read(m_swift->publicBucket, QStringLiteral("resume/") + ids.first() + ".png");
    QVERIFY2(stored.ok && stored.exists, qPrintable(stored.error));
    QCOMPARE(stored.body.size(), copySize);
    QCOMPARE(QCryptographicHash::hash(stored.body, QCryptographicHash::Sha256), firstHash);
    const UploadHistory history(directory);
    for (const QString &id : ids)
        QCOMPARE(history.find(id)->status, UploadEntry::Status::Uploaded);
}

QTEST_MAIN(CrashResumeTest)
#include "tst_CrashResume.moc"
