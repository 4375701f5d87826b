#include "share/UploadIds.h"

#include <QRandomGenerator>

namespace capturo {

QString randomName(int length)
{
    QString name;
    name.reserve(length);
    for (int i = 0; i < length; ++i)
        name.append(QLatin1Char(uploadIdAlphabet[QRandomGenerator::system()->generate() >> 27]));
    return name;
}

QString newUploadId()
{
    return randomName(uploadIdLength);
}

QString newSlug()
{
    return randomName(slugLength);
}

} // namespace capturo
