#include "annotate/PathAnnotation.h"

#include <QLineF>
#include <QPainter>

namespace capturo::annotate {

PathAnnotation::PathAnnotation(Kind kind, const Style &style, QPointF point)
    : PathAnnotation(kind, style, QPolygonF{point})
{}

PathAnnotation::PathAnnotation(Kind kind, const Style &style, const QPolygonF &points)
    : Annotation(kind, style)
    , points(points)
{}

double PathAnnotation::strokeWidth() const
{
    return kind == Highlighter ? highlighterWidth(style.size) : penWidth(style.size);
}

QPainterPath PathAnnotation::smoothedPath() const
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype j = 1; j < points.size(); ++j) {
        const QPointF previous = points.at(j - 1);
        path.quadTo(previous, (previous + points.at(j)) / 2);
    }
    path.lineTo(points.last());
    return path;
}

QRectF PathAnnotation::boundingRect() const
{
    const double margin = strokeWidth() / 2 + 2;
    return points.boundingRect().adjusted(-margin, -margin, margin, margin);
}

void PathAnnotation::paint(QPainter &painter, const Source &) const
{
    if (points.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor color = style.color;
    if (kind == Highlighter)
        color.setAlpha(96);
    painter.setPen(QPen(color, strokeWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (points.size() == 1)
        painter.drawPoint(points.first());
    else
        painter.drawPath(smoothedPath());
    painter.restore();
}

void PathAnnotation::translate(QPointF delta)
{
    points.translate(delta);
}

std::unique_ptr<Annotation> PathAnnotation::clone() const
{
    return std::unique_ptr<Annotation>(new PathAnnotation(*this));
}

void PathAnnotation::dragTo(QPointF, QPointF current, Qt::KeyboardModifiers)
{
    if (!points.isEmpty() && QLineF(points.last(), current).length() < 0.5)
        return;
    points.append(current);
}

bool PathAnnotation::isEmpty() const
{
    return points.isEmpty();
}

QPainterPath PathAnnotation::shape() const
{
    return smoothedPath();
}

} // namespace capturo::annotate
