#include "export/ImageExport.h"
#include "settings/AppSettings.h"

#include "support/FullDisk.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"

#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

using namespace capturo;

namespace {

const QDateTime captureTime(QDate(2024, 3, 5), QTime(9, 7, 2, 45));

QString freshFolder(const QString &name)
{
    static int counter = 0;
    const QString path =
        QDir(test::testRoot()).filePath(QStringLiteral("export-%1-%2").arg(name).arg(++counter));
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Something close to a screen: flat areas, sharp edges and a few smooth gradients.
QImage screenLikeImage(QSize size = QSize(320, 200))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width(), 24, QColor(40, 44, 52));
    painter.fillRect(0, 24, 60, size.height() - 24, QColor(225, 228, 232));
    for (int y = 40; y < size.height() - 10; y += 12) {
        for (int x = 72; x < size.width() - 20; x += 7)
            painter.fillRect(x, y, (x * 7 + y) % 5 + 1, 7, QColor(30, 30, 30));
    }
    QLinearGradient gradient(0, 0, 120, 80);
    gradient.setColorAt(0, QColor(20, 120, 200));
    gradient.setColorAt(1, QColor(250, 180, 60));
    painter.fillRect(QRect(size.width() - 130, size.height() - 90, 120, 80), gradient);
    return image;
}

// Noise that no encoder can shrink much, for images that must not fit in a small buffer.
QImage noiseImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return image;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("could not prepare %s", qPrintable(path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// The size of the image as QImageWriter writes it at zlib level 6 (its 0–100 scale: 67). A PNG
// is saved compressed about as well: on real screenshots smaller, on small synthetic patterns
// like the ones here a few per cent larger, but never near the nearly uncompressed files that
// QImageWriter's own 6 gives (ten times larger and more).
qsizetype zlibLevel6Size(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(67);
    return writer.write(image) ? bytes.size() : -1;
}

// A device that accepts a few bytes and then reports every write as failed, as a full disk or
// a broken network share would.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 capacity)
        : m_capacity(capacity)
    {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        if (m_written + length > m_capacity)
            return -1;
        m_written += length;
        return length;
    }

private:
    qint64 m_capacity;
    qint64 m_written = 0;
};

// Root writes into any folder, so the read-only case plays an ordinary user while it saves.
class UnprivilegedScope
{
public:
    UnprivilegedScope()
    {
        if (geteuid() == 0)
            m_active = setegid(nobodyId) == 0 && seteuid(nobodyId) == 0;
    }
    ~UnprivilegedScope()
    {
        if (m_active && (seteuid(0) != 0 || setegid(0) != 0))
            qFatal("could not become root again");
    }
    UnprivilegedScope(const UnprivilegedScope &) = delete;
    UnprivilegedScope &operator=(const UnprivilegedScope &) = delete;

private:
    static constexpr uid_t nobodyId = 65534;
    bool m_active = false;
};

// How far two images of one size differ per colour channel: the largest and the mean.
struct ChannelDifference
{
    int largest = 256;
    double mean = 256;
};

ChannelDifference channelDifference(const QImage &a, const QImage &b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    if (left.size() != right.size() || left.isNull())
        return {};
    ChannelDifference difference{0, 0};
    qint64 sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            for (const int d :
                 {std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                  std::abs(qBlue(l[x]) - qBlue(r[x]))}) {
                difference.largest = std::max(difference.largest, d);
                sum += d;
            }
        }
    }
    difference.mean = double(sum) / (3.0 * left.width() * left.height());
    return difference;
}

void requireWriter(ImageFormat format)
{
    CAPTURO_REQUIRE(QImageWriter::supportedImageFormats().contains(writerFormat(format)),
                    QStringLiteral("Qt's %1 image writer (qt6-image-formats-plugins)")
                        .arg(QString::fromLatin1(writerFormat(format))));
}

bool canWriteInto(const QString &folder)
{
    QFile probe(QDir(folder).filePath(QStringLiteral(".probe")));
    const bool ok = probe.open(QIODevice::WriteOnly);
    probe.remove();
    return ok;
}

} // namespace

class TestFileNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void expandFileNameTemplate_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<bool>("allowFolders");
        QTest::addColumn<QString>("expected");

        const QDateTime t = captureTime;
        QTest::newRow("default template") << AppSettings::defaultFileNameTemplate() << t << false
                                          << "Capturo_2024-03-05_09-07-02";
        QTest::newRow("all tokens")
            << "%Y|%m|%d|%H|%M|%S|%f" << t << true << "2024_03_05_09_07_02_045";
        QTest::newRow("escaped percent between tokens") << "%Y%%%m" << t << false << "2024%03";
        QTest::newRow("escaped percent before a token letter") << "%%Y" << t << false << "%Y";
        QTest::newRow("unknown token kept") << "a%qb%Y" << t << false << "a%qb2024";
        QTest::newRow("percent at the end kept") << "shot%" << t << false << "shot%";
        QTest::newRow("year without padding")
            << "%Y-%m" << QDateTime(QDate(987, 12, 1), QTime(23, 59, 59, 999)) << false << "987-12";
        QTest::newRow("late time")
            << "%H%M%S%f" << QDateTime(QDate(2024, 1, 1), QTime(23, 59, 59, 999)) << false
            << "235959999";
        QTest::newRow("colon and slash, no folders") << "a:b/c" << t << false << "a_b_c";
        QTest::newRow("colon and slash, folders") << "a:b/c" << t << true << "a_b/c";
        QTest::newRow("reserved characters") << "<>:\"|?*\\" << t << true << "________";
        QTest::newRow("control characters")
            << QStringLiteral("a\tb\nc\x01") << t << false << "a_b_c_";
        QTest::newRow("dots and doubled slashes") << "/../x//./y/" << t << true << "x/y/";
        QTest::newRow("only a parent folder") << "../" << t << true << "";
        QTest::newRow("absolute path made relative") << "/etc/%Y/x" << t << true << "etc/2024/x";
        QTest::newRow("blank-padded parent folder cannot escape") << " ../x" << t << true << "x";
        QTest::newRow("blank folder names dropped") << "a/  /b/ . /c" << t << true << "a/b/c";
        QTest::newRow("trailing slash after blanks") << "x/ " << t << true << "x/";
        QTest::newRow("dots in names are fine") << "v1.2..3" << t << false << "v1.2..3";
        QTest::newRow("only spaces") << "   " << t << false << "";
        QTest::newRow("trimmed") << "  shot %d  " << t << false << "shot 05";
        QTest::newRow("non-ASCII kept")
            << "Bildschirmfoto_%d_äöü" << t << false << "Bildschirmfoto_05_äöü";
    }

    void expandFileNameTemplate()
    {
        QFETCH(QString, pattern);
        QFETCH(QDateTime, time);
        QFETCH(bool, allowFolders);
        QFETCH(QString, expected);
        QCOMPARE(capturo::expandFileNameTemplate(pattern, time, allowFolders), expected);
    }

    void uniqueFilePath_data()
    {
        QTest::addColumn<QStringList>("existingFiles");
        QTest::addColumn<QStringList>("existingFolders");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");

        QTest::newRow("free") << QStringList() << QStringList() << "shot"
                              << "png"
                              << "shot.png";
        QTest::newRow("taken once") << QStringList{"shot.png"} << QStringList() << "shot"
                                    << "png"
                                    << "shot (2).png";
        QTest::newRow("taken twice")
            << QStringList{"shot.png", "shot (2).png"} << QStringList() << "shot"
            << "png"
            << "shot (3).png";
        QTest::newRow("gap is not filled before the plain name")
            << QStringList{"shot (2).png"} << QStringList() << "shot"
            << "png"
            << "shot.png";
        QTest::newRow("other extension does not count")
            << QStringList{"shot.jpg"} << QStringList() << "shot"
            << "png"
            << "shot.png";
        QTest::newRow("folder of that name counts")
            << QStringList() << QStringList{"shot.png"} << "shot"
            << "png"
            << "shot (2).png";
        QTest::newRow("empty base name") << QStringList() << QStringList() << ""
                                         << "webp"
                                         << "Capturo.webp";
        QTest::newRow("empty base name taken") << QStringList{"Capturo.jpg"} << QStringList() << ""
                                               << "jpg"
                                               << "Capturo (2).jpg";
        QTest::newRow("percent signs in the name")
            << QStringList{"100%2 %1.png"} << QStringList() << "100%2 %1"
            << "png"
            << "100%2 %1 (2).png";
    }

    void uniqueFilePath()
    {
        QFETCH(QStringList, existingFiles);
        QFETCH(QStringList, existingFolders);
        QFETCH(QString, baseName);
        QFETCH(QString, extension);
        QFETCH(QString, expected);

        const QString folder = freshFolder(QStringLiteral("unique"));
        for (const QString &name : existingFiles) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        for (const QString &name : existingFolders)
            QVERIFY(QDir(folder).mkdir(name));

        QCOMPARE(capturo::uniqueFilePath(folder, baseName, extension),
                 QDir(folder).filePath(expected));
    }
};

