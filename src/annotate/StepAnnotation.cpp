#include "annotate/StepAnnotation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace capturo::annotate {

StepAnnotation::StepAnnotation(const Style &style, QPointF center, int number)
    : Annotation(Step, style)
    , center(center)
    , number(number)
{}

QRectF StepAnnotation::stepRect() const
{
    const double diameter = stepDiameter(style.size);
    return QRectF(center.x() - diameter / 2, center.y() - diameter / 2, diameter, diameter);
}

QFont StepAnnotation::numberFont() const
{
    const double diameter = stepDiameter(style.size);
    const double factor = number < 10 ? 0.52 : 0.42;
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(diameter * factor))));
    font.setWeight(QFont::Bold);
    return font;
}

QRectF StepAnnotation::boundingRect() const
{
    return stepRect().adjusted(-2, -2, 2, 2);
}

void StepAnnotation::paint(QPainter &painter, const Source &) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF disc = stepRect();
    const double diameter = disc.width();
    const QColor contrast = contrastColor(style.color);
    QColor outline = contrast;
    outline.setAlpha(200);
    painter.setPen(QPen(outline, std::max(1.5, diameter * 0.0625), Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    painter.setBrush(style.color);
    painter.drawEllipse(disc);
    painter.setFont(numberFont());
    painter.setPen(contrast);
    painter.drawText(disc, Qt::AlignCenter, QString::number(number));
    painter.restore();
}

void StepAnnotation::translate(QPointF delta)
{
    center += delta;
}

std::unique_ptr<Annotation> StepAnnotation::clone() const
{
    return std::unique_ptr<Annotation>(new StepAnnotation(*this));
}

void StepAnnotation::dragTo(QPointF, QPointF current, Qt::KeyboardModifiers)
{
    center = current;
}

bool StepAnnotation::isEmpty() const
{
    return false;
}

QPainterPath StepAnnotation::shape() const
{
    QPainterPath path;
    path.addEllipse(stepRect());
    return path;
}

bool StepAnnotation::fillsInterior() const
{
    return true;
}

} // namespace capturo::annotate
