#pragma once

#include "hotkeys/HotkeyManager.h"

#include <memory>

struct xcb_connection_t;

namespace capturo {

inline constexpr char x11HotkeyBackendName[] = "X11";

// Grabs the hotkeys on the root windows of an X11 display through Qt's xcb connection.
[[nodiscard]] std::unique_ptr<HotkeyManager> createX11HotkeyManager(xcb_connection_t *connection);

} // namespace capturo
