#include "annotate/TextInput.h"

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

    const QColor contrast = contrastColor(style.color);
    const QColor text = style.filled ? contrast : style.color;
    const QColor background = style.filled ? style.color : QColor(0, 0, 0, 0);
    // The frame is drawn in event(): one dash colour alone vanishes on a picture of that colour.
    setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: 1px solid "
                                 "transparent; selection-background-color: rgb(59, 130, 246); }")
                      .arg(text.name(QColor::HexArgb), background.name(QColor::HexArgb)));
    applyTextFormat();
    updateSize();
}

void TextInput::applyTextFormat()
{
    // Typed text wears the contrasting outline the finished item has, so light text stays
    // readable on a light picture while it is typed. The outline is drawn over the glyphs'
    // edges here, so half of the item's width shows about as much of it outside them.
    if (m_formatting)
        return;
    m_formatting = true;
    QTextCharFormat format;
    if (m_style.filled)
        format.setTextOutline(QPen(Qt::NoPen));
    else
        format.setTextOutline(QPen(contrastColor(m_style.color),
                                   textOutlineWidth(m_style.size) * m_zoom / 2, Qt::SolidLine,
                                   Qt::RoundCap, Qt::RoundJoin));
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
        // Dark and light dashes in turn, so the frame shows on any picture.
        QPainter painter(this);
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
