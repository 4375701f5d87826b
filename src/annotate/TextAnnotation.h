#pragma once

#include "annotate/Annotation.h"

#include <QString>

namespace capturo::annotate {

// Typed text, drawn either outlined in a contrasting colour or as a label on a box.
class TextAnnotation : public Annotation
{
public:
    TextAnnotation(const Style &style, QPointF topLeft, const QString &text);

    [[nodiscard]] QRectF boundingRect() const override;
    void paint(QPainter &painter, const Source &source) const override;
    void translate(QPointF delta) override;
    [[nodiscard]] std::unique_ptr<Annotation> clone() const override;
    void dragTo(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] bool isEmpty() const override;
    [[nodiscard]] QPainterPath shape() const override;
    [[nodiscard]] bool fillsInterior() const override;

    // How far the drawing reaches beyond the text rectangle on every side, in document units.
    [[nodiscard]] static double margin(const Style &style);

    [[nodiscard]] QRectF textRect() const;
    [[nodiscard]] QPainterPath textPath() const;

    QPointF topLeft;
    QString text;
};

} // namespace capturo::annotate
