#include "settings/StartAtLogin.h"

#include "core/ProductConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace capturo {

namespace {

// Quoting for the Exec key of a desktop entry: inside double quotes, the characters `"`,
// backquote, `$` and backslash are escaped with a backslash.
QString quotedExecArgument(const QString &argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A "%" would start a field code; it is written doubled.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString refused()
{
    return QCoreApplication::translate(
        "capturo", "Your desktop did not let Capturo change its startup entry.");
}

} // namespace

QString startAtLoginEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/") + QLatin1String(product::applicationId) +
           QStringLiteral(".desktop");
}

QString startAtLoginProgram()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty() && QFileInfo(appImage).isFile())
        return appImage;
    // The command users start, which hands over to a running instance, rather than the program
    // it starts behind it.
    const QString launcher = qEnvironmentVariable("CAPTURO_LAUNCHER");
    if (!launcher.isEmpty() && QFileInfo(launcher).isExecutable())
        return launcher;
    return QCoreApplication::applicationFilePath();
}

bool isStartAtLoginEnabled()
{
    return QFileInfo::exists(startAtLoginEntryPath());
}

bool setStartAtLogin(bool enabled, QString *error)
{
    const QString path = startAtLoginEntryPath();
    if (!enabled) {
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return true;
        if (error)
            *error = refused();
        return false;
    }

    const QString entry =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Capturo\n"
                       "Comment=Capture, annotate and share screenshots\n"
                       "Exec=%1 --background\n"
                       "Icon=%2\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(quotedExecArgument(startAtLoginProgram()), QLatin1String(product::applicationId));
    // Written whole or not at all, and always with the current path.
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(entry.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = refused();
        return false;
    }
    return true;
}

} // namespace capturo
