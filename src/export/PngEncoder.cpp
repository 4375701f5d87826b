#include "export/PngEncoder.h"

#include "export/DeflateJoin.h"

#include "core/Memory.h"

#include <QColorSpace>
#include <QCoreApplication>
#include <QImage>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include <tmmintrin.h>
#define CAPTURO_PNG_X86 1
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace capturo {

namespace {

// libdeflate's levels tried on each picture, and how much larger the faster one may come out
// and still be chosen. On screenshots of text and flat windows level 5 writes files 5–6 %
// smaller than level 4 in about the same time, and as small as level 6 in three quarters of
// its time; on photos level 4 is a quarter faster than level 5 and under 1 % larger.
constexpr int lowLevel = 4;
constexpr int highLevel = 5;
constexpr size_t lowLevelTolerancePerMille = 15;
constexpr int highestLevel = 12;
// The trial: strips of a few rows, spread over the picture.
constexpr size_t trialStrips = 4;
constexpr size_t trialRows = 8;

// Filtered bytes in one band. Each band starts compressing afresh, without the data before it
// to refer back to, which costs a little size; bands much smaller than this cost more.
constexpr size_t bandBytes = size_t(1) << 20;
// Threads beyond these add more memory than speed.
constexpr int largestThreadCount = 8;
// What lets a band's stream be continued: an empty stored block, and the byte the block
// header may need.
constexpr size_t continuationBytes = 5;
// How long an idle workspace is kept for the next encoding.
constexpr std::chrono::seconds keepWorkspace(8);

// The filters look one pixel back; the PNG holds three bytes a pixel.
constexpr size_t pixelBytes = 3;

// Rows together beyond this stay with QImageWriter, which streams them: a single IDAT chunk
// holds at most 2^31 - 1 bytes, and a buffer this large is no longer worth the speed.
constexpr size_t largestFilteredSize = size_t(1) << 30;

enum Filter : uint8_t
{
    None,
    Sub,
    Up,
    Average,
    Paeth,
    FilterCount
};

// How the source image keeps the bytes of one pixel.
enum class Layout
{
    Bgrx,
    Rgbx,
    Rgb,
    Bgr
};

struct SourceFormat
{
    Layout layout;
    bool mayHaveAlpha;
};

std::optional<SourceFormat> sourceFormat(QImage::Format format)
{
    switch (format) {
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    case QImage::Format_RGB32:
        return SourceFormat{Layout::Bgrx, false};
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return SourceFormat{Layout::Bgrx, true};
#endif
    case QImage::Format_RGBX8888:
        return SourceFormat{Layout::Rgbx, false};
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return SourceFormat{Layout::Rgbx, true};
    case QImage::Format_RGB888:
        return SourceFormat{Layout::Rgb, false};
    case QImage::Format_BGR888:
        return SourceFormat{Layout::Bgr, false};
    default:
        return std::nullopt;
    }
}

// Both four-byte layouts keep alpha in the last byte of a pixel. Two pixels at a time, and a
// row at a time, so that a transparent image is told apart after the first row that shows it.
bool everyPixelOpaque(const QImage &image)
{
    static constexpr uint8_t alphaBytes[8] = {0, 0, 0, 0xff, 0, 0, 0, 0xff};
    uint64_t alphaMask;
    std::memcpy(&alphaMask, alphaBytes, sizeof alphaMask);
    const size_t rowBytes = size_t(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        uint64_t all = ~uint64_t(0);
        size_t x = 0;
        for (; x + 8 <= rowBytes; x += 8) {
            uint64_t pair;
            std::memcpy(&pair, row + x, sizeof pair);
            all &= pair;
        }
        if ((all & alphaMask) != alphaMask || (x < rowBytes && row[x + 3] != 0xff))
            return false;
    }
    return true;
}

#if defined(CAPTURO_PNG_X86)
// Four B, G, R, X pixels into twelve R, G, B bytes with one shuffle. Each store writes four
// bytes more, which the next one or the scalar loop after it overwrites; the loop stops while
// they are still inside the row.
[[gnu::target("ssse3")]] size_t packBgrxVectors(const uchar *from, size_t width, uint8_t *to)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    size_t x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + x * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + x * 3), _mm_shuffle_epi8(pixels, order));
    }
    return x;
}

