#pragma once

#include <QChar>
#include <QMetaType>
#include <QString>

namespace capturo::annotate {

enum class Tool
{
    AdjustSelection = 0,
    Select = 1,
    Rectangle = 2,
    Ellipse = 3,
    Line = 4,
    Arrow = 5,
    Pen = 6,
    Highlighter = 7,
    Text = 8,
    NumberedStep = 9,
    Blur = 10,
    Pixelate = 11,
    Crop = 12,
};

// Translated label; empty for values outside the enumeration.
[[nodiscard]] QString toolLabel(Tool tool);
// The plain key that selects the tool, upper case; null when the tool has none.
[[nodiscard]] QChar toolShortcut(Tool tool);
// Tools that create items by pressing and dragging (or typing, for text).
[[nodiscard]] bool isDrawingTool(Tool tool);

} // namespace capturo::annotate

Q_DECLARE_METATYPE(capturo::annotate::Tool)
