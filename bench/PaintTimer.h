#pragma once

#include "support/FakeInput.h"
#include "support/WindowPaintWatcher.h"

#include <QStringList>

#include <optional>
#include <string>

class QProcess;

namespace capturo::bench {

// Times a program from its start until a window of its own is painted, as seen from outside and
// the same way for every program: the first X DAMAGE report after the window's map that covers
// nearly all of it (WindowPaintWatcher), read as it arrives. Keys and the pointer go through
// XTEST, as a user's would.
class PaintTimer
{
public:
    using Watcher = test::WindowPaintWatcher;
    using Match = Watcher::Match;

    PaintTimer();

    // Empty when the X server has what the timer needs; otherwise what it lacks.
    [[nodiscard]] std::string problem() const;

    // A window that the window manager manages, with this title.
    [[nodiscard]] static Match managed(std::string title);

    // Starts `program` and returns the milliseconds until a window that `match` takes was
    // painted after a map seen from the start on; nothing when none was within `timeoutMs`.
    std::optional<double> untilPainted(QProcess &process, const QString &program,
                                       const QStringList &arguments, const Match &match,
                                       int timeoutMs = 15000);
    // Escape once the window has the keyboard, as a user ends a capture, then the window's
    // unmap; false when it never had the keyboard or stayed.
    bool closeWithEscape(const Match &match, int timeoutMs = 5000);

    [[nodiscard]] Watcher &watcher() { return m_watcher; }
    [[nodiscard]] test::FakeInput &input() { return m_input; }

private:
    Watcher m_watcher{Watcher::Purpose::Timing};
    test::FakeInput m_input;
};

} // namespace capturo::bench
