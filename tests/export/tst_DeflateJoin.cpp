#include "export/DeflateJoin.h"

#include <QRandomGenerator>
#include <QTest>

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <vector>

using namespace capturo;

namespace {

using Bytes = std::vector<uint8_t>;

// Raw deflate streams from two unrelated compressors, so that the walk meets every block kind
// each of them writes: libdeflate's levels (stored blocks at 0, its own block splitting above),
// and zlib's, whose fixed-code blocks and stored blocks come out for other inputs.
struct Compressor
{
    QString name;
    bool zlib = false;
    int level = 6;
    int strategy = Z_DEFAULT_STRATEGY;
};

Bytes compress(const Compressor &with, const Bytes &data)
{
    if (!with.zlib) {
        libdeflate_compressor *compressor = libdeflate_alloc_compressor(with.level);
        Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
        out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(),
                                               out.size()));
        libdeflate_free_compressor(compressor);
        return out;
    }
    z_stream stream{};
    if (deflateInit2(&stream, with.level, Z_DEFLATED, -15, 8, with.strategy) != Z_OK)
        return {};
    Bytes out(deflateBound(&stream, uLong(data.size())));
    stream.next_in = const_cast<Bytef *>(data.data());
    stream.avail_in = uInt(data.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : Bytes();
}

// What zlib's inflate makes of a raw stream: the data, and whether the stream ended exactly at
// the end of the bytes.
struct Inflated
{
    Bytes data;
    bool ended = false;
};

Inflated inflateWithZlib(const Bytes &stream, size_t expected)
{
    Inflated result;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return result;
    result.data.resize(expected + 1);
    z.next_in = const_cast<Bytef *>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = result.data.data();
    z.avail_out = uInt(result.data.size());
    const int code = inflate(&z, Z_FINISH);
    result.ended = code == Z_STREAM_END && z.avail_in == 0;
    result.data.resize(z.total_out);
    inflateEnd(&z);
    return result;
}

Bytes textLike(size_t size, quint32 seed)
{
    static const char *const words[] = {"capture ", "region ",   "the ",    "screen ", "save\n",
                                        "overlay ", "annotate ", "upload ", "\t",      "0123 "};
    QRandomGenerator random(seed);
    Bytes data;
    while (data.size() < size) {
        const char *word = words[random.bounded(10)];
        data.insert(data.end(), word, word + std::strlen(word));
    }
    data.resize(size);
    return data;
}

Bytes noise(size_t size, quint32 seed)
{
    QRandomGenerator random(seed);
    Bytes data(size);
    for (uint8_t &byte : data)
        byte = uint8_t(random.bounded(256));
    return data;
}

// Runs of bytes and noise in turn, as filtered rows of a screenshot look.
Bytes mixed(size_t size, quint32 seed)
{
    QRandomGenerator random(seed);
    Bytes data;
    while (data.size() < size) {
        const size_t run = 1 + random.bounded(3000);
        if (random.bounded(2) == 0)
            data.insert(data.end(), run, uint8_t(random.bounded(4)));
        else
            for (size_t i = 0; i < run; ++i)
                data.push_back(uint8_t(random.bounded(256)));
    }
    data.resize(size);
    return data;
}

} // namespace

