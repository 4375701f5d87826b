#include "export/PngDecoder.h"

#include "core/Memory.h"

#include <QCoreApplication>
#include <QTimer>

#include <libdeflate.h>

#if defined(Q_OS_UNIX)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace capturo {

namespace {

constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// QImage's own limit on the bytes of one image.
constexpr size_t largestImageBytes = size_t(1) << 31;

QString translated(const char *text)
{
    return QCoreApplication::translate("ImageExport", text);
}

uint32_t bigEndian(const uint8_t *at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// The files kept for decoded images, by the key of the image's pixel data. An entry goes with
// the pixels, in the image's cleanup.
struct Originals
{
    std::mutex mutex;
    std::unordered_map<qint64, QByteArray> byKey;
};

Originals &originals()
{
    static Originals kept;
    return kept;
}

// Memory of earlier decodings, kept for the next ones a few seconds: screenshots come in runs,
// and fresh memory costs a fault a page, more on virtual machines than decoding into it. Goes
// once unused for a while, so that the program is back to its idle size soon after a capture.
constexpr std::chrono::seconds keepSpares(8);
constexpr size_t spareCount = 2;

struct Spares
{
    std::mutex mutex;
    struct Spare
    {
        uchar *data = nullptr;
        size_t size = 0;
    };
    std::array<Spare, spareCount> kept{};
    std::chrono::steady_clock::time_point lastUse;
};

// Pages of its own, so that giving them back returns them to the system whatever the heap's
// settings.
uchar *mapMemory(size_t size)
{
#if defined(Q_OS_UNIX)
    void *data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return data == MAP_FAILED ? nullptr : static_cast<uchar *>(data);
#else
    return static_cast<uchar *>(std::malloc(size));
#endif
}

void unmapMemory(uchar *data, size_t size)
{
    if (!data)
        return;
#if defined(Q_OS_UNIX)
    ::munmap(data, size);
#else
    Q_UNUSED(size);
    std::free(data);
#endif
}

Spares &spares()
{
    static Spares all;
    return all;
}

void releaseIdleSpares()
{
    Spares &all = spares();
    const std::lock_guard lock(all.mutex);
    if (std::chrono::steady_clock::now() - all.lastUse < keepSpares)
        return;
    for (Spares::Spare &spare : all.kept) {
        unmapMemory(spare.data, spare.size);
        spare = {};
    }
}

// At least `size` bytes with their pages backed: a kept buffer that is large enough, else new
// memory asked for all at once.
std::pair<uchar *, size_t> takeMemory(size_t size)
{
    {
        Spares &all = spares();
        const std::lock_guard lock(all.mutex);
        Spares::Spare *best = nullptr;
        for (Spares::Spare &spare : all.kept) {
            if (spare.data && spare.size >= size && (!best || spare.size < best->size))
                best = &spare;
        }
        if (best) {
            const std::pair<uchar *, size_t> taken{best->data, best->size};
            *best = {};
            return taken;
        }
    }
    uchar *data = mapMemory(size);
    if (data)
        prefaultPages(data, qsizetype(size));
    return {data, size};
}

void giveBack(uchar *data, size_t size)
{
    if (!data)
        return;
    {
        Spares &all = spares();
        const std::lock_guard lock(all.mutex);
        all.lastUse = std::chrono::steady_clock::now();
        // The smallest kept buffer makes room.
        Spares::Spare *slot = &all.kept[0];
        for (Spares::Spare &spare : all.kept) {
            if (spare.size < slot->size)
                slot = &spare;
        }
        std::swap(slot->data, data);
        std::swap(slot->size, size);
    }
    unmapMemory(data, size);
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [] {
                // Precise: a coarse timer may fire up to 5 % early, before the spares have been
                // idle long enough, and no later look would come.
                QTimer::singleShot(keepSpares + std::chrono::milliseconds(100), Qt::PreciseTimer,
                                   QCoreApplication::instance(), releaseIdleSpares);
            },
            Qt::QueuedConnection);
    }
}

struct Pixels
{
    uchar *data = nullptr;
    size_t size = 0;
    qint64 key = 0;
    bool kept = false;
};

void releasePixels(void *info)
{
    auto *pixels = static_cast<Pixels *>(info);
    if (pixels->kept) {
        Originals &kept = originals();
        const std::lock_guard lock(kept.mutex);
        kept.byKey.erase(pixels->key);
    }
    giveBack(pixels->data, pixels->size);
    delete pixels;
}

uint8_t paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Undoes a row's filter in place, `previous` being the row above as already restored.
bool unfilter(uint8_t filter, uint8_t *row, const uint8_t *previous, size_t size, size_t bpp)
{
    switch (filter) {
    case 0:
        return true;
    case 1:
        for (size_t i = bpp; i < size; ++i)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < size; ++i)
            row[i] = uint8_t(row[i] + previous[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bpp; ++i)
            row[i] = uint8_t(row[i] + (previous[i] >> 1));
        for (size_t i = bpp; i < size; ++i)
            row[i] = uint8_t(row[i] + ((row[i - bpp] + previous[i]) >> 1));
        return true;
    case 4:
        for (size_t i = 0; i < bpp; ++i)
            row[i] = uint8_t(row[i] + previous[i]);
        for (size_t i = bpp; i < size; ++i)
            row[i] = uint8_t(row[i] + paeth(row[i - bpp], previous[i], previous[i - bpp]));
        return true;
    default:
        return false;
    }
}

struct Header
{
    uint32_t width = 0;
    uint32_t height = 0;
    size_t bpp = 0;
};

QImage fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return {};
}

} // namespace

