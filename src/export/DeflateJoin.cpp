#include "export/DeflateJoin.h"

#include <array>
#include <cstring>

namespace capturo {

namespace {

constexpr int longestCode = 15;
constexpr int endOfBlock = 256;
constexpr int litLenSymbols = 288;
constexpr int distanceSymbols = 32;

// Extra bits after each length symbol (257 onwards) and each distance symbol.
constexpr std::array<uint8_t, 29> lengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint8_t, 30> distanceExtraBits = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                       4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                       9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The stream's bits, least significant first. Up to 56 bits are at hand after each refill();
// reads past the end see zeros and show in position().
class BitReader
{
public:
    BitReader(const uint8_t *data, size_t size)
        : m_begin(data)
        , m_next(data)
        , m_end(data + size)
    {}

    // False once the reads have gone well past the end.
    bool refill()
    {
        if (m_end - m_next >= 8) {
            // The bits above those counted are the stream's next bits already, so loading
            // them again changes nothing.
            uint64_t word;
            std::memcpy(&word, m_next, sizeof word);
            m_bits |= word << m_count;
            m_next += (63 - m_count) >> 3;
            m_count |= 56;
            return true;
        }
        while (m_count <= 56) {
            uint64_t byte = 0;
            if (m_next < m_end)
                byte = *m_next++;
            else
                ++m_padding;
            m_bits |= byte << m_count;
            m_count += 8;
        }
        return m_padding <= 8;
    }

    // The next `count` bits, of those at hand.
    [[nodiscard]] uint32_t peek(unsigned count) const
    {
        return uint32_t(m_bits & ((uint64_t(1) << count) - 1));
    }

    void skip(unsigned count)
    {
        m_bits >>= count;
        m_count -= count;
    }

    uint32_t take(unsigned count)
    {
        if (m_count < count)
            refill();
        const uint32_t value = peek(count);
        skip(count);
        return value;
    }

    void alignToByte() { skip(m_count % 8); }

    // Skips whole bytes, after alignToByte().
    void skipBytes(size_t count)
    {
        const size_t atHand = m_count / 8;
        if (count <= atHand) {
            skip(unsigned(count * 8));
            return;
        }
        count -= atHand;
        m_bits = 0;
        m_count = 0;
        const auto left = size_t(m_end - m_next);
        m_next += std::min(count, left);
        m_padding += count - std::min(count, left);
    }

