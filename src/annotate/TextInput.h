#pragma once

#include "annotate/Style.h"

#include <QPlainTextEdit>
#include <QPoint>

namespace capturo::annotate {

// The borderless editor shown over the picture while a text item is typed. It draws the text
// as the item it becomes draws itself, so nothing changes when it is placed, and reports the
// final text exactly once.
class TextInput : public QPlainTextEdit
{
    Q_OBJECT

public:
    TextInput(const Style &style, double zoom, QWidget *parent = nullptr);

    void applyStyle(const capturo::annotate::Style &style);
    // The text inside the one-pixel frame starts exactly at the anchor.
    void moveToAnchor(QPoint anchor);
    void finish();

    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] double zoom() const { return m_zoom; }
    [[nodiscard]] QPoint anchor() const { return m_anchor; }
    [[nodiscard]] bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateSize();
    void applyTextFormat();
    // The room around the text for the item's outline or label box, in widget pixels.
    [[nodiscard]] int margin() const;

    Style m_style;
    double m_zoom;
    QPoint m_anchor;
    bool m_finished = false;
    bool m_formatting = false;
};

} // namespace capturo::annotate
