#include "FolderWatch.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace capturo::bench {

const std::uint32_t FolderWatch::defaultMask = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO;

FolderWatch::FolderWatch(QString folder, std::uint32_t mask)
    : m_folder(std::move(folder))
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0 ||
        inotify_add_watch(m_fd, QFile::encodeName(m_folder).constData(), mask | IN_ONLYDIR) < 0)
        m_problem = "cannot watch " + m_folder.toStdString() + ": " + std::strerror(errno);
}

FolderWatch::~FolderWatch()
{
    if (m_fd >= 0)
        close(m_fd);
}

void FolderWatch::readQueued()
{
    alignas(inotify_event) char buffer[8192];
    ssize_t length = 0;
    while ((length = read(m_fd, buffer, sizeof buffer)) > 0) {
        const auto now = Clock::now();
        for (ssize_t offset = 0; offset < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            if (event->len > 0) {
                m_queued.push_back({QFile::decodeName(event->name), event->mask, now});
            }
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

std::optional<FolderWatch::Event> FolderWatch::waitFor(const Accept &accept, int timeoutMs)
{
    if (!m_problem.empty())
        return std::nullopt;
    std::optional<Event> taken;
    const auto look = [&] {
        readQueued();
        const auto it = std::find_if(m_queued.begin(), m_queued.end(), accept);
        if (it == m_queued.end()) {
            m_queued.clear();
            return false;
        }
        taken = *it;
        m_queued.erase(m_queued.begin(), it + 1);
        return true;
    };
    if (look())
        return taken;
    QEventLoop loop;
    QSocketNotifier notifier(m_fd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        if (look())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return taken;
}

void FolderWatch::forget()
{
    if (m_problem.empty())
        readQueued();
    m_queued.clear();
}

} // namespace capturo::bench
