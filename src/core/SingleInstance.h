#pragma once

#include "core/InstanceAddress.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace capturo {

// Keeps one running instance per user and carries one line of bytes from every later start
// to it. The first process to take the lock file and listen is the running instance.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // A receiver never buffers more than this for one connection.
    static constexpr qsizetype maximumMessageBuffer = 65536;

    explicit SingleInstance(const QString &serverName, QObject *parent = nullptr);
    ~SingleInstance() override;

    [[nodiscard]] QString serverName() const { return m_serverName; }
    // The socket file a listening instance serves; a later start finds the instance there.
    [[nodiscard]] QString socketPath() const;
    [[nodiscard]] QString lockFilePath() const;

    // True when this process now holds the lock and listens; a later call reports whether
    // it still listens.
    [[nodiscard]] bool listen();
    [[nodiscard]] bool isListening() const;

    // Gives each received message an answer, written back before the connection closes; an
    // empty answer writes nothing. It runs before messageReceived, and must be quick: the
    // sender waits for it.
    using Answer = std::function<QByteArray(const QByteArray &message)>;
    void setAnswer(Answer answer) { m_answer = std::move(answer); }

    // Whether the running instance accepts a message this long (with its line end).
    [[nodiscard]] static bool fitsTheChannel(const QByteArray &message)
    {
        return message.size() + 1 <= maximumMessageBuffer;
    }
    // Blocks for at most `timeoutMs` (plus the final flush and disconnect); true when the
    // whole message and its line feed were written. With `answer`, also waits that long for the
    // instance's answer line (empty when it gave none).
    [[nodiscard]] static bool send(const QString &serverName, const QByteArray &message,
                                   int timeoutMs, QByteArray *answer = nullptr);
    // Like send, but gives up at once when nothing listens yet instead of waiting for a
    // starting instance to open its channel.
    [[nodiscard]] static bool sendIfListening(const QString &serverName, const QByteArray &message,
                                              int timeoutMs, QByteArray *answer = nullptr);

Q_SIGNALS:
    // The bytes before the first line feed of one connection.
    void messageReceived(const QByteArray &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class WaitForListener
    {
        No,
        Yes
    };
    [[nodiscard]] static bool sendMessage(const QString &serverName, const QByteArray &message,
                                          int timeoutMs, WaitForListener wait,
                                          QByteArray *answer);
    [[nodiscard]] bool startServer();
    void listenAgainLater();
    void acceptConnections();
    void watch(QLocalSocket *socket);

    QString m_serverName;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    int m_relistenDelayMs = 0;
    bool m_relistenPending = false;
    Answer m_answer;
};

} // namespace capturo
