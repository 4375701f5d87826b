// libFuzzer entry point for the decoder of screenshot services' PNG files: whatever the file
// holds gives either a refusal with a reason or an opaque picture of the size the file names,
// whose kept file is the input itself.
#include "export/PngDecoder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "PNG decoder invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // No copy: reads past the end of the input show up under AddressSanitizer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const QImage image = capturo::decodeScreenshotPng(bytes, true, &error);
    if (image.isNull()) {
        check(!error.isEmpty(), "a refusal without a reason");
        return 0;
    }
    check(image.format() == QImage::Format_RGB32, "a picture in another format");
    check(size >= 33 && image.width() == int(uint32_t(data[16]) << 24 | uint32_t(data[17]) << 16 |
                                             uint32_t(data[18]) << 8 | data[19]),
          "a width the header does not name");
    check(capturo::originalPngBytes(image) == bytes, "a kept file that is not the input");
    return 0;
}
