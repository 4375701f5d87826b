#include "core/Command.h"

#include <QCoreApplication>

#include <array>

namespace capturo {

namespace {

// Indexed by the enumerator values, so the tables must keep the enumeration order.
constexpr std::array<const char *, 9> kindNames = {
    "show", "background", "capture",       "settings", "quit",
    "edit", "history",    "check-updates", "import",
};

constexpr std::array<const char *, 5> captureModeNames = {
    "region", "screen", "all-screens", "window", "last-region",
};

constexpr std::array<const char *, 5> captureModeLabels = {
    QT_TRANSLATE_NOOP("capturo", "Region"),      QT_TRANSLATE_NOOP("capturo", "Current screen"),
    QT_TRANSLATE_NOOP("capturo", "All screens"), QT_TRANSLATE_NOOP("capturo", "Window"),
    QT_TRANSLATE_NOOP("capturo", "Last region"),
};

constexpr std::array<const char *, 8> outputActionNames = {
    "default", "copy", "save", "save-as", "edit", "upload", "text", "pin",
};

constexpr std::array<const char *, 8> outputActionLabels = {
    QT_TRANSLATE_NOOP("capturo", "After-capture actions"),
    QT_TRANSLATE_NOOP("capturo", "Copy image"),
    QT_TRANSLATE_NOOP("capturo", "Save to folder"),
    QT_TRANSLATE_NOOP("capturo", "Save as…"),
    QT_TRANSLATE_NOOP("capturo", "Open in editor"),
    QT_TRANSLATE_NOOP("capturo", "Upload and copy link"),
    QT_TRANSLATE_NOOP("capturo", "Copy text"),
    QT_TRANSLATE_NOOP("capturo", "Pin to the screen"),
};

template<std::size_t N> bool inRange(int value, const std::array<const char *, N> &)
{
    return value >= 0 && value < int(N);
}

} // namespace

QString commandKindName(Command::Kind kind)
{
    if (!inRange(kind, kindNames))
        return QString();
    return QString::fromLatin1(kindNames[kind]);
}

std::optional<Command::Kind> commandKindFromName(const QString &name)
{
    // Wire names are exact: the sender is our own encoder, never a person typing.
    for (std::size_t i = 0; i < kindNames.size(); ++i) {
        if (name == QLatin1String(kindNames[i]))
            return Command::Kind(i);
    }
    return std::nullopt;
}

QString captureModeName(CaptureMode mode)
{
    const int index = int(mode);
    if (!inRange(index, captureModeNames))
        return QString();
    return QString::fromLatin1(captureModeNames[index]);
}

std::optional<CaptureMode> captureModeFromName(const QString &name)
{
    for (std::size_t i = 0; i < captureModeNames.size(); ++i) {
        if (name.compare(QLatin1String(captureModeNames[i]), Qt::CaseInsensitive) == 0)
            return CaptureMode(i);
    }
    return std::nullopt;
}

QString captureModeLabel(CaptureMode mode)
{
    int index = int(mode);
    if (!inRange(index, captureModeLabels))
        index = int(CaptureMode::LastRegion);
    return QCoreApplication::translate("capturo", captureModeLabels[index]);
}

QString outputActionName(OutputAction action)
{
    int index = int(action);
    if (!inRange(index, outputActionNames))
        index = int(OutputAction::Default);
    return QString::fromLatin1(outputActionNames[index]);
}

std::optional<OutputAction> outputActionFromName(const QString &name)
{
    const QString trimmed = name.trimmed();
    for (std::size_t i = 0; i < outputActionNames.size(); ++i) {
        if (trimmed.compare(QLatin1String(outputActionNames[i]), Qt::CaseInsensitive) == 0)
            return OutputAction(i);
    }
    return std::nullopt;
}

QString outputActionLabel(OutputAction action)
{
    int index = int(action);
    if (!inRange(index, outputActionLabels))
        index = int(OutputAction::Default);
    return QCoreApplication::translate("capturo", outputActionLabels[index]);
}

} // namespace capturo
