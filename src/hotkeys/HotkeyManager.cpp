#include "hotkeys/HotkeyManager.h"

#include "core/LogCategories.h"
#include "core/PlatformInfo.h"
#include "hotkeys/PortalHotkeyManager.h"
#include "hotkeys/UnavailableHotkeyManager.h"
#include "hotkeys/X11HotkeyManager.h"

#include <QGuiApplication>

namespace capturo {

HotkeyManager::HotkeyManager(QObject *parent)
    : QObject(parent)
{}

HotkeyManager::~HotkeyManager() = default;

bool HotkeyManager::desktopManagesShortcuts() const
{
    return false;
}

bool HotkeyManager::isAvailable() const
{
    return true;
}

void HotkeyManager::setFailures(QMap<CaptureMode, QString> failures)
{
    m_failures = std::move(failures);
}

namespace {

struct BackendChoice
{
    xcb_connection_t *x11Connection = nullptr; // null: no global hotkeys in this session
    QString name;
    bool portal = false;
};

xcb_connection_t *x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

BackendChoice chooseBackend()
{
    const QString forced = qEnvironmentVariable("CAPTURO_HOTKEY_BACKEND").trimmed().toLower();
    if (forced == QLatin1String("none"))
        return {nullptr, QStringLiteral("none (turned off by CAPTURO_HOTKEY_BACKEND)")};

    xcb_connection_t *connection = x11Connection();
    if (forced == QLatin1String("x11")) {
        if (connection)
            return {connection, QString::fromLatin1(x11HotkeyBackendName)};
        return {nullptr, QStringLiteral("none (no X11 display)")};
    }
    if (forced == QLatin1String("portal"))
        return {nullptr, QString::fromLatin1(portalHotkeyBackendName), true};
    if (!forced.isEmpty())
        qCWarning(lcApp) << "Ignoring unknown CAPTURO_HOTKEY_BACKEND value" << forced;

    if (isWaylandSession()) {
        if (globalShortcutsPortalAvailable())
            return {nullptr, QString::fromLatin1(portalHotkeyBackendName), true};
        return {nullptr, QStringLiteral("none (Wayland session)")};
    }
    if (connection)
        return {connection, QString::fromLatin1(x11HotkeyBackendName)};
    return {nullptr, QStringLiteral("none (no X11 display)")};
}

} // namespace

std::unique_ptr<HotkeyManager> createHotkeyManager()
{
    const BackendChoice choice = chooseBackend();
    if (choice.portal)
        return std::make_unique<PortalHotkeyManager>();
    if (choice.x11Connection)
        return createX11HotkeyManager(choice.x11Connection);
    return createUnavailableHotkeyManager(choice.name);
}

QString hotkeyBackendName()
{
    return chooseBackend().name;
}

} // namespace capturo
