#pragma once

#include "annotate/Annotation.h"

#include <QPolygonF>

namespace capturo::annotate {

// Freehand pen and highlighter strokes.
class PathAnnotation : public Annotation
{
public:
    PathAnnotation(Kind kind, const Style &style, QPointF point);
    PathAnnotation(Kind kind, const Style &style, const QPolygonF &points);

    [[nodiscard]] QRectF boundingRect() const override;
    void paint(QPainter &painter, const Source &source) const override;
    void translate(QPointF delta) override;
    [[nodiscard]] std::unique_ptr<Annotation> clone() const override;
    void dragTo(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] bool isEmpty() const override;
    [[nodiscard]] QPainterPath shape() const override;
    [[nodiscard]] double strokeWidth() const override;

    // Quadratic curves through the midpoints, so pointer jitter does not show as corners.
    [[nodiscard]] QPainterPath smoothedPath() const;

    QPolygonF points;
};

} // namespace capturo::annotate
