#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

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
void clearStatusStyle(QWidget *label);
[[nodiscard]] QString appearanceDescription();
// Set by code that installs Fusion with the program's own palette, so the description says so.
void setOwnFusionStyleInstalled(bool installed);

} // namespace capturo
