#include "export/ImageExport.h"
#include "settings/AppSettings.h"
#include "share/UploadHistory.h"
#include "share/UploadIds.h"
#include "share/UploadManager.h"
#include "support/FaultServer.h"
#include "support/FullDisk.h"
#include "support/Requirements.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"
#include "support/TestEnvironment.h"

#include <sys/inotify.h>
#include <unistd.h>

using namespace capturo;
using capturo::test::FaultServer;
using capturo::test::ShortLinkServer;
using capturo::test::SwiftServer;

namespace {

const QString apiKey = QStringLiteral("tly_key");
const QString domain = QStringLiteral("ttr.example");

QImage testImage(int width = 64, int height = 40)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 4, y * 6, (x + y) % 256, 255));
    }
    return image;
}

bool isSlug(const QString &text, int length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text) {
        if (!QByteArray(uploadIdAlphabet).contains(char(c.unicode())))
            return false;
    }
    return true;
}

} // namespace

// One manager with its history, pointed at Swift (possibly behind the fault server) and at the
// loopback short-link service.
class UploadManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void objectKeys_data();
    void objectKeys();
    void ids();
    void uploadsToSwiftWithShortLink();
    void uploadWithoutShortLink();
    void transientFailuresAreRetried();
    void retriesRunOut();
    void forbiddenFailsAtOnce();
    void slugConflicts_data();
    void slugConflicts();
    void shortLinkRefused();
    void shortLinkTransientFailureIsRetried();
    void unknownFolder();
    void waitsForTheSecret();
    void secretMissingOnRetry();
    void linkIsHandedOutWithTheImageOnDisk();
    void resumesAfterRestart();
    void resumeUsesAnOrphanedCopy();
    void resumeWithoutPendingCopyFails();
    void lostUploadsFailTogether();
    void fullDiskKeepsNoPendingCopy();
    void deletesObjectAndLink();
    void deleteOfWhatIsAlreadyGone();
    void deleteRefusals_data();
    void deleteRefusals();
    void deleteDuringUpload();
    void deleteWhileThePutIsInFlight();
    void removedFromHistoryBeforeEncoding();

private:
    AppSettings settings(const QString &endpoint, bool shortLinks = true) const;
    UploadManager *newManager();
    bool waitUploaded(const QString &id, int timeout = 20000);

    std::optional<SwiftServer> m_swift;
    test::SwiftNetworkAccessManager m_network;
    QString m_dir;
    int m_counter = 0;
    UploadHistory *m_history = nullptr;
    UploadManager *m_manager = nullptr;
    ShortLinkServer *m_links = nullptr;
    FaultServer *m_store = nullptr; // in front of Swift
};

void UploadManagerTest::initTestCase()
{
    m_swift = SwiftServer::load();
}

void UploadManagerTest::init()
{
    m_dir = test::testRoot() + QStringLiteral("/uploads-%1").arg(++m_counter);
    m_links = new ShortLinkServer(apiKey, this);
    QVERIFY(m_links->listen());
    m_links->setDomains({domain});
    m_store = new FaultServer(this);
    QVERIFY(m_store->listen());
    if (m_swift)
        m_store->setUpstream(m_swift->port);
    m_history = new UploadHistory(m_dir, this);
    m_manager = newManager();
}

void UploadManagerTest::cleanup()
{
    delete m_manager;
    delete m_history;
    delete m_store;
    delete m_links;
    m_manager = nullptr;
    m_history = nullptr;
}

UploadManager *UploadManagerTest::newManager()
{
    auto *manager = new UploadManager(m_history, &m_network, this);
    manager->setRetryDelays({50, 50, 50});
    return manager;
}

AppSettings UploadManagerTest::settings(const QString &endpoint, bool shortLinks) const
{
    AppSettings s;
    s.storage.endpoint = endpoint;
    s.storage.region = QStringLiteral("us-east-1");
    s.storage.bucket = m_swift ? m_swift->publicBucket : QStringLiteral("bucket");
    s.storage.accessKeyId = m_swift ? m_swift->accessKeyId : QStringLiteral("AKID");
    s.storage.publicBaseUrl = m_swift ? m_swift->publicBase(m_swift->publicBucket) : QString();
    s.tetherly.enabled = shortLinks;
    s.tetherly.apiBaseUrl = m_links->apiBaseUrl();
    s.tetherly.domain = domain;
    return s;
}

bool UploadManagerTest::waitUploaded(const QString &id, int timeout)
{
    return QTest::qWaitFor(
        [&] {
            const UploadEntry *entry = m_history->find(id);
            return entry && entry->status != UploadEntry::Status::Uploading;
        },
        timeout);
}

void UploadManagerTest::objectKeys_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default") << "%Y/%m/"
                             << "2025/03/ID.png";
    QTest::newRow("empty") << ""
                           << "ID.png";
    QTest::newRow("unsafe characters") << "shots %d/a:b+c?ü/"
                                       << "shots-07/a_b-c_-/ID.png";
    QTest::newRow("climbing out") << "/../x//./y/.."
                                  << "x/y/ID.png";
    QTest::newRow("milliseconds and percent") << "%f%%/"
                                              << "123-/ID.png";
}

