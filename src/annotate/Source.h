#pragma once

#include <QImage>
#include <QRectF>

#include <functional>

namespace capturo::annotate {

struct SourcePixels
{
    // Device pixels of the picture; null when nothing lies under the rectangle asked for.
    QImage image;
    // The logical rectangle the pixels cover: smaller than asked for at the picture's edges.
    QRectF rect;
};

using PixelFunction = std::function<SourcePixels(const QRectF &)>;

// What blur and pixelate items read. Copies are cheap: the function holds implicitly
// shared images, and the revision tells a cached effect whether the picture changed.
struct Source
{
    PixelFunction pixels;
    qint64 revision = 0;
};

} // namespace capturo::annotate
