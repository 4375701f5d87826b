#pragma once

#include <QColor>
#include <QFont>
#include <QMetaType>

namespace capturo::annotate {

struct Style
{
    QColor color = QColor(239, 68, 68);
    int size = 1;
    bool filled = false;

    friend bool operator==(const Style &, const Style &) = default;
};

// Size tables in document units, indexed by the size clamped to [0, 4].
[[nodiscard]] int clampedSize(int size);
[[nodiscard]] double penWidth(int size);
[[nodiscard]] double textPixelSize(int size);
[[nodiscard]] double highlighterWidth(int size);
[[nodiscard]] double stepDiameter(int size);
[[nodiscard]] double effectStrength(int size);
[[nodiscard]] int labelPadding(int size);
[[nodiscard]] QFont textFont(int size);
[[nodiscard]] double labelPadding(const Style &style);
[[nodiscard]] QFont textFont(const Style &style);
// The colour that reads on top of the given one: dark ink on light colours, white on dark.
[[nodiscard]] QColor contrastColor(const QColor &color);
// The contrasting outline around unfilled text, so that it reads on any picture.
[[nodiscard]] double textOutlineWidth(int size);

} // namespace capturo::annotate

Q_DECLARE_METATYPE(capturo::annotate::Style)
