#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QPointF>
#include <QString>

// Driving the headless GNOME desktop that run-test.sh --display=gnome starts: its keyboard and
// pointer through mutter's remote-desktop interface, pictures taken by the desktop's own
// screenshot tool, the shell's permission question and the permission it stores. A step that
// fails fails the running test with its own words.
namespace capturo::test {

// Empty when the test runs inside that desktop; otherwise what is missing.
[[nodiscard]] QString gnomeSessionProblem();

// The seat's keyboard and pointer, for as long as the object lives (the shell shows its
// screen-sharing indicator meanwhile). Each call has reached the compositor when it returns.
// Pointer positions are in the desktop's logical coordinates.
class GnomeInput
{
public:
    GnomeInput();
    ~GnomeInput();
    GnomeInput(const GnomeInput &) = delete;
    GnomeInput &operator=(const GnomeInput &) = delete;

    [[nodiscard]] bool isReady() const { return !m_session.isEmpty(); }
    // A press and a release of the key with that X keysym.
    [[nodiscard]] bool key(quint32 keysym);
    [[nodiscard]] bool moveTo(QPointF to);
    // A press, a move in two steps and a release, as a hand would.
    [[nodiscard]] bool drag(QPointF from, QPointF to);
    [[nodiscard]] bool click(QPointF at);
    [[nodiscard]] bool doubleClick(QPointF at);

private:
    [[nodiscard]] bool call(const QString &method, const QVariantList &arguments);
    [[nodiscard]] bool button(bool pressed);

    QDBusConnection m_bus;
    QString m_session;
    QPointF m_position;
};

// What the desktop's own screenshot tool takes of the whole screen now (the shell's Screenshot
// interface, as gnome-screenshot uses it); a null image, with the test failed, when it fails.
[[nodiscard]] QImage desktopScreenshot();
// Whether the shell's own question (its Access dialog, "Allow Applications to Take
// Screenshots?") is open: the shell then serves a request object for it.
[[nodiscard]] bool shellQuestionOpen();
[[nodiscard]] bool waitForShellQuestion(bool open, int timeoutMs = 10000);
// The screenshot permission the desktop stored for programs outside a sandbox: "yes", "no",
// or empty when there is none.
[[nodiscard]] QString storedScreenshotPermission();
// Whether the shell shows its Activities overview (it starts there).
[[nodiscard]] bool overviewActive();

} // namespace capturo::test
