#pragma once

#include "capture/DesktopSnapshot.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace capturo {

// Where a screen is in the desktop layout, as the program's own screens report it.
struct ScreenLayout
{
    QString name;
    QRect geometry; // logical desktop coordinates
    double devicePixelRatio = 1.0;
};

// Cuts one image of the whole desktop layout, drawn at a single scale (as a desktop's screenshot
// service returns it), into one image per screen at that screen's own resolution. Screens of a
// lower scale than the image are scaled down to their real pixels. A screen the image does not
// reach gets no image; an empty result means the image fits none of them.
[[nodiscard]] QList<ScreenImage> splitDesktopImage(const QImage &image,
                                                   const QList<ScreenLayout> &screens);

} // namespace capturo
