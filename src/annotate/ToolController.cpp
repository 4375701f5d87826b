#include "annotate/ToolController.h"

#include "annotate/Document.h"
#include "annotate/TextAnnotation.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QUndoStack>

namespace capturo::annotate {

namespace {

QRectF grown(const QRectF &rect, double margin)
{
    return rect.adjusted(-margin, -margin, margin, margin);
}

} // namespace

ToolController::ToolController(Document *document, QObject *parent)
    : QObject(parent)
    , m_document(document)
    , m_textStyle(m_style)
{
    if (!document)
        return;
    connect(document, &Document::itemRemoved, this, [this](const Annotation *item) {
        if (!item || item != m_selected)
            return;
        const QRectF area = selectionArea();
        m_selected = nullptr;
        Q_EMIT selectionChanged();
        Q_EMIT repaintNeeded(area);
    });
    // The document's items die with it, without itemRemoved; nothing may point at them after.
    connect(document, &QObject::destroyed, this, [this] {
        m_selected = nullptr;
        m_editItem.reset();
        m_editingText = false;
        m_pendingItem.reset();
        m_dragState = Idle;
    });
    connect(document, &Document::changed, this, [this](const QRectF &area) {
        if (!m_selected)
            return;
        Q_EMIT repaintNeeded(area.isNull() ? QRectF() : area.united(selectionArea()));
    });
}

ToolController::~ToolController() = default;

QRectF ToolController::selectionArea() const
{
    QRectF area;
    if (m_pendingItem)
        area = m_pendingItem->boundingRect();
    if (m_selected)
        area = area.united(grown(m_selected->boundingRect(), 4));
    return area;
}

void ToolController::select(Annotation *item)
{
    // Only items of the document can be selected; anything else could dangle.
    if (item && (!m_document || m_document->indexOf(item) < 0))
        item = nullptr;
    if (item == m_selected)
        return;
    const QRectF before = selectionArea();
    m_selected = item;
    Q_EMIT selectionChanged();
    Q_EMIT repaintNeeded(before.united(selectionArea()));
}

void ToolController::setTool(Tool tool)
{
    if (tool == m_tool)
        return;
    if (m_dragState == Creating) {
        const QRectF area = selectionArea();
        m_pendingItem.reset();
        m_dragState = Idle;
        Q_EMIT repaintNeeded(area);
    }
    m_tool = tool;
    if (tool != Tool::Select)
        select(nullptr);
    Q_EMIT toolChanged(tool);
}

void ToolController::setStyle(const Style &style)
{
    if (style == m_style)
        return;
    m_style = style;
    if (m_editingText)
        m_textStyle = style;
    if (m_document && m_selected && !m_editingText && m_selected->style != style) {
        std::shared_ptr<Annotation> restyled = m_selected->clone();
        restyled->style = style;
        Annotation *replacement = restyled.get();
        m_document->replace(m_selected, std::move(restyled));
        select(replacement);
    }
    Q_EMIT styleChanged(m_style);
}

bool ToolController::mousePress(QPointF point, Qt::KeyboardModifiers, double tolerance)
{
    if (m_editingText)
        return true;
    if (m_dragState != Idle || !m_document)
        return false;
    m_pressPoint = point;

    if (m_tool == Tool::Select) {
        Annotation *hit = m_document->itemAt(point, tolerance);
        select(hit);
        if (hit) {
            m_dragState = Moving;
            m_lastPoint = point;
            m_totalDelta = QPointF(0, 0);
        }
        return true;
    }

    if (m_tool == Tool::Text) {
        Annotation *hit = m_document->itemAt(point, tolerance);
        if (hit && hit->kind == Annotation::Text) {
            beginTextEdit(hit);
            return true;
        }
        m_editingText = true;
        m_editItem.reset();
        m_textTopLeft = QPointF(point.x() - 2, point.y() - 0.6 * textPixelSize(m_style.size));
        m_textStyle = m_style;
        select(nullptr);
        m_document->setHiddenItem(nullptr);
        Q_EMIT textEditRequested(m_textTopLeft, QString(), m_textStyle);
        return true;
    }

    if (!isDrawingTool(m_tool))
        return false;
    m_pendingItem = createAnnotation(m_tool, m_style, point, m_document->nextStepNumber());
    if (!m_pendingItem)
        return false;
    m_dragState = Creating;
    Q_EMIT repaintNeeded(m_pendingItem->boundingRect());
    return true;
}

void ToolController::beginTextEdit(Annotation *item)
{
    auto *text = static_cast<TextAnnotation *>(item);
    m_editingText = true;
    m_textTopLeft = text->topLeft;
    m_editItem = m_document->sharedItem(text);
    m_textStyle = text->style;
    select(nullptr);
    m_document->setHiddenItem(text);
    Q_EMIT textEditRequested(text->topLeft, text->text, text->style);
}

void ToolController::mouseMove(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (m_dragState == Creating && m_pendingItem) {
        const QRectF before = m_pendingItem->boundingRect();
        m_pendingItem->dragTo(m_pressPoint, point, modifiers);
        Q_EMIT repaintNeeded(before.united(m_pendingItem->boundingRect()));
    } else if (m_dragState == Moving && m_selected && m_document) {
        if (point == m_lastPoint)
            return;
        const QPointF delta = point - m_lastPoint;
        m_lastPoint = point;
        m_totalDelta += delta;
        const QRectF before = m_selected->boundingRect();
        m_selected->translate(delta);
        const QRectF area = before.united(m_selected->boundingRect());
        Q_EMIT m_document->changed(area);
        Q_EMIT repaintNeeded(grown(area, 3));
    }
}

void ToolController::mouseRelease(QPointF point, Qt::KeyboardModifiers modifiers)
{
    if (m_dragState == Idle)
        return;
    mouseMove(point, modifiers);
    const DragState finished = m_dragState;
    m_dragState = Idle;

    if (finished == Creating && m_pendingItem) {
        const QRectF area = m_pendingItem->boundingRect();
        std::unique_ptr<Annotation> item = std::move(m_pendingItem);
        if (!item->isEmpty() && m_document)
            m_document->add(std::move(item));
        Q_EMIT repaintNeeded(area);
    } else if (finished == Moving && m_selected && m_document) {
        if (m_totalDelta.x() != 0 || m_totalDelta.y() != 0)
            m_document->move(m_selected, m_totalDelta, true);
    }
}

bool ToolController::mouseDoubleClick(QPointF point, double tolerance)
{
    if (m_editingText || !m_document)
        return false;
    Annotation *hit = m_document->itemAt(point, tolerance);
    if (!hit || hit->kind != Annotation::Text)
        return false;
    beginTextEdit(hit);
    return true;
}

void ToolController::undoWhenIdle()
{
    if (m_dragState == Idle && m_document)
        m_document->undoStack()->undo();
}

void ToolController::redoWhenIdle()
{
    if (m_dragState == Idle && m_document)
        m_document->undoStack()->redo();
}

bool ToolController::keyPress(QKeyEvent *event)
{
    if (m_editingText || !event)
        return false;
    if (event->matches(QKeySequence::Undo)) {
        undoWhenIdle();
        return true;
    }
    if (event->matches(QKeySequence::Redo)) {
        redoWhenIdle();
        return true;
    }

    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Z && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) ||
        (key == Qt::Key_Y && modifiers == Qt::ControlModifier)) {
        redoWhenIdle();
        return true;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && m_selected) {
        deleteSelection();
        return true;
    }
    if (modifiers != Qt::NoModifier)
        return false;

    if (key >= Qt::Key_1 && key <= Qt::Key_5) {
        Style sized = m_style;
        sized.size = key - Qt::Key_1;
        setStyle(sized);
        return true;
    }
    if (key == Qt::Key_F) {
        Style toggled = m_style;
        toggled.filled = !toggled.filled;
        setStyle(toggled);
        return true;
    }
    for (const Tool candidate : std::as_const(m_tools)) {
        const QChar letter = toolShortcut(candidate);
        if (!letter.isNull() && key == letter.unicode()) {
            setTool(candidate);
            return true;
        }
    }
    return false;
}

