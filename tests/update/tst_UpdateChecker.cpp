// The update checker against a loopback server: every outcome of a check arrives once, as the
// one signal that fits, with the texts the user will read.
#include "support/UpdateServer.h"
#include "update/UpdateChecker.h"
#include <array>

#include <QtTest>

using capturo::UpdateChecker;
using capturo::UpdateInfo;
using capturo::test::UpdateServer;

namespace {

const QByteArray sum = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Every signal of one checker, in the order they came.
struct Outcomes
{
    explicit Outcomes(UpdateChecker *checker)
        : available(checker, &UpdateChecker::updateAvailable)
        , upToDate(checker, &UpdateChecker::upToDate)
        , failed(checker, &UpdateChecker::checkFailed)
    {}
    [[nodiscard]] int count() const
    {
        return int(available.count() + upToDate.count() + failed.count());
    }
    QSignalSpy available;
    QSignalSpy upToDate;
    QSignalSpy failed;
};

QByteArray manifestWithHttpFile(const QUrl &file)
{
    const QJsonObject entry{{QStringLiteral("url"), file.toString()},
                            {QStringLiteral("sha256"), QString::fromLatin1(sum)}};
    const QJsonObject manifest{
        {QStringLiteral("version"), QStringLiteral("2.0")},
        {QStringLiteral("files"), QJsonObject{{capturo::platformKey(), entry}}}};
    return QJsonDocument(manifest).toJson();
}

} // namespace

Q_DECLARE_METATYPE(capturo::test::UpdateServer::Route)

class UpdateCheckerTest : public QObject
{
    Q_OBJECT

private:
    QNetworkAccessManager m_network;
    UpdateServer m_server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void reportsEachOutcome_data()
    {
        QTest::addColumn<UpdateServer::Route>("route");
        QTest::addColumn<QString>("running");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("detail");
        using Route = UpdateServer::Route;
        QTest::newRow("v2.0 without files")
            << Route::json("{\"version\": \"v2.0\", \"page\": \"https://ostrane.example/2\"}")
            << "0.1.7" << false << "available"
            << "v2.0";
        QTest::newRow("same version")
            << Route::json(R"({"version": "0.1.7"})") << "0.1.7" << true << "upToDate"
            << "";
        QTest::newRow("release over running rc")
            << Route::json(R"({"version": "0.1.7"})") << "0.1.7-rc.2" << true << "available"
            << "0.1.7";
        QTest::newRow("older offered")
            << Route::json(R"({"version": "0.1.6"})") << "0.1.7" << false << "upToDate"
            << "";
        QTest::newRow("404") << Route::answer(404) << "0.1.7" << true << "failed"
                             << "Could not check for updates: The update server answered HTTP 404.";
        QTest::newRow("500") << Route::answer(500) << "0.1.7" << false << "failed"
                             << "Could not check for updates: The update server answered HTTP 500.";
        QTest::newRow("JSON array, unchanged")
            << Route::json(R"([{"version": "2.0"}])") << "0.1.7" << true << "failed"
            << "The update information is not valid JSON.";
        QTest::newRow("no version")
            << Route::json(R"({"notes": "2.0"})") << "0.1.7" << true << "failed"
            << "The update information has no valid version.";
    }
    void reportsEachOutcome()
    {
        QFETCH(UpdateServer::Route, route);
        QFETCH(QString, running);
        QFETCH(bool, manual);
        QFETCH(QString, outcome);
        QFETCH(QString, detail);
        const QString path = QStringLiteral("/%1.json").arg(QTest::currentDataTag());
        m_server.setRoute(path, route);

        UpdateChecker checker(&m_network, running);
        checker.setManifestUrl(m_server.url(path));
        Outcomes outcomes(&checker);
        checker.check(manual);
        QTRY_COMPARE(outcomes.count(), 1);
        if (outcome == QLatin1String("available")) {
            QCOMPARE(outcomes.available.count(), 1);
            const auto info = outcomes.available.at(0).at(0).value<UpdateInfo>();
            QCOMPARE(info.version, detail);
            QCOMPARE(outcomes.available.at(0).at(1).toBool(), manual);
            // Without a file for this system, only the page can be offered.
            QVERIFY(info.url.isEmpty());
        } else if (outcome == QLatin1String("upToDate")) {
            QCOMPARE(outcomes.upToDate.count(), 1);
            QCOMPARE(outcomes.upToDate.at(0).at(0).toBool(), manual);
        } else {
            QCOMPARE(outcomes.failed.count(), 1);
            QCOMPARE(outcomes.failed.at(0).at(0).toString(), detail);
            QCOMPARE(outcomes.failed.at(0).at(1).toBool(), manual);
        }
        QVERIFY(!checker.isChecking());
        // Nothing else follows: a second check's answer, the same again, is the next signal.
        const auto before = std::array{outcomes.available.count(), outcomes.upToDate.count(),
                                       outcomes.failed.count()};
        checker.check(manual);
        QTRY_COMPARE(outcomes.count(), 2);
        QCOMPARE(outcomes.available.count(), 2 * before[0]);
        QCOMPARE(outcomes.upToDate.count(), 2 * before[1]);
        QCOMPARE(outcomes.failed.count(), 2 * before[2]);
    }

