#include "core/Logging.h"

#include "core/ProductConstants.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QScopeGuard>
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
    // What earlier runs left, before this process added its start line.
    qint64 inheritedSize = 0;
    // Written before this process's first line, so that a start that only hands its command
    // over or prints something leaves no trace in the running instance's log.
    bool startLineWritten = false;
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

// The caller holds the mutex.
void writeStartLine(LogState &s)
{
    if (!s.file || s.startLineWritten)
        return;
    const QString startLine = QStringLiteral("--- Capturo %1 started (pid %2) ---\n")
                                  .arg(QLatin1String(product::applicationVersion))
                                  .arg(QCoreApplication::applicationPid());
    s.file->write(startLine.toUtf8());
    s.file->flush();
    s.startLineWritten = true;
}

void writeToLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogState &s = state();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        if (s.file) {
            writeStartLine(s);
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

namespace {

// Opens the log for appending; the caller holds the mutex.
bool openLog(LogState &s)
{
    auto *file = new QFile(logFilePath());
    if (!file->open(QIODevice::Append | QIODevice::Text)) {
        delete file;
        return false;
    }
    s.file = file;
    s.startLineWritten = false;
    return true;
}

} // namespace

void startFileLogging()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.file)
        return;

    QDir().mkpath(logDirectory());
    s.inheritedSize = QFileInfo(logFilePath()).size();
    if (openLog(s))
        s.previous = qInstallMessageHandler(writeToLog);
}

void beginInstanceLog()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    const auto startLine = qScopeGuard([&s] { writeStartLine(s); });
    const QString path = logFilePath();
    const qint64 size = s.file ? s.inheritedSize : QFileInfo(path).size();
    if (size <= rotationThreshold)
        return;

    const QString previousLog = path + QStringLiteral(".1");
    QFile::remove(previousLog);
    if (!QFile::rename(path, previousLog))
        return;
    if (!s.file)
        return;
    // Whatever this process wrote went with the old file; the fresh one gets a start line.
    delete s.file;
    s.file = nullptr;
    openLog(s);
}

} // namespace capturo
