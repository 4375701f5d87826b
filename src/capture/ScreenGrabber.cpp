#include "capture/ScreenGrabber.h"

#include "capture/PortalScreenGrabber.h"
#include "capture/UnavailableScreenGrabber.h"
#include "capture/X11ScreenGrabber.h"
#include "core/LogCategories.h"
#include "core/PlatformInfo.h"

namespace capturo {

namespace {

struct BackendChoice
{
    bool reads = false;  // false: this session offers no way to read the screen
    bool portal = false; // read through the desktop's screenshot portal
    X11GrabMethod method = X11GrabMethod::SharedMemory;
    QString unavailableName;
};

BackendChoice chooseBackend()
{
    const QString forced = qEnvironmentVariable("CAPTURO_CAPTURE_BACKEND").trimmed().toLower();
    if (forced == QLatin1String("none"))
        return {false, false, {}, QStringLiteral("none (turned off by CAPTURO_CAPTURE_BACKEND)")};
    if (forced == QLatin1String("x11"))
        return {true, false, X11GrabMethod::SharedMemory, {}};
    if (forced == QLatin1String("qt"))
        return {true, false, X11GrabMethod::Qt, {}};
    if (forced == QLatin1String("portal"))
        return {true, true, {}, {}};
    if (!forced.isEmpty())
        qCWarning(lcCapture) << "Ignoring unknown CAPTURO_CAPTURE_BACKEND value" << forced;

    // On Wayland only the desktop may read the screen; an XWayland client reads only black
    // where native Wayland windows are, so it asks the portal too.
    if (isWaylandSession()) {
        if (screenshotPortalAvailable())
            return {true, true, {}, {}};
        return {false, false, {}, QStringLiteral("none (Wayland without a screenshot portal)")};
    }
    return {true, false, X11GrabMethod::SharedMemory, {}};
}

} // namespace

std::unique_ptr<ScreenGrabber> createScreenGrabber()
{
    const BackendChoice choice = chooseBackend();
    if (choice.portal)
        return std::make_unique<PortalScreenGrabber>();
    if (choice.reads)
        return createX11ScreenGrabber(choice.method);
    return createUnavailableScreenGrabber(choice.unavailableName);
}

QString screenGrabberBackendName()
{
    const BackendChoice choice = chooseBackend();
    if (choice.portal)
        return QLatin1String(portalScreenGrabberName);
    return choice.reads ? x11ScreenGrabberName(choice.method) : choice.unavailableName;
}

} // namespace capturo
