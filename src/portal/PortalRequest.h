#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>
#include <functional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace capturo::portal {

// What became of one portal request.
struct PortalResponse
{
    enum class Outcome : int
    {
        Answered = 0,   // code and results hold the portal's answer
        NoAnswer = 1,   // nothing came within the time allowed; the request was closed
        PortalGone = 2, // the portal left the bus before answering
        CallFailed = 3  // the method call itself was refused; error says why
    };
    Outcome outcome = Outcome::CallFailed;
    // 0 success, 1 cancelled by the user, 2 ended some other way (refused or failed).
    uint code = 2;
    QVariantMap results;
    QString error;

    [[nodiscard]] bool succeeded() const { return outcome == Outcome::Answered && code == 0; }
};

// One portal method call whose answer arrives later through an org.freedesktop.portal.Request
// object. The Response signal is subscribed to before the call goes out, so a fast portal
// cannot answer into the void. The callback runs exactly once, unless the context object is
// destroyed first; the request then ends with it.
class PortalRequest : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(const PortalResponse &)>;

    // Calls interface.method on the portal with the arguments followed by the options, which
    // gain a handle_token. timeout 0 waits as long as the portal takes (for requests where the
    // user is asked, such as picking a window).
    static void send(const QDBusConnection &bus, const QString &interface, const QString &method,
                     const QVariantList &arguments, QVariantMap options,
                     std::chrono::milliseconds timeout, QObject *context, Callback callback);

private Q_SLOTS:
    void onResponse(uint code, const QVariantMap &results);

private:
    PortalRequest(const QDBusConnection &bus, QObject *context, Callback callback);

    void subscribe(const QString &path);
    void unsubscribe();
    void onCallFinished(QDBusPendingCallWatcher *watcher);
    void finish(PortalResponse response);

    QDBusConnection m_bus;
    Callback m_callback;
    QString m_path;
    QTimer m_timeout;
    QDBusServiceWatcher *m_portalWatcher = nullptr;
    bool m_finished = false;
};

} // namespace capturo::portal
