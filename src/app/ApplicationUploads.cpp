// The upload half of delivery: whether an upload can start, and handing images over.
#include "app/Application.h"

#include "app/LogCategories.h"

namespace capturo {

QString Application::uploadProblem() const
{
    const auto &storage = m_settings.storage;
    if (storage.endpoint.isEmpty() || storage.region.isEmpty() || storage.bucket.isEmpty() ||
        storage.accessKeyId.isEmpty())
        return tr("Set up Ostrane Stowbox in Settings to upload. The image was copied to the "
                  "clipboard instead.");
    // While the keychain is still answering, the upload waits for the key instead.
    if (m_outstandingKeychainReads > 0)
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

QString Application::startUpload(const QImage &image)
{
    Q_UNUSED(image);
    qCWarning(lcUpload) << "Uploading is not available in this build";
    return {};
}

void Application::recordSavedCopy(const QString &uploadId, const QString &path)
{
    Q_UNUSED(uploadId);
    Q_UNUSED(path);
}

} // namespace capturo