QImage decodeScreenshotPng(const QByteArray &png, bool keepOriginal, QString *error)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(png.constData());
    const size_t size = size_t(png.size());
    if (size < sizeof signature || std::memcmp(bytes, signature, sizeof signature) != 0)
        return fail(error, translated("The file is not a PNG image."));

    // The compressed rows, gathered from their chunks; the file's size is enough room.
    struct Stream
    {
        std::pair<uchar *, size_t> memory;
        ~Stream() { giveBack(memory.first, memory.second); }
        uint8_t *get() const { return memory.first; }
    } stream{takeMemory(size)};
    if (!stream.get())
        return fail(error, translated("There is not enough memory for the PNG image."));
    size_t streamSize = 0;

    Header header;
    size_t pos = sizeof signature;
    bool ended = false;
    while (!ended) {
        if (size - pos < 12)
            return fail(error, translated("The PNG image ends early."));
        const uint32_t length = bigEndian(bytes + pos);
        const uint8_t *type = bytes + pos + 4;
        if (length > 0x7fffffffu || size - pos - 12 < length)
            return fail(error, translated("The PNG image ends early."));
        const uint8_t *data = type + 4;
        if (libdeflate_crc32(0, type, 4 + size_t(length)) != bigEndian(data + length))
            return fail(error, translated("The PNG image is damaged."));
        const bool first = pos == sizeof signature;
        pos += 12 + size_t(length);

        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (!first || length != 13)
                return fail(error, translated("The PNG image is damaged."));
            header.width = bigEndian(data);
            header.height = bigEndian(data + 4);
            const uint8_t depth = data[8];
            const uint8_t colour = data[9];
            if (depth != 8 || (colour != 2 && colour != 6) || data[10] != 0 || data[11] != 0 ||
                data[12] != 0)
                return fail(error, translated("This kind of PNG image is left to other readers."));
            header.bpp = colour == 2 ? 3 : 4;
            if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu ||
                header.height > 0x7fffffffu ||
                size_t(header.width) * header.height * 4 > largestImageBytes)
                return fail(error, translated("The PNG image has an impossible size."));
        } else if (first) {
            return fail(error, translated("The PNG image is damaged."));
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            std::memcpy(stream.get() + streamSize, data, length);
            streamSize += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        } else if ((type[0] & 0x20) == 0 && std::memcmp(type, "PLTE", 4) != 0) {
            // A chunk every reader must understand, and this one does not.
            return fail(error, translated("This kind of PNG image is left to other readers."));
        }
    }

    if (header.bpp == 0)
        return fail(error, translated("The PNG image is damaged."));
    const size_t rowSize = size_t(header.width) * header.bpp;
    const size_t filteredSize = size_t(header.height) * (rowSize + 1);
    const size_t imageSize = size_t(header.width) * header.height * 4;
    // RGBA rows with their filter bytes take a byte a row more than the image.
    const size_t bufferSize = std::max(imageSize, filteredSize);
    auto *pixels = new Pixels;
    std::tie(pixels->data, pixels->size) = takeMemory(bufferSize);
    if (!pixels->data) {
        releasePixels(pixels);
        return fail(error, translated("There is not enough memory for the PNG image."));
    }

    // The filtered rows go to the end of the image's memory, which they never outgrow: row y
    // is read before the pixels written ahead of it reach it.
    uint8_t *const filtered = pixels->data + (bufferSize - filteredSize);
    libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
    const libdeflate_result inflated =
        inflater ? libdeflate_zlib_decompress(inflater, stream.get(), streamSize, filtered,
                                              filteredSize, nullptr)
                 : LIBDEFLATE_INSUFFICIENT_SPACE;
    libdeflate_free_decompressor(inflater);
    if (inflated != LIBDEFLATE_SUCCESS) {
        releasePixels(pixels);
        return fail(error, translated("The PNG image is damaged."));
    }

    // The row above as restored, kept apart because its place is written over.
    std::vector<uint8_t> previous(rowSize, 0);
    for (size_t y = 0; y < header.height; ++y) {
        uint8_t *row = filtered + y * (rowSize + 1);
        if (!unfilter(row[0], row + 1, previous.data(), rowSize, header.bpp)) {
            releasePixels(pixels);
            return fail(error, translated("The PNG image is damaged."));
        }
        std::memcpy(previous.data(), row + 1, rowSize);
        const uint8_t *from = previous.data();
        auto *to = reinterpret_cast<QRgb *>(pixels->data) + y * header.width;
        if (header.bpp == 3) {
            for (size_t x = 0; x < header.width; ++x, from += 3)
                to[x] = qRgb(from[0], from[1], from[2]);
        } else {
            uint8_t alpha = 0xff;
            for (size_t x = 0; x < header.width; ++x, from += 4) {
                to[x] = qRgb(from[0], from[1], from[2]);
                alpha &= from[3];
            }
            if (alpha != 0xff) {
                releasePixels(pixels);
                return fail(error, translated("This kind of PNG image is left to other readers."));
            }
        }
    }

    QImage image(pixels->data, int(header.width), int(header.height), int(header.width) * 4,
                 QImage::Format_RGB32, releasePixels, pixels);
    if (image.isNull()) {
        releasePixels(pixels);
        return fail(error, translated("There is not enough memory for the PNG image."));
    }
    if (keepOriginal) {
        pixels->key = image.cacheKey();
        pixels->kept = true;
        Originals &kept = originals();
        const std::lock_guard lock(kept.mutex);
        kept.byKey.insert_or_assign(pixels->key, png);
    }
    return image;
}

QByteArray originalPngBytes(const QImage &image)
{
    if (image.isNull())
        return {};
    Originals &kept = originals();
    const std::lock_guard lock(kept.mutex);
    const auto found = kept.byKey.find(image.cacheKey());
    return found == kept.byKey.end() ? QByteArray() : found->second;
}

} // namespace capturo
