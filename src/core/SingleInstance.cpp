#include "core/SingleInstance.h"

#include "core/InstanceHandover.h"
#include "core/LogCategories.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace capturo {

namespace {

constexpr int retryIntervalMs = 100;
constexpr int minimumFlushMs = 1000;
constexpr int disconnectWaitMs = 1000;
// An answer is a word, or a sentence saying why a command was refused.
constexpr qint64 maximumAnswerBytes = 4096;
constexpr int minimumRelistenDelayMs = 100;
constexpr int maximumRelistenDelayMs = 30000;

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

// The socket's name lies in a shared temporary folder where anyone can create a file of that
// name; only a peer running as this user may hand commands in or receive them.
bool peerIsSameUser(const QLocalSocket &socket)
{
#ifdef Q_OS_LINUX
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    const auto descriptor = int(socket.socketDescriptor());
    if (descriptor < 0 ||
        getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return false;
    }
    return credentials.uid == geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

} // namespace

SingleInstance::SingleInstance(const QString &serverName, QObject *parent)
    : QObject(parent)
    , m_serverName(serverName)
{}

SingleInstance::~SingleInstance()
{
    // Close the server before the lock goes, so that no later start can take the lock
    // while this process still accepts connections.
    if (m_server)
        m_server->removeEventFilter(this);
    delete m_server;
    m_server = nullptr;
    if (m_lock)
        m_lock->unlock();
}

QString SingleInstance::socketPath() const
{
    return instanceSocketPath(m_serverName);
}

QString SingleInstance::lockFilePath() const
{
    return socketPath() + QStringLiteral(".lock");
}

bool SingleInstance::isListening() const
{
    // After a failed accept() QLocalServer still calls itself listening but has closed its
    // socket; only the descriptor tells.
    return m_server && m_server->isListening() && m_server->socketDescriptor() != -1;
}

bool SingleInstance::listen()
{
    if (m_server)
        return isListening();

    auto lock = std::make_unique<QLockFile>(lockFilePath());
    // An old lock is no sign of a dead instance; QLockFile still takes over a lock whose
    // process is gone.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    m_lock = std::move(lock);

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // QLocalServer closes itself for good when accept() fails (out of file descriptors, for
    // one) and says nothing; it drops its socket notifier then, which is what we can see.
    m_server->installEventFilter(this);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (startServer())
        return true;

    qCWarning(lcInstance, "Could not listen on %s: %s", qUtf8Printable(m_serverName),
              qUtf8Printable(m_server->errorString()));
    delete m_server;
    m_server = nullptr;
    m_lock->unlock();
    m_lock.reset();
    return false;
}

bool SingleInstance::startServer()
{
    m_server->close();
    if (m_server->listen(m_serverName))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    // We hold the lock, so the socket can only be left over from a crashed instance.
    QLocalServer::removeServer(m_serverName);
    return m_server->listen(m_serverName);
}

bool SingleInstance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_server && event->type() == QEvent::ChildRemoved && m_lock && !isListening() &&
        !m_relistenPending) {
        qCWarning(lcInstance, "The instance channel closed (%s); listening again",
                  qUtf8Printable(m_server->errorString()));
        m_relistenDelayMs = 0;
        listenAgainLater();
    }
    return QObject::eventFilter(watched, event);
}

void SingleInstance::listenAgainLater()
{
    m_relistenPending = true;
    QTimer::singleShot(m_relistenDelayMs, this, [this] {
        m_relistenPending = false;
        if (!m_server || isListening())
            return;
        if (startServer()) {
            qCInfo(lcInstance, "Listening again on %s", qUtf8Printable(m_serverName));
            return;
        }
        // Whatever made accept() fail (a shortage of file descriptors) may last a while; try
        // again less and less often rather than giving up on later starts for good.
        m_relistenDelayMs =
            std::clamp(m_relistenDelayMs * 2, minimumRelistenDelayMs, maximumRelistenDelayMs);
        qCWarning(lcInstance, "Could not listen on %s again (%s); next try in %d ms",
                  qUtf8Printable(m_serverName), qUtf8Printable(m_server->errorString()),
                  m_relistenDelayMs);
        listenAgainLater();
    });
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection())
        watch(socket);
}

