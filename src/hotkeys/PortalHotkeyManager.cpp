#include "hotkeys/PortalHotkeyManager.h"

#include "core/LogCategories.h"
#include "hotkeys/ShortcutTrigger.h"
#include "portal/DesktopPortal.h"
#include "portal/PortalRequest.h"
#include "portal/PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QSet>

#include <algorithm>

namespace capturo {

namespace {

constexpr char sessionInterface[] = "org.freedesktop.portal.Session";

// Creating a session asks nothing; binding may put a dialog in front of the user.
constexpr std::chrono::milliseconds sessionTimeout{30000};
constexpr std::chrono::milliseconds bindTimeout{300000};

// The same token at every start: Plasma names the group that keeps the user's own keys for
// these shortcuts after the app id and this token, so a new token would lose them.
constexpr char sessionToken[] = "capturo_shortcuts";

QString sessionPath(const QVariant &value)
{
    // Documented as a string; some portals send an object path.
    if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

PortalHotkeyManager::PortalHotkeyManager(QObject *parent)
    : HotkeyManager(parent)
{
    portal::registerPortalShortcutType();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QLatin1String(portal::serviceName);
    const QString path = QLatin1String(portal::objectPath);
    const QString interface = QLatin1String(portal::globalShortcutsInterface);
    bus.connect(service, path, interface, QStringLiteral("Activated"), this,
                SLOT(onActivated(QDBusMessage)));
    bus.connect(service, path, interface, QStringLiteral("ShortcutsChanged"), this,
                SLOT(onShortcutsChanged(QDBusMessage)));
    // The portal's sessions end with its process (a crash, an update); the desktop then no
    // longer knows the shortcuts, and nothing else says so.
    auto *watcher =
        new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &PortalHotkeyManager::onPortalGone);
}

PortalHotkeyManager::~PortalHotkeyManager()
{
    closeSession();
}

QString PortalHotkeyManager::backendName() const
{
    return QLatin1String(portalHotkeyBackendName);
}

QMap<CaptureMode, QString> PortalHotkeyManager::desktopTriggers() const
{
    return m_triggers;
}

void PortalHotkeyManager::setHotkeys(const QMap<CaptureMode, QKeySequence> &table)
{
    m_wanted.clear();
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (!it.value().isEmpty())
            m_wanted.insert(it.key(), it.value());
    }
    // A change that arrives while the desktop is still answering is bound after that answer.
    if (!m_busy)
        bindNext();
}

void PortalHotkeyManager::bindNext()
{
    if (m_wanted.isEmpty()) {
        closeSession();
        m_bound.clear();
        m_triggers.clear();
        m_haveBound = false;
        setFailures({});
        Q_EMIT statusChanged();
        return;
    }
    if (m_haveBound && m_wanted == m_bound) {
        m_attempted = m_wanted;
        finishBinding({});
        return;
    }
    m_busy = true;
    m_attempted = m_wanted;
    // The portal binds a session's shortcuts once; new keys need a new session.
    if (m_haveBound)
        closeSession();
    if (m_session.isEmpty())
        createSession();
    else
        bind(m_wanted);
}

void PortalHotkeyManager::createSession()
{
    QVariantMap options;
    options.insert(QStringLiteral("session_handle_token"), QLatin1String(sessionToken));
    // Plasma registers only the shortcuts that come with the session; desktops that take them
    // in BindShortcuts ignore this.
    options.insert(QStringLiteral("shortcuts"), QVariant::fromValue(portalShortcuts(m_attempted)));
    portal::PortalRequest::send(
        QDBusConnection::sessionBus(), QLatin1String(portal::globalShortcutsInterface),
        QStringLiteral("CreateSession"), {}, options, sessionTimeout, this,
        [this](const portal::PortalResponse &answer) {
            const QString session =
                sessionPath(answer.results.value(QStringLiteral("session_handle")));
            if (!answer.succeeded() || session.isEmpty()) {
                qCWarning(lcPortal) << "The desktop did not open a shortcut session:" << answer.code
                                    << answer.error;
                finishBinding(tr("The desktop did not accept Capturo's shortcuts."));
                return;
            }
            m_session = session;
            QDBusConnection::sessionBus().connect(
                QLatin1String(portal::serviceName), m_session, QLatin1String(sessionInterface),
                QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
            // A desktop that registered them with the session answers them here; asking it to
            // bind them again would only open its shortcut settings in front of the user.
            const QVariant registered = answer.results.value(QStringLiteral("shortcuts"));
            QSet<QString> ids;
            for (const portal::PortalShortcut &shortcut : portal::readPortalShortcuts(registered))
                ids.insert(shortcut.id);
            const QMap<CaptureMode, QKeySequence> offered = m_attempted;
            const bool all = std::all_of(offered.keyBegin(), offered.keyEnd(), [&](CaptureMode m) {
                return ids.contains(captureModeName(m));
            });
            if (!all) {
                bind(offered);
                return;
            }
            m_bound = offered;
            m_haveBound = true;
            takeShortcuts(registered);
            finishBinding({});
        });
}

QList<portal::PortalShortcut>
PortalHotkeyManager::portalShortcuts(const QMap<CaptureMode, QKeySequence> &table)
{
    QList<portal::PortalShortcut> shortcuts;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        portal::PortalShortcut shortcut;
        shortcut.id = captureModeName(it.key());
        shortcut.properties.insert(QStringLiteral("description"),
                                   tr("Capturo: %1").arg(captureModeLabel(it.key())));
        const QString trigger = shortcutTrigger(it.value());
        if (!trigger.isEmpty())
            shortcut.properties.insert(QStringLiteral("preferred_trigger"), trigger);
        shortcuts.append(shortcut);
    }
    return shortcuts;
}

void PortalHotkeyManager::bind(const QMap<CaptureMode, QKeySequence> &table)
{
    const QVariantList arguments = {QVariant::fromValue(QDBusObjectPath(m_session)),
                                    QVariant::fromValue(portalShortcuts(table)), QString()};
    portal::PortalRequest::send(
        QDBusConnection::sessionBus(), QLatin1String(portal::globalShortcutsInterface),
        QStringLiteral("BindShortcuts"), arguments, {}, bindTimeout, this,
        [this, table](const portal::PortalResponse &answer) {
            if (!answer.succeeded()) {
                qCWarning(lcPortal)
                    << "The desktop did not bind the shortcuts:" << answer.code << answer.error;
                finishBinding(answer.code == 1 &&
                                      answer.outcome == portal::PortalResponse::Outcome::Answered
                                  ? tr("The shortcut was declined in the desktop's dialog.")
                                  : tr("The desktop did not accept Capturo's shortcuts."));
                return;
            }
            m_bound = table;
            m_haveBound = true;
            takeShortcuts(answer.results.value(QStringLiteral("shortcuts")));
            finishBinding({});
        });
}

void PortalHotkeyManager::closeSession()
{
    if (m_session.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(QLatin1String(portal::serviceName), m_session, QLatin1String(sessionInterface),
                   QStringLiteral("Closed"), this, SLOT(onSessionClosed(QDBusMessage)));
    bus.asyncCall(QDBusMessage::createMethodCall(QLatin1String(portal::serviceName), m_session,
                                                 QLatin1String(sessionInterface),
                                                 QStringLiteral("Close")));
    m_session.clear();
    m_haveBound = false;
}

void PortalHotkeyManager::takeShortcuts(const QVariant &shortcuts)
{
    m_triggers.clear();
    for (const portal::PortalShortcut &shortcut : portal::readPortalShortcuts(shortcuts)) {
        if (const auto mode = captureModeFromName(shortcut.id)) {
            m_triggers.insert(
                *mode, shortcut.properties.value(QStringLiteral("trigger_description")).toString());
        }
    }
}

void PortalHotkeyManager::finishBinding(const QString &problem)
{
    m_busy = false;
    QMap<CaptureMode, QString> failures;
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it) {
        if (!problem.isEmpty())
            failures.insert(it.key(), problem);
        else if (!m_triggers.contains(it.key()))
            failures.insert(it.key(), tr("The desktop did not bind this shortcut."));
    }
    setFailures(std::move(failures));
    Q_EMIT statusChanged();
    // statusChanged may have set new keys already; those are bound now.
    if (!m_busy && m_wanted != m_attempted)
        bindNext();
}

void PortalHotkeyManager::onActivated(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty())
        return;
    // The portal tells every session of every program; only ours counts.
    if (arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    const auto mode = captureModeFromName(arguments.at(1).toString());
    if (mode && m_wanted.contains(*mode))
        Q_EMIT activated(*mode);
}

void PortalHotkeyManager::onShortcutsChanged(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() < 2 || m_session.isEmpty() ||
        arguments.at(0).value<QDBusObjectPath>().path() != m_session)
        return;
    takeShortcuts(arguments.at(1));
    QMap<CaptureMode, QString> failures;
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it) {
        if (!m_triggers.contains(it.key()))
            failures.insert(it.key(), tr("The desktop did not bind this shortcut."));
    }
    setFailures(std::move(failures));
    Q_EMIT statusChanged();
}

void PortalHotkeyManager::onSessionClosed(const QDBusMessage &)
{
    qCWarning(lcPortal) << "The desktop closed Capturo's shortcut session";
    m_session.clear();
    m_haveBound = false;
    m_bound.clear();
    m_triggers.clear();
    QMap<CaptureMode, QString> failures;
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it)
        failures.insert(it.key(), tr("The desktop ended Capturo's shortcuts."));
    setFailures(std::move(failures));
    Q_EMIT statusChanged();
}

void PortalHotkeyManager::onPortalGone()
{
    if (m_session.isEmpty())
        return;
    qCWarning(lcPortal) << "The desktop portal left; binding Capturo's shortcuts again";
    // The session went with the portal: nothing to close. Asking for a new one starts the
    // portal again where the bus can.
    m_session.clear();
    m_haveBound = false;
    m_bound.clear();
    m_triggers.clear();
    if (!m_busy)
        bindNext();
}

bool globalShortcutsPortalAvailable()
{
    return portal::interfaceVersion(QDBusConnection::sessionBus(),
                                    QLatin1String(portal::globalShortcutsInterface)) > 0;
}

} // namespace capturo
