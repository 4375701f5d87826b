#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QUrl>

#include <memory>

class QTcpServer;
class QTcpSocket;

namespace capturo::test {

// A loopback update server: manifests and program files by path, with the ways real servers
// let a download down (a body longer or shorter than its length, no length at all, a slow
// trickle, redirects). Plain HTTP, or HTTPS with a certificate the test trusts. Each answer
// closes its connection. A request whose target is a whole address (the way clients talk to a
// proxy) is served by its path, so the server can also stand in for another host.
class UpdateServer : public QObject
{
    Q_OBJECT

public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Send no Content-Length: the body ends where the connection does.
        bool withoutLength = false;
        // A Content-Length other than the body's, for a server that breaks off early (or
        // claims more than it has); negative announces the body's own length.
        qint64 announcedLength = -1;
        // Sent in pieces of this size, one every `chunkIntervalMs`; 0 sends it at once.
        int chunkSize = 0;
        int chunkIntervalMs = 0;

        [[nodiscard]] static Route file(const QByteArray &body) { return {200, body, {}}; }
        [[nodiscard]] static Route json(const QByteArray &body)
        {
            return {200, body, {{"Content-Type", "application/json"}}};
        }
        [[nodiscard]] static Route answer(int code) { return {code, "no such file", {}}; }
        [[nodiscard]] static Route redirect(const QUrl &to)
        {
            return {302, QByteArray(), {{"Location", to.toEncoded()}}};
        }
    };

    struct Request
    {
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // lower-case names
    };

    explicit UpdateServer(QObject *parent = nullptr);
    ~UpdateServer() override;

    [[nodiscard]] bool listen();
    [[nodiscard]] bool listenTls(const QSslCertificate &certificate, const QSslKey &key);
    [[nodiscard]] QUrl url(const QString &path) const;

    void setRoute(const QString &path, const Route &route) { m_routes.insert(path, route); }
    [[nodiscard]] const QList<Request> &requests() const { return m_requests; }
    [[nodiscard]] int requestCount(const QString &path) const;
    // Body bytes written for a path before its answer ended or its client left.
    [[nodiscard]] qint64 bytesSent(const QString &path) const { return m_sent.value(path); }
    // Whether a client left before the whole body of a path was sent.
    [[nodiscard]] bool clientLeftEarly(const QString &path) const
    {
        return m_leftEarly.contains(path);
    }

private:
    void onNewConnection();
    void serve(QTcpSocket *socket, const QString &path);

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    QHash<QString, Route> m_routes;
    QList<Request> m_requests;
    QHash<QString, qint64> m_sent;
    QList<QString> m_leftEarly;
};

} // namespace capturo::test
