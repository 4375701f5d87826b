#include "support/FaultServer.h"

#include <algorithm>

#include <QPointer>
#include <QTcpSocket>

namespace capturo::test {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 408:
        return "Request Timeout";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses one complete request from the buffer; returns false while more bytes are needed.
bool parseRequest(const QByteArray &buffer, FaultServer::Request *request)
{
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2)
        return false;
    request->method = requestLine.at(0);
    request->target = requestLine.at(1);
    request->headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request->headers[lines.at(i).left(colon).trimmed().toLower()] =
                lines.at(i).mid(colon + 1).trimmed();
    }
    const qsizetype length = request->header("content-length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request->body = buffer.mid(headerEnd + 4, length);
    return true;
}

} // namespace

QByteArray FaultServer::Request::header(const QByteArray &name) const
{
    const auto it = headers.find(name);
    return it == headers.end() ? QByteArray() : it->second;
}

QString FaultServer::Request::path() const
{
    const int question = target.indexOf('?');
    return QString::fromUtf8(
        QByteArray::fromPercentEncoding(question >= 0 ? target.left(question) : target));
}

FaultServer::Reply FaultServer::Reply::status_(int status, const QByteArray &body)
{
    return {Action::Respond, status, body, {}};
}

FaultServer::Reply FaultServer::Reply::s3Error(int status, const QByteArray &code,
                                               const QByteArray &message)
{
    QByteArray body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code>";
    if (!message.isEmpty())
        body += "<Message>" + message + "</Message>";
    body += "<RequestId>fault</RequestId></Error>";
    return {Action::Respond, status, body, {{"Content-Type", "application/xml"}}};
}

FaultServer::Reply FaultServer::Reply::json(int status, const QByteArray &body)
{
    return {Action::Respond, status, body, {{"Content-Type", "application/json"}}};
}

FaultServer::FaultServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FaultServer::onNewConnection);
}

bool FaultServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl FaultServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void FaultServer::enqueue(const Reply &reply, int times)
{
    for (int i = 0; i < times; ++i)
        m_script.enqueue(reply);
}

void FaultServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            Request request;
            if (!parseRequest(*buffer, &request))
                return;
            buffer->clear();
            m_requests.append(request);
            Q_EMIT requestReceived(request);
            serve(socket, request);
        });
    }
}

void FaultServer::serve(QTcpSocket *socket, const Request &request)
{
    act(socket, request, m_script.isEmpty() ? Reply::byDefault() : m_script.dequeue());
}

void FaultServer::act(QTcpSocket *socket, const Request &request, Reply reply)
{
    if (reply.action == Reply::Action::Default) {
        if (m_handler)
            reply = m_handler(request);
        else if (m_upstreamPort != 0)
            reply = Reply::forward();
        else
            reply = Reply();
    }
    switch (reply.action) {
    case Reply::Action::Drop:
        socket->abort();
        socket->deleteLater();
        return;
    case Reply::Action::Hang:
        return;
    case Reply::Action::Forward:
        forward(socket, request);
        return;
    case Reply::Action::Hold:
        reply.action = reply.heldAction;
        m_held.append({QPointer<QTcpSocket>(socket), request, reply});
        return;
    case Reply::Action::Default:
    case Reply::Action::Respond:
        break;
    }
    respond(socket, reply);
}

int FaultServer::heldCount() const
{
    return int(std::count_if(m_held.cbegin(), m_held.cend(), [](const Held &held) {
        return held.socket && held.socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void FaultServer::releaseHeld()
{
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &one : held) {
        if (one.socket && one.socket->state() == QAbstractSocket::ConnectedState)
            act(one.socket, one.request, one.reply);
    }
}

void FaultServer::respond(QTcpSocket *socket, const Reply &reply)
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : std::as_const(reply.headers))
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    socket->write(out);
    socket->disconnectFromHost();
}

void FaultServer::forward(QTcpSocket *socket, const Request &request)
{
    // The request goes on unchanged (the signature covers the Host header the client sent);
    // only the connection is closed after one answer so that relaying stays simple.
    QByteArray raw = request.method + ' ' + request.target + " HTTP/1.1\r\n";
    for (const auto &[name, value] : request.headers) {
        if (name != "connection")
            raw += name + ": " + value + "\r\n";
    }
    raw += "connection: close\r\n\r\n" + request.body;

    auto *upstream = new QTcpSocket(socket);
    QPointer<QTcpSocket> client(socket);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, raw] { upstream->write(raw); });
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, client] {
        if (client)
            client->write(upstream->readAll());
    });
    connect(upstream, &QTcpSocket::disconnected, upstream, [upstream, client] {
        if (client) {
            client->write(upstream->readAll());
            client->disconnectFromHost();
        }
    });
    connect(upstream, &QTcpSocket::errorOccurred, upstream, [client](QAbstractSocket::SocketError) {
        if (client)
            client->disconnectFromHost();
    });
    upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
}

} // namespace capturo::test
