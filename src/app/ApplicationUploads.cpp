// Uploads from the controller's side: the keys, whether an upload can start, handing images
// over, and announcing what became of them.
#include "app/Application.h"

#include "core/LogCategories.h"
#include "core/Sentence.h"
#include "export/ImageMimeData.h"
#include "setup/SecretStore.h"
#include "share/HistoryWindow.h"
#include "share/UploadEntry.h"
#include "share/UploadHistory.h"
#include "share/UploadManager.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImageReader>
#include <QtConcurrent>

namespace capturo {

namespace {

// Whether the clipboard still holds what this program put there. Whatever the user copied
// since is theirs; while this program owns the clipboard, reading it costs nothing.
bool clipboardHolds(const QString &text)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard->ownsClipboard() && clipboard->text() == text;
}

} // namespace

void Application::afterStart()
{
    m_started = true;
    announceHistoryDamage();
    // Uploads a previous run left unfinished ask for the keys; those whose images are gone
    // need none.
    announceLostUploads(m_uploads->resumeInterrupted());
    if (m_secretsWanted)
        needSecrets();
}

void Application::needSecrets()
{
    if (m_secretsKnown || m_secretsReading)
        return;
    if (!m_started || m_capturing) {
        m_secretsWanted = true;
        return;
    }
    m_secretsWanted = false;
    m_secretsReading = true;
    m_secrets->readAll(this, SecretStore::Need::Upload,
                       [this](const QHash<QString, QString> &values, const QString &error) {
                           secretsRead(values, error);
                       });
}

void Application::secretsRead(const QHash<QString, QString> &values, const QString &error)
{
    m_secretsReading = false;
    if (!error.isEmpty()) {
        qCWarning(lcApp).noquote() << "Keychain:" << error;
        m_keychainError = error;
    } else {
        m_keychainError.clear();
        m_secretsKnown = true;
    }
    const QString storageKey = QLatin1String(SecretStore::storageSecretKey);
    const QString shortLinkKey = QLatin1String(SecretStore::shortLinkApiKey);
    if (!m_secretsApplied.contains(storageKey))
        m_secretAccessKey = values.value(storageKey);
    if (!m_secretsApplied.contains(shortLinkKey))
        m_shortLinkApiKey = values.value(shortLinkKey);
    m_uploads->configure(m_settings, m_secretAccessKey, m_shortLinkApiKey);
    if (m_secretsKnown) {
        m_uploads->setAwaitingSecrets(false);
        return;
    }
    // What waited fails now; the next upload asks the keychain again.
    m_uploads->failAwaitingSecrets(tr("The Stowbox secret access key could not be read from the "
                                      "system keychain (%1).")
                                       .arg(error));
}

void Application::announceHistoryDamage()
{
    const std::optional<UploadHistory::Damage> &damage = m_history->damage();
    if (!damage)
        return;
    const int recovered = int(damage->recovered);
    QString text;
    QString folder = m_history->directory();
    if (damage->keptAs.isEmpty()) {
        text = tr("Capturo's upload history is damaged and could not be moved aside. %n upload(s) "
                  "were recovered from it, but changes are not saved until %1 is moved away.",
                  nullptr, recovered)
                   .arg(QDir::toNativeSeparators(folder + QStringLiteral("/history.json")));
    } else {
        text = tr("Capturo's upload history was damaged. %n upload(s) were recovered from it; "
                  "the damaged file was kept as %1.",
                  nullptr, recovered)
                   .arg(QDir::toNativeSeparators(damage->keptAs));
        folder = QFileInfo(damage->keptAs).absolutePath();
    }
    // Said once, when the damage is found, so it is shown even with notifications off.
    const bool shown = m_settings.showNotifications;
    m_settings.showNotifications = true;
    notify(tr("Upload history damaged"), text, opener(QUrl::fromLocalFile(folder)));
    m_settings.showNotifications = shown;
}

