#include "annotate/Annotation.h"

#include "annotate/BoxAnnotation.h"
#include "annotate/LineAnnotation.h"
#include "annotate/PathAnnotation.h"
#include "annotate/StepAnnotation.h"

#include <QLineF>
#include <QPainterPathStroker>

namespace capturo::annotate {

bool Annotation::hitTest(QPointF point, double tolerance) const
{
    const QPainterPath outline = shape();
    if (fillsInterior() && outline.contains(point))
        return true;
    const double reach = strokeWidth() / 2 + tolerance;
    const QRectF extent = outline.boundingRect();
    if (outline.elementCount() > 0 && extent.width() == 0 && extent.height() == 0) {
        // Qt's stroker drops zero-length paths, yet such an item paints a round dot
        // (a pen click); hit it the way a round cap would.
        return QLineF(extent.topLeft(), point).length() <= reach;
    }
    QPainterPathStroker stroker;
    stroker.setWidth(strokeWidth() + 2 * tolerance);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(outline).contains(point);
}

bool Annotation::fillsInterior() const
{
    return false;
}

bool Annotation::hidesPicture() const
{
    return false;
}

double Annotation::strokeWidth() const
{
    return penWidth(style.size);
}

std::unique_ptr<Annotation> createAnnotation(Tool tool, const Style &style, QPointF point,
                                             int stepNumber)
{
    switch (tool) {
    case Tool::Rectangle:
        return std::make_unique<BoxAnnotation>(Annotation::Rectangle, style, point);
    case Tool::Ellipse:
        return std::make_unique<BoxAnnotation>(Annotation::Ellipse, style, point);
    case Tool::Blur:
        return std::make_unique<BoxAnnotation>(Annotation::Blur, style, point);
    case Tool::Pixelate:
        return std::make_unique<BoxAnnotation>(Annotation::Pixelate, style, point);
    case Tool::Line:
        return std::make_unique<LineAnnotation>(Annotation::Line, style, point);
    case Tool::Arrow:
        return std::make_unique<LineAnnotation>(Annotation::Arrow, style, point);
    case Tool::Pen:
        return std::make_unique<PathAnnotation>(Annotation::Pen, style, point);
    case Tool::Highlighter:
        return std::make_unique<PathAnnotation>(Annotation::Highlighter, style, point);
    case Tool::NumberedStep:
        return std::make_unique<StepAnnotation>(style, point, stepNumber);
    default:
        return nullptr;
    }
}

} // namespace capturo::annotate
