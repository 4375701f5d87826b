#include "share/TetherlyClient.h"
#include "support/ShortLinkServer.h"

using namespace capturo;
using capturo::test::FaultServer;
using capturo::test::ShortLinkServer;

Q_DECLARE_METATYPE(capturo::test::FaultServer::Reply)

namespace {

const QString apiKey = QStringLiteral("tly_test_key");

template<typename... Args> struct Answer
{
    int calls = 0;
    LinkResult result;
    std::tuple<Args...> extra;

    auto callback()
    {
        return [this](const LinkResult &r, const Args &...args) {
            ++calls;
            result = r;
            extra = std::make_tuple(args...);
        };
    }
    [[nodiscard]] bool wait() const
    {
        return QTest::qWaitFor([this] { return calls > 0; }, 20000);
    }
};

} // namespace

class TetherlyClientTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void createsLink();
    void requestBody_data();
    void requestBody();
    void slugTakenAndFolderMissing();
    void answerWithoutSlug();
    void errorAnswers_data();
    void errorAnswers();
    void deletion();
    void redirectsAreRefused_data();
    void redirectsAreRefused();
    void lists();
    void unreachable();

private:
    ShortLinkConfig config(const QString &base = QString()) const;

    QNetworkAccessManager m_network;
    ShortLinkServer *m_service = nullptr;
};

void TetherlyClientTest::init()
{
    m_service = new ShortLinkServer(apiKey, this);
    QVERIFY(m_service->listen());
    m_service->setDomains({QStringLiteral("ttr.example"), QStringLiteral("go.example")});
}

void TetherlyClientTest::cleanup()
{
    delete m_service;
    m_service = nullptr;
}

ShortLinkConfig TetherlyClientTest::config(const QString &base) const
{
    ShortLinkConfig c;
    c.apiBaseUrl = base.isEmpty() ? m_service->apiBaseUrl() : base;
    c.apiKey = apiKey;
    c.domain = QStringLiteral("ttr.example");
    return c;
}

void TetherlyClientTest::createsLink()
{
    TetherlyClient client(&m_network);
    Answer<> answer;
    // Trailing slashes on the base URL still give exactly one slash before the path.
    client.createLink(config(m_service->apiBaseUrl() + QStringLiteral("///")),
                      QStringLiteral("https://store.example/b/k.png"), QStringLiteral("abcdefgh"),
                      QStringLiteral("shot.png"), answer.callback());
    QVERIFY(answer.wait());
    QVERIFY2(answer.result.ok, qPrintable(answer.result.message));
    QCOMPARE(answer.result.httpStatus, 201);
    QCOMPARE(answer.result.shortUrl, QStringLiteral("https://ttr.example/abcdefgh"));
    QVERIFY(answer.result.id > 0);
    QCOMPARE(m_service->links().value(answer.result.id).target,
             QStringLiteral("https://store.example/b/k.png"));

    const FaultServer::Request &request = m_service->server().requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/api/links"));
    QCOMPARE(request.header("authorization"), "Bearer " + apiKey.toUtf8());
    QCOMPARE(request.header("accept"), QByteArray("application/json"));
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    // A second answer to the first request would come before the answer to a later one.
    Answer<> later;
    client.createLink(config(), QStringLiteral("https://store.example/b/l.png"),
                      QStringLiteral("ijklmnop"), QString(), later.callback());
    QVERIFY(later.wait());
    QCOMPARE(answer.calls, 1);
}

void TetherlyClientTest::requestBody_data()
{
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("folderId");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("everything") << "slug1234"
                                << "a title" << qint64(7)
                                << QStringList{"domain", "folder_id", "slug", "target", "title"};
    QTest::newRow("empty slug and title, no folder")
        << ""
        << "" << qint64(0) << QStringList{"domain", "target"};
    QTest::newRow("negative folder")
        << ""
        << "t" << qint64(-3) << QStringList{"domain", "target", "title"};
}

