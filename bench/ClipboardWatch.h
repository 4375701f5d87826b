#pragma once

#include "BenchClock.h"

#include <QString>

#include <optional>

namespace capturo::bench {

// Text another program puts on the clipboard, as a paste would read it. Qt hears of every change
// of the clipboard's owner (XFixes) and the text is read at once, so nothing is looked at
// between changes.
class ClipboardWatch
{
public:
    struct Seen
    {
        Clock::time_point owned;    // another program took the clipboard
        Clock::time_point readable; // a paste then gave the text
        QString text;
    };

    // Takes the clipboard with a text of this process's own, so that the next owner is new.
    static void clear();
    // The first text starting with `prefix` other than `previous`, or nothing within `timeoutMs`.
    [[nodiscard]] static std::optional<Seen> waitForText(const QString &prefix,
                                                         const QString &previous, int timeoutMs);
};

} // namespace capturo::bench
