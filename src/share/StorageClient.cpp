#include "share/StorageClient.h"

#include "share/S3ErrorDocument.h"
#include "share/ServerAnswer.h"
#include "share/Signing.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace capturo {

namespace {

QString stripTrailingSlashes(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

StorageClient::StorageClient(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_network(network)
{}

QUrl StorageClient::objectUrl(const StorageConfig &config, const QString &key)
{
    QUrl url(stripTrailingSlashes(config.endpoint), QUrl::TolerantMode);
    const QString basePath = stripTrailingSlashes(url.path(QUrl::FullyDecoded));
    if (config.virtualHostStyle) {
        url.setHost(config.bucket + QLatin1Char('.') + url.host(QUrl::FullyDecoded),
                    QUrl::DecodedMode);
        url.setPath(basePath + QLatin1Char('/') + key, QUrl::DecodedMode);
    } else {
        url.setPath(basePath + QLatin1Char('/') + config.bucket + QLatin1Char('/') + key,
                    QUrl::DecodedMode);
    }
    return url;
}

QString StorageClient::publicUrl(const StorageConfig &config, const QString &key)
{
    if (config.publicBaseUrl.isEmpty())
        return objectUrl(config, key).toString(QUrl::FullyEncoded);
    return stripTrailingSlashes(config.publicBaseUrl) + QLatin1Char('/') + key;
}

bool StorageClient::isComplete(const StorageConfig &config)
{
    return !config.endpoint.isEmpty() && !config.region.isEmpty() && !config.bucket.isEmpty() &&
           !config.accessKeyId.isEmpty() && !config.secretAccessKey.isEmpty();
}

QByteArray StorageClient::hostHeader(const QUrl &url)
{
    // The HTTP stack sends international host names in their ASCII form and IPv6 literals in
    // brackets; the signed value must be byte for byte what goes on the wire.
    const QString host = url.host(QUrl::FullyDecoded);
    QByteArray header;
    const QHostAddress address(host);
    if (!address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol)
        header = '[' + host.toLatin1() + ']';
    else if (!address.isNull())
        header = host.toLatin1();
    else
        header = QUrl::toAce(host);
    if (url.port() != -1)
        header += ':' + QByteArray::number(url.port());
    return header;
}

StorageClient::~StorageClient()
{
    // The replies belong to the network manager, which outlives this client; left running they
    // would keep sending signed requests nobody waits for.
    for (QNetworkReply *reply : std::as_const(m_inFlight)) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
}

StorageClient::RequestId StorageClient::put(const StorageConfig &config, const QString &key,
                                            const QByteArray &body, const QString &contentType,
                                            Callback callback, const QByteArray &payloadHash)
{
    return send(config, QByteArrayLiteral("PUT"), key, body, contentType, std::move(callback),
                payloadHash);
}

StorageClient::RequestId StorageClient::putFile(const StorageConfig &config, const QString &key,
                                                const QString &path, qint64 size,
                                                const QString &contentType, Callback callback,
                                                const QByteArray &payloadHash)
{
    auto file = std::make_unique<QFile>(path);
    QString problem;
    if (!file->open(QIODevice::ReadOnly))
        problem = file->errorString();
    else if (file->size() != size)
        problem = tr("it changed after it was checked");
    if (!problem.isEmpty()) {
        StorageResult result;
        result.message = tr("The image waiting to be uploaded could not be read: %1").arg(problem);
        // Told on the next turn, as every other answer is.
        QTimer::singleShot(0, this, [callback = std::move(callback), result] { callback(result); });
        return 0;
    }
    QByteArray hash = payloadHash;
    if (hash.isEmpty()) {
        // Callers hash large files elsewhere first; this reads the file once more.
        QCryptographicHash sha256(QCryptographicHash::Sha256);
        sha256.addData(file.get());
        hash = sha256.result().toHex();
        file->seek(0);
    }
    QFile *device = file.release();
    return send(config, QByteArrayLiteral("PUT"), key, QByteArray(), contentType,
                std::move(callback), hash, device);
}

StorageClient::RequestId StorageClient::remove(const StorageConfig &config, const QString &key,
                                               Callback callback)
{
    return send(config, QByteArrayLiteral("DELETE"), key, QByteArray(), QString(),
                std::move(callback));
}

StorageClient::RequestId StorageClient::send(const StorageConfig &config, const QByteArray &method,
                                             const QString &key, const QByteArray &body,
                                             const QString &contentType, Callback callback,
                                             const QByteArray &payloadHash, QIODevice *device)
{
    const QUrl url = objectUrl(config, key);
    const QDateTime time = m_clock();

    SigningRequest signing;
    signing.method = method;
    signing.path = url.path(QUrl::FullyDecoded);
    signing.headers[QByteArrayLiteral("host")] = hostHeader(url);
    signing.payloadHash = payloadHash.isEmpty() ? sha256Hex(body) : payloadHash;
    stampHeaders(signing, time);

    SigningCredentials credentials;
    credentials.accessKeyId = config.accessKeyId;
    credentials.secretAccessKey = config.secretAccessKey;
    credentials.region = config.region;
    credentials.service = QStringLiteral("s3");

    QNetworkRequest request(url);
    request.setTransferTimeout(m_requestTimeoutMs);
    // Following would hand the body and the signature to whatever host the answer names, or
    // turn a PUT into a GET whose success looks like a finished upload.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("x-amz-date", signing.headers.at(QByteArrayLiteral("x-amz-date")));
    request.setRawHeader("x-amz-content-sha256", signing.payloadHash);
    request.setRawHeader("Authorization", authorizationHeader(signing, time, credentials));
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    if (method == "PUT")
        request.setRawHeader("Cache-Control", "public, max-age=31536000, immutable");

    QNetworkReply *reply = nullptr;
    if (device) {
        request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        reply = m_network->sendCustomRequest(request, method, device);
        // Read from until the reply is done with it.
        device->setParent(reply);
    } else {
        reply = m_network->sendCustomRequest(request, method, body);
    }
    const auto answer = ServerAnswer::collect(reply);
    const RequestId id = ++m_lastRequestId;
    m_inFlight.insert(id, reply);
    connect(reply, &QNetworkReply::finished, this,
            [this, id, reply, answer, callback = std::move(callback)] {
                m_inFlight.remove(id);
                reply->deleteLater();
                StorageResult result = interpret(reply, answer->body(reply));
                // A time-out aborts a reply too; only cancel() makes a cancelled request.
                if (m_cancelled.remove(id) && !result.ok) {
                    result = StorageResult();
                    result.cancelled = true;
                    result.message = tr("The request to Stowbox was cancelled.");
                }
                callback(result);
            });
    return id;
}

void StorageClient::cancel(RequestId id)
{
    if (QNetworkReply *reply = m_inFlight.value(id)) {
        m_cancelled.insert(id);
        reply->abort();
    }
}

QString StorageClient::unreachableReason(QNetworkReply *reply) const
{
    // The network stack's own words ("Operation canceled" for a time-out) say little to a user
    // who wonders whether the address, the network or the store is at fault.
    const QUrl url = reply->url();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        return tr("nothing accepts connections at %1.").arg(url.authority());
    case QNetworkReply::HostNotFoundError:
        return tr("the address %1 was not found.").arg(url.host());
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return tr("it did not answer in time (%1 s).").arg((m_requestTimeoutMs + 999) / 1000);
    case QNetworkReply::RemoteHostClosedError:
        return tr("the connection was closed before it answered.");
    default:
        return reply->errorString();
    }
}

StorageResult StorageClient::interpret(QNetworkReply *reply, const QByteArray &body)
{
    StorageResult result;
    result.httpStatus = statusOf(reply);
    if (result.httpStatus == 0) {
        result.retryable = true;
        result.message = tr("Could not reach Stowbox: %1").arg(unreachableReason(reply));
        return result;
    }
    if (result.httpStatus >= 200 && result.httpStatus <= 299) {
        result.ok = true;
        return result;
    }
    if (result.httpStatus >= 300 && result.httpStatus <= 399) {
        const QString target =
            ServerAnswer::shownText(QString::fromUtf8(reply->rawHeader("Location")));
        result.message =
            target.isEmpty()
                ? tr("Stowbox answered with a redirect (HTTP %1); Capturo does not follow "
                     "redirects with your credentials.")
                      .arg(result.httpStatus)
                : tr("Stowbox answered with a redirect (HTTP %1) to %2; Capturo does not follow "
                     "redirects with your credentials.")
                      .arg(result.httpStatus)
                      .arg(target);
        return result;
    }
    result.retryable =
        result.httpStatus == 408 || result.httpStatus == 429 || result.httpStatus >= 500;

    const S3ErrorDocument document = S3ErrorDocument::parse(body);
    result.code = ServerAnswer::shownText(document.code);

    if (result.code == QLatin1String("SignatureDoesNotMatch")) {
        result.message = tr("Stowbox rejected the secret access key. Check the secret, and that "
                            "the region matches the endpoint.");
    } else if (result.code == QLatin1String("InvalidAccessKeyId")) {
        result.message = tr("Stowbox does not know this access key ID. It may be revoked, "
                            "expired or copied incompletely.");
    } else if (result.code == QLatin1String("AccessDenied")) {
        result.message = tr("The access key may not write to this bucket. Use a key for this "
                            "bucket with Write only or Read and write permission.");
    } else if (result.code == QLatin1String("NoSuchBucket")) {
        result.message = tr("The bucket does not exist in this region.");
    } else if (result.code == QLatin1String("SlowDown")) {
        result.message = tr("Stowbox asked us to slow down.");
        result.retryable = true;
    } else if (document.message.isEmpty()) {
        result.message = tr("Stowbox answered HTTP %1.").arg(result.httpStatus);
    } else {
        result.message = tr("Stowbox: %1 (HTTP %2)")
                             .arg(ServerAnswer::shownText(document.message))
                             .arg(result.httpStatus);
    }
    return result;
}

void StorageClient::fetch(const QUrl &url, FetchCallback callback)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_fetchTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, callback = std::move(callback)] {
        reply->deleteLater();
        StorageResult result;
        result.httpStatus = statusOf(reply);
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError || result.httpStatus < 200 ||
            result.httpStatus > 299) {
            const int status = result.httpStatus;
            result.retryable = status == 0 || status == 408 || status == 429 || status >= 500;
            result.message = status == 0 ? reply->errorString() : tr("HTTP %1").arg(status);
        } else {
            result.ok = true;
        }
        callback(result, body);
    });
}

} // namespace capturo
