#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

namespace capturo::test {

// The colour a widget's text appears in on screen, read from its pixels instead of from the
// style that asked for it. The widget is drawn on its own background; the pixel farthest from
// that background lies inside a glyph, where the text covers it fully. Invalid when nothing
// but background was drawn.
[[nodiscard]] inline QColor renderedTextColour(QWidget *widget)
{
    widget->ensurePolished();
    const QColor background = widget->palette().color(widget->backgroundRole());
    QImage image(widget->size(), QImage::Format_RGB32);
    image.fill(background);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const auto distance = [&background](QRgb pixel) {
        const int r = qRed(pixel) - background.red();
        const int g = qGreen(pixel) - background.green();
        const int b = qBlue(pixel) - background.blue();
        return r * r + g * g + b * b;
    };
    QRgb farthest = background.rgb();
    int farthestDistance = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = distance(line[x]);
            if (d > farthestDistance) {
                farthestDistance = d;
                farthest = line[x];
            }
        }
    }
    return farthestDistance > 0 ? QColor(farthest) : QColor();
}

// The colour text has in this window when nothing marks it: its window's ordinary text colour.
[[nodiscard]] inline QColor plainTextColour(const QWidget *widget)
{
    return widget->window()->palette().color(QPalette::WindowText);
}

} // namespace capturo::test
