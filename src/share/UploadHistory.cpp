#include "share/UploadHistory.h"

#include "core/LogCategories.h"
#include "export/ImageExport.h"
#include "share/UploadHistoryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

namespace capturo {

QString UploadHistory::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/history");
}

UploadHistory::UploadHistory(const QString &directory, QObject *parent)
    : QObject(parent)
    , m_directory(directory)
{
    load();
}

QString UploadHistory::historyPath() const
{
    return m_directory + QStringLiteral("/history.json");
}

QString UploadHistory::thumbnailPath(const QString &id) const
{
    return m_directory + QStringLiteral("/thumbnails/") + id + QStringLiteral(".png");
}

QString UploadHistory::pendingDirectory() const
{
    return m_directory + QStringLiteral("/pending");
}

bool UploadHistory::isPendingFile(const QString &path) const
{
    if (path.isEmpty())
        return false;
    const QString directory = QDir::cleanPath(QDir(pendingDirectory()).absolutePath());
    const QFileInfo file(QDir::cleanPath(QDir(directory).absoluteFilePath(path)));
    return file.absolutePath() == directory;
}

void UploadHistory::removePendingFile(const QString &path) const
{
    if (isPendingFile(path))
        QFile::remove(path);
}

QString UploadHistory::pendingCopy(const UploadEntry &entry) const
{
    return findPendingCopy(entry, nullptr);
}

QString UploadHistory::findPendingCopy(const UploadEntry &entry,
                                       const QSet<QString> *pendingNames) const
{
    const auto present = [pendingNames](const QString &path) {
        return pendingNames ? pendingNames->contains(QFileInfo(path).fileName())
                            : QFileInfo(path).isFile();
    };
    if (isPendingFile(entry.pendingPath) && present(entry.pendingPath))
        return entry.pendingPath;
    if (!UploadEntry::isSafeId(entry.id))
        return {};
    // The copy is written under the id and the object's extension before the entry exists;
    // histories of older runs recorded its path only afterwards.
    const QString extensions[] = {QFileInfo(entry.objectKey).suffix(), QStringLiteral("png"),
                                  QStringLiteral("jpg"), QStringLiteral("webp")};
    for (const QString &extension : extensions) {
        if (extension.isEmpty())
            continue;
        const QString path =
            pendingDirectory() + QLatin1Char('/') + entry.id + QLatin1Char('.') + extension;
        if (isPendingFile(path) && present(path))
            return path;
    }
    return {};
}

