#pragma once

#include "capture/WindowList.h"

namespace capturo {

// Reads the window manager's stacking list and window properties (EWMH) over Qt's xcb
// connection.
class EwmhWindowList final : public WindowList
{
public:
    // Whether this process has an X11 connection to ask.
    [[nodiscard]] static bool isAvailable();

    [[nodiscard]] QList<WindowInfo> windows() const override;
    [[nodiscard]] QString backendName() const override;
};

} // namespace capturo