void TetherlyClientTest::requestBody()
{
    QFETCH(QString, slug);
    QFETCH(QString, title);
    QFETCH(qint64, folderId);
    QFETCH(QStringList, keys);
    m_service->addFolder(7, QStringLiteral("Screens"));
    ShortLinkConfig c = config();
    c.folderId = folderId;
    TetherlyClient client(&m_network);
    Answer<> answer;
    client.createLink(c, QStringLiteral("https://t.example/x"), slug, title, answer.callback());
    QVERIFY(answer.wait());
    QVERIFY(answer.result.ok);
    const QJsonObject body = m_service->createBodies().first();
    QStringList sent = body.keys();
    sent.sort();
    QCOMPARE(sent, keys);
    if (folderId > 0)
        QCOMPARE(body.value(QLatin1String("folder_id")).toInteger(), folderId);
    QVERIFY(!m_service->server().requests().first().body.contains('\n'));
}

void TetherlyClientTest::slugTakenAndFolderMissing()
{
    m_service->takeSlug(QStringLiteral("taken123"));
    TetherlyClient client(&m_network);
    Answer<> taken;
    client.createLink(config(), QStringLiteral("https://t.example/x"), QStringLiteral("taken123"),
                      QString(), taken.callback());
    QVERIFY(taken.wait());
    QVERIFY(!taken.result.ok);
    QCOMPARE(taken.result.httpStatus, 422);
    QCOMPARE(taken.result.code, QStringLiteral("slug_taken"));
    QCOMPARE(taken.result.message, QStringLiteral("Ostrane Tetherly: This slug is already in use"));
    QVERIFY(!taken.result.retryable);

    ShortLinkConfig c = config();
    c.folderId = 99;
    Answer<> folder;
    client.createLink(c, QStringLiteral("https://t.example/x"), QString(), QString(),
                      folder.callback());
    QVERIFY(folder.wait());
    QCOMPARE(folder.result.code, QStringLiteral("folder_not_found"));
    QCOMPARE(folder.result.httpStatus, 404);
}

void TetherlyClientTest::answerWithoutSlug()
{
    m_service->setOmitSlugInAnswer(true);
    TetherlyClient client(&m_network);
    Answer<> answer;
    client.createLink(config(), QStringLiteral("https://t.example/x"), QStringLiteral("abc"),
                      QString(), answer.callback());
    QVERIFY(answer.wait());
    QVERIFY(answer.result.ok);
    QVERIFY(answer.result.id > 0);
    QVERIFY(answer.result.shortUrl.isEmpty());
}

void TetherlyClientTest::errorAnswers_data()
{
    QTest::addColumn<FaultServer::Reply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("retryable");
    using R = FaultServer::Reply;
    const QByteArray error = R"({"error":{"code":"x","message":"Some detail"}})";
    QTest::newRow("401 whatever the body says")
        << R::json(401, error) << 401 << "x"
        << "Ostrane Tetherly rejected the API key. It may be missing, mistyped or revoked."
        << false;
    QTest::newRow("429") << R::json(429, error) << 429 << "x"
                         << "Ostrane Tetherly is rate limiting this key (600 requests a minute)."
                         << true;
    QTest::newRow("500 without a body") << R::status_(500) << 500 << ""
                                        << "Ostrane Tetherly answered HTTP 500." << true;
    QTest::newRow("502 with HTML") << R::status_(502, "<html>bad gateway</html>") << 502 << ""
                                   << "Ostrane Tetherly answered HTTP 502." << true;
    QTest::newRow("408") << R::status_(408) << 408 << ""
                         << "Ostrane Tetherly answered HTTP 408." << true;
    QTest::newRow("400 with a message") << R::json(400, error) << 400 << "x"
                                        << "Ostrane Tetherly: Some detail" << false;
    QTest::newRow("message with markup and line breaks")
        << R::json(400, R"({"error":{"code":"x","message":"<b>Bold</b>\n  words"}})") << 400 << "x"
        << "Ostrane Tetherly: Bold words" << false;
    // Text that is not valid UTF-16 defeats the markup pattern unless it is repaired first.
    QTest::newRow("message with markup and a lone surrogate")
        << R::json(400, R"({"error":{"code":"x\udc00y","message":"<b>Bold</b> \ud800 words"}})")
        << 400 << "x\ufffdy"
        << "Ostrane Tetherly: Bold \ufffd words" << false;
    QTest::newRow("long message cut between the halves of a character")
        << R::json(400, R"({"error":{"code":"x","message":")" + QByteArray(298, 'a') +
                            R"(\ud83d\ude00 tail"}})")
        << 400 << "x"
        << QString(QStringLiteral("Ostrane Tetherly: ") + QString(298, u'a') + u'\u2026') << false;
    QTest::newRow("success answer far too long")
        << R::json(200, R"({"id":7,"domain":"t.example","slug":"abc","pad":")" +
                            QByteArray(200000, 'p') + R"("})")
        << 200 << ""
        << "Ostrane Tetherly sent an answer longer than 64 KiB." << false;
    QTest::newRow("error that is not an object") << R::json(400, R"({"error":"nope"})") << 400 << ""
                                                 << "Ostrane Tetherly answered HTTP 400." << false;
}

