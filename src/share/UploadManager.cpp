#include "share/UploadManager.h"

#include "core/LogCategories.h"
#include "core/ProductConstants.h"
#include "export/ImageExport.h"
#include "settings/AppSettings.h"
#include "share/Signing.h"
#include "share/UploadHistory.h"
#include "share/UploadIds.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent>
#include <memory>

namespace capturo {

namespace {

// Tests of the whole program shorten the waits between attempts: "1500,1500,1500".
QList<int> retryDelaysFromEnvironment()
{
    const QByteArray text = qgetenv("CAPTURO_UPLOAD_RETRY_DELAYS_MS");
    QList<int> delays;
    for (const QByteArray &part : text.split(',')) {
        bool ok = false;
        const int delay = part.trimmed().toInt(&ok);
        if (!ok || delay < 0)
            return {};
        delays.append(delay);
    }
    return delays;
}

struct HashedCopy
{
    QByteArray hash;
    qint64 size = 0;
    QString error;
};

// The SHA-256 of a file read a block at a time, for the signature of a PUT that streams it.
HashedCopy hashCopy(const QString &path)
{
    HashedCopy hashed;
    QFile file(path);
    QCryptographicHash sha256(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !sha256.addData(&file) ||
        file.error() != QFileDevice::NoError) {
        hashed.error = file.errorString();
        return hashed;
    }
    hashed.hash = sha256.result().toHex();
    hashed.size = file.size();
    return hashed;
}

} // namespace

UploadManager::UploadManager(UploadHistory *history, QNetworkAccessManager *network,
                             QObject *parent)
    : QObject(parent)
    , m_history(history)
    , m_storageClient(new StorageClient(network, this))
    , m_tetherly(new TetherlyClient(network, this))
{
    m_shortLink.apiBaseUrl = QString::fromLatin1(product::defaultShortLinkApiBase);
    if (const QList<int> delays = retryDelaysFromEnvironment(); !delays.isEmpty())
        m_retryDelaysMs = delays;
}

QString UploadManager::objectKey(const QString &pathTemplate, const QString &id,
                                 const QString &extension, const QDateTime &time)
{
    static const QRegularExpression unsafe(QStringLiteral("[^a-zA-Z0-9\\-./_]"));
    QString folders = expandFileNameTemplate(pathTemplate, time, true);
    folders.replace(unsafe, QStringLiteral("-"));
    QStringList segments;
    for (const QString &segment : folders.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment != QLatin1String(".") && segment != QLatin1String(".."))
            segments.append(segment);
    }
    segments.append(id + QLatin1Char('.') + extension);
    return segments.join(QLatin1Char('/'));
}

bool UploadManager::isConfigured() const
{
    return !m_storage.endpoint.isEmpty() && !m_storage.region.isEmpty() &&
           !m_storage.bucket.isEmpty() && !m_storage.accessKeyId.isEmpty();
}

bool UploadManager::shortLinksUsable() const
{
    return m_shortLinksEnabled && !m_shortLink.apiBaseUrl.isEmpty() &&
           !m_shortLink.apiKey.isEmpty() && !m_shortLink.domain.isEmpty();
}

bool UploadManager::shortLinksPromised() const
{
    if (shortLinksUsable())
        return true;
    return m_awaitingSecrets && m_shortLinksEnabled && !m_shortLink.apiBaseUrl.isEmpty() &&
           !m_shortLink.domain.isEmpty();
}

QString UploadManager::shortUrlFor(const QString &slug) const
{
    if (slug.isEmpty())
        return QString();
    return QStringLiteral("https://%1/%2").arg(m_shortLink.domain, slug);
}

StorageConfig UploadManager::configFor(const UploadEntry &entry) const
{
    // An object is always written to and deleted from the store it was made for; only the
    // credentials, the public base and the flags follow the current settings.
    StorageConfig config = m_storage;
    if (!entry.endpoint.isEmpty())
        config.endpoint = entry.endpoint;
    if (!entry.region.isEmpty())
        config.region = entry.region;
    if (!entry.bucket.isEmpty())
        config.bucket = entry.bucket;
    return config;
}

