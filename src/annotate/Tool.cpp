#include "annotate/Tool.h"

#include <QCoreApplication>

namespace capturo::annotate {

QString toolLabel(Tool tool)
{
    const char *context = "capturo::annotate";
    switch (tool) {
    case Tool::AdjustSelection:
        return QCoreApplication::translate(context, "Adjust selection");
    case Tool::Select:
        return QCoreApplication::translate(context, "Select");
    case Tool::Rectangle:
        return QCoreApplication::translate(context, "Rectangle");
    case Tool::Ellipse:
        return QCoreApplication::translate(context, "Ellipse");
    case Tool::Line:
        return QCoreApplication::translate(context, "Line");
    case Tool::Arrow:
        return QCoreApplication::translate(context, "Arrow");
    case Tool::Pen:
        return QCoreApplication::translate(context, "Pen");
    case Tool::Highlighter:
        return QCoreApplication::translate(context, "Highlighter");
    case Tool::Text:
        return QCoreApplication::translate(context, "Text");
    case Tool::NumberedStep:
        return QCoreApplication::translate(context, "Numbered step");
    case Tool::Blur:
        return QCoreApplication::translate(context, "Blur");
    case Tool::Pixelate:
        return QCoreApplication::translate(context, "Pixelate");
    case Tool::Crop:
        return QCoreApplication::translate(context, "Crop");
    }
    return {};
}

QChar toolShortcut(Tool tool)
{
    switch (tool) {
    case Tool::Select:
        return QLatin1Char('V');
    case Tool::Rectangle:
        return QLatin1Char('R');
    case Tool::Ellipse:
        return QLatin1Char('E');
    case Tool::Line:
        return QLatin1Char('L');
    case Tool::Arrow:
        return QLatin1Char('A');
    case Tool::Pen:
        return QLatin1Char('P');
    case Tool::Highlighter:
        return QLatin1Char('H');
    case Tool::Text:
        return QLatin1Char('T');
    case Tool::NumberedStep:
        return QLatin1Char('N');
    case Tool::Blur:
        return QLatin1Char('B');
    case Tool::Pixelate:
        return QLatin1Char('X');
    case Tool::Crop:
        return QLatin1Char('C');
    case Tool::AdjustSelection:
        break;
    }
    return {};
}

bool isDrawingTool(Tool tool)
{
    switch (tool) {
    case Tool::AdjustSelection:
    case Tool::Select:
    case Tool::Crop:
        return false;
    default:
        return true;
    }
}

} // namespace capturo::annotate