const UploadEntry *UploadHistory::find(const QString &id) const
{
    for (const UploadEntry &entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

void UploadHistory::load()
{
    QFile file(historyPath());
    if (!file.exists())
        return;
    // A file that is there but cannot be read is kept like a damaged one: saving over it
    // would lose it.
    QByteArray bytes;
    QString readError;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            readError = file.errorString();
        file.close();
    } else {
        readError = file.errorString();
    }

    UploadHistoryFile parsed = UploadHistoryFile::parse(bytes);
    if (!readError.isEmpty()) {
        parsed.damaged = true;
        parsed.error = QStringLiteral("it could not be read (%1)").arg(readError);
    }
    for (const QString &id : std::as_const(parsed.unsafeIds))
        qCWarning(lcHistory).noquote() << "Skipping a history entry with the id" << id;
    for (const QString &id : std::as_const(parsed.duplicateIds))
        qCWarning(lcHistory).noquote() << "Skipping a second history entry with the id" << id;
    m_entries = std::move(parsed.entries);

    if (parsed.damaged) {
        QString moveError;
        Damage damage{moveDamagedAside(&moveError), parsed.error, m_entries.size()};
        if (damage.keptAs.isEmpty()) {
            m_saveBlocked = true;
            qCWarning(lcHistory).noquote()
                << QStringLiteral("history.json is damaged (%1) and could not be moved aside "
                                  "(%2); recovered %3 entries, which are not saved over it")
                       .arg(parsed.error, moveError)
                       .arg(damage.recovered);
        } else {
            qCWarning(lcHistory).noquote()
                << QStringLiteral("history.json is damaged (%1); recovered %2 entries and kept "
                                  "the file as %3")
                       .arg(parsed.error)
                       .arg(damage.recovered)
                       .arg(damage.keptAs);
        }
        m_damage = std::move(damage);
    }
    const bool trimmed = !trim(0).isEmpty();
    // The recovered entries become the history at once, so that what was salvaged does not
    // depend on a later change.
    if (parsed.damaged || trimmed)
        save();
}

QString UploadHistory::moveDamagedAside(QString *error) const
{
    // Numbered, so that a second damage never replaces the copy of the first.
    const QString base = historyPath() + QStringLiteral(".damaged");
    for (int number = 1; number <= 10000; ++number) {
        const QString target =
            number == 1 ? base : base + QLatin1Char('.') + QString::number(number);
        const QFileInfo info(target);
        if (info.exists() || info.isSymLink())
            continue;
        QFile file(historyPath());
        if (file.rename(target))
            return target;
        // Taken in the meantime: try the next number; anything else will not get better.
        if (!QFileInfo(target).exists()) {
            *error = file.errorString();
            return {};
        }
    }
    *error = QStringLiteral("no free name");
    return {};
}

void UploadHistory::save()
{
    if (m_saveBlocked)
        return;
    QDir().mkpath(m_directory);
    const SaveResult saved = saveBytes(UploadHistoryFile::serialize(m_entries), historyPath());
    m_saveError = saved.error;
    if (!saved.ok())
        qCWarning(lcHistory).noquote() << "Could not write the history:" << saved.error;
}

QList<UploadEntry> UploadHistory::trim(qsizetype firstCandidate)
{
    qsizetype excess = m_entries.size() - maximumEntries;
    if (excess <= 0)
        return {};
    QList<bool> dropped(m_entries.size(), false);
    const auto pick = [&](const auto &droppable) {
        for (qsizetype i = m_entries.size() - 1; i >= firstCandidate && excess > 0; --i) {
            if (!dropped.at(i) && droppable(m_entries.at(i))) {
                dropped[i] = true;
                --excess;
            }
        }
    };
    // Oldest first among those whose image is online or was taken down on purpose.
    pick([](const UploadEntry &entry) {
        return entry.status == UploadEntry::Status::Uploaded ||
               entry.status == UploadEntry::Status::Deleted;
    });
    if (excess > 0) {
        // Then those whose image is gone anyway. One listing instead of a look per entry.
        const QStringList names = QDir(pendingDirectory()).entryList(QDir::Files | QDir::Hidden);
        const QSet<QString> pendingNames(names.cbegin(), names.cend());
        pick([this, &pendingNames](const UploadEntry &entry) {
            return findPendingCopy(entry, &pendingNames).isEmpty();
        });
    }
    if (excess > 0)
        qCWarning(lcHistory).noquote()
            << QStringLiteral("Keeping %1 entries over the limit of %2: they hold the only copy "
                              "of images that are not uploaded")
                   .arg(excess)
                   .arg(maximumEntries);

    QList<UploadEntry> kept;
    QList<UploadEntry> removed;
    kept.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        (dropped.at(i) ? removed : kept).append(std::move(m_entries[i]));
    m_entries = std::move(kept);
    for (const UploadEntry &entry : std::as_const(removed))
        removeFiles(entry);
    return removed;
}

void UploadHistory::removeFiles(const UploadEntry &entry)
{
    if (UploadEntry::isSafeId(entry.id))
        QFile::remove(thumbnailPath(entry.id));
    removePendingFile(entry.pendingPath);
}

void UploadHistory::add(const UploadEntry &entry)
{
    m_entries.prepend(entry);
    // The entry just added is never the one to make room.
    const QList<UploadEntry> removed = trim(1);
    save();
    for (const UploadEntry &gone : removed)
        Q_EMIT entryRemoved(gone.id);
    Q_EMIT entryAdded(entry.id);
}

void UploadHistory::update(const UploadEntry &entry)
{
    for (UploadEntry &stored : m_entries) {
        if (stored.id == entry.id) {
            stored = entry;
            save();
            Q_EMIT entryChanged(entry.id);
            return;
        }
    }
}

void UploadHistory::update(const QList<UploadEntry> &entries)
{
    QHash<QString, const UploadEntry *> byId;
    byId.reserve(entries.size());
    for (const UploadEntry &entry : entries)
        byId.insert(entry.id, &entry);
    QStringList changed;
    for (UploadEntry &stored : m_entries) {
        if (const UploadEntry *entry = byId.value(stored.id)) {
            stored = *entry;
            changed.append(stored.id);
        }
    }
    if (changed.isEmpty())
        return;
    save();
    for (const QString &id : std::as_const(changed))
        Q_EMIT entryChanged(id);
}

void UploadHistory::remove(const QString &id)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id) {
            const UploadEntry entry = m_entries.takeAt(i);
            removeFiles(entry);
            save();
            Q_EMIT entryRemoved(id);
            return;
        }
    }
}

SaveResult UploadHistory::writeThumbnail(const QImage &image, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written like any saved image, so that a full disk leaves no empty thumbnail behind.
    return saveImage(thumbnailSource(image), path, ImageFormat::Png, 0);
}

QImage UploadHistory::thumbnailSource(const QImage &image)
{
    return image.width() > thumbnailSize || image.height() > thumbnailSize
               ? image.scaled(thumbnailSize, thumbnailSize, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation)
               : image;
}

void UploadHistory::saveThumbnail(const QString &id, const QImage &image)
{
    if (image.isNull() || !UploadEntry::isSafeId(id))
        return;
    reportThumbnailFailure(id, writeThumbnail(image, thumbnailPath(id)));
}

void UploadHistory::thumbnailWritten(const QString &id, const SaveResult &saved)
{
    if (reportThumbnailFailure(id, saved))
        return;
    if (find(id))
        Q_EMIT entryChanged(id);
    else if (UploadEntry::isSafeId(id))
        QFile::remove(thumbnailPath(id));
}

bool UploadHistory::reportThumbnailFailure(const QString &id, const SaveResult &saved)
{
    if (saved.ok())
        return false;
    qCWarning(lcHistory).noquote()
        << QStringLiteral("Could not save the thumbnail for %1: %2").arg(id, saved.error);
    return true;
}

} // namespace capturo