void SingleInstance::watch(QLocalSocket *socket)
{
    if (!peerIsSameUser(*socket)) {
        qCWarning(lcInstance, "Refusing a connection from another user");
        socket->abort();
        socket->deleteLater();
        return;
    }
    // One byte over the limit is enough to see that a message is too long, and it keeps Qt
    // from buffering whatever a misbehaving client keeps sending.
    socket->setReadBufferSize(maximumMessageBuffer + 1);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);

    auto buffer = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    auto readAvailable = [this, socket, buffer, done] {
        if (*done) {
            socket->readAll();
            return;
        }
        buffer->append(socket->readAll());
        if (buffer->size() > maximumMessageBuffer) {
            qCWarning(lcInstance, "Dropping an oversized message");
            *done = true;
            buffer->clear();
            socket->abort();
            return;
        }
        const qsizetype lineEnd = buffer->indexOf('\n');
        if (lineEnd < 0)
            return;
        *done = true;
        const QByteArray message = buffer->left(lineEnd);
        buffer->clear();
        if (m_answer) {
            // Written now, not from the event loop: the message may be a quit that ends the
            // loop before it would have run again, and a sender without its answer starts the
            // program itself.
            if (const QByteArray answer = m_answer(message); !answer.isEmpty()) {
                socket->write(answer + '\n');
                socket->flush();
            }
        }
        // Let the sender go before the receiver runs, which may open a dialog for a while.
        // Closing writes whatever answer is pending first.
        socket->disconnectFromServer();
        Q_EMIT messageReceived(message);
    };
    connect(socket, &QLocalSocket::readyRead, socket, readAvailable);
    if (socket->bytesAvailable() > 0)
        readAvailable();
}

bool SingleInstance::send(const QString &serverName, const QByteArray &message, int timeoutMs,
                          QByteArray *answer)
{
    return sendMessage(serverName, message, timeoutMs, WaitForListener::Yes, answer);
}

bool SingleInstance::sendIfListening(const QString &serverName, const QByteArray &message,
                                     int timeoutMs, QByteArray *answer)
{
    if (!fitsTheChannel(message))
        return false;
    return InstanceHandover::sendIfListening(instanceSocketPath(serverName), message, timeoutMs,
                                             answer);
}

bool SingleInstance::sendMessage(const QString &serverName, const QByteArray &message,
                                 int timeoutMs, WaitForListener wait, QByteArray *answer)
{
    // The receiver drops anything longer unread, so sending it would only look like success.
    if (!fitsTheChannel(message)) {
        qCWarning(lcInstance, "Not sending a command of %lld bytes: the channel takes %lld",
                  qlonglong(message.size()), qlonglong(maximumMessageBuffer));
        return false;
    }
    const QDeadlineTimer deadline(std::max(timeoutMs, 0), Qt::CoarseTimer);
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::ReadWrite);
    bool connected = socket.waitForConnected(std::max(remainingMs(deadline), 1));
    // The running instance may hold the lock and not listen yet; keep trying until the
    // deadline instead of failing on the first refusal.
    while (!connected) {
        socket.abort();
        if (wait == WaitForListener::No || deadline.hasExpired())
            return false;
        QThread::msleep(std::min(retryIntervalMs, std::max(remainingMs(deadline), 1)));
        socket.connectToServer(serverName, QIODevice::ReadWrite);
        connected = socket.waitForConnected(std::max(remainingMs(deadline), 1));
    }

    if (!peerIsSameUser(socket)) {
        qCWarning(lcInstance, "Not sending the command: %s is held by another user",
                  qUtf8Printable(serverName));
        socket.abort();
        return false;
    }

    // Counted from bytesWritten because a peer that aborts mid-message also leaves nothing
    // to write: only the count tells a delivered message from a cut one.
    const qint64 total = message.size() + 1;
    qint64 written = 0;
    QObject::connect(&socket, &QLocalSocket::bytesWritten,
                     [&written](qint64 bytes) { written += bytes; });
    socket.write(message);
    socket.write("\n", 1);
    // waitForBytesWritten returns after each chunk, so a long message needs several rounds.
    const QDeadlineTimer flushDeadline(std::max(remainingMs(deadline), minimumFlushMs),
                                       Qt::CoarseTimer);
    while (written < total && socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(std::max(remainingMs(flushDeadline), 1)))
            break;
    }
    if (written < total) {
        qCWarning(lcInstance, "Could not send the command to the running instance: %s",
                  qUtf8Printable(socket.errorString()));
        socket.abort();
        return false;
    }
    if (answer) {
        // The instance answers before it closes the connection, or closes it without a word.
        const QDeadlineTimer answerDeadline(std::max(timeoutMs, 0), Qt::CoarseTimer);
        while (!socket.canReadLine() && socket.state() == QLocalSocket::ConnectedState &&
               socket.waitForReadyRead(std::max(remainingMs(answerDeadline), 1))) {
        }
        *answer = socket.readLine(maximumAnswerBytes);
        if (answer->endsWith('\n'))
            answer->chop(1);
    }

    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(disconnectWaitMs);
    return true;
}

} // namespace capturo
