#include "annotate/LineAnnotation.h"

#include <QLineF>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace capturo::annotate {

LineAnnotation::LineAnnotation(Kind kind, const Style &style, QPointF point)
    : LineAnnotation(kind, style, point, point)
{}

LineAnnotation::LineAnnotation(Kind kind, const Style &style, QPointF from, QPointF to)
    : Annotation(kind, style)
    , from(from)
    , to(to)
{}

double LineAnnotation::length() const
{
    return QLineF(from, to).length();
}

double LineAnnotation::arrowHeadLength() const
{
    return std::min(std::max(penWidth(style.size) * 3.5 + 6, 10.0), length());
}

QRectF LineAnnotation::boundingRect() const
{
    double margin = penWidth(style.size) / 2 + 2;
    if (kind == Arrow)
        margin = std::max(margin, arrowHeadLength() * 0.6 + 2);
    return QRectF(from, to).normalized().adjusted(-margin, -margin, margin, margin);
}

void LineAnnotation::paint(QPainter &painter, const Source &) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double width = penWidth(style.size);
    painter.setPen(QPen(style.color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const double total = length();
    if (kind == Line || total < 1) {
        painter.drawLine(from, to);
    } else {
        const QPointF unit = (to - from) / total;
        const double head = arrowHeadLength();
        const QPointF base = to - unit * head;
        // The shaft reaches a little into the head so its round cap hides under the triangle.
        painter.drawLine(from, base + unit * std::min(width, head / 2));
        const QPointF normal(-unit.y(), unit.x());
        QPainterPath triangle;
        triangle.setFillRule(Qt::OddEvenFill);
        triangle.addPolygon(
            QPolygonF{to, base + normal * 0.55 * head, base - normal * 0.55 * head, to});
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.color);
        painter.drawPath(triangle);
    }
    painter.restore();
}

void LineAnnotation::translate(QPointF delta)
{
    from += delta;
    to += delta;
}

std::unique_ptr<Annotation> LineAnnotation::clone() const
{
    return std::unique_ptr<Annotation>(new LineAnnotation(*this));
}

void LineAnnotation::dragTo(QPointF start, QPointF current, Qt::KeyboardModifiers modifiers)
{
    QLineF line(start, current);
    if ((modifiers & Qt::ShiftModifier) && line.length() > 0)
        line.setAngle(std::round(line.angle() / 45.0) * 45.0);
    from = line.p1();
    to = line.p2();
}

bool LineAnnotation::isEmpty() const
{
    return length() < 3;
}

QPainterPath LineAnnotation::shape() const
{
    QPainterPath path(from);
    path.lineTo(to);
    return path;
}

} // namespace capturo::annotate
