#include "support/SwiftServer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTest>

namespace capturo::test {

std::optional<SwiftServer> SwiftServer::load(const QString &stateFile)
{
    QFile file(stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    if (state.isEmpty())
        return std::nullopt;
    SwiftServer swift;
    swift.stateFile = stateFile;
    const auto text = [&state](const char *key) {
        return state.value(QLatin1String(key)).toString();
    };
    swift.endpoint = text("endpoint");
    swift.port = quint16(state.value(QLatin1String("port")).toInt());
    swift.region = text("region");
    swift.accessKeyId = text("accessKeyId");
    swift.secretAccessKey = text("secretAccessKey");
    swift.visitorAccessKeyId = text("visitorAccessKeyId");
    swift.visitorSecretAccessKey = text("visitorSecretAccessKey");
    swift.account = text("account");
    swift.publicBucket = text("publicBucket");
    swift.privateBucket = text("privateBucket");
    return swift;
}

QString SwiftServer::missing()
{
    return QStringLiteral("OpenStack Swift (the share.swift_start fixture did not start it)");
}

StorageConfig SwiftServer::config(const QString &bucket) const
{
    StorageConfig config;
    config.endpoint = endpoint;
    config.region = region;
    config.bucket = bucket;
    config.accessKeyId = accessKeyId;
    config.secretAccessKey = secretAccessKey;
    return config;
}

QString SwiftServer::publicBase(const QString &bucket) const
{
    return endpoint + QStringLiteral("/v1/") + account + QLatin1Char('/') + bucket;
}

SwiftServer::Object SwiftServer::read(const QString &bucket, const QString &key) const
{
    Object object;
    QProcess python;
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(CAPTURO_SWIFT_PYTHON_DIR "/swift-object.py"), stateFile, bucket, key});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        object.error = QString::fromUtf8(python.readAllStandardError());
        return object;
    }
    const QJsonObject answer = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    object.ok = true;
    object.exists = answer.value(QLatin1String("exists")).toBool();
    object.body = QByteArray::fromBase64(answer.value(QLatin1String("body")).toString().toLatin1());
    object.contentType = answer.value(QLatin1String("contentType")).toString();
    object.cacheControl = answer.value(QLatin1String("cacheControl")).toString();
    return object;
}

SwiftNetworkAccessManager::~SwiftNetworkAccessManager()
{
    // The base class deletes the replies still alive, when this part and its counter are
    // already gone.
    const QList<QNetworkReply *> replies = findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        disconnect(reply, &QObject::destroyed, this, nullptr);
}

bool SwiftNetworkAccessManager::waitUntilIdle(int timeoutMs)
{
    return QTest::qWaitFor([this] { return m_repliesAlive == 0; }, timeoutMs);
}

QNetworkReply *SwiftNetworkAccessManager::createRequest(Operation op,
                                                        const QNetworkRequest &request,
                                                        QIODevice *outgoingData)
{
    const QString host = request.url().host();
    const bool local =
        host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"));
    QNetworkReply *reply =
        QNetworkAccessManager::createRequest(op, local ? rerouted(request) : request, outgoingData);
    ++m_repliesAlive;
    connect(reply, &QObject::destroyed, this, [this] { --m_repliesAlive; });
    return reply;
}

QNetworkRequest SwiftNetworkAccessManager::rerouted(const QNetworkRequest &request)
{
    const QString host = request.url().host();
    QNetworkRequest rerouted(request);
    QUrl url = request.url();
    QByteArray hostHeader = host.toUtf8();
    if (url.port() != -1)
        hostHeader += ':' + QByteArray::number(url.port());
    url.setHost(QStringLiteral("127.0.0.1"));
    rerouted.setUrl(url);
    rerouted.setRawHeader("Host", hostHeader);
    return rerouted;
}

} // namespace capturo::test