void UploadManagerTest::objectKeys()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    const QDateTime time(QDate(2025, 3, 7), QTime(9, 15, 2, 123));
    QCOMPARE(UploadManager::objectKey(pattern, QStringLiteral("ID"), QStringLiteral("png"), time),
             expected);
}

void UploadManagerTest::ids()
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = newUploadId();
        QVERIFY2(isSlug(id, 12), qPrintable(id));
        QVERIFY(isSlug(newSlug(), 8));
        seen.insert(id);
    }
    QCOMPARE(seen.size(), 200);

    UploadHistory history(m_dir + "/defaults");
    const UploadManager fresh(&history, &m_network);
    QCOMPARE(fresh.retryDelays(), (QList<int>{2000, 8000, 30000}));
    QVERIFY(!fresh.isConfigured());
    QCOMPARE(fresh.shortLinkConfig().apiBaseUrl,
             QStringLiteral("https://tetherly.ostrane.example/api"));
}

void UploadManagerTest::uploadsToSwiftWithShortLink()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_manager->configure(settings(m_swift->endpoint), m_swift->secretAccessKey, apiKey);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QSignalSpy changed(m_manager, &UploadManager::shareUrlChanged);
    QSignalSpy failed(m_manager, &UploadManager::failed);

    const QImage image = testImage(300, 120);
    const auto [id, url] = m_manager->upload(image, ImageFormat::Png, 90, QStringLiteral("%Y/%m/"),
                                             QStringLiteral("/home/u/Pictures/shot 1.png"));
    // The link is known before anything is sent.
    QVERIFY(m_store->requests().isEmpty() && m_links->server().requests().isEmpty());
    QVERIFY2(url.startsWith("https://" + domain + "/"), qPrintable(url));
    QVERIFY(isSlug(url.section(QLatin1Char('/'), -1), 8));
    QVERIFY(isSlug(id, 12));
    const UploadEntry *entry = m_history->find(id);
    QVERIFY(entry);
    QCOMPARE(entry->status, UploadEntry::Status::Uploading);
    QCOMPARE(entry->shortUrl, url);
    QCOMPARE(entry->contentType, QStringLiteral("image/png"));
    QCOMPARE(entry->size, QSize(300, 120));
    QCOMPARE(entry->bucket, m_swift->publicBucket);
    const QString key = entry->objectKey;
    QVERIFY(key.endsWith("/" + id + ".png"));
    QCOMPARE(entry->publicUrl, m_swift->publicBase(m_swift->publicBucket) + "/" + key);

    QVERIFY(uploaded.wait(20000));
    QCOMPARE(uploaded.first().first().toString(), id);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(failed.size(), 0);
    entry = m_history->find(id);
    QCOMPARE(entry->status, UploadEntry::Status::Uploaded);
    QVERIFY(entry->error.isEmpty());
    QCOMPARE(entry->shortUrl, url);
    QVERIFY(entry->pendingPath.isEmpty());
    QVERIFY(QDir(m_history->pendingDirectory()).isEmpty());
    QVERIFY(QFile::exists(m_history->thumbnailPath(id)));
    QVERIFY(!m_manager->isBusy(id));

    const QByteArray expected = encodeImage(image, ImageFormat::Png, 90);
    QCOMPARE(entry->bytes, expected.size());
    const SwiftServer::Object stored = m_swift->read(m_swift->publicBucket, key);
    QVERIFY2(stored.exists, qPrintable(stored.error));
    QVERIFY(stored.body == expected);
    QCOMPARE(stored.contentType, QStringLiteral("image/png"));
    QCOMPARE(stored.cacheControl, QStringLiteral("public, max-age=31536000, immutable"));

    // The short link points at the public URL, which anyone can open.
    QCOMPARE(m_links->links().size(), 1);
    const ShortLinkServer::Link link = m_links->links().first();
    QCOMPARE(entry->linkId, link.id);
    QCOMPARE(link.target, entry->publicUrl);
    QCOMPARE(link.title, QStringLiteral("shot 1.png"));
    QCOMPARE("https://" + link.domain + "/" + link.slug, url);
    QNetworkReply *visitor = m_network.get(QNetworkRequest(QUrl(entry->publicUrl)));
    QSignalSpy done(visitor, &QNetworkReply::finished);
    QVERIFY(done.wait(10000));
    QCOMPARE(visitor->readAll(), expected);
    visitor->deleteLater();
}

void UploadManagerTest::uploadWithoutShortLink()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    AppSettings s = settings(m_swift->endpoint, false);
    s.storage.publicBaseUrl.clear();
    m_manager->configure(s, m_swift->secretAccessKey, apiKey);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Jpeg, 80, QString(), QString());
    const UploadEntry entry = *m_history->find(id);
    QCOMPARE(url, entry.publicUrl);
    QCOMPARE(url, m_swift->endpoint + "/" + m_swift->publicBucket + "/" + id + ".jpg");
    QVERIFY(entry.shortUrl.isEmpty());
    QVERIFY(uploaded.wait(20000));
    QVERIFY(m_links->server().requests().isEmpty());
    const SwiftServer::Object stored = m_swift->read(m_swift->publicBucket, id + ".jpg");
    QCOMPARE(stored.contentType, QStringLiteral("image/jpeg"));
    QVERIFY(stored.body.startsWith("\xff\xd8"));
}

