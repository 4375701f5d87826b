#include "annotate/AnnotationToolbar.h"

#include "annotate/AnnotationIcons.h"
#include "annotate/Document.h"
#include "annotate/ToolController.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QFrame>
#include <QKeySequence>
#include <QToolButton>
#include <QUndoStack>

namespace capturo::annotate {

namespace {

QString withShortcut(const QString &text, const QString &shortcut)
{
    return shortcut.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, shortcut);
}

QString nativeText(QKeySequence::StandardKey key)
{
    return QKeySequence(key).toString(QKeySequence::NativeText);
}

} // namespace

AnnotationToolbar::AnnotationToolbar(ToolController *controller, const QList<Tool> &tools,
                                     bool usePalette, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_usePalette(usePalette)
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);

    auto *firstRow = new QHBoxLayout;
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(1);
    rows->addLayout(firstRow);

    for (const Tool tool : tools) {
        const QChar letter = toolShortcut(tool);
        QToolButton *button = makeButton(
            toolIcon(tool, iconColor()),
            withShortcut(toolLabel(tool), letter.isNull() ? QString() : QString(letter)), true);
        connect(button, &QToolButton::clicked, this,
                [this, tool](bool checked) { toolClicked(tool, checked); });
        m_toolButtons.insert(tool, button);
        firstRow->addWidget(button);
    }
    firstRow->addWidget(makeSeparator());

    m_colorAndSizeButton = makeButton(QIcon(), tr("Colour and size"), true);
    connect(m_colorAndSizeButton, &QToolButton::clicked, this, &AnnotationToolbar::toggleColorRow);
    firstRow->addWidget(m_colorAndSizeButton);

    m_fillButton =
        makeButton(glyphIcon(Glyph::Fill, iconColor()),
                   withShortcut(tr("Filled shapes and text labels"), QStringLiteral("F")), true);
    connect(m_fillButton, &QToolButton::clicked, this, [this](bool checked) {
        if (!m_controller)
            return;
        Style style = m_controller->style();
        style.filled = checked;
        m_controller->setStyle(style);
    });
    firstRow->addWidget(m_fillButton);
    firstRow->addWidget(makeSeparator());

    m_undoButton = makeButton(glyphIcon(Glyph::Undo, iconColor()),
                              withShortcut(tr("Undo"), nativeText(QKeySequence::Undo)), false);
    m_redoButton = makeButton(glyphIcon(Glyph::Redo, iconColor()),
                              withShortcut(tr("Redo"), nativeText(QKeySequence::Redo)), false);
    firstRow->addWidget(m_undoButton);
    firstRow->addWidget(m_redoButton);
    firstRow->addStretch();

    if (controller && controller->document()) {
        QUndoStack *stack = controller->document()->undoStack();
        connect(m_undoButton, &QToolButton::clicked, stack, &QUndoStack::undo);
        connect(m_redoButton, &QToolButton::clicked, stack, &QUndoStack::redo);
        connect(stack, &QUndoStack::canUndoChanged, m_undoButton, &QToolButton::setEnabled);
        connect(stack, &QUndoStack::canRedoChanged, m_redoButton, &QToolButton::setEnabled);
        m_undoButton->setEnabled(stack->canUndo());
        m_redoButton->setEnabled(stack->canRedo());
    } else {
        m_undoButton->setEnabled(false);
        m_redoButton->setEnabled(false);
    }

    m_colorRow = new QWidget(this);
    auto *secondRow = new QHBoxLayout(m_colorRow);
    secondRow->setContentsMargins(0, 0, 0, 0);
    secondRow->setSpacing(1);
    const std::pair<QColor, QString> palette[] = {
        {QColor(239, 68, 68), tr("Red")},    {QColor(249, 115, 22), tr("Orange")},
        {QColor(234, 179, 8), tr("Yellow")}, {QColor(34, 197, 94), tr("Green")},
        {QColor(59, 130, 246), tr("Blue")},  {QColor(168, 85, 247), tr("Purple")},
        {QColor(17, 24, 39), tr("Black")},   {QColor(255, 255, 255), tr("White")},
    };
    for (const auto &[color, name] : palette) {
        QToolButton *button = makeButton(colorIcon(color, swatchOutline()), name, true);
        connect(button, &QToolButton::clicked, this, [this, color = color] {
            if (!m_controller)
                return;
            Style style = m_controller->style();
            style.color = color;
            m_controller->setStyle(style);
        });
        m_colorButtons.append({color, button});
        secondRow->addWidget(button);
    }
    if (m_usePalette) {
        m_otherColorButton =
            makeButton(glyphIcon(Glyph::Ring, iconColor()), tr("Other colour…"), false);
        connect(m_otherColorButton, &QToolButton::clicked, this,
                &AnnotationToolbar::chooseOtherColor);
        secondRow->addWidget(m_otherColorButton);
    }
    secondRow->addWidget(makeSeparator());
    for (int size = 0; size < 5; ++size) {
        QToolButton *button =
            makeButton(sizeIcon(size, iconColor()),
                       withShortcut(tr("Size %1").arg(size + 1), QString::number(size + 1)), true);
        connect(button, &QToolButton::clicked, this, [this, size] {
            if (!m_controller)
                return;
            Style style = m_controller->style();
            style.size = size;
            m_controller->setStyle(style);
        });
        m_sizeButtons.append(button);
        secondRow->addWidget(button);
    }
    secondRow->addStretch();
    rows->addWidget(m_colorRow);
    m_colorRow->hide();

    if (controller) {
        connect(controller, &ToolController::toolChanged, this, &AnnotationToolbar::syncTool);
        connect(controller, &ToolController::styleChanged, this, &AnnotationToolbar::syncStyle);
    }
    syncTool();
    syncStyle();
}

