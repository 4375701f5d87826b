#include "core/PlatformInfo.h"

#include "core/ProductConstants.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace capturo {

DisplaySystem currentDisplaySystem()
{
    // The running platform plugin is the truth; the session variables only help before
    // (or without) a GUI application.
    QString platform;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return DisplaySystem::X11;
    if (platform.startsWith(QLatin1String("wayland")))
        return DisplaySystem::Wayland;
    if (platform == QLatin1String("windows"))
        return DisplaySystem::Windows;
    if (platform == QLatin1String("cocoa"))
        return DisplaySystem::MacOS;
    if (platform.isEmpty()) {
        if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            return DisplaySystem::Wayland;
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            return DisplaySystem::X11;
    }
    return DisplaySystem::Unknown;
}

QString displaySystemName(DisplaySystem kind)
{
    switch (kind) {
    case DisplaySystem::Windows:
        return QStringLiteral("Windows");
    case DisplaySystem::MacOS:
        return QStringLiteral("macOS");
    case DisplaySystem::X11:
        return QStringLiteral("X11");
    case DisplaySystem::Wayland:
        return QStringLiteral("Wayland");
    case DisplaySystem::Unknown:
        break;
    }
    return QStringLiteral("Unknown");
}

QString displaySystemName()
{
    return displaySystemName(currentDisplaySystem());
}

bool isWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
           qEnvironmentVariable("XDG_SESSION_TYPE")
                   .compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QString commandName()
{
    return QLatin1String(product::commandName);
}

PackagingKind packagingKind()
{
    if (!qEnvironmentVariableIsEmpty("FLATPAK_ID") ||
        QFileInfo::exists(QStringLiteral("/.flatpak-info")))
        return PackagingKind::Flatpak;
    return PackagingKind::Native;
}

QString packagingName(PackagingKind kind)
{
    return kind == PackagingKind::Flatpak ? QStringLiteral("Flatpak") : QStringLiteral("native");
}

bool screenRecordingPermitted()
{
    // Linux has no per-application screen-recording permission; a refusing desktop portal
    // is reported when a grab fails instead.
    return true;
}

QString currentDesktop()
{
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP");
}

} // namespace capturo
