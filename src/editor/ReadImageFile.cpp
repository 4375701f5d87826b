#include "editor/ReadImageFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

namespace capturo {

namespace {

// The limit is process-wide in Qt; restoring it keeps other readers (icons, thumbnails) at
// their own setting.
class AllocationLimitScope
{
public:
    explicit AllocationLimitScope(int limit)
        : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(limit);
    }
    ~AllocationLimitScope() { QImageReader::setAllocationLimit(m_previous); }
    AllocationLimitScope(const AllocationLimitScope &) = delete;
    AllocationLimitScope &operator=(const AllocationLimitScope &) = delete;

private:
    int m_previous;
};

} // namespace

QImage readImageFile(const QString &path, QString *error)
{
    if (path.trimmed().isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("capturo", "No file name was given.");
        return {};
    }
    // A pipe or a device would block the program until something writes to it, or forever.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QCoreApplication::translate("capturo", "This is not a regular file.");
        return {};
    }
    const AllocationLimitScope limit(imageReadAllocationLimitMiB);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && error) {
        *error = reader.errorString();
        if (error->isEmpty())
            *error = QCoreApplication::translate("capturo", "The file is not a readable image.");
    }
    return image;
}

} // namespace capturo
