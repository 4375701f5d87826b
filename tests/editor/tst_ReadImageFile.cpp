#include "editor/ReadImageFile.h"

#include "support/Fifo.h"
#include "support/TestEnvironment.h"

#include <array>

using namespace capturo;

namespace {

QString filePath(const QString &name)
{
    QDir().mkpath(test::testRoot() + QStringLiteral("/images"));
    return test::testRoot() + QStringLiteral("/images/") + name;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

void appendBigEndian32(QByteArray &bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xff));
}

quint32 crc32(const QByteArray &bytes)
{
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xffffffffu;
    for (char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

// A JPEG whose EXIF data asks viewers to rotate or flip it: the APP1 segment goes right after
// the start-of-image marker, holding one little-endian IFD entry for the orientation tag.
QByteArray jpegWithOrientation(const QImage &image, quint16 orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);

    QByteArray tiff("II\x2a\x00\x08\x00\x00\x00", 8);
    const char entry[] = {1,
                          0, // one entry
                          0x12,
                          0x01, // tag 0x0112: orientation
                          3,
                          0, // type SHORT
                          1,
                          0,
                          0,
                          0, // count 1
                          char(orientation & 0xff),
                          char(orientation >> 8),
                          0,
                          0, // value
                          0,
                          0,
                          0,
                          0}; // no next IFD
    tiff.append(entry, sizeof entry);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xff));
    segment.append(payload);
    jpeg.insert(2, segment);
    return jpeg;
}

// A valid one-pixel PNG whose header then claims the given size, with the header's checksum
// corrected so that only the size is wrong.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage pixel(1, 1, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    pixel.save(&buffer, "PNG");

    // Signature (8), length (4), then "IHDR" and its 13 data bytes, then the CRC.
    const int typeAt = 12;
    QByteArray sizes;
    appendBigEndian32(sizes, width);
    appendBigEndian32(sizes, height);
    png.replace(typeAt + 4, 8, sizes);
    QByteArray crc;
    appendBigEndian32(crc, crc32(png.mid(typeAt, 4 + 13)));
    png.replace(typeAt + 4 + 13, 4, crc);
    return png;
}

bool near(QColor actual, QColor expected)
{
    return qAbs(actual.red() - expected.red()) < 40 &&
           qAbs(actual.green() - expected.green()) < 40 &&
           qAbs(actual.blue() - expected.blue()) < 40;
}

} // namespace

class ReadImageFileTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void followsOrientation_data();
    void followsOrientation();
    void formatFromContent();
    void largeImage_data();
    void largeImage();
    void failures_data();
    void failures();
    void limitIsRestored();
    void pipeIsRefusedAtOnce();
};

void ReadImageFileTest::followsOrientation_data()
{
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("redAt");
    QTest::addColumn<QPoint>("blueAt");

    // The stored picture is 40 × 20: red on the left, blue on the right.
    QTest::newRow("1: as stored") << 1 << QSize(40, 20) << QPoint(5, 10) << QPoint(35, 10);
    QTest::newRow("3: upside down") << 3 << QSize(40, 20) << QPoint(35, 10) << QPoint(5, 10);
    QTest::newRow("6: turned clockwise") << 6 << QSize(20, 40) << QPoint(10, 5) << QPoint(10, 35);
    QTest::newRow("8: turned anticlockwise")
        << 8 << QSize(20, 40) << QPoint(10, 35) << QPoint(10, 5);
}

void ReadImageFileTest::followsOrientation()
{
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QPoint, redAt);
    QFETCH(QPoint, blueAt);

    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    QPainter(&stored).fillRect(0, 0, 20, 20, Qt::red);
    const QString path = filePath(QStringLiteral("oriented-%1.jpg").arg(orientation));
    writeFile(path, jpegWithOrientation(stored, quint16(orientation)));

    QString error;
    const QImage image = readImageFile(path, &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), size);
    QVERIFY(near(image.pixelColor(redAt), Qt::red));
    QVERIFY(near(image.pixelColor(blueAt), Qt::blue));
}

