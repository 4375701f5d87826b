#pragma once

#include "settings/ImageFormat.h"
#include "share/StorageClient.h"
#include "share/TetherlyClient.h"
#include "share/UploadEntry.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;

namespace capturo {

struct AppSettings;
class UploadHistory;

// Turns captured images into public links: names the object, hands out the final URL at once,
// then stores the image and makes the short link in the background, retrying transient
// failures and resuming what a previous run left unfinished.
class UploadManager : public QObject
{
    Q_OBJECT

public:
    UploadManager(UploadHistory *history, QNetworkAccessManager *network,
                  QObject *parent = nullptr);

    void configure(const AppSettings &settings, const QString &storageSecret,
                   const QString &tetherlyApiKey);
    // Where the keys are read from the keychain only once something needs them, those given to
    // configure are not final until then: while `awaiting`, uploads and deletions wait for the
    // keys and secretsNeeded() asks for them, and a short link is promised if the settings
    // allow one. Ending the wait runs what waited (an upload still without its storage key
    // fails, a promised short link without its API key gives way to the direct link).
    void setAwaitingSecrets(bool awaiting);
    [[nodiscard]] bool isAwaitingSecrets() const { return m_awaitingSecrets; }
    // The keys could not be read: what waits for them fails with `problem`, and the next
    // upload or deletion asks for them again.
    void failAwaitingSecrets(const QString &problem);
    // Returns the upload id and the link to hand out, before anything is sent. Encodes on the
    // calling thread; reserve() and start() let the encoding happen elsewhere.
    QPair<QString, QString> upload(const QImage &image, ImageFormat format, int quality,
                                   const QString &pathTemplate, const QString &localPath);

    // An upload whose image is being encoded elsewhere: its id, the link it will have, and the
    // file its encoded bytes are to be kept in until it is online.
    struct Reservation
    {
        QString id;
        QString link;
        QString pendingPath;
        ImageFormat format = ImageFormat::Png;
    };
    // Names the upload; nothing is stored or sent, and the link must not go out yet.
    [[nodiscard]] Reservation reserve(ImageFormat format, const QString &pathTemplate,
                                      const QString &localPath);
    // Writes the encoded bytes to `path` whole and synced before they take the name; safe on
    // any thread. Returns the reason on failure.
    [[nodiscard]] static QString keepEncodedCopy(const QByteArray &bytes, const QString &path);
    // Starts a reserved upload once its bytes are encoded (and kept at the reservation's
    // pending path when `kept`); with no bytes it fails with `encodeError`. From here on the
    // link may go out.
    // `thumbnailSource` may be the image itself or any smaller copy of it; `imageSize` is the
    // image's own. The thumbnail is made on a worker after the entry is recorded.
    void start(const Reservation &reservation, QSize imageSize, const QImage &thumbnailSource,
               QByteArray bytes, bool kept, const QString &encodeError);
    void retry(const QString &id);
    // Retries every upload the history still shows as uploading. Those whose image is gone are
    // marked failed together, without a `failed` signal each; their ids are returned so that
    // the caller can tell the user once.
    [[nodiscard]] QStringList resumeInterrupted();
    void deleteRemote(const QString &id);
    [[nodiscard]] bool isConfigured() const;

    [[nodiscard]] StorageConfig storageConfig() const { return m_storage; }
    [[nodiscard]] ShortLinkConfig shortLinkConfig() const { return m_shortLink; }
    [[nodiscard]] StorageClient *storageClient() const { return m_storageClient; }
    [[nodiscard]] TetherlyClient *shortLinkClient() const { return m_tetherly; }
    [[nodiscard]] bool isBusy(const QString &id) const { return m_jobs.contains(id); }

    // The waits before the second, third and fourth attempt. Tests shorten them.
    void setRetryDelays(const QList<int> &delaysMs) { m_retryDelaysMs = delaysMs; }
    [[nodiscard]] QList<int> retryDelays() const { return m_retryDelaysMs; }