// Asked once; the processor model must be read first, as this runs among static initialisers.
const bool haveSsse3 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

// One source row as the PNG's R, G, B bytes.
void packRow(const uchar *from, Layout layout, size_t width, uint8_t *to)
{
    switch (layout) {
    case Layout::Bgrx:
#if defined(CAPTURO_PNG_X86)
        if (haveSsse3) {
            const size_t done = packBgrxVectors(from, width, to);
            from += done * 4;
            to += done * 3;
            width -= done;
        }
#endif
        for (size_t x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
        break;
    case Layout::Rgbx:
        for (size_t x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
        break;
    case Layout::Rgb:
        std::memcpy(to, from, width * 3);
        break;
    case Layout::Bgr:
        for (size_t x = 0; x < width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
        break;
    }
}

uint8_t paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// One byte through a filter, from the bytes a pixel to the left and above.
uint8_t filterByte(int filter, int x, int left, int up, int upLeft)
{
    switch (filter) {
    case Sub:
        return uint8_t(x - left);
    case Up:
        return uint8_t(x - up);
    case Average:
        return uint8_t(x - ((left + up) >> 1));
    case Paeth:
        return uint8_t(x - paethPredictor(left, up, upLeft));
    default:
        return uint8_t(x);
    }
}

// libpng's measure of how well a filtered row will compress: the sum of the bytes read as
// signed magnitudes, smaller being better.
uint32_t cost(uint8_t value)
{
    return value < 128 ? value : 256u - value;
}

using Costs = uint64_t[FilterCount];

// Bytes [from, to) of a row: what each filter's output costs, or, given `out`, the output of one.
void filterBytes(const uint8_t *current, const uint8_t *previous, size_t from, size_t to,
                 Costs costs, int filter = None, uint8_t *out = nullptr)
{
    for (size_t i = from; i < to; ++i) {
        const int x = current[i];
        const int left = i >= pixelBytes ? current[i - pixelBytes] : 0;
        const int up = previous[i];
        const int upLeft = i >= pixelBytes ? previous[i - pixelBytes] : 0;
        if (out) {
            out[i] = filterByte(filter, x, left, up, upLeft);
            continue;
        }
        for (int f = None; f < FilterCount; ++f)
            costs[f] += cost(filterByte(f, x, left, up, upLeft));
    }
}

#if defined(__SSE2__)

inline __m128i load16(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// The Paeth predictor on eight 16-bit lanes, with the scalar version's preference on ties.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i fromB = _mm_sub_epi16(b, c);
    const __m128i fromA = _mm_sub_epi16(a, c);
    const __m128i sum = _mm_add_epi16(fromA, fromB);
    const __m128i pa = _mm_max_epi16(fromB, _mm_sub_epi16(zero, fromB));
    const __m128i pb = _mm_max_epi16(fromA, _mm_sub_epi16(zero, fromA));
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    const __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i takeA = _mm_cmpeq_epi16(smallest, pa);
    const __m128i takeB = _mm_andnot_si128(takeA, _mm_cmpeq_epi16(smallest, pb));
    const __m128i takeC = _mm_andnot_si128(_mm_or_si128(takeA, takeB), _mm_set1_epi16(-1));
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b)),
                        _mm_and_si128(takeC, c));
}

inline __m128i paethPrediction(__m128i a, __m128i b, __m128i c)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_packus_epi16(
        paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero)),
        paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                _mm_unpackhi_epi8(c, zero)));
}

// The average filter's prediction: the instruction rounds up where the filter rounds down.
inline __m128i averagePrediction(__m128i a, __m128i b)
{
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// cost() of sixteen bytes, as two partial sums.
inline __m128i cost16(__m128i filtered)
{
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(filtered, _mm_sub_epi8(zero, filtered)), zero);
}

