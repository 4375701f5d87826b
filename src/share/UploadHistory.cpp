#include "share/UploadHistory.h"

#include "core/LogCategories.h"
#include "export/ImageExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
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

namespace {

// Ids become file names; one from a hand-edited file must not name a path elsewhere.
bool isSafeId(const QString &id)
{
    return !id.isEmpty() && !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) &&
           !id.startsWith(QLatin1Char('.'));
}

} // namespace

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
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    // A document that parses but is not an object is foreign too: saving over it would lose it.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason = error.error != QJsonParseError::NoError
                                   ? error.errorString()
                                   : QStringLiteral("the document is not a JSON object");
        qCWarning(lcHistory).noquote()
            << "history.json is damaged; starting a new history:" << reason;
        // Moved aside once so that it is never read again but stays for inspection. If an older
        // damaged file is in the way the rename fails, and the next save replaces this one.
        if (!file.rename(historyPath() + QStringLiteral(".damaged")))
            qCWarning(lcHistory).noquote()
                << "Could not move the damaged history aside:" << file.errorString();
        return;
    }
    const QJsonArray entries = document.object().value(QLatin1String("entries")).toArray();
    for (const QJsonValue &value : entries) {
        UploadEntry entry = UploadEntry::fromJson(value.toObject());
        if (entry.id.isEmpty())
            continue;
        if (!isSafeId(entry.id)) {
            qCWarning(lcHistory).noquote() << "Skipping a history entry with the id" << entry.id;
            continue;
        }
        m_entries.append(std::move(entry));
    }
}

void UploadHistory::save()
{
    QDir().mkpath(m_directory);
    QJsonArray entries;
    for (const UploadEntry &entry : std::as_const(m_entries))
        entries.append(entry.toJson());
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("entries"), entries}};

    const SaveResult saved =
        saveBytes(QJsonDocument(root).toJson(QJsonDocument::Indented), historyPath());
    if (!saved.ok())
        qCWarning(lcHistory).noquote() << "Could not write the history:" << saved.error;
}

void UploadHistory::removeFiles(const UploadEntry &entry)
{
    if (isSafeId(entry.id))
        QFile::remove(thumbnailPath(entry.id));
    removePendingFile(entry.pendingPath);
}

void UploadHistory::add(const UploadEntry &entry)
{
    m_entries.prepend(entry);
    while (m_entries.size() > maximumEntries) {
        const UploadEntry oldest = m_entries.takeLast();
        removeFiles(oldest);
        Q_EMIT entryRemoved(oldest.id);
    }
    save();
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

void UploadHistory::saveThumbnail(const QString &id, const QImage &image)
{
    if (image.isNull() || !isSafeId(id))
        return;
    QDir().mkpath(m_directory + QStringLiteral("/thumbnails"));
    const QImage thumbnail = image.width() > thumbnailSize || image.height() > thumbnailSize
                                 ? image.scaled(thumbnailSize, thumbnailSize, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation)
                                 : image;
    // Written like any saved image, so that a full disk leaves no empty thumbnail behind.
    const SaveResult saved = saveImage(thumbnail, thumbnailPath(id), ImageFormat::Png, 0);
    if (!saved.ok())
        qCWarning(lcHistory).noquote()
            << QStringLiteral("Could not save the thumbnail for %1: %2").arg(id, saved.error);
}

} // namespace capturo
