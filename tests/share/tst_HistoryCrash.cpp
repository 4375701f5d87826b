#include "share/UploadHistory.h"
#include "support/TestEnvironment.h"

#include <csignal>
#include <sys/types.h>

using namespace capturo;

// A process saving the history in a tight loop is killed with SIGKILL at random moments; every
// time, history.json must be a complete document that holds at least what the previous one held.
class HistoryCrashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedWhileSavingLeavesAWholeFile();
};

void HistoryCrashTest::killedWhileSavingLeavesAWholeFile()
{
    const QString directory = test::testRoot() + QStringLiteral("/burst-history");
    const QString historyPath = directory + QStringLiteral("/history.json");

    // Set CAPTURO_HISTORY_CRASH_SEED to repeat the kill moments of a failed run.
    bool seeded = false;
    quint32 seed = qEnvironmentVariable("CAPTURO_HISTORY_CRASH_SEED").toUInt(&seeded);
    if (!seeded)
        seed = QRandomGenerator::global()->generate();
    qInfo("kill moments from seed %u", seed);
    QRandomGenerator random(seed);

    // Loading a torn file would warn and move it aside.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("damaged")));
    constexpr int kills = 10;
    qsizetype lastCount = 0;
    QSet<QString> lastIds;
    for (int round = 0; round < kills; ++round) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(CAPTURO_HISTORY_PROBE), {directory});
        QVERIFY2(probe.waitForStarted(10000), qPrintable(probe.errorString()));
        QVERIFY(QTest::qWaitFor([&] { return probe.canReadLine(); }, 20000));
        // The probe loads what the previous one left, with nothing lost.
        QCOMPARE(QString::fromUtf8(probe.readLine()).trimmed(),
                 QStringLiteral("loaded %1").arg(lastCount));
        QVERIFY(QTest::qWaitFor([&] { return probe.canReadLine(); }, 20000));
        QCOMPARE(probe.readLine().trimmed(), QByteArray("ready"));

        // From right after the first save to well into the burst.
        QThread::msleep(random.bounded(0, 300));
        QCOMPARE(::kill(pid_t(probe.processId()), SIGKILL), 0);
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitStatus(), QProcess::CrashExit);

        QFile file(historyPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError,
                 qPrintable(QStringLiteral("round %1: %2").arg(round).arg(error.errorString())));
        QVERIFY(document.isObject());
        QCOMPARE(document.object().value("version").toInt(), 1);
        const QJsonArray entries = document.object().value("entries").toArray();
        QVERIFY(entries.size() > lastCount || entries.size() == UploadHistory::maximumEntries);
        QVERIFY(entries.size() <= UploadHistory::maximumEntries);

        QSet<QString> ids;
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            const QString id = entry.value("id").toString();
            QCOMPARE(id.size(), 12);
            QCOMPARE(entry.value("objectKey").toString(), "burst/" + id + ".png");
            ids.insert(id);
        }
        QCOMPARE(ids.size(), entries.size());
        // Entries survive until the size limit pushes the oldest out.
        if (entries.size() < UploadHistory::maximumEntries)
            QVERIFY(ids.contains(lastIds));

        QVERIFY(!QFile::exists(historyPath + QStringLiteral(".damaged")));
        const UploadHistory loaded(directory);
        QCOMPARE(loaded.entries().size(), entries.size());

        lastCount = entries.size();
        lastIds = ids;
    }
}

QTEST_MAIN(HistoryCrashTest)
#include "tst_HistoryCrash.moc"
