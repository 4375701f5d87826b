#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QSize>
#include <QString>

namespace capturo {

// One upload as the history remembers it.
struct UploadEntry
{
    enum class Status
    {
        Uploading = 0,
        Uploaded = 1,
        Failed = 2,
        Deleted = 3
    };

    QString id;
    QDateTime created;
    Status status = Status::Uploading;
    QString error;
    QString endpoint;
    QString region;
    QString bucket;
    QString objectKey;
    QString contentType;
    QString publicUrl;
    qint64 bytes = 0;
    QSize size;
    QString shortUrl;
    qint64 linkId = 0;
    QString localPath;
    QString pendingPath;
    // The store has accepted the image, even if the upload as a whole failed afterwards (its
    // short link could not be made): there is something to delete.
    bool stored = false;

    // Whether deleting it from the store and the short-link service has anything to do.
    [[nodiscard]] bool reachedStore() const
    {
        return status == Status::Uploaded || (status == Status::Failed && (stored || linkId != 0));
    }

    [[nodiscard]] QJsonObject toJson() const;
    // Missing keys give empty or zero fields; an unknown status reads as uploading.
    [[nodiscard]] static UploadEntry fromJson(const QJsonObject &object);
    [[nodiscard]] static QString statusName(Status status);
    // Ids become file names; one read from a hand-edited file must not name a path elsewhere.
    [[nodiscard]] static bool isSafeId(const QString &id);
};

} // namespace capturo
