#include "portal/PortalRequest.h"

#include "core/LogCategories.h"
#include "portal/DesktopPortal.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace capturo::portal {

namespace {

constexpr char requestInterface[] = "org.freedesktop.portal.Request";

} // namespace

void PortalRequest::send(const QDBusConnection &bus, const QString &interface,
                         const QString &method, const QVariantList &arguments, QVariantMap options,
                         std::chrono::milliseconds timeout, QObject *context, Callback callback)
{
    auto *request = new PortalRequest(bus, context, std::move(callback));
    if (!bus.isConnected()) {
        PortalResponse response;
        response.error = bus.lastError().message();
        request->finish(std::move(response));
        return;
    }
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    request->subscribe(handlePath(bus, QStringLiteral("request"), token));

    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(serviceName), QLatin1String(objectPath), interface, method);
    QVariantList all = arguments;
    all.append(options);
    call.setArguments(all);
    // The method call answers at once with the request's path; the real answer comes later.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 25000), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request,
            [request](QDBusPendingCallWatcher *finished) { request->onCallFinished(finished); });
    if (timeout.count() > 0) {
        request->m_timeout.setSingleShot(true);
        request->m_timeout.start(timeout);
    }
}

PortalRequest::PortalRequest(const QDBusConnection &bus, QObject *context, Callback callback)
    : QObject(context)
    , m_bus(bus)
    , m_callback(std::move(callback))
{
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        if (!m_path.isEmpty()) {
            // Closing tells the portal to drop the dialog or work it may still be doing.
            m_bus.asyncCall(QDBusMessage::createMethodCall(QLatin1String(serviceName), m_path,
                                                           QLatin1String(requestInterface),
                                                           QStringLiteral("Close")));
        }
        PortalResponse response;
        response.outcome = PortalResponse::Outcome::NoAnswer;
        finish(std::move(response));
    });
    m_portalWatcher = new QDBusServiceWatcher(QLatin1String(serviceName), m_bus,
                                              QDBusServiceWatcher::WatchForUnregistration, this);
    connect(m_portalWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        PortalResponse response;
        response.outcome = PortalResponse::Outcome::PortalGone;
        finish(std::move(response));
    });
}

void PortalRequest::subscribe(const QString &path)
{
    m_path = path;
    m_bus.connect(QLatin1String(serviceName), m_path, QLatin1String(requestInterface),
                  QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::unsubscribe()
{
    if (m_path.isEmpty())
        return;
    m_bus.disconnect(QLatin1String(serviceName), m_path, QLatin1String(requestInterface),
                     QStringLiteral("Response"), this, SLOT(onResponse(uint, QVariantMap)));
}

void PortalRequest::onCallFinished(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        PortalResponse response;
        // The portal leaving the bus mid-call also ends here, often before the watcher says so.
        const QString name = reply.error().name();
        response.outcome =
            name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                    name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
                ? PortalResponse::Outcome::PortalGone
                : PortalResponse::Outcome::CallFailed;
        response.error = reply.error().message();
        finish(std::move(response));
        return;
    }
    // Portals older than the handle_token option choose their own path; follow it.
    const QString path = reply.value().path();
    if (!m_finished && path != m_path) {
        unsubscribe();
        subscribe(path);
    }
}

void PortalRequest::onResponse(uint code, const QVariantMap &results)
{
    PortalResponse response;
    response.outcome = PortalResponse::Outcome::Answered;
    response.code = code;
    response.results = results;
    finish(std::move(response));
}

void PortalRequest::finish(PortalResponse response)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    unsubscribe();
    if (response.outcome != PortalResponse::Outcome::Answered)
        qCInfo(lcPortal) << "A portal request ended without an answer:" << int(response.outcome)
                         << response.error;
    Callback callback = std::move(m_callback);
    deleteLater();
    callback(response);
}

} // namespace capturo::portal
