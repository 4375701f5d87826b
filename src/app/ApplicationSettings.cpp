// How new settings take effect, and importing them from a setup file.
#include "app/Application.h"

#include "app/LogCategories.h"
#include "editor/EditorWindow.h"
#include "setup/SecretStore.h"
#include "setup/SetupFile.h"
#include "setup/SetupImport.h"
#include "share/UploadManager.h"

#include <QScopeGuard>

namespace capturo {

void Application::applySettings(const AppSettings &settings, const QHash<QString, QString> &secrets)
{
    m_settings = settings;
    m_settings.save(m_store);
    for (EditorWindow *editor : editors())
        editor->setSettings(m_settings);
    if (m_store.status() != QSettings::NoError)
        showError(tr("Capturo could not write its settings file: %1").arg(m_store.fileName()));

    for (auto it = secrets.cbegin(); it != secrets.cend(); ++it) {
        if (it.key() == QLatin1String(SecretStore::storageSecretKey))
            m_secretAccessKey = it.value();
        else if (it.key() == QLatin1String(SecretStore::shortLinkApiKey))
            m_shortLinkApiKey = it.value();
        m_secrets->write(it.key(), it.value(), [this](const QString &error) {
            if (!error.isEmpty())
                showError(tr("The system keychain refused the key: %1").arg(error));
        });
    }
    m_uploads->configure(m_settings, m_secretAccessKey, m_shortLinkApiKey);
}

void Application::importSetupFile(const QString &path)
{
    if (m_reviewingSetupFile) {
        qCInfo(lcApp) << "A setup file is already being reviewed";
        return;
    }
    m_reviewingSetupFile = true;
    // The review runs modal dialogs; the flag is cleared whichever way it ends.
    const auto done = qScopeGuard([this] { m_reviewingSetupFile = false; });

    QString chosen = path;
    if (chosen.isEmpty())
        chosen = chooseSetupFile(nullptr);
    if (chosen.isEmpty())
        return;
    const std::optional<SetupFile> file = reviewSetupFile(chosen, m_settings, nullptr);
    if (!file)
        return;
    AppSettings changed = m_settings;
    QHash<QString, QString> secrets;
    file->applyTo(changed, secrets);
    applySettings(changed, secrets);
    offerSetupFileDeletion(chosen, nullptr);
}

} // namespace capturo
