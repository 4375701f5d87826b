#include "export/ImageExport.h"
#include "export/PngEncoder.h"

#include "core/Memory.h"
#include "support/Requirements.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryFile>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

using namespace capturo;

namespace {

QString fixture(const QString &name)
{
    return QStringLiteral(CAPTURO_PNG_FIXTURES "/") + name;
}

// Random colours, so that no filter predicts them and every one is tried.
QImage noiseImage(QSize size, quint32 seed, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image.convertToFormat(format);
}

// Smooth light with a little noise, as in a photo: Up, Average and Paeth predict it well.
QImage photoLikeImage(QSize size, quint32 seed, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const int w = std::max(size.width() - 1, 1);
    const int h = std::max(size.height() - 1, 1);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int noise = int(random.bounded(9)) - 4;
            line[x] = qRgb(std::clamp(40 + 180 * x / w + noise, 0, 255),
                           std::clamp(200 - 150 * y / h + noise, 0, 255),
                           std::clamp(90 + 60 * (x + y) / (w + h) + noise, 0, 255));
        }
    }
    return image.convertToFormat(format);
}

// Flat windows, bars and rows of short dark strokes, like text, on a desktop.
QImage desktopLikeImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(36, 40, 48));
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width(), 32, QColor(20, 22, 26));
    const QRect window(size.width() / 12, 60, size.width() * 2 / 3, size.height() - 120);
    painter.fillRect(window, QColor(250, 250, 250));
    painter.fillRect(window.x(), window.y(), window.width(), 30, QColor(225, 228, 232));
    QRandomGenerator random(99);
    for (int y = window.y() + 50; y < window.bottom() - 20; y += 18) {
        for (int x = window.x() + 20; x < window.right() - 60; x += 9) {
            if (random.bounded(7) != 0)
                painter.fillRect(x, y, 1 + int(random.bounded(6)), 11,
                                 QColor::fromHsv(int(random.bounded(360)), 140, 90));
        }
    }
    QLinearGradient gradient(0, 0, 400, 300);
    gradient.setColorAt(0, QColor(20, 120, 200));
    gradient.setColorAt(1, QColor(250, 180, 60));
    painter.fillRect(QRect(window.right() + 40, 80, size.width() / 5, size.height() / 3), gradient);
    return image;
}

QByteArray qtPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // QImageWriter's default is libpng's: zlib level 6.
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        qFatal("reference PNG write failed");
    return bytes;
}

// What libpng, with every check on, reads from the bytes.
struct LibpngRead
{
    QImage image;
    QString error;
    QStringList warnings;
    quint32 dotsPerMeterX = 0;
    quint32 dotsPerMeterY = 0;
    // Internals of the read; every object with a destructor lives here, outside the frame
    // that setjmp returns to.
    const QByteArray *bytes = nullptr;
    size_t offset = 0;
    std::vector<png_bytep> rows;
};

void readBytes(png_structp png, png_bytep out, size_t length)
{
    auto *read = static_cast<LibpngRead *>(png_get_io_ptr(png));
    if (read->offset + length > size_t(read->bytes->size()))
        png_error(png, "the data ends early");
    std::memcpy(out, read->bytes->constData() + read->offset, length);
    read->offset += length;
}

void onError(png_structp png, png_const_charp message)
{
    static_cast<LibpngRead *>(png_get_error_ptr(png))->error = QString::fromLatin1(message);
    png_longjmp(png, 1);
}

void onWarning(png_structp png, png_const_charp message)
{
    static_cast<LibpngRead *>(png_get_error_ptr(png))
        ->warnings.append(QString::fromLatin1(message));
}

