#include "annotate/BoxAnnotation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace capturo::annotate {

namespace {

int roundAway(double value)
{
    return int(std::lround(value));
}

QImage blurred(const QImage &image, double strength)
{
    const int w = image.width();
    const int h = image.height();
    const double d = std::max(strength, 2.0);
    const QImage small = image.scaled(std::max(1, roundAway(w / d)), std::max(1, roundAway(h / d)),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Going back up in two smooth steps spreads the few remaining samples into a soft
    // gradient instead of visible blocks.
    const QImage middle =
        small.scaled(std::min(3 * small.width(), w), std::min(3 * small.height(), h),
                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return middle.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage pixelated(const QImage &image, double strength)
{
    const int w = image.width();
    const int h = image.height();
    const int block = std::max(2, roundAway(strength));
    const int columns = (w + block - 1) / block;
    const int rows = (h + block - 1) / block;
    const QImage small =
        image.scaled(columns, rows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage blocks =
        small.scaled(columns * block, rows * block, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return blocks.copy(0, 0, w, h);
}

} // namespace

BoxAnnotation::BoxAnnotation(Kind kind, const Style &style, QPointF point)
    : Annotation(kind, style)
    , rect(point, QSizeF())
{}

BoxAnnotation::BoxAnnotation(Kind kind, const Style &style, const QRectF &rect)
    : Annotation(kind, style)
    , rect(rect)
{}

QRectF BoxAnnotation::boundingRect() const
{
    const double margin = isEffect() ? 1.0 : penWidth(style.size) / 2 + 1;
    return rect.adjusted(-margin, -margin, margin, margin);
}

void BoxAnnotation::paint(QPainter &painter, const Source &source) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (isEffect()) {
        paintEffect(painter, source);
    } else {
        if (style.filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(style.color);
        } else {
            painter.setPen(QPen(style.color, penWidth(style.size), Qt::SolidLine, Qt::SquareCap,
                                Qt::MiterJoin));
            painter.setBrush(Qt::NoBrush);
        }
        if (kind == Ellipse)
            painter.drawEllipse(rect);
        else
            painter.drawRect(rect);
    }
    painter.restore();
}

void BoxAnnotation::paintEffect(QPainter &painter, const Source &source) const
{
    if (!source.pixels) {
        painter.fillRect(rect, QColor(128, 128, 128));
        return;
    }
    updateEffectCache(source);
    if (effectCache.isNull())
        return;
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, kind == Blur);
    painter.drawImage(effectRect, effectCache, QRectF(effectCache.rect()));
}

void BoxAnnotation::updateEffectCache(const Source &source) const
{
    if (rect.topLeft() == cachedRect.topLeft() && rect.size() == cachedRect.size() &&
        style.size == cachedSize && source.revision == cachedRevision)
        return;
    cachedRect = rect;
    cachedSize = style.size;
    cachedRevision = source.revision;
    effectCache = QImage();
    effectRect = QRectF();

    const SourcePixels answer = source.pixels(rect);
    if (answer.image.isNull() || !(answer.rect.width() > 0))
        return;
    // The strength is given in logical units; the pixels may be denser than that.
    const double strength = answer.image.width() / answer.rect.width() * effectStrength(style.size);
    effectCache =
        kind == Blur ? blurred(answer.image, strength) : pixelated(answer.image, strength);
    effectCache.setDevicePixelRatio(1.0);
    effectRect = answer.rect;
}

void BoxAnnotation::translate(QPointF delta)
{
    rect.translate(delta);
}

std::unique_ptr<Annotation> BoxAnnotation::clone() const
{
    return std::unique_ptr<Annotation>(new BoxAnnotation(*this));
}

void BoxAnnotation::dragTo(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers)
{
    QPointF end = current;
    if (modifiers & Qt::ShiftModifier) {
        const double dx = current.x() - start.x();
        const double dy = current.y() - start.y();
        const double side = std::max(std::abs(dx), std::abs(dy));
        end = start + QPointF(dx < 0 ? -side : side, dy < 0 ? -side : side);
    }
    rect = QRectF(start, end).normalized();
}

bool BoxAnnotation::isEmpty() const
{
    return rect.width() < 2 || rect.height() < 2;
}

QPainterPath BoxAnnotation::shape() const
{
    QPainterPath path;
    if (kind == Ellipse)
        path.addEllipse(rect);
    else
        path.addRect(rect);
    return path;
}

bool BoxAnnotation::hidesPicture() const
{
    return isEffect() || style.filled;
}

bool BoxAnnotation::fillsInterior() const
{
    return isEffect() || style.filled;
}

} // namespace capturo::annotate
