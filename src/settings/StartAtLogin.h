#pragma once

#include <QString>

namespace capturo {

// Starting at login is recorded only in the desktop's own start-up list: on Linux an XDG
// autostart entry that runs the program with "--background".
[[nodiscard]] QString startAtLoginEntryPath();
[[nodiscard]] bool isStartAtLoginEnabled();
bool setStartAtLogin(bool enabled, QString *error = nullptr);
// The program file the entry starts: the AppImage when running from one, else this executable.
[[nodiscard]] QString startAtLoginProgram();

} // namespace capturo
