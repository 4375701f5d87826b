#pragma once

#include "share/StorageClient.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <optional>

namespace capturo::test {

// The Swift that the share_swift fixture started, as recorded in its state file.
struct SwiftServer
{
    QString endpoint;
    quint16 port = 0;
    QString region;
    QString accessKeyId;
    QString secretAccessKey;
    QString visitorAccessKeyId;
    QString visitorSecretAccessKey;
    QString account;
    QString publicBucket;
    QString privateBucket;

    // Empty when the fixture did not start Swift (not installed); callers skip then.
    [[nodiscard]] static std::optional<SwiftServer> load();

    [[nodiscard]] StorageConfig config(const QString &bucket) const;
    // Where anonymous visitors read a bucket: Swift's own API, which honours the read ACL.
    [[nodiscard]] QString publicBase(const QString &bucket) const;

    struct Object
    {
        bool ok = false; // the reference client ran
        bool exists = false;
        QByteArray body;
        QString contentType;
        QString cacheControl;
        QString error;
    };
    // Reads an object with boto3, a client independent of the program.
    [[nodiscard]] Object read(const QString &bucket, const QString &key) const;
};

// Connects "localhost" and "<bucket>.localhost" to 127.0.0.1 with the original Host header, because
// the C library does not resolve subdomains of localhost; virtual-host addressing then
// reaches the test server exactly as it would reach a real one.
class SwiftNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

} // namespace capturo::test
