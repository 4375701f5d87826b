#include "capture/DesktopSnapshot.h"

#include "core/Memory.h"

#include <QPainter>
#include <QRegion>

#include <cmath>
#include <cstdlib>

namespace capturo {

namespace {

// A new image whose pages are backed at once: one request to the kernel instead of a fault per
// page, which on a virtual machine costs more than copying the pixels in. The result of a
// capture is made while the next steps wait for it.
QImage prefaultedImage(QSize size, QImage::Format format)
{
    // Both formats used here take four bytes a pixel, and rows need no padding.
    const qsizetype rowBytes = qsizetype(size.width()) * 4;
    const qsizetype bytes = rowBytes * size.height();
    auto *data = static_cast<uchar *>(std::malloc(size_t(bytes)));
    if (!data)
        return QImage(size, format);
    prefaultPages(data, bytes);
    return QImage(data, size.width(), size.height(), rowBytes, format, std::free, data);
}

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
    const QSize size(roundHalfAway(rect.width() * scale), roundHalfAway(rect.height() * scale));

    QList<const ScreenImage *> parts;
    QRegion uncovered(rect);
    bool allOpaque = true;
    for (const ScreenImage &screen : m_screens) {
        if (!screen.geometry.intersects(rect))
            continue;
        parts.append(&screen);
        uncovered -= screen.geometry;
        allOpaque = allOpaque && screen.image.format() == QImage::Format_RGB32;
    }

    // Exactly one screen at its own scale: its image already is the result, shared rather
    // than copied (a 4K copy costs more than the rest of a capture).
    if (parts.size() == 1 && parts.front()->geometry == rect) {
        const QImage &image = parts.front()->image;
        if (image.size() == size && qFuzzyCompare(rect.width() * scale, double(size.width())) &&
            qFuzzyCompare(rect.height() * scale, double(size.height())))
            return image.convertToFormat(QImage::Format_RGB32);
    }

    const auto target = [&rect, scale](const QRect &logical) {
        return QRectF((logical.x() - rect.x()) * scale, (logical.y() - rect.y()) * scale,
                      logical.width() * scale, logical.height() * scale);
    };
    const auto whole = [](double value) {
        return std::abs(value - std::round(value)) < 1e-6;
    };
    const auto onWholePixels = [&whole](const QRectF &r) {
        return whole(r.x()) && whole(r.y()) && whole(r.width()) && whole(r.height());
    };
    // On whole pixels every pixel of the result belongs to exactly one painted part or to
    // the uncovered rest, so only that rest needs clearing; otherwise edge pixels could stay
    // unpainted and the whole image is cleared first.
    bool aligned = onWholePixels(target(rect));
    for (const ScreenImage *screen : std::as_const(parts))
        aligned = aligned && onWholePixels(target(screen->geometry.intersected(rect)));
    for (const QRect &gap : uncovered)
        aligned = aligned && onWholePixels(target(gap));

    const bool covered = uncovered.isEmpty();
    QImage result = prefaultedImage(
        size, covered && allOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (!aligned)
        result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (aligned) {
            for (const QRect &gap : uncovered)
                painter.fillRect(target(gap).toRect(), Qt::transparent);
        }
        for (const ScreenImage *screen : std::as_const(parts)) {
            const QRect part = screen->geometry.intersected(rect);
            const double ratio = screen->devicePixelRatio;
            const QRectF source((part.x() - screen->geometry.x()) * ratio,
                                (part.y() - screen->geometry.y()) * ratio, part.width() * ratio,
                                part.height() * ratio);
            // Same ratio: an exact pixel copy; otherwise the smaller screen is scaled up smoothly.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, !qFuzzyCompare(ratio, scale));
            painter.drawImage(target(part), screen->image, source);
        }
    }
    if (covered && result.format() != QImage::Format_RGB32)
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
