#include "share/StorageTest.h"
#include "support/FaultServer.h"
#include "support/Requirements.h"
#include "support/SwiftServer.h"

using namespace capturo;
using capturo::test::FaultServer;
using capturo::test::SwiftServer;

namespace {

// A store that keeps what is put and serves it wherever the test wants it to be public.
struct FakeStore
{
    enum class PublicAt
    {
        Nowhere,
        PathUrl,
        VirtualHost,
        CustomDomainOther
    };
    PublicAt publicAt = PublicAt::PathUrl;
    int putStatus = 200;
    int deleteStatus = 204;
    QMap<QString, QByteArray> objects; // "host path" -> body

    FaultServer::Reply handle(const FaultServer::Request &request)
    {
        const QString host = QString::fromUtf8(request.header("host")).section(':', 0, 0);
        const QString path = request.path();
        if (request.method == "PUT") {
            if (putStatus / 100 == 2)
                objects.insert(path.section('/', 2), request.body);
            return putStatus / 100 == 2 ? FaultServer::Reply::status_(putStatus)
                                        : FaultServer::Reply::s3Error(putStatus, "AccessDenied");
        }
        if (request.method == "DELETE") {
            objects.remove(path.section('/', 2));
            return deleteStatus / 100 == 2 ? FaultServer::Reply::status_(deleteStatus)
                                           : FaultServer::Reply::status_(deleteStatus);
        }
        QString key;
        if (publicAt == PublicAt::PathUrl && host == QLatin1String("localhost"))
            key = path.section('/', 2);
        else if (publicAt == PublicAt::VirtualHost && host == QLatin1String("bucket.localhost"))
            key = path.mid(1);
        else if (publicAt == PublicAt::CustomDomainOther && path.startsWith("/cdn/"))
            return FaultServer::Reply::status_(200, "something else");
        if (!key.isEmpty() && objects.contains(key))
            return FaultServer::Reply::status_(200, objects.value(key));
        return FaultServer::Reply::status_(403, "<Error><Code>AccessDenied</Code></Error>");
    }
};

} // namespace

class StorageTestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void swiftPublicBucket();
    void swiftPrivateBucket_data();
    void swiftPrivateBucket();
    void outcomes_data();
    void outcomes();
    void incompleteConfig();
    void secondRunIsIgnored();
    void destroyedDuringTest();

private:
    StorageTest::Result runTest(StorageTest &test, const StorageConfig &config,
                                QStringList *progress = nullptr);
    StorageConfig fakeConfig() const;

    std::optional<SwiftServer> m_swift;
    test::SwiftNetworkAccessManager m_network;
    FaultServer *m_server = nullptr;
    FakeStore m_store;
};

void StorageTestTest::initTestCase()
{
    qRegisterMetaType<StorageTest::Result>();
    m_swift = SwiftServer::load();
}

void StorageTestTest::init()
{
    m_store = FakeStore();
    m_server = new FaultServer(this);
    QVERIFY(m_server->listen());
    m_server->setHandler([this](const FaultServer::Request &r) { return m_store.handle(r); });
}

void StorageTestTest::cleanup()
{
    delete m_server;
}

StorageConfig StorageTestTest::fakeConfig() const
{
    StorageConfig config;
    config.endpoint = QStringLiteral("http://localhost:%1").arg(m_server->port());
    config.region = QStringLiteral("us-east-1");
    config.bucket = QStringLiteral("bucket");
    config.accessKeyId = QStringLiteral("AKID");
    config.secretAccessKey = QStringLiteral("secret");
    return config;
}

StorageTest::Result StorageTestTest::runTest(StorageTest &test, const StorageConfig &config,
                                             QStringList *progress)
{
    QSignalSpy finished(&test, &StorageTest::finished);
    QSignalSpy steps(&test, &StorageTest::progress);
    test.run(config);
    if (finished.isEmpty() && !finished.wait(30000))
        return {false, QStringLiteral("(no answer)"), QString()};
    // A second `finished` could only come from an answer still on its way.
    if (!m_network.waitUntilIdle())
        return {false, QStringLiteral("(requests still open after the result)"), QString()};
    if (finished.size() != 1)
        return {false, QStringLiteral("(finished %1 times)").arg(finished.size()), QString()};
    if (progress) {
        for (const QList<QVariant> &step : std::as_const(steps))
            progress->append(step.first().toString());
    }
    return finished.first().first().value<StorageTest::Result>();
}

