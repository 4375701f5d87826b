#include "annotate/AnnotationIcons.h"

#include "annotate/Style.h"

#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <functional>

namespace capturo::annotate {

namespace {

constexpr int iconExtent = 20;

QIcon renderIcon(const std::function<void(QPainter &)> &draw)
{
    QIcon icon;
    for (const int ratio : {1, 2, 3}) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            QPixmap pixmap(iconExtent * ratio, iconExtent * ratio);
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing, true);
            if (mode == QIcon::Disabled)
                painter.setOpacity(0.3);
            draw(painter);
            painter.end();
            icon.addPixmap(pixmap, mode, QIcon::Off);
        }
    }
    return icon;
}

QPen linePen(const QColor &color, double width = 1.6)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

void drawPolyline(QPainter &painter, std::initializer_list<QPointF> points)
{
    const QPolygonF polygon(points);
    painter.drawPolyline(polygon);
}

void drawUndo(QPainter &painter, const QColor &color)
{
    painter.setPen(linePen(color));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path(QPointF(5, 8));
    path.lineTo(12, 8);
    path.cubicTo(18, 8, 18, 16, 12, 16);
    path.lineTo(8, 16);
    painter.drawPath(path);
    drawPolyline(painter, {{8.5, 4.5}, {5, 8}, {8.5, 11.5}});
}

void drawArrowTool(QPainter &painter, const QColor &color)
{
    painter.drawLine(QPointF(4, 16), QPointF(13, 7));
    const QPointF tail(4, 16);
    const QPointF tip(16.5, 3.5);
    const QLineF direction(tail, tip);
    const QPointF unit = (tip - tail) / direction.length();
    const QPointF base = tip - unit * 6;
    const QPointF normal(-unit.y(), unit.x());
    QPainterPath head;
    head.setFillRule(Qt::OddEvenFill);
    head.addPolygon(QPolygonF{tip, base + normal * 3.6, base - normal * 3.6, tip});
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(head);
}

void drawTool(QPainter &painter, Tool tool, const QColor &color)
{
    painter.setPen(linePen(color));
    painter.setBrush(Qt::NoBrush);
    switch (tool) {
    case Tool::Rectangle:
        painter.drawRoundedRect(QRectF(3.5, 5.5, 13, 9), 1, 1);
        break;
    case Tool::Ellipse:
        painter.drawEllipse(QRectF(3, 5, 14, 10));
        break;
    case Tool::Line:
        painter.drawLine(QPointF(4, 16), QPointF(16, 4));
        break;
    case Tool::Arrow:
        drawArrowTool(painter, color);
        break;
    case Tool::Pen: {
        QPainterPath path(QPointF(3, 14));
        path.cubicTo(6, 4, 9, 18, 12, 9);
        path.cubicTo(13.5, 5, 16, 8, 17, 6);
        painter.drawPath(path);
        break;
    }
    case Tool::Highlighter:
        painter.setPen(QPen(withAlpha(color, 0.45), 6, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawLine(QPointF(5, 14), QPointF(15, 14));
        painter.setPen(linePen(color));
        drawPolyline(painter, {{7, 10}, {13, 4}, {15, 6}, {9, 12}, {7, 10}});
        break;
    case Tool::Text:
        painter.setPen(linePen(color, 2));
        painter.drawLine(QPointF(4.5, 4.5), QPointF(15.5, 4.5));
        painter.drawLine(QPointF(10, 4.5), QPointF(10, 16));
        break;
    case Tool::NumberedStep: {
        const QRectF square(3, 3, 14, 14);
        painter.drawEllipse(square);
        QFont font;
        font.setPixelSize(10);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.drawText(square, Qt::AlignCenter, QStringLiteral("1"));
        break;
    }
    case Tool::Blur: {
        painter.setPen(Qt::NoPen);
        const std::array<double, 3> xs{5, 10, 15};
        const std::array<double, 3> radii{2.6, 2.3, 2.0};
        const std::array<double, 3> alphas{0.3, 0.6, 0.9};
        for (size_t i = 0; i < xs.size(); ++i) {
            painter.setBrush(withAlpha(color, alphas[i]));
            painter.drawEllipse(QPointF(xs[i], 10), radii[i], radii[i]);
        }
        painter.setPen(linePen(color, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(2.5, 4.5, 15, 11), 2, 2);
        break;
    }
    case Tool::Pixelate:
        painter.setPen(Qt::NoPen);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                painter.setBrush(withAlpha(color, (row + column) % 2 == 0 ? 1.0 : 0.35));
                painter.drawRect(QRectF(4 + 4 * column, 4 + 4 * row, 4, 4));
            }
        }
        break;
    case Tool::Crop:
        drawPolyline(painter, {{6, 2.5}, {6, 14}, {17.5, 14}});
        drawPolyline(painter, {{2.5, 6}, {14, 6}, {14, 17.5}});
        break;
    default: {
        painter.setPen(linePen(color, 1.2));
        painter.setBrush(color);
        const QPolygonF pointer{{6, 3},     {6, 16},      {9.3, 12.8}, {11.8, 18},
                                {13.8, 17}, {11.3, 11.9}, {15.5, 11.5}};
        painter.drawPolygon(pointer);
        break;
    }
    }
}

void drawGlyph(QPainter &painter, Glyph glyph, const QColor &color)
{
    painter.setPen(linePen(color));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::Undo:
        drawUndo(painter, color);
        break;
    case Glyph::Redo:
        painter.translate(iconExtent, 0);
        painter.scale(-1, 1);
        drawUndo(painter, color);
        break;
    case Glyph::Fill:
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(4.5, 4.5, 11, 11), 2, 2);
        break;
    case Glyph::Ring:
        painter.drawEllipse(QRectF(3, 3, 14, 14));
        break;
    case Glyph::Trash:
        painter.drawLine(QPointF(3.5, 5.5), QPointF(16.5, 5.5));
        drawPolyline(painter, {{7.5, 5.5}, {7.5, 3.5}, {12.5, 3.5}, {12.5, 5.5}});
        drawPolyline(painter, {{5, 5.5}, {6, 16.5}, {14, 16.5}, {15, 5.5}});
        painter.drawLine(QPointF(8.5, 8.5), QPointF(8.5, 13.5));
        painter.drawLine(QPointF(11.5, 8.5), QPointF(11.5, 13.5));
        break;
    case Glyph::ChevronDown:
        drawPolyline(painter, {{6, 8}, {10, 12}, {14, 8}});
        break;
    }
}

} // namespace

QIcon toolIcon(Tool tool, const QColor &color)
{
    return renderIcon([tool, color](QPainter &painter) { drawTool(painter, tool, color); });
}

QIcon glyphIcon(Glyph glyph, const QColor &color)
{
    return renderIcon([glyph, color](QPainter &painter) { drawGlyph(painter, glyph, color); });
}

QIcon colorIcon(const QColor &fill, const QColor &outline)
{
    return renderIcon([fill, outline](QPainter &painter) {
        painter.setPen(QPen(outline, 1.2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(3, 3, 14, 14));
    });
}

QIcon sizeIcon(int size, const QColor &color)
{
    return renderIcon([size, color](QPainter &painter) {
        const double radius = clampedSize(size) * 1.4 + 1.5;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(10, 10), radius, radius);
    });
}

} // namespace capturo::annotate
