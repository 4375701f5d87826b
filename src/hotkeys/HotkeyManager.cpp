#include "hotkeys/HotkeyManager.h"

#include "core/LogCategories.h"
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
};

xcb_connection_t *x11Connection()
{
    if (!qGuiApp)
        return nullptr;
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool isWaylandSession()
{
    // Under XWayland key grabs only see keys while an X11 window has the focus, which is no
    // global hotkey at all, so a Wayland session counts as one even on the xcb platform.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           qEnvironmentVariable("XDG_SESSION_TYPE")
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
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
    if (!forced.isEmpty())
        qCWarning(lcApp) << "Ignoring unknown CAPTURO_HOTKEY_BACKEND value" << forced;

    if (isWaylandSession())
        return {nullptr, QStringLiteral("none (Wayland session)")};
    if (connection)
        return {connection, QString::fromLatin1(x11HotkeyBackendName)};
    return {nullptr, QStringLiteral("none (no X11 display)")};
}

} // namespace

std::unique_ptr<HotkeyManager> createHotkeyManager(QObject *parent)
{
    const BackendChoice choice = chooseBackend();
    if (choice.x11Connection)
        return createX11HotkeyManager(choice.x11Connection, parent);
    return createUnavailableHotkeyManager(choice.name, parent);
}

QString hotkeyBackendName()
{
    return chooseBackend().name;
}

} // namespace capturo
