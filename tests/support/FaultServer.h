#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <map>

namespace capturo::test {

// A loopback HTTP server for faults a real server cannot produce on demand: scripted status
// codes, dropped connections and answers that never come. Requests with no script left go to
// the handler, or are relayed unchanged to an upstream server (so that a real store can sit
// behind a few injected failures), or get 200.
class FaultServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray target;                        // as sent: path and query, percent-encoded
        std::map<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;

        [[nodiscard]] QByteArray header(const QByteArray &name) const;
        [[nodiscard]] QString path() const; // decoded
    };

    struct Reply
    {
        enum class Action
        {
            Respond,
            Drop,
            Hang,
            Forward,
            // Whatever the server does without a script: the handler, the upstream or 200.
            Default,
            // Kept until releaseHeld(), then done as `heldAction` says, unless the client has
            // gone by then: a server never acts on a request whose client left before it was
            // passed on.
            Hold
        };
        Action action = Action::Respond;
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        Action heldAction = Action::Respond;

        [[nodiscard]] static Reply status_(int status, const QByteArray &body = QByteArray());
        [[nodiscard]] static Reply s3Error(int status, const QByteArray &code,
                                           const QByteArray &message = QByteArray());
        [[nodiscard]] static Reply json(int status, const QByteArray &body);
        [[nodiscard]] static Reply drop() { return {Action::Drop, 0, {}, {}}; }
        [[nodiscard]] static Reply hang() { return {Action::Hang, 0, {}, {}}; }
        [[nodiscard]] static Reply forward() { return {Action::Forward, 0, {}, {}}; }
        [[nodiscard]] static Reply byDefault() { return {Action::Default, 0, {}, {}}; }
        // The same answer, sent only when the test calls releaseHeld().
        [[nodiscard]] Reply heldBack() const
        {
            Reply held = *this;
            held.heldAction = action;
            held.action = Action::Hold;
            return held;
        }
    };

    using Handler = std::function<Reply(const Request &)>;

    explicit FaultServer(QObject *parent = nullptr);

    [[nodiscard]] bool listen();
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    [[nodiscard]] QUrl url(const QString &path = QString()) const;

    // Answers for the next requests, in order.
    void enqueue(const Reply &reply) { m_script.enqueue(reply); }
    void enqueue(const Reply &reply, int times);
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setUpstream(quint16 port) { m_upstreamPort = port; }

    [[nodiscard]] const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    [[nodiscard]] int pendingScript() const { return int(m_script.size()); }
    // Acts on the requests held back so far.
    void releaseHeld();
    // Held requests whose client is still connected.
    [[nodiscard]] int heldCount() const;

Q_SIGNALS:
    void requestReceived(const capturo::test::FaultServer::Request &request);

private:
    void onNewConnection();
    void serve(QTcpSocket *socket, const Request &request);
    void forward(QTcpSocket *socket, const Request &request);
    static void respond(QTcpSocket *socket, const Reply &reply);

    QTcpServer m_server;
    QQueue<Reply> m_script;
    Handler m_handler;
    quint16 m_upstreamPort = 0;
    QList<Request> m_requests;
    void act(QTcpSocket *socket, const Request &request, Reply reply);

    struct Held
    {
        QPointer<QTcpSocket> socket;
        Request request;
        Reply reply;
    };
    QList<Held> m_held;
};

} // namespace capturo::test
