#pragma once

#include <QMetaType>
#include <QString>

namespace capturo {

// The numeric values are what older settings files hold; never renumber them.
enum class ImageFormat : int
{
    Png = 0,
    Jpeg = 1,
    WebP = 2
};

inline constexpr ImageFormat allImageFormats[] = {ImageFormat::Png, ImageFormat::Jpeg,
                                                  ImageFormat::WebP};

// The stored name and file extension: "png", "jpg" or "webp" ("png" for any other value).
[[nodiscard]] QString imageFormatName(ImageFormat format);
// Reads a stored name or a file suffix, ignoring case and surrounding blanks; "jpeg" is
// accepted as well as "jpg". Anything else gives the fallback.
[[nodiscard]] ImageFormat imageFormatFromName(const QString &text, ImageFormat fallback);

} // namespace capturo

Q_DECLARE_METATYPE(capturo::ImageFormat)