    [[nodiscard]] size_t position() const
    {
        return (size_t(m_next - m_begin) + m_padding) * 8 - m_count;
    }
    [[nodiscard]] bool overrun() const { return m_next == m_end && m_padding * 8 > m_count; }

private:
    const uint8_t *m_begin;
    const uint8_t *m_next;
    const uint8_t *m_end;
    uint64_t m_bits = 0;
    unsigned m_count = 0;
    size_t m_padding = 0;
};

// A canonical Huffman code as deflate defines it. Codes up to FastBits long are found with
// one look-up by the next bits of the stream; longer ones, rare in practice, bit by bit. The
// tables are small, as a stream rebuilds them for every block.
template<unsigned FastBits> class HuffmanCode
{
public:
    // A look-up's answer: the symbol, whether it is a literal, and the code's length; 0 when
    // the code is longer than FastBits or is no code.
    using Entry = uint16_t;
    static unsigned length(Entry entry) { return entry & 15u; }
    static int symbol(Entry entry) { return entry >> 5; }
    static bool isLiteral(Entry entry) { return (entry & literalFlag) != 0; }

    // False for lengths that over-subscribe the code. Incomplete codes are allowed, as deflate
    // allows them for a distance code with a single symbol; their unused codes fail to decode.
    bool build(const uint8_t *lengths, int symbols)
    {
        m_counts.fill(0);
        for (int s = 0; s < symbols; ++s)
            ++m_counts[lengths[s]];
        m_counts[0] = 0;
        int left = 1;
        for (int length = 1; length <= longestCode; ++length) {
            left = (left << 1) - m_counts[length];
            if (left < 0)
                return false;
        }

        std::array<uint16_t, longestCode + 2> offsets{};
        for (int length = 1; length <= longestCode; ++length)
            offsets[length + 1] = uint16_t(offsets[length] + m_counts[length]);
        for (int s = 0; s < symbols; ++s) {
            if (lengths[s] != 0)
                m_sorted[offsets[lengths[s]]++] = uint16_t(s);
        }

        // Codes are assigned in order of length, then symbol; the stream holds each code's
        // first bit lowest, so the look-up goes by the code's bits reversed.
        // The code is counted up in that reversed form: the carry runs from the top bit down.
        // A longer code is the shorter one with a zero appended, which the reversed form
        // already holds.
        m_fast.fill(0);
        uint32_t reversed = 0;
        int index = 0;
        for (unsigned length = 1; length <= FastBits; ++length) {
            for (int n = 0; n < m_counts[length]; ++n, ++index) {
                const unsigned symbol = m_sorted[size_t(index)];
                const auto entry =
                    Entry(symbol << 5 | (symbol < endOfBlock ? literalFlag : 0u) | length);
                for (uint32_t at = reversed; at < m_fast.size(); at += uint32_t(1) << length)
                    m_fast[at] = entry;
                uint32_t bit = uint32_t(1) << (length - 1);
                while ((reversed & bit) != 0) {
                    reversed ^= bit;
                    bit >>= 1;
                }
                reversed |= bit;
            }
        }
        return true;
    }

    // At least FastBits bits must be at hand.
    [[nodiscard]] Entry lookUp(const BitReader &bits) const { return m_fast[bits.peek(FastBits)]; }

    // The next symbol, or -1 when the bits are no code. At least 15 bits must be at hand.
    int decode(BitReader &bits) const
    {
        const Entry entry = lookUp(bits);
        if (entry != 0) {
            bits.skip(length(entry));
            return symbol(entry);
        }
        return decodeLong(bits);
    }

    // The same, for a code the look-up did not find.
    int decodeLong(BitReader &bits) const
    {
        const uint32_t ahead = bits.peek(longestCode);
        int code = 0;
        int first = 0;
        int index = 0;
        for (int length = 1; length <= longestCode; ++length) {
            code |= int((ahead >> (length - 1)) & 1u);
            const int count = m_counts[size_t(length)];
            if (code - first < count) {
                bits.skip(unsigned(length));
                return m_sorted[size_t(index + code - first)];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static constexpr unsigned literalFlag = 16;

    std::array<Entry, size_t(1) << FastBits> m_fast{};
    std::array<uint16_t, longestCode + 1> m_counts{};
    std::array<uint16_t, litLenSymbols> m_sorted{};
};

using LitLenCode = HuffmanCode<10>;
using DistanceCode = HuffmanCode<8>;
// Code lengths are at most seven bits long.
using LengthCode = HuffmanCode<7>;

struct FixedCodes
{
    LitLenCode litLen;
    DistanceCode distance;

    FixedCodes()
    {
        std::array<uint8_t, litLenSymbols> lengths{};
        for (int s = 0; s < litLenSymbols; ++s)
            lengths[size_t(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        litLen.build(lengths.data(), litLenSymbols);
        std::array<uint8_t, distanceSymbols> distances{};
        distances.fill(5);
        distance.build(distances.data(), distanceSymbols);
    }
};

const FixedCodes &fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

bool readDynamicCodes(BitReader &bits, LitLenCode &litLen, DistanceCode &distance)
{
    static constexpr std::array<uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                      11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int litLenCount = int(bits.take(5)) + 257;
    const int distanceCount = int(bits.take(5)) + 1;
    const int lengthCodeCount = int(bits.take(4)) + 4;
    if (litLenCount > 286 || distanceCount > 30)
        return false;

    std::array<uint8_t, 19> lengthCodeLengths{};
    for (int i = 0; i < lengthCodeCount; ++i)
        lengthCodeLengths[order[size_t(i)]] = uint8_t(bits.take(3));
    LengthCode lengthCode;
    if (!lengthCode.build(lengthCodeLengths.data(), 19))
        return false;

    std::array<uint8_t, litLenSymbols + distanceSymbols> lengths{};
    const int total = litLenCount + distanceCount;
    for (int i = 0; i < total;) {
        if (!bits.refill())
            return false;
        const int symbol = lengthCode.decode(bits);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[size_t(i++)] = uint8_t(symbol);
            continue;
        }
        uint8_t repeated = 0;
        int times = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            repeated = lengths[size_t(i - 1)];
            times = 3 + int(bits.take(2));
        } else if (symbol == 17) {
            times = 3 + int(bits.take(3));
        } else {
            times = 11 + int(bits.take(7));
        }
        if (i + times > total)
            return false;
        for (; times > 0; --times)
            lengths[size_t(i++)] = repeated;
    }
    if (lengths[endOfBlock] == 0)
        return false;
    return litLen.build(lengths.data(), litLenCount) &&
           distance.build(lengths.data() + litLenCount, distanceCount);
}

// Reads one block's symbols up to and including its end-of-block code.
bool skipSymbols(BitReader &stream, const LitLenCode &litLen, const DistanceCode &distance)
{
    // A copy of its own keeps the reader in registers.
    BitReader bits = stream;
    const auto done = [&stream, &bits](bool ok) {
        stream = bits;
        return ok;
    };
    for (;;) {
        // Enough for three short literals and a look-up, or for the longest length and
        // distance codes with their extra bits.
        if (!bits.refill())
            return done(false);
        LitLenCode::Entry entry = litLen.lookUp(bits);
        if (LitLenCode::isLiteral(entry)) {
            bits.skip(LitLenCode::length(entry));
            entry = litLen.lookUp(bits);
            if (LitLenCode::isLiteral(entry)) {
                bits.skip(LitLenCode::length(entry));
                entry = litLen.lookUp(bits);
                if (LitLenCode::isLiteral(entry)) {
                    bits.skip(LitLenCode::length(entry));
                    continue;
                }
            }
            // Refilling keeps the bits at hand, and so the entry.
            if (!bits.refill())
                return done(false);
        }
        int symbol = 0;
        if (entry != 0) {
            bits.skip(LitLenCode::length(entry));
            symbol = LitLenCode::symbol(entry);
        } else {
            symbol = litLen.decodeLong(bits);
        }
        if (symbol < endOfBlock) {
            if (symbol < 0)
                return done(false);
            continue;
        }
        if (symbol == endOfBlock)
            return done(true);
        const int lengthIndex = symbol - 257;
        if (lengthIndex >= int(lengthExtraBits.size()))
            return done(false);
        bits.skip(lengthExtraBits[size_t(lengthIndex)]);
        const int distanceSymbol = distance.decode(bits);
        if (distanceSymbol < 0 || distanceSymbol >= int(distanceExtraBits.size()))
            return done(false);
        bits.skip(distanceExtraBits[size_t(distanceSymbol)]);
    }
}

} // namespace

std::optional<DeflateTail> findDeflateTail(const uint8_t *data, size_t size)
{
    BitReader bits(data, size);
    LitLenCode litLen;
    DistanceCode distance;
    DeflateTail tail;
    bool final = false;
    while (!final) {
        tail.finalBlockBit = bits.position();
        final = bits.take(1) != 0;
        switch (bits.take(2)) {
        case 0: {
            bits.alignToByte();
            const uint32_t length = bits.take(16);
            const uint32_t complement = bits.take(16);
            if ((length ^ complement) != 0xffffu || bits.overrun())
                return std::nullopt;
            bits.skipBytes(length);
            break;
        }
        case 1:
            if (!skipSymbols(bits, fixedCodes().litLen, fixedCodes().distance))
                return std::nullopt;
            break;
        case 2:
            if (!readDynamicCodes(bits, litLen, distance) || !skipSymbols(bits, litLen, distance))
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
        if (bits.overrun())
            return std::nullopt;
    }
    tail.endBit = bits.position();
    // Only the padding of the last byte may follow.
    if ((tail.endBit + 7) / 8 != size)
        return std::nullopt;
    return tail;
}

std::optional<size_t> makeDeflateContinuable(uint8_t *data, size_t size, size_t capacity)
{
    const std::optional<DeflateTail> tail = findDeflateTail(data, size);
    if (!tail)
        return std::nullopt;
    // An empty stored block: three header bits, all zero (not final, stored), zeros up to the
    // byte boundary, then its length 0 and the length's complement.
    const size_t headerEnd = tail->endBit + 3;
    const size_t lengthAt = (headerEnd + 7) / 8;
    if (lengthAt + 4 > capacity)
        return std::nullopt;
    data[tail->finalBlockBit / 8] &= uint8_t(~(1u << (tail->finalBlockBit % 8)));
    size_t clearFrom = tail->endBit / 8;
    if (tail->endBit % 8 != 0) {
        data[clearFrom] &= uint8_t((1u << (tail->endBit % 8)) - 1);
        ++clearFrom;
    }
    for (size_t i = clearFrom; i < lengthAt; ++i)
        data[i] = 0;
    data[lengthAt] = 0;
    data[lengthAt + 1] = 0;
    data[lengthAt + 2] = 0xff;
    data[lengthAt + 3] = 0xff;
    return lengthAt + 4;
}

} // namespace capturo
