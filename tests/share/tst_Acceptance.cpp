#include "settings/AppSettings.h"
#include "share/StorageTest.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"
#include "support/Requirements.h"
#include "support/SwiftServer.h"
#include "support/TestEnvironment.h"

using namespace capturo;
using capturo::test::SwiftServer;

// Checks against the real store that the fake-server tests elsewhere cannot make: how Swift
// takes endpoints written with trailing slashes, and what an upload-only key leaves behind.
class AcceptanceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void endpointSpellings_data();
    void endpointSpellings();
    void storageTestWithUploadOnlyKey();

private:
    std::optional<SwiftServer> m_swift;
    test::SwiftNetworkAccessManager m_network;
    int m_counter = 0;
};

void AcceptanceTest::initTestCase()
{
    qRegisterMetaType<StorageTest::Result>();
    m_swift = SwiftServer::load();
    CAPTURO_REQUIRE(m_swift, SwiftServer::missing());
}

void AcceptanceTest::endpointSpellings_data()
{
    QTest::addColumn<QString>("endpoint"); // PORT is replaced by Swift's port
    QTest::addColumn<QString>("publicPrefix");
    QTest::newRow("explicit port, trailing slashes") << "http://127.0.0.1:PORT///"
                                                     << "http://127.0.0.1:PORT/capturo-public/";
    QTest::newRow("host name, explicit port, one trailing slash")
        << "http://localhost:PORT/"
        << "http://localhost:PORT/capturo-public/";
}

void AcceptanceTest::endpointSpellings()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, publicPrefix);
    const QString port = QString::number(m_swift->port);
    endpoint.replace(QLatin1String("PORT"), port);
    publicPrefix.replace(QLatin1String("PORT"), port);

    UploadHistory history(test::testRoot() + QStringLiteral("/spellings-%1").arg(++m_counter));
    UploadManager manager(&history, &m_network);
    AppSettings settings;
    settings.storage.endpoint = endpoint;
    settings.storage.region = m_swift->region;
    settings.storage.bucket = m_swift->publicBucket;
    settings.storage.accessKeyId = m_swift->accessKeyId;
    settings.tetherly.enabled = false;
    manager.configure(settings, m_swift->secretAccessKey, QString());
    QSignalSpy uploaded(&manager, &UploadManager::uploaded);
    QSignalSpy failed(&manager, &UploadManager::failed);

    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    const auto [id, url] =
        manager.upload(image, ImageFormat::Png, 90, QStringLiteral("spell/"), QString());
    QCOMPARE(url, publicPrefix + "spell/" + id + ".png");
    QVERIFY(uploaded.wait(20000));
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));

    const SwiftServer::Object stored = m_swift->read(m_swift->publicBucket, "spell/" + id + ".png");
    QVERIFY2(stored.exists, qPrintable(stored.error));
    QCOMPARE(stored.body.size(), history.find(id)->bytes);
    QCOMPARE(QImage::fromData(stored.body, "PNG").size(), image.size());
}

void AcceptanceTest::storageTestWithUploadOnlyKey()
{
    StorageClient client(&m_network);
    StorageTest test(&client);
    StorageConfig config = m_swift->config(m_swift->publicBucket);
    config.publicBaseUrl = m_swift->publicBase(m_swift->publicBucket);
    config.canDelete = false;
    QSignalSpy finished(&test, &StorageTest::finished);
    test.run(config);
    QVERIFY(finished.wait(30000));
    const StorageTest::Result result = finished.first().first().value<StorageTest::Result>();
    QVERIFY2(result.ok, qPrintable(result.message));
    static const QRegularExpression sentence(QStringLiteral(
        "^Everything works: uploads succeed and links like \\S+ are public\\. This key may only "
        "upload, so the test file (capturo-test/[a-km-np-z2-9]{12}\\.txt) stays in the "
        "bucket\\.$"));
    const auto match = sentence.match(result.message);
    QVERIFY2(match.hasMatch(), qPrintable(result.message));
    // Nothing was deleted: the file is still there, as the sentence says.
    const SwiftServer::Object left = m_swift->read(m_swift->publicBucket, match.captured(1));
    QVERIFY2(left.exists, qPrintable(left.error));
    QCOMPARE(left.body,
             QByteArray("Capturo connection test. This file is deleted straight away.\n"));
}

QTEST_MAIN(AcceptanceTest)
#include "tst_Acceptance.moc"
