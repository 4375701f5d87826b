#include "export/ImageExport.h"

#include "export/PngDecoder.h"
#include "export/PngEncoder.h"

#include "settings/AppSettings.h"

#include <QBuffer>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QTemporaryFile>
#include <functional>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capturo {

namespace {

// QImageWriter takes the PNG compression on a 0–100 scale and hands libpng the zlib level
// value × 9 / 91, so every value from 61 to 70 gives level 6. 67 is the one that reproduces
// libpng's own default stream byte for byte. Level 6 keeps a 4K screenshot near 2.7 MB in about
// a third of a second; the plain 6 would mean level 0 and ten times the size.
constexpr int pngCompressionForZlibLevel6 = 67;

constexpr int minimumQuality = 1;
constexpr int maximumQuality = 100;

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

bool isForbiddenInFileName(QChar c, bool allowFolders)
{
    if (c.unicode() < 32)
        return true;
    switch (c.unicode()) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'|':
    case u'?':
    case u'*':
    case u'\\':
        return true;
    case u'/':
        return !allowFolders;
    default:
        return false;
    }
}

// Drops empty, "." and ".." parts so that the name stays inside the folder it is placed in.
// Parts are compared without surrounding blanks because the whole name is trimmed afterwards,
// which would otherwise turn " ../x" into "../x".
QString confineToFolder(const QString &text)
{
    QStringList kept;
    const QStringList parts = text.split(u'/', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QString bare = part.trimmed();
        if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
            continue;
        kept.append(part);
    }
    QString joined = kept.join(u'/');
    if (!joined.isEmpty() && text.trimmed().endsWith(u'/'))
        joined += u'/';
    return joined;
}

QString couldNotWrite(const QString &path, const QString &reason)
{
    return QCoreApplication::translate("ImageExport", "Could not write %1: %2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// Hands all of the bytes to the system through the file's descriptor; 0, or the system's
// error number. Qt's own write reports a write the system cut short (the last free blocks of
// a disk taken) as a success of fewer bytes, without saying why; the next write says why.
int writeWhole(QFileDevice &file, const QByteArray &bytes)
{
    const int fd = file.handle();
    if (fd < 0)
        return EBADF;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        data += written;
        left -= written;
    }
    return 0;
}

// Waits until the file's bytes are on the disk; 0, or the system's error number. A file that
// takes its name before then may be found empty under that name after a power cut.
int syncToDisk(QFileDevice &file)
{
    const int fd = file.handle();
    if (fd < 0)
        return EBADF;
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Writes the bytes into the open file and onto the disk; empty, or why not.
QString writeAndSync(QFileDevice &file, const QString &path, const QByteArray &bytes)
{
    int error = writeWhole(file, bytes);
    if (error == 0)
        error = syncToDisk(file);
    return error == 0 ? QString() : couldNotWrite(path, fileSystemErrorText(error));
}

// The largest width and height the format can store (0: no limit worth checking).
int largestEncodableSide(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Jpeg:
        return 65500;
    case ImageFormat::WebP:
        return 16383;
    case ImageFormat::Png:
        break;
    }
    return 0;
}

SaveResult failure(const QString &error)
{
    return SaveResult{QString(), error};
}

// JPEG has no transparency: transparent parts become white rather than the black the encoder
// would otherwise produce.
QImage flattenedOntoWhite(const QImage &image)
{
    QImage source = image;
    source.setDevicePixelRatio(1.0);
    QImage flat(source.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, source);
    }
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    flat.setDevicePixelRatio(image.devicePixelRatio());
    return flat;
}

} // namespace

QString expandFileNameTemplate(const QString &pattern, const QDateTime &time, bool allowFolders)
{
    const QDate date = time.date();
    const QTime clock = time.time();

    QString expanded;
    expanded.reserve(pattern.size() + 16);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c != u'%' || i + 1 >= pattern.size()) {
            expanded += c;
            continue;
        }
        const QChar token = pattern.at(++i);
        switch (token.unicode()) {
        case u'Y':
            expanded += QString::number(date.year());
            break;
        case u'm':
            expanded += twoDigits(date.month());
            break;
        case u'd':
            expanded += twoDigits(date.day());
            break;
        case u'H':
            expanded += twoDigits(clock.hour());
            break;
        case u'M':
            expanded += twoDigits(clock.minute());
            break;
        case u'S':
            expanded += twoDigits(clock.second());
            break;
        case u'f':
            expanded += QStringLiteral("%1").arg(clock.msec(), 3, 10, QLatin1Char('0'));
            break;
        case u'%':
            expanded += u'%';
            break;
        default:
            expanded += c;
            expanded += token;
            break;
        }
    }

    for (QChar &c : expanded) {
        if (isForbiddenInFileName(c, allowFolders))
            c = u'_';
    }
    if (allowFolders)
        expanded = confineToFolder(expanded);
    return expanded.trimmed();
}