void UploadManagerTest::transientFailuresAreRetried()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_store->enqueue(FaultServer::Reply::s3Error(503, "SlowDown", "Please reduce your rate"));
    m_store->enqueue(FaultServer::Reply::status_(500));
    m_links->server().enqueue(FaultServer::Reply::status_(503));
    m_manager->configure(settings(m_store->url().toString()), m_swift->secretAccessKey, apiKey);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QStringLiteral("retried/"), QString());
    QVERIFY(uploaded.wait(20000));
    QCOMPARE(failed.size(), 2);
    QCOMPARE(failed.at(0).at(2).toBool(), true);
    QCOMPARE(failed.at(1).at(2).toBool(), true);
    QCOMPARE(failed.at(1).at(1).toString(), QStringLiteral("Stowbox answered HTTP 500."));
    // The link was made on the second attempt and was not asked for again.
    QCOMPARE(m_links->server().requests().size(), 2);
    QCOMPARE(m_links->links().size(), 1);
    QCOMPARE(m_store->requests().size(), 3);
    QVERIFY(m_swift->read(m_swift->publicBucket, "retried/" + id + ".png").exists);
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Uploaded);
    QCOMPARE(m_history->find(id)->shortUrl, url);
}

void UploadManagerTest::retriesRunOut()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_store->enqueue(FaultServer::Reply::status_(503), 4);
    m_manager->configure(settings(m_store->url().toString(), false), m_swift->secretAccessKey,
                         apiKey);
    QCOMPARE(m_manager->retryDelays().size(), 3);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Upload of .* failed:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Upload of .* failed:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Upload of .* failed:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Upload of .* failed:"));
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(QTest::qWaitFor([&] { return failed.size() == 4; }, 20000));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(failed.at(i).at(2).toBool(), true);
    QCOMPARE(failed.at(3).at(2).toBool(), false);
    QCOMPARE(failed.at(3).at(1).toString(), QStringLiteral("Stowbox answered HTTP 503."));
    QCOMPARE(m_store->requests().size(), 4);
    QVERIFY(!m_manager->isBusy(id));
    const UploadEntry entry = *m_history->find(id);
    QCOMPARE(entry.status, UploadEntry::Status::Failed);
    QCOMPARE(entry.error, QStringLiteral("Stowbox answered HTTP 503."));
    // The copy stays so that the user can retry later, which then succeeds.
    QVERIFY(QFile::exists(entry.pendingPath));
    m_manager->retry(id);
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Uploading);
    QVERIFY(m_history->find(id)->error.isEmpty());
    QVERIFY(uploaded.wait(20000));
    QVERIFY(m_swift->read(m_swift->publicBucket, id + ".png").exists);
    QVERIFY(!QFile::exists(entry.pendingPath));
    // No fifth attempt of its own came between the last failure and the user's retry.
    QCOMPARE(failed.size(), 4);
    QCOMPARE(m_store->requests().size(), 5);
}

void UploadManagerTest::forbiddenFailsAtOnce()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    // Through the fault server, which passes everything to Swift and counts the attempts.
    const AppSettings s = settings(m_store->url().toString(), false);
    m_manager->configure(s, QStringLiteral("wrong secret"), apiKey);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Upload of .* failed:"));
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().at(2).toBool(), false);
    QVERIFY(failed.first().at(1).toString().startsWith(
        QLatin1String("Stowbox rejected the secret access key.")));
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Failed);
    QVERIFY(!m_manager->isBusy(id));

    // Once the secret is fixed the user's retry goes through; nothing was sent in between.
    m_manager->configure(s, m_swift->secretAccessKey, apiKey);
    m_manager->retry(id);
    QVERIFY(uploaded.wait(20000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(m_store->requests().size(), 2);
}

void UploadManagerTest::slugConflicts_data()
{
    QTest::addColumn<int>("conflicts");
    QTest::newRow("one conflict: a fresh slug") << 1;
    QTest::newRow("two conflicts: the service chooses") << 2;
}

void UploadManagerTest::slugConflicts()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    QFETCH(int, conflicts);
    const QByteArray taken = R"({"error":{"code":"slug_taken","message":"taken"}})";
    m_links->server().enqueue(FaultServer::Reply::json(422, taken), conflicts);
    m_manager->configure(settings(m_swift->endpoint), m_swift->secretAccessKey, apiKey);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QSignalSpy changed(m_manager, &UploadManager::shareUrlChanged);
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(uploaded.wait(20000));

    const QList<QJsonObject> bodies = m_links->createBodies();
    QCOMPARE(bodies.size(), 1); // the scripted conflicts never reach the service
    const QList<FaultServer::Request> &requests = m_links->server().requests();
    QCOMPARE(requests.size(), conflicts + 1);
    QStringList slugs;
    for (const FaultServer::Request &request : requests)
        slugs.append(QJsonDocument::fromJson(request.body).object().value("slug").toString());
    QCOMPARE(slugs.first(), url.section(QLatin1Char('/'), -1));
    // After the first conflict the program asks for a fresh slug of its own.
    QVERIFY2(isSlug(slugs.at(1), 8), qPrintable(slugs.at(1)));
    QVERIFY(slugs.at(1) != slugs.at(0));

    const ShortLinkServer::Link link = m_links->links().first();
    if (conflicts == 1) {
        // The fresh slug was accepted, so it is the one in the link.
        QCOMPARE(link.slug, slugs.at(1));
    } else {
        // After the second it leaves the slug to the service, and uses what the service chose.
        QVERIFY(slugs.at(2).isEmpty());
        QVERIFY(!link.slug.isEmpty());
        QVERIFY(!slugs.contains(link.slug));
    }
    const QString finalUrl = "https://" + link.domain + "/" + link.slug;
    QCOMPARE(m_history->find(id)->shortUrl, finalUrl);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(1).toString(), finalUrl);
    QCOMPARE(changed.first().at(2).toString(), QStringLiteral("The short link changed."));
}