void decodeWithLibpng(LibpngRead &read)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, onError, onWarning);
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return;
    }
    // A damaged chunk, critical or not, and any benign error end the read.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_benign_errors(png, 0);
    png_set_read_fn(png, &read, readBytes);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (bitDepth != 8 || colourType != PNG_COLOR_TYPE_RGB || interlace != PNG_INTERLACE_NONE)
        png_error(png, "not a plain 8-bit RGB image");
    png_uint_32 resolutionX = 0;
    png_uint_32 resolutionY = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &resolutionX, &resolutionY, &unit) &&
        unit == PNG_RESOLUTION_METER) {
        read.dotsPerMeterX = resolutionX;
        read.dotsPerMeterY = resolutionY;
    }

    read.image = QImage(int(width), int(height), QImage::Format_RGB888);
    read.rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        read.rows[y] = read.image.scanLine(int(y));
    png_read_image(png, read.rows.data());
    png_read_end(png, endInfo);
    if (read.offset != size_t(read.bytes->size()))
        png_error(png, "bytes follow IEND");
    png_destroy_read_struct(&png, &info, &endInfo);
}

// The filter byte that starts each row of the image data.
QList<int> rowFilters(const QByteArray &png, QSize size)
{
    QByteArray stream;
    for (qsizetype pos = 8; pos + 12 <= png.size();) {
        const auto length = qFromBigEndian<quint32>(png.constData() + pos);
        if (png.mid(pos + 4, 4) == "IDAT")
            stream += png.mid(pos + 8, length);
        pos += 12 + qsizetype(length);
    }
    const qsizetype rowBytes = 1 + 3 * qsizetype(size.width());
    QByteArray expected(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(rowBytes * size.height()), expected.data());
    const QByteArray rows = qUncompress(expected + stream);
    QList<int> filters;
    for (qsizetype at = 0; at < rows.size(); at += rowBytes)
        filters.append(static_cast<uchar>(rows.at(at)));
    return filters;
}

// What pngcheck, which checks every chunk, CRC and the whole compressed stream, finds wrong
// with the file; empty when nothing.
QString pngcheckVerdict(const QByteArray &png)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/capturo-pngcheck-XXXXXX.png"));
    if (!file.open() || file.write(png) != png.size() || !file.flush())
        return QStringLiteral("could not write the file for pngcheck");
    QProcess check;
    check.start(QStringLiteral("pngcheck"), {QStringLiteral("-q"), file.fileName()});
    if (!check.waitForFinished(60000))
        return QStringLiteral("pngcheck did not finish: ") + check.errorString();
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0)
        return {};
    return QStringLiteral("pngcheck: ") + QString::fromLocal8Bit(check.readAll()).trimmed();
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

QImage withAlphaAt(QImage image, QPoint where, int alpha)
{
    QColor colour = image.pixelColor(where);
    colour.setAlpha(alpha);
    image.setPixelColor(where, colour);
    return image;
}

} // namespace

