#include "share/Signing.h"
#include "share/StorageClient.h"
#include "support/FaultServer.h"
#include "support/Requirements.h"
#include "support/SwiftServer.h"

using namespace capturo;
using capturo::test::FaultServer;
using capturo::test::SwiftServer;

namespace {

// Collects the answers of one call; a second answer would be a fault.
struct Answer
{
    int calls = 0;
    StorageResult result;
    QByteArray body;

    StorageClient::Callback callback()
    {
        return [this](const StorageResult &r) {
            ++calls;
            result = r;
        };
    }
    StorageClient::FetchCallback fetchCallback()
    {
        return [this](const StorageResult &r, const QByteArray &b) {
            ++calls;
            result = r;
            body = b;
        };
    }
};

bool waitFor(const Answer &answer)
{
    return QTest::qWaitFor([&] { return answer.calls > 0; }, 20000);
}

StorageConfig faultConfig(const FaultServer &server)
{
    StorageConfig config;
    config.endpoint = server.url().toString();
    config.region = QStringLiteral("us-east-1");
    config.bucket = QStringLiteral("bucket");
    config.accessKeyId = QStringLiteral("AKID");
    config.secretAccessKey = QStringLiteral("secret");
    return config;
}

} // namespace

Q_DECLARE_METATYPE(capturo::test::FaultServer::Reply)

class StorageClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void urls_data();
    void urls();
    void completeness();
    void hostHeaders_data();
    void hostHeaders();
    void swiftRoundTrip_data();
    void swiftRoundTrip();
    void swiftErrors_data();
    void swiftErrors();
    void swiftClockSkew();
    void requestShape();
    void answers_data();
    void answers();
    void fetchAnswers_data();
    void fetchAnswers();
    void redirectsAreRefused_data();
    void redirectsAreRefused();
    void timeOut();
    void longServerTextIsCut();
    void overlongErrorDocumentIsNotRead();
    void destroyedClientNeverCallsBack();
    void cancelEndsARequestInFlight();

private:
    std::optional<SwiftServer> m_swift;
    test::SwiftNetworkAccessManager m_network;
};

void StorageClientTest::initTestCase()
{
    m_swift = SwiftServer::load();
}

void StorageClientTest::urls_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("virtualHost");
    QTest::addColumn<QString>("publicBase");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("objectUrl");
    QTest::addColumn<QString>("publicUrl");

    QTest::newRow("path style") << "https://h.example" << false << ""
                                << "2025/03/abc.png"
                                << "https://h.example/b/2025/03/abc.png"
                                << "https://h.example/b/2025/03/abc.png";
    QTest::newRow("virtual host") << "https://h.example" << true << ""
                                  << "2025/03/abc.png"
                                  << "https://b.h.example/2025/03/abc.png"
                                  << "https://b.h.example/2025/03/abc.png";
    QTest::newRow("base path with trailing slashes, path style")
        << "https://h.example/base///" << false << ""
        << "k.png"
        << "https://h.example/base/b/k.png"
        << "https://h.example/base/b/k.png";
    QTest::newRow("base path with trailing slashes, virtual host")
        << "https://h.example/base///" << true << ""
        << "k.png"
        << "https://b.h.example/base/k.png"
        << "https://b.h.example/base/k.png";
    QTest::newRow("port kept") << "http://127.0.0.1:9000" << false << ""
                               << "k"
                               << "http://127.0.0.1:9000/b/k"
                               << "http://127.0.0.1:9000/b/k";
    QTest::newRow("key with a space is encoded in the URL")
        << "https://h.example" << false << ""
        << "a b/ü.png"
        << "https://h.example/b/a%20b/%C3%BC.png"
        << "https://h.example/b/a%20b/%C3%BC.png";
    QTest::newRow("public base with trailing slash")
        << "https://h.example" << false << "https://cdn.example/x/"
        << "a/b.png"
        << "https://h.example/b/a/b.png"
        << "https://cdn.example/x/a/b.png";
    QTest::newRow("public base keeps the key as it is")
        << "https://h.example" << false << "https://cdn.example"
        << "a b.png"
        << "https://h.example/b/a%20b.png"
        << "https://cdn.example/a b.png";
}