QString uniqueFilePath(const QString &folder, const QString &baseName, const QString &extension)
{
    const QString base = baseName.isEmpty() ? QStringLiteral("Capturo") : baseName;
    const QDir dir(folder);
    QString candidate = dir.filePath(base + u'.' + extension);
    // A single multi-argument arg() so that a "%2" inside the name is not filled in as well.
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate =
            dir.filePath(QStringLiteral("%1 (%2).%3").arg(base, QString::number(n), extension));
    return candidate;
}

SaveResult saveToFolder(const QImage &image, const AppSettings &settings,
                        const QDateTime &captureTime)
{
    const QString name = expandFileNameTemplate(settings.fileNameTemplate, captureTime, false);
    const QString path =
        uniqueFilePath(settings.saveDirectory, name, imageFormatName(settings.imageFormat));
    return saveImageAsNew(image, path, settings.imageFormat, settings.jpegQuality);
}

namespace {

// Checks what every save needs before a file is opened; empty when all is well.
QString savePreconditionError(const QImage &image, const QString &path)
{
    if (image.isNull())
        return QCoreApplication::translate("ImageExport", "There is no image to save.");
    if (path.trimmed().isEmpty())
        return QCoreApplication::translate("ImageExport",
                                           "There is no file name to save the image as.");
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QCoreApplication::translate("ImageExport", "Could not create the folder %1.")
            .arg(QDir::toNativeSeparators(folder));
    return {};
}

// Encodes into an open file and onto the disk. Encoded whole in memory, then written: Qt's
// writers leak what they hold when the device refuses bytes halfway (a full disk), and the file
// is then one write whose failure has the system's reason.
QString encodeInto(QFileDevice &file, const QString &path, const QImage &image, ImageFormat format,
                   int quality)
{
    QString error;
    const QByteArray bytes = encodeImage(image, format, quality, &error);
    if (bytes.isEmpty())
        return error;
    return writeAndSync(file, path, bytes);
}

// Moves the finished file to its name unless something took that name meanwhile.
int renameWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // File systems without the atomic no-replace rename may still offer hard links.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// "name (2)" back to "name", so that the next free name continues the series uniqueFilePath began.
QString withoutCounter(const QString &baseName)
{
    static const QRegularExpression counter(QStringLiteral("^(.+) \\(\\d+\\)$"));
    const QRegularExpressionMatch match = counter.match(baseName);
    return match.hasMatch() ? match.captured(1) : baseName;
}

mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

SaveResult saveImage(const QImage &image, const QString &path, ImageFormat format, int quality)
{
    if (const QString error = savePreconditionError(image, path); !error.isEmpty())
        return failure(error);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(couldNotWrite(path, file.errorString()));

    if (const QString error = encodeInto(file, path, image, format, quality); !error.isEmpty()) {
        file.cancelWriting();
        return failure(error);
    }
    if (!file.commit())
        return failure(couldNotWrite(path, file.errorString()));
    return SaveResult{path, QString()};
}

SaveResult saveBytes(const QByteArray &bytes, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(couldNotWrite(path, file.errorString()));
    if (const QString error = writeAndSync(file, path, bytes); !error.isEmpty()) {
        file.cancelWriting();
        return failure(error);
    }
    if (!file.commit())
        return failure(couldNotWrite(path, file.errorString()));
    return SaveResult{path, QString()};
}

namespace {

// Writes through `write` into a temporary file beside `path`, then gives it the path or the
// next free "name (n)" form: a file that appeared meanwhile is never replaced.
SaveResult placeAsNew(const QString &path, const std::function<QString(QFileDevice &)> &write)
{
    const QFileInfo target(path);
    QTemporaryFile file(target.absoluteDir().filePath(QStringLiteral(".capturo-XXXXXX.part")));
    if (!file.open())
        return failure(couldNotWrite(path, file.errorString()));
    if (const QString error = write(file); !error.isEmpty())
        return failure(error);
    // A temporary file is private to its owner; a saved image gets the usual permissions.
    if (::fchmod(file.handle(), newFileMode()) != 0)
        return failure(couldNotWrite(path, fileSystemErrorText(errno)));

    const QByteArray from = QFile::encodeName(file.fileName());
    QString candidate = target.absoluteFilePath();
    for (;;) {
        const int error = renameWithoutReplacing(from, QFile::encodeName(candidate));
        if (error == 0) {
            // The new name lasts through a power cut once the folder is on the disk too.
            syncFolder(target.absolutePath());
            return SaveResult{candidate, QString()};
        }
        if (error != EEXIST)
            return failure(couldNotWrite(candidate, fileSystemErrorText(error)));
        candidate = uniqueFilePath(target.absolutePath(), withoutCounter(target.completeBaseName()),
                                   target.suffix());
    }
}

} // namespace

SaveResult saveImageAsNew(const QImage &image, const QString &path, ImageFormat format, int quality)
{
    if (const QString error = savePreconditionError(image, path); !error.isEmpty())
        return failure(error);
    return placeAsNew(
        path, [&](QFileDevice &file) { return encodeInto(file, path, image, format, quality); });
}

SaveResult saveBytesAsNew(const QByteArray &bytes, const QString &path)
{
    if (bytes.isEmpty())
        return failure(QCoreApplication::translate("ImageExport", "There is no image to save."));
    if (const QString error = savePreconditionError(QImage(1, 1, QImage::Format_RGB32), path);
        !error.isEmpty()) {
        return failure(error);
    }
    return placeAsNew(path, [&](QFileDevice &file) { return writeAndSync(file, path, bytes); });
}

SaveResult saveEncodedToFolder(const QByteArray &bytes, const AppSettings &settings,
                               const QDateTime &captureTime)
{
    const QString name = expandFileNameTemplate(settings.fileNameTemplate, captureTime, false);
    const QString path =
        uniqueFilePath(settings.saveDirectory, name, imageFormatName(settings.imageFormat));
    return saveBytesAsNew(bytes, path);
}

QString fileSystemErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
        return QCoreApplication::translate("ImageExport", "the disk is full");
    case EDQUOT:
        return QCoreApplication::translate("ImageExport", "your disk quota is used up");
    default:
        return qt_error_string(errorNumber);
    }
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QByteArray encodeImage(const QImage &image, ImageFormat format, int quality, QString *error)
{
    if (image.isNull()) {
        if (error)
            *error = QCoreApplication::translate("ImageExport", "There is no image to encode.");
        return {};
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeImage(image, &buffer, format, quality, error))
        return {};
    buffer.close();
    return bytes;
}

