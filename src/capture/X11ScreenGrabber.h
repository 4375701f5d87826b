#pragma once

#include "capture/ScreenGrabber.h"

#include <memory>

namespace capturo {

// Reads every screen through Qt's own grab, which on X11 returns the real desktop (and on
// Qt's offscreen platform the program's own windows, which the tests rely on).
[[nodiscard]] std::unique_ptr<ScreenGrabber> createX11ScreenGrabber();
[[nodiscard]] QString x11ScreenGrabberName();

} // namespace capturo