class TestPngEncoder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The heap as the program sets it up, so that memory figures mean what they mean there.
    void initTestCase() { configureHeapForLargeImages(); }

    // Every image, in one band and cut into bands of a few rows taken by more threads than
    // there are bands, decodes to its own pixels in three independent decoders.
    void decodesToTheSamePixels_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("bandRows");
        QTest::addColumn<int>("threads");

        const auto add = [](const QString &name, const QImage &image) {
            QTest::addRow("%s", qPrintable(name)) << image << 0 << 0;
            for (const auto &[rows, threads] : {std::pair{1, 3}, {2, 2}, {5, 16}, {64, 1}}) {
                if (rows < image.height())
                    QTest::addRow("%s, bands of %d, %d threads", qPrintable(name), rows, threads)
                        << image << rows << threads;
            }
        };
        add(QStringLiteral("1×1"), noiseImage(QSize(1, 1), 1));
        for (int width = 1; width <= 17; width += 2) {
            add(QStringLiteral("noise, %1 wide").arg(width), noiseImage(QSize(width, 7), width));
            add(QStringLiteral("photo-like, %1 wide").arg(width + 1),
                photoLikeImage(QSize(width + 1, 9), width));
        }
        add(QStringLiteral("one column"), photoLikeImage(QSize(1, 300), 3));
        add(QStringLiteral("one row"), photoLikeImage(QSize(301, 1), 4));
        add(QStringLiteral("two rows"), noiseImage(QSize(45, 2), 12));
        QImage flat(640, 480, QImage::Format_RGB32);
        flat.fill(QColor(12, 200, 99));
        add(QStringLiteral("flat"), flat);
        add(QStringLiteral("photo-like"), photoLikeImage(QSize(800, 600), 5));
        add(QStringLiteral("noise"), noiseImage(QSize(333, 222), 6));
        add(QStringLiteral("desktop, odd width"), desktopLikeImage(QSize(1001, 700)));
        QTest::newRow("4K desktop") << desktopLikeImage(QSize(3840, 2160)) << 0 << 0;
        QTest::newRow("4K desktop, bands of 7, 4 threads")
            << desktopLikeImage(QSize(3840, 2160)) << 7 << 4;

        const QImage mixed = photoLikeImage(QSize(37, 23), 7);
        add(QStringLiteral("ARGB32, opaque"), mixed.convertToFormat(QImage::Format_ARGB32));
        add(QStringLiteral("ARGB32 premultiplied, opaque"),
            mixed.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        add(QStringLiteral("RGB888"), mixed.convertToFormat(QImage::Format_RGB888));
        add(QStringLiteral("BGR888"), mixed.convertToFormat(QImage::Format_BGR888));
        add(QStringLiteral("RGBX8888"), mixed.convertToFormat(QImage::Format_RGBX8888));
        add(QStringLiteral("RGBA8888, opaque"), mixed.convertToFormat(QImage::Format_RGBA8888));
        add(QStringLiteral("RGBA8888 premultiplied, opaque"),
            mixed.convertToFormat(QImage::Format_RGBA8888_Premultiplied));
        add(QStringLiteral("RGB888, noise, odd width"),
            noiseImage(QSize(31, 5), 8, QImage::Format_RGB888));
    }

    void decodesToTheSamePixels()
    {
        QFETCH(QImage, image);
        QFETCH(int, bandRows);
        QFETCH(int, threads);
        CAPTURO_REQUIRE_PROGRAM("pngcheck");
        PngEncoding how;
        how.bandRows = bandRows;
        how.threads = threads;
        const QByteArray png = encodeOpaquePng(image, how);
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));

        const QImage expected = image.convertToFormat(QImage::Format_RGB888);
        const QImage byQt = QImage::fromData(png, "png");
        QVERIFY(!byQt.hasAlphaChannel());
        QCOMPARE(byQt.convertToFormat(QImage::Format_RGB888), expected);

        LibpngRead byLibpng;
        byLibpng.bytes = &png;
        decodeWithLibpng(byLibpng);
        QVERIFY2(byLibpng.error.isEmpty(), qPrintable(byLibpng.error));
        QVERIFY2(byLibpng.warnings.isEmpty(), qPrintable(byLibpng.warnings.join(u'\n')));
        QCOMPARE(byLibpng.image, expected);

        const QString verdict = pngcheckVerdict(png);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }

    // The file depends on the image alone: how many threads wrote it changes no byte.
    void sameBytesWhateverTheThreads()
    {
        for (const QImage &image :
             {photoLikeImage(QSize(800, 600), 13), desktopLikeImage(QSize(1280, 800))}) {
            PngEncoding how;
            how.bandRows = 64;
            how.threads = 1;
            const QByteArray alone = encodeOpaquePng(image, how);
            QVERIFY(!alone.isEmpty());
            for (int threads : {2, 3, 8, 0}) {
                how.threads = threads;
                QCOMPARE(encodeOpaquePng(image, how), alone);
            }
        }
    }

    // Photos take the faster level that compresses them as well; screenshots of text and flat
    // windows a higher one, which writes them smaller.
    void levelFollowsTheContent()
    {
        const QImage photo(fixture(QStringLiteral("photo-like.jpg")));
        const QImage code(fixture(QStringLiteral("desktop-code.png")));
        const QImage dialogs(fixture(QStringLiteral("desktop-dialogs.png")));
        QVERIFY(!photo.isNull() && !code.isNull() && !dialogs.isNull());
        const int photoLevel = pngDeflateLevelFor(photo);
        QVERIFY(photoLevel > 0);
        QVERIFY2(photoLevel < pngDeflateLevelFor(code), qPrintable(QString::number(photoLevel)));
        QVERIFY2(photoLevel < pngDeflateLevelFor(dialogs), qPrintable(QString::number(photoLevel)));
        // Mostly flat, where both levels do about as well on the strips the trial happens to
        // take: the windows elsewhere still gain from the higher one.
        QImage flat(3840, 2160, QImage::Format_RGB32);
        flat.fill(QColor(46, 52, 64));
        QPainter painter(&flat);
        painter.drawImage(QPoint(180, 140), code, QRect(300, 60, 1400, 900));
        painter.drawImage(QPoint(1700, 700), dialogs, QRect(200, 100, 1500, 900));
        painter.drawImage(QPoint(600, 1500), code, QRect(0, 500, 1800, 560));
        painter.end();
        QVERIFY(photoLevel < pngDeflateLevelFor(flat));

        // The faster level costs the photo little size; the screenshots would lose more.
        PngEncoding how;
        how.level = pngDeflateLevelFor(code);
        const double photoGain =
            double(encodeOpaquePng(photo, how).size()) / double(encodeOpaquePng(photo).size());
        how.level = photoLevel;
        const double codeLoss =
            double(encodeOpaquePng(code, how).size()) / double(encodeOpaquePng(code).size());
        qInfo("photo at the screenshots' level: %.4f of its size; screenshot at the photo's "
              "level: %.4f",
              photoGain, codeLoss);
        QVERIFY(photoGain > 0.98);
        QVERIFY(codeLoss > 1.02);
    }

    // The pixels above only prove the filters right if the rows used all of them.
    void everyFilterIsChosenSomewhere()
    {
        QList<int> used;
        for (const QImage &image :
             {noiseImage(QSize(17, 7), 17), photoLikeImage(QSize(18, 9), 17),
              photoLikeImage(QSize(800, 600), 5), desktopLikeImage(QSize(640, 400))}) {
            used += rowFilters(encodeOpaquePng(image), image.size());
        }
        for (int filter = 0; filter <= 4; ++filter)
            QVERIFY2(used.contains(filter), qPrintable(QString::number(filter)));
        QVERIFY(std::all_of(used.cbegin(), used.cend(), [](int f) { return f >= 0 && f <= 4; }));
    }

    void keepsTheResolution()
    {
        QImage image = photoLikeImage(QSize(40, 30), 9);
        image.setDotsPerMeterX(5906);
        image.setDotsPerMeterY(3780);
        const QByteArray png = encodeOpaquePng(image);

        const QImage decoded = QImage::fromData(png, "png");
        QCOMPARE(decoded.dotsPerMeterX(), 5906);
        QCOMPARE(decoded.dotsPerMeterY(), 3780);
        LibpngRead byLibpng;
        byLibpng.bytes = &png;
        decodeWithLibpng(byLibpng);
        QVERIFY2(byLibpng.error.isEmpty(), qPrintable(byLibpng.error));
        QCOMPARE(byLibpng.dotsPerMeterX, 5906u);
        QCOMPARE(byLibpng.dotsPerMeterY, 3780u);
    }

    // Real screenshots and a photo come out no larger than QImageWriter's level-6 files.
    void noLargerThanQtsWriter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("largestRatio");
        QTest::newRow("desktop with code") << "desktop-code.png" << 1.0;
        QTest::newRow("desktop with dialogs") << "desktop-dialogs.png" << 1.0;
        QTest::newRow("photo-like") << "photo-like.jpg" << 1.0;
    }

    void noLargerThanQtsWriter()
    {
        QFETCH(QString, name);
        QFETCH(double, largestRatio);
        const QImage image(fixture(name));
        QVERIFY2(!image.isNull(), qPrintable(fixture(name)));

        const QByteArray png = encodeOpaquePng(image);
        QVERIFY(!png.isEmpty());
        QCOMPARE(QImage::fromData(png, "png").convertToFormat(QImage::Format_RGB32),
                 image.convertToFormat(QImage::Format_RGB32));
        const QByteArray reference = qtPng(image);
        const double ratio = double(png.size()) / double(reference.size());
        qInfo("%s: %lld bytes, Qt's writer %lld bytes, ratio %.4f", qPrintable(name),
              qint64(png.size()), qint64(reference.size()), ratio);
        QVERIFY2(ratio <= largestRatio, qPrintable(QString::number(ratio, 'f', 4)));
    }

    // The bands' memory, kept for the next encoding, goes back to the system a few seconds
    // after the last one, so that an idle program is back to its size.
    void keptMemoryGoesWhenIdle()
    {
        const QImage photo(fixture(QStringLiteral("photo-like.jpg")));
        QImage image(3840, 2160, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int y = 0; y < 2160; y += photo.height()) {
            for (int x = 0; x < 3840; x += photo.width())
                painter.drawImage(x, y, photo.mirrored(x % 2560 != 0, y % 1440 != 0));
        }
        painter.end();
        QVERIFY(!encodeOpaquePng(image).isEmpty());
        const qint64 kept = residentKiB();
        QVERIFY(kept > 0);
        // The compressed bands of a full-screen photo alone take megabytes.
        QVERIFY2(QTest::qWaitFor([&] { return kept - residentKiB() > 4 * 1024; }, 20000),
                 qPrintable(QString::number(kept - residentKiB())));
    }

    // Everything the RGB encoder cannot carry is left to QImageWriter.
    void leavesOtherImagesToQt_data()
    {
        QTest::addColumn<QImage>("image");

        const QImage opaque = photoLikeImage(QSize(64, 48), 10);
        QTest::newRow("ARGB32, last pixel translucent")
            << withAlphaAt(opaque.convertToFormat(QImage::Format_ARGB32), QPoint(63, 47), 254);
        QTest::newRow("ARGB32 premultiplied, transparent in the first row") << withAlphaAt(
            opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied), QPoint(5, 0), 0);
        QTest::newRow("RGBA8888, odd width, last pixel translucent") << withAlphaAt(
            photoLikeImage(QSize(7, 3), 11, QImage::Format_RGBA8888), QPoint(6, 2), 128);
        QTest::newRow("16 bits a channel") << opaque.convertToFormat(QImage::Format_RGBX64);
        QTest::newRow("grey") << opaque.convertToFormat(QImage::Format_Grayscale8);
        QTest::newRow("palette") << opaque.convertToFormat(QImage::Format_Indexed8);
        QImage withColourSpace = opaque;
        withColourSpace.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        QTest::newRow("colour space") << withColourSpace;
        QImage withText = opaque;
        withText.setText(QStringLiteral("Title"), QStringLiteral("Capture"));
        QTest::newRow("text") << withText;
    }

    void leavesOtherImagesToQt()
    {
        QFETCH(QImage, image);
        QVERIFY(encodeOpaquePng(image).isEmpty());

        // The export still writes them, through Qt, with what the encoder would have lost.
        QString error;
        const QByteArray png = encodeImage(image, ImageFormat::Png, 90, &error);
        QVERIFY2(!png.isEmpty(), qPrintable(error));
        QCOMPARE(png, qtPng(image));
        const QImage decoded = QImage::fromData(png, "png");
        QCOMPARE(decoded.hasAlphaChannel(), image.hasAlphaChannel());
        QCOMPARE(decoded.colorSpace(), image.colorSpace());
        QCOMPARE(decoded.text(), image.text());
        QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32),
                 image.convertToFormat(QImage::Format_ARGB32));
    }
};

QTEST_MAIN(TestPngEncoder)
#include "tst_PngEncoder.moc"