void Application::announceLostUploads(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    if (ids.size() == 1) {
        const UploadEntry *entry = m_history->find(ids.first());
        onUploadFailed(ids.first(), entry ? entry->error : QString(), false);
        return;
    }
    qCWarning(lcApp).noquote() << ids.size() << "interrupted uploads could not be resumed";
    // One notice for all of them: a start after a long outage can find hundreds.
    const bool shown = m_settings.showNotifications;
    m_settings.showNotifications = true;
    notify(tr("Uploads failed"),
           tr("%n interrupted upload(s) could not be resumed because the images waiting to be "
              "uploaded are gone. Their links will not work; see Upload History.",
              nullptr, int(ids.size())),
           [this] { openHistory(); });
    m_settings.showNotifications = shown;
}

QString Application::uploadProblem() const
{
    const StorageConfig storage = m_uploads->storageConfig();
    if (storage.endpoint.isEmpty() || storage.region.isEmpty() || storage.bucket.isEmpty() ||
        storage.accessKeyId.isEmpty())
        return tr("Set up Ostrane Stowbox in Settings to upload. The image was copied to the "
                  "clipboard instead.");
    // Until the keychain has answered, the upload waits for the key instead.
    if (!m_secretsKnown)
        return {};
    if (m_secretAccessKey.isEmpty() && m_keychainError.isEmpty())
        return tr("Add your Stowbox secret access key in Settings to upload. The image was "
                  "copied to the clipboard instead.");
    if (m_secretAccessKey.isEmpty())
        return tr("The Stowbox secret access key could not be read from the system keychain "
                  "(%1). The image was copied to the clipboard instead.")
            .arg(m_keychainError);
    return {};
}

void Application::startUpload(const UploadManager::Reservation &reservation, QSize imageSize,
                              const QImage &thumbnail, const QByteArray &bytes, bool kept,
                              const QString &encodeError)
{
    m_uploads->start(reservation, imageSize, thumbnail, bytes, kept, encodeError);
    // The link goes out now that the image is kept; it works as soon as the upload finishes.
    QGuiApplication::clipboard()->setText(reservation.link);
    m_clipboardUploads.insert(reservation.id, reservation.link);
}

void Application::recordSavedCopy(const QString &uploadId, const QString &path)
{
    const UploadEntry *found = m_history->find(uploadId);
    if (!found)
        return;
    UploadEntry entry = *found;
    entry.localPath = path;
    m_history->update(entry);
}

