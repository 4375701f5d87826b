#include "PngWatch.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace capturo::bench {

PngWatch::PngWatch(const QString &folder)
    : m_watch(folder)
{}

std::optional<PngWatch::Finished> PngWatch::waitComplete(int timeoutMs)
{
    std::optional<Finished> finished;
    m_watch.waitFor(
        [&](const FolderWatch::Event &event) {
            if (!event.name.endsWith(QLatin1String(".png")))
                return false;
            const QString path = m_watch.folder() + u'/' + event.name;
            const auto bytes = completeSize(path);
            if (bytes)
                finished = Finished{event.at, path, *bytes};
            return bytes.has_value();
        },
        timeoutMs);
    m_last = finished;
    if (finished)
        m_lastIdentity = identityOf(finished->path);
    return finished;
}

bool PngWatch::changedSinceComplete() const
{
    return m_last && !(identityOf(m_last->path) == m_lastIdentity);
}

PngWatch::Identity PngWatch::identityOf(const QString &path)
{
    struct stat status = {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_ino, status.st_size,
            status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
}

std::optional<qint64> PngWatch::completeSize(const QString &path)
{
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char end[12] = {0,   0,   0,    0,    'I',  'E',
                                              'N', 'D', 0xae, 0x42, 0x60, 0x82};
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status = {};
    unsigned char head[8] = {};
    unsigned char tail[12] = {};
    const bool complete = fstat(fd, &status) == 0 && status.st_size >= 8 + 12 &&
                          pread(fd, head, sizeof head, 0) == sizeof head &&
                          pread(fd, tail, sizeof tail, status.st_size - 12) == sizeof tail &&
                          std::memcmp(head, signature, sizeof head) == 0 &&
                          std::memcmp(tail, end, sizeof tail) == 0;
    close(fd);
    return complete ? std::optional<qint64>(status.st_size) : std::nullopt;
}

} // namespace capturo::bench