void UploadManagerTest::shortLinkRefused()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_manager->configure(settings(m_swift->endpoint), m_swift->secretAccessKey,
                         QStringLiteral("revoked key"));
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QSignalSpy changed(m_manager, &UploadManager::shareUrlChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^No short link for"));
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(url.startsWith("https://" + domain));
    QVERIFY(uploaded.wait(20000));
    const QString linkMessage = QStringLiteral(
        "Ostrane Tetherly rejected the API key. It may be missing, mistyped or revoked.");
    const UploadEntry entry = *m_history->find(id);
    QCOMPARE(entry.status, UploadEntry::Status::Uploaded);
    QVERIFY(entry.shortUrl.isEmpty());
    QCOMPARE(entry.error, linkMessage);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(1).toString(), entry.publicUrl);
    QCOMPARE(changed.first().at(2).toString(),
             QStringLiteral("No short link (%1); this is the direct link.").arg(linkMessage));
}

void UploadManagerTest::shortLinkTransientFailureIsRetried()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_links->server().enqueue(FaultServer::Reply::json(429, "{}"));
    m_manager->configure(settings(m_swift->endpoint), m_swift->secretAccessKey, apiKey);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(uploaded.wait(20000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toString(),
             QStringLiteral("Ostrane Tetherly is rate limiting this key (600 requests a minute)."));
    // The object was stored on the first attempt and not sent again.
    QCOMPARE(m_history->find(id)->shortUrl, url);
    QCOMPARE(m_links->links().size(), 1);
}

void UploadManagerTest::unknownFolder()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_links->addFolder(5, QStringLiteral("Screens"));
    AppSettings s = settings(m_swift->endpoint);
    s.tetherly.folderId = 42;
    m_manager->configure(s, m_swift->secretAccessKey, apiKey);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QTest::ignoreMessage(QtWarningMsg, "Tetherly group 42 not found; creating the link without it");
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(uploaded.wait(20000));
    const QList<QJsonObject> bodies = m_links->createBodies();
    QCOMPARE(bodies.size(), 2);
    QCOMPARE(bodies.at(0).value("folder_id").toInteger(), 42);
    QVERIFY(!bodies.at(1).contains("folder_id"));
    QCOMPARE(bodies.at(1).value("slug"), bodies.at(0).value("slug"));
    QCOMPARE(m_history->find(id)->shortUrl, url);
}

void UploadManagerTest::waitsForTheSecret()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_manager->configure(settings(m_swift->endpoint), QString(), apiKey);
    QVERIFY(m_manager->isConfigured());
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    // The image is encoded and kept for sending; that is as far as it may get without the secret.
    QTRY_VERIFY_WITH_TIMEOUT(!m_history->find(id)->pendingPath.isEmpty(), 20000);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Uploading);
    QVERIFY(m_manager->isBusy(id));
    QVERIFY(m_links->server().requests().isEmpty());
    m_manager->configure(settings(m_swift->endpoint), m_swift->secretAccessKey, apiKey);
    QVERIFY(uploaded.wait(20000));
    QCOMPARE(failed.size(), 0);
    // Configuring again does not start it twice: a later upload is the only other one sent.
    m_manager->configure(settings(m_swift->endpoint), m_swift->secretAccessKey, apiKey);
    QVERIFY(!m_manager->isBusy(id));
    const auto [laterId, laterUrl] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(uploaded.wait(20000));
    QCOMPARE(uploaded.size(), 2);
    QCOMPARE(uploaded.at(1).at(0).toString(), laterId);
    QCOMPARE(m_links->server().requests().size(), 2);
    QCOMPARE(m_links->links().size(), 2);
}