void StorageClientTest::urls()
{
    QFETCH(QString, endpoint);
    QFETCH(bool, virtualHost);
    QFETCH(QString, publicBase);
    QFETCH(QString, key);
    QFETCH(QString, objectUrl);
    QFETCH(QString, publicUrl);
    StorageConfig config;
    config.endpoint = endpoint;
    config.bucket = QStringLiteral("b");
    config.virtualHostStyle = virtualHost;
    config.publicBaseUrl = publicBase;
    QCOMPARE(StorageClient::objectUrl(config, key).toString(QUrl::FullyEncoded), objectUrl);
    QCOMPARE(StorageClient::publicUrl(config, key), publicUrl);
}

void StorageClientTest::completeness()
{
    StorageConfig config;
    config.endpoint = QStringLiteral("https://h.example");
    config.region = QStringLiteral("r");
    config.bucket = QStringLiteral("b");
    config.accessKeyId = QStringLiteral("a");
    QVERIFY(!StorageClient::isComplete(config));
    config.secretAccessKey = QStringLiteral("s");
    QVERIFY(StorageClient::isComplete(config));
    config.publicBaseUrl.clear();
    config.canDelete = false;
    QVERIFY(StorageClient::isComplete(config));
    config.region.clear();
    QVERIFY(!StorageClient::isComplete(config));
}

// The signed Host value must be what the HTTP stack puts on the wire: international names in
// their ASCII form, IPv6 literals in brackets, and the port whenever the URL names one.
void StorageClientTest::hostHeaders_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("host");
    QTest::newRow("plain") << "https://store.example/b/k" << QByteArray("store.example");
    QTest::newRow("port") << "http://127.0.0.1:9000/b/k" << QByteArray("127.0.0.1:9000");
    QTest::newRow("default port written out")
        << "https://store.example:443/b/k" << QByteArray("store.example:443");
    QTest::newRow("international name")
        << "https://bücher.example:8443/b" << QByteArray("xn--bcher-kva.example:8443");
    QTest::newRow("IPv6") << "http://[::1]:9000/b" << QByteArray("[::1]:9000");
}

void StorageClientTest::hostHeaders()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, host);
    QCOMPARE(StorageClient::hostHeader(QUrl(url)), host);
}

void StorageClientTest::swiftRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("virtualHost");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("nested, path style") << "2025/03/abc.png" << false << "image/png";
    QTest::newRow("space, plus and umlaut") << "a b/c+d/ü.png" << false << "image/png";
    QTest::newRow("nested, virtual host") << "2025/03/virtual.jpg" << true << "image/jpeg";
    QTest::newRow("space, plus and umlaut, virtual host")
        << "x y/+/ü ü.webp" << true << "image/webp";
}

