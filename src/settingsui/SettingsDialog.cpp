#include "settingsui/SettingsDialog.h"

#include "core/Appearance.h"
#include "core/ProductConstants.h"
#include "settings/StartAtLogin.h"
#include "setup/SecretStore.h"
#include "share/StorageClient.h"
#include "share/StorageTest.h"
#include "share/TetherlyClient.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace capturo {

SettingsDialog::SettingsDialog(const AppSettings &settings, SecretStore *secretStore,
                               const HotkeyInfo &hotkeys, QNetworkAccessManager *network,
                               QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_secretStore(secretStore)
    , m_storageClient(new StorageClient(network, this))
    , m_storageTest(new StorageTest(m_storageClient, this))
    , m_tetherly(new TetherlyClient(network, this))
    , m_openedAccessKeyId(settings.storage.accessKeyId)
    , m_openedBucket(settings.storage.bucket)
{
    setWindowTitle(tr("Capturo Settings"));
    setWindowIcon(applicationIcon());
    setMinimumWidth(560);

    m_tabs = new QTabWidget(this);
    m_tabs->addTab(createGeneralTab(), tr("General"));
    m_tabs->addTab(createStorageTab(), tr("Stowbox"));
    m_shortLinkTab = createShortLinkTab();
    m_tabs->addTab(m_shortLinkTab, tr("Tetherly"));
    m_tabs->addTab(createHotkeysTab(hotkeys), tr("Hotkeys"));
    connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsDialog::currentTabChanged);

    m_keychainWarning = new QLabel(this);
    m_keychainWarning->setObjectName(QStringLiteral("keychainWarning"));
    m_keychainWarning->setWordWrap(true);
    setStatusStyle(m_keychainWarning, StatusWarning);
    m_keychainWarning->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    auto *import = buttons->addButton(tr("Import Setup File…"), QDialogButtonBox::ResetRole);
    import->setObjectName(QStringLiteral("importSetupFile"));
    import->setToolTip(
        tr("Set up Stowbox and Tetherly from a .capturo file made in the Ostrane dashboard"));
    import->setAutoDefault(false);
    connect(import, &QPushButton::clicked, this, &SettingsDialog::importRequested);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_keychainWarning);
    layout->addWidget(buttons);

    loadSecrets();
}

SettingsDialog::~SettingsDialog() = default;

bool SettingsDialog::isHttpUrl(const QString &text, bool allowEmpty)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return allowEmpty;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

AppSettings SettingsDialog::gatherSettings() const
{
    AppSettings settings = m_settings;
    gatherGeneral(settings);
    gatherSharing(settings);
    return settings;
}

QStringList SettingsDialog::validationProblems(const AppSettings &settings) const
{
    QStringList problems;
    if (!isHttpUrl(settings.storage.endpoint, false)) {
        problems.append(tr("The Stowbox endpoint must be a URL such as ") +
                        QString::fromLatin1(product::defaultStorageEndpoint) + QLatin1Char('.'));
    }
    if (!isHttpUrl(settings.storage.publicBaseUrl, true)) {
        problems.append(tr("The custom domain must be a URL such as ") +
                        QStringLiteral("https://media.example.com") + QLatin1Char('.'));
    }
    if (!isHttpUrl(settings.tetherly.apiBaseUrl, false)) {
        problems.append(tr("The Tetherly API URL must be a URL such as ") +
                        QString::fromLatin1(product::defaultShortLinkApiBase) + QLatin1Char('.'));
    }

    QHash<QKeySequence, CaptureMode> owners;
    for (const CaptureMode mode : allCaptureModes) {
        const QKeySequence sequence = settings.hotkeys.value(mode);
        if (sequence.isEmpty())
            continue;
        const auto owner = owners.constFind(sequence);
        if (owner != owners.constEnd()) {
            problems.append(tr("%1 is used for both \"%2\" and \"%3\".")
                                .arg(sequence.toString(QKeySequence::NativeText),
                                     captureModeLabel(owner.value()), captureModeLabel(mode)));
        }
        owners.insert(sequence, mode);
    }

    if (settings.saveToDisk && settings.saveDirectory.isEmpty())
        problems.append(tr("Choose a folder for saved screenshots."));
    return problems;
}

void SettingsDialog::accept()
{
    const AppSettings settings = gatherSettings();
    const QStringList problems = validationProblems(settings);
    if (!problems.isEmpty()) {
        QMessageBox::warning(this, tr("Check your settings"), problems.join(QLatin1Char('\n')),
                             QMessageBox::Ok);
        return;
    }

    // Start at login is not a setting: the desktop's start-up list is its only record, and a
    // refusal there does not stop the rest from being saved.
    if (m_startAtLogin->isChecked() != isStartAtLoginEnabled()) {
        QString error;
        if (!setStartAtLogin(m_startAtLogin->isChecked(), &error))
            QMessageBox::warning(this, tr("Start at Login"), error, QMessageBox::Ok);
    }

    QHash<QString, QString> changedSecrets;
    for (auto it = m_secretFields.constBegin(); it != m_secretFields.constEnd(); ++it) {
        if (it.value()->property("capturoDirty").toBool())
            changedSecrets.insert(it.key(), it.value()->text().trimmed());
    }

    Q_EMIT saved(settings, changedSecrets);
    QDialog::accept();
}

QLabel *SettingsDialog::createHintLabel(const QString &html)
{
    auto *label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    setSecondaryTextStyle(label);
    return label;
}

} // namespace capturo
