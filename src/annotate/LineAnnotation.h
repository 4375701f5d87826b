#pragma once

#include "annotate/Annotation.h"

namespace capturo::annotate {

// Straight lines and arrows.
class LineAnnotation : public Annotation
{
public:
    LineAnnotation(Kind kind, const Style &style, QPointF point);
    LineAnnotation(Kind kind, const Style &style, QPointF from, QPointF to);

    [[nodiscard]] QRectF boundingRect() const override;
    void paint(QPainter &painter, const Source &source) const override;
    void translate(QPointF delta) override;
    [[nodiscard]] std::unique_ptr<Annotation> clone() const override;
    void dragTo(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] bool isEmpty() const override;
    [[nodiscard]] QPainterPath shape() const override;

    [[nodiscard]] double length() const;
    // The head never grows longer than the whole arrow.
    [[nodiscard]] double arrowHeadLength() const;

    QPointF from;
    QPointF to;
};

} // namespace capturo::annotate