void TetherlyClientTest::errorAnswers()
{
    QFETCH(FaultServer::Reply, reply);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, retryable);
    m_service->server().enqueue(reply);
    TetherlyClient client(&m_network);
    Answer<> answer;
    client.createLink(config(), QStringLiteral("https://t.example/x"), QString(), QString(),
                      answer.callback());
    QVERIFY(answer.wait());
    QVERIFY(!answer.result.ok);
    QCOMPARE(answer.result.httpStatus, status);
    QCOMPARE(answer.result.code, code);
    QCOMPARE(answer.result.message, message);
    QCOMPARE(answer.result.retryable, retryable);
}

void TetherlyClientTest::deletion()
{
    TetherlyClient client(&m_network);
    Answer<> created;
    client.createLink(config(), QStringLiteral("https://t.example/x"), QString(), QString(),
                      created.callback());
    QVERIFY(created.wait());
    QVERIFY(created.result.ok);

    Answer<> removed;
    client.deleteLink(config(), created.result.id, removed.callback());
    QVERIFY(removed.wait());
    QVERIFY(removed.result.ok);
    QVERIFY(m_service->links().isEmpty());
    QCOMPARE(m_service->server().requests().last().target,
             QByteArray("/api/links/") + QByteArray::number(created.result.id));

    // A link that is already gone counts as deleted.
    Answer<> again;
    client.deleteLink(config(), created.result.id, again.callback());
    QVERIFY(again.wait());
    QVERIFY(again.result.ok);
    QCOMPARE(again.result.httpStatus, 404);
    QVERIFY(again.result.message.isEmpty());

    ShortLinkConfig wrongKey = config();
    wrongKey.apiKey = QStringLiteral("wrong");
    Answer<> refused;
    client.deleteLink(wrongKey, 5, refused.callback());
    QVERIFY(refused.wait());
    QVERIFY(!refused.result.ok);
    QCOMPARE(refused.result.httpStatus, 401);
}

void TetherlyClientTest::redirectsAreRefused_data()
{
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("status");
    QTest::newRow("create 302") << true << 302;
    QTest::newRow("create 307") << true << 307;
    // Elsewhere the link is unknown, which would count as deleted.
    QTest::newRow("delete 302") << false << 302;
    QTest::newRow("delete 308") << false << 308;
}

