#include "capture/ScreenGrabber.h"

#include "capture/UnavailableScreenGrabber.h"
#include "capture/X11ScreenGrabber.h"
#include "core/LogCategories.h"
#include "core/PlatformInfo.h"

namespace capturo {

namespace {

struct BackendChoice
{
    bool x11 = false; // false: this session offers no way to read the screen
    QString name;
};

BackendChoice chooseBackend()
{
    const QString forced = qEnvironmentVariable("CAPTURO_CAPTURE_BACKEND").trimmed().toLower();
    if (forced == QLatin1String("none"))
        return {false, QStringLiteral("none (turned off by CAPTURO_CAPTURE_BACKEND)")};
    if (forced == QLatin1String("x11"))
        return {true, x11ScreenGrabberName()};
    if (!forced.isEmpty())
        qCWarning(lcCapture) << "Ignoring unknown CAPTURO_CAPTURE_BACKEND value" << forced;

    // An XWayland client reads only black where native Wayland windows are, so grabbing
    // would hand the user a blank image as if it had worked.
    if (isWaylandSession())
        return {false, QStringLiteral("none (Wayland without a screenshot portal)")};
    return {true, x11ScreenGrabberName()};
}

} // namespace

std::unique_ptr<ScreenGrabber> createScreenGrabber()
{
    const BackendChoice choice = chooseBackend();
    if (choice.x11)
        return createX11ScreenGrabber();
    return createUnavailableScreenGrabber(choice.name);
}

QString screenGrabberBackendName()
{
    return chooseBackend().name;
}

} // namespace capturo
