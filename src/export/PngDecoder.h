#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace capturo {

// Reads the PNGs that screenshot services write, 8-bit RGB or RGBA, opaque and not interlaced,
// about twice as fast as QImageReader, into a Format_RGB32 image.
//
// With `keepOriginal`, the image carries the file's bytes along for as long as its pixels live
// unchanged: originalPngBytes() gives them back, so that saving the same picture as PNG writes
// the service's file instead of encoding it again.
//
// A null image and the reason for any other PNG (the caller may try QImageReader) and for
// damaged data.
[[nodiscard]] QImage decodeScreenshotPng(const QByteArray &png, bool keepOriginal,
                                         QString *error = nullptr);

// The file an image was decoded from with keepOriginal, while the image is that very picture:
// the same pixel data, not modified since. Empty bytes for every other image.
[[nodiscard]] QByteArray originalPngBytes(const QImage &image);

} // namespace capturo