void StorageClientTest::swiftRoundTrip()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    QFETCH(QString, key);
    QFETCH(bool, virtualHost);
    QFETCH(QString, contentType);

    StorageConfig config = m_swift->config(m_swift->publicBucket);
    if (virtualHost) {
        config.endpoint = QStringLiteral("http://localhost:%1/").arg(m_swift->port);
        config.virtualHostStyle = true;
    }
    QByteArray body(100000, '\0');
    for (int i = 0; i < body.size(); ++i)
        body[i] = char(i * 7 + 3);

    StorageClient client(&m_network);
    Answer put;
    client.put(config, key, body, contentType, put.callback());
    QVERIFY(waitFor(put));
    QVERIFY2(put.result.ok, qPrintable(put.result.message));
    QCOMPARE(put.result.httpStatus, 200);

    const SwiftServer::Object stored = m_swift->read(m_swift->publicBucket, key);
    QVERIFY2(stored.ok, qPrintable(stored.error));
    QVERIFY(stored.exists);
    QVERIFY(stored.body == body);
    QCOMPARE(stored.contentType, contentType);
    QCOMPARE(stored.cacheControl, QStringLiteral("public, max-age=31536000, immutable"));

    // Visitors read it without signing through the public base.
    config.publicBaseUrl = m_swift->publicBase(m_swift->publicBucket);
    Answer visitor;
    client.fetch(QUrl(StorageClient::publicUrl(config, key)), visitor.fetchCallback());
    QVERIFY(waitFor(visitor));
    QVERIFY2(visitor.result.ok, qPrintable(visitor.result.message));
    QVERIFY(visitor.body == body);

    Answer removal;
    client.remove(config, key, removal.callback());
    QVERIFY(waitFor(removal));
    QVERIFY2(removal.result.ok, qPrintable(removal.result.message));
    QVERIFY(!m_swift->read(m_swift->publicBucket, key).exists);

    Answer gone;
    client.fetch(QUrl(StorageClient::publicUrl(config, key)), gone.fetchCallback());
    QVERIFY(waitFor(gone));
    QVERIFY(!gone.result.ok);
    QCOMPARE(gone.result.httpStatus, 404);
    QCOMPARE(gone.result.message, QStringLiteral("HTTP 404"));
    QVERIFY(!gone.result.retryable);
    QCOMPARE(put.calls + visitor.calls + removal.calls + gone.calls, 4);
}

void StorageClientTest::swiftErrors_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong secret")
        << "secret" << 403 << "SignatureDoesNotMatch"
        << "Stowbox rejected the secret access key. Check the secret, and that the region "
           "matches the endpoint.";
    QTest::newRow("key without rights")
        << "visitor" << 403 << "AccessDenied"
        << "The access key may not write to this bucket. Use a key for this bucket with Write "
           "only or Read and write permission.";
    QTest::newRow("missing bucket") << "bucket" << 404 << "NoSuchBucket"
                                    << "The bucket does not exist in this region.";
    QTest::newRow("wrong region") << "region" << 400 << "AuthorizationHeaderMalformed"
                                  << "Stowbox: %1 (HTTP 400)";
}

void StorageClientTest::swiftErrors()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    QFETCH(QString, change);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);

    StorageConfig config = m_swift->config(m_swift->publicBucket);
    if (change == QLatin1String("secret")) {
        config.secretAccessKey = QStringLiteral("not the secret");
    } else if (change == QLatin1String("visitor")) {
        config.accessKeyId = m_swift->visitorAccessKeyId;
        config.secretAccessKey = m_swift->visitorSecretAccessKey;
    } else if (change == QLatin1String("bucket")) {
        config.bucket = QStringLiteral("no-such-bucket");
    } else if (change == QLatin1String("region")) {
        config.region = QStringLiteral("eu-west-3");
    }

    StorageClient client(&m_network);
    Answer put;
    client.put(config, QStringLiteral("denied.txt"), "x", QStringLiteral("text/plain"),
               put.callback());
    QVERIFY(waitFor(put));
    QVERIFY(!put.result.ok);
    QCOMPARE(put.result.httpStatus, status);
    QCOMPARE(put.result.code, code);
    QVERIFY(!put.result.retryable);
    if (message.contains(QLatin1String("%1"))) {
        QVERIFY2(QRegularExpression(QStringLiteral("^Stowbox: .+ \\(HTTP 400\\)$"))
                     .match(put.result.message)
                     .hasMatch(),
                 qPrintable(put.result.message));
    } else {
        QCOMPARE(put.result.message, message);
    }
}

void StorageClientTest::swiftClockSkew()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    StorageClient client(&m_network);
    client.setClock([] { return QDateTime::currentDateTimeUtc().addSecs(-3600); });
    Answer put;
    client.put(m_swift->config(m_swift->publicBucket), QStringLiteral("skewed.txt"), "x",
               QStringLiteral("text/plain"), put.callback());
    QVERIFY(waitFor(put));
    QCOMPARE(put.result.httpStatus, 403);
    QCOMPARE(put.result.code, QStringLiteral("RequestTimeTooSkewed"));
    QVERIFY(put.result.message.startsWith(QLatin1String("Stowbox: ")));
    QVERIFY(put.result.message.endsWith(QLatin1String(" (HTTP 403)")));
    QVERIFY(!put.result.retryable);
}

