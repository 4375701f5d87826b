#pragma once

#include "core/Command.h"
#include "settings/AppSettings.h"

#include <QDialog>
#include <QHash>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace capturo {

class SecretStore;
class StorageClient;
class StorageTest;
class TetherlyClient;

// Edits a copy of the settings and the two keychain secrets. It never writes either itself:
// the result leaves in one saved signal, so the application decides how it takes effect.
class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    // What the hotkey manager knows about the desktop, taken when the dialog opens.
    struct HotkeyInfo
    {
        QString backendName;
        bool isAvailable = true;
        bool desktopManagesShortcuts = false;
        QMap<CaptureMode, QString> failures;
        // The keys the desktop reports it bound, where it decides them.
        QMap<CaptureMode, QString> desktopTriggers;
    };

    SettingsDialog(const AppSettings &settings, SecretStore *secretStore, const HotkeyInfo &hotkeys,
                   QNetworkAccessManager *network, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    // An http or https URL with a host; blank text is accepted only when allowEmpty is set.
    [[nodiscard]] static bool isHttpUrl(const QString &text, bool allowEmpty);

    [[nodiscard]] AppSettings gatherSettings() const;
    // The password field's text, trimmed; empty for an unknown key.
    [[nodiscard]] QString secretText(const QString &key) const;
    // Called after a setup file was applied while the dialog is open.
    void showImportedSetup(const AppSettings &imported, const QHash<QString, QString> &secrets);

    void loadDomains(bool quiet);
    void testConnection();

public Q_SLOTS:
    void accept() override;

Q_SIGNALS:
    void saved(const capturo::AppSettings &settings, const QHash<QString, QString> &changedSecrets);
    void checkForUpdatesRequested();
    void importRequested();

private:
    QWidget *createGeneralTab();
    QWidget *createHotkeysTab(const HotkeyInfo &hotkeys);
    QWidget *createStorageTab();
    QWidget *createShortLinkTab();
    QLineEdit *createSecretField(const QString &key);
    QLabel *createHintLabel(const QString &html);

    void gatherGeneral(AppSettings &settings) const;
    void gatherSharing(AppSettings &settings) const;
    [[nodiscard]] QStringList validationProblems(const AppSettings &settings) const;

    void updateQualityEnabled();
    void restoreDefaultHotkeys();
    void browseForFolder();
    void loadSecrets();
    void currentTabChanged(int index);
    void selectGroup(qint64 id);
    void selectAddressing(const QString &addressing);
    static void setManageLink(QLabel *label, const QString &url);

    AppSettings m_settings;
    SecretStore *m_secretStore;
    StorageClient *m_storageClient;
    StorageTest *m_storageTest;
    TetherlyClient *m_tetherly;

    QTabWidget *m_tabs = nullptr;
    QLabel *m_keychainWarning = nullptr;

    // General
    QCheckBox *m_saveToDisk = nullptr;
    QLineEdit *m_saveDirectory = nullptr;
    QPushButton *m_browse = nullptr;
    QLineEdit *m_fileNameTemplate = nullptr;
    QComboBox *m_imageFormat = nullptr;
    QSpinBox *m_jpegQuality = nullptr;
    QComboBox *m_textLanguage = nullptr;
    QCheckBox *m_openEditor = nullptr;
    QCheckBox *m_uploadAfterCapture = nullptr;
    QCheckBox *m_copyImageToClipboard = nullptr;
    QCheckBox *m_showNotifications = nullptr;
    QCheckBox *m_startAtLogin = nullptr;
    QCheckBox *m_checkForUpdates = nullptr;

    // Hotkeys
    QMap<CaptureMode, QKeySequenceEdit *> m_hotkeyEdits;
    QMap<CaptureMode, QComboBox *> m_hotkeyActions;

    // Stowbox
    QString m_openedAccessKeyId;
    QString m_openedBucket;
    QLineEdit *m_endpoint = nullptr;
    QLineEdit *m_region = nullptr;
    QLineEdit *m_bucket = nullptr;
    QLineEdit *m_accessKeyId = nullptr;
    QLineEdit *m_publicBaseUrl = nullptr;
    QLineEdit *m_pathTemplate = nullptr;
    QComboBox *m_addressing = nullptr;
    QLabel *m_storageManageLink = nullptr;
    QLabel *m_testResult = nullptr;

    // Tetherly
    QWidget *m_shortLinkTab = nullptr;
    QCheckBox *m_shortLinksEnabled = nullptr;
    QComboBox *m_domain = nullptr;
    QLineEdit *m_apiBaseUrl = nullptr;
    QComboBox *m_group = nullptr;
    QLabel *m_shortLinkManageLink = nullptr;
    QLabel *m_domainStatus = nullptr;
    bool m_domainsLoaded = false;

    QHash<QString, QLineEdit *> m_secretFields;
};

} // namespace capturo