quint64 UploadManager::insertJob(const QString &id, UploadJob job)
{
    job.serial = m_nextSerial++;
    const quint64 serial = job.serial;
    m_jobs.insert(id, std::move(job));
    return serial;
}

UploadManager::UploadJob *UploadManager::jobFor(const QString &id, quint64 serial)
{
    auto it = m_jobs.find(id);
    if (it == m_jobs.end() || it->serial != serial)
        return nullptr;
    return &*it;
}

void UploadManager::configure(const AppSettings &settings, const QString &storageSecret,
                              const QString &tetherlyApiKey)
{
    m_shortLinksEnabled = settings.tetherly.enabled;
    m_shortLink.apiBaseUrl = settings.tetherly.apiBaseUrl;
    m_shortLink.apiKey = tetherlyApiKey;
    m_shortLink.domain = settings.tetherly.domain;
    m_shortLink.folderId = settings.tetherly.folderId;

    m_storage.endpoint = settings.storage.endpoint;
    m_storage.region = settings.storage.region;
    m_storage.bucket = settings.storage.bucket;
    m_storage.accessKeyId = settings.storage.accessKeyId;
    m_storage.publicBaseUrl = settings.storage.publicBaseUrl;
    m_storage.secretAccessKey = storageSecret;
    m_storage.virtualHostStyle = settings.storage.addressing == QLatin1String("virtual-host");
    m_storage.canDelete = settings.storage.canDelete;

    if (!m_awaitingSecrets && StorageClient::isComplete(m_storage)) {
        const QStringList waiting = std::exchange(m_waiting, QStringList());
        for (const QString &id : waiting)
            run(id);
    }
}

void UploadManager::setAwaitingSecrets(bool awaiting)
{
    if (m_awaitingSecrets == awaiting)
        return;
    m_awaitingSecrets = awaiting;
    if (awaiting)
        return;
    const QStringList waiting = std::exchange(m_waiting, QStringList());
    for (const QString &id : waiting) {
        // A first attempt would otherwise wait silently for a key that is now known to be
        // missing.
        if (isConfigured() && m_storage.secretAccessKey.isEmpty())
            fail(id, tr("The Stowbox secret access key is missing. Add it in Settings."));
        else
            run(id);
    }
    const QStringList deletes = std::exchange(m_waitingDeletes, QStringList());
    for (const QString &id : deletes)
        removeRemotely(id);
}

void UploadManager::failAwaitingSecrets(const QString &problem)
{
    const QStringList waiting = std::exchange(m_waiting, QStringList());
    for (const QString &id : waiting)
        fail(id, problem);
    const QStringList deletes = std::exchange(m_waitingDeletes, QStringList());
    for (const QString &id : deletes)
        Q_EMIT deleteFailed(id, problem);
}

QPair<QString, QString> UploadManager::upload(const QImage &image, ImageFormat format, int quality,
                                              const QString &pathTemplate, const QString &localPath)
{
    const Reservation reservation = reserve(format, pathTemplate, localPath);
    QString encodeError;
    QByteArray bytes = encodeImage(image, format, quality, &encodeError);
    bool kept = false;
    if (!bytes.isEmpty()) {
        const QString problem = keepEncodedCopy(bytes, reservation.pendingPath);
        kept = problem.isEmpty();
        if (!kept)
            qCWarning(lcUpload).noquote() << "Could not keep a copy for retrying:" << problem;
    }
    start(reservation, image.size(), image, std::move(bytes), kept, encodeError);
    return {reservation.id, reservation.link};
}

