#pragma once

#include <QKeySequence>
#include <QString>

namespace capturo {

// A key combination in the form desktops exchange shortcuts in: modifiers CTRL, ALT, SHIFT
// and LOGO and an xkbcommon key name, joined by "+" ("CTRL+SHIFT+a", "Print"). Only the
// first combination of the sequence counts; empty when there is none or its key has no name.
[[nodiscard]] QString shortcutTrigger(const QKeySequence &sequence);

} // namespace capturo
