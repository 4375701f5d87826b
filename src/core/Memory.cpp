#include "core/Memory.h"

#include <QCoreApplication>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif
#ifdef Q_OS_UNIX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace capturo {

namespace {

constexpr int lateReleaseMs = 1000;
// Above this a buffer gets pages of its own, which go back to the system when it is freed.
constexpr int ownPagesFromBytes = 1024 * 1024;

void trimNow()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

void configureHeapForLargeImages()
{
#ifdef __GLIBC__
    // Setting the threshold also stops glibc from raising it after each large free.
    mallopt(M_MMAP_THRESHOLD, ownPagesFromBytes);
    mallopt(M_ARENA_MAX, 1);
#endif
}

void releaseFreedMemory()
{
    trimNow();
    static bool lateReleasePending = false;
    if (lateReleasePending || !QCoreApplication::instance())
        return;
    lateReleasePending = true;
    QTimer::singleShot(lateReleaseMs, QCoreApplication::instance(), [] {
        lateReleasePending = false;
        trimNow();
    });
}

void prefaultPages(uchar *data, qsizetype bytes)
{
#ifdef Q_OS_UNIX
    const qsizetype page = sysconf(_SC_PAGESIZE);
#else
    const qsizetype page = 4096;
#endif
#ifdef MADV_POPULATE_WRITE
    // The advice wants whole pages; the partial ones at the ends belong to the same mapping,
    // and populating a page changes none of its bytes.
    const auto first = reinterpret_cast<quintptr>(data) & ~quintptr(page - 1);
    const auto end = (reinterpret_cast<quintptr>(data) + quintptr(bytes) + quintptr(page - 1)) &
                     ~quintptr(page - 1);
    madvise(reinterpret_cast<void *>(first), size_t(end - first), MADV_POPULATE_WRITE);
#endif
    // Also where the advice is unknown or refused.
    for (qsizetype offset = 0; offset < bytes; offset += page)
        data[offset] = 0;
}

} // namespace capturo
