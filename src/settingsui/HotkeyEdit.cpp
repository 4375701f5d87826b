#include "settingsui/HotkeyEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

namespace capturo {

HotkeyEdit::HotkeyEdit(QWidget *parent)
    : QKeySequenceEdit(parent)
    , m_display(findChild<QLineEdit *>())
{
    setClearButtonEnabled(true);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    setMaximumSequenceLength(1);
#endif
}

void HotkeyEdit::focusInEvent(QFocusEvent *event)
{
    QKeySequenceEdit::focusInEvent(event);
    m_recorded = false;
    // The chord stays set until a new one is pressed; only the display makes room for the cue.
    // The edit takes an emptied display for the clear button, so it must not hear of this.
    if (m_display) {
        const QSignalBlocker quiet(m_display);
        m_display->clear();
    }
}

void HotkeyEdit::focusOutEvent(QFocusEvent *event)
{
    QKeySequenceEdit::focusOutEvent(event);
    if (m_display && !m_recorded) {
        const QSignalBlocker quiet(m_display);
        m_display->setText(keySequence().toString(QKeySequence::NativeText));
    }
}

void HotkeyEdit::keyPressEvent(QKeyEvent *event)
{
    QKeySequenceEdit::keyPressEvent(event);
    m_recorded = !keySequence().isEmpty();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Before Qt 6.5 the edit waits a second for more chords. Setting the sequence again ends
    // the recording, so the next press replaces the chord instead of extending it.
    const QKeySequence recorded = keySequence();
    if (recorded.isEmpty())
        return;
    const QKeySequence single(recorded[0]);
    clear();
    setKeySequence(single);
    Q_EMIT editingFinished();
#endif
}

} // namespace capturo
