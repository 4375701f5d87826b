#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace capturo {

struct WindowInfo
{
    QRect rect;
    QString title;
    QString appName;
};

// The other programs' visible top-level windows, topmost first, in logical desktop
// coordinates. Empty where the display system offers no window list (Wayland, no EWMH).
[[nodiscard]] QList<WindowInfo> listWindows();
[[nodiscard]] std::optional<WindowInfo> windowAt(const QList<WindowInfo> &windows, QPoint point);
// Converts a rectangle in physical pixels to logical coordinates with the scale of the screen
// that holds its centre; a rectangle outside every screen is returned unchanged.
[[nodiscard]] QRect nativeToLogical(const QRect &physical);

} // namespace capturo
