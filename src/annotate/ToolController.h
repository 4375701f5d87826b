#pragma once

#include "annotate/Annotation.h"
#include "annotate/Style.h"
#include "annotate/Tool.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>

#include <memory>

class QKeyEvent;
class QPainter;

namespace capturo::annotate {

class Document;

// Turns pointer and key input, already in document coordinates, into changes of one
// document. It has no widget: the canvas or overlay forwards input and repaints what it
// reports.
class ToolController : public QObject
{
    Q_OBJECT

public:
    enum DragState
    {
        Idle = 0,
        Creating = 1,
        Moving = 2,
    };
    Q_ENUM(DragState)

    explicit ToolController(Document *document, QObject *parent = nullptr);
    ~ToolController() override;

    [[nodiscard]] Document *document() const { return m_document; }
    void setTools(const QList<Tool> &tools) { m_tools = tools; }
    [[nodiscard]] QList<Tool> tools() const { return m_tools; }
    [[nodiscard]] Tool tool() const { return m_tool; }
    void setTool(Tool tool);
    [[nodiscard]] Style style() const { return m_style; }
    void setStyle(const Style &style);
    [[nodiscard]] Annotation *selectedItem() const { return m_selected; }
    void select(Annotation *item);
    [[nodiscard]] bool isEditingText() const { return m_editingText; }
    [[nodiscard]] DragState dragState() const { return m_dragState; }
    [[nodiscard]] const Annotation *pendingItem() const { return m_pendingItem.get(); }

    bool mousePress(QPointF point, Qt::KeyboardModifiers modifiers, double tolerance);
    void mouseMove(QPointF point, Qt::KeyboardModifiers modifiers);
    void mouseRelease(QPointF point, Qt::KeyboardModifiers modifiers);
    bool mouseDoubleClick(QPointF point, double tolerance);
    bool keyPress(QKeyEvent *event);

    void deleteSelection();
    void commitText(const QString &text);
    // The layer above the document: the item being dragged out and the selection frame.
    void paint(QPainter &painter) const;
    [[nodiscard]] QRectF selectionArea() const;

Q_SIGNALS:
    void toolChanged(capturo::annotate::Tool tool);
    void styleChanged(const capturo::annotate::Style &style);
    void selectionChanged();
    // Document coordinates; a null rectangle means everything.
    void repaintNeeded(const QRectF &area);
    void textEditRequested(QPointF topLeft, const QString &text,
                           const capturo::annotate::Style &style);

private:
    void beginTextEdit(Annotation *item);
    void redoWhenIdle();
    void undoWhenIdle();

    QPointer<Document> m_document;
    QList<Tool> m_tools;
    Tool m_tool = Tool::AdjustSelection;
    Style m_style;
    DragState m_dragState = Idle;
    std::unique_ptr<Annotation> m_pendingItem;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    QPointF m_totalDelta;
    // Cleared through the document's itemRemoved before the item can go away.
    Annotation *m_selected = nullptr;
    bool m_editingText = false;
    // Held so that an undo while the text is typed cannot leave this dangling.
    std::shared_ptr<Annotation> m_editItem;
    QPointF m_textTopLeft;
    Style m_textStyle;
};

} // namespace capturo::annotate
