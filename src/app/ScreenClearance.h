#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

class QWindow;

namespace capturo {

// Knows whether any of the program's own windows (main window, editors, pins, menus, notices)
// can still be on the screen, so that a grab neither shows them nor waits when none was there.
// A window counts until the display server has unmapped it, and for a short settling time
// after that, because compositors fade windows out.
class ScreenClearance : public QObject
{
    Q_OBJECT

public:
    // `ignored` tells windows that stay on screen by design and belong in a capture (the tray
    // icon drawn as a window of its own).
    using WindowFilter = std::function<bool(const QWindow *)>;

    static constexpr int settleMs = 200;
    // A window the display server never reports unmapped holds the capture up this long.
    static constexpr int unmapLimitMs = 1000;

    explicit ScreenClearance(WindowFilter ignored, QObject *parent = nullptr);
    ~ScreenClearance() override;

    // Whether a window of ours is shown, not yet unmapped, or left the screen less than
    // settleMs ago.
    [[nodiscard]] bool ownWindowsOnScreen() const;

    // Calls `done` once, on a later turn of the event loop, when no window of ours is on the
    // screen and settleMs have passed since the last one left. A second call replaces the
    // first, whose `done` is dropped.
    void whenClear(std::function<void()> done);
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    [[nodiscard]] const QWindow *showingWindow() const;
    void check();
    void finish();

    WindowFilter m_ignored;
    QElapsedTimer m_sinceLastLeft;
    QElapsedTimer m_sinceWaitStarted;
    std::function<void()> m_done;
    QTimer m_settle;
    QTimer m_unmapLimit;
};

} // namespace capturo
