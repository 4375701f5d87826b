#pragma once

#include "annotate/Annotation.h"

#include <QFont>

namespace capturo::annotate {

// A numbered disc marking one step of a sequence.
class StepAnnotation : public Annotation
{
public:
    StepAnnotation(const Style &style, QPointF center, int number);

    [[nodiscard]] QRectF boundingRect() const override;
    void paint(QPainter &painter, const Source &source) const override;
    void translate(QPointF delta) override;
    [[nodiscard]] std::unique_ptr<Annotation> clone() const override;
    void dragTo(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] bool isEmpty() const override;
    [[nodiscard]] QPainterPath shape() const override;
    [[nodiscard]] bool fillsInterior() const override;

    [[nodiscard]] QRectF stepRect() const;
    // Two-digit numbers get a smaller font so they still fit inside the disc.
    [[nodiscard]] QFont numberFont() const;

    QPointF center;
    int number = 1;
};

} // namespace capturo::annotate
