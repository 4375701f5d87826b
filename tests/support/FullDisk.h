#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace capturo::test {

// A small tmpfs mounted on a folder and filled to the last byte: the one honest way to see
// what a full disk does to a write. Mounting needs root, which CI has; elsewhere `error` says
// why it could not be had.
class FullDisk
{
public:
    explicit FullDisk(const QString &folder)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray target = QFile::encodeName(folder);
        if (::mount("tmpfs", target.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
            error = QStringLiteral("a small tmpfs mounted on %1 (mount -t tmpfs needs root): %2")
                        .arg(folder, qt_error_string(errno));
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }

    // Takes every free block with a filler file; true once the file system refused more.
    // With `leaveFree`, that much is given back afterwards (in whole pages), so that a larger
    // write is cut short part of the way instead of being refused at once.
    [[nodiscard]] bool fill(qint64 leaveFree = 0)
    {
        const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(fillerName()));
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'x');
        int lastErrno = 0;
        for (qsizetype size = block.size(); size > 0;) {
            const ssize_t written = ::write(fd, block.constData(), size_t(size));
            if (written < 0) {
                lastErrno = errno;
                if (lastErrno != ENOSPC || size == 1)
                    break;
                size /= 2;
            }
        }
        bool ok = lastErrno == ENOSPC;
        if (ok && leaveFree > 0) {
            const off_t size = ::lseek(fd, 0, SEEK_END);
            ok = size >= leaveFree && ::ftruncate(fd, size - leaveFree) == 0;
        }
        ::close(fd);
        return ok;
    }

    [[nodiscard]] static QString fillerName() { return QStringLiteral("filler"); }

    QString error;

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace capturo::test
