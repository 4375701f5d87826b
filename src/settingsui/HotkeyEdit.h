#pragma once

#include <QKeySequenceEdit>

namespace capturo {

// Records exactly one key combination: a global hotkey is a single chord, and a second
// press while recording starts over instead of building a multi-key sequence.
class HotkeyEdit : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit HotkeyEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace capturo