// filterBytes() sixteen bytes at a time, from `from` (at least one pixel into the row) while
// they last; returns where it stopped.
size_t filterVectors(const uint8_t *current, const uint8_t *previous, size_t from, size_t size,
                     Costs costs, int filter, uint8_t *out)
{
    size_t i = from;
    if (out) {
        for (; i + 16 <= size; i += 16) {
            const __m128i x = load16(current + i);
            const __m128i left = load16(current + i - pixelBytes);
            const __m128i up = load16(previous + i);
            __m128i predicted = _mm_setzero_si128();
            switch (filter) {
            case Sub:
                predicted = left;
                break;
            case Up:
                predicted = up;
                break;
            case Average:
                predicted = averagePrediction(left, up);
                break;
            case Paeth:
                predicted = paethPrediction(left, up, load16(previous + i - pixelBytes));
                break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_sub_epi8(x, predicted));
        }
        return i;
    }

    __m128i sums[FilterCount] = {};
    for (; i + 16 <= size; i += 16) {
        const __m128i x = load16(current + i);
        const __m128i left = load16(current + i - pixelBytes);
        const __m128i up = load16(previous + i);
        const __m128i upLeft = load16(previous + i - pixelBytes);
        sums[None] = _mm_add_epi64(sums[None], cost16(x));
        sums[Sub] = _mm_add_epi64(sums[Sub], cost16(_mm_sub_epi8(x, left)));
        sums[Up] = _mm_add_epi64(sums[Up], cost16(_mm_sub_epi8(x, up)));
        sums[Average] =
            _mm_add_epi64(sums[Average], cost16(_mm_sub_epi8(x, averagePrediction(left, up))));
        sums[Paeth] =
            _mm_add_epi64(sums[Paeth], cost16(_mm_sub_epi8(x, paethPrediction(left, up, upLeft))));
    }
    for (int f = None; f < FilterCount; ++f) {
        costs[f] += uint64_t(_mm_cvtsi128_si64(sums[f])) +
                    uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums[f], sums[f])));
    }
    return i;
}

#endif

#if defined(CAPTURO_PNG_X86)

// The same thirty-two bytes at a time, where the processor can.
[[gnu::target("avx2")]] inline __m256i load32(const uint8_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

[[gnu::target("avx2")]] inline __m256i paeth16(__m256i a, __m256i b, __m256i c)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fromB = _mm256_sub_epi16(b, c);
    const __m256i fromA = _mm256_sub_epi16(a, c);
    const __m256i sum = _mm256_add_epi16(fromA, fromB);
    const __m256i pa = _mm256_max_epi16(fromB, _mm256_sub_epi16(zero, fromB));
    const __m256i pb = _mm256_max_epi16(fromA, _mm256_sub_epi16(zero, fromA));
    const __m256i pc = _mm256_max_epi16(sum, _mm256_sub_epi16(zero, sum));
    const __m256i smallest = _mm256_min_epi16(pa, _mm256_min_epi16(pb, pc));
    const __m256i takeA = _mm256_cmpeq_epi16(smallest, pa);
    const __m256i takeB = _mm256_andnot_si256(takeA, _mm256_cmpeq_epi16(smallest, pb));
    const __m256i takeC = _mm256_andnot_si256(_mm256_or_si256(takeA, takeB), _mm256_set1_epi16(-1));
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(takeA, a), _mm256_and_si256(takeB, b)),
                           _mm256_and_si256(takeC, c));
}

// Unpacking and packing both work within each half of the register, so the bytes come back in
// their order.
[[gnu::target("avx2")]] inline __m256i paethPrediction(__m256i a, __m256i b, __m256i c)
{
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_packus_epi16(paeth16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                       _mm256_unpacklo_epi8(c, zero)),
                               paeth16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                       _mm256_unpackhi_epi8(c, zero)));
}