    // No answer at all: the reason is what the network stack says.
    void reportsAnUnreachableServer()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/latest.json").arg(closed.serverPort()));
        closed.close();

        QNetworkReply *reference = m_network.get(QNetworkRequest(url));
        QTRY_VERIFY(reference->isFinished());
        const QString reason = reference->errorString();
        reference->deleteLater();
        QVERIFY(!reason.isEmpty());

        UpdateChecker checker(&m_network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(url);
        QSignalSpy failed(&checker, &UpdateChecker::checkFailed);
        checker.check(true);
        QTRY_COMPARE(failed.count(), 1);
        // It says that it was the update server that could not be reached, and which.
        QCOMPARE(failed.at(0).at(0).toString(),
                 QStringLiteral("Could not check for updates: The update server 127.0.0.1 could "
                                "not be reached (%1).")
                     .arg(reason));
    }

    void failsWithoutAnAddress_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("invalid") << QUrl(QStringLiteral("http://exa mple.com:x/"),
                                         QUrl::StrictMode);
    }
    void failsWithoutAnAddress()
    {
        QFETCH(QUrl, url);
        UpdateChecker checker(&m_network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(url);
        Outcomes outcomes(&checker);
        const int requestsBefore = int(m_server.requests().size());
        checker.check(false);
        QCOMPARE(outcomes.failed.count(), 1);
        QCOMPARE(outcomes.failed.at(0).at(0).toString(),
                 QStringLiteral("This copy of Capturo was built without an update address."));
        QCOMPARE(outcomes.failed.at(0).at(1).toBool(), false);
        // Nor do automatic checks start.
        checker.setAutomatic(true);
        QVERIFY(!checker.automaticCheckPending());
        QCOMPARE(int(m_server.requests().size()), requestsBefore);
    }

    // A manifest served by this machine over http may hand out http addresses; the very same
    // manifest from another http host may not. The other host is reached through the loopback
    // server acting as its proxy, so nothing leaves the machine.
    void allowsHttpAddressesOnlyFromThisMachine_data()
    {
        QTest::addColumn<QString>("manifestHost");
        QTest::addColumn<bool>("viaProxy");
        QTest::addColumn<bool>("fileKept");
        QTest::newRow("127.0.0.1") << "127.0.0.1" << false << true;
        QTest::newRow("localhost") << "localhost" << true << true;
        QTest::newRow("another host") << "updates.ostrane.example" << true << false;
        QTest::newRow("another address") << "192.0.2.10" << true << false;
    }
    void allowsHttpAddressesOnlyFromThisMachine()
    {
        QFETCH(QString, manifestHost);
        QFETCH(bool, viaProxy);
        QFETCH(bool, fileKept);
        m_server.setRoute(QStringLiteral("/http-files.json"),
                          UpdateServer::Route::json(manifestWithHttpFile(
                              m_server.url(QStringLiteral("/Capturo.AppImage")))));
        QNetworkAccessManager network;
        if (viaProxy) {
            network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                           m_server.url(QString()).port()));
        }
        const QUrl manifest(QStringLiteral("http://%1:%2/http-files.json")
                                .arg(manifestHost)
                                .arg(viaProxy ? 80 : m_server.url(QString()).port()));
        const int before = m_server.requestCount(QStringLiteral("/http-files.json"));

        UpdateChecker checker(&network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(manifest);
        QSignalSpy available(&checker, &UpdateChecker::updateAvailable);
        checker.check(true);
        QTRY_COMPARE(available.count(), 1);
        QCOMPARE(m_server.requestCount(QStringLiteral("/http-files.json")), before + 1);
        if (viaProxy) {
            // The request really went out as one for that host.
            const QByteArray prefix = "http://" + manifestHost.toLatin1();
            QVERIFY(m_server.requests().last().target.startsWith(prefix));
        }
        const auto info = available.at(0).at(0).value<UpdateInfo>();
        QCOMPARE(!info.url.isEmpty(), fileKept);
        QCOMPARE(info.sha256.isEmpty(), !fileKept);
    }

    void asksTheServerNotTheCache()
    {
        m_server.setRoute(QStringLiteral("/headers.json"),
                          UpdateServer::Route::json(R"({"version": "0.1.7"})"));
        UpdateChecker checker(&m_network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(m_server.url(QStringLiteral("/headers.json")));
        QSignalSpy upToDate(&checker, &UpdateChecker::upToDate);
        checker.check(true);
        QTRY_COMPARE(upToDate.count(), 1);
        const UpdateServer::Request &request = m_server.requests().last();
        QCOMPARE(request.headers.value("user-agent"), QByteArray("Capturo/0.1.7"));
        QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));
    }

    // A manual check replaces one that is still waiting for a slow server, so that the user
    // gets an answer; the one replaced says nothing. An automatic check asked for while one
    // runs is dropped: one request, one signal.
    void aManualCheckReplacesARunningOne()
    {
        UpdateServer::Route slow = UpdateServer::Route::json(R"({"version": "2.0"})");
        slow.chunkSize = 4;
        slow.chunkIntervalMs = 60;
        m_server.setRoute(QStringLiteral("/slow.json"), slow);
        UpdateChecker checker(&m_network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(m_server.url(QStringLiteral("/slow.json")));
        Outcomes outcomes(&checker);
        checker.check(false);
        QVERIFY(checker.isChecking());
        checker.check(false);
        QTRY_COMPARE(outcomes.count(), 1);
        QCOMPARE(outcomes.available.at(0).at(1).toBool(), false);
        QCOMPARE(m_server.requestCount(QStringLiteral("/slow.json")), 1);

        // "Check Now" while the automatic check waits: the user's check answers.
        checker.check(false);
        QTRY_COMPARE(m_server.requestCount(QStringLiteral("/slow.json")), 2);
        checker.check(true);
        checker.check(false);
        QTRY_COMPARE(outcomes.count(), 2);
        QCOMPARE(outcomes.available.count(), 2);
        QCOMPARE(outcomes.available.at(1).at(1).toBool(), true);
        QTRY_VERIFY(m_server.clientLeftEarly(QStringLiteral("/slow.json")));
        QCOMPARE(m_server.requestCount(QStringLiteral("/slow.json")), 3);
        QVERIFY(!checker.isChecking());

        // The next check's answer is the next signal: nothing else was left on its way.
        checker.check(true);
        QTRY_COMPARE(outcomes.count(), 3);
        QCOMPARE(outcomes.available.count(), 3);
        QCOMPARE(m_server.requestCount(QStringLiteral("/slow.json")), 4);
    }

    // A server that keeps sending, however slowly, is given up on after the check's time.
    void givesUpOnAManifestThatNeverEnds()
    {
        UpdateServer::Route endless = UpdateServer::Route::json(
            "{\"version\": \"2.0\", \"notes\": \"" + QByteArray(4096, 'x') + "\"}");
        endless.chunkSize = 1;
        endless.chunkIntervalMs = 20;
        m_server.setRoute(QStringLiteral("/endless.json"), endless);
        UpdateChecker checker(&m_network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(m_server.url(QStringLiteral("/endless.json")));
        checker.setCheckDeadline(std::chrono::milliseconds(400));
        Outcomes outcomes(&checker);
        checker.check(true);
        QTRY_COMPARE(outcomes.count(), 1);
        QCOMPARE(outcomes.failed.count(), 1);
        QCOMPARE(outcomes.failed.at(0).at(0).toString(),
                 QStringLiteral("Could not check for updates: The update server did not send the "
                                "update information in time."));
        QTRY_VERIFY(m_server.clientLeftEarly(QStringLiteral("/endless.json")));
        QVERIFY(!checker.isChecking());
    }

    // The manifest is read as it arrives and given up on once it passes 1 MiB, whether the
    // server announced its length or not: a large one neither fills memory nor is parsed.
    void capsTheManifestWhileReading_data()
    {
        QTest::addColumn<bool>("withLength");
        QTest::newRow("without a length") << false;
        QTest::newRow("with its length") << true;
    }
    void capsTheManifestWhileReading()
    {
        QFETCH(bool, withLength);
        const QByteArray manifest =
            "{\"version\": \"2.0\", \"notes\": \"" + QByteArray(8 * 1024 * 1024, 'n') + "\"}";
        UpdateServer::Route large = UpdateServer::Route::json(manifest);
        large.withoutLength = !withLength;
        large.chunkSize = 128 * 1024;
        large.chunkIntervalMs = 1;
        const QString path = QStringLiteral("/large-%1.json").arg(QTest::currentDataTag());
        m_server.setRoute(path, large);
        UpdateChecker checker(&m_network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(m_server.url(path));
        Outcomes outcomes(&checker);
        checker.check(true);
        QTRY_COMPARE(outcomes.count(), 1);
        QCOMPARE(outcomes.failed.count(), 1);
        QCOMPARE(outcomes.failed.at(0).at(0).toString(),
                 QStringLiteral("Could not check for updates: The update information is larger "
                                "than %1.")
                     .arg(QLocale().formattedDataSize(1024 * 1024, 0, QLocale::DataSizeIecFormat)));
        QTRY_VERIFY(m_server.clientLeftEarly(path));
        QVERIFY2(m_server.bytesSent(path) < manifest.size() / 2,
                 qPrintable(QString::number(m_server.bytesSent(path))));
        QVERIFY(!checker.isChecking());
    }

    void waitsHalfAMinuteThenADay()
    {
        UpdateChecker checker(&m_network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(m_server.url(QStringLiteral("/automatic.json")));
        QVERIFY(!checker.automaticCheckPending());
        checker.setAutomatic(true);
        QVERIFY(checker.automaticCheckPending());
        // A timer this long is a coarse one: Qt may move its deadline by up to 5 %.
        const auto first = checker.nextAutomaticCheck();
        QVERIFY2(first > std::chrono::milliseconds(28500) &&
                     first <= std::chrono::milliseconds(31500),
                 qPrintable(QString::number(first.count())));
        // Switching it on again does not push the check back.
        checker.setAutomatic(true);
        QVERIFY(checker.nextAutomaticCheck() <= first);
        checker.setAutomatic(false);
        QVERIFY(!checker.automaticCheckPending());
    }

    void checksByItselfWhileSwitchedOn()
    {
        m_server.setRoute(QStringLiteral("/automatic.json"),
                          UpdateServer::Route::json(R"({"version": "0.1.7"})"));
        UpdateChecker checker(&m_network, QStringLiteral("0.1.7"));
        checker.setManifestUrl(m_server.url(QStringLiteral("/automatic.json")));
        checker.setAutomaticIntervals(std::chrono::milliseconds(20),
                                      std::chrono::milliseconds(300));
        QSignalSpy upToDate(&checker, &UpdateChecker::upToDate);
        checker.setAutomatic(true);
        QTRY_COMPARE(upToDate.count(), 2);
        QCOMPARE(upToDate.at(0).at(0).toBool(), false);
        QCOMPARE(upToDate.at(1).at(0).toBool(), false);
        checker.setAutomatic(false);
        const int checks = m_server.requestCount(QStringLiteral("/automatic.json"));
        QVERIFY(!checker.automaticCheckPending());
        // A check asked for now is the next request the server sees.
        checker.check(true);
        QTRY_COMPARE(upToDate.count(), int(checks) + 1);
        QCOMPARE(m_server.requestCount(QStringLiteral("/automatic.json")), checks + 1);

        // After an automatic check the next one is a day away.
        checker.setAutomaticIntervals(std::chrono::milliseconds(10),
                                      UpdateChecker::automaticCheckInterval);
        checker.setAutomatic(true);
        QTRY_COMPARE(upToDate.count(), int(checks) + 2);
        QVERIFY(checker.nextAutomaticCheck() > std::chrono::hours(23));

        // An address that cannot be used stops them.
        checker.setManifestUrl(QUrl());
        QVERIFY(!checker.automaticCheckPending());
    }
};

QTEST_GUILESS_MAIN(UpdateCheckerTest)
#include "tst_UpdateChecker.moc"
