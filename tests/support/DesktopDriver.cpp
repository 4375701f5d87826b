#include "support/DesktopDriver.h"

#include "support/TestEnvironment.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace capturo::test {

int runProgram(const QString &program, const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

int runCapturo(const QStringList &arguments, QByteArray *output)
{
    return runProgram(capturoBinary(), arguments, output);
}

void xdotool(const QStringList &arguments)
{
    runProgram(QStringLiteral("xdotool"), arguments);
}

QList<QByteArray> visibleWindows(const QString &titlePattern)
{
    QByteArray out;
    runProgram(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                titlePattern},
               &out);
    out = out.trimmed();
    return out.isEmpty() ? QList<QByteArray>() : out.split('\n');
}

bool windowVisible(const QString &titlePattern)
{
    return !visibleWindows(titlePattern).isEmpty();
}

QRect windowGeometry(const QByteArray &window)
{
    QByteArray out;
    runProgram(QStringLiteral("xdotool"),
               {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"),
                QString::fromLatin1(window)},
               &out);
    QHash<QByteArray, int> values;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            values.insert(pair[0], pair[1].toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"),
                 values.value("HEIGHT"));
}

void dragWithMouse(QPoint from, QPoint to)
{
    const QPoint middle = (from + to) / 2;
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())});
    QTest::qWait(100);
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    xdotool(
        {QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())});
    xdotool({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
    QTest::qWait(100);
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QTest::qWait(100);
}

QString capturoLog()
{
    QFile file(qEnvironmentVariable("XDG_DATA_HOME") +
               QStringLiteral("/Ostrane/Capturo/logs/capturo.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray clipboardContent(const QString &target)
{
    QByteArray out;
    if (runProgram(QStringLiteral("xclip"),
                   {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                    target, QStringLiteral("-o")},
                   &out) != 0)
        return {};
    return out;
}

void markOnboardingDone()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                       QStringLiteral("Capturo"));
    settings.setValue(QStringLiteral("onboarding/done"), true);
    settings.sync();
}

} // namespace capturo::test