UploadManager::Reservation UploadManager::reserve(ImageFormat format, const QString &pathTemplate,
                                                  const QString &localPath)
{
    const QString id = newUploadId();
    const QDateTime now = QDateTime::currentDateTime();

    UploadEntry entry;
    entry.id = id;
    entry.created = now;
    entry.status = UploadEntry::Status::Uploading;
    entry.endpoint = m_storage.endpoint;
    entry.region = m_storage.region;
    entry.bucket = m_storage.bucket;
    entry.objectKey = objectKey(pathTemplate, id, imageFormatName(format), now);
    entry.contentType = mimeType(format);
    entry.publicUrl = StorageClient::publicUrl(m_storage, entry.objectKey);
    entry.localPath = localPath;

    UploadJob job;
    if (shortLinksPromised()) {
        job.linkWanted = true;
        job.slug = newSlug();
        entry.shortUrl = shortUrlFor(job.slug);
    }
    job.announcedUrl = entry.shortUrl.isEmpty() ? entry.publicUrl : entry.shortUrl;

    Reservation reservation;
    reservation.id = id;
    reservation.link = job.announcedUrl;
    reservation.format = format;
    reservation.pendingPath = m_history->pendingDirectory() + QLatin1Char('/') + id +
                              QLatin1Char('.') + imageFormatName(format);
    m_reserved.insert(id, {entry, job});
    return reservation;
}

QString UploadManager::keepEncodedCopy(const QByteArray &bytes, const QString &path)
{
    const QString directory = QFileInfo(path).absolutePath();
    QDir().mkpath(directory);
    // Written whole and synced before it takes its name.
    const SaveResult kept = saveBytes(bytes, path);
    if (!kept.ok())
        return kept.error;
    syncFolder(directory);
    return {};
}

void UploadManager::start(const Reservation &reservation, QSize imageSize,
                          const QImage &thumbnailSource, QByteArray bytes, bool kept,
                          const QString &encodeError)
{
    auto reserved = m_reserved.find(reservation.id);
    if (reserved == m_reserved.end())
        return;
    UploadEntry entry = reserved->entry;
    UploadJob job = reserved->job;
    m_reserved.erase(reserved);
    const QString id = entry.id;
    entry.size = imageSize;

    // The link goes out only once the image is on disk for good: a run that dies after handing
    // it out leaves an uploading entry with a whole copy, which the next start finishes. The
    // thumbnail need not hold the link up; the entry is announced again once it is there.
    if (bytes.isEmpty()) {
        entry.status = UploadEntry::Status::Failed;
        entry.error = encodeError;
        m_history->add(entry);
        saveThumbnailLater(id, thumbnailSource);
        // Told after the link is out, like every other failure of the upload.
        QTimer::singleShot(0, this,
                           [this, id, encodeError] { Q_EMIT failed(id, encodeError, false); });
        return;
    }
    entry.bytes = bytes.size();
    entry.pendingPath = kept ? reservation.pendingPath : QString();
    job.data = std::move(bytes);
    const quint64 serial = insertJob(id, std::move(job));
    m_history->add(entry);
    saveThumbnailLater(id, thumbnailSource);

    QTimer::singleShot(0, this, [this, id, serial] {
        if (jobFor(id, serial))
            run(id);
    });
}

void UploadManager::run(const QString &id)
{
    auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    const UploadEntry *entry = m_history->find(id);
    if (!entry) {
        m_jobs.erase(it);
        return;
    }

    if (m_awaitingSecrets) {
        if (!m_waiting.contains(id))
            m_waiting.append(id);
        Q_EMIT secretsNeeded();
        return;
    }
    if (!StorageClient::isComplete(m_storage)) {
        if (!m_waiting.contains(id))
            m_waiting.append(id);
        // A first attempt waits silently: the secret may still be on its way from the keychain.
        if (isConfigured() && m_storage.secretAccessKey.isEmpty() && it->attempts >= 1)
            fail(id, tr("The Stowbox secret access key is missing. Add it in Settings."));
        return;
    }

    UploadJob &job = *it;
    job.attempts += 1;
    job.error.clear();
    job.retryable = true;
    const quint64 serial = job.serial;

    if (!job.stored) {
        job.pending += 1;
        startPut(id, serial);
    }
    if (job.linkWanted && !job.linkDone && m_shortLink.apiKey.isEmpty()) {
        // Promised while the keys were being read; the keychain has no API key.
        job.linkWanted = false;
        job.linkError = tr("the Tetherly API key is not set");
        UploadEntry changed = *entry;
        changed.shortUrl.clear();
        m_history->update(changed);
    }
    if (job.linkWanted && !job.linkDone)
        createLink(id);
    if (m_jobs.value(id).pending == 0)
        finish(id);
}

