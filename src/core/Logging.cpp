#include "core/Logging.h"

#include "core/ProductConstants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace capturo {

namespace {

constexpr qint64 rotationThreshold = 1048576;

// Qt may log from any thread, so the file and the handler chain live behind one mutex.
struct LogState
{
    QMutex mutex;
    QFile *file = nullptr;
    QtMessageHandler previous = nullptr;
};

LogState &state()
{
    static LogState instance;
    return instance;
}

char levelLetter(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 'D';
    case QtWarningMsg:
        return 'W';
    case QtCriticalMsg:
        return 'E';
    case QtFatalMsg:
        return 'F';
    case QtInfoMsg:
        return 'I';
    }
    return '?';
}

void writeToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogState &s = state();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        if (s.file) {
            const QString category = context.category && *context.category
                                         ? QString::fromUtf8(context.category)
                                         : QStringLiteral("default");
            // Category and message are appended, never passed through arg(), so a "%"
            // in either is written exactly as it came.
            const QString line =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                QLatin1Char(' ') + QLatin1Char(levelLetter(type)) + QLatin1Char(' ') + category +
                QStringLiteral(": ") + message + QLatin1Char('\n');
            s.file->write(line.toUtf8());
            s.file->flush();
        }
        previous = s.previous;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

QString logDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/logs");
}

QString logFilePath()
{
    return logDirectory() + QStringLiteral("/capturo.log");
}

void startFileLogging()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.file)
        return;

    QDir().mkpath(logDirectory());
    const QString path = logFilePath();
    const QFileInfo info(path);
    if (info.exists() && info.size() > rotationThreshold) {
        const QString previousLog = path + QStringLiteral(".1");
        QFile::remove(previousLog);
        QFile::rename(path, previousLog);
    }

    auto *file = new QFile(path);
    if (!file->open(QIODevice::Append | QIODevice::Text)) {
        delete file;
        return;
    }
    const QString startLine = QStringLiteral("--- Capturo %1 started (pid %2) ---\n")
                                  .arg(QLatin1String(product::applicationVersion))
                                  .arg(QCoreApplication::applicationPid());
    file->write(startLine.toUtf8());
    file->flush();
    s.file = file;
    s.previous = qInstallMessageHandler(writeToLog);
}

} // namespace capturo
