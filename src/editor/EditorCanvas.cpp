#include "editor/EditorCanvas.h"

#include "annotate/Document.h"
#include "annotate/TextInput.h"
#include "annotate/ToolController.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace capturo {

using annotate::Tool;
using annotate::ToolController;

namespace {

// Halves round away from zero; values beyond int are pinned to its range rather than
// overflowing into the opposite corner of the screen.
int roundToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::round(value), double(INT_MIN), double(INT_MAX)));
}

int floorToInt(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(std::floor(value), double(INT_MIN), double(INT_MAX)));
}

// One period of the transparency checkerboard: 8-pixel squares, grey where column + row is
// odd.
QPixmap checkerTile()
{
    QPixmap tile(16, 16);
    tile.fill(Qt::white);
    QPainter painter(&tile);
    const QColor grey(204, 204, 204);
    painter.fillRect(8, 0, 8, 8, grey);
    painter.fillRect(0, 8, 8, 8, grey);
    return tile;
}

QImage displayCopy(const QImage &image)
{
    if (image.isNull())
        return {};
    // Premultiplied and plain RGB32 draw straight; anything else would be converted again on
    // every paint.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

} // namespace

EditorCanvas::EditorCanvas(ToolController *controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);

    if (!controller)
        return;
    if (annotate::Document *doc = controller->document()) {
        connect(doc, &annotate::Document::changed, this, &EditorCanvas::repaintDocumentArea);
        connect(doc, &annotate::Document::imageChanged, this, &EditorCanvas::pictureChanged);
    }
    connect(controller, &ToolController::repaintNeeded, this, &EditorCanvas::repaintDocumentArea);
    connect(controller, &ToolController::textEditRequested, this, &EditorCanvas::openTextInput);
    connect(controller, &ToolController::toolChanged, this, &EditorCanvas::toolChanged);
    pictureChanged();
}

EditorCanvas::~EditorCanvas()
{
    // The input is destroyed with the children, after this object stopped being a canvas; its
    // last focus-out must not reach back into it.
    if (m_textInput)
        m_textInput->disconnect(this);
}

annotate::Document *EditorCanvas::document() const
{
    return m_controller ? m_controller->document() : nullptr;
}

QSizeF EditorCanvas::logicalSize() const
{
    const annotate::Document *doc = document();
    return doc ? doc->logicalSize() : QSizeF();
}

QScrollArea *EditorCanvas::scrollArea() const
{
    for (QWidget *widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(widget))
            return area;
    }
    return nullptr;
}

QPoint EditorCanvas::floored(QPointF point)
{
    return {floorToInt(point.x()), floorToInt(point.y())};
}

QPointF EditorCanvas::pictureOffset() const
{
    const QSizeF size = logicalSize();
    return {std::max(double(margin), (width() - size.width() * m_zoom) / 2),
            std::max(double(margin), (height() - size.height() * m_zoom) / 2)};
}

QPointF EditorCanvas::mapToDocument(QPointF widgetPoint) const
{
    return (widgetPoint - pictureOffset()) / m_zoom;
}

QRectF EditorCanvas::mapFromDocument(const QRectF &documentRect) const
{
    return {pictureOffset() + documentRect.topLeft() * m_zoom, documentRect.size() * m_zoom};
}

double EditorCanvas::hitTolerance() const
{
    return 4.0 / m_zoom;
}

int EditorCanvas::cropHandleTolerance() const
{
    return int(std::ceil(6.0 / m_zoom));
}

QSize EditorCanvas::sizeHint() const
{
    const QSizeF size = logicalSize();
    return {int(std::ceil(size.width() * m_zoom)) + 2 * margin,
            int(std::ceil(size.height() * m_zoom)) + 2 * margin};
}

double EditorCanvas::fitZoom(QSize viewportSize) const
{
    const QSizeF size = logicalSize();
    if (size.isEmpty())
        return 1.0;
    const double fit = std::min({(viewportSize.width() - 2.0 * margin) / size.width(),
                                 (viewportSize.height() - 2.0 * margin) / size.height(), 1.0});
    return std::max(fit, minimumZoom);
}