class TestSaving : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formatTable()
    {
        QCOMPARE(
            allFileDialogFilters(),
            QStringLiteral("PNG image (*.png);;JPEG image (*.jpg *.jpeg);;WebP image (*.webp)"));
        QCOMPARE(mimeType(ImageFormat::Jpeg), QStringLiteral("image/jpeg"));
        QCOMPARE(mimeType(ImageFormat::WebP), QStringLiteral("image/webp"));

        const auto unknown = static_cast<ImageFormat>(9);
        QCOMPARE(mimeType(unknown), QStringLiteral("application/octet-stream"));
        QCOMPARE(fileDialogFilter(unknown), QString());
        const QByteArray bytes = encodeImage(screenLikeImage(), unknown, 50);
        QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        QVERIFY(bytes.size() <= zlibLevel6Size(screenLikeImage()) * 11 / 10);
    }

    void saveToFolderFormats_data()
    {
        QTest::addColumn<ImageFormat>("format");
        QTest::addColumn<QByteArray>("magic");
        QTest::addColumn<QString>("extension");

        QTest::newRow("png") << ImageFormat::Png << QByteArray("\x89PNG") << "png";
        QTest::newRow("jpeg") << ImageFormat::Jpeg << QByteArray("\xff\xd8\xff") << "jpg";
        QTest::newRow("webp") << ImageFormat::WebP << QByteArray("RIFF") << "webp";
    }

    void saveToFolderFormats()
    {
        QFETCH(ImageFormat, format);
        QFETCH(QByteArray, magic);
        QFETCH(QString, extension);
        requireWriter(format);
        if (QTest::currentTestFailed())
            return;

        AppSettings settings;
        settings.saveDirectory = freshFolder(QStringLiteral("formats"));
        settings.imageFormat = format;
        const QImage image = screenLikeImage();
        const SaveResult result = saveToFolder(image, settings, captureTime);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.path,
                 QDir(settings.saveDirectory)
                     .filePath(QStringLiteral("Capturo_2024-03-05_09-07-02.") + extension));

        QFile file(result.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith(magic));
        // The file decodes to the capture: exactly for PNG, within the loss of the lossy
        // formats at their default quality.
        const QImage decoded = QImage::fromData(bytes);
        QCOMPARE(decoded.size(), image.size());
        const ChannelDifference difference = channelDifference(decoded, image);
        if (format == ImageFormat::Png)
            QCOMPARE(difference.largest, 0);
        else
            QVERIFY2(difference.mean < 3.0, qPrintable(QString::number(difference.mean)));
        QCOMPARE(folderEntries(settings.saveDirectory),
                 QStringList{QFileInfo(result.path).fileName()});
    }

    void saveToFolderDeduplicatesAndCreatesTheFolder()
    {
        AppSettings settings;
        settings.saveDirectory =
            QDir(freshFolder(QStringLiteral("dedup"))).filePath(QStringLiteral("new/deeper"));
        const QImage image = screenLikeImage();

        const SaveResult first = saveToFolder(image, settings, captureTime);
        const SaveResult second = saveToFolder(image, settings, captureTime.addMSecs(300));
        QVERIFY2(first.ok(), qPrintable(first.error));
        QVERIFY2(second.ok(), qPrintable(second.error));
        QCOMPARE(QFileInfo(first.path).fileName(),
                 QStringLiteral("Capturo_2024-03-05_09-07-02.png"));
        QCOMPARE(QFileInfo(second.path).fileName(),
                 QStringLiteral("Capturo_2024-03-05_09-07-02 (2).png"));
        QCOMPARE(folderEntries(settings.saveDirectory).size(), 2);
    }

    void saveToFolderNeverUsesSubfolders()
    {
        AppSettings settings;
        settings.saveDirectory = freshFolder(QStringLiteral("flat"));
        settings.fileNameTemplate = QStringLiteral("../%Y/%m");
        const SaveResult result = saveToFolder(screenLikeImage(), settings, captureTime);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.path,
                 QDir(settings.saveDirectory).filePath(QStringLiteral(".._2024_03.png")));
    }

    void blankTemplateSavesUnderProductName()
    {
        AppSettings settings;
        settings.saveDirectory = freshFolder(QStringLiteral("blank"));
        settings.fileNameTemplate = QStringLiteral("   ");
        settings.imageFormat = ImageFormat::Jpeg;
        const SaveResult result = saveToFolder(screenLikeImage(), settings, captureTime);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(QFileInfo(result.path).fileName(), QStringLiteral("Capturo.jpg"));
    }

    void jpegTransparencyBecomesWhite_data()
    {
        QTest::addColumn<QImage::Format>("pixelFormat");
        QTest::addColumn<qreal>("devicePixelRatio");

        QTest::newRow("ARGB32") << QImage::Format_ARGB32 << 1.0;
        QTest::newRow("premultiplied") << QImage::Format_ARGB32_Premultiplied << 1.0;
        QTest::newRow("RGBA8888, high DPI") << QImage::Format_RGBA8888 << 2.0;
    }

    void jpegTransparencyBecomesWhite()
    {
        QFETCH(QImage::Format, pixelFormat);
        QFETCH(qreal, devicePixelRatio);

        QImage image(200, 100, pixelFormat);
        image.fill(Qt::transparent);
        for (int y = 40; y < 60; ++y) {
            for (int x = 150; x < 190; ++x)
                image.setPixelColor(x, y, QColor(0, 0, 200));
        }
        image.setDevicePixelRatio(devicePixelRatio);

        QString error;
        const QByteArray bytes = encodeImage(image, ImageFormat::Jpeg, 95, &error);
        QVERIFY2(!bytes.isEmpty(), qPrintable(error));
        const QImage decoded = QImage::fromData(bytes, "jpeg");
        QCOMPARE(decoded.size(), QSize(200, 100));
        for (const QPoint corner : {QPoint(2, 2), QPoint(197, 97), QPoint(100, 50)}) {
            const QColor c = decoded.pixelColor(corner);
            QVERIFY2(c.red() > 245 && c.green() > 245 && c.blue() > 245,
                     qPrintable(c.name() + u" at " + QString::number(corner.x())));
        }
        const QColor inside = decoded.pixelColor(170, 50);
        QVERIFY2(inside.blue() > 170 && inside.red() < 40, qPrintable(inside.name()));
    }

    void qualityIsClamped_data()
    {
        QTest::addColumn<ImageFormat>("format");
        QTest::newRow("jpeg") << ImageFormat::Jpeg;
        QTest::newRow("webp") << ImageFormat::WebP;
    }

    void qualityIsClamped()
    {
        QFETCH(ImageFormat, format);
        requireWriter(format);
        if (QTest::currentTestFailed())
            return;
        const QImage image = screenLikeImage();
        const QByteArray lowest = encodeImage(image, format, 1);
        QVERIFY(!lowest.isEmpty());
        QCOMPARE(encodeImage(image, format, 0), lowest);
        QCOMPARE(encodeImage(image, format, -40), lowest);
        QCOMPARE(encodeImage(image, format, 250), encodeImage(image, format, 100));
        QVERIFY(encodeImage(image, format, 100) != lowest);
    }

    void pngIsCompressedLikeZlibLevel6AndIgnoresQuality()
    {
        const QImage image = screenLikeImage(QSize(640, 400));
        const QByteArray bytes = encodeImage(image, ImageFormat::Png, 90);
        QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
        // 640 × 400, 8 bits a channel, RGB: the unused alpha channel is not written.
        QCOMPARE(bytes.mid(16, 13), QByteArray::fromHex("00000280000001900802000000"));
        QVERIFY(bytes.size() <= zlibLevel6Size(image) * 11 / 10);
        QCOMPARE(QImage::fromData(bytes, "png"), image.convertToFormat(QImage::Format_RGB32));
        QCOMPARE(encodeImage(image, ImageFormat::Png, 1), bytes);

        const QString path =
            QDir(freshFolder(QStringLiteral("png"))).filePath(QStringLiteral("level.png"));
        const SaveResult result = saveImage(image, path, ImageFormat::Png, 5);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    void saveReplacesAnExistingFile()
    {
        const QString folder = freshFolder(QStringLiteral("replace"));
        const QString path = QDir(folder).filePath(QStringLiteral("shot.png"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        const SaveResult result = saveImage(screenLikeImage(), path, ImageFormat::Png, 90);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.path, path);
        QCOMPARE(QImage(path).size(), QSize(320, 200));
        QCOMPARE(folderEntries(folder), QStringList{QStringLiteral("shot.png")});
    }

    void saveAsNewTakesTheNextNameWhenOneAppeared()
    {
        const QString folder = freshFolder(QStringLiteral("as-new"));
        const QDir dir(folder);
        writeFile(dir.filePath(QStringLiteral("shot.png")), "first");
        // Chosen while free, then taken by another program before the image was complete.
        const QString chosen = dir.filePath(QStringLiteral("shot (2).png"));
        writeFile(chosen, "appeared meanwhile");

        const SaveResult result = saveImageAsNew(screenLikeImage(), chosen, ImageFormat::Png, 90);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(result.path, dir.filePath(QStringLiteral("shot (3).png")));
        QCOMPARE(QImage(result.path).size(), QSize(320, 200));
        QCOMPARE(readFile(chosen), QByteArray("appeared meanwhile"));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("shot.png"))), QByteArray("first"));
        QCOMPARE(folderEntries(folder),
                 QStringList({QStringLiteral("shot (2).png"), QStringLiteral("shot (3).png"),
                              QStringLiteral("shot.png")}));
    }

    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("saver");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<qint64>("leftFree");
        // A small image stays in Qt's write buffer until the end; a large one meets the full
        // disk while the file is still being written. A translucent one takes Qt's encoder.
        // With a few pages left, the system takes part of a write before it refuses the rest.
        const QStringList savers = {
            QStringLiteral("image, replacing"), QStringLiteral("image, new name"),
            QStringLiteral("bytes, replacing"), QStringLiteral("bytes, new name")};
        for (const QString &saver : savers) {
            const QByteArray name = saver.toUtf8();
            QTest::newRow(QByteArray(name + ", small").constData())
                << saver << QSize(8, 8) << false << qint64(0);
            QTest::newRow(QByteArray(name + ", large").constData())
                << saver << QSize(300, 300) << false << qint64(0);
            QTest::newRow(QByteArray(name + ", large, 8 KiB left").constData())
                << saver << QSize(300, 300) << false << qint64(8192);
        }
        QTest::newRow("image, replacing, large translucent")
            << savers.at(0) << QSize(300, 300) << true << qint64(0);
        QTest::newRow("image, new name, large translucent, 8 KiB left")
            << savers.at(1) << QSize(300, 300) << true << qint64(8192);
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(QString, saver);
        QFETCH(QSize, size);
        QFETCH(bool, translucent);
        QFETCH(qint64, leftFree);
        const QString folder = freshFolder(QStringLiteral("full"));
        test::FullDisk disk(folder);
        CAPTURO_REQUIRE(disk.mounted(), disk.error);
        const QString path = QDir(folder).filePath(QStringLiteral("shot.png"));
        writeFile(path, "old contents");
        QVERIFY(disk.fill(leftFree));

        QImage image = noiseImage(size);
        if (translucent) {
            image = std::move(image).convertToFormat(QImage::Format_ARGB32);
            image.setPixelColor(0, 0, QColor(10, 20, 30, 40));
        }
        const QByteArray bytes = encodeImage(image, ImageFormat::Png, 90);
        QVERIFY(bytes.size() > leftFree);
        SaveResult result;
        if (saver == u"image, replacing")
            result = saveImage(image, path, ImageFormat::Png, 90);
        else if (saver == u"image, new name")
            result = saveImageAsNew(image, path, ImageFormat::Png, 90);
        else if (saver == u"bytes, replacing")
            result = saveBytes(bytes, path);
        else
            result = saveBytesAsNew(bytes, path);
        QVERIFY(!result.ok());
        QVERIFY(result.path.isEmpty());
        // The system says why: the user is told the disk is full, not of an input/output error.
        QCOMPARE(result.error, QStringLiteral("Could not write %1: the disk is full")
                                   .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(readFile(path), QByteArray("old contents"));
        QCOMPARE(folderEntries(folder),
                 QStringList({test::FullDisk::fillerName(), QStringLiteral("shot.png")}));
    }

    // A saved file is written out to the disk before it takes its name: a power cut after the
    // save leaves the whole picture or the old file, never an empty file under the new name.
    // strace, attached to this process, shows the order of the system calls.
    void savedFilesReachTheDiskBeforeTheirName_data()
    {
        QTest::addColumn<QString>("saver");
        QTest::newRow("image, replacing") << QStringLiteral("image, replacing");
        QTest::newRow("image into the folder") << QStringLiteral("image into the folder");
        QTest::newRow("encoded bytes into the folder")
            << QStringLiteral("encoded bytes into the folder");
        QTest::newRow("bytes, replacing") << QStringLiteral("bytes, replacing");
    }

    void savedFilesReachTheDiskBeforeTheirName()
    {
        QFETCH(QString, saver);
        CAPTURO_REQUIRE_PROGRAM("strace");
        const QString folder = freshFolder(QStringLiteral("synced"));
        AppSettings settings;
        settings.saveDirectory = folder;
        settings.fileNameTemplate = QStringLiteral("shot");
        const QImage image = screenLikeImage();
        const QByteArray bytes = encodeImage(image, ImageFormat::Png, 90);
        const QString trace = QDir(folder).filePath(
            QStringLiteral("../synced-trace-%1.txt").arg(QTest::currentDataTag()));
        QFile::remove(trace);

        QProcess strace;
        strace.setProcessChannelMode(QProcess::SeparateChannels);
        strace.start(QStringLiteral("strace"),
                     {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), trace,
                      QStringLiteral("-e"),
                      QStringLiteral("trace=write,fsync,fdatasync,rename,renameat,renameat2,"
                                     "link,linkat"),
                      QStringLiteral("-p"), QString::number(QCoreApplication::applicationPid())});
        QVERIFY2(strace.waitForStarted(10000), qPrintable(strace.errorString()));
        // strace says on its error channel when it holds every thread of this process.
        QByteArray said;
        QVERIFY(QTest::qWaitFor(
            [&] {
                said += strace.readAllStandardError();
                return said.contains("attached") || strace.state() == QProcess::NotRunning;
            },
            10000));
        QVERIFY2(strace.state() == QProcess::Running, said.constData());

        SaveResult result;
        if (saver == u"image, replacing")
            result = saveImage(image, QDir(folder).filePath(QStringLiteral("shot.png")),
                               ImageFormat::Png, 90);
        else if (saver == u"image into the folder")
            result = saveToFolder(image, settings, captureTime);
        else if (saver == u"encoded bytes into the folder")
            result = saveEncodedToFolder(bytes, settings, captureTime);
        else
            result = saveBytes(bytes, QDir(folder).filePath(QStringLiteral("shot.png")));
        QVERIFY2(result.ok(), qPrintable(result.error));
        // A marker that strace has seen everything before it: it logs calls in order.
        const QByteArray marker = "capturo-trace-end";
        QFile devNull(QStringLiteral("/dev/null"));
        QVERIFY(devNull.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QVERIFY(devNull.write(marker) == marker.size());
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile file(trace);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains(marker);
            },
            10000));
        ::kill(pid_t(strace.processId()), SIGINT);
        QVERIFY(strace.waitForFinished(10000));

        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        const QByteArray saved = QFile::encodeName(result.path);
        // The call that gives the file its name, and the file it names.
        qsizetype named = -1;
        QByteArray source;
        static const QRegularExpression naming(
            QStringLiteral(R"re((rename|renameat2?|link|linkat)\(.*"([^"]+)".*"([^"]+)")re"));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRegularExpressionMatch match = naming.match(QString::fromUtf8(lines.at(i)));
            if (match.hasMatch() && match.captured(3).toUtf8().endsWith(saved)) {
                named = i;
                source = match.captured(2).toUtf8();
            }
        }
        // Qt's save file may give a nameless file its name through /proc/self/fd.
        QVERIFY2(named >= 0,
                 qPrintable(QStringLiteral("no rename to %1 in %2").arg(result.path, trace)));
        bool written = false;
        bool synced = false;
        for (qsizetype i = 0; i < named; ++i) {
            const QByteArray &line = lines.at(i);
            const bool aboutTheFile =
                line.contains(folder.toUtf8()) || (!source.isEmpty() && line.contains(source));
            if (!aboutTheFile)
                continue;
            if (line.contains(" write(")) {
                written = true;
                synced = false;
            } else if (line.contains("fsync(") || line.contains("fdatasync(")) {
                synced = written;
            }
        }
        QVERIFY2(written, qPrintable(QStringLiteral("no write into the folder in %1").arg(trace)));
        QVERIFY2(synced, qPrintable(QStringLiteral("%1 took its name before its bytes were "
                                                   "synced; see %2")
                                        .arg(result.path, trace)));
    }

    void failedEncodeLeavesNoPartialFile_data()
    {
        QTest::addColumn<ImageFormat>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("existingFile");

        // Both encoders refuse images beyond their format's largest side, after the save file
        // has been opened.
        QTest::newRow("jpeg too wide, new file") << ImageFormat::Jpeg << QSize(70000, 2) << false;
        QTest::newRow("jpeg too wide, existing file")
            << ImageFormat::Jpeg << QSize(70000, 2) << true;
        QTest::newRow("webp too tall, existing file")
            << ImageFormat::WebP << QSize(2, 17000) << true;
    }

    void failedEncodeLeavesNoPartialFile()
    {
        QFETCH(ImageFormat, format);
        QFETCH(QSize, size);
        QFETCH(bool, existingFile);
        requireWriter(format);
        if (QTest::currentTestFailed())
            return;

        const QString folder = freshFolder(QStringLiteral("partial"));
        const QString path =
            QDir(folder).filePath(QStringLiteral("shot.") + imageFormatName(format));
        if (existingFile) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old contents");
        }
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);

        const SaveResult result = saveImage(image, path, format, 80);
        QVERIFY(!result.ok());
        QVERIFY(result.path.isEmpty());
        QVERIFY2(result.error.startsWith(QStringLiteral("Could not encode the image: ")),
                 qPrintable(result.error));
        QVERIFY2(
            result.error.contains(QStringLiteral("%1 × %2").arg(size.width()).arg(size.height())),
            qPrintable(result.error));

        if (existingFile) {
            QCOMPARE(folderEntries(folder), QStringList{QFileInfo(path).fileName()});
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old contents"));
        } else {
            QCOMPARE(folderEntries(folder), QStringList());
        }
    }

    void saveFailures_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("expectedPrefix");

        QTest::newRow("null image") << "null image"
                                    << "There is no image to save.";
        QTest::newRow("empty path") << "empty path"
                                    << "There is no file name to save the image as.";
        QTest::newRow("folder below a file") << "folder below a file"
                                             << "Could not create the folder ";
        QTest::newRow("target is a folder") << "target is a folder"
                                            << "Could not write ";
        QTest::newRow("read-only folder") << "read-only folder"
                                          << "Could not write ";
        QTest::newRow("file system without files") << "proc"
                                                   << "Could not write ";
    }

    void saveFailures()
    {
        QFETCH(QString, situation);
        QFETCH(QString, expectedPrefix);

        // The read-only case may run as another user, who must reach the folder to be refused
        // by its permissions and not by the private test root above it.
        QTemporaryDir traversable(QStringLiteral("/tmp/capturo-export-XXXXXX"));
        QVERIFY(traversable.isValid());
        QVERIFY(QFile::setPermissions(traversable.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                              QFile::ExeOwner | QFile::ReadOther |
                                                              QFile::ExeOther));
        const QString folder = situation == u"read-only folder"
                                   ? traversable.path()
                                   : freshFolder(QStringLiteral("failures"));
        QImage image = screenLikeImage();
        QString path = QDir(folder).filePath(QStringLiteral("shot.png"));
        QString expected;
        QStringList expectedEntries;

        if (situation == u"null image") {
            image = QImage();
            expected = expectedPrefix;
        } else if (situation == u"empty path") {
            path.clear();
            expected = expectedPrefix;
        } else if (situation == u"folder below a file") {
            QFile blocker(QDir(folder).filePath(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            const QString target = QDir(folder).filePath(QStringLiteral("blocker/sub"));
            path = QDir(target).filePath(QStringLiteral("shot.png"));
            expected = expectedPrefix + QDir::toNativeSeparators(target) + u'.';
            expectedEntries = QStringList{QStringLiteral("blocker")};
        } else if (situation == u"target is a folder") {
            QVERIFY(QDir(folder).mkdir(QStringLiteral("shot.png")));
            expectedEntries = QStringList{QStringLiteral("shot.png")};
        } else if (situation == u"read-only folder") {
            const QString locked = QDir(folder).filePath(QStringLiteral("locked"));
            QVERIFY(QDir().mkdir(locked));
            QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther));
            path = QDir(locked).filePath(QStringLiteral("shot.png"));
            expectedEntries = QStringList{QStringLiteral("locked")};
        } else if (situation == u"proc") {
            path = QStringLiteral("/proc/self/capturo-shot.png");
        }

        SaveResult result;
        if (situation == u"read-only folder") {
            UnprivilegedScope unprivileged;
            QVERIFY2(!canWriteInto(QFileInfo(path).absolutePath()),
                     "this user can still write into a read-only folder");
            result = saveImage(image, path, ImageFormat::Png, 90);
        } else {
            result = saveImage(image, path, ImageFormat::Png, 90);
        }
        QVERIFY(!result.ok());
        QVERIFY(result.path.isEmpty());
        if (!expected.isEmpty())
            QCOMPARE(result.error, expected);
        else
            QVERIFY2(result.error.startsWith(expectedPrefix + QDir::toNativeSeparators(path) +
                                             QStringLiteral(": ")),
                     qPrintable(result.error));
        if (situation != u"proc")
            QCOMPARE(folderEntries(folder), expectedEntries);
        QVERIFY(!QFileInfo(path).isFile());
        if (situation == u"read-only folder")
            QFile::setPermissions(QFileInfo(path).absolutePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void encodeFailures()
    {
        QString error;
        QVERIFY(encodeImage(QImage(), ImageFormat::Png, 90, &error).isEmpty());
        QCOMPARE(error, QStringLiteral("There is no image to encode."));
        QVERIFY(encodeImage(QImage(), ImageFormat::Jpeg, 90).isEmpty());

        FailingDevice device(64);
        QVERIFY(device.open(QIODevice::WriteOnly));
        error.clear();
        QVERIFY(!writeImage(screenLikeImage(), &device, ImageFormat::Png, 90, &error));
        QVERIFY2(error.startsWith(QStringLiteral("Could not encode the image: ")),
                 qPrintable(error));
        QVERIFY(!writeImage(screenLikeImage(), &device, ImageFormat::Png, 90));
    }
};

// "--group=template" runs only the file-name tests, "--group=save" only the encoding and saving
// tests; without it both run. Other arguments go to QtTest as usual.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments();
    QString group;
    if (arguments.size() > 1 && arguments.at(1).startsWith(QLatin1String("--group=")))
        group = arguments.takeAt(1).mid(8);

    int failures = 0;
    if (group.isEmpty() || group == u"template") {
        TestFileNames fileNames;
        failures += QTest::qExec(&fileNames, arguments);
    }
    if (group.isEmpty() || group == u"save") {
        TestSaving saving;
        failures += QTest::qExec(&saving, arguments);
    }
    return failures;
}
#include "tst_ImageExport.moc"