void ReadImageFileTest::formatFromContent()
{
    // A PNG saved under a JPEG name, as happens with renamed downloads.
    QImage picture(30, 10, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 128));
    const QString path = filePath(QStringLiteral("really-a-png.jpg"));
    QVERIFY(picture.save(path, "PNG"));

    QString error;
    const QImage image = readImageFile(path, &error);
    QVERIFY2(!image.isNull(), qPrintable(error));
    QCOMPARE(image.size(), QSize(30, 10));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(3, 3)), 128);
}

void ReadImageFileTest::largeImage_data()
{
    QTest::addColumn<QSize>("size");

    // Above Qt's default limit of 128 MiB for a decoded image.
    QTest::newRow("8000 x 5000 RGBA, 153 MiB") << QSize(8000, 5000);
    QTest::newRow("20000 x 20000 RGBA, 1526 MiB") << QSize(20000, 20000);
}

void ReadImageFileTest::largeImage()
{
    QFETCH(QSize, size);

    const QString path = filePath(QStringLiteral("large.png"));
    {
        QImage picture(size, QImage::Format_ARGB32);
        QVERIFY(!picture.isNull());
        picture.fill(QColor(0, 0, 0, 0));
        QPainter(&picture).fillRect(
            QRect(QPoint(size.width() - 10, size.height() - 10), QSize(10, 10)),
            QColor(250, 20, 20));
        QImageWriter writer(path, "png");
        writer.setCompression(10);
        QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));
    }

    // Qt's own limit refuses such a picture; the editor must not.
    QVERIFY(QImageReader(path).read().isNull());

    QString error;
    {
        const QImage image = readImageFile(path, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), size);
        QCOMPARE(QColor(image.pixel(size.width() - 1, size.height() - 1)), QColor(250, 20, 20));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
    QFile::remove(path);
}

void ReadImageFileTest::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("missing file") << QStringLiteral("missing.png") << QByteArray();
    QTest::newRow("not an image") << QStringLiteral("notes.png")
                                  << QByteArray("These are notes, not pixels.\n");
    QTest::newRow("empty file") << QStringLiteral("empty.png") << QByteArray("");
    QTest::newRow("truncated PNG")
        << QStringLiteral("truncated.png") << pngClaiming(100, 100).left(40);
    // 100000 × 100000 RGBA would need 37 GiB: refused before anything is allocated.
    QTest::newRow("header claims a huge picture")
        << QStringLiteral("huge.png") << pngClaiming(100000, 100000);
}

void ReadImageFileTest::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);

    const QString path = filePath(name);
    if (name != QStringLiteral("missing.png"))
        writeFile(path, bytes);

    QString error;
    const QImage image = readImageFile(path, &error);
    QVERIFY(image.isNull());
    QVERIFY(!error.trimmed().isEmpty());
    // Without an error text pointer a failure is still just a null image.
    QVERIFY(readImageFile(path).isNull());
}

void ReadImageFileTest::pipeIsRefusedAtOnce()
{
    // Reading a pipe nobody writes to would freeze the program.
    const QString path = filePath(QStringLiteral("pipe.png"));
    QFile::remove(path);
    QVERIFY(test::makeFifo(path));
    QImage image;
    QString error;
    QVERIFY2(test::finishesWithoutBlocking(path, [&] { image = readImageFile(path, &error); }),
             "reading a pipe blocked");
    QVERIFY(image.isNull());
    QCOMPARE(error, QStringLiteral("This is not a regular file."));
}

void ReadImageFileTest::limitIsRestored()
{
    const int before = QImageReader::allocationLimit();
    QString error;
    QVERIFY(readImageFile(filePath(QStringLiteral("missing.png")), &error).isNull());
    QCOMPARE(QImageReader::allocationLimit(), before);
    QVERIFY(readImageFile(QString(), &error).isNull());
    QVERIFY(!error.isEmpty());
}

QTEST_MAIN(ReadImageFileTest)
#include "tst_ReadImageFile.moc"
