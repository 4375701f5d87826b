#pragma once

#include <QByteArray>

class QImage;

namespace capturo {

// A PNG of an opaque image with 8 bits a channel, written as RGB without the alpha channel in
// about a third of the time QImageWriter takes or less; on real screenshots the file is also
// smaller than its level-6 one.
//
// Returns empty bytes for every image it leaves to QImageWriter: pixels that are not 8-bit RGB
// or RGBA, a pixel that is not fully opaque, a colour space or texts to carry along, a size
// beyond what one buffer should hold, or too little memory.
[[nodiscard]] QByteArray encodeOpaquePng(const QImage &image);

} // namespace capturo
