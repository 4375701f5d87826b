#include "share/UploadEntry.h"

#include <algorithm>

namespace capturo {

QString UploadEntry::statusName(Status status)
{
    switch (status) {
    case Status::Uploading:
        break;
    case Status::Uploaded:
        return QStringLiteral("uploaded");
    case Status::Failed:
        return QStringLiteral("failed");
    case Status::Deleted:
        return QStringLiteral("deleted");
    }
    return QStringLiteral("uploading");
}

bool UploadEntry::isSafeId(const QString &id)
{
    if (id.isEmpty() || id.startsWith(QLatin1Char('.')))
        return false;
    // A NUL would cut the file name short where the system reads it.
    return std::none_of(id.cbegin(), id.cend(), [](QChar c) {
        return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20;
    });
}

QJsonObject UploadEntry::toJson() const
{
    QJsonObject object{
        {QStringLiteral("id"), id},
        {QStringLiteral("created"), created.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("status"), statusName(status)},
        {QStringLiteral("endpoint"), endpoint},
        {QStringLiteral("region"), region},
        {QStringLiteral("bucket"), bucket},
        {QStringLiteral("objectKey"), objectKey},
        {QStringLiteral("contentType"), contentType},
        {QStringLiteral("publicUrl"), publicUrl},
        {QStringLiteral("bytes"), bytes},
        {QStringLiteral("width"), size.width()},
        {QStringLiteral("height"), size.height()},
    };
    if (!error.isEmpty())
        object.insert(QStringLiteral("error"), error);
    if (!shortUrl.isEmpty())
        object.insert(QStringLiteral("shortUrl"), shortUrl);
    if (linkId != 0)
        object.insert(QStringLiteral("linkId"), linkId);
    if (!localPath.isEmpty())
        object.insert(QStringLiteral("localPath"), localPath);
    if (!pendingPath.isEmpty())
        object.insert(QStringLiteral("pendingPath"), pendingPath);
    if (stored)
        object.insert(QStringLiteral("stored"), true);
    return object;
}

UploadEntry UploadEntry::fromJson(const QJsonObject &object)
{
    const auto text = [&object](const char *key) {
        return object.value(QLatin1String(key)).toString();
    };
    UploadEntry entry;
    entry.id = text("id");
    entry.created = QDateTime::fromString(text("created"), Qt::ISODateWithMs);
    const QString status = text("status");
    if (status == QLatin1String("uploaded"))
        entry.status = Status::Uploaded;
    else if (status == QLatin1String("failed"))
        entry.status = Status::Failed;
    else if (status == QLatin1String("deleted"))
        entry.status = Status::Deleted;
    entry.error = text("error");
    entry.endpoint = text("endpoint");
    entry.region = text("region");
    entry.bucket = text("bucket");
    entry.objectKey = text("objectKey");
    entry.contentType = text("contentType");
    entry.publicUrl = text("publicUrl");
    entry.bytes = object.value(QLatin1String("bytes")).toInteger();
    entry.size = QSize(object.value(QLatin1String("width")).toInt(),
                       object.value(QLatin1String("height")).toInt());
    entry.shortUrl = text("shortUrl");
    entry.linkId = object.value(QLatin1String("linkId")).toInteger();
    entry.localPath = text("localPath");
    entry.pendingPath = text("pendingPath");
    entry.stored = object.value(QLatin1String("stored")).toBool();
    return entry;
}

} // namespace capturo