void UploadManagerTest::secretMissingOnRetry()
{
    // The first attempt fails transiently; by the retry the secret is gone.
    m_store->setUpstream(0);
    m_store->enqueue(FaultServer::Reply::status_(503));
    m_manager->setRetryDelays({300, 300, 300});
    m_manager->configure(settings(m_store->url().toString(), false), QStringLiteral("secret"),
                         apiKey);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Upload of .* failed:"));
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.first().at(2).toBool(), true);
    m_manager->configure(settings(m_store->url().toString(), false), QString(), apiKey);
    QVERIFY(failed.wait(20000));
    QCOMPARE(failed.last().at(1).toString(),
             QStringLiteral("The Stowbox secret access key is missing. Add it in Settings."));
    QCOMPARE(failed.last().at(2).toBool(), false);
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Failed);
}

void UploadManagerTest::fullDiskKeepsNoPendingCopy()
{
    test::FullDisk disk(m_history->pendingDirectory());
    CAPTURO_REQUIRE(disk.mounted(), disk.error);
    QVERIFY(disk.fill());
    m_store->setHandler([](const FaultServer::Request &) { return FaultServer::Reply::hang(); });
    m_manager->configure(settings(m_store->url().toString(), false), QStringLiteral("secret"),
                         apiKey);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^Could not keep a copy for retrying: .*: the disk is "
                                           "full$")));
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    // The copy is written before the upload starts.
    QVERIFY(QTest::qWaitFor([&] { return m_store->requests().size() == 1; }, 20000));
    QVERIFY(m_history->find(id)->pendingPath.isEmpty());
    QCOMPARE(QDir(m_history->pendingDirectory()).entryList(QDir::Files | QDir::Hidden),
             QStringList{test::FullDisk::fillerName()});
}

// What a process killed right after upload() returned leaves behind: history.json already says
// "uploading" and names a whole copy of the image, written before the link was handed out.
// The thumbnail may come later.
void UploadManagerTest::linkIsHandedOutWithTheImageOnDisk()
{
    m_store->setHandler([](const FaultServer::Request &) { return FaultServer::Reply::hang(); });
    m_manager->configure(settings(m_store->url().toString()), QStringLiteral("s"), apiKey);
    const QImage image = testImage(200, 90);
    const auto [id, url] =
        m_manager->upload(image, ImageFormat::Png, 90, QStringLiteral("disk/"), QString());
    QVERIFY(!url.isEmpty());

    QFile file(m_dir + "/history.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray entries =
        QJsonDocument::fromJson(file.readAll()).object().value("entries").toArray();
    QCOMPARE(entries.size(), 1);
    const QJsonObject entry = entries.first().toObject();
    QCOMPARE(entry.value("id").toString(), id);
    QCOMPARE(entry.value("status").toString(), QStringLiteral("uploading"));
    QFile copy(entry.value("pendingPath").toString());
    QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
    const QByteArray bytes = copy.readAll();
    QCOMPARE(entry.value("bytes").toInteger(), bytes.size());
    QCOMPARE(QImage::fromData(bytes, "PNG").convertToFormat(image.format()), image);

    // The thumbnail does not hold the link up: it follows, and the entry is announced again.
    // (The short link's answer may announce the entry first.)
    QSignalSpy changed(m_history, &UploadHistory::entryChanged);
    QVERIFY(QTest::qWaitFor(
        [&] { return QImage(m_history->thumbnailPath(id)).size() == QSize(200, 90); }, 5000));
    QVERIFY(changed.wait(5000) || !changed.isEmpty());
    QCOMPARE(changed.last().first().toString(), id);
}

void UploadManagerTest::resumesAfterRestart()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    // The first run's store never answers: the program "stops" in the middle of the upload.
    m_store->setHandler([](const FaultServer::Request &) { return FaultServer::Reply::hang(); });
    m_manager->configure(settings(m_store->url().toString()), m_swift->secretAccessKey, apiKey);
    m_links->server().setHandler(
        [](const FaultServer::Request &) { return FaultServer::Reply::hang(); });
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::WebP, 80, QStringLiteral("resume/"), QString());
    QVERIFY(QTest::qWaitFor([&] { return m_store->requests().size() == 1; }, 20000));
    const QString pending = m_history->find(id)->pendingPath;
    QVERIFY(pending.endsWith("/pending/" + id + ".webp"));
    QVERIFY(QFile::exists(pending));
    delete m_manager;
    delete m_history;

    // The next start: a fresh history from the same folder and a fresh manager. The upload goes
    // to the store it was made for, which answers this time.
    m_history = new UploadHistory(m_dir, this);
    m_store->setHandler({});
    delete m_links;
    m_links = new ShortLinkServer(apiKey, this);
    QVERIFY(m_links->listen());
    m_links->setDomains({domain});
    m_manager = newManager();
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QSignalSpy changed(m_manager, &UploadManager::shareUrlChanged);
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Uploading);
    AppSettings moved = settings(m_swift->endpoint);
    moved.storage.bucket = m_swift->privateBucket;
    m_manager->configure(moved, m_swift->secretAccessKey, apiKey);
    QCOMPARE(m_manager->resumeInterrupted(), QStringList());
    QVERIFY(uploaded.wait(20000));
    QCOMPARE(changed.size(), 0);
    const UploadEntry entry = *m_history->find(id);
    QCOMPARE(entry.status, UploadEntry::Status::Uploaded);
    // The same slug is asked for again, so the link handed out earlier keeps working.
    QCOMPARE(entry.shortUrl, url);
    QCOMPARE(m_links->createBodies().first().value("slug").toString(),
             url.section(QLatin1Char('/'), -1));
    const SwiftServer::Object stored = m_swift->read(m_swift->publicBucket, entry.objectKey);
    QVERIFY(stored.exists);
    QCOMPARE(stored.contentType, QStringLiteral("image/webp"));
    QCOMPARE(stored.body.size(), entry.bytes);
    QVERIFY(!QFile::exists(pending));
}