// What goes on the wire, as a server sees it.
void StorageClientTest::requestShape()
{
    FaultServer server;
    QVERIFY(server.listen());
    StorageConfig config = faultConfig(server);
    config.endpoint += QStringLiteral("/base//");
    StorageClient client(&m_network);

    Answer put;
    client.put(config, QStringLiteral("a b+c.png"), "png", QStringLiteral("image/png"),
               put.callback());
    QVERIFY(waitFor(put));
    QVERIFY(put.result.ok);
    Answer removal;
    client.remove(config, QStringLiteral("a b+c.png"), removal.callback());
    QVERIFY(waitFor(removal));
    QVERIFY(removal.result.ok);

    QCOMPARE(server.requests().size(), 2);
    const FaultServer::Request &p = server.requests().at(0);
    QCOMPARE(p.method, QByteArray("PUT"));
    QCOMPARE(p.path(), QStringLiteral("/base/bucket/a b+c.png"));
    QVERIFY2(p.target.contains("%20"), p.target.constData());
    QCOMPARE(p.header("host"), QByteArray("127.0.0.1:") + QByteArray::number(server.port()));
    QCOMPARE(p.header("content-type"), QByteArray("image/png"));
    QCOMPARE(p.header("cache-control"), QByteArray("public, max-age=31536000, immutable"));
    QCOMPARE(p.header("x-amz-content-sha256"), sha256Hex("png"));
    QCOMPARE(p.body, QByteArray("png"));
    // Whether the signature is right is for a real store to say (swiftRoundTrip, swiftErrors);
    // here only what it covers.
    QVERIFY(p.header("authorization")
                .contains(",SignedHeaders=host;x-amz-content-sha256;x-amz-date,Signature="));

    const FaultServer::Request &d = server.requests().at(1);
    QCOMPARE(d.method, QByteArray("DELETE"));
    QCOMPARE(d.header("x-amz-content-sha256"), sha256Hex(QByteArray()));
    QVERIFY(d.header("content-type").isEmpty());
    QVERIFY(d.header("cache-control").isEmpty());
    QVERIFY(d.body.isEmpty());
}

void StorageClientTest::answers_data()
{
    QTest::addColumn<FaultServer::Reply>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("retryable");
    using R = FaultServer::Reply;
    QTest::newRow("204") << R::status_(204) << true << 204 << ""
                         << "" << false;
    QTest::newRow("slow down") << R::s3Error(503, "SlowDown", "Reduce your request rate.") << false
                               << 503 << "SlowDown"
                               << "Stowbox asked us to slow down." << true;
    QTest::newRow("slow down as 400 is still retryable")
        << R::s3Error(400, "SlowDown") << false << 400 << "SlowDown"
        << "Stowbox asked us to slow down." << true;
    QTest::newRow("500 without a body") << R::status_(500) << false << 500 << ""
                                        << "Stowbox answered HTTP 500." << true;
    QTest::newRow("503 with HTML")
        << R::status_(503, "<html><body>busy</body>") << false << 503 << ""
        << "Stowbox answered HTTP 503." << true;
    QTest::newRow("429") << R::status_(429) << false << 429 << ""
                         << "Stowbox answered HTTP 429." << true;
    QTest::newRow("408") << R::status_(408) << false << 408 << ""
                         << "Stowbox answered HTTP 408." << true;
    QTest::newRow("access denied")
        << R::s3Error(403, "AccessDenied", "Access Denied") << false << 403 << "AccessDenied"
        << "The access key may not write to this bucket. Use a key for this bucket with Write "
           "only or Read and write permission."
        << false;
    QTest::newRow("unknown key")
        << R::s3Error(403, "InvalidAccessKeyId") << false << 403 << "InvalidAccessKeyId"
        << "Stowbox does not know this access key ID. It may be revoked, expired or copied "
           "incompletely."
        << false;
    QTest::newRow("other code with a message")
        << R::s3Error(400, "EntityTooLarge", "Your proposed upload is too big") << false << 400
        << "EntityTooLarge"
        << "Stowbox: Your proposed upload is too big (HTTP 400)" << false;
    QTest::newRow("404 to a delete")
        << R::s3Error(404, "NoSuchKey", "gone") << false << 404 << "NoSuchKey"
        << "Stowbox: gone (HTTP 404)" << false;
    QTest::newRow("not XML") << R::status_(409, "<<< not xml") << false << 409 << ""
                             << "Stowbox answered HTTP 409." << false;
}

