#include "settingsui/HotkeyEdit.h"

#include <QKeyEvent>

namespace capturo {

HotkeyEdit::HotkeyEdit(QWidget *parent)
    : QKeySequenceEdit(parent)
{
    setClearButtonEnabled(true);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    setMaximumSequenceLength(1);
#endif
}

void HotkeyEdit::keyPressEvent(QKeyEvent *event)
{
    QKeySequenceEdit::keyPressEvent(event);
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