// A run of an earlier version died after keeping the copy but before the history named it.
void UploadManagerTest::resumeUsesAnOrphanedCopy()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    const QByteArray bytes = encodeImage(testImage(), ImageFormat::Png, 90);
    UploadEntry entry;
    entry.id = QStringLiteral("orphan234567");
    entry.created = QDateTime::currentDateTime();
    entry.endpoint = m_swift->endpoint;
    entry.region = m_swift->region;
    entry.bucket = m_swift->publicBucket;
    entry.objectKey = QStringLiteral("orphans/orphan234567.png");
    entry.contentType = QStringLiteral("image/png");
    m_history->add(entry);
    QDir().mkpath(m_history->pendingDirectory());
    const QString copy = m_history->pendingDirectory() + "/orphan234567.png";
    QFile file(copy);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    m_manager->configure(settings(m_swift->endpoint, false), m_swift->secretAccessKey, apiKey);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QCOMPARE(m_manager->resumeInterrupted(), QStringList());
    QVERIFY(uploaded.wait(20000));
    QCOMPARE(m_history->find(entry.id)->status, UploadEntry::Status::Uploaded);
    const SwiftServer::Object stored = m_swift->read(m_swift->publicBucket, entry.objectKey);
    QVERIFY2(stored.exists, qPrintable(stored.error));
    QVERIFY(stored.body == bytes);
    QVERIFY(!QFile::exists(copy));
}

void UploadManagerTest::resumeWithoutPendingCopyFails()
{
    UploadEntry entry;
    entry.id = QStringLiteral("abcdefghijkm");
    entry.created = QDateTime::currentDateTime();
    entry.objectKey = entry.id + ".png";
    entry.pendingPath = m_dir + "/pending/abcdefghijkm.png"; // never written
    m_history->add(entry);
    UploadEntry done = entry;
    done.id = QStringLiteral("abcdefghijkn");
    done.status = UploadEntry::Status::Uploaded;
    m_history->add(done);

    // A copy outside the pending folder (a hand-edited history) is not sent anywhere.
    UploadEntry foreign = entry;
    foreign.id = QStringLiteral("abcdefghijkp");
    foreign.pendingPath = test::testRoot() + "/not-a-pending-copy.png";
    QFile outside(foreign.pendingPath);
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("secret document");
    outside.close();
    m_history->add(foreign);

    m_manager->configure(settings(m_store->url().toString()), QStringLiteral("s"), apiKey);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    // Reported to the caller together, not one signal each.
    QCOMPARE(m_manager->resumeInterrupted(), (QStringList{foreign.id, entry.id}));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(m_history->find(foreign.id)->status, UploadEntry::Status::Failed);
    QVERIFY(QFile::exists(foreign.pendingPath));
    QCOMPARE(m_history->find(entry.id)->error,
             QStringLiteral("The image waiting to be uploaded is gone, so it cannot be uploaded "
                            "again."));
    QCOMPARE(m_history->find(entry.id)->status, UploadEntry::Status::Failed);
    QCOMPARE(m_history->find(done.id)->status, UploadEntry::Status::Uploaded);
    QVERIFY(m_store->requests().isEmpty());
}

