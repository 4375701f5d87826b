#pragma once

#include "BenchClock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace capturo::bench {

// What inotify tells about the files of one folder: by default a file created or linked in, one
// closed after writing, one renamed into place. The driver waits in its event loop until the
// kernel speaks, so that the loopback servers it runs keep answering meanwhile; it shares the
// cores with the programs it measures, and a look now and then would both load them and lag
// behind.
class FolderWatch
{
public:
    struct Event
    {
        QString name;
        std::uint32_t mask = 0;
        Clock::time_point at; // when the driver read it
    };
    using Accept = std::function<bool(const Event &)>;

    explicit FolderWatch(QString folder, std::uint32_t mask = defaultMask);
    ~FolderWatch();
    FolderWatch(const FolderWatch &) = delete;
    FolderWatch &operator=(const FolderWatch &) = delete;

    static const std::uint32_t defaultMask;

    // Empty when the folder is watched; otherwise why not.
    [[nodiscard]] const std::string &problem() const { return m_problem; }
    [[nodiscard]] const QString &folder() const { return m_folder; }

    // The first event, queued already or to come within `timeoutMs`, that `accept` takes; the
    // events before it are passed over.
    std::optional<Event> waitFor(const Accept &accept, int timeoutMs);
    // Passes over every event so far, so that the next wait looks only at new ones.
    void forget();

private:
    void readQueued();

    QString m_folder;
    int m_fd = -1;
    std::string m_problem;
    std::vector<Event> m_queued;
};

} // namespace capturo::bench