void UploadManager::startPut(const QString &id, quint64 serial)
{
    UploadJob *job = jobFor(id, serial);
    if (!job)
        return;
    if (job->data.isEmpty() && !m_copyUploads.contains(serial)) {
        if (m_copyUploads.size() >= maximumCopyUploads) {
            job->queued = true;
            m_copyUploadQueue.append({id, serial});
            return;
        }
        m_copyUploads.insert(serial);
    }
    if (job->payloadHash.isEmpty())
        hashPayload(id, serial);
    else
        sendPut(id, serial);
}

void UploadManager::releasePutTurn(quint64 serial)
{
    if (m_copyUploads.remove(serial))
        startQueuedPuts();
}

void UploadManager::startQueuedPuts()
{
    while (m_copyUploads.size() < maximumCopyUploads && !m_copyUploadQueue.isEmpty()) {
        const auto [id, serial] = m_copyUploadQueue.takeFirst();
        UploadJob *job = jobFor(id, serial);
        if (!job || !job->queued)
            continue;
        job->queued = false;
        startPut(id, serial);
    }
}

void UploadManager::hashPayload(const QString &id, quint64 serial)
{
    // A 4K picture's megabytes take the hash tens of milliseconds, which the GUI thread would
    // spend frozen; a retry reuses the result. A pending copy is hashed from the disk, a block
    // at a time.
    const UploadJob job = m_jobs.value(id);
    auto *watcher = new QFutureWatcher<HashedCopy>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id, serial] {
        watcher->deleteLater();
        const HashedCopy hashed = watcher->result();
        UploadJob *job = jobFor(id, serial);
        if (!job || job->deleteRequested || !hashed.error.isEmpty()) {
            releasePutTurn(serial);
            if (!job)
                return;
            job->pending -= 1;
            if (!hashed.error.isEmpty() && !job->deleteRequested) {
                job->error =
                    tr("The image waiting to be uploaded could not be read: %1").arg(hashed.error);
                job->retryable = false;
            }
            finish(id);
            return;
        }
        job->payloadHash = hashed.hash;
        job->sourceSize = hashed.size;
        sendPut(id, serial);
    });
    if (job.data.isEmpty()) {
        watcher->setFuture(QtConcurrent::run([path = job.sourcePath] { return hashCopy(path); }));
    } else {
        watcher->setFuture(QtConcurrent::run([data = job.data] {
            return HashedCopy{sha256Hex(data), data.size(), QString()};
        }));
    }
}

void UploadManager::saveThumbnailLater(const QString &id, const QImage &image)
{
    if (image.isNull() || !UploadEntry::isSafeId(id))
        return;
    // Scaling a 4K capture down and writing the file takes tens of milliseconds.
    auto *watcher = new QFutureWatcher<SaveResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
        watcher->deleteLater();
        m_history->thumbnailWritten(id, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([image, path = m_history->thumbnailPath(id)] {
        return UploadHistory::writeThumbnail(image, path);
    }));
}

void UploadManager::sendPut(const QString &id, quint64 serial)
{
    UploadJob *job = jobFor(id, serial);
    if (!job) {
        releasePutTurn(serial);
        return;
    }
    const UploadEntry *entry = m_history->find(id);
    if (!entry) {
        releasePutTurn(serial);
        job->pending -= 1;
        finish(id);
        return;
    }
    auto answered = [this, id, serial](const StorageResult &result) {
        releasePutTurn(serial);
        UploadJob *job = jobFor(id, serial);
        if (!job)
            return;
        job->pending -= 1;
        if (result.ok) {
            job->stored = true;
        } else {
            qCWarning(lcUpload).noquote() << "Upload of" << id << "failed:" << result.message;
            job->error = result.message;
            job->retryable = job->retryable && result.retryable;
        }
        finish(id);
    };
    if (job->data.isEmpty()) {
        job->putRequest = m_storageClient->putFile(
            configFor(*entry), entry->objectKey, job->sourcePath, job->sourceSize,
            entry->contentType, std::move(answered), job->payloadHash);
    } else {
        job->putRequest =
            m_storageClient->put(configFor(*entry), entry->objectKey, job->data, entry->contentType,
                                 std::move(answered), job->payloadHash);
    }
}

