#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace capturo {

// Pieces of data compressed one by one, each into a complete raw deflate stream, become one
// stream when every piece but the last stops claiming to be the end and stops on a byte
// boundary. The compressor used here cannot flush, so its own final block is found by walking
// the stream's blocks and rewritten afterwards.

// Where the last block of a complete raw deflate stream starts and where its end-of-block code
// ends, counted in bits from the start of the data.
struct DeflateTail
{
    size_t finalBlockBit = 0;
    size_t endBit = 0;
};

// Walks every block of the stream without producing its output. Nothing, when the data is not
// one complete stream: a block that cannot be read, data ending early, or more than the
// padding of the last byte after the final block.
[[nodiscard]] std::optional<DeflateTail> findDeflateTail(const uint8_t *data, size_t size);

// Makes a complete raw deflate stream of `size` bytes continuable: its final block is marked
// as an ordinary one, and an empty stored block after it ends the data on a byte boundary, so
// that another stream can follow. `capacity` must allow up to five bytes more. Returns the new
// size, or nothing when the data is not one complete stream.
[[nodiscard]] std::optional<size_t> makeDeflateContinuable(uint8_t *data, size_t size,
                                                           size_t capacity);

} // namespace capturo
