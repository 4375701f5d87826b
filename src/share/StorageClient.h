#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

namespace capturo {

struct StorageConfig
{
    QString endpoint;
    QString region;
    QString bucket;
    QString accessKeyId;
    QString secretAccessKey;
    QString publicBaseUrl;
    bool virtualHostStyle = false;
    bool canDelete = true;
};

struct StorageResult
{
    bool ok = false;
    int httpStatus = 0;
    QString code;
    QString message;
    bool retryable = false;
    // cancel() ended the request; whether the server acted on it is unknown.
    bool cancelled = false;
};

class StorageClient : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const StorageResult &)>;
    using FetchCallback = std::function<void(const StorageResult &, const QByteArray &)>;

    static constexpr int requestTimeoutMs = 120000;
    static constexpr int fetchTimeoutMs = 30000;

    StorageClient(QNetworkAccessManager *network, QObject *parent = nullptr);

    [[nodiscard]] static QUrl objectUrl(const StorageConfig &config, const QString &key);
    [[nodiscard]] static QString publicUrl(const StorageConfig &config, const QString &key);
    [[nodiscard]] static bool isComplete(const StorageConfig &config);
    // The Host header the HTTP stack sends for the URL, which is what has to be signed.
    [[nodiscard]] static QByteArray hostHeader(const QUrl &url);

    // Names a signed request in flight, for cancel(); never 0.
    using RequestId = quint64;

    ~StorageClient() override;

    // `payloadHash` is the body's SHA-256 in lower-case hex when the caller has it already;
    // hashing megabytes takes the calling thread tens of milliseconds.
    RequestId put(const StorageConfig &config, const QString &key, const QByteArray &body,
                  const QString &contentType, Callback callback,
                  const QByteArray &payloadHash = {});
    // Stores the file at `path` without reading it into memory: the body is read from the
    // disk as it is sent. `size` and `payloadHash` are what the caller found when it hashed
    // the file; a file that no longer has that size is not sent.
    RequestId putFile(const StorageConfig &config, const QString &key, const QString &path,
                      qint64 size, const QString &contentType, Callback callback,
                      const QByteArray &payloadHash);
    RequestId remove(const StorageConfig &config, const QString &key, Callback callback);
    // Ends a request still in flight; its callback then runs at once with `cancelled` set.
    // Requests that have already answered are not affected.
    void cancel(RequestId id);
    void fetch(const QUrl &url, FetchCallback callback);

    // Transfer time-outs of signed requests and of fetches; tests shorten them.
    void setTimeouts(int requestMs, int fetchMs)
    {
        m_requestTimeoutMs = requestMs;
        m_fetchTimeoutMs = fetchMs;
    }

    // The clock that dates signed requests; tests set a skewed one.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    // With a `device`, the body is read from it as it is sent, and `payloadHash` is its hash;
    // otherwise the body is `body`.
    RequestId send(const StorageConfig &config, const QByteArray &method, const QString &key,
                   const QByteArray &body, const QString &contentType, Callback callback,
                   const QByteArray &payloadHash = {}, QIODevice *device = nullptr);
    [[nodiscard]] StorageResult interpret(QNetworkReply *reply, const QByteArray &body);
    // Why no answer came, for a user.
    [[nodiscard]] QString unreachableReason(QNetworkReply *reply) const;

    QNetworkAccessManager *m_network;
    QHash<RequestId, QNetworkReply *> m_inFlight;
    QSet<RequestId> m_cancelled;
    RequestId m_lastRequestId = 0;
    int m_requestTimeoutMs = requestTimeoutMs;
    int m_fetchTimeoutMs = fetchTimeoutMs;
    std::function<QDateTime()> m_clock = [] {
        return QDateTime::currentDateTimeUtc();
    };
};

} // namespace capturo
