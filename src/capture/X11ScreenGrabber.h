#pragma once

#include "capture/ScreenGrabber.h"

#include <memory>

namespace capturo {

enum class X11GrabMethod : int
{
    // The X server writes into memory shared with the program (MIT-SHM), where the display
    // allows it; Qt's grab otherwise.
    SharedMemory = 0,
    // Qt's own grab, which on X11 returns the real desktop (and on Qt's offscreen platform the
    // program's own windows, which the tests rely on).
    Qt = 1
};

[[nodiscard]] std::unique_ptr<ScreenGrabber> createX11ScreenGrabber(X11GrabMethod method);
[[nodiscard]] QString x11ScreenGrabberName(X11GrabMethod method);

} // namespace capturo
