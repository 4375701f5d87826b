#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Driving the real program on the test's X server: running commands, finding windows, and
// reading what the program logged.
namespace capturo::test {

// Runs a program to its end (20 s at most); the exit code, or -1 when it did not finish.
int runProgram(const QString &program, const QStringList &arguments, QByteArray *output = nullptr);
// Runs capturo itself with the given arguments.
int runCapturo(const QStringList &arguments, QByteArray *output = nullptr);
void xdotool(const QStringList &arguments);
// Ids of the visible windows whose title matches the regular expression.
[[nodiscard]] QList<QByteArray> visibleWindows(const QString &titlePattern);
[[nodiscard]] bool windowVisible(const QString &titlePattern);
[[nodiscard]] QRect windowGeometry(const QByteArray &window);
// A press at one point, a move in two steps and a release at another, as a hand would.
void dragWithMouse(QPoint from, QPoint to);
// The program's log file under the test's private data folder.
[[nodiscard]] QString capturoLog();
[[nodiscard]] QByteArray clipboardContent(const QString &target);
// Records in the program's settings that the first-start welcome was seen, so that it does not
// open over what a test drives.
void markOnboardingDone();

} // namespace capturo::test
