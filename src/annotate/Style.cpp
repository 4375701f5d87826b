#include "annotate/Style.h"

#include <QtMath>

#include <algorithm>
#include <array>

namespace capturo::annotate {

namespace {

constexpr std::array<double, 5> penWidths{2, 3, 5, 8, 12};
constexpr std::array<double, 5> textPixelSizes{14, 18, 24, 32, 44};
constexpr std::array<double, 5> highlighterWidths{12, 18, 24, 32, 44};
constexpr std::array<double, 5> stepDiameters{20, 26, 32, 42, 54};
constexpr std::array<double, 5> effectStrengths{4, 7, 10, 15, 22};

} // namespace

int clampedSize(int size)
{
    return std::clamp(size, 0, 4);
}

double penWidth(int size)
{
    return penWidths[clampedSize(size)];
}

double textPixelSize(int size)
{
    return textPixelSizes[clampedSize(size)];
}

double highlighterWidth(int size)
{
    return highlighterWidths[clampedSize(size)];
}

double stepDiameter(int size)
{
    return stepDiameters[clampedSize(size)];
}

double effectStrength(int size)
{
    return effectStrengths[clampedSize(size)];
}

int labelPadding(int size)
{
    // std::round rounds halves away from zero, which the padding table relies on.
    return int(std::round(textPixelSize(size) / 3.0));
}

QFont textFont(int size)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::round(textPixelSize(size)))));
    font.setWeight(QFont::Bold);
    return font;
}

double labelPadding(const Style &style)
{
    return labelPadding(style.size);
}

QFont textFont(const Style &style)
{
    return textFont(style.size);
}

double textOutlineWidth(int size)
{
    return std::max(textPixelSize(size) / 7, 2.0);
}

QColor contrastColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const double luma = 0.299 * rgb.red() + 0.587 * rgb.green() + 0.114 * rgb.blue();
    return luma > 150 ? QColor(17, 24, 39) : QColor(Qt::white);
}

} // namespace capturo::annotate