// A start after many interrupted uploads whose images are gone marks them all failed with one
// rewrite of history.json, seen here through the kernel's own file events.
void UploadManagerTest::lostUploadsFailTogether()
{
    constexpr int lost = 300;
    QJsonArray entries;
    QStringList ids;
    for (int i = 0; i < lost; ++i) {
        UploadEntry entry;
        entry.id = QStringLiteral("lost%1").arg(i, 8, 10, QLatin1Char('0'));
        entry.created = QDateTime::currentDateTime();
        entry.objectKey = entry.id + ".png";
        entries.append(entry.toJson());
        ids.append(entry.id);
    }
    QDir().mkpath(m_dir);
    QFile file(m_dir + "/history.json");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"version", 1}, {"entries", entries}}).toJson());
    file.close();
    delete m_manager;
    delete m_history;
    m_history = new UploadHistory(m_dir, this);
    m_manager = newManager();
    m_manager->configure(settings(m_store->url().toString()), QStringLiteral("s"), apiKey);

    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watcher >= 0);
    const auto closeWatcher = qScopeGuard([watcher] { ::close(watcher); });
    QVERIFY(inotify_add_watch(watcher, QFile::encodeName(m_dir).constData(),
                              IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE) >= 0);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    QCOMPARE(m_manager->resumeInterrupted(), ids);
    QCOMPARE(failed.size(), 0);

    int replaced = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(watcher, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && qstrcmp(event->name, "history.json") == 0 &&
                (event->mask & (IN_CREATE | IN_MOVED_TO)))
                ++replaced;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    QCOMPARE(replaced, 1);
    const UploadHistory reloaded(m_dir);
    QCOMPARE(reloaded.entries().size(), lost);
    for (const UploadEntry &entry : reloaded.entries())
        QCOMPARE(entry.status, UploadEntry::Status::Failed);
    QVERIFY(m_store->requests().isEmpty());
}

void UploadManagerTest::deleteWhileThePutIsInFlight()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_manager->configure(settings(m_store->url().toString()), m_swift->secretAccessKey, apiKey);
    // The PUT waits at the store's door and the short link is being made when the user deletes.
    m_store->enqueue(FaultServer::Reply::forward().heldBack());
    m_links->server().enqueue(FaultServer::Reply::byDefault().heldBack());
    QSignalSpy deleted(m_manager, &UploadManager::deleted);
    QSignalSpy deleteFailed(m_manager, &UploadManager::deleteFailed);
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(m_store->heldCount(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(m_links->server().heldCount(), 1, 20000);
    const QString key = m_history->find(id)->objectKey;

    m_manager->deleteRemote(id);
    // The PUT is abandoned: its connection closes before the store acts on it.
    QTRY_COMPARE_WITH_TIMEOUT(m_store->heldCount(), 0, 10000);
    m_store->releaseHeld();
    // The short link is made after all; it goes as well.
    m_links->server().releaseHeld();
    QVERIFY(deleted.wait(20000));
    QCOMPARE(deleteFailed.size(), 0);
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Deleted);
    QVERIFY(!m_swift->read(m_swift->publicBucket, key).exists);
    QVERIFY(m_links->links().isEmpty());
    QVERIFY(!m_manager->isBusy(id));
}

void UploadManagerTest::deletesObjectAndLink()
{
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
    m_manager->configure(settings(m_swift->endpoint), m_swift->secretAccessKey, apiKey);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(uploaded.wait(20000));
    const QString key = m_history->find(id)->objectKey;
    QVERIFY(m_swift->read(m_swift->publicBucket, key).exists);
    QCOMPARE(m_links->links().size(), 1);

    QSignalSpy deleted(m_manager, &UploadManager::deleted);
    QSignalSpy deleteFailed(m_manager, &UploadManager::deleteFailed);
    m_manager->deleteRemote(id);
    QVERIFY(deleted.wait(20000));
    QCOMPARE(deleteFailed.size(), 0);
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Deleted);
    QVERIFY(!m_swift->read(m_swift->publicBucket, key).exists);
    QVERIFY(m_links->links().isEmpty());
}

void UploadManagerTest::deleteOfWhatIsAlreadyGone()
{
    m_store->setUpstream(0);
    m_store->enqueue(FaultServer::Reply::s3Error(404, "NoSuchKey", "The key does not exist"));
    UploadEntry entry;
    entry.id = QStringLiteral("gonegonegone");
    entry.status = UploadEntry::Status::Failed;
    entry.error = QStringLiteral("old failure");
    entry.objectKey = QStringLiteral("2025/03/gonegonegone.png");
    entry.linkId = 4242; // unknown to the service
    entry.pendingPath = m_dir + "/pending/gonegonegone.png";
    QDir().mkpath(m_dir + "/pending");
    QFile pending(entry.pendingPath);
    QVERIFY(pending.open(QIODevice::WriteOnly));
    pending.close();
    m_history->add(entry);

    m_manager->configure(settings(m_store->url().toString()), QStringLiteral("s"), apiKey);
    QSignalSpy deleted(m_manager, &UploadManager::deleted);
    m_manager->deleteRemote(entry.id);
    QVERIFY(deleted.wait(20000));
    const UploadEntry after = *m_history->find(entry.id);
    QCOMPARE(after.status, UploadEntry::Status::Deleted);
    QVERIFY(after.error.isEmpty());
    QVERIFY(after.pendingPath.isEmpty());
    QVERIFY(!QFile::exists(entry.pendingPath));
    QCOMPARE(m_store->requests().first().method, QByteArray("DELETE"));
    QCOMPARE(m_links->server().requests().first().target, QByteArray("/api/links/4242"));
}