void StorageClientTest::answers()
{
    QFETCH(FaultServer::Reply, reply);
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, retryable);
    FaultServer server;
    QVERIFY(server.listen());
    server.enqueue(reply);
    StorageClient client(&m_network);
    Answer answer;
    client.remove(faultConfig(server), QStringLiteral("k.png"), answer.callback());
    QVERIFY(waitFor(answer));
    // A second answer to the same request would come before the answer to a later one.
    Answer later;
    client.remove(faultConfig(server), QStringLiteral("later.png"), later.callback());
    QVERIFY(waitFor(later));
    QCOMPARE(answer.calls, 1);
    QCOMPARE(answer.result.ok, ok);
    QCOMPARE(answer.result.httpStatus, status);
    QCOMPARE(answer.result.code, code);
    QCOMPARE(answer.result.message, message);
    QCOMPARE(answer.result.retryable, retryable);
}

void StorageClientTest::fetchAnswers_data()
{
    QTest::addColumn<FaultServer::Reply>("reply");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("retryable");
    QTest::addColumn<QByteArray>("body");
    using R = FaultServer::Reply;
    QTest::newRow("200") << R::status_(200, "hello") << true << 200 << "" << false
                         << QByteArray("hello");
    QTest::newRow("403") << R::status_(403, "no") << false << 403 << "HTTP 403" << false
                         << QByteArray("no");
    QTest::newRow("503") << R::status_(503) << false << 503 << "HTTP 503" << true << QByteArray();
    QTest::newRow("429") << R::status_(429) << false << 429 << "HTTP 429" << true << QByteArray();
}

void StorageClientTest::fetchAnswers()
{
    QFETCH(FaultServer::Reply, reply);
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(bool, retryable);
    QFETCH(QByteArray, body);
    FaultServer server;
    QVERIFY(server.listen());
    server.enqueue(reply);
    StorageClient client(&m_network);
    Answer answer;
    client.fetch(server.url(QStringLiteral("/some/file.txt")), answer.fetchCallback());
    QVERIFY(waitFor(answer));
    QCOMPARE(answer.result.ok, ok);
    QCOMPARE(answer.result.httpStatus, status);
    QCOMPARE(answer.result.message, message);
    QCOMPARE(answer.result.retryable, retryable);
    QCOMPARE(answer.body, body);
    QVERIFY(answer.result.code.isEmpty());
    QCOMPARE(server.requests().first().method, QByteArray("GET"));
    QVERIFY(server.requests().first().header("authorization").isEmpty());
}

void StorageClientTest::redirectsAreRefused_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<int>("status");
    // 301 to 303 would turn the upload into a GET; 307 and 308 would send the image and its
    // signature on; a redirected delete would find nothing there and call the file gone.
    for (const int status : {301, 302, 303, 307, 308})
        QTest::addRow("PUT %d", status) << QByteArray("PUT") << status;
    for (const int status : {302, 307})
        QTest::addRow("DELETE %d", status) << QByteArray("DELETE") << status;
}

