#pragma once

#include "FolderWatch.h"

namespace capturo::bench {

// Uploads the instance has finished, as its upload history tells: the history file is put in
// place anew at every change, and an upload is over once its entry says "uploaded", which the
// instance writes only after the object and its short link are both done.
class UploadHistoryWatch
{
public:
    UploadHistoryWatch();

    [[nodiscard]] const std::string &problem() const { return m_watch.problem(); }

    // The entries that say "uploaded" now.
    [[nodiscard]] int uploaded() const;
    // True once at least `count` entries say "uploaded"; false when not within `timeoutMs`.
    bool waitUploaded(int count, int timeoutMs);

private:
    [[nodiscard]] static QString folder();

    FolderWatch m_watch;
};

} // namespace capturo::bench
