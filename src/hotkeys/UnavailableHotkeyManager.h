#pragma once

#include "hotkeys/HotkeyManager.h"

#include <memory>

namespace capturo {

// Stands in where the desktop gives programs no way to register global hotkeys: it accepts
// tables without registering anything, so callers need no special case.
[[nodiscard]] std::unique_ptr<HotkeyManager>
createUnavailableHotkeyManager(const QString &backendName);

} // namespace capturo