AnnotationToolbar::~AnnotationToolbar() = default;

QToolButton *AnnotationToolbar::makeButton(const QIcon &icon, const QString &toolTip,
                                           bool checkable)
{
    auto *button = new QToolButton(this);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCheckable(checkable);
    button->setProperty("iconButton", true);
    // The canvas or an open text input keeps the keyboard while the toolbar is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidget *AnnotationToolbar::makeSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    if (!m_usePalette) {
        line->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 40);"));
        line->setFixedWidth(9);
    }
    return line;
}

QColor AnnotationToolbar::iconColor() const
{
    return m_usePalette ? palette().color(QPalette::ButtonText) : QColor(Qt::white);
}

QColor AnnotationToolbar::swatchOutline() const
{
    return m_usePalette ? palette().color(QPalette::Mid) : QColor(255, 255, 255, 140);
}

QColor AnnotationToolbar::currentColorOutline() const
{
    return m_usePalette ? palette().color(QPalette::Dark) : QColor(255, 255, 255, 200);
}

void AnnotationToolbar::toolClicked(Tool tool, bool checked)
{
    if (!m_controller)
        return;
    if (checked) {
        m_controller->setTool(tool);
    } else if (allowNoTool) {
        m_controller->setTool(Tool::AdjustSelection);
    } else if (QToolButton *button = m_toolButtons.value(tool)) {
        button->setChecked(true);
    }
    syncTool();
}

void AnnotationToolbar::toggleColorRow()
{
    m_colorRow->setVisible(m_colorRow->isHidden());
    m_colorAndSizeButton->setChecked(!m_colorRow->isHidden());
    adjustSize();
    Q_EMIT resized();
}

void AnnotationToolbar::chooseOtherColor()
{
    if (!m_controller)
        return;
    const QColor chosen =
        QColorDialog::getColor(m_controller->style().color, window(), tr("Annotation Colour"));
    if (!chosen.isValid() || !m_controller)
        return;
    Style style = m_controller->style();
    style.color = chosen;
    m_controller->setStyle(style);
}

void AnnotationToolbar::syncTool()
{
    const Tool current = m_controller ? m_controller->tool() : Tool::AdjustSelection;
    for (auto it = m_toolButtons.cbegin(); it != m_toolButtons.cend(); ++it)
        it.value()->setChecked(it.key() == current);
}

void AnnotationToolbar::syncStyle()
{
    const Style style = m_controller ? m_controller->style() : Style();
    m_colorAndSizeButton->setIcon(colorIcon(style.color, currentColorOutline()));
    m_fillButton->setChecked(style.filled);
    for (const auto &[color, button] : std::as_const(m_colorButtons))
        button->setChecked(color.rgb() == style.color.rgb());
    for (int size = 0; size < m_sizeButtons.size(); ++size)
        m_sizeButtons.at(size)->setChecked(size == clampedSize(style.size));
}

} // namespace capturo::annotate
