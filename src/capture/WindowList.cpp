#include "capture/WindowList.h"

#include "capture/EmptyWindowList.h"
#include "capture/EwmhWindowList.h"
#include "core/LogCategories.h"
#include "core/PlatformInfo.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace capturo {

WindowList::~WindowList() = default;

namespace {

std::unique_ptr<WindowList> chooseWindowList()
{
    const QString forced = qEnvironmentVariable("CAPTURO_WINDOWLIST_BACKEND").trimmed().toLower();
    if (forced == QLatin1String("none"))
        return std::make_unique<EmptyWindowList>(
            QStringLiteral("none (turned off by CAPTURO_WINDOWLIST_BACKEND)"));
    if (forced == QLatin1String("ewmh") || forced == QLatin1String("x11")) {
        if (EwmhWindowList::isAvailable())
            return std::make_unique<EwmhWindowList>();
        return std::make_unique<EmptyWindowList>(QStringLiteral("none (no X11 display)"));
    }
    if (!forced.isEmpty())
        qCWarning(lcCapture) << "Ignoring unknown CAPTURO_WINDOWLIST_BACKEND value" << forced;

    // XWayland lists only the X11 windows, so under Wayland the list would miss most of them.
    if (isWaylandSession())
        return std::make_unique<EmptyWindowList>(QStringLiteral("none (Wayland session)"));
    if (EwmhWindowList::isAvailable())
        return std::make_unique<EwmhWindowList>();
    return std::make_unique<EmptyWindowList>(QStringLiteral("none (no X11 display)"));
}

} // namespace

std::unique_ptr<WindowList> createWindowList()
{
    return chooseWindowList();
}

QList<WindowInfo> listWindows()
{
    return chooseWindowList()->windows();
}

QRect nativeToLogical(const QRect &physical)
{
    const QPoint centre = physical.center();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        // Qt places a scaled screen so that its logical and physical rectangles share their
        // top-left corner.
        const QRect native(logical.topLeft(), QSize(int(std::round(logical.width() * ratio)),
                                                    int(std::round(logical.height() * ratio))));
        if (!native.contains(centre))
            continue;
        return QRectF(logical.x() + (physical.x() - logical.x()) / ratio,
                      logical.y() + (physical.y() - logical.y()) / ratio, physical.width() / ratio,
                      physical.height() / ratio)
            .toAlignedRect();
    }
    return physical;
}

std::optional<WindowInfo> windowAt(const QList<WindowInfo> &windows, QPoint point)
{
    for (const WindowInfo &window : windows) {
        if (window.rect.contains(point))
            return window;
    }
    return std::nullopt;
}

} // namespace capturo
