#include "export/ImageMimeData.h"

#include "export/PngDecoder.h"
#include "export/PngEncoder.h"

namespace capturo {

ImageMimeData::ImageMimeData(const QImage &image)
    : m_image(image)
{
    setImageData(image);
}

QVariant ImageMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (mimeType == QLatin1String("image/png")) {
        if (m_png.isEmpty())
            m_png = originalPngBytes(m_image);
        if (m_png.isEmpty())
            m_png = encodeOpaquePng(m_image);
        // Without bytes of its own (a transparent image, say) the platform falls back to
        // encoding the image data with QImageWriter.
        if (!m_png.isEmpty())
            return m_png;
    }
    return QMimeData::retrieveData(mimeType, type);
}

} // namespace capturo