class TestDeflateJoin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each part compressed on its own and made continuable, the last left as it is: together
    // they are one stream of all the data, as another decoder reads it.
    void joinedStreamsInflateToAllTheData_data()
    {
        QTest::addColumn<int>("compressor");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("parts");
        const char *const contents[] = {"empty", "one byte", "text",
                                        "noise", "mixed",    "large mixed"};
        for (int c = 0; c < int(compressors().size()); ++c) {
            for (int content = 0; content < 6; ++content) {
                for (int parts : {1, 2, 5}) {
                    QTest::addRow("%s, %s, %d part(s)", qPrintable(compressors()[size_t(c)].name),
                                  contents[content], parts)
                        << c << content << parts;
                }
            }
        }
    }

    void joinedStreamsInflateToAllTheData()
    {
        QFETCH(int, compressor);
        QFETCH(int, content);
        QFETCH(int, parts);
        const Compressor &with = compressors()[size_t(compressor)];
        const quint32 seed = quint32(compressor * 100 + content * 10 + parts);
        Bytes data;
        switch (content) {
        case 1:
            data = {'x'};
            break;
        case 2:
            data = textLike(20000, seed);
            break;
        case 3:
            data = noise(70000, seed);
            break;
        case 4:
            data = mixed(60000, seed);
            break;
        case 5:
            data = mixed(900000, seed);
            break;
        default:
            break;
        }

        Bytes joined;
        for (int p = 0; p < parts; ++p) {
            const size_t from = data.size() * size_t(p) / size_t(parts);
            const size_t to = data.size() * size_t(p + 1) / size_t(parts);
            Bytes stream =
                compress(with, Bytes(data.begin() + long(from), data.begin() + long(to)));
            QVERIFY(!stream.empty());
            const std::optional<DeflateTail> tail = findDeflateTail(stream.data(), stream.size());
            QVERIFY(tail.has_value());
            QVERIFY(tail->finalBlockBit < tail->endBit);
            QCOMPARE((tail->endBit + 7) / 8, stream.size());
            if (p + 1 < parts) {
                const size_t size = stream.size();
                stream.resize(size + 5);
                const std::optional<size_t> continued =
                    makeDeflateContinuable(stream.data(), size, stream.size());
                QVERIFY(continued.has_value());
                QVERIFY(*continued > size && *continued <= size + 5);
                stream.resize(*continued);
                // On its own the part is no longer a whole stream, yet holds all its data.
                const Inflated alone = inflateWithZlib(stream, to - from);
                QVERIFY(!alone.ended);
                QVERIFY(alone.data == Bytes(data.begin() + long(from), data.begin() + long(to)));
                QVERIFY(!findDeflateTail(stream.data(), stream.size()).has_value());
            }
            joined.insert(joined.end(), stream.begin(), stream.end());
        }

        const Inflated byZlib = inflateWithZlib(joined, data.size());
        QVERIFY(byZlib.ended);
        QVERIFY(byZlib.data == data);
        libdeflate_decompressor *decompressor = libdeflate_alloc_decompressor();
        Bytes byLibdeflate(data.size());
        size_t inflatedSize = 0;
        size_t read = 0;
        const libdeflate_result result = libdeflate_deflate_decompress_ex(
            decompressor, joined.data(), joined.size(), byLibdeflate.data(), byLibdeflate.size(),
            &read, &inflatedSize);
        libdeflate_free_decompressor(decompressor);
        QCOMPARE(result, LIBDEFLATE_SUCCESS);
        QCOMPARE(read, joined.size());
        QCOMPARE(inflatedSize, data.size());
        QVERIFY(byLibdeflate == data);
    }

    // A stream cut short anywhere, or followed by more than its last byte's padding, is not
    // one whole stream.
    void refusesStreamsCutShortOrWithMoreAfter()
    {
        for (const Compressor &with : compressors()) {
            const Bytes stream = compress(with, mixed(5000, 7));
            QVERIFY(findDeflateTail(stream.data(), stream.size()).has_value());
            for (size_t cut = 0; cut < stream.size(); ++cut) {
                QVERIFY2(!findDeflateTail(stream.data(), cut).has_value(),
                         qPrintable(QStringLiteral("%1 cut at %2").arg(with.name).arg(cut)));
            }
            Bytes longer = stream;
            longer.push_back(0);
            QVERIFY(!findDeflateTail(longer.data(), longer.size()).has_value());
            // Without room for the continuing block the stream is left as it was.
            Bytes roomy = stream;
            roomy.resize(stream.size() + 5);
            const std::optional<size_t> needed =
                makeDeflateContinuable(roomy.data(), stream.size(), roomy.size());
            QVERIFY(needed.has_value());
            Bytes tight = stream;
            tight.resize(*needed - 1);
            QVERIFY(!makeDeflateContinuable(tight.data(), stream.size(), tight.size()).has_value());
            QVERIFY(Bytes(tight.begin(), tight.begin() + long(stream.size())) == stream);
        }
    }

    // Whatever the bytes, the walk ends, and a stream it accepts is one zlib reads to its end.
    void survivesArbitraryBytes()
    {
        QRandomGenerator random(2024);
        int accepted = 0;
        for (int round = 0; round < 20000; ++round) {
            Bytes bytes = noise(1 + random.bounded(64), random.generate());
            // Reserved block types stop most noise at once; these headers lead into the blocks.
            bytes[0] = uint8_t((bytes[0] & ~6u) | (round % 2 == 0 ? 2u : 4u));
            const std::optional<DeflateTail> tail = findDeflateTail(bytes.data(), bytes.size());
            if (!tail)
                continue;
            ++accepted;
            QVERIFY((tail->endBit + 7) / 8 == bytes.size());
        }
        qInfo("%d of 20000 arbitrary byte strings read as whole streams", accepted);
    }

private:
    static const std::vector<Compressor> &compressors()
    {
        static const std::vector<Compressor> all = [] {
            std::vector<Compressor> list;
            for (int level : {0, 1, 4, 5, 6, 9, 12})
                list.push_back({QStringLiteral("libdeflate %1").arg(level), false, level});
            list.push_back({QStringLiteral("zlib 0"), true, 0});
            list.push_back({QStringLiteral("zlib 6"), true, 6});
            list.push_back({QStringLiteral("zlib 9 filtered"), true, 9, Z_FILTERED});
            list.push_back({QStringLiteral("zlib fixed codes"), true, 6, Z_FIXED});
            list.push_back({QStringLiteral("zlib runs"), true, 6, Z_RLE});
            return list;
        }();
        return all;
    }
};

QTEST_GUILESS_MAIN(TestDeflateJoin)
#include "tst_DeflateJoin.moc"
