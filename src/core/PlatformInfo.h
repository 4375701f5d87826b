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
[[nodiscard]] QString captureBackendName();
[[nodiscard]] QString commandName();
[[nodiscard]] PackagingKind packagingKind();
[[nodiscard]] QString packagingName(PackagingKind kind);
[[nodiscard]] bool screenRecordingPermitted();
[[nodiscard]] QString currentDesktop();

} // namespace capturo
