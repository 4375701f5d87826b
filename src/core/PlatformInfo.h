#pragma once

#include <QString>

namespace capturo {

enum class DisplaySystem : int
{
    Windows = 0,
    MacOS = 1,
    X11 = 2,
    Wayland = 3,
    Unknown = 4
};
enum class PackagingKind : int
{
    Native = 0,
    Flatpak = 1
};

[[nodiscard]] DisplaySystem currentDisplaySystem();
[[nodiscard]] QString displaySystemName(DisplaySystem kind);
[[nodiscard]] QString displaySystemName();
// True in a Wayland session, also for a program that runs on XWayland: there X11 sees
// neither other programs' pixels nor keys pressed outside its own windows.
[[nodiscard]] bool isWaylandSession();
[[nodiscard]] QString commandName();
[[nodiscard]] PackagingKind packagingKind();
[[nodiscard]] QString packagingName(PackagingKind kind);
[[nodiscard]] bool screenRecordingPermitted();
[[nodiscard]] QString currentDesktop();

} // namespace capturo