void UploadManagerTest::deleteRefusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("no storage") << "incomplete"
                                << "Set up Stowbox in Settings to delete uploads.";
    QTest::newRow("upload-only key")
        << "cannot delete"
        << "This Stowbox access key may only upload, so Capturo can't delete the image. Delete it "
           "in the Ostrane dashboard, or use a key with delete permission.";
    QTest::newRow("no short-link key")
        << "no api key"
        << "Add your Tetherly API key in Settings to delete the short link.";
    QTest::newRow("store refuses") << "store error"
                                   << "Stowbox answered HTTP 500.\nOstrane Tetherly rejected the "
                                      "API key. It may be missing, mistyped or revoked.";
}

void UploadManagerTest::deleteRefusals()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    m_store->setUpstream(0);
    UploadEntry entry;
    entry.id = QStringLiteral("keptkeptkept");
    entry.status = UploadEntry::Status::Uploaded;
    entry.objectKey = QStringLiteral("kept.png");
    entry.linkId = 7;
    m_history->add(entry);

    AppSettings s = settings(m_store->url().toString());
    QString secret = QStringLiteral("s");
    QString key = apiKey;
    if (situation == QLatin1String("incomplete"))
        secret.clear();
    else if (situation == QLatin1String("cannot delete"))
        s.storage.canDelete = false;
    else if (situation == QLatin1String("no api key"))
        key.clear();
    else if (situation == QLatin1String("store error")) {
        m_store->enqueue(FaultServer::Reply::status_(500));
        key = QStringLiteral("wrong");
    }
    m_manager->configure(s, secret, key);
    QSignalSpy deleteFailed(m_manager, &UploadManager::deleteFailed);
    QSignalSpy deleted(m_manager, &UploadManager::deleted);
    m_manager->deleteRemote(entry.id);
    QVERIFY(deleteFailed.size() == 1 || deleteFailed.wait(20000));
    // Both parts run at once, so their messages come in the order the answers arrive.
    QStringList got = deleteFailed.first().at(1).toString().split(QLatin1Char('\n'));
    QStringList want = message.split(QLatin1Char('\n'));
    got.sort();
    want.sort();
    QCOMPARE(got, want);
    QCOMPARE(deleted.size(), 0);
    QCOMPARE(m_history->find(entry.id)->status, UploadEntry::Status::Uploaded);
}

void UploadManagerTest::deleteDuringUpload()
{
    m_store->setUpstream(0);
    m_store->enqueue(FaultServer::Reply::status_(503));
    m_manager->setRetryDelays({200, 200, 200});
    m_manager->configure(settings(m_store->url().toString(), false), QStringLiteral("s"), apiKey);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    QSignalSpy deleted(m_manager, &UploadManager::deleted);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Upload of .* failed:"));
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(failed.wait(20000));
    m_manager->deleteRemote(id);
    QVERIFY(deleted.wait(20000));
    QVERIFY(!m_manager->isBusy(id));

    // A later upload fails once as well; its retry timer, as long as the first one and started
    // after it, runs out after the first. So once its retry arrives, the first one's has fired.
    m_store->enqueue(FaultServer::Reply::status_(503));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Upload of .* failed:"));
    const auto [laterId, laterUrl] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(uploaded.wait(20000));

    // The first one's scheduled retry found no job and sent nothing.
    QStringList sent;
    for (const FaultServer::Request &request : m_store->requests())
        sent.append(QString::fromLatin1(request.method) + ' ' + request.path().section('/', -1));
    QCOMPARE(sent, (QStringList{"PUT " + id + ".png", "DELETE " + id + ".png",
                                "PUT " + laterId + ".png", "PUT " + laterId + ".png"}));
    QCOMPARE(uploaded.size(), 1);
    QCOMPARE(uploaded.first().at(0).toString(), laterId);
    QCOMPARE(failed.size(), 2);
    QCOMPARE(m_history->find(id)->status, UploadEntry::Status::Deleted);
}

void UploadManagerTest::removedFromHistoryBeforeEncoding()
{
    m_store->setUpstream(0);
    m_manager->configure(settings(m_store->url().toString()), QStringLiteral("s"), apiKey);
    QSignalSpy failed(m_manager, &UploadManager::failed);
    QSignalSpy uploaded(m_manager, &UploadManager::uploaded);
    const auto [id, url] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    m_history->remove(id);
    // Uploads are encoded in the order they were made, so once a later one is through, the
    // removed one has had its turn.
    const auto [laterId, laterUrl] =
        m_manager->upload(testImage(), ImageFormat::Png, 90, QString(), QString());
    QVERIFY(uploaded.wait(20000));
    QCOMPARE(uploaded.first().at(0).toString(), laterId);
    QCOMPARE(m_store->requests().size(), 1);
    QCOMPARE(m_store->requests().first().path().section('/', -1), laterId + ".png");
    QCOMPARE(m_links->server().requests().size(), 1);
    QCOMPARE(failed.size() + uploaded.size(), 1);
    QVERIFY(!m_history->find(id));
    QVERIFY(!QFile::exists(m_history->pendingDirectory() + "/" + id + ".png"));
    QVERIFY(!QFile::exists(m_history->thumbnailPath(id)));
    QVERIFY(!m_manager->isBusy(id));
}

QTEST_MAIN(UploadManagerTest)
#include "tst_UploadManager.moc"
