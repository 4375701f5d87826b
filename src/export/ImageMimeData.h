#pragma once

#include <QByteArray>
#include <QImage>
#include <QMimeData>

namespace capturo {

// An image for the clipboard. Programs that paste it mostly ask for PNG: those bytes come from
// the faster encoder, made on the first request and kept for the next one. Every other image
// type the platform offers is still encoded by Qt, as for QClipboard::setImage.
class ImageMimeData : public QMimeData
{
    Q_OBJECT

public:
    explicit ImageMimeData(const QImage &image);

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QImage m_image;
    mutable QByteArray m_png;
};

} // namespace capturo
