#pragma once

#include <QByteArray>

class QImage;

namespace capturo {

// How encodeOpaquePng divides its work. The defaults are what saving uses; the bytes written
// depend on the image alone, never on the number of threads.
struct PngEncoding
{
    // Threads that compress, the calling one included; 0: one a processor, up to eight.
    int threads = 0;
    // Rows compressed apart from the others in one band; 0: chosen from the image's size.
    int bandRows = 0;
    // The deflate level, 1–12; 0: chosen from a trial compression of a few strips of the image.
    int level = 0;
};

// A PNG of an opaque image with 8 bits a channel, written as RGB without the alpha channel in
// about a third of the time QImageWriter takes on one processor, less on several; on
// screenshots and photos the file is also smaller than QImageWriter's.
//
// Returns empty bytes for every image it leaves to QImageWriter: pixels that are not 8-bit RGB
// or RGBA, a pixel that is not fully opaque, a colour space or texts to carry along, a size
// beyond what one buffer should hold, or too little memory.
[[nodiscard]] QByteArray encodeOpaquePng(const QImage &image, const PngEncoding &how = {});

// The deflate level encodeOpaquePng chooses for the image's content by default.
[[nodiscard]] int pngDeflateLevelFor(const QImage &image);

} // namespace capturo