void StorageTestTest::swiftPublicBucket()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    StorageClient client(&m_network);
    StorageTest test(&client);
    StorageConfig config = m_swift->config(m_swift->publicBucket);
    config.publicBaseUrl = m_swift->publicBase(m_swift->publicBucket);
    QStringList progress;
    const StorageTest::Result result = runTest(test, config, &progress);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(progress, (QStringList{QStringLiteral("Uploading a test file…"),
                                    QStringLiteral("Uploaded. Opening it as a visitor would…")}));
    static const QRegularExpression sentence(
        QStringLiteral("^Everything works: uploads succeed and links like (\\S+) are public\\.$"));
    const auto match = sentence.match(result.message);
    QVERIFY2(match.hasMatch(), qPrintable(result.message));
    const QString url = match.captured(1);
    QVERIFY(url.startsWith(config.publicBaseUrl + QStringLiteral("/capturo-test/")));
    QVERIFY(result.suggestedPublicUrl.isEmpty());
    QVERIFY(!test.isBusy());
    // Cleaned up again.
    const QString key = url.mid(config.publicBaseUrl.size() + 1);
    QVERIFY(QRegularExpression(QStringLiteral("^capturo-test/[a-km-np-z2-9]{12}\\.txt$"))
                .match(key)
                .hasMatch());
    QVERIFY(!m_swift->read(m_swift->publicBucket, key).exists);
}

void StorageTestTest::swiftPrivateBucket_data()
{
    QTest::addColumn<bool>("customDomain");
    QTest::newRow("custom domain") << true;
    QTest::newRow("no custom domain") << false;
}

void StorageTestTest::swiftPrivateBucket()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    QFETCH(bool, customDomain);
    StorageClient client(&m_network);
    StorageTest test(&client);
    StorageConfig config = m_swift->config(m_swift->privateBucket);
    if (customDomain)
        config.publicBaseUrl = m_swift->publicBase(m_swift->privateBucket);
    else
        config.endpoint = QStringLiteral("http://localhost:%1").arg(m_swift->port);
    const StorageTest::Result result = runTest(test, config);
    QVERIFY(!result.ok);
    if (customDomain) {
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^Uploads work, but \\S+ did not return the file \\(HTTP "
                                    "401\\)\\. Check the custom domain, or leave it empty\\.$"))
                     .match(result.message)
                     .hasMatch(),
                 qPrintable(result.message));
    } else {
        // Anonymous S3 requests are refused with 400; the virtual-host address is tried too.
        QCOMPARE(result.message,
                 QStringLiteral("Uploads work, but the file is not public (HTTP 400). Turn on "
                                "Public access for the bucket in the Ostrane dashboard, or links "
                                "will not open for others."));
    }
}

void StorageTestTest::outcomes_data()
{
    QTest::addColumn<int>("publicAt");
    QTest::addColumn<QString>("publicBase");
    QTest::addColumn<bool>("canDelete");
    QTest::addColumn<int>("putStatus");
    QTest::addColumn<int>("deleteStatus");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QStringList>("methods");
    using P = FakeStore::PublicAt;
    const QString port = QStringLiteral("%1"); // filled with the server's port
    QTest::newRow("public at the object URL")
        << int(P::PathUrl) << "" << true << 200 << 204 << true
        << "^Everything works: uploads succeed and links like "
           "http://localhost:PORT/bucket/capturo-test/\\w{12}\\.txt are public\\.$"
        << "" << QStringList{"PUT", "GET", "DELETE"};
    QTest::newRow("public only on the bucket host")
        << int(P::VirtualHost) << "" << true << 200 << 204 << true
        << "^Uploads work, and files are public at http://bucket\\.localhost:PORT\\. That "
           "address is used as the custom domain\\.$"
        << "http://bucket.localhost:PORT" << QStringList{"PUT", "GET", "GET", "DELETE"};
    QTest::newRow("custom domain serves something else")
        << int(P::CustomDomainOther) << "http://localhost:PORT/cdn/" << true << 200 << 204 << false
        << "^Uploads work, but http://localhost:PORT/cdn/capturo-test/\\w{12}\\.txt did not "
           "return the file \\(different content\\)\\. Check the custom domain, or leave it "
           "empty\\.$"
        << "" << QStringList{"PUT", "GET", "DELETE"};
    QTest::newRow("upload-only key keeps the file, even on success")
        << int(P::PathUrl) << "" << false << 200 << 204 << true
        << "^Everything works: .* are public\\. This key may only upload, so the test file "
           "capturo-test/\\w{12}\\.txt stays in the bucket\\.$"
        << "" << QStringList{"PUT", "GET"};
    QTest::newRow("not public, no clean-up possible")
        << int(P::Nowhere) << "" << false << 200 << 204 << false
        << "^Uploads work, but the file is not public \\(HTTP 403\\)\\. .* stays in the "
           "bucket\\.$"
        << "" << QStringList{"PUT", "GET", "GET"};
    QTest::newRow("deletion fails")
        << int(P::PathUrl) << "" << true << 200 << 500 << true
        << "^Everything works: .* are public\\. The test file capturo-test/\\w{12}\\.txt could "
           "not be deleted: Stowbox answered HTTP 500\\.$"
        << "" << QStringList{"PUT", "GET", "DELETE"};
    QTest::newRow("upload refused")
        << int(P::PathUrl) << "" << true << 403 << 204 << false
        << "^Upload failed: The access key may not write to this bucket\\. .*$"
        << "" << QStringList{"PUT"};
    Q_UNUSED(port);
}

