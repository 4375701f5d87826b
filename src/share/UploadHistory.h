#pragma once

#include "export/ImageExport.h"
#include "share/UploadEntry.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace capturo {

// The list of uploads, newest first, kept in history.json beside thumbnails and the pending
// copies of unfinished uploads. Every change is saved at once and announced.
class UploadHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int maximumEntries = 1000;
    static constexpr int thumbnailSize = 256;
    // The image scaled down to what a thumbnail is made from; safe on any thread.
    [[nodiscard]] static QImage thumbnailSource(const QImage &image);

    // A history.json that could not be read whole when the history was loaded.
    struct Damage
    {
        // Where the damaged file was moved; empty when it could not be moved, in which case
        // the history is not saved over it.
        QString keptAs;
        QString reason;
        // Entries that were still whole and make up the history now.
        qsizetype recovered = 0;
    };

    [[nodiscard]] static QString defaultDirectory();

    explicit UploadHistory(const QString &directory, QObject *parent = nullptr);

    [[nodiscard]] const QList<UploadEntry> &entries() const { return m_entries; }
    [[nodiscard]] const UploadEntry *find(const QString &id) const;
    [[nodiscard]] QString directory() const { return m_directory; }
    [[nodiscard]] const std::optional<Damage> &damage() const { return m_damage; }
    // Why the last change could not be written to history.json; empty when it was.
    [[nodiscard]] QString saveError() const { return m_saveError; }

    // Over the limit, uploaded and deleted entries go first, then those whose image is gone
    // anyway; one that holds the only copy of an image that is not online is never dropped.
    void add(const UploadEntry &entry);
    void update(const UploadEntry &entry);
    // Many changes with one save; entryChanged for each known id.
    void update(const QList<UploadEntry> &entries);
    void remove(const QString &id);

    void saveThumbnail(const QString &id, const QImage &image);
    // What saveThumbnail does, for a path from thumbnailPath; safe on any thread.
    [[nodiscard]] static SaveResult writeThumbnail(const QImage &image, const QString &path);
    // Takes the outcome of a writeThumbnail made elsewhere: the entry is announced as changed,
    // or the file goes when the entry went meanwhile; a failure is logged.
    void thumbnailWritten(const QString &id, const SaveResult &saved);
    [[nodiscard]] QString thumbnailPath(const QString &id) const;
    [[nodiscard]] QString pendingDirectory() const;
    // Whether a path names a file in the pending directory. Paths read back from history.json
    // are only trusted for reading and deleting when they do.
    [[nodiscard]] bool isPendingFile(const QString &path) const;
    // Deletes a pending copy; paths outside the pending directory are left alone.
    void removePendingFile(const QString &path) const;
    // The entry's pending copy on disk, or empty. A copy that a run kept just before it died,
    // without getting to record its path, is found by the entry's id.
    [[nodiscard]] QString pendingCopy(const UploadEntry &entry) const;

Q_SIGNALS:
    void entryAdded(const QString &id);
    void entryChanged(const QString &id);
    void entryRemoved(const QString &id);

private:
    // Logs a failed thumbnail; true when it failed.
    static bool reportThumbnailFailure(const QString &id, const SaveResult &saved);
    void load();
    [[nodiscard]] QString moveDamagedAside(QString *error) const;
    void save();
    [[nodiscard]] QList<UploadEntry> trim(qsizetype firstCandidate);
    [[nodiscard]] QString findPendingCopy(const UploadEntry &entry,
                                          const QSet<QString> *pendingNames) const;
    void removeFiles(const UploadEntry &entry);
    [[nodiscard]] QString historyPath() const;

    QString m_directory;
    QList<UploadEntry> m_entries;
    std::optional<Damage> m_damage;
    bool m_saveBlocked = false;
    QString m_saveError;
};

} // namespace capturo
