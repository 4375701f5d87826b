// How new settings take effect, and importing them from a setup file.
#include "app/Application.h"

#include "core/LogCategories.h"
#include "editor/EditorWindow.h"
#include "hotkeys/HotkeyManager.h"
#include "settings/StartAtLogin.h"
#include "settingsui/SettingsDialog.h"
#include "setup/SecretStore.h"
#include "setup/SetupFile.h"
#include "setup/SetupImport.h"
#include "share/UploadManager.h"
#include "shell/OnboardingWizard.h"
#include "update/UpdateChecker.h"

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
        m_secretsApplied.insert(it.key());
        m_secrets->write(it.key(), it.value(), [this](const QString &error) {
            if (!error.isEmpty())
                showError(tr("The system keychain refused the key: %1").arg(error));
        });
    }
    m_uploads->configure(m_settings, m_secretAccessKey, m_shortLinkApiKey);
    // Both keys given: nothing is left to read from the keychain.
    if (!m_secretsKnown &&
        m_secretsApplied.contains(QLatin1String(SecretStore::storageSecretKey)) &&
        m_secretsApplied.contains(QLatin1String(SecretStore::shortLinkApiKey))) {
        m_secretsKnown = true;
        m_uploads->setAwaitingSecrets(false);
    }
    m_updateChecker->setAutomatic(m_settings.checkForUpdates);
}

void Application::openSettings()
{
    if (m_settingsDialog) {
        m_settingsDialog->raise();
        m_settingsDialog->activateWindow();
        return;
    }
    SettingsDialog::HotkeyInfo hotkeys;
    hotkeys.backendName = m_hotkeys->backendName();
    hotkeys.isAvailable = m_hotkeys->isAvailable();
    hotkeys.desktopManagesShortcuts = m_hotkeys->desktopManagesShortcuts();
    hotkeys.failures = m_hotkeys->failures();
    hotkeys.desktopTriggers = m_hotkeys->desktopTriggers();
    auto *dialog = new SettingsDialog(m_settings, m_secrets, hotkeys, m_network);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SettingsDialog::saved, this, &Application::applySettings);
    connect(dialog, &SettingsDialog::checkForUpdatesRequested, this, &Application::checkForUpdates);
    connect(dialog, &SettingsDialog::importRequested, this, [this] { importSetupFile(QString()); });
    // Pressing a hotkey while recording a new one must not start a capture. Where the desktop
    // owns the keys, withdrawing them would make it ask the user about them all over again.
    if (!m_hotkeys->desktopManagesShortcuts()) {
        m_hotkeys->setHotkeys({});
        connect(dialog, &QObject::destroyed, this,
                [this] { m_hotkeys->setHotkeys(m_settings.hotkeys); });
    }
    m_settingsDialog = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void Application::showOnboarding()
{
    if (m_onboarding || m_settings.onboardingDone)
        return;
    auto *wizard = new OnboardingWizard(m_settings, m_hotkeys->backendName(),
                                        m_hotkeys->isAvailable(), m_network);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->setStartAtLogin({&isStartAtLoginEnabled, &setStartAtLogin});
    wizard->offerFreeHotkeys(m_hotkeys.get());
    m_onboarding = wizard;
    connect(wizard, &OnboardingWizard::completed, this, &Application::applySettings);
    connect(wizard, &OnboardingWizard::checkForUpdatesRequested, this,
            &Application::checkForUpdates);
    connect(wizard, &QWizard::rejected, this, [this] {
        // Closing the wizard without finishing counts as done: it is not forced on anyone twice.
        m_settings.onboardingDone = true;
        m_store.setValue(QStringLiteral("onboarding/done"), true);
        m_store.sync();
    });
    wizard->show();
    wizard->raise();
    wizard->activateWindow();
}

void Application::importSetupFile(const QString &path)
{
    if (!m_settings.onboardingDone) {
        showOnboarding();
        if (m_onboarding) {
            m_onboarding->raise();
            m_onboarding->activateWindow();
            m_onboarding->importFile(path);
        }
        return;
    }
    if (m_reviewingSetupFile) {
        qCInfo(lcApp) << "A setup file is already being reviewed";
        return;
    }
    m_reviewingSetupFile = true;
    // The review runs modal dialogs; the flag is cleared whichever way it ends.
    const auto done = qScopeGuard([this] { m_reviewingSetupFile = false; });

    QString chosen = path;
    if (chosen.isEmpty())
        chosen = chooseSetupFile(m_settingsDialog);
    if (chosen.isEmpty())
        return;
    const std::optional<SetupFile> file =
        reviewSetupFile(chosen, m_settings, m_settingsDialog, [this] { checkForUpdates(); });
    if (!file)
        return;
    AppSettings changed = m_settings;
    QHash<QString, QString> secrets;
    file->applyTo(changed, secrets);
    applySettings(changed, secrets);
    if (m_settingsDialog)
        m_settingsDialog->showImportedSetup(changed, secrets);
    offerSetupFileDeletion(chosen, m_settingsDialog);
}

} // namespace capturo