void UploadManager::createLink(const QString &id)
{
    auto it = m_jobs.find(id);
    const UploadEntry *entry = m_history->find(id);
    if (it == m_jobs.end() || !entry)
        return;
    it->pending += 1;
    const quint64 serial = it->serial;

    ShortLinkConfig config = m_shortLink;
    if (it->folderDropped)
        config.folderId = 0;
    const QString title =
        QFileInfo(entry->localPath.isEmpty() ? entry->objectKey : entry->localPath).fileName();
    m_tetherly->createLink(
        config, entry->publicUrl, it->slug, title, [this, id, serial](const LinkResult &result) {
            UploadJob *job = jobFor(id, serial);
            const UploadEntry *stored = m_history->find(id);
            if (!job)
                return;
            job->pending -= 1;
            if (!stored) {
                finish(id);
                return;
            }
            UploadEntry entry = *stored;
            if (job->deleteRequested) {
                // Only remember what was made, so that it can be deleted too.
                if (result.ok) {
                    entry.linkId = result.id;
                    m_history->update(entry);
                }
                finish(id);
                return;
            }
            if (result.ok) {
                job->linkDone = true;
                entry.linkId = result.id;
                if (!result.shortUrl.isEmpty())
                    entry.shortUrl = result.shortUrl;
                m_history->update(entry);
            } else if (result.code == QLatin1String("folder_not_found") && !job->folderDropped) {
                qCWarning(lcUpload).noquote() << "Tetherly group" << m_shortLink.folderId
                                              << "not found; creating the link without it";
                job->folderDropped = true;
                createLink(id);
                return;
            } else if (result.httpStatus == 422 && job->slugRetries < 2) {
                job->slugRetries += 1;
                // First a fresh slug; if that is refused too, the service picks one itself.
                job->slug = job->slugRetries == 1 ? newSlug() : QString();
                entry.shortUrl = shortUrlFor(job->slug);
                m_history->update(entry);
                createLink(id);
                return;
            } else if (result.retryable) {
                job->error = result.message;
            } else {
                qCWarning(lcUpload).noquote() << "No short link for" << id << ":" << result.message;
                job->linkWanted = false;
                job->linkError = result.message;
                entry.shortUrl.clear();
                m_history->update(entry);
            }
            finish(id);
        });
}

void UploadManager::finish(const QString &id)
{
    auto it = m_jobs.find(id);
    if (it == m_jobs.end() || it->pending > 0)
        return;
    if (it->deleteRequested) {
        // Everything in flight has answered: the object may have landed and a short link may
        // have been made meanwhile, and both go now.
        m_jobs.erase(it);
        removeRemotely(id);
        return;
    }
    const UploadEntry *stored = m_history->find(id);
    if (!stored) {
        m_jobs.erase(it);
        return;
    }

    UploadJob &job = *it;
    if (!job.stored || (job.linkWanted && !job.linkDone)) {
        if (job.retryable && job.attempts <= m_retryDelaysMs.size() && job.attempts >= 1) {
            const int delay = m_retryDelaysMs.at(job.attempts - 1);
            const quint64 serial = job.serial;
            const QString error = job.error;
            Q_EMIT failed(id, error, true);
            QTimer::singleShot(delay, this, [this, id, serial] {
                if (jobFor(id, serial))
                    run(id);
            });
        } else {
            fail(id, job.error);
        }
        return;
    }

    const UploadJob done = std::move(job);
    m_jobs.erase(it);
    UploadEntry entry = *stored;
    const QString pendingPath = entry.pendingPath;
    entry.pendingPath.clear();
    entry.status = UploadEntry::Status::Uploaded;
    entry.error = done.linkError;
    entry.stored = true;
    m_history->update(entry);
    // Only once the history says "uploaded" may the copy go: a process that dies in between
    // then leaves a stray file, never a finished upload that looks lost. When the history could
    // not be written, the file still says "uploading", and the next start needs the copy.
    if (!m_history->saveError().isEmpty() && !pendingPath.isEmpty()) {
        qCWarning(lcUpload).noquote()
            << "Keeping the copy of" << id << "because the history could not record the upload";
        entry.pendingPath = pendingPath;
        m_history->update(entry);
    } else if (!pendingPath.isEmpty()) {
        m_history->removePendingFile(pendingPath);
    }

    const QString url = entry.shortUrl.isEmpty() ? entry.publicUrl : entry.shortUrl;
    if (url != done.announcedUrl) {
        const QString reason =
            done.linkError.isEmpty()
                ? tr("The short link changed.")
                : tr("No short link (%1); this is the direct link.").arg(done.linkError);
        Q_EMIT shareUrlChanged(id, url, reason);
    }
    qCInfo(lcUpload).noquote() << "Uploaded" << entry.objectKey << "->" << url;
    Q_EMIT uploaded(id);
}

