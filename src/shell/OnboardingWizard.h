#pragma once

#include "settings/AppSettings.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWizard>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;

namespace capturo {

class HotkeyManager;
class StorageClient;
class StorageTest;
class TetherlyClient;

// The first-start walk through capturing, uploading and short links. It edits a copy of the
// settings; what the pages say reaches the controller only on Finish. Cancelling hands over the
// settings as they were, except that hotkeys it replaced stay replaced and captures no longer
// try to upload when there is no storage to upload to.
class OnboardingWizard : public QWizard
{
    Q_OBJECT

public:
    enum PageId : int
    {
        CapturePage = 0,
        SetupFilePage = 1,
        StoragePage = 2,
        ShortLinkPage = 3,
        FinishPage = 4
    };

    // The desktop's login start-up list. Reached through functions because the mechanism is the
    // platform's and tests must not touch the real one; without them the option is not offered.
    struct StartAtLogin
    {
        std::function<bool()> isEnabled;
        std::function<bool(bool enabled, QString *error)> set;
    };

    OnboardingWizard(const AppSettings &settings, const QString &hotkeyBackend,
                     bool hotkeysAvailable, QNetworkAccessManager *network,
                     QWidget *parent = nullptr);

    void setStartAtLogin(StartAtLogin startAtLogin);
    // Where keys of the settings are taken by another program, tries others on the manager,
    // keeps the first free one per mode registered and offers the rest on the first page.
    void offerFreeHotkeys(HotkeyManager *manager);

    [[nodiscard]] int nextId() const override;

    [[nodiscard]] const AppSettings &settings() const { return m_settings; }
    [[nodiscard]] QString hotkeyBackend() const { return m_hotkeyBackend; }
    [[nodiscard]] QString pendingSetupFile() const { return m_pendingSetupFile; }
    [[nodiscard]] bool storageConfigured() const { return m_storageConfigured; }
    [[nodiscard]] bool tetherlyConfigured() const { return m_tetherlyConfigured; }

    // For tests, which drive the pages through their widgets and shorten time-outs.
    [[nodiscard]] StorageClient *storageClient() const { return m_storageClient; }
    [[nodiscard]] TetherlyClient *tetherlyClient() const { return m_tetherlyClient; }
    [[nodiscard]] QLabel *introLabel() const { return m_intro; }
    [[nodiscard]] QWidget *takenKeysPanel() const { return m_takenKeys; }
    [[nodiscard]] QComboBox *freeKeyBox(CaptureMode mode) const { return m_freeKeys.value(mode); }
    [[nodiscard]] QPushButton *chooseFileButton() const { return m_chooseFile; }
    [[nodiscard]] QLabel *setupStatusLabel() const { return m_setupStatus; }
    [[nodiscard]] QLineEdit *bucketEdit() const { return m_bucket; }
    [[nodiscard]] QLineEdit *accessKeyIdEdit() const { return m_accessKeyId; }
    [[nodiscard]] QLineEdit *secretAccessKeyEdit() const { return m_secretAccessKey; }
    [[nodiscard]] QLineEdit *endpointEdit() const { return m_endpoint; }
    [[nodiscard]] QLineEdit *regionEdit() const { return m_region; }
    [[nodiscard]] QLineEdit *customDomainEdit() const { return m_customDomain; }
    [[nodiscard]] QPushButton *testConnectionButton() const { return m_testConnection; }
    [[nodiscard]] QLabel *storageStatusLabel() const { return m_storageStatus; }
    [[nodiscard]] QLineEdit *apiKeyEdit() const { return m_apiKey; }
    [[nodiscard]] QComboBox *domainBox() const { return m_domain; }
    [[nodiscard]] QPushButton *loadDomainsButton() const { return m_loadDomains; }
    [[nodiscard]] QLabel *domainStatusLabel() const { return m_domainStatus; }
    [[nodiscard]] QLabel *summaryLabel() const { return m_summary; }
    [[nodiscard]] QCheckBox *startAtLoginBox() const { return m_startAtLoginBox; }
    [[nodiscard]] QCheckBox *updatesBox() const { return m_updates; }

public Q_SLOTS:
    // An empty path asks the user to choose a file.
    void importFile(const QString &path);
    void loadDomains();
    void accept() override;
    void reject() override;

Q_SIGNALS:
    void completed(capturo::AppSettings settings, QHash<QString, QString> secrets);
    void checkForUpdatesRequested();

private:
    void addCapturePage();
    void addSetupFilePage();
    void addStoragePage();
    void addShortLinkPage();
    void addFinishPage();
    void pageChanged(int id);
    void testConnection();
    void updateIntro();
    void chooseHotkey(CaptureMode mode, const QKeySequence &sequence);
    void updateSummary();
    // The storage fields as one text, to tell whether a test result still describes them.
    [[nodiscard]] QString storageFields() const;
    [[nodiscard]] bool storageTestFailed() const;

    AppSettings m_settings;
    QString m_hotkeyBackend;
    // What the controller had when the wizard opened: a cancel starts from it, not from a
    // setup file applied meanwhile, whose secrets would be lost with the wizard.
    AppSettings m_original;
    bool m_hotkeysAvailable = true;
    QPointer<HotkeyManager> m_hotkeyManager;
    QString m_failedTestFields;
    QString m_failedTestReason;
    StorageClient *m_storageClient = nullptr;
    StorageTest *m_storageTest = nullptr;
    TetherlyClient *m_tetherlyClient = nullptr;
    StartAtLogin m_startAtLogin;
    QString m_pendingSetupFile;
    bool m_storageConfigured = false;
    bool m_tetherlyConfigured = false;

    QLabel *m_intro = nullptr;
    QWidget *m_takenKeys = nullptr;
    QMap<CaptureMode, QComboBox *> m_freeKeys;
    QPushButton *m_chooseFile = nullptr;
    QLabel *m_setupStatus = nullptr;
    QLineEdit *m_bucket = nullptr;
    QLineEdit *m_accessKeyId = nullptr;
    QLineEdit *m_secretAccessKey = nullptr;
    QLineEdit *m_endpoint = nullptr;
    QLineEdit *m_region = nullptr;
    QLineEdit *m_customDomain = nullptr;
    QPushButton *m_testConnection = nullptr;
    QLabel *m_storageStatus = nullptr;
    QLineEdit *m_apiKey = nullptr;
    QComboBox *m_domain = nullptr;
    QPushButton *m_loadDomains = nullptr;
    QLabel *m_domainStatus = nullptr;
    QLabel *m_summary = nullptr;
    QCheckBox *m_startAtLoginBox = nullptr;
    QCheckBox *m_updates = nullptr;
};

} // namespace capturo
