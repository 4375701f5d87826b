#pragma once

#include "settings/ImageFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

class QIODevice;

namespace capturo {

struct AppSettings;

// The outcome of saving a file: the path written, or a translated reason.
struct SaveResult
{
    QString path;
    QString error;

    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};

// Expands the date and time tokens (%Y %m %d %H %M %S %f %%) of a file-name template and makes
// the result safe as a file name. With folders allowed, "/" separates folders, but the result
// can never be absolute or climb out of the folder it is placed in.
[[nodiscard]] QString expandFileNameTemplate(const QString &pattern, const QDateTime &time,
                                             bool allowFolders);

// A path in the folder that names no existing file: "name.ext", else "name (2).ext", …
[[nodiscard]] QString uniqueFilePath(const QString &folder, const QString &baseName,
                                     const QString &extension);

// Saves a capture into the settings' folder under a fresh name from the settings' template.
[[nodiscard]] SaveResult saveToFolder(const QImage &image, const AppSettings &settings,
                                      const QDateTime &captureTime);

// Writes the image atomically: an existing file is replaced only once the new one is complete.
[[nodiscard]] SaveResult saveImage(const QImage &image, const QString &path, ImageFormat format,
                                   int quality);

// Writes bytes atomically, as saveImage does: the old file stays unless all of them reached the
// disk.
[[nodiscard]] SaveResult saveBytes(const QByteArray &bytes, const QString &path);

// Writes the image under the path, or under the next free "name (n).ext" when a file of that
// name exists by the time the image is complete: an existing file is never replaced.
[[nodiscard]] SaveResult saveImageAsNew(const QImage &image, const QString &path,
                                        ImageFormat format, int quality);

// Writes already encoded bytes as saveImageAsNew writes an image.
[[nodiscard]] SaveResult saveBytesAsNew(const QByteArray &bytes, const QString &path);
// Saves already encoded bytes (in the settings' format) as saveToFolder saves an image.
[[nodiscard]] SaveResult saveEncodedToFolder(const QByteArray &bytes, const AppSettings &settings,
                                             const QDateTime &captureTime);
// The encoded file contents, or empty bytes with the reason in `error`.
[[nodiscard]] QByteArray encodeImage(const QImage &image, ImageFormat format, int quality,
                                     QString *error = nullptr);

// Encodes onto an open device. Quality applies to JPEG and WebP and is clamped to 1–100.
[[nodiscard]] bool writeImage(const QImage &image, QIODevice *device, ImageFormat format,
                              int quality, QString *error = nullptr);

// The system's reason for a failed file operation, in words for the user: a full disk is named
// as such rather than by the system's terse text.
[[nodiscard]] QString fileSystemErrorText(int errorNumber);
// Writes a folder's entries (new names in it) out to the disk; failures are ignored, as the
// files in it are already whole.
void syncFolder(const QString &folder);

// The QImageWriter format name: "png", "jpeg" or "webp".
[[nodiscard]] QByteArray writerFormat(ImageFormat format);
[[nodiscard]] QString mimeType(ImageFormat format);
[[nodiscard]] QString fileDialogFilter(ImageFormat format);
// Every format's filter, joined with ";;" for QFileDialog.
[[nodiscard]] QString allFileDialogFilters();

} // namespace capturo
