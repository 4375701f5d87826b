#pragma once

#include "annotate/Style.h"
#include "annotate/Tool.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

class QToolButton;

namespace capturo::annotate {

class ToolController;

// Tool, colour, size, fill, undo and redo buttons driving one tool controller. The buttons
// only mirror the controller; they hold no state of their own.
class AnnotationToolbar : public QWidget
{
    Q_OBJECT

public:
    AnnotationToolbar(ToolController *controller, const QList<Tool> &tools, bool usePalette,
                      QWidget *parent = nullptr);
    ~AnnotationToolbar() override;

    // When set, clicking the current tool again returns to adjusting the selection.
    bool allowNoTool = false;

    [[nodiscard]] QToolButton *toolButton(Tool tool) const { return m_toolButtons.value(tool); }
    [[nodiscard]] const QList<std::pair<QColor, QToolButton *>> &colorButtons() const
    {
        return m_colorButtons;
    }
    [[nodiscard]] const QList<QToolButton *> &sizeButtons() const { return m_sizeButtons; }
    [[nodiscard]] QToolButton *colorAndSizeButton() const { return m_colorAndSizeButton; }
    [[nodiscard]] QToolButton *fillButton() const { return m_fillButton; }
    [[nodiscard]] QToolButton *otherColorButton() const { return m_otherColorButton; }
    [[nodiscard]] QToolButton *undoButton() const { return m_undoButton; }
    [[nodiscard]] QToolButton *redoButton() const { return m_redoButton; }
    [[nodiscard]] QWidget *colorRow() const { return m_colorRow; }

Q_SIGNALS:
    // The second row was shown or hidden; a host that places the toolbar itself moves it.
    void resized();

private:
    QToolButton *makeButton(const QIcon &icon, const QString &toolTip, bool checkable);
    QWidget *makeSeparator();
    void toolClicked(Tool tool, bool checked);
    void toggleColorRow();
    void chooseOtherColor();
    void syncTool();
    void syncStyle();
    [[nodiscard]] QColor iconColor() const;
    [[nodiscard]] QColor swatchOutline() const;
    [[nodiscard]] QColor currentColorOutline() const;

    QPointer<ToolController> m_controller;
    bool m_usePalette;
    QHash<Tool, QToolButton *> m_toolButtons;
    QList<std::pair<QColor, QToolButton *>> m_colorButtons;
    QList<QToolButton *> m_sizeButtons;
    QToolButton *m_colorAndSizeButton = nullptr;
    QToolButton *m_fillButton = nullptr;
    QToolButton *m_otherColorButton = nullptr;
    QToolButton *m_undoButton = nullptr;
    QToolButton *m_redoButton = nullptr;
    QWidget *m_colorRow = nullptr;
};

} // namespace capturo::annotate
