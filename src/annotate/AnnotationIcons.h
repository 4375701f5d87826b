#pragma once

#include "annotate/Tool.h"

#include <QColor>
#include <QIcon>

namespace capturo::annotate {

// Small toolbar symbols besides the tools.
enum class Glyph
{
    Undo = 0,
    Redo = 1,
    Fill = 2,
    Ring = 3,
    Trash = 4,
    ChevronDown = 5,
};

// Icons are drawn in code at ratios 1, 2 and 3 so they stay sharp on any screen and can
// take the colour of the toolbar they sit on.
[[nodiscard]] QIcon toolIcon(Tool tool, const QColor &color);
[[nodiscard]] QIcon glyphIcon(Glyph glyph, const QColor &color);
[[nodiscard]] QIcon colorIcon(const QColor &fill, const QColor &outline);
[[nodiscard]] QIcon sizeIcon(int size, const QColor &color);

} // namespace capturo::annotate
