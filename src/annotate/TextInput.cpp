#include "annotate/TextInput.h"

#include "annotate/TextAnnotation.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>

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
    // Pasted text comes with formats of its own.
    connect(this, &QPlainTextEdit::textChanged, this, &TextInput::applyTextFormat);
}

void TextInput::applyStyle(const Style &style)
{
    m_style = style;
    QFont font = textFont(style);
    font.setPixelSize(std::max(1, int(std::lround(textPixelSize(style.size) * m_zoom))));
    setFont(font);

    // The editor's own glyphs stay invisible: the text is drawn in event() by the item it
    // becomes, outline and label box included, so typed and placed text look the same. The
    // selection tints that drawing rather than covering it.
    setStyleSheet(QStringLiteral("QPlainTextEdit { color: transparent; background: transparent; "
                                 "border: 1px solid transparent; selection-color: transparent; "
                                 "selection-background-color: rgba(59, 130, 246, 96); }"));
    const int room = margin();
    setViewportMargins(room, room, room, room);
    applyTextFormat();
    updateSize();
    moveToAnchor(m_anchor);
}

int TextInput::margin() const
{
    return int(std::ceil(TextAnnotation::margin(m_style) * m_zoom));
}

void TextInput::applyTextFormat()
{
    // Pasted text comes with colours and outlines of its own; only the drawn item may show.
    if (m_formatting)
        return;
    m_formatting = true;
    QTextCharFormat format;
    format.setForeground(Qt::transparent);
    format.setTextOutline(QPen(Qt::NoPen));
    QTextCursor everything(document());
    everything.select(QTextCursor::Document);
    everything.mergeCharFormat(format);
    mergeCurrentCharFormat(format);
    m_formatting = false;
}

bool TextInput::event(QEvent *event)
{
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        // Where the viewport's text starts: inside the frame and the room for the outline.
        painter.save();
        const int origin = 1 + margin();
        painter.translate(origin, origin);
        painter.scale(m_zoom, m_zoom);
        TextAnnotation(m_style, QPointF(), toPlainText()).paint(painter, Source());
        painter.restore();

        // Dark and light dashes in turn, so the frame shows on any picture.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(QColor(17, 24, 39), 1));
        painter.drawRect(frame);
        QPen light(Qt::white, 1, Qt::CustomDashLine);
        light.setDashPattern({3, 3});
        painter.setPen(light);
        painter.drawRect(frame);
    }
    return handled;
}

void TextInput::moveToAnchor(QPoint anchor)
{
    m_anchor = anchor;
    move(anchor.x() - 1 - margin(), anchor.y() - 1 - margin());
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
    const int room = 2 * margin();
    resize(int(std::ceil(width)) + 4 + room, height + 4 + room);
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
