#pragma once

#include "annotate/Source.h"
#include "annotate/Style.h"
#include "annotate/Tool.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <memory>

class QPainter;

namespace capturo::annotate {

// One drawn item in document coordinates. Items are plain objects shared between the
// document's list and its undo commands; painting never knows the zoom because the
// painter arrives already scaled.
class Annotation
{
public:
    enum Kind
    {
        Rectangle = 0,
        Ellipse = 1,
        Line = 2,
        Arrow = 3,
        Pen = 4,
        Highlighter = 5,
        Text = 6,
        Step = 7,
        Blur = 8,
        Pixelate = 9,
    };

    Annotation(Kind kind, const Style &style)
        : kind(kind)
        , style(style)
    {}
    virtual ~Annotation() = default;

    [[nodiscard]] virtual QRectF boundingRect() const = 0;
    virtual void paint(QPainter &painter, const Source &source) const = 0;
    [[nodiscard]] virtual bool hitTest(QPointF point, double tolerance) const;
    virtual void translate(QPointF delta) = 0;
    [[nodiscard]] virtual std::unique_ptr<Annotation> clone() const = 0;
    virtual void dragTo(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers) = 0;
    [[nodiscard]] virtual bool isEmpty() const = 0;
    [[nodiscard]] virtual QPainterPath shape() const = 0;
    [[nodiscard]] virtual bool fillsInterior() const;
    [[nodiscard]] virtual double strokeWidth() const;
    // Whether the item is there to keep part of the picture from being seen (a blur, a
    // pixelation, a solid box), rather than to add something to it.
    [[nodiscard]] virtual bool hidesPicture() const;

    const Kind kind;
    Style style;

protected:
    Annotation(const Annotation &) = default;
    Annotation &operator=(const Annotation &) = delete;
};

// The item a press with the tool starts at the point; null for tools that draw nothing.
[[nodiscard]] std::unique_ptr<Annotation> createAnnotation(Tool tool, const Style &style,
                                                           QPointF point, int stepNumber);

} // namespace capturo::annotate
