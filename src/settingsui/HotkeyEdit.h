#pragma once

#include <QKeySequence>
#include <QKeySequenceEdit>

class QLineEdit;

namespace capturo {

// Records exactly one key combination: a global hotkey is a single chord, and a second
// press while recording starts over instead of building a multi-key sequence. While it has
// the focus it says that it is waiting for keys.
class HotkeyEdit : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit HotkeyEdit(QWidget *parent = nullptr);

    // The line edit that shows the chord or the cue, for tests and accessibility.
    [[nodiscard]] QLineEdit *display() const { return m_display; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QLineEdit *m_display = nullptr;
    bool m_recorded = false;
};

} // namespace capturo
