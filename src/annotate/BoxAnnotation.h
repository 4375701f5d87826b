#pragma once

#include "annotate/Annotation.h"

#include <QImage>

namespace capturo::annotate {

// Rectangles, ellipses and the two picture effects (blur and pixelate).
class BoxAnnotation : public Annotation
{
public:
    BoxAnnotation(Kind kind, const Style &style, QPointF point);
    BoxAnnotation(Kind kind, const Style &style, const QRectF &rect);

    [[nodiscard]] QRectF boundingRect() const override;
    void paint(QPainter &painter, const Source &source) const override;
    void translate(QPointF delta) override;
    [[nodiscard]] std::unique_ptr<Annotation> clone() const override;
    void dragTo(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) override;
    [[nodiscard]] bool isEmpty() const override;
    [[nodiscard]] QPainterPath shape() const override;
    [[nodiscard]] bool fillsInterior() const override;
    [[nodiscard]] bool hidesPicture() const override;

    [[nodiscard]] bool isEffect() const { return kind == Blur || kind == Pixelate; }

    QRectF rect;

    // The effect is expensive on large pictures, so it is kept with the key it was made
    // for and only remade when the geometry, the size index or the picture changes.
    mutable QImage effectCache;
    mutable QRectF effectRect;
    mutable QRectF cachedRect;
    mutable int cachedSize = -1;
    mutable qint64 cachedRevision = 0;

private:
    void paintEffect(QPainter &painter, const Source &source) const;
    void updateEffectCache(const Source &source) const;
};

} // namespace capturo::annotate
