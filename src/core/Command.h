#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace capturo {

enum class CaptureMode : int
{
    Region = 0,
    Screen = 1,
    AllScreens = 2,
    Window = 3,
    LastRegion = 4
};

enum class OutputAction : int
{
    Default = 0,
    Copy = 1,
    Save = 2,
    SaveAs = 3,
    Edit = 4,
    Upload = 5,
    // Later additions go last: settings files and running instances know the values above.
    Text = 6,
    Pin = 7
};

inline constexpr CaptureMode allCaptureModes[] = {CaptureMode::Region, CaptureMode::Screen,
                                                  CaptureMode::AllScreens, CaptureMode::Window,
                                                  CaptureMode::LastRegion};

struct Command
{
    enum Kind : int
    {
        Show = 0,
        Background = 1,
        Capture = 2,
        Settings = 3,
        Quit = 4,
        Edit = 5,
        History = 6,
        CheckUpdates = 7,
        Import = 8,
    };

    Kind kind = Show;
    CaptureMode mode = CaptureMode::Region;
    int delayMs = 0;
    QString path;
    OutputAction action = OutputAction::Default;
    QString activationToken;

    friend bool operator==(const Command &, const Command &) = default;
};

[[nodiscard]] QString commandKindName(Command::Kind kind);
[[nodiscard]] std::optional<Command::Kind> commandKindFromName(const QString &name);

[[nodiscard]] QString captureModeName(CaptureMode mode);
[[nodiscard]] std::optional<CaptureMode> captureModeFromName(const QString &name);
[[nodiscard]] QString captureModeLabel(CaptureMode mode);

[[nodiscard]] QString outputActionName(OutputAction action);
[[nodiscard]] std::optional<OutputAction> outputActionFromName(const QString &name);
[[nodiscard]] QString outputActionLabel(OutputAction action);

} // namespace capturo

Q_DECLARE_METATYPE(capturo::Command)
Q_DECLARE_METATYPE(capturo::CaptureMode)
Q_DECLARE_METATYPE(capturo::OutputAction)
