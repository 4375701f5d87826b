#include "shell/FreedesktopNotifier.h"

#include "core/LogCategories.h"
#include "core/ProductConstants.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

namespace capturo {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notice's body invokes.
const QString defaultAction = QStringLiteral("default");

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(service, path, interfaceName, method);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(std::unique_ptr<Notifier> fallback)
    : m_fallback(std::move(fallback))
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(service, path, interfaceName, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
    if (m_fallback)
        connect(m_fallback.get(), &Notifier::activated, this, &Notifier::activated);
    auto *watcher =
        new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                m_servicePresent = !newOwner.isEmpty();
                if (!m_servicePresent)
                    m_shownId = 0;
            });
    m_servicePresent = bus.interface() && bus.interface()->isServiceRegistered(service).value();
}

FreedesktopNotifier::~FreedesktopNotifier() = default;

bool FreedesktopNotifier::busAvailable()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface();
}

QString FreedesktopNotifier::backendName() const
{
    QString name = QStringLiteral("desktop notification service");
    if (!m_servicePresent)
        name += QStringLiteral(" (none runs yet; until one does: %1)")
                    .arg(m_fallback ? m_fallback->backendName() : QStringLiteral("none"));
    return name;
}

bool FreedesktopNotifier::show(const Notice &notice)
{
    if (!m_servicePresent)
        return m_fallback && m_fallback->show(notice);
    QStringList actions;
    if (!notice.actionLabel.isEmpty())
        actions << defaultAction << notice.actionLabel;
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QLatin1String(product::applicationId)},
        {QStringLiteral("urgency"), QVariant::fromValue<uchar>(notice.critical ? 2 : 1)},
    };
    QDBusMessage message = call(QStringLiteral("Notify"));
    // Most services read the body as a small subset of HTML; a file name with "<" in it must
    // arrive as written.
    message << QLatin1String(product::applicationName) << m_shownId
            << QLatin1String(product::applicationId) << notice.title << notice.text.toHtmlEscaped()
            << actions << hints << notice.timeoutMs;
    m_sending = true;
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notice](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                m_sending = false;
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    qCWarning(lcApp).noquote()
                        << "The desktop's notification service refused a notice:"
                        << reply.error().message();
                    m_shownId = 0;
                    if (m_fallback)
                        m_fallback->show(notice);
                    return;
                }
                m_shownId = reply.value();
            });
    return true;
}

void FreedesktopNotifier::withdraw()
{
    if (m_fallback)
        m_fallback->withdraw();
    if (m_shownId == 0)
        return;
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    message << m_shownId;
    QDBusConnection::sessionBus().asyncCall(message);
}

bool FreedesktopNotifier::showing() const
{
    return m_sending || m_shownId != 0 || (m_fallback && m_fallback->showing());
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    if (id == m_shownId && actionKey == defaultAction)
        Q_EMIT activated();
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint /*reason*/)
{
    if (id == m_shownId)
        m_shownId = 0;
}

} // namespace capturo
