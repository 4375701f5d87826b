#pragma once

#include "BenchClock.h"
#include "FolderWatch.h"

#include <QString>

#include <optional>

namespace capturo::bench {

// The PNG files a program writes into a folder of its own. One is complete when it starts with
// the PNG signature and ends with the IEND chunk, looked at each time inotify says a file there
// was closed after writing or was linked or renamed into place: programs that write in place
// close their file, and safe writers put a finished one under its name.
class PngWatch
{
public:
    struct Finished
    {
        Clock::time_point at;
        QString path;
        qint64 bytes = 0;
    };

    explicit PngWatch(const QString &folder);

    [[nodiscard]] const std::string &problem() const { return m_watch.problem(); }

    // Passes over what happened in the folder so far: the next wait looks at new files only.
    void forget() { m_watch.forget(); }
    // The next PNG completed in the folder, or nothing when none was within `timeoutMs`.
    std::optional<Finished> waitComplete(int timeoutMs);

    // Whether the file last found complete has since been written to, replaced or removed: a
    // program still at its file after it looked complete would have had its time cut short.
    [[nodiscard]] bool changedSinceComplete() const;

    // The size of a complete PNG at `path`, or nothing.
    [[nodiscard]] static std::optional<qint64> completeSize(const QString &path);

private:
    struct Identity
    {
        unsigned long long inode = 0;
        long long size = -1;
        long long modifiedNs = 0;
        friend bool operator==(const Identity &, const Identity &) = default;
    };
    [[nodiscard]] static Identity identityOf(const QString &path);

    FolderWatch m_watch;
    std::optional<Finished> m_last;
    Identity m_lastIdentity;
};

} // namespace capturo::bench
