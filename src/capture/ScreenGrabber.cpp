#include "capture/ScreenGrabber.h"

#include "capture/UnavailableScreenGrabber.h"
#include "capture/X11ScreenGrabber.h"
#include "core/LogCategories.h"
#include "core/PlatformInfo.h"

namespace capturo {

namespace {

struct BackendChoice
{
    bool reads = false; // false: this session offers no way to read the screen
    X11GrabMethod method = X11GrabMethod::SharedMemory;
    QString unavailableName;
};

BackendChoice chooseBackend()
{
    const QString forced = qEnvironmentVariable("CAPTURO_CAPTURE_BACKEND").trimmed().toLower();
    if (forced == QLatin1String("none"))
        return {false, {}, QStringLiteral("none (turned off by CAPTURO_CAPTURE_BACKEND)")};
    if (forced == QLatin1String("x11"))
        return {true, X11GrabMethod::SharedMemory, {}};
    if (forced == QLatin1String("qt"))
        return {true, X11GrabMethod::Qt, {}};
    if (!forced.isEmpty())
        qCWarning(lcCapture) << "Ignoring unknown CAPTURO_CAPTURE_BACKEND value" << forced;

    // An XWayland client reads only black where native Wayland windows are, so grabbing
    // would hand the user a blank image as if it had worked.
    if (isWaylandSession())
        return {false, {}, QStringLiteral("none (Wayland without a screenshot portal)")};
    return {true, X11GrabMethod::SharedMemory, {}};
}

} // namespace

std::unique_ptr<ScreenGrabber> createScreenGrabber()
{
    const BackendChoice choice = chooseBackend();
    if (choice.reads)
        return createX11ScreenGrabber(choice.method);
    return createUnavailableScreenGrabber(choice.unavailableName);
}

QString screenGrabberBackendName()
{
    const BackendChoice choice = chooseBackend();
    return choice.reads ? x11ScreenGrabberName(choice.method) : choice.unavailableName;
}

} // namespace capturo