void TetherlyClientTest::redirectsAreRefused()
{
    QFETCH(bool, create);
    QFETCH(int, status);
    FaultServer elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.setHandler([](const FaultServer::Request &) {
        return FaultServer::Reply::json(404, R"({"error":{"code":"not_found"}})");
    });
    const QString target = elsewhere.url(QStringLiteral("/api/links")).toString();
    FaultServer::Reply redirect = FaultServer::Reply::status_(status);
    redirect.headers.append({"Location", target.toUtf8()});
    m_service->server().enqueue(redirect);

    TetherlyClient client(&m_network);
    Answer<> answer;
    if (create)
        client.createLink(config(), QStringLiteral("https://t.example/x"), QString(), QString(),
                          answer.callback());
    else
        client.deleteLink(config(), 5, answer.callback());
    QVERIFY(answer.wait());
    QCOMPARE(m_service->server().requests().size(), 1);
    QCOMPARE(elsewhere.requests().size(), 0);
    QVERIFY(!answer.result.ok);
    QVERIFY(!answer.result.retryable);
    QCOMPARE(answer.result.httpStatus, status);
    QCOMPARE(answer.result.message,
             QStringLiteral("Ostrane Tetherly answered with a redirect (HTTP %1) to %2; Capturo "
                            "does not follow redirects with your API key.")
                 .arg(status)
                 .arg(target));
}

void TetherlyClientTest::lists()
{
    m_service->addFolder(3, QStringLiteral("beta"));
    m_service->addFolder(9, QStringLiteral("Alpha"));
    m_service->server().enqueue(FaultServer::Reply::json(
        200,
        R"({"items":[{"id":3,"name":"beta"},{"id":0,"name":"none"},{"id":9,"name":"Alpha"}]})"));
    TetherlyClient client(&m_network);
    Answer<QList<LinkFolder>> folders;
    client.listFolders(config(), folders.callback());
    QVERIFY(folders.wait());
    QVERIFY(folders.result.ok);
    const QList<LinkFolder> list = std::get<0>(folders.extra);
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(0).name, QStringLiteral("Alpha"));
    QCOMPARE(list.at(0).id, qint64(9));
    QCOMPARE(list.at(1).name, QStringLiteral("beta"));

    m_service->server().enqueue(FaultServer::Reply::json(
        200,
        R"({"items":[{"domain":"b.example"},{"domain":""},{"other":1},{"domain":"a.example"}]})"));
    Answer<QStringList> domains;
    client.listDomains(config(), domains.callback());
    QVERIFY(domains.wait());
    QVERIFY(domains.result.ok);
    QCOMPARE(std::get<0>(domains.extra),
             (QStringList{QStringLiteral("b.example"), QStringLiteral("a.example")}));
    QCOMPARE(m_service->server().requests().last().target, QByteArray("/api/domains"));

    ShortLinkConfig wrongKey = config();
    wrongKey.apiKey = QStringLiteral("wrong");
    Answer<QStringList> refused;
    client.listDomains(wrongKey, refused.callback());
    QVERIFY(refused.wait());
    QVERIFY(!refused.result.ok);
    QVERIFY(std::get<0>(refused.extra).isEmpty());
}

void TetherlyClientTest::unreachable()
{
    m_service->server().enqueue(FaultServer::Reply::drop());
    m_service->server().enqueue(FaultServer::Reply::drop());
    TetherlyClient client(&m_network);
    client.setTimeout(300);
    Answer<> dropped;
    client.createLink(config(), QStringLiteral("https://t.example/x"), QString(), QString(),
                      dropped.callback());
    QVERIFY(dropped.wait());
    QCOMPARE(dropped.result.httpStatus, 0);
    QVERIFY(dropped.result.retryable);
    QVERIFY2(dropped.result.message.startsWith(QLatin1String("Could not reach Ostrane Tetherly: ")),
             qPrintable(dropped.result.message));

    m_service->server().setHandler(
        [](const FaultServer::Request &) { return FaultServer::Reply::hang(); });
    Answer<QList<LinkFolder>> hung;
    client.listFolders(config(), hung.callback());
    QVERIFY(hung.wait());
    QCOMPARE(hung.result.httpStatus, 0);
    QVERIFY(hung.result.retryable);
    QVERIFY(std::get<0>(hung.extra).isEmpty());
}

QTEST_GUILESS_MAIN(TetherlyClientTest)
#include "tst_TetherlyClient.moc"
