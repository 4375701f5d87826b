#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

namespace capturo::test {

// A full 4K screen as a desktop looks: flat panels, windows with rows of glyph-sized marks and
// a noisy photo strip. It encodes to a few MB of PNG in a fraction of a second, like a real
// screenshot, so that a process can be caught in the middle of handling one. The same on
// every call, so that a test can compare what a probe uploaded pixel by pixel.
inline QImage screenshotImage()
{
    QImage image(3840, 2160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient wallpaper(0, 0, 3840, 2160);
    wallpaper.setColorAt(0, QColor(28, 52, 96));
    wallpaper.setColorAt(1, QColor(140, 84, 60));
    painter.fillRect(image.rect(), wallpaper);
    QRandomGenerator random(20250307);
    for (int w = 0; w < 6; ++w) {
        const QRect window(random.bounded(0, 2600), random.bounded(40, 1100),
                           random.bounded(900, 1500), random.bounded(600, 900));
        painter.fillRect(window, QColor(248, 248, 246));
        painter.fillRect(window.x(), window.y(), window.width(), 34, QColor(58, 60, 68));
        for (int line = window.y() + 56; line < window.bottom() - 20; line += 22) {
            for (int x = window.x() + 18; x < window.right() - 30; x += 9) {
                if (random.bounded(0, 6) == 0)
                    continue;
                painter.fillRect(x, line + random.bounded(0, 4), 6, 10 + random.bounded(0, 5),
                                 QColor(30 + random.bounded(0, 40), 32, 44));
            }
        }
    }
    painter.fillRect(0, 0, 3840, 36, QColor(18, 18, 22));
    painter.end();
    for (int y = 1900; y < 2160; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < 3840; ++x)
            row[x] = qRgb((x / 5 + y) % 256, random.bounded(70, 130), (x * y / 900) % 256);
    }
    return image;
}

} // namespace capturo::test