void UploadManager::fail(const QString &id, const QString &error)
{
    const bool inStore = m_jobs.value(id).stored;
    m_jobs.remove(id);
    m_waiting.removeAll(id);
    if (const UploadEntry *stored = m_history->find(id)) {
        UploadEntry entry = *stored;
        entry.status = UploadEntry::Status::Failed;
        entry.error = error;
        // What reached the store stays there until it is deleted.
        entry.stored = entry.stored || inStore;
        m_history->update(entry);
    }
    Q_EMIT failed(id, error, false);
}

QString UploadManager::goneText()
{
    return tr("The image waiting to be uploaded is gone, so it cannot be uploaded again.");
}

QStringList UploadManager::resumeInterrupted()
{
    QList<UploadEntry> changed;
    QList<UploadJob> jobs;
    QStringList lost;
    for (const UploadEntry &stored : m_history->entries()) {
        if (stored.status != UploadEntry::Status::Uploading || m_jobs.contains(stored.id))
            continue;
        UploadEntry entry = stored;
        UploadJob job;
        if (prepareRetry(&entry, &job)) {
            qCInfo(lcUpload).noquote() << "Resuming the interrupted upload" << entry.id;
            jobs.append(std::move(job));
        } else {
            entry.status = UploadEntry::Status::Failed;
            entry.error = goneText();
            lost.append(entry.id);
        }
        changed.append(std::move(entry));
    }
    if (!lost.isEmpty())
        qCWarning(lcUpload).noquote()
            << "The images of" << lost.size()
            << "interrupted uploads are gone, so they cannot be resumed:" << lost.join(u' ');
    // One save for the whole start: with many entries, a save each grows with their square.
    m_history->update(changed);

    QStringList resumed;
    qsizetype next = 0;
    for (const UploadEntry &entry : std::as_const(changed)) {
        if (entry.status != UploadEntry::Status::Uploading)
            continue;
        insertJob(entry.id, std::move(jobs[next++]));
        resumed.append(entry.id);
    }
    for (const QString &id : std::as_const(resumed))
        run(id);
    return lost;
}

