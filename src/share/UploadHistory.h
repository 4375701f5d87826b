#pragma once

#include "share/UploadEntry.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

namespace capturo {

// The list of uploads, newest first, kept in history.json beside thumbnails and the pending
// copies of unfinished uploads. Every change is saved at once and announced.
class UploadHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int maximumEntries = 1000;
    static constexpr int thumbnailSize = 256;

    [[nodiscard]] static QString defaultDirectory();

    explicit UploadHistory(const QString &directory, QObject *parent = nullptr);

    [[nodiscard]] const QList<UploadEntry> &entries() const { return m_entries; }
    [[nodiscard]] const UploadEntry *find(const QString &id) const;
    [[nodiscard]] QString directory() const { return m_directory; }

    void add(const UploadEntry &entry);
    void update(const UploadEntry &entry);
    void remove(const QString &id);

    void saveThumbnail(const QString &id, const QImage &image);
    [[nodiscard]] QString thumbnailPath(const QString &id) const;
    [[nodiscard]] QString pendingDirectory() const;
    // Whether a path names a file in the pending directory. Paths read back from history.json
    // are only trusted for reading and deleting when they do.
    [[nodiscard]] bool isPendingFile(const QString &path) const;
    // Deletes a pending copy; paths outside the pending directory are left alone.
    void removePendingFile(const QString &path) const;

Q_SIGNALS:
    void entryAdded(const QString &id);
    void entryChanged(const QString &id);
    void entryRemoved(const QString &id);

private:
    void load();
    void save();
    void removeFiles(const UploadEntry &entry);
    [[nodiscard]] QString historyPath() const;

    QString m_directory;
    QList<UploadEntry> m_entries;
};

} // namespace capturo