[[gnu::target("avx2")]] inline __m256i averagePrediction(__m256i a, __m256i b)
{
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                           _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

[[gnu::target("avx2")]] inline __m256i cost32(__m256i filtered)
{
    const __m256i zero = _mm256_setzero_si256();
    return _mm256_sad_epu8(_mm256_min_epu8(filtered, _mm256_sub_epi8(zero, filtered)), zero);
}

[[gnu::target("avx2")]] size_t filterVectorsAvx2(const uint8_t *current, const uint8_t *previous,
                                                 size_t from, size_t size, Costs costs, int filter,
                                                 uint8_t *out)
{
    size_t i = from;
    if (out) {
        for (; i + 32 <= size; i += 32) {
            const __m256i x = load32(current + i);
            const __m256i left = load32(current + i - pixelBytes);
            const __m256i up = load32(previous + i);
            __m256i predicted = _mm256_setzero_si256();
            switch (filter) {
            case Sub:
                predicted = left;
                break;
            case Up:
                predicted = up;
                break;
            case Average:
                predicted = averagePrediction(left, up);
                break;
            case Paeth:
                predicted = paethPrediction(left, up, load32(previous + i - pixelBytes));
                break;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                                _mm256_sub_epi8(x, predicted));
        }
        return i;
    }

    __m256i sums[FilterCount] = {};
    for (; i + 32 <= size; i += 32) {
        const __m256i x = load32(current + i);
        const __m256i left = load32(current + i - pixelBytes);
        const __m256i up = load32(previous + i);
        const __m256i upLeft = load32(previous + i - pixelBytes);
        sums[None] = _mm256_add_epi64(sums[None], cost32(x));
        sums[Sub] = _mm256_add_epi64(sums[Sub], cost32(_mm256_sub_epi8(x, left)));
        sums[Up] = _mm256_add_epi64(sums[Up], cost32(_mm256_sub_epi8(x, up)));
        sums[Average] = _mm256_add_epi64(sums[Average],
                                         cost32(_mm256_sub_epi8(x, averagePrediction(left, up))));
        sums[Paeth] = _mm256_add_epi64(
            sums[Paeth], cost32(_mm256_sub_epi8(x, paethPrediction(left, up, upLeft))));
    }
    for (int f = None; f < FilterCount; ++f) {
        alignas(32) uint64_t parts[4];
        _mm256_store_si256(reinterpret_cast<__m256i *>(parts), sums[f]);
        costs[f] += parts[0] + parts[1] + parts[2] + parts[3];
    }
    return i;
}

const bool haveAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

#endif

// The row through every filter, or through one into `out`.
void filterWhole(const uint8_t *current, const uint8_t *previous, size_t size, Costs costs,
                 int filter = None, uint8_t *out = nullptr)
{
    size_t done = std::min(size, pixelBytes);
    filterBytes(current, previous, 0, done, costs, filter, out);
#if defined(CAPTURO_PNG_X86)
    if (haveAvx2)
        done = filterVectorsAvx2(current, previous, done, size, costs, filter, out);
#endif
#if defined(__SSE2__)
    done = filterVectors(current, previous, done, size, costs, filter, out);
#endif
    filterBytes(current, previous, done, size, costs, filter, out);
}

// Chooses each row's filter as libpng does by default: the one whose output has the smallest
// cost(), the earlier filter on a tie. Writes the filter byte and the filtered row to `out`.
void filterRow(const uint8_t *current, const uint8_t *previous, size_t size, uint8_t *out)
{
    // A row like the one above, common on desktops, costs nothing through Up; only a row of
    // zeros does as well through an earlier filter, None (Sub would leave its first pixel).
    if (std::memcmp(current, previous, size) == 0) {
        const bool zeros =
            size == 0 || (current[0] == 0 && std::memcmp(current, current + 1, size - 1) == 0);
        out[0] = zeros ? None : Up;
        std::memset(out + 1, 0, size);
        return;
    }
    Costs costs = {};
    filterWhole(current, previous, size, costs);
    int best = None;
    for (int f = Sub; f < FilterCount; ++f) {
        if (costs[f] < costs[best])
            best = f;
    }
    out[0] = uint8_t(best);
    if (best == None)
        std::memcpy(out + 1, current, size);
    else
        filterWhole(current, previous, size, costs, best, out + 1);
}

// Anonymous memory of `size` bytes. The first touch of each fresh page costs a fault, which
// for a band's rows takes longer than filtering them; huge pages, where the kernel grants
// them, cut the faults to a few.
struct Unmap
{
    size_t length = 0;
    void operator()(uint8_t *data) const
    {
#if defined(__linux__)
        ::munmap(data, length);
#else
        std::free(data);
#endif
    }
};
using LargeBuffer = std::unique_ptr<uint8_t, Unmap>;

LargeBuffer allocateLarge(size_t size)
{
#if defined(__linux__)
    constexpr size_t hugePage = size_t(2) << 20;
    const size_t length = (size + hugePage - 1) / hugePage * hugePage;
    void *data =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return LargeBuffer(nullptr, Unmap{0});
#if defined(MADV_HUGEPAGE)
    ::madvise(data, length, MADV_HUGEPAGE);
#endif
    return LargeBuffer(static_cast<uint8_t *>(data), Unmap{length});
#else
    return LargeBuffer(static_cast<uint8_t *>(std::malloc(size)), Unmap{size});
#endif
}

// The same for memory that is already allocated: the aligned part of it may use huge pages.
void adviseHugePages(uint8_t *data, size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t hugePage = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(hugePage - 1);
    if (begin < end)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// Memory kept from one encoding to the next, so that its pages are faulted in once.
class GrowingBuffer
{
public:
    uint8_t *reserve(size_t size)
    {
        if (size > m_capacity) {
            m_memory = allocateLarge(size);
            m_capacity = m_memory ? size : 0;
        }
        return m_memory.get();
    }

private:
    LargeBuffer m_memory{nullptr, Unmap{0}};
    size_t m_capacity = 0;
};

struct FreeCompressor
{
    void operator()(libdeflate_compressor *compressor) const
    {
        libdeflate_free_compressor(compressor);
    }
};

// What one thread works with: its rows, its compressors and room for one band's filtered rows.
struct Scratch
{
    std::vector<uint8_t> rows;
    GrowingBuffer filtered;
    std::array<std::unique_ptr<libdeflate_compressor, FreeCompressor>, highestLevel + 1>
        compressors;

    libdeflate_compressor *compressor(int level)
    {
        auto &slot = compressors[size_t(level)];
        if (!slot)
            slot.reset(libdeflate_alloc_compressor(level));
        return slot.get();
    }
};

// Everything an encoding needs besides the image and the finished file.
struct Workspace
{
    std::deque<Scratch> scratch;
    GrowingBuffer bands;

    Scratch &scratchFor(size_t thread)
    {
        while (scratch.size() <= thread)
            scratch.emplace_back();
        return scratch[thread];
    }
};

// One workspace outlives the encodings, so that a run of saves does not fault in its memory
// again each time, and goes once no encoding has used it for a while: the program should be
// back to its idle size soon after the last capture. An encoding that finds it in use makes
// a workspace of its own.
struct KeptWorkspace
{
    std::mutex mutex;
    std::unique_ptr<Workspace> workspace;
    std::chrono::steady_clock::time_point lastUse;
};

KeptWorkspace &keptWorkspace()
{
    static KeptWorkspace kept;
    return kept;
}

void releaseIdleWorkspace()
{
    KeptWorkspace &kept = keptWorkspace();
    const std::unique_lock lock(kept.mutex, std::try_to_lock);
    // A running encoding schedules another look when it ends.
    if (!lock.owns_lock())
        return;
    if (kept.workspace && std::chrono::steady_clock::now() - kept.lastUse >= keepWorkspace) {
        kept.workspace.reset();
        // The compressors' memory came from the heap.
        releaseFreedMemory();
    }
}

void scheduleWorkspaceRelease()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return;
    // Timers belong to the application's thread; encodings run on workers.
    QMetaObject::invokeMethod(
        application,
        [] {
            // Precise: a coarse timer may fire up to 5 % early, find the workspace not yet idle
            // long enough, and no later look would come.
            QTimer::singleShot(keepWorkspace + std::chrono::milliseconds(100), Qt::PreciseTimer,
                               QCoreApplication::instance(), releaseIdleWorkspace);
        },
        Qt::QueuedConnection);
}

// Threads that help the calling one; the calling thread always works too.
QThreadPool &helpers()
{
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(largestThreadCount - 1);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

void putBigEndian(uint8_t *to, uint32_t value)
{
    to[0] = uint8_t(value >> 24);
    to[1] = uint8_t(value >> 16);
    to[2] = uint8_t(value >> 8);
    to[3] = uint8_t(value);
}

// Writes the chunk whose `length` data bytes already sit 8 bytes after `at`; returns the end.
uint8_t *sealChunk(uint8_t *at, const char (&type)[5], uint32_t length)
{
    putBigEndian(at, length);
    std::memcpy(at + 4, type, 4);
    putBigEndian(at + 8 + length, libdeflate_crc32(0, at + 4, 4 + size_t(length)));
    return at + 12 + length;
}

struct Picture
{
    const QImage &image;
    Layout layout;
    size_t width;
    size_t height;
    size_t rowSize;

    // Row y as R, G, B bytes: the image's own row where it already is that, else `packed`.
    const uint8_t *row(size_t y, uint8_t *packed) const
    {
        const uchar *source = image.constScanLine(int(y));
        if (layout == Layout::Rgb)
            return source;
        packRow(source, layout, width, packed);
        return packed;
    }

    // Rows [first, end) filtered, each after its filter byte, into `out`.
    void filterRows(size_t first, size_t end, Scratch &scratch, uint8_t *out) const
    {
        // The zero row above the first, and two rows in turn.
        scratch.rows.assign(rowSize * 3, 0);
        uint8_t *const packed[2] = {scratch.rows.data() + rowSize,
                                    scratch.rows.data() + rowSize * 2};
        const uint8_t *previous = first == 0 ? scratch.rows.data() : row(first - 1, packed[1]);
        for (size_t y = first; y < end; ++y) {
            const uint8_t *current = row(y, packed[(y - first) % 2]);
            filterRow(current, previous, rowSize, out + (y - first) * (rowSize + 1));
            previous = current;
        }
    }
};

// Which level suits the picture. libdeflate's lower levels are faster everywhere, and on
// photos and other noisy content they come out hardly larger, there being little for longer
// searches to find; on text and flat areas the higher levels' longer searches pay off. A few
// strips across the picture, compressed both ways, tell the two kinds apart: noisy strips
// shrink to less than an eighth at most, and the faster level must do nearly as well there.
int trialLevel(const Picture &picture, Scratch &scratch, uint8_t *out, size_t outSize)
{
    const size_t stripBytes = trialRows * (picture.rowSize + 1);
    const size_t total = trialStrips * stripBytes;
    // Small pictures take little time at either level.
    if (picture.height < trialStrips * trialRows * 4)
        return highLevel;
    uint8_t *const strips = scratch.filtered.reserve(total);
    libdeflate_compressor *low = scratch.compressor(lowLevel);
    libdeflate_compressor *high = scratch.compressor(highLevel);
    if (!strips || !low || !high || libdeflate_deflate_compress_bound(nullptr, total) > outSize)
        return highLevel;
    for (size_t i = 0; i < trialStrips; ++i) {
        const size_t first = (2 * i + 1) * picture.height / (2 * trialStrips) - trialRows / 2;
        picture.filterRows(first, first + trialRows, scratch, strips + i * stripBytes);
    }
    const size_t lowSize = libdeflate_deflate_compress(low, strips, total, out, outSize);
    const size_t highSize = libdeflate_deflate_compress(high, strips, total, out, outSize);
    const bool noisy = highSize * 8 > total;
    return noisy && lowSize != 0 && lowSize * 1000 <= highSize * (1000 + lowLevelTolerancePerMille)
               ? lowLevel
               : highLevel;
}

struct Band
{
    size_t size = 0;
    uint32_t adler = 1;
};

// One encoding's bands, taken in turn by every thread that works on it.
struct BandJob
{
    const Picture &picture;
    int level;
    size_t bandRows;
    size_t bandCount;
    uint8_t *out;
    size_t bandCapacity;
    std::vector<Band> bands;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};

    // Filters and compresses band after band until none is left.
    void work(Scratch &scratch)
    {
        uint8_t *const filtered = scratch.filtered.reserve(bandRows * (picture.rowSize + 1));
        libdeflate_compressor *compressor = scratch.compressor(level);
        if (!filtered || !compressor) {
            failed = true;
            return;
        }
        for (size_t b = next++; b < bandCount && !failed; b = next++) {
            const size_t first = b * bandRows;
            const size_t end = std::min(first + bandRows, picture.height);
            const size_t size = (end - first) * (picture.rowSize + 1);
            picture.filterRows(first, end, scratch, filtered);
            bands[b].adler = libdeflate_adler32(1, filtered, size);
            uint8_t *const to = out + b * bandCapacity;
            // Room is left for the block that lets the next band follow.
            size_t written = libdeflate_deflate_compress(compressor, filtered, size, to,
                                                         bandCapacity - continuationBytes);
            if (written != 0 && b + 1 < bandCount)
                written = makeDeflateContinuable(to, written, bandCapacity).value_or(0);
            bands[b].size = written;
            if (written == 0)
                failed = true;
        }
    }
};

// The zlib stream's two header bytes: deflate with a 32 KiB window, and a hint of the effort,
// as libdeflate writes them.
std::array<uint8_t, 2> zlibHeader(int level)
{
    const unsigned effort = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    const unsigned header = (0x78u << 8) | (effort << 6);
    return {uint8_t(0x78), uint8_t((effort << 6) | ((31 - header % 31) % 31))};
}

size_t rowsPerBand(const Picture &picture, const PngEncoding &how)
{
    const size_t rows = how.bandRows > 0 ? size_t(how.bandRows)
                                         : std::max<size_t>(bandBytes / (picture.rowSize + 1), 1);
    return std::min(rows, picture.height);
}

QByteArray encodeWith(const Picture &picture, const PngEncoding &how, Workspace &workspace)
{
    const size_t bandRows = rowsPerBand(picture, how);
    const size_t bandCount = (picture.height + bandRows - 1) / bandRows;
    const size_t bandSize = bandRows * (picture.rowSize + 1);
    // Room for each band's stream and the block that lets the next one follow.
    const size_t bandCapacity =
        (libdeflate_deflate_compress_bound(nullptr, bandSize) + continuationBytes + 63) / 64 * 64;
    uint8_t *const out = workspace.bands.reserve(bandCount * bandCapacity);
    Scratch &first = workspace.scratchFor(0);
    // The trial's strips go where the first band's rows will.
    if (!out || !first.filtered.reserve(
                    std::max(bandSize, trialStrips * trialRows * (picture.rowSize + 1))))
        return {};
    const int level = how.level > 0 ? std::min(how.level, highestLevel)
                                    : trialLevel(picture, first, out, bandCount * bandCapacity);

    BandJob job{
        picture, level, bandRows, bandCount, out, bandCapacity, std::vector<Band>(bandCount)};
    const int wanted =
        how.threads > 0 ? how.threads : std::min(QThread::idealThreadCount(), largestThreadCount);
    const size_t threads = std::clamp<size_t>(size_t(std::max(wanted, 1)), 1, bandCount);
    for (size_t t = 1; t < threads; ++t)
        workspace.scratchFor(t);
    // Shared, as a helper may still be inside release() when this thread wakes up.
    const auto helpersDone = std::make_shared<QSemaphore>();
    int helping = 0;
    for (size_t t = 1; t < threads; ++t) {
        Scratch *scratch = &workspace.scratch[t];
        // A helper that cannot start now is not waited for: the other threads take its bands.
        if (helpers().tryStart([&job, helpersDone, scratch] {
                job.work(*scratch);
                helpersDone->release();
            }))
            ++helping;
    }
    job.work(first);
    helpersDone->acquire(helping);
    if (job.failed)
        return {};

    // One Adler-32 of all the filtered rows, made from the bands' own.
    size_t streamSize = 2 + 4;
    uint32_t adler = 1;
    for (size_t b = 0; b < bandCount; ++b) {
        streamSize += job.bands[b].size;
        const size_t rows = std::min(bandRows, picture.height - b * bandRows);
        adler = uint32_t(
            adler32_combine(adler, job.bands[b].adler, z_off_t(rows * (picture.rowSize + 1))));
    }
    if (streamSize > largestFilteredSize)
        return {};

    constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    constexpr size_t headerSize = 13;
    constexpr size_t resolutionSize = 9;
    const QImage &image = picture.image;
    const bool resolution = image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0;
    QByteArray png(qsizetype(sizeof signature + 12 + headerSize +
                             (resolution ? 12 + resolutionSize : 0) + 12 + streamSize + 12),
                   Qt::Uninitialized);
    auto *at = reinterpret_cast<uint8_t *>(png.data());
    adviseHugePages(at, size_t(png.size()));
    prefaultPages(at, png.size());
    std::memcpy(at, signature, sizeof signature);
    at += sizeof signature;

    uint8_t *data = at + 8;
    putBigEndian(data, uint32_t(picture.width));
    putBigEndian(data + 4, uint32_t(picture.height));
    data[8] = 8;  // bits a channel
    data[9] = 2;  // RGB
    data[10] = 0; // deflate
    data[11] = 0; // adaptive filters
    data[12] = 0; // not interlaced
    at = sealChunk(at, "IHDR", headerSize);
    if (resolution) {
        data = at + 8;
        putBigEndian(data, uint32_t(std::max(image.dotsPerMeterX(), 0)));
        putBigEndian(data + 4, uint32_t(std::max(image.dotsPerMeterY(), 0)));
        data[8] = 1; // per metre
        at = sealChunk(at, "pHYs", resolutionSize);
    }
    data = at + 8;
    const std::array<uint8_t, 2> header = zlibHeader(level);
    std::memcpy(data, header.data(), header.size());
    data += header.size();
    for (size_t b = 0; b < bandCount; ++b) {
        std::memcpy(data, out + b * bandCapacity, job.bands[b].size);
        data += job.bands[b].size;
    }
    putBigEndian(data, adler);
    at = sealChunk(at, "IDAT", uint32_t(streamSize));
    sealChunk(at, "IEND", 0);
    return png;
}

std::optional<Picture> pictureOf(const QImage &image)
{
    const std::optional<SourceFormat> format = sourceFormat(image.format());
    if (!format || image.isNull() || image.colorSpace().isValid() || !image.textKeys().isEmpty())
        return std::nullopt;
    const size_t width = size_t(image.width());
    const size_t height = size_t(image.height());
    const size_t rowSize = width * pixelBytes;
    if (height * (rowSize + 1) > largestFilteredSize)
        return std::nullopt;
    if (format->mayHaveAlpha && !everyPixelOpaque(image))
        return std::nullopt;
    return Picture{image, format->layout, width, height, rowSize};
}

} // namespace

QByteArray encodeOpaquePng(const QImage &image, const PngEncoding &how)
{
    const std::optional<Picture> picture = pictureOf(image);
    if (!picture)
        return {};
    KeptWorkspace &kept = keptWorkspace();
    std::unique_lock lock(kept.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        Workspace own;
        return encodeWith(*picture, how, own);
    }
    if (!kept.workspace)
        kept.workspace = std::make_unique<Workspace>();
    QByteArray png = encodeWith(*picture, how, *kept.workspace);
    kept.lastUse = std::chrono::steady_clock::now();
    lock.unlock();
    scheduleWorkspaceRelease();
    return png;
}

int pngDeflateLevelFor(const QImage &image)
{
    const std::optional<Picture> picture = pictureOf(image);
    if (!picture)
        return 0;
    Workspace workspace;
    const size_t size = trialStrips * trialRows * (picture->rowSize + 1);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(nullptr, size));
    return trialLevel(*picture, workspace.scratchFor(0), out.data(), out.size());
}

} // namespace capturo