bool UploadManager::prepareRetry(UploadEntry *entry, UploadJob *job) const
{
    // Only the program's own pending copies are uploaded: a path elsewhere in a hand-edited
    // history must not send an arbitrary file to the store.
    const QString copy = m_history->pendingCopy(*entry);
    QFile file(copy);
    if (copy.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    // Sent from the disk as it is read: copies can be large, and a start may find many.
    job->sourcePath = copy;
    entry->pendingPath = copy;

    if (entry->linkId != 0 || !shortLinksPromised()) {
        job->linkWanted = false;
    } else {
        job->linkWanted = true;
        if (entry->shortUrl.isEmpty()) {
            job->slug = newSlug();
            entry->shortUrl = shortUrlFor(job->slug);
        } else {
            const qsizetype slash = entry->shortUrl.lastIndexOf(QLatin1Char('/'));
            job->slug = slash >= 0 ? entry->shortUrl.mid(slash + 1) : QString();
        }
    }
    job->announcedUrl = entry->shortUrl.isEmpty() ? entry->publicUrl : entry->shortUrl;
    entry->status = UploadEntry::Status::Uploading;
    entry->error.clear();
    return true;
}

void UploadManager::retry(const QString &id)
{
    const UploadEntry *stored = m_history->find(id);
    if (!stored || m_jobs.contains(id))
        return;
    UploadEntry entry = *stored;
    UploadJob job;
    if (!prepareRetry(&entry, &job)) {
        fail(id, goneText());
        return;
    }
    m_history->update(entry);
    insertJob(id, std::move(job));
    run(id);
}

void UploadManager::deleteRemote(const QString &id)
{
    if (!m_history->find(id))
        return;
    m_waiting.removeAll(id);
    const auto job = m_jobs.find(id);
    if (job != m_jobs.end() && job->queued) {
        // Its PUT never started.
        m_copyUploadQueue.removeAll(QPair<QString, quint64>(id, job->serial));
        job->queued = false;
        job->pending -= 1;
    }
    if (job != m_jobs.end() && job->pending > 0) {
        // A PUT still in flight would make the image public after the delete; stop it, and
        // delete whatever it and a short-link request managed to create once they answer.
        job->deleteRequested = true;
        if (job->putRequest != 0)
            m_storageClient->cancel(job->putRequest);
        return;
    }
    m_jobs.remove(id);
    removeRemotely(id);
}

void UploadManager::removeRemotely(const QString &id)
{
    const UploadEntry *stored = m_history->find(id);
    if (!stored)
        return;
    const UploadEntry entry = *stored;
    if (m_awaitingSecrets) {
        if (!m_waitingDeletes.contains(id))
            m_waitingDeletes.append(id);
        Q_EMIT secretsNeeded();
        return;
    }

    const bool hasObject = !entry.objectKey.isEmpty();
    const bool hasLink = entry.linkId != 0;
    if (hasObject) {
        if (!StorageClient::isComplete(m_storage)) {
            Q_EMIT deleteFailed(id, tr("Set up Stowbox in Settings to delete uploads."));
            return;
        }
        if (!m_storage.canDelete) {
            Q_EMIT deleteFailed(id, tr("This Stowbox access key may only upload, so Capturo "
                                       "can't delete the image. Delete it in the Ostrane "
                                       "dashboard, or use a key with delete permission."));
            return;
        }
    }
    if (hasLink && m_shortLink.apiKey.isEmpty()) {
        Q_EMIT deleteFailed(id, tr("Add your Tetherly API key in Settings to delete the short "
                                   "link."));
        return;
    }

    struct State
    {
        int pending = 0;
        QStringList errors;
    };
    auto state = std::make_shared<State>();
    state->pending = (hasObject ? 1 : 0) + (hasLink ? 1 : 0);

    const auto complete = [this, id, state] {
        if (--state->pending > 0)
            return;
        if (!state->errors.isEmpty()) {
            Q_EMIT deleteFailed(id, state->errors.join(QLatin1Char('\n')));
            return;
        }
        const UploadEntry *current = m_history->find(id);
        if (current) {
            UploadEntry entry = *current;
            entry.status = UploadEntry::Status::Deleted;
            entry.error.clear();
            if (!entry.pendingPath.isEmpty()) {
                m_history->removePendingFile(entry.pendingPath);
                entry.pendingPath.clear();
            }
            m_history->update(entry);
        }
        Q_EMIT deleted(id);
    };

    if (state->pending == 0) {
        state->pending = 1;
        complete();
        return;
    }
    if (hasObject) {
        m_storageClient->remove(configFor(entry), entry.objectKey,
                                [state, complete](const StorageResult &result) {
                                    if (!result.ok && result.httpStatus != 404)
                                        state->errors.append(result.message);
                                    complete();
                                });
    }
    if (hasLink) {
        m_tetherly->deleteLink(m_shortLink, entry.linkId,
                               [state, complete](const LinkResult &result) {
                                   if (!result.ok)
                                       state->errors.append(result.message);
                                   complete();
                               });
    }
}

} // namespace capturo