void EditorCanvas::setZoom(double zoom)
{
    zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    // The input's font and place belong to the old zoom.
    finishTextInput();

    QScrollArea *area = scrollArea();
    QPointF anchor;
    QSize viewport;
    if (area) {
        viewport = area->viewport()->size();
        const QPointF centre = QPointF(viewport.width() / 2.0, viewport.height() / 2.0) -
                               QPointF(mapTo(area->viewport(), QPoint(0, 0)));
        anchor = mapToDocument(centre);
    }

    m_zoom = zoom;
    resize(sizeHint());
    updateGeometry();

    if (area) {
        const QPointF offset = pictureOffset();
        area->horizontalScrollBar()->setValue(
            roundToInt(zoom * anchor.x() + offset.x() - viewport.width() / 2.0));
        area->verticalScrollBar()->setValue(
            roundToInt(zoom * anchor.y() + offset.y() - viewport.height() / 2.0));
    }
    update();
    Q_EMIT zoomChanged(m_zoom);
}

void EditorCanvas::applyCrop()
{
    if (!hasCropBox())
        return;
    const QRectF box(cropBox());
    m_crop.clear();
    if (annotate::Document *doc = document())
        doc->crop(box);
    // A box covering the whole picture changes nothing, but the box itself is gone.
    update();
    Q_EMIT cropBoxChanged();
}

void EditorCanvas::clearCropBox()
{
    if (!hasCropBox())
        return;
    m_crop.clear();
    update();
    Q_EMIT cropBoxChanged();
}

void EditorCanvas::finishTextInput()
{
    if (m_textInput)
        m_textInput->finish();
}

void EditorCanvas::repaintDocumentArea(const QRectF &area)
{
    if (area.isNull()) {
        update();
        return;
    }
    update(mapFromDocument(area).toAlignedRect().adjusted(-2, -2, 2, 2));
}

void EditorCanvas::pictureChanged()
{
    const bool hadBox = hasCropBox();
    const QSizeF size = logicalSize();
    m_crop = RegionSelector(QRect(0, 0, floorToInt(size.width()), floorToInt(size.height())));
    const annotate::Document *doc = document();
    m_displayImage = displayCopy(doc ? doc->image() : QImage());
    updateGeometry();
    resize(sizeHint());
    update();
    // An undone or redone crop also ends the box; the window's hint and action follow it.
    if (hadBox)
        Q_EMIT cropBoxChanged();
}

void EditorCanvas::toolChanged(Tool tool)
{
    if (tool != Tool::Crop) {
        const bool hadBox = hasCropBox();
        m_crop.clear();
        if (hadBox) {
            update();
            Q_EMIT cropBoxChanged();
        }
    }
    updateCursor(mapFromGlobal(QCursor::pos()));
}

void EditorCanvas::openTextInput(QPointF topLeft, const QString &text, const annotate::Style &style)
{
    if (m_textInput)
        m_textInput->finish();

    auto *input = new annotate::TextInput(style, m_zoom, this);
    input->setPlainText(text);
    input->moveCursor(QTextCursor::End);
    const QPointF anchor = pictureOffset() + topLeft * m_zoom;
    input->moveToAnchor(QPoint(roundToInt(anchor.x()), roundToInt(anchor.y())));
    if (m_controller)
        connect(m_controller, &ToolController::styleChanged, input,
                &annotate::TextInput::applyStyle);
    connect(input, &annotate::TextInput::finished, this,
            [this, input](const QString &typed) { textInputFinished(input, typed); });
    input->installEventFilter(this);

    m_textInput = input;
    input->show();
    input->setFocus(Qt::OtherFocusReason);
}

void EditorCanvas::textInputFinished(annotate::TextInput *input, const QString &text)
{
    // The click that ended the typing must not also start an item.
    m_suppressNextPress = true;
    QTimer::singleShot(0, this, [this] { m_suppressNextPress = false; });
    if (m_textInput == input)
        m_textInput = nullptr;
    input->hide();
    input->deleteLater();
    if (m_controller)
        m_controller->commitText(text);
    setFocus(Qt::OtherFocusReason);
}

