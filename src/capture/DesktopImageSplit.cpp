#include "capture/DesktopImageSplit.h"

#include <cmath>

namespace capturo {

QList<ScreenImage> splitDesktopImage(const QImage &image, const QList<ScreenLayout> &screens)
{
    QRect bounds;
    for (const ScreenLayout &screen : screens)
        bounds = bounds.united(screen.geometry);
    if (image.isNull() || bounds.isEmpty())
        return {};

    // One factor per axis: a service that rounds the layout's size at an odd scale is off by a
    // pixel or two, which must not shift the far screens.
    const double scaleX = double(image.width()) / bounds.width();
    const double scaleY = double(image.height()) / bounds.height();
    const QRect imageRect = image.rect();
    QList<ScreenImage> result;
    for (const ScreenLayout &screen : screens) {
        const QRect logical = screen.geometry.translated(-bounds.topLeft());
        const int left = int(std::lround(logical.x() * scaleX));
        const int top = int(std::lround(logical.y() * scaleY));
        const int right = int(std::lround((logical.x() + logical.width()) * scaleX));
        const int bottom = int(std::lround((logical.y() + logical.height()) * scaleY));
        const QRect source = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & imageRect;
        if (source.isEmpty())
            continue;
        const double ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
        const QSize native(int(std::lround(screen.geometry.width() * ratio)),
                           int(std::lround(screen.geometry.height() * ratio)));
        // A screen the whole image belongs to shares it: no copy, and the pixels stay the ones
        // the desktop's file was decoded to.
        QImage piece = source == imageRect ? image : image.copy(source);
        if (piece.size() != native)
            piece = piece.scaled(native, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (piece.format() != QImage::Format_RGB32)
            piece = std::move(piece).convertToFormat(QImage::Format_RGB32);
        ScreenImage shot;
        shot.name = screen.name;
        shot.geometry = screen.geometry;
        shot.devicePixelRatio = ratio;
        shot.image = std::move(piece);
        result.append(std::move(shot));
    }
    return result;
}

} // namespace capturo
