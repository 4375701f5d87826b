#include "annotate/TextAnnotation.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace capturo::annotate {

namespace {

QStringList textLines(const QString &text)
{
    return text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
}

double outlineWidth(const Style &style)
{
    return textOutlineWidth(style.size);
}

} // namespace

TextAnnotation::TextAnnotation(const Style &style, QPointF topLeft, const QString &text)
    : Annotation(Text, style)
    , topLeft(topLeft)
    , text(text)
{}

QRectF TextAnnotation::textRect() const
{
    const QFontMetricsF metrics(textFont(style));
    const QStringList lines = textLines(text);
    double width = 0;
    for (const QString &line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    return QRectF(topLeft, QSizeF(width, lines.size() * metrics.lineSpacing()));
}

QPainterPath TextAnnotation::textPath() const
{
    const QFont font = textFont(style);
    const QFontMetricsF metrics(font);
    const QStringList lines = textLines(text);
    QPainterPath path;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        path.addText(
            QPointF(topLeft.x(), topLeft.y() + metrics.ascent() + i * metrics.lineSpacing()), font,
            lines.at(i));
    }
    return path;
}

double TextAnnotation::margin(const Style &style)
{
    return style.filled ? labelPadding(style) + 1 : outlineWidth(style) + 2;
}

QRectF TextAnnotation::boundingRect() const
{
    const double reach = margin(style);
    return textRect().adjusted(-reach, -reach, reach, reach);
}

void TextAnnotation::paint(QPainter &painter, const Source &) const
{
    if (isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPainterPath path = textPath();
    const QColor contrast = contrastColor(style.color);
    if (style.filled) {
        const double pad = labelPadding(style);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.color);
        painter.drawRoundedRect(textRect().adjusted(-pad, -pad, pad, pad), pad, pad,
                                Qt::AbsoluteSize);
        painter.fillPath(path, contrast);
    } else {
        painter.strokePath(
            path, QPen(contrast, outlineWidth(style), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.fillPath(path, style.color);
    }
    painter.restore();
}

void TextAnnotation::translate(QPointF delta)
{
    topLeft += delta;
}

std::unique_ptr<Annotation> TextAnnotation::clone() const
{
    return std::unique_ptr<Annotation>(new TextAnnotation(*this));
}

void TextAnnotation::dragTo(QPointF, QPointF current, Qt::KeyboardModifiers)
{
    topLeft = current;
}

bool TextAnnotation::isEmpty() const
{
    return text.trimmed().isEmpty();
}

QPainterPath TextAnnotation::shape() const
{
    QPainterPath path;
    path.addRect(textRect());
    return path;
}

bool TextAnnotation::fillsInterior() const
{
    return true;
}

} // namespace capturo::annotate