void StorageTestTest::outcomes()
{
    QFETCH(int, publicAt);
    QFETCH(QString, publicBase);
    QFETCH(bool, canDelete);
    QFETCH(int, putStatus);
    QFETCH(int, deleteStatus);
    QFETCH(bool, ok);
    QFETCH(QString, pattern);
    QFETCH(QString, suggested);
    QFETCH(QStringList, methods);
    const QString port = QString::number(m_server->port());
    m_store.publicAt = FakeStore::PublicAt(publicAt);
    m_store.putStatus = putStatus;
    m_store.deleteStatus = deleteStatus;
    StorageConfig config = fakeConfig();
    config.publicBaseUrl = publicBase.replace(QLatin1String("PORT"), port);
    config.canDelete = canDelete;

    StorageClient client(&m_network);
    StorageTest test(&client);
    const StorageTest::Result result = runTest(test, config);
    QCOMPARE(result.ok, ok);
    QVERIFY2(QRegularExpression(pattern.replace(QLatin1String("PORT"), port))
                 .match(result.message)
                 .hasMatch(),
             qPrintable(result.message));
    QCOMPARE(result.suggestedPublicUrl, suggested.replace(QLatin1String("PORT"), port));
    QStringList sent;
    for (const FaultServer::Request &request : m_server->requests())
        sent.append(QString::fromLatin1(request.method));
    QCOMPARE(sent, methods);
    const FaultServer::Request &put = m_server->requests().first();
    QCOMPARE(put.body, StorageTest::testBody);
    QCOMPARE(put.header("content-type"), QByteArray("text/plain"));
    for (const FaultServer::Request &request : m_server->requests()) {
        if (request.method == "GET")
            QVERIFY(request.header("authorization").isEmpty());
    }
}

void StorageTestTest::incompleteConfig()
{
    StorageClient client(&m_network);
    StorageTest test(&client);
    StorageConfig config = fakeConfig();
    config.secretAccessKey.clear();
    QSignalSpy finished(&test, &StorageTest::finished);
    test.run(config);
    QCOMPARE(finished.size(), 1);
    const auto result = finished.first().first().value<StorageTest::Result>();
    QVERIFY(!result.ok);
    QCOMPARE(result.message,
             QStringLiteral("Fill in the endpoint, region, bucket and both keys first."));
    QVERIFY(!test.isBusy());
    QVERIFY(m_server->requests().isEmpty());
}

void StorageTestTest::secondRunIsIgnored()
{
    StorageClient client(&m_network);
    StorageTest test(&client);
    QSignalSpy finished(&test, &StorageTest::finished);
    test.run(fakeConfig());
    QVERIFY(test.isBusy());
    test.run(fakeConfig());
    QVERIFY(finished.wait(20000));
    QVERIFY(m_network.waitUntilIdle());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(m_server->requests().first().method, QByteArray("PUT"));
    int puts = 0;
    for (const FaultServer::Request &request : m_server->requests())
        puts += request.method == "PUT";
    QCOMPARE(puts, 1);
    // Idle again: a new run starts.
    test.run(fakeConfig());
    QVERIFY(test.isBusy());
    QVERIFY(finished.wait(20000));
}

void StorageTestTest::destroyedDuringTest()
{
    StorageClient client(&m_network);
    auto *test = new StorageTest(&client);
    int finishedCount = 0;
    connect(test, &StorageTest::finished, this, [&finishedCount] { ++finishedCount; });
    test->run(fakeConfig());
    QVERIFY(QTest::qWaitFor([this] { return !m_server->requests().isEmpty(); }, 10000));
    delete test;
    // The upload is still answered; that answer must end nothing and start no visitor read.
    QVERIFY(m_network.waitUntilIdle());
    QCOMPARE(finishedCount, 0);
    QCOMPARE(m_server->requests().size(), 1);
}

QTEST_GUILESS_MAIN(StorageTestTest)
#include "tst_StorageTest.moc"