bool writeImage(const QImage &image, QIODevice *device, ImageFormat format, int quality,
                QString *error)
{
    // The encoders refuse larger images with no more than "Unknown error"; a wide desktop
    // captured across several screens can get there, so say what the limit is.
    const int largestSide = largestEncodableSide(format);
    if (largestSide > 0 && (image.width() > largestSide || image.height() > largestSide)) {
        if (error)
            *error = QCoreApplication::translate("ImageExport", "Could not encode the image: %1")
                         .arg(QCoreApplication::translate(
                                  "ImageExport",
                                  "%1 images can be at most %2 pixels wide and high; this one "
                                  "is %3 × %4.")
                                  .arg(format == ImageFormat::Jpeg ? QStringLiteral("JPEG")
                                                                   : QStringLiteral("WebP"))
                                  .arg(largestSide)
                                  .arg(image.width())
                                  .arg(image.height()));
        return false;
    }

    // A screenshot saved as the desktop's service delivered it is that service's file; opaque
    // captures, nearly all others, take the faster encoder; anything it leaves (real
    // transparency, other pixel formats, colour spaces, texts) goes to QImageWriter as before.
    if (writerFormat(format) == "png") {
        QByteArray png = originalPngBytes(image);
        if (png.isEmpty())
            png = encodeOpaquePng(image);
        if (!png.isEmpty()) {
            if (device->write(png) == png.size())
                return true;
            if (error)
                *error =
                    QCoreApplication::translate("ImageExport", "Could not encode the image: %1")
                        .arg(device->errorString());
            return false;
        }
    }

    const QImage source =
        format == ImageFormat::Jpeg && image.hasAlphaChannel() ? flattenedOntoWhite(image) : image;

    QImageWriter writer(device, writerFormat(format));
    if (format == ImageFormat::Jpeg || format == ImageFormat::WebP)
        writer.setQuality(std::clamp(quality, minimumQuality, maximumQuality));
    else
        writer.setCompression(pngCompressionForZlibLevel6);

    if (!writer.write(source)) {
        // The encoders only say "Unknown error" when the device refuses the bytes; the device
        // knows why, for example that the disk is full.
        const auto *file = qobject_cast<const QFileDevice *>(device);
        const QString reason = file && file->error() != QFileDevice::NoError ? file->errorString()
                                                                             : writer.errorString();
        if (error)
            *error = QCoreApplication::translate("ImageExport", "Could not encode the image: %1")
                         .arg(reason);
        return false;
    }
    return true;
}

QByteArray writerFormat(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return QByteArrayLiteral("png");
    case ImageFormat::Jpeg:
        return QByteArrayLiteral("jpeg");
    case ImageFormat::WebP:
        return QByteArrayLiteral("webp");
    }
    return QByteArrayLiteral("png");
}

QString mimeType(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return QStringLiteral("image/png");
    case ImageFormat::Jpeg:
        return QStringLiteral("image/jpeg");
    case ImageFormat::WebP:
        return QStringLiteral("image/webp");
    }
    return QStringLiteral("application/octet-stream");
}

QString fileDialogFilter(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return QCoreApplication::translate("ImageExport", "PNG image (*.png)");
    case ImageFormat::Jpeg:
        return QCoreApplication::translate("ImageExport", "JPEG image (*.jpg *.jpeg)");
    case ImageFormat::WebP:
        return QCoreApplication::translate("ImageExport", "WebP image (*.webp)");
    }
    return {};
}

QString allFileDialogFilters()
{
    QStringList filters;
    for (const ImageFormat format : allImageFormats)
        filters.append(fileDialogFilter(format));
    return filters.join(QLatin1String(";;"));
}

} // namespace capturo
