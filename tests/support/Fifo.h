#pragma once

#include <QFile>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace capturo::test {

// Makes a named pipe at path; true on success.
inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// Runs work on a thread of its own and says whether it finished within the time. Work that
// blocks on the pipe at fifoPath is released by opening and closing the pipe's writing end,
// so a failing test ends instead of hanging.
inline bool finishesWithoutBlocking(const QString &fifoPath, const std::function<void()> &work,
                                    int timeoutMs = 5000)
{
    std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    if (thread->wait(timeoutMs))
        return true;
    QFile writer(fifoPath);
    if (writer.open(QIODevice::WriteOnly))
        writer.close();
    thread->wait();
    return false;
}

} // namespace capturo::test
