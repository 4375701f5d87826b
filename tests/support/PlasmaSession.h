#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Driving the headless Plasma desktop that run-test.sh --display=plasma starts: KWin's windows
// (listed by a KWin script), and the shortcut service KWin hosts (org.kde.kglobalaccel). The
// seat's pointer and keys are support/WaylandSession.h's. A tool that fails fails the running
// test with its own words.
namespace capturo::test {

struct PlasmaWindow
{
    QString caption;
    QString resourceClass;
    QRect rect; // the frame, in the desktop's logical coordinates
    bool fullScreen = false;
    bool active = false;
};

[[nodiscard]] QList<PlasmaWindow> plasmaWindows();
// Waits until a window's caption or resource class matches the regular expression.
[[nodiscard]] bool waitForPlasmaWindow(const QString &pattern, int timeoutMs = 10000);
[[nodiscard]] bool waitForPlasmaWindowGone(const QString &pattern, int timeoutMs = 10000);

// The shortcut groups the shortcut service knows, by their unique names.
[[nodiscard]] QStringList shortcutComponents();
// The keys of one shortcut of a group, as the service keeps them ("Meta+F9" …).
[[nodiscard]] QStringList shortcutKeys(const QString &component, const QString &shortcut);
// Sets a shortcut's keys as the desktop's shortcut settings do for the user.
[[nodiscard]] bool assignShortcutKeys(const QString &component, const QString &shortcut,
                                      const QStringList &keys);
// Triggers a shortcut of a group as its keys would.
[[nodiscard]] bool invokeShortcut(const QString &component, const QString &shortcut);

} // namespace capturo::test