void ToolController::deleteSelection()
{
    if (!m_selected || !m_document)
        return;
    Annotation *item = m_selected;
    select(nullptr);
    m_document->remove(item);
}

void ToolController::commitText(const QString &text)
{
    if (!m_editingText)
        return;
    m_editingText = false;
    std::shared_ptr<Annotation> edited = std::move(m_editItem);
    m_editItem.reset();
    if (!m_document)
        return;
    m_document->setHiddenItem(nullptr);
    const bool empty = text.trimmed().isEmpty();

    if (edited && m_document->indexOf(edited.get()) >= 0) {
        const auto &current = static_cast<const TextAnnotation &>(*edited);
        if (empty)
            m_document->remove(edited.get());
        else if (text != current.text || m_textStyle != current.style)
            m_document->replace(
                edited.get(), std::make_shared<TextAnnotation>(m_textStyle, current.topLeft, text));
        return;
    }
    // Also reached when the edited item was undone away while its text was typed:
    // the typed text is kept as a new item rather than silently dropped.
    const QPointF topLeft =
        edited ? static_cast<const TextAnnotation &>(*edited).topLeft : m_textTopLeft;
    if (!empty)
        m_document->add(std::make_shared<TextAnnotation>(m_textStyle, topLeft, text));
}

void ToolController::paint(QPainter &painter) const
{
    if (m_pendingItem && m_document)
        m_pendingItem->paint(painter, m_document->source());
    if (m_selected) {
        painter.save();
        QPen pen(QColor(59, 130, 246), 1, Qt::DashLine);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(grown(m_selected->boundingRect(), 2));
        painter.restore();
    }
}

} // namespace capturo::annotate
