#include "capture/DesktopSnapshot.h"

#include <QPainter>
#include <QRegion>

#include <cmath>

namespace capturo {

namespace {

int roundHalfAway(double value)
{
    return int(std::round(value));
}

} // namespace

DesktopSnapshot::DesktopSnapshot(QList<ScreenImage> screens)
    : m_screens(std::move(screens))
{
    for (ScreenImage &screen : m_screens) {
        // Only the two formats that paint fastest are kept, and the ratio lives in the
        // record, so every image can be drawn 1:1 without Qt rescaling it behind our back.
        if (screen.image.format() != QImage::Format_RGB32 &&
            screen.image.format() != QImage::Format_ARGB32_Premultiplied)
            screen.image = screen.image.convertToFormat(QImage::Format_RGB32);
        screen.image.setDevicePixelRatio(1.0);
    }
}

QRect DesktopSnapshot::bounds() const
{
    QRect united;
    for (const ScreenImage &screen : m_screens)
        united = united.united(screen.geometry);
    return united;
}

std::optional<ScreenImage> DesktopSnapshot::screenAt(QPoint point) const
{
    for (const ScreenImage &screen : m_screens) {
        if (screen.geometry.contains(point))
            return screen;
    }
    return std::nullopt;
}

QRect DesktopSnapshot::screenFor(const QRect &rect) const
{
    if (rect.isEmpty())
        return {};
    if (const auto screen = screenAt(rect.bottomRight()))
        return screen->geometry;
    QRect best;
    qint64 bestArea = 0;
    for (const ScreenImage &screen : m_screens) {
        const QRect overlap = screen.geometry.intersected(rect);
        if (overlap.isEmpty())
            continue;
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen.geometry;
        }
    }
    return best;
}

double DesktopSnapshot::scaleFor(const QRect &rect) const
{
    double scale = 0;
    for (const ScreenImage &screen : m_screens) {
        if (screen.geometry.intersects(rect))
            scale = std::max(scale, screen.devicePixelRatio);
    }
    return scale;
}

QSize DesktopSnapshot::pixelSize(const QRect &rect) const
{
    const double scale = scaleFor(rect);
    return {roundHalfAway(rect.width() * scale), roundHalfAway(rect.height() * scale)};
}

QImage DesktopSnapshot::compose(const QRect &requested) const
{
    const QRect rect = requested.normalized();
    if (rect.isEmpty())
        return {};
    const double scale = scaleFor(rect);
    if (scale <= 0)
        return {};

    QImage result(roundHalfAway(rect.width() * scale), roundHalfAway(rect.height() * scale),
                  QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QRegion uncovered(rect);
    {
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const ScreenImage &screen : m_screens) {
            const QRect part = screen.geometry.intersected(rect);
            if (part.isEmpty())
                continue;
            uncovered -= screen.geometry;
            const double ratio = screen.devicePixelRatio;
            const QRectF source((part.x() - screen.geometry.x()) * ratio,
                                (part.y() - screen.geometry.y()) * ratio, part.width() * ratio,
                                part.height() * ratio);
            const QRectF target((part.x() - rect.x()) * scale, (part.y() - rect.y()) * scale,
                                part.width() * scale, part.height() * scale);
            // Same ratio: an exact pixel copy; otherwise the smaller screen is scaled up smoothly.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !qFuzzyCompare(ratio, scale));
            painter.drawImage(target, screen.image, source);
        }
    }
    if (uncovered.isEmpty())
        result = std::move(result).convertToFormat(QImage::Format_RGB32);
    return result;
}

QColor DesktopSnapshot::pixelColor(QPointF point) const
{
    for (const ScreenImage &screen : m_screens) {
        if (!QRectF(screen.geometry).contains(point))
            continue;
        const double ratio = screen.devicePixelRatio;
        const int x = std::clamp(int(std::floor((point.x() - screen.geometry.x()) * ratio)), 0,
                                 screen.image.width() - 1);
        const int y = std::clamp(int(std::floor((point.y() - screen.geometry.y()) * ratio)), 0,
                                 screen.image.height() - 1);
        return screen.image.pixelColor(x, y);
    }
    return {};
}

} // namespace capturo
