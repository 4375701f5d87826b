#include "annotate/TextInput.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace capturo::annotate {

TextInput::TextInput(const Style &style, double zoom, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_style(style)
    , m_zoom(zoom > 0 ? zoom : 1.0)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setTabChangesFocus(true);
    viewport()->setCursor(Qt::IBeamCursor);
    document()->setDocumentMargin(0);
    setViewportMargins(0, 0, 0, 0);
    applyStyle(style);
    connect(this, &QPlainTextEdit::textChanged, this, &TextInput::updateSize);
}

void TextInput::applyStyle(const Style &style)
{
    m_style = style;
    QFont font = textFont(style);
    font.setPixelSize(std::max(1, int(std::lround(textPixelSize(style.size) * m_zoom))));
    setFont(font);

    const QColor contrast = contrastColor(style.color);
    const QColor text = style.filled ? contrast : style.color;
    const QColor background = style.filled ? style.color : QColor(0, 0, 0, 0);
    setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: %3px dashed "
                                 "%4; selection-background-color: rgb(59, 130, 246); }")
                      .arg(text.name(QColor::HexArgb), background.name(QColor::HexArgb))
                      .arg(1)
                      .arg(contrast.name(QColor::HexArgb)));
    updateSize();
}

void TextInput::moveToAnchor(QPoint anchor)
{
    m_anchor = anchor;
    move(anchor.x() - 1, anchor.y() - 1);
}

void TextInput::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(toPlainText());
}

void TextInput::updateSize()
{
    const QFontMetricsF metrics(font());
    const QStringList lines = toPlainText().split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    const double letter = metrics.horizontalAdvance(QStringLiteral("M"));
    double width = 4 * letter;
    for (const QString &line : lines)
        width = std::max(width, letter + metrics.horizontalAdvance(line));
    const int height = int(std::ceil(metrics.lineSpacing() * lines.size()));
    resize(int(std::ceil(width)) + 4, height + 4);
}

void TextInput::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Escape keeps what was typed: throwing text away on a stray key loses work.
    if (event->key() == Qt::Key_Escape || (enter && (event->modifiers() & Qt::ControlModifier))) {
        finish();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TextInput::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    // A menu or a dialog opened from the toolbar takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        finish();
}

} // namespace capturo::annotate
