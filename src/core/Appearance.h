#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPalette;
class QWidget;

namespace capturo {

enum StatusKind : int
{
    StatusSuccess = 0,
    StatusWarning = 1,
    StatusError = 2
};

[[nodiscard]] QIcon applicationIcon();
// Success, warning and error colours that stay readable on the current palette.
[[nodiscard]] QColor statusColor(int kind);
void setStatusStyle(QWidget *label, int kind);
// Quieter than the normal text for hints and subtitles, yet readable: at least 4.5:1 against
// the window background, the contrast asked of body text.
[[nodiscard]] QColor secondaryTextColor(const QPalette &palette);
void setSecondaryTextStyle(QWidget *label);
// The contrast ratio of two opaque colours, from 1 (same) to 21 (black on white).
[[nodiscard]] double contrastRatio(const QColor &a, const QColor &b);
void clearStatusStyle(QWidget *label);
[[nodiscard]] QString appearanceDescription();
// Set by code that installs Fusion with the program's own palette, so the description says so.
void setOwnFusionStyleInstalled(bool installed);

} // namespace capturo
