#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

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

    void put(const StorageConfig &config, const QString &key, const QByteArray &body,
             const QString &contentType, Callback callback);
    void remove(const StorageConfig &config, const QString &key, Callback callback);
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
    void send(const StorageConfig &config, const QByteArray &method, const QString &key,
              const QByteArray &body, const QString &contentType, Callback callback);
    [[nodiscard]] StorageResult interpret(QNetworkReply *reply, const QByteArray &body);

    QNetworkAccessManager *m_network;
    int m_requestTimeoutMs = requestTimeoutMs;
    int m_fetchTimeoutMs = fetchTimeoutMs;
    std::function<QDateTime()> m_clock = [] {
        return QDateTime::currentDateTimeUtc();
    };
};

} // namespace capturo
