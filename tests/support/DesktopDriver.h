#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Driving the real program on the test's X server: running commands, finding windows, and
// reading what the program logged. A tool that fails (xdotool without a display, a crash)
// fails the running test with its own words: an answer such as "no such window" must never
// stand for "could not look".
namespace capturo::test {

// Runs a program to its end (20 s at most); the exit code, -1 when it did not finish, -2 when
// it crashed or could not start.
int runProgram(const QString &program, const QStringList &arguments, QByteArray *output = nullptr,
               QByteArray *errors = nullptr);
// Runs capturo itself with the given arguments.
int runCapturo(const QStringList &arguments, QByteArray *output = nullptr);
// Runs xdotool; false, with the test failed and xdotool's words in the message, when it failed.
[[nodiscard]] bool xdotool(const QStringList &arguments);
// Runs another tool (wmctrl, xrandr …) the same way.
[[nodiscard]] bool runTool(const QString &program, const QStringList &arguments);
// Ids of the visible windows whose title matches the regular expression.
[[nodiscard]] QList<QByteArray> visibleWindows(const QString &titlePattern);
[[nodiscard]] QList<QByteArray> visibleWindowsOfClass(const QString &classPattern);
[[nodiscard]] bool windowVisible(const QString &titlePattern);
[[nodiscard]] QRect windowGeometry(const QByteArray &window);
// Asks the window manager to close the visible windows whose title matches, as their close
// button would; false when there is none.
[[nodiscard]] bool closeWindows(const QString &titlePattern);
// A press at one point, a move in two steps and a release at another, as a hand would; each
// step reaches the X server before the next.
[[nodiscard]] bool dragWithMouse(QPoint from, QPoint to);
// The program's log file under the test's private data folder.
[[nodiscard]] QString capturoLog();
// Waits until the log holds `text` more often than `countBefore` times.
[[nodiscard]] bool waitForLog(const QString &text, int countBefore, int timeoutMs = 10000);
[[nodiscard]] QByteArray clipboardContent(const QString &target);
// The PNG files in a folder, by name.
[[nodiscard]] QStringList pngFiles(const QString &folder);
// The PNG that is in the folder now but was not in `before`, once it appears; empty after the
// time-out. Names cannot tell which is new: two shots in one second are "… .png" and
// "… (2).png", which sorts first.
[[nodiscard]] QString waitForNewPng(const QString &folder, const QStringList &before,
                                    int timeoutMs = 15000);
// Records in the program's settings that the first-start welcome was seen, so that it does not
// open over what a test drives.
void markOnboardingDone();
// Settings for a test that captures to files: the welcome seen, shots saved into
// <test root>/shots, no upload and no image on the clipboard. Returns the shots folder.
[[nodiscard]] QString saveShotsLocally();

} // namespace capturo::test
