#include "export/ImageExport.h"
#include "export/ImageMimeData.h"
#include "export/PngDecoder.h"
#include "export/PngEncoder.h"

#include "core/Memory.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <libdeflate.h>

using namespace capturo;

namespace {

QImage noiseImage(QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

// Windows, text-like strokes and a gradient: every filter finds rows it suits.
QImage desktopLikeImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(36, 40, 48));
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 120, 200));
    gradient.setColorAt(1, QColor(250, 180, 60));
    painter.fillRect(QRect(0, size.height() / 2, size.width(), size.height() / 2), gradient);
    painter.fillRect(size.width() / 8, 10, size.width() / 2, size.height() / 2,
                     QColor(250, 250, 250));
    QRandomGenerator random(5);
    for (int y = 20; y < size.height() / 2; y += 9) {
        for (int x = size.width() / 8 + 4; x < size.width() * 5 / 8 - 8; x += 6)
            painter.fillRect(x, y, 1 + int(random.bounded(4)), 6, QColor(30, 30, 30));
    }
    return image;
}

QByteArray byQt(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        qFatal("reference PNG write failed");
    return bytes;
}

// Changes one byte of a chunk's data, or of its header, and seals the chunk again, so that only
// what the byte means is wrong, not its checksum.
QByteArray withByte(QByteArray png, const QByteArray &type, qsizetype offset, char value)
{
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const auto length = qFromBigEndian<quint32>(png.constData() + pos);
        // The mutation tests hand in files whose lengths lie.
        if (qint64(length) > png.size() - pos - 12)
            return png;
        if (png.mid(pos + 4, 4) == type && qint64(offset) < qint64(length)) {
            png[pos + 8 + offset] = value;
            const auto *at = reinterpret_cast<const uint8_t *>(png.constData() + pos + 4);
            qToBigEndian<quint32>(quint32(libdeflate_crc32(0, at, 4 + length)),
                                  png.data() + pos + 8 + length);
            return png;
        }
        pos += 12 + qsizetype(length);
    }
    return png;
}

// The resident memory of this process, in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

class TestPngDecoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The heap as the program sets it up, so that memory figures mean what they mean there.
    void initTestCase() { configureHeapForLargeImages(); }

    // What libpng (through QImageWriter) and the program's encoder write, RGB and RGBA, with
    // every filter, reads back to the same pixels as QImageReader reads.
    void readsWhatPngWritersWrite_data()
    {
        QTest::addColumn<QByteArray>("png");
        const QList<std::pair<QString, QImage>> images = {
            {QStringLiteral("1×1"), noiseImage(QSize(1, 1), 1)},
            {QStringLiteral("noise, 7 wide"), noiseImage(QSize(7, 5), 2)},
            {QStringLiteral("noise, 333×222"), noiseImage(QSize(333, 222), 3)},
            {QStringLiteral("desktop, 641×480"), desktopLikeImage(QSize(641, 480))},
            {QStringLiteral("one row"), desktopLikeImage(QSize(300, 1))},
            {QStringLiteral("one column"), desktopLikeImage(QSize(1, 300))},
        };
        for (const auto &[name, image] : images) {
            QTest::addRow("%s, Qt's writer, RGB", qPrintable(name))
                << byQt(image.convertToFormat(QImage::Format_RGB888));
            QTest::addRow("%s, Qt's writer, RGBA", qPrintable(name))
                << byQt(image.convertToFormat(QImage::Format_ARGB32));
            QTest::addRow("%s, own encoder", qPrintable(name)) << encodeOpaquePng(image);
        }
    }

    void readsWhatPngWritersWrite()
    {
        QFETCH(QByteArray, png);
        QVERIFY(!png.isEmpty());
        const QImage expected = QImage::fromData(png, "png").convertToFormat(QImage::Format_RGB32);
        QVERIFY(!expected.isNull());
        QString error;
        const QImage decoded = decodeScreenshotPng(png, false, &error);
        QVERIFY2(!decoded.isNull(), qPrintable(error));
        QCOMPARE(decoded.format(), QImage::Format_RGB32);
        QCOMPARE(decoded, expected);
    }

    // Other kinds of PNG, and damaged ones, get a null image and a reason, never a wrong
    // picture; the kinds it leaves alone are still read by QImageReader.
    void refusesOtherKindsAndDamage_data()
    {
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<int>("qtReadsIt"); // 1 yes, 0 no, -1 not asked
        const QImage image = desktopLikeImage(QSize(64, 48));
        const QByteArray rgb = byQt(image.convertToFormat(QImage::Format_RGB888));

        QImage translucent = image.convertToFormat(QImage::Format_ARGB32);
        translucent.setPixelColor(63, 47, QColor(1, 2, 3, 200));
        QTest::newRow("translucent") << byQt(translucent) << 1;
        QTest::newRow("grey") << byQt(image.convertToFormat(QImage::Format_Grayscale8)) << 1;
        QTest::newRow("palette") << byQt(image.convertToFormat(QImage::Format_Indexed8)) << 1;
        QTest::newRow("16 bits a channel")
            << byQt(image.convertToFormat(QImage::Format_RGBX64)) << 1;
        QTest::newRow("interlaced") << withByte(rgb, "IHDR", 12, 1) << -1;
        QTest::newRow("not a PNG") << QByteArray("GIF89a and more") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("signature only") << rgb.left(8) << 0;
        for (const qsizetype cut :
             {qsizetype(20), qsizetype(40), rgb.size() / 2, rgb.size() - 13, rgb.size() - 1})
            QTest::addRow("cut at %lld", qint64(cut)) << rgb.left(cut) << -1;
        QByteArray flipped = rgb;
        flipped[60] = char(flipped[60] ^ 0x10);
        QTest::newRow("a byte changed, checksum wrong") << flipped << -1;
        QTest::newRow("compressed data wrong, checksum right")
            << withByte(rgb, "IDAT", 10, 0x7f) << -1;
        QTest::newRow("impossible size") << withByte(rgb, "IHDR", 0, char(0x7f)) << -1;
        QTest::newRow("zero width") << withByte(withByte(rgb, "IHDR", 2, 0), "IHDR", 3, 0) << -1;
    }

    void refusesOtherKindsAndDamage()
    {
        QFETCH(QByteArray, png);
        QFETCH(int, qtReadsIt);
        QString error;
        QVERIFY(decodeScreenshotPng(png, true, &error).isNull());
        QVERIFY(!error.isEmpty());
        if (qtReadsIt >= 0)
            QCOMPARE(!QImage::fromData(png, "png").isNull(), qtReadsIt == 1);
    }

    // Mutations of a good file anywhere end in a picture of the file's size or a refusal, never
    // in a crash or a hang.
    void survivesMutations()
    {
        const QByteArray good = byQt(desktopLikeImage(QSize(90, 60)));
        QRandomGenerator random(77);
        int read = 0;
        for (int round = 0; round < 3000; ++round) {
            QByteArray png = good;
            for (int n = 1 + int(random.bounded(4)); n > 0; --n)
                png[qsizetype(random.bounded(quint32(png.size())))] = char(random.bounded(256));
            if (random.bounded(4) == 0)
                png =
                    withByte(png, "IDAT", qsizetype(random.bounded(40)), char(random.bounded(256)));
            const QImage image = decodeScreenshotPng(png, round % 2 == 0);
            if (!image.isNull()) {
                ++read;
                QCOMPARE(image.size(), QSize(90, 60));
            }
        }
        qInfo("%d of 3000 mutated files still read", read);
    }

    // The file stays with the pixels it was decoded to: saving them unchanged writes it, and
    // any change, or a copy of the pixels, is encoded anew.
    void keepsTheFileForUnchangedPixels()
    {
        const QImage source = desktopLikeImage(QSize(320, 200));
        // Qt's writer, so that the file is recognisably not the program's own encoding.
        const QByteArray png = byQt(source.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(png != encodeOpaquePng(source));

        QImage image = decodeScreenshotPng(png, true);
        QVERIFY(!image.isNull());
        QCOMPARE(originalPngBytes(image), png);
        const QImage shared = image;
        QCOMPARE(originalPngBytes(shared), png);
        QCOMPARE(encodeImage(shared, ImageFormat::Png, 90), png);
        ImageMimeData clipboard(shared);
        QCOMPARE(clipboard.data(QStringLiteral("image/png")), png);

        // Other formats are encoded as always.
        const QByteArray jpeg = encodeImage(shared, ImageFormat::Jpeg, 90);
        QVERIFY(jpeg.startsWith("\xff\xd8\xff"));

        QVERIFY(originalPngBytes(image.copy()).isEmpty());
        image.setPixelColor(0, 0, Qt::red);
        QVERIFY(originalPngBytes(image).isEmpty());
        const QByteArray changed = encodeImage(image, ImageFormat::Png, 90);
        QCOMPARE(changed, encodeOpaquePng(image));
        QCOMPARE(QImage::fromData(changed, "png").pixelColor(0, 0), QColor(Qt::red));
        // The unchanged copy still has it.
        QCOMPARE(originalPngBytes(shared), png);

        QVERIFY(originalPngBytes(decodeScreenshotPng(png, false)).isEmpty());
        QVERIFY(originalPngBytes(source).isEmpty());
        QVERIFY(originalPngBytes(QImage()).isEmpty());
    }

    // Memory kept for the next decoding goes back to the system a few seconds after the last
    // picture is gone, so that an idle program is back to its size.
    void keptMemoryGoesWhenIdle()
    {
        const QByteArray png = byQt(noiseImage(QSize(3840, 2160), 9));
        const qint64 before = residentKiB();
        QVERIFY(before > 0);
        {
            const QImage image = decodeScreenshotPng(png, true);
            QVERIFY(!image.isNull());
        }
        const qint64 kept = residentKiB();
        // The 32 MiB of pixels and the gathered file wait for the next decoding.
        QVERIFY2(kept - before > 40 * 1024, qPrintable(QString::number(kept - before)));
        QVERIFY2(QTest::qWaitFor([&] { return residentKiB() - before < 8 * 1024; }, 20000),
                 qPrintable(QString::number(residentKiB() - before)));
    }
};

QTEST_MAIN(TestPngDecoder)
#include "tst_PngDecoder.moc"
