#include "export/PngEncoder.h"

#include <QColorSpace>
#include <QImage>

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define CAPTURO_PNG_X86 1
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace capturo {

namespace {

// On the real screenshots beside the tests, libdeflate's level 6 writes files a tenth smaller
// than QImageWriter's zlib level 6, and on a photo-like picture 2 % smaller, in a quarter of the
// time or less. Level 7 saves under 0.3 % more for 15–40 % more time; levels 3–4 save a tenth of
// the time but give up 1–1.5 % on photos, where real ones can already come out a little larger
// than zlib's.
constexpr int deflateLevel = 6;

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

// The row through every filter, or through one into `out`.
void filterWhole(const uint8_t *current, const uint8_t *previous, size_t size, Costs costs,
                 int filter = None, uint8_t *out = nullptr)
{
    size_t done = std::min(size, pixelBytes);
    filterBytes(current, previous, 0, done, costs, filter, out);
#if defined(__SSE2__)
    done = filterVectors(current, previous, done, size, costs, filter, out);
#endif
    filterBytes(current, previous, done, size, costs, filter, out);
}

// Chooses each row's filter as libpng does by default: the one whose output has the smallest
// cost(), the earlier filter on a tie. Writes the filter byte and the filtered row to `out`.
void filterRow(const uint8_t *current, const uint8_t *previous, size_t size, uint8_t *out)
{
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
// for the 25 MB of a 4K image's rows takes longer than filtering them; huge pages, where the
// kernel grants them, cut the faults to a few.
struct Unmap
{
    size_t length;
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

} // namespace

QByteArray encodeOpaquePng(const QImage &image)
{
    const std::optional<SourceFormat> format = sourceFormat(image.format());
    if (!format || image.isNull() || image.colorSpace().isValid() || !image.textKeys().isEmpty())
        return {};
    const size_t width = size_t(image.width());
    const size_t height = size_t(image.height());
    const size_t rowSize = width * pixelBytes;
    const size_t filteredSize = height * (rowSize + 1);
    if (filteredSize > largestFilteredSize)
        return {};
    if (format->mayHaveAlpha && !everyPixelOpaque(image))
        return {};

    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> compressor(
        libdeflate_alloc_compressor(deflateLevel), libdeflate_free_compressor);
    if (!compressor)
        return {};
    // The filtered rows, and after them room for the compressed stream.
    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredSize);
    const LargeBuffer work = allocateLarge(filteredSize + bound);
    if (!work)
        return {};
    uint8_t *const filtered = work.get();
    uint8_t *const stream = filtered + filteredSize;

    // The zero row above the first, and two packed rows in turn.
    std::vector<uint8_t> rows(rowSize * 3);
    uint8_t *const packed[2] = {rows.data() + rowSize, rows.data() + rowSize * 2};
    const uint8_t *previous = rows.data();
    for (size_t y = 0; y < height; ++y) {
        const uchar *source = image.constScanLine(int(y));
        const uint8_t *current = source;
        if (format->layout != Layout::Rgb) {
            packRow(source, format->layout, width, packed[y % 2]);
            current = packed[y % 2];
        }
        filterRow(current, previous, rowSize, filtered + y * (rowSize + 1));
        previous = current;
    }

    const size_t streamSize =
        libdeflate_zlib_compress(compressor.get(), filtered, filteredSize, stream, bound);
    if (streamSize == 0)
        return {};

    constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    constexpr size_t headerSize = 13;
    constexpr size_t resolutionSize = 9;
    const bool resolution = image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0;
    QByteArray png(qsizetype(sizeof signature + 12 + headerSize +
                             (resolution ? 12 + resolutionSize : 0) + 12 + streamSize + 12),
                   Qt::Uninitialized);
    auto *at = reinterpret_cast<uint8_t *>(png.data());
    adviseHugePages(at, size_t(png.size()));
    std::memcpy(at, signature, sizeof signature);
    at += sizeof signature;

    uint8_t *data = at + 8;
    putBigEndian(data, uint32_t(width));
    putBigEndian(data + 4, uint32_t(height));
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
    std::memcpy(at + 8, stream, streamSize);
    at = sealChunk(at, "IDAT", uint32_t(streamSize));
    sealChunk(at, "IEND", 0);
    return png;
}

} // namespace capturo