void StorageClientTest::redirectsAreRefused()
{
    QFETCH(QByteArray, method);
    QFETCH(int, status);
    FaultServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setHandler([](const FaultServer::Request &) {
        return FaultServer::Reply::s3Error(404, "NoSuchKey", "gone");
    });
    FaultServer server;
    QVERIFY(server.listen());
    const QString target = elsewhere.url(QStringLiteral("/bucket/k.png")).toString();
    FaultServer::Reply redirect = FaultServer::Reply::status_(status);
    redirect.headers.append({"Location", target.toUtf8()});
    server.enqueue(redirect);

    StorageClient client(&m_network);
    Answer answer;
    if (method == "PUT")
        client.put(faultConfig(server), QStringLiteral("k.png"), "image bytes",
                   QStringLiteral("image/png"), answer.callback());
    else
        client.remove(faultConfig(server), QStringLiteral("k.png"), answer.callback());
    QVERIFY(waitFor(answer));
    QCOMPARE(server.requests().size(), 1);
    QCOMPARE(elsewhere.requests().size(), 0);
    QVERIFY(!answer.result.ok);
    QVERIFY(!answer.result.retryable);
    QCOMPARE(answer.result.httpStatus, status);
    QCOMPARE(answer.result.message,
             QStringLiteral("Stowbox answered with a redirect (HTTP %1) to %2; Capturo does not "
                            "follow redirects with your credentials.")
                 .arg(status)
                 .arg(target));
}

void StorageClientTest::longServerTextIsCut()
{
    // A hostile or broken server's message is shown as one short plain line.
    FaultServer server;
    QVERIFY(server.listen());
    QByteArray message = "&lt;b&gt;Bold&lt;/b&gt; start\n";
    message += QByteArray(50000, 'x');
    server.enqueue(FaultServer::Reply::s3Error(400, "WeirdError", message));
    StorageClient client(&m_network);
    Answer answer;
    client.put(faultConfig(server), QStringLiteral("k.png"), "image bytes",
               QStringLiteral("image/png"), answer.callback());
    QVERIFY(waitFor(answer));
    QVERIFY(!answer.result.ok);
    const QString shown = answer.result.message;
    QVERIFY2(shown.startsWith(QStringLiteral("Stowbox: Bold start xxx")),
             qPrintable(shown.left(80)));
    QVERIFY(shown.endsWith(QStringLiteral("… (HTTP 400)")));
    QVERIFY(shown.size() < 400);
    QVERIFY(!shown.contains(u'\n') && !shown.contains(u'<'));
}

void StorageClientTest::overlongErrorDocumentIsNotRead()
{
    // A message that only comes after megabytes of padding is never reached: the client stops
    // reading long before, instead of holding and parsing all of it.
    FaultServer server;
    QVERIFY(server.listen());
    QByteArray document = "<?xml version=\"1.0\"?><Error><Code>Weird</Code><Padding>";
    document += QByteArray(8 * 1024 * 1024, 'x');
    document += "</Padding><Message>late words</Message></Error>";
    server.enqueue(FaultServer::Reply::status_(400, document));
    StorageClient client(&m_network);
    Answer answer;
    client.remove(faultConfig(server), QStringLiteral("k.png"), answer.callback());
    QVERIFY(waitFor(answer));
    QVERIFY(!answer.result.ok);
    QCOMPARE(answer.result.httpStatus, 400);
    QCOMPARE(answer.result.code, QStringLiteral("Weird"));
    QCOMPARE(answer.result.message, QStringLiteral("Stowbox answered HTTP 400."));
}