    [[nodiscard]] static QString objectKey(const QString &pathTemplate, const QString &id,
                                           const QString &extension, const QDateTime &time);

Q_SIGNALS:
    void uploaded(const QString &id);
    void failed(const QString &id, const QString &error, bool willRetry);
    void shareUrlChanged(const QString &id, const QString &url, const QString &reason);
    void deleted(const QString &id);
    void deleteFailed(const QString &id, const QString &error);
    // Work is waiting for the keys (see setAwaitingSecrets); may come more than once.
    void secretsNeeded();

private:
    struct UploadJob
    {
        // The encoded image in memory (a fresh upload), or empty when it is sent from
        // `sourcePath` (a pending copy, uploaded again) without being read whole.
        QByteArray data;
        QString sourcePath;
        // The size of the copy when it was hashed.
        qint64 sourceSize = 0;
        // Waiting for one of the few uploads from pending copies that may run at once.
        bool queued = false;
        // The SHA-256 of `data` for the signature, in hex; empty until hashed.
        QByteArray payloadHash;
        int attempts = 0;
        bool stored = false;
        bool linkWanted = false;
        bool linkDone = false;
        QString slug;
        int slugRetries = 0;
        bool folderDropped = false;
        int pending = 0;
        QString error;
        bool retryable = true;
        QString linkError;
        QString announcedUrl;
        // Tells answers and timers of an earlier job for the same id apart from this one.
        quint64 serial = 0;
        StorageClient::RequestId putRequest = 0;
        // The user deleted the upload while requests were in flight: once they have answered,
        // whatever they created is deleted.
        bool deleteRequested = false;
    };

    [[nodiscard]] static QString goneText();
    // Fills the job and the entry for another run from the pending copy; false when it is gone.
    [[nodiscard]] bool prepareRetry(UploadEntry *entry, UploadJob *job) const;
    void run(const QString &id);
    // The PUT of a job counted as pending in run; its payload is hashed on a worker first.
    // Uploads from pending copies wait for a turn, so that a start with many of them does not
    // read and send them all at once.
    void startPut(const QString &id, quint64 serial);
    void startQueuedPuts();
    void releasePutTurn(quint64 serial);
    void hashPayload(const QString &id, quint64 serial);
    void sendPut(const QString &id, quint64 serial);
    void saveThumbnailLater(const QString &id, const QImage &image);
    void createLink(const QString &id);
    void finish(const QString &id);
    void removeRemotely(const QString &id);
    void fail(const QString &id, const QString &error);
    quint64 insertJob(const QString &id, UploadJob job);
    struct Reserved
    {
        UploadEntry entry;
        UploadJob job;
    };
    [[nodiscard]] UploadJob *jobFor(const QString &id, quint64 serial);
    [[nodiscard]] bool shortLinksUsable() const;
    // Usable, or so far as the settings tell while the API key is still being read.
    [[nodiscard]] bool shortLinksPromised() const;
    [[nodiscard]] QString shortUrlFor(const QString &slug) const;
    [[nodiscard]] StorageConfig configFor(const UploadEntry &entry) const;

    UploadHistory *m_history;
    StorageClient *m_storageClient;
    TetherlyClient *m_tetherly;
    StorageConfig m_storage;
    ShortLinkConfig m_shortLink;
    bool m_shortLinksEnabled = false;
    QHash<QString, UploadJob> m_jobs;
    QHash<QString, Reserved> m_reserved;
    QStringList m_waiting;
    QStringList m_waitingDeletes;
    bool m_awaitingSecrets = false;
    QList<int> m_retryDelaysMs{2000, 8000, 30000};
    // Uploads from pending copies holding a turn (by job serial), and those waiting for one.
    static constexpr int maximumCopyUploads = 2;
    QSet<quint64> m_copyUploads;
    QList<QPair<QString, quint64>> m_copyUploadQueue;
    quint64 m_nextSerial = 1;
};

} // namespace capturo
