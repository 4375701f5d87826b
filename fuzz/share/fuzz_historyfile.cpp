// libFuzzer entry point for the upload history reader: any bytes give a list of entries, never
// a crash, and what it returns is safe to use and reads back the same once written.
#include "share/UploadHistoryFile.h"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "history file invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // No copy: reads past the end of the input show up under AddressSanitizer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const capturo::UploadHistoryFile file = capturo::UploadHistoryFile::parse(bytes);

    check(file.damaged != file.error.isEmpty(), "damage and its reason disagree");
    QSet<QString> ids;
    for (const capturo::UploadEntry &entry : file.entries) {
        // Ids become file names of thumbnails and pending copies.
        check(capturo::UploadEntry::isSafeId(entry.id), "an id that could name another path");
        check(!ids.contains(entry.id), "an id listed twice");
        ids.insert(entry.id);
    }

    // Written and read again, the entries come back whole, in order, and stay as they are.
    const QByteArray written = capturo::UploadHistoryFile::serialize(file.entries);
    const capturo::UploadHistoryFile again = capturo::UploadHistoryFile::parse(written);
    check(!again.damaged, "a written history reads as damaged");
    check(again.entries.size() == file.entries.size(), "entries lost when written");
    for (qsizetype i = 0; i < file.entries.size(); ++i)
        check(again.entries.at(i).id == file.entries.at(i).id, "entries out of order");
    check(capturo::UploadHistoryFile::serialize(again.entries) == written,
          "a second writing differs from the first");
    return 0;
}
