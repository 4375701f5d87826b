#include "support/UpdateServer.h"

#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace capturo::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

UpdateServer::UpdateServer(QObject *parent)
    : QObject(parent)
{}

UpdateServer::~UpdateServer() = default;

bool UpdateServer::listen()
{
    m_server = std::make_unique<QTcpServer>();
    connect(m_server.get(), &QTcpServer::newConnection, this, &UpdateServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost);
}

bool UpdateServer::listenTls(const QSslCertificate &certificate, const QSslKey &key)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
    m_tls = true;
    // Which of the two signals announces a socket once its handshake is done differs between
    // Qt versions; taking pending sockets is harmless twice.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            &UpdateServer::onNewConnection);
    connect(m_server.get(), &QTcpServer::newConnection, this, &UpdateServer::onNewConnection);
    return m_server->listen(QHostAddress::LocalHost);
}

QUrl UpdateServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_server->serverPort())
                    .arg(path));
}

int UpdateServer::requestCount(const QString &path) const
{
    int count = 0;
    for (const Request &request : m_requests) {
        if (QUrl(QString::fromLatin1(request.target)).path() == path)
            ++count;
    }
    return count;
}

void UpdateServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
            Request request;
            request.target = requestLine.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                           lines.at(i).mid(colon + 1).trimmed());
            }
            m_requests.append(request);
            buffer->clear();
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            // An absolute target comes through a proxy; the path alone picks the answer.
            serve(socket, QUrl(QString::fromLatin1(request.target)).path());
        });
    }
}

void UpdateServer::serve(QTcpSocket *socket, const QString &path)
{
    const Route route = m_routes.value(path, Route::answer(404));
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' +
                      reasonPhrase(route.status) + "\r\nConnection: close\r\n";
    for (const auto &header : route.headers)
        head += header.first + ": " + header.second + "\r\n";
    if (!route.withoutLength) {
        const qint64 length =
            route.announcedLength >= 0 ? route.announcedLength : qint64(route.body.size());
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    head += "\r\n";
    socket->write(head);

    if (route.chunkSize <= 0) {
        socket->write(route.body);
        m_sent[path] += route.body.size();
        socket->disconnectFromHost();
        return;
    }
    // A trickle: each piece goes out on a timer, and a client that leaves stops it.
    auto *timer = new QTimer(socket);
    auto offset = std::make_shared<qsizetype>(0);
    QPointer<QTcpSocket> guarded(socket);
    connect(socket, &QTcpSocket::disconnected, this, [this, path, offset, route] {
        if (*offset < route.body.size())
            m_leftEarly.append(path);
    });
    connect(timer, &QTimer::timeout, socket, [this, guarded, timer, offset, route, path] {
        if (!guarded || guarded->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        const QByteArray piece = route.body.mid(*offset, route.chunkSize);
        guarded->write(piece);
        *offset += piece.size();
        m_sent[path] += piece.size();
        if (*offset >= route.body.size()) {
            timer->stop();
            guarded->disconnectFromHost();
        }
    });
    timer->start(route.chunkIntervalMs);
}

} // namespace capturo::test
