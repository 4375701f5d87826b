#include "support/DesktopDriver.h"

#include "support/FakeInput.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace capturo::test {

namespace {

// Once per test function is enough: the first message names the cause, and helpers polled by
// QTRY_* would otherwise repeat it on every round.
void failTest(const QString &message)
{
    if (!QTest::currentTestFailed())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

QString describe(const QString &program, const QStringList &arguments, int code,
                 const QByteArray &errors)
{
    const QString outcome = code == -1   ? QStringLiteral("did not finish within 20 s")
                            : code == -2 ? QStringLiteral("crashed or could not start")
                                         : QStringLiteral("exited with %1").arg(code);
    return QStringLiteral("`%1 %2` %3: %4")
        .arg(program, arguments.join(QLatin1Char(' ')), outcome,
             QString::fromLocal8Bit(errors.trimmed()));
}

QList<QByteArray> searchVisible(const QString &field, const QString &pattern)
{
    const QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible"), field,
                                pattern};
    QByteArray out;
    QByteArray errors;
    int code = 0;
    // The search walks the whole window tree; a window that goes away meanwhile makes it fail
    // with BadWindow, and only another walk can tell.
    for (int attempt = 0; attempt < 5; ++attempt) {
        code = runProgram(QStringLiteral("xdotool"), arguments, &out, &errors);
        if (!errors.contains("BadWindow"))
            break;
    }
    out = out.trimmed();
    // A search that finds nothing exits with 1 and says nothing; anything else is a failure.
    if (code == 1 && out.isEmpty() && errors.trimmed().isEmpty())
        return {};
    if (code != 0) {
        failTest(describe(QStringLiteral("xdotool"), arguments, code, errors));
        return {};
    }
    return out.split('\n');
}

} // namespace

int runProgram(const QString &program, const QStringList &arguments, QByteArray *output,
               QByteArray *errors)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return process.error() == QProcess::FailedToStart ? -2 : -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (errors)
        *errors = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

int runCapturo(const QStringList &arguments, QByteArray *output)
{
    return runProgram(capturoBinary(), arguments, output);
}

bool runTool(const QString &program, const QStringList &arguments)
{
    QByteArray errors;
    const int code = runProgram(program, arguments, nullptr, &errors);
    if (code == 0)
        return true;
    failTest(describe(program, arguments, code, errors));
    return false;
}

bool xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

QList<QByteArray> visibleWindows(const QString &titlePattern)
{
    return searchVisible(QStringLiteral("--name"), titlePattern);
}

QList<QByteArray> visibleWindowsOfClass(const QString &classPattern)
{
    return searchVisible(QStringLiteral("--class"), classPattern);
}

bool windowVisible(const QString &titlePattern)
{
    return !visibleWindows(titlePattern).isEmpty();
}

QRect windowGeometry(const QByteArray &window)
{
    const QStringList arguments{QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                                QString::fromLatin1(window)};
    QByteArray out;
    QByteArray errors;
    const int code = runProgram(QStringLiteral("xdotool"), arguments, &out, &errors);
    QHash<QByteArray, int> values;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            values.insert(pair[0], pair[1].toInt());
    }
    if (code != 0 || !values.contains("WIDTH") || !values.contains("HEIGHT")) {
        failTest(describe(QStringLiteral("xdotool"), arguments, code, errors));
        return {};
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"),
                 values.value("HEIGHT"));
}

bool closeWindows(const QString &titlePattern)
{
    const QList<QByteArray> windows = visibleWindows(titlePattern);
    if (windows.isEmpty()) {
        failTest(QStringLiteral("no visible window matches %1 to close").arg(titlePattern));
        return false;
    }
    // By id: a title looked up in the window manager's list could miss a window it has only
    // just taken on.
    for (const QByteArray &window : windows) {
        if (!runTool(QStringLiteral("wmctrl"),
                     {QStringLiteral("-i"), QStringLiteral("-c"), QString::fromLatin1(window)}))
            return false;
    }
    return true;
}

bool dragWithMouse(QPoint from, QPoint to)
{
    FakeInput input;
    if (!input.problem().empty()) {
        failTest(QString::fromStdString(input.problem()));
        return false;
    }
    const QPoint middle = (from + to) / 2;
    input.movePointer(from.x(), from.y());
    input.button(true);
    input.movePointer(middle.x(), middle.y());
    input.movePointer(to.x(), to.y());
    input.button(false);
    return true;
}

QString capturoLog()
{
    QFile file(qEnvironmentVariable("XDG_DATA_HOME") +
               QStringLiteral("/Ostrane/Capturo/logs/capturo.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitForLog(const QString &text, int countBefore, int timeoutMs)
{
    return QTest::qWaitFor([&] { return capturoLog().count(text) > countBefore; }, timeoutMs);
}

QByteArray clipboardContent(const QString &target)
{
    const QStringList arguments{QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                QStringLiteral("-t"), target, QStringLiteral("-o")};
    QByteArray out;
    QByteArray errors;
    const int code = runProgram(QStringLiteral("xclip"), arguments, &out, &errors);
    // xclip exits with 1 while nobody offers that target yet: an answer, not a failure.
    if (code < 0)
        failTest(describe(QStringLiteral("xclip"), arguments, code, errors));
    return code == 0 ? out : QByteArray();
}

void markOnboardingDone()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                       QStringLiteral("Capturo"));
    settings.setValue(QStringLiteral("onboarding/done"), true);
    settings.sync();
}

QString saveShotsLocally()
{
    markOnboardingDone();
    const QString shots = testRoot() + QStringLiteral("/shots");
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                       QStringLiteral("Capturo"));
    settings.setValue(QStringLiteral("schemaVersion"), 1);
    settings.setValue(QStringLiteral("capture/saveDirectory"), shots);
    settings.setValue(QStringLiteral("capture/uploadAfterCapture"), false);
    settings.setValue(QStringLiteral("capture/copyImageToClipboard"), false);
    settings.sync();
    return shots;
}

QStringList pngFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

QString waitForNewPng(const QString &folder, const QStringList &before, int timeoutMs)
{
    QString added;
    // The program saves through QSaveFile: a PNG that has its name is complete.
    (void)QTest::qWaitFor(
        [&] {
            for (const QString &name : pngFiles(folder)) {
                if (!before.contains(name))
                    added = name;
            }
            return !added.isEmpty();
        },
        timeoutMs);
    return added;
}

} // namespace capturo::test