bool EditorCanvas::event(QEvent *event)
{
    // While an item is dragged out or moved, undo and redo reach the controller, which holds
    // them back, instead of the window's actions changing the document under the drag.
    if (event->type() == QEvent::ShortcutOverride && m_controller &&
        m_controller->dragState() != ToolController::Idle) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
            (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool EditorCanvas::eventFilter(QObject *watched, QEvent *event)
{
    // Ctrl+Return ends the typing; without this the window's shortcut on the same keys would
    // take it first and close the editor.
    if (event->type() == QEvent::ShortcutOverride && watched == m_textInput) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditorCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect exposed = event->rect();
    painter.fillRect(exposed, palette().color(QPalette::Mid));

    const annotate::Document *doc = document();
    if (!doc || m_displayImage.isNull())
        return;

    const QSizeF size = logicalSize();
    const QRect picture = mapFromDocument(QRectF(QPointF(), size)).toAlignedRect();
    if (m_displayImage.hasAlphaChannel())
        paintCheckerboard(painter, picture, exposed);

    const QPointF offset = pictureOffset();
    painter.save();
    painter.translate(offset);
    painter.scale(m_zoom, m_zoom);
    painter.setClipRect(QRectF(QPointF(), size), Qt::IntersectClip);
    // From two device pixels per picture pixel on, crisp pixels are what the user zooms for.
    if (devicePixelRatioF() * m_zoom < 2)
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(), size), m_displayImage, QRectF(m_displayImage.rect()));

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF exposedInDocument((QPointF(exposed.topLeft()) - offset) / m_zoom,
                                   QSizeF(exposed.size()) / m_zoom);
    doc->paint(painter, exposedInDocument);
    if (m_controller)
        m_controller->paint(painter);
    painter.restore();

    if (m_controller && m_controller->tool() == Tool::Crop && hasCropBox())
        paintCropBox(painter, picture);
}

void EditorCanvas::paintCheckerboard(QPainter &painter, const QRect &picture,
                                     const QRect &exposed) const
{
    static const QPixmap tile = checkerTile();
    const QRect area = picture.intersected(exposed);
    if (area.isEmpty())
        return;
    painter.save();
    painter.setBrushOrigin(picture.topLeft());
    painter.fillRect(area, QBrush(tile));
    painter.restore();
}

void EditorCanvas::paintCropBox(QPainter &painter, const QRect &picture) const
{
    const QRect box = mapFromDocument(QRectF(cropBox())).toAlignedRect();
    const QRegion shade = QRegion(picture).subtracted(QRegion(box));
    for (const QRect &rect : shade)
        painter.fillRect(rect, QColor(0, 0, 0, 120));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(59, 130, 246), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));

    painter.setBrush(Qt::white);
    const int left = box.left();
    const int right = box.right();
    const int top = box.top();
    const int bottom = box.bottom();
    const int centreX = left + (right - left) / 2;
    const int centreY = top + (bottom - top) / 2;
    const QPoint handles[] = {{left, top},     {centreX, top},    {right, top},   {right, centreY},
                              {right, bottom}, {centreX, bottom}, {left, bottom}, {left, centreY}};
    for (const QPoint &centre : handles) {
        // A one-pixel outline around a 6 × 6 rectangle covers exactly 7 × 7 pixels.
        painter.drawRect(QRect(centre.x() - 3, centre.y() - 3, 6, 6));
    }
    painter.restore();
}

void EditorCanvas::press(QMouseEvent *event)
{
    if (m_textInput) {
        m_textInput->finish();
        return;
    }
    if (m_suppressNextPress) {
        m_suppressNextPress = false;
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        m_panning = true;
        m_lastPanPos = event->globalPosition().toPoint();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton || !m_controller)
        return;
    const QPointF point = mapToDocument(event->position());
    if (m_controller->tool() == Tool::Crop) {
        m_crop.press(floored(point), cropHandleTolerance());
        update();
        return;
    }
    m_controller->mousePress(point, event->modifiers(), hitTolerance());
}

