#include "shell/Notifier.h"

#include "core/LogCategories.h"
#include "shell/FreedesktopNotifier.h"
#include "shell/TrayIcon.h"
#include "shell/TrayNotifier.h"
#include "shell/UnavailableNotifier.h"

namespace capturo {

namespace {

std::unique_ptr<Notifier> trayOrNothing(TrayIcon *tray)
{
    if (tray)
        return std::make_unique<TrayNotifier>(tray);
    return std::make_unique<UnavailableNotifier>();
}

} // namespace

std::unique_ptr<Notifier> createNotifier(TrayIcon *tray)
{
    const QString forced = qEnvironmentVariable("CAPTURO_NOTICE_BACKEND").trimmed().toLower();
    if (forced == QLatin1String("none"))
        return std::make_unique<UnavailableNotifier>();
    if (forced == QLatin1String("tray"))
        return trayOrNothing(tray);
    if (forced == QLatin1String("freedesktop"))
        return std::make_unique<FreedesktopNotifier>(trayOrNothing(tray));
    if (!forced.isEmpty())
        qCWarning(lcApp) << "Ignoring unknown CAPTURO_NOTICE_BACKEND value" << forced;

    if (FreedesktopNotifier::busAvailable())
        return std::make_unique<FreedesktopNotifier>(trayOrNothing(tray));
    return trayOrNothing(tray);
}

} // namespace capturo
