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
};

// Marks below this median height are read better at twice the size. Screen fonts of 9 to 16
// points at scale 1 make marks of 7 to 12 pixels, and at scale 2 of 13 pixels and more, which the
// recogniser reads as they are.
inline constexpr int smallGlyphHeight = 13;

[[nodiscard]] RecognitionImage prepareForRecognition(const QImage &image);

} // namespace capturo
