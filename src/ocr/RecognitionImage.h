#pragma once

#include <QImage>

namespace capturo {

// A capture made ready for the recogniser: one grey channel with dark text on a light ground
// everywhere, scaled up when its text is smaller than the recogniser reads well.
struct RecognitionImage
{
    QImage grey;
    // How many image pixels one captured pixel became: 1 or 2.
    int scale = 1;
    // Whether some of the capture had light text on a dark ground and was turned over.
    bool inverted = false;
    // The median height in captured pixels of the separate dark-or-light marks, which on a
    // screen are mostly letters; 0 when there are none.
    int glyphHeight = 0;
    // Levels of `grey` at or below this are marks, the rest ground.
    int markLevel = 127;
};

// Marks below this median height are read better at twice the size. Screen fonts of 9 to 16
// points at scale 1 make marks of 7 to 12 pixels, and at scale 2 of 13 pixels and more, which the
// recogniser reads as they are.
inline constexpr int smallGlyphHeight = 13;

[[nodiscard]] RecognitionImage prepareForRecognition(const QImage &image);

// The parts of a prepared picture to read one after the other, in reading order, none of more
// than `maximumPixels` unless it is too narrow to cut. The recogniser's layout analysis takes
// time and memory that grow faster than the picture and cannot be interrupted, so a large
// picture is read in parts, cut where the fewest marks are: between columns or between lines.
[[nodiscard]] QList<QRect> readingParts(const RecognitionImage &prepared, qint64 maximumPixels);

// A part of a prepared picture with a margin of its own ground colour around it: the
// recogniser loses letters that touch the edge of what it reads.
[[nodiscard]] QImage withMargin(const QImage &grey, const QRect &part, int margin);

} // namespace capturo
