#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>

// Driving the headless sway desktop that run-test.sh --display=wayland starts (the pointer also
// on the Plasma desktop of --display=plasma): its outputs,
// its windows, the pointer of its seat and a known picture on every output. A tool that fails
// fails the running test with its own words.
namespace capturo::test {

struct WaylandOutput
{
    QString name;   // HEADLESS-1 …
    QRect geometry; // logical, in the desktop's layout
    double scale = 1;
    QSize pixelSize; // the output's mode
};

struct WaylandWindow
{
    QString appId; // native clients; empty for XWayland ones
    QString title;
    QString x11Class; // XWayland clients
    QRect rect;       // logical
    bool visible = false;
    bool focused = false;
    bool fullscreen = false;
};

// Runs swaymsg; false, with the test failed and swaymsg's words in the message, when it fails.
[[nodiscard]] bool swaymsg(const QStringList &arguments, QByteArray *output = nullptr);
[[nodiscard]] QList<WaylandOutput> waylandOutputs();
[[nodiscard]] QList<WaylandWindow> waylandWindows();
// Waits until a visible window's app id, X11 class or title matches the regular expression.
[[nodiscard]] bool waitForWaylandWindow(const QString &pattern, int timeoutMs = 10000);
// Waits until every output shows its own visible window matching the expression (full-screen
// windows meant for one output each; sway shows a new window first on the focused output and
// only then moves it where it asked to be).
[[nodiscard]] bool waitForWaylandWindowOnEveryOutput(const QString &pattern, int timeoutMs = 10000);
// Waits until no window matches any more.
[[nodiscard]] bool waitForWaylandWindowGone(const QString &pattern, int timeoutMs = 10000);

// The seat's pointer (a virtual device, as sway does not send a window the moves of its own
// cursor commands while a button is held), in logical desktop coordinates. Each step has
// reached the window before the next one starts.
// A press, a move in two steps and a release, as a hand would.
[[nodiscard]] bool waylandDrag(QPointF from, QPointF to);
[[nodiscard]] bool waylandMove(QPointF to);
[[nodiscard]] bool waylandClick(QPointF at);
[[nodiscard]] bool waylandDoubleClick(QPointF at);
// A click of the secondary button.
[[nodiscard]] bool waylandRightClick(QPointF at);
// A press and release of a key (a Linux input code: 1 Escape, 28 Enter); Plasma only, where the
// seat's helper has a keyboard.
[[nodiscard]] bool waylandKey(int code);

// Each output shows four quadrants in colours of its own (drawn by swaybg at the output's native
// resolution), so that a capture that puts an output, or a part of one, in the wrong place
// shows the wrong colours. Waits until every output shows its picture.
[[nodiscard]] bool showQuadrantPatterns();
// Waits until no output shows its pattern any more where its quadrants' middles are: a window
// covers each one, and the compositor has drawn it there (a window sway has moved to another
// output gets that output's pointer positions right only from then on).
[[nodiscard]] bool waitForPatternsCovered(int timeoutMs = 10000);
// The colour of quadrant 0 (top left), 1 (top right), 2 (bottom left) or 3 (bottom right) of
// the output listed at `output`.
[[nodiscard]] QColor quadrantColour(int output, int quadrant);
// What the patterns show at a logical point; invalid outside every output.
[[nodiscard]] QColor patternColourAt(const QList<WaylandOutput> &outputs, QPointF point);
// Points well inside each quadrant and just inside its edges, where a misplaced or mis-scaled
// part of a capture shows first (logical, margin in logical pixels).
[[nodiscard]] QList<QPointF> patternProbePoints(const QList<WaylandOutput> &outputs,
                                                double margin = 4);
// One output as the compositor shows it now, at its native resolution (read with grim).
[[nodiscard]] QImage grimOutput(const QString &name);

} // namespace capturo::test
