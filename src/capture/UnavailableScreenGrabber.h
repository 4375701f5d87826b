#pragma once

#include "capture/ScreenGrabber.h"

#include <memory>

namespace capturo {

// Stands in where the session offers no way to read the screen: every grab ends at once with
// an error that says so, instead of an image that only looks like a capture.
[[nodiscard]] std::unique_ptr<ScreenGrabber>
createUnavailableScreenGrabber(const QString &backendName);

} // namespace capturo
