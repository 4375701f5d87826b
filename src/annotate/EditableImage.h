#pragma once

#include "annotate/Annotation.h"

#include <QImage>
#include <QMetaType>
#include <QString>

#include <memory>
#include <vector>

namespace capturo::annotate {

// A picture with its items, carried into the editor.
struct EditableImage
{
    QImage image;
    double devicePixelRatio = 1.0;
    // Document coordinates, bottom first.
    std::vector<std::shared_ptr<Annotation>> annotations;
    // Where the picture came from; empty for a fresh capture.
    QString path;
};

} // namespace capturo::annotate

Q_DECLARE_METATYPE(capturo::annotate::EditableImage)