void StorageClientTest::timeOut()
{
    FaultServer silent;
    QVERIFY(silent.listen());
    silent.setHandler([](const FaultServer::Request &) { return FaultServer::Reply::hang(); });
    FaultServer dropping;
    QVERIFY(dropping.listen());
    dropping.setHandler([](const FaultServer::Request &) { return FaultServer::Reply::drop(); });
    StorageClient client(&m_network);
    client.setTimeouts(300, 300);

    Answer hung;
    client.put(faultConfig(silent), QStringLiteral("k"), "x", QString(), hung.callback());
    QVERIFY(waitFor(hung));
    QCOMPARE(hung.result.httpStatus, 0);
    QVERIFY(hung.result.retryable);
    // Each reason in words a user can act on, not the network stack's.
    QCOMPARE(hung.result.message,
             QStringLiteral("Could not reach Stowbox: it did not answer in time (1 s)."));

    Answer dropped;
    client.put(faultConfig(dropping), QStringLiteral("k"), "x", QString(), dropped.callback());
    QVERIFY(waitFor(dropped));
    QCOMPARE(dropped.result.httpStatus, 0);
    QVERIFY(dropped.result.retryable);
    QCOMPARE(dropped.result.message,
             QStringLiteral("Could not reach Stowbox: the connection was closed before it "
                            "answered."));

    Answer fetched;
    client.fetch(silent.url(QStringLiteral("/x")), fetched.fetchCallback());
    QVERIFY(waitFor(fetched));
    QCOMPARE(fetched.result.httpStatus, 0);
    QVERIFY(fetched.result.retryable);
    QVERIFY(!fetched.result.message.isEmpty());

    // A port nobody listens on any more.
    StorageConfig closed = faultConfig(silent);
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closed.endpoint = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    Answer refused;
    client.put(closed, QStringLiteral("k"), "x", QString(), refused.callback());
    QVERIFY(waitFor(refused));
    QCOMPARE(refused.result.httpStatus, 0);
    QVERIFY(refused.result.retryable);
    QCOMPARE(refused.result.message,
             QStringLiteral("Could not reach Stowbox: nothing accepts connections at %1.")
                 .arg(QUrl(closed.endpoint).authority()));
    QCOMPARE(hung.calls + dropped.calls + fetched.calls + refused.calls, 4);
}

void StorageClientTest::destroyedClientNeverCallsBack()
{
    FaultServer server;
    QVERIFY(server.listen());
    // A network of its own, so that the request in flight is the only reply it has.
    QNetworkAccessManager network;
    int calls = 0;
    auto *client = new StorageClient(&network);
    client->put(faultConfig(server), QStringLiteral("k"), "x", QString(),
                [&calls](const StorageResult &) { ++calls; });
    QPointer<QNetworkReply> reply = network.findChild<QNetworkReply *>();
    QVERIFY(reply);
    QSignalSpy answered(reply.data(), &QNetworkReply::finished);
    delete client;
    // The request ends with its client instead of running on unwatched, and reaches no one.
    QTRY_COMPARE(answered.size(), 1);
    QTRY_VERIFY(!reply);
    QCOMPARE(calls, 0);
}

void StorageClientTest::cancelEndsARequestInFlight()
{
    FaultServer server;
    QVERIFY(server.listen());
    server.enqueue(FaultServer::Reply::hang());
    StorageClient client(&m_network);
    QList<StorageResult> results;
    const StorageClient::RequestId id =
        client.put(faultConfig(server), QStringLiteral("k"), "x", QString(),
                   [&results](const StorageResult &result) { results.append(result); });
    QVERIFY(id != 0);
    QTRY_COMPARE(server.requests().size(), 1);
    client.cancel(id);
    QTRY_COMPARE(results.size(), 1);
    QVERIFY(results.first().cancelled);
    QVERIFY(!results.first().ok);
    QVERIFY(!results.first().retryable);

    // A finished request cannot be cancelled any more, and its answer stands.
    Answer answer;
    const StorageClient::RequestId done =
        client.remove(faultConfig(server), QStringLiteral("k"), answer.callback());
    QVERIFY(waitFor(answer));
    client.cancel(done);
    client.cancel(id);
    QVERIFY(answer.result.ok);
    QVERIFY(!answer.result.cancelled);
    QCOMPARE(results.size(), 1);
}

QTEST_GUILESS_MAIN(StorageClientTest)
#include "tst_StorageClient.moc"
