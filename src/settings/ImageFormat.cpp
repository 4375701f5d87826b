#include "settings/ImageFormat.h"

namespace capturo {

QString imageFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return QStringLiteral("png");
    case ImageFormat::Jpeg:
        return QStringLiteral("jpg");
    case ImageFormat::WebP:
        return QStringLiteral("webp");
    }
    return QStringLiteral("png");
}

ImageFormat imageFormatFromName(const QString &text, ImageFormat fallback)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("png"))
        return ImageFormat::Png;
    if (name == QLatin1String("jpg") || name == QLatin1String("jpeg"))
        return ImageFormat::Jpeg;
    if (name == QLatin1String("webp"))
        return ImageFormat::WebP;
    return fallback;
}

} // namespace capturo