void EditorCanvas::mousePressEvent(QMouseEvent *event)
{
    press(event);
    event->accept();
}

void EditorCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (m_panning) {
        const QPoint global = event->globalPosition().toPoint();
        if (QScrollArea *area = scrollArea()) {
            const QPoint delta = m_lastPanPos - global;
            area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + delta.x());
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + delta.y());
        }
        m_lastPanPos = global;
        return;
    }
    if (m_controller) {
        const QPointF point = mapToDocument(event->position());
        if (m_controller->tool() == Tool::Crop) {
            if (m_crop.drag() != RegionSelector::Drag::None) {
                m_crop.move(floored(point));
                update();
                Q_EMIT cropBoxChanged();
            }
        } else if (m_controller->dragState() != ToolController::Idle) {
            m_controller->mouseMove(point, event->modifiers());
        }
    }
    updateCursor(event->position().toPoint());
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton && m_panning) {
        m_panning = false;
        updateCursor(event->position().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !m_controller)
        return;
    const QPointF point = mapToDocument(event->position());
    if (m_controller->tool() == Tool::Crop && m_crop.drag() != RegionSelector::Drag::None) {
        m_crop.release(floored(point));
        update();
        Q_EMIT cropBoxChanged();
        return;
    }
    m_controller->mouseRelease(point, event->modifiers());
}

void EditorCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    // Qt turns a quick second press into a double click; for the other buttons that must still
    // act as the press it is, or a quick second pan would be lost.
    if (event->button() != Qt::LeftButton || !m_controller) {
        press(event);
        return;
    }
    const QPointF point = mapToDocument(event->position());
    switch (m_controller->tool()) {
    case Tool::Crop:
        if (hasCropBox() && cropBox().contains(floored(point)))
            applyCrop();
        break;
    case Tool::Select:
        m_controller->mouseDoubleClick(point, hitTolerance());
        break;
    default:
        press(event);
        break;
    }
}

void EditorCanvas::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        setZoom(m_zoom * std::pow(1.25, steps));
    event->accept();
}

void EditorCanvas::keyPressEvent(QKeyEvent *event)
{
    if (m_controller) {
        const int key = event->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (m_controller->tool() == Tool::Crop && hasCropBox()) {
            if (key == Qt::Key_Escape) {
                clearCropBox();
                event->accept();
                return;
            }
            if (enter) {
                applyCrop();
                event->accept();
                return;
            }
        }
        if (key == Qt::Key_Escape && m_controller->selectedItem()) {
            m_controller->select(nullptr);
            event->accept();
            return;
        }
        if (m_controller->keyPress(event)) {
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void EditorCanvas::updateCursor(QPoint widgetPos)
{
    if (!m_controller || m_panning)
        return;
    const QPointF point = mapToDocument(widgetPos);
    switch (m_controller->tool()) {
    case Tool::Select: {
        const annotate::Document *doc = document();
        setCursor(doc && doc->itemAt(point, hitTolerance()) ? Qt::SizeAllCursor : Qt::ArrowCursor);
        break;
    }
    case Tool::Text:
        setCursor(Qt::IBeamCursor);
        break;
    case Tool::Crop:
        switch (m_crop.hitTest(floored(point), cropHandleTolerance())) {
        case RegionSelector::Handle::None:
            setCursor(Qt::CrossCursor);
            break;
        case RegionSelector::Handle::Inside:
            setCursor(Qt::SizeAllCursor);
            break;
        case RegionSelector::Handle::Top:
        case RegionSelector::Handle::Bottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case RegionSelector::Handle::Left:
        case RegionSelector::Handle::Right:
            setCursor(Qt::SizeHorCursor);
            break;
        case RegionSelector::Handle::TopRight:
        case RegionSelector::Handle::BottomLeft:
            setCursor(Qt::SizeBDiagCursor);
            break;
        case RegionSelector::Handle::TopLeft:
        case RegionSelector::Handle::BottomRight:
            setCursor(Qt::SizeFDiagCursor);
            break;
        }
        break;
    default:
        setCursor(Qt::CrossCursor);
        break;
    }
}

} // namespace capturo
