#pragma once

#include "share/StorageClient.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <optional>

namespace capturo::test {

// A Swift started by tests/support/swift/start-swift.sh, as recorded in its state file: by
// default the one the share_swift fixture started, or another (the benchmarks start their own).
struct SwiftServer
{
    QString stateFile = QStringLiteral(CAPTURO_SWIFT_STATE);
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

    // Empty when no Swift was started there; tests then fail with missing().
    [[nodiscard]] static std::optional<SwiftServer>
    load(const QString &stateFile = QStringLiteral(CAPTURO_SWIFT_STATE));
    // What a test that needs the fixture's Swift names when load() came back empty.
    [[nodiscard]] static QString missing();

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
    ~SwiftNetworkAccessManager() override;

    // Waits until every reply made so far has been answered and deleted by whoever asked for
    // it: after that, nothing more can arrive for the requests sent until now.
    [[nodiscard]] bool waitUntilIdle(int timeoutMs = 20000);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    [[nodiscard]] static QNetworkRequest rerouted(const QNetworkRequest &request);

    int m_repliesAlive = 0;
};

} // namespace capturo::test
