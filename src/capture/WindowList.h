#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace capturo {

struct WindowInfo
{
    QRect rect;
    QString title;
    QString appName;
};

// The other programs' visible top-level windows, as the display system reports them. Made by
// createWindowList, which picks the mechanism the running desktop offers.
class WindowList
{
public:
    virtual ~WindowList();

    // Topmost first, in logical desktop coordinates. Empty where the display system offers
    // no window list (Wayland, no EWMH window manager).
    [[nodiscard]] virtual QList<WindowInfo> windows() const = 0;
    [[nodiscard]] virtual QString backendName() const = 0;
};

// The window list for this session; the caller owns it.
// CAPTURO_WINDOWLIST_BACKEND=ewmh|none overrides the choice made from the session.
[[nodiscard]] std::unique_ptr<WindowList> createWindowList();
// The session's windows now, for one-off callers.
[[nodiscard]] QList<WindowInfo> listWindows();

[[nodiscard]] std::optional<WindowInfo> windowAt(const QList<WindowInfo> &windows, QPoint point);
// Converts a rectangle in physical pixels to logical coordinates with the scale of the screen
// that holds its centre; a rectangle outside every screen is returned unchanged.
[[nodiscard]] QRect nativeToLogical(const QRect &physical);

} // namespace capturo