void Application::openHistory()
{
    if (!m_historyWindow)
        m_historyWindow = new HistoryWindow(m_history, m_uploads);
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void Application::onUploaded(const QString &id)
{
    const UploadEntry *found = m_history->find(id);
    if (!found)
        return;
    const UploadEntry entry = *found;
    const QString link = entry.shortUrl.isEmpty() ? entry.publicUrl : entry.shortUrl;
    QString message = m_clipboardUploads.contains(id) ? tr("%1 is on the clipboard.").arg(link)
                                                      : tr("%1 is ready.").arg(link);
    if (!entry.error.isEmpty())
        message +=
            QLatin1Char(' ') + tr("There is no short link: %1.").arg(withoutFinalStop(entry.error));
    if (!entry.localPath.isEmpty())
        message += QLatin1Char(' ') + tr("Saved as %1.").arg(QFileInfo(entry.localPath).fileName());
    m_clipboardUploads.remove(id);
    m_uploadsToldRetrying.remove(id);
    // The history was written just before this was announced. Without the record, the upload
    // is missing from the history window and is sent again at the next start.
    const QString unrecorded = m_history->saveError();
    if (unrecorded.isEmpty()) {
        notify(tr("Screenshot uploaded"), message, opener(QUrl(link)));
        return;
    }
    message += QLatin1Char(' ') +
               tr("It could not be recorded in the upload history. %1").arg(asSentence(unrecorded));
    const bool shown = m_settings.showNotifications;
    m_settings.showNotifications = true;
    notify(tr("Screenshot uploaded"), message, opener(QUrl(link)));
    m_settings.showNotifications = shown;
}

void Application::onUploadFailed(const QString &id, const QString &error, bool willRetry)
{
    const bool handedOut = m_clipboardUploads.contains(id);
    if (willRetry) {
        qCInfo(lcApp).noquote() << "Upload" << id << "will be retried:" << error;
        // Said once, at the first failure: the link may be pasted meanwhile and not work yet.
        if (m_uploadsToldRetrying.contains(id))
            return;
        m_uploadsToldRetrying.insert(id);
        const bool shown = m_settings.showNotifications;
        m_settings.showNotifications = shown || handedOut;
        notify(tr("Upload will be retried"),
               handedOut ? tr("%1 Capturo is trying again; the link on the clipboard works once "
                              "the upload goes through.")
                               .arg(asSentence(error))
                         : tr("%1 Capturo is trying again.").arg(asSentence(error)),
               [this] { openHistory(); });
        m_settings.showNotifications = shown;
        return;
    }
    m_uploadsToldRetrying.remove(id);
    const QString link = m_clipboardUploads.take(id);
    qCWarning(lcApp).noquote() << "Upload" << id << "failed:" << error;

    const UploadEntry *entry = m_history->find(id);
    const QString copy = entry ? m_history->pendingCopy(*entry) : QString();
    if (link.isEmpty() || !clipboardHolds(link) || copy.isEmpty()) {
        announceUploadFailure(error, false, !link.isEmpty() && clipboardHolds(link));
        return;
    }
    // A dead link is worse to paste than the picture itself, which is still in its pending
    // copy: read on a worker, it takes the link's place unless the user copied something else.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, link, error] {
        watcher->deleteLater();
        const QImage image = watcher->result();
        const bool stillThere = clipboardHolds(link);
        if (!image.isNull() && stillThere) {
            QGuiApplication::clipboard()->setMimeData(new ImageMimeData(image));
            qCInfo(lcApp) << "The image replaced its dead link on the clipboard";
        }
        announceUploadFailure(error, !image.isNull() && stillThere, stillThere);
    });
    watcher->setFuture(QtConcurrent::run([copy] {
        QImageReader reader(copy);
        return reader.read();
    }));
}

void Application::announceUploadFailure(const QString &error, bool imageBack, bool linkOnClipboard)
{
    QString text;
    if (imageBack)
        text = tr("%1 The image is back on the clipboard in place of its link; retry from Upload "
                  "History.");
    else if (linkOnClipboard)
        text = tr("%1 The link on the clipboard will not work until it is uploaded; retry from "
                  "Upload History.");
    else
        text = tr("%1 Its link will not work until it is uploaded; retry from Upload History.");
    // A link handed out is broken until the upload is retried, so this is always said.
    const bool shown = m_settings.showNotifications;
    m_settings.showNotifications = true;
    notify(tr("Upload failed"), text.arg(asSentence(error)), [this] { openHistory(); });
    m_settings.showNotifications = shown;
}

void Application::onShareUrlChanged(const QString &id, const QString &url, const QString &reason)
{
    const auto handedOut = m_clipboardUploads.find(id);
    if (handedOut != m_clipboardUploads.end()) {
        // Seconds may have passed since the link went out.
        if (clipboardHolds(handedOut.value())) {
            QGuiApplication::clipboard()->setText(url);
            handedOut.value() = url;
        } else {
            m_clipboardUploads.erase(handedOut);
        }
    }
    qCInfo(lcApp).noquote() << "Link for" << id << "changed to" << url << ":" << reason;
}

void Application::onUploadDeleted(const QString &id)
{
    Q_UNUSED(id);
    notify(tr("Deleted from Ostrane"), tr("The image and its link are gone."), {});
}

} // namespace capturo
