#pragma once

#include <QImage>
#include <QString>

namespace capturo {

// The largest decoded image readImageFile accepts, in mebibytes. Qt's own default refuses
// pictures that a screenshot tool meets (a 20000 × 20000 RGBA image needs 1526 MiB), while a
// file whose header claims far more is still refused before anything is allocated.
inline constexpr int imageReadAllocationLimitMiB = 2048;

// Reads an image file for editing: the format is taken from the content, orientation data is
// applied. On failure the image is null and `error` (when given) holds the reader's reason.
[[nodiscard]] QImage readImageFile(const QString &path, QString *error = nullptr);

} // namespace capturo
