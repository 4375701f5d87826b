#include "shell/OnboardingWizard.h"

#include "core/Appearance.h"
#include "core/PlatformInfo.h"
#include "core/ProductConstants.h"
#include "hotkeys/HotkeyManager.h"
#include "setup/SecretStore.h"
#include "setup/SetupFile.h"
#include "setup/SetupImport.h"
#include "share/StorageClient.h"
#include "share/StorageTest.h"
#include "share/TetherlyClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWizardPage>

namespace capturo {

namespace {

const QString storageSecretName = QString::fromLatin1(SecretStore::storageSecretKey);
const QString shortLinkKeyName = QString::fromLatin1(SecretStore::shortLinkApiKey);

// The maker's own examples: shown as hints only, never sent anywhere.
constexpr char customDomainExample[] = "https://shots.example.com";
constexpr char shortLinkKeyPrefix[] = "tly_";

QLabel *richLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    label->setTextFormat(Qt::RichText);
    return label;
}

QLabel *statusLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLineEdit *lineEdit(const QString &name, const QString &text, QWidget *parent)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

QPushButton *pageButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Enter in a field must move through the wizard, not press the page's own buttons.
    button->setAutoDefault(false);
    return button;
}

// Tried in this order when a key of the settings is taken. Print with other modifiers first,
// then chords that other desktops' screenshot tools use; the first that registers is kept.
const QKeySequence freeKeyCandidates[] = {
    QKeySequence(Qt::CTRL | Qt::Key_Print),
    QKeySequence(Qt::SHIFT | Qt::Key_Print),
    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Print),
    QKeySequence(Qt::META | Qt::Key_Print),
    QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Print),
    QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Print),
    QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_S),
    QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_W),
    QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_A),
    QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
    QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W),
    QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A),
};
// Enough to choose from without crowding the page.
constexpr qsizetype freeKeysOffered = 4;

QString keyText(const QKeySequence &sequence)
{
    return sequence.toString(QKeySequence::NativeText);
}

QString dashboardLink(const QString &text)
{
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(QString::fromLatin1(product::dashboardUrl), text.toHtmlEscaped());
}

} // namespace

OnboardingWizard::OnboardingWizard(const AppSettings &settings, const QString &hotkeyBackend,
                                   bool hotkeysAvailable, QNetworkAccessManager *network,
                                   QWidget *parent)
    : QWizard(parent)
    , m_settings(settings)
    , m_hotkeyBackend(hotkeyBackend)
    , m_original(settings)
    , m_hotkeysAvailable(hotkeysAvailable)
    , m_storageClient(new StorageClient(network, this))
    , m_storageTest(new StorageTest(m_storageClient, this))
    , m_tetherlyClient(new TetherlyClient(network, this))
{
    setWindowTitle(tr("Welcome to Capturo"));
    const QIcon icon = applicationIcon();
    setWindowIcon(icon);
    setWizardStyle(QWizard::ModernStyle);
    setPixmap(QWizard::LogoPixmap, icon.pixmap(48, 48));
    setOption(QWizard::NoBackButtonOnStartPage);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(620, 520);

    addCapturePage();
    addSetupFilePage();
    addStoragePage();
    addShortLinkPage();
    addFinishPage();

    connect(this, &QWizard::currentIdChanged, this, &OnboardingWizard::pageChanged);
    connect(m_storageTest, &StorageTest::progress, this, [this](const QString &status) {
        m_storageStatus->setText(status);
        clearStatusStyle(m_storageStatus);
    });
    connect(m_storageTest, &StorageTest::finished, this, [this](const StorageTest::Result &result) {
        if (!result.suggestedPublicUrl.isEmpty())
            m_customDomain->setText(result.suggestedPublicUrl);
        if (result.ok) {
            m_failedTestFields.clear();
            m_failedTestReason.clear();
            m_storageStatus->setText(result.message);
            clearStatusStyle(m_storageStatus);
            return;
        }
        // The test's first step reports a refused upload as an upload failure; here it is the
        // test that failed, and the reason is what the user needs.
        m_failedTestReason = result.message;
        const QString uploadFailed =
            QCoreApplication::translate("capturo::StorageTest", "Upload failed: %1");
        const qsizetype at = uploadFailed.indexOf(QLatin1String("%1"));
        if (at >= 0 && result.message.startsWith(uploadFailed.left(at)) &&
            result.message.endsWith(uploadFailed.mid(at + 2))) {
            m_failedTestReason =
                result.message.mid(at, result.message.size() - at - (uploadFailed.size() - at - 2));
        }
        m_failedTestFields = storageFields();
        m_storageStatus->setText(tr("The connection test failed: %1").arg(m_failedTestReason));
        setStatusStyle(m_storageStatus, StatusError);
    });
}

void OnboardingWizard::addCapturePage()
{
    auto *page = new QWizardPage(this);
    page->setTitle(tr("Capture, annotate and share"));
    page->setSubTitle(tr("Capturo uploads your screenshots to Ostrane and copies a short link."));
    auto *layout = new QVBoxLayout(page);

    m_intro = richLabel(QString(), page);
    m_intro->setObjectName(QStringLiteral("intro"));
    layout->addWidget(m_intro);
    updateIntro();

    // Filled by offerFreeHotkeys once it knows which keys are taken.
    m_takenKeys = new QWidget(page);
    m_takenKeys->setObjectName(QStringLiteral("takenKeys"));
    m_takenKeys->hide();
    layout->addWidget(m_takenKeys);

    if (!screenRecordingPermitted()) {
        layout->addWidget(richLabel(
            tr("<p><b>macOS needs your permission</b> before Capturo can see other apps' windows. "
               "Allow Capturo under System Settings › Privacy &amp; Security › Screen Recording, "
               "then quit and reopen Capturo.</p>"),
            page));
        // Only systems with a per-application screen permission get here, and there the
        // request is the system's own prompt, which a grab attempt raises.
        auto *ask = pageButton(QStringLiteral("askPermission"), tr("Ask for Permission"), page);
        layout->addWidget(ask, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    setPage(CapturePage, page);
}

void OnboardingWizard::updateIntro()
{
    QString text;
    if (m_hotkeysAvailable) {
        const auto shown = [this](CaptureMode mode) {
            const QKeySequence sequence = m_settings.hotkeys.value(mode);
            if (sequence.isEmpty())
                return tr("no key");
            return keyText(sequence).toHtmlEscaped();
        };
        text = tr("<p>Press <b>%1</b> to capture a region, <b>%2</b> for a window and <b>%3</b> "
                  "for the whole screen. Change the keys under Settings › Hotkeys.</p>")
                   .arg(shown(CaptureMode::Region), shown(CaptureMode::Window),
                        shown(CaptureMode::Screen));
    } else {
        text = tr("<p>This desktop doesn't let apps register global hotkeys. Bind keys to these "
                  "commands in your desktop's keyboard settings:</p><pre>%1 capture region\n%1 "
                  "capture window\n%1 capture screen</pre>")
                   .arg(commandName().toHtmlEscaped());
    }
    text += tr("<p>You can also capture from the tray icon menu or the Capturo window.</p><p>Drag "
               "to select an area, draw on it with the toolbar, then press <b>Enter</b>.</p>");
    m_intro->setText(text);
}

void OnboardingWizard::offerFreeHotkeys(HotkeyManager *manager)
{
    m_hotkeyManager = manager;
    // Where the desktop owns the keys it asks the user itself; trying keys would only make it
    // ask again and again.
    if (!manager || !manager->isAvailable() || manager->desktopManagesShortcuts())
        return;
    const QMap<CaptureMode, QString> failures = manager->failures();
    if (failures.isEmpty())
        return;

    QMap<CaptureMode, QKeySequence> table = m_settings.hotkeys;
    // Keys that register for the mode, tried on the manager itself: only registering tells
    // whether another program holds a key. Keys of the table and those already offered are
    // left out, so no two modes can end up on one key.
    QList<QKeySequence> offered;
    const auto freeKeys = [&](CaptureMode mode, qsizetype wanted) {
        QList<QKeySequence> free;
        for (const QKeySequence &candidate : freeKeyCandidates) {
            if (free.size() == wanted)
                break;
            if (offered.contains(candidate) || table.values().contains(candidate))
                continue;
            QMap<CaptureMode, QKeySequence> probe = table;
            probe.insert(mode, candidate);
            manager->setHotkeys(probe);
            if (!manager->failures().contains(mode))
                free.append(candidate);
        }
        offered += free;
        return free;
    };
    // Every mode gets its working key first; the choices to switch to come after.
    QMap<CaptureMode, QList<QKeySequence>> offers;
    for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
        table.insert(it.key(), QKeySequence());
        const QList<QKeySequence> first = freeKeys(it.key(), 1);
        // A key that does not work is no key: the pages must not promise it.
        table.insert(it.key(), first.value(0));
        offers.insert(it.key(), first);
    }
    for (auto it = failures.cbegin(); it != failures.cend(); ++it)
        offers[it.key()] += freeKeys(it.key(), freeKeysOffered - 1);
    manager->setHotkeys(table);
    m_settings.hotkeys = table;
    m_original.hotkeys = table;

    auto *panel = new QVBoxLayout(m_takenKeys);
    panel->setContentsMargins(0, 8, 0, 0);
    auto *heading =
        richLabel(tr("<p><b>Some keys are taken by other apps.</b> Capturo chose free ones "
                     "instead; pick others here or later under Settings › Hotkeys.</p>"),
                  m_takenKeys);
    heading->setObjectName(QStringLiteral("takenKeysHeading"));
    panel->addWidget(heading);
    auto *form = new QFormLayout;
    for (auto it = offers.cbegin(); it != offers.cend(); ++it) {
        const CaptureMode mode = it.key();
        auto *box = new QComboBox(m_takenKeys);
        box->setObjectName(QStringLiteral("freeKey-") + captureModeName(mode));
        for (const QKeySequence &key : it.value())
            box->addItem(keyText(key), key.toString(QKeySequence::PortableText));
        box->addItem(tr("No key"), QString());
        box->setCurrentIndex(0);
        connect(box, &QComboBox::currentIndexChanged, this, [this, mode, box](int index) {
            chooseHotkey(mode,
                         QKeySequence(box->itemData(index).toString(), QKeySequence::PortableText));
        });
        m_freeKeys.insert(mode, box);

        auto *why = new QLabel(failures.value(mode), m_takenKeys);
        why->setObjectName(QStringLiteral("takenKey-") + captureModeName(mode));
        why->setWordWrap(true);
        setStatusStyle(why, StatusWarning);
        auto *row = new QHBoxLayout;
        row->addWidget(box);
        row->addWidget(why, 1);
        form->addRow(captureModeLabel(mode) + QLatin1Char(':'), row);
    }
    panel->addLayout(form);
    m_takenKeys->show();
    updateIntro();
}

void OnboardingWizard::chooseHotkey(CaptureMode mode, const QKeySequence &sequence)
{
    m_settings.hotkeys.insert(mode, sequence);
    m_original.hotkeys.insert(mode, sequence);
    if (m_hotkeyManager)
        m_hotkeyManager->setHotkeys(m_settings.hotkeys);
    updateIntro();
}

void OnboardingWizard::addSetupFilePage()
{
    auto *page = new QWizardPage(this);
    page->setTitle(tr("Connect to Ostrane"));
    page->setSubTitle(tr("A setup file from the Ostrane dashboard fills everything in for you."));
    auto *layout = new QVBoxLayout(page);

    layout->addWidget(richLabel(
        tr("<p>In the ") + dashboardLink(tr("Ostrane dashboard")) +
            tr(", open <b>Stowbox</b> or <b>Tetherly</b> and download a setup file for Capturo. It "
               "ends in <b>.capturo</b>. Then choose it here; you'll see what it sets up before "
               "anything is saved.</p>"),
        page));
    m_chooseFile = pageButton(QStringLiteral("chooseSetupFile"), tr("Choose Setup File…"), page);
    connect(m_chooseFile, &QPushButton::clicked, this, [this] { importFile(QString()); });
    layout->addWidget(m_chooseFile, 0, Qt::AlignLeft);
    m_setupStatus = statusLabel(QStringLiteral("setupStatus"), page);
    m_setupStatus->setTextFormat(Qt::PlainText);
    layout->addWidget(m_setupStatus);
    layout->addStretch(1);
    layout->addWidget(richLabel(tr("<p><b>Advanced:</b> to enter your bucket and keys yourself, or "
                                   "to skip uploading for now, choose <b>Next</b>.</p>"),
                                page));
    setPage(SetupFilePage, page);
}

void OnboardingWizard::addStoragePage()
{
    auto *page = new QWizardPage(this);
    page->setTitle(tr("Ostrane Stowbox"));
    page->setSubTitle(
        tr("Where your screenshots are uploaded. Leave it empty to only save and copy them."));
    auto *form = new QFormLayout(page);

    form->addRow(richLabel(
        tr("In the ") + dashboardLink(tr("Ostrane dashboard")) +
            tr(", turn on <b>Public access</b> for a bucket, then create an access key under "
               "<b>Storage › Access keys</b> limited to that bucket with <b>Write only</b> "
               "permission."),
        page));

    const StorageSettings &storage = m_settings.storage;
    m_bucket = lineEdit(QStringLiteral("bucket"), storage.bucket, page);
    form->addRow(tr("Bucket:"), m_bucket);
    m_accessKeyId = lineEdit(QStringLiteral("accessKeyId"), storage.accessKeyId, page);
    form->addRow(tr("Access key ID:"), m_accessKeyId);
    m_secretAccessKey = lineEdit(QStringLiteral("secretAccessKey"), QString(), page);
    m_secretAccessKey->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Secret access key:"), m_secretAccessKey);
    m_endpoint = lineEdit(QStringLiteral("endpoint"), storage.endpoint, page);
    form->addRow(tr("Endpoint:"), m_endpoint);
    m_region = lineEdit(QStringLiteral("region"), storage.region, page);
    form->addRow(tr("Region:"), m_region);
    m_customDomain = lineEdit(QStringLiteral("customDomain"), storage.publicBaseUrl, page);
    m_customDomain->setPlaceholderText(tr("Optional, e.g. ") + QLatin1String(customDomainExample));
    form->addRow(tr("Custom domain:"), m_customDomain);

    m_testConnection = pageButton(QStringLiteral("testConnection"), tr("Test Connection"), page);
    connect(m_testConnection, &QPushButton::clicked, this, &OnboardingWizard::testConnection);
    m_storageStatus = statusLabel(QStringLiteral("storageStatus"), page);
    auto *row = new QHBoxLayout;
    row->addWidget(m_testConnection, 0, Qt::AlignTop);
    row->addWidget(m_storageStatus, 1);
    form->addRow(row);
    setPage(StoragePage, page);
}

void OnboardingWizard::addShortLinkPage()
{
    auto *page = new QWizardPage(this);
    page->setTitle(tr("Ostrane Tetherly"));
    page->setSubTitle(
        tr("Short links for your uploads. Leave the key empty to share direct links."));
    auto *form = new QFormLayout(page);

    form->addRow(richLabel(tr("Create an API key under <b>Tetherly › API keys</b> in the ") +
                               dashboardLink(tr("Ostrane dashboard")) + tr("."),
                           page));

    m_apiKey = lineEdit(QStringLiteral("apiKey"), QString(), page);
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_apiKey->setPlaceholderText(QLatin1String(shortLinkKeyPrefix) + QStringLiteral("…"));
    form->addRow(tr("API key:"), m_apiKey);

    m_domain = new QComboBox(page);
    m_domain->setObjectName(QStringLiteral("domain"));
    m_domain->setEditable(true);
    for (const char *domain : product::builtInShortLinkDomains)
        m_domain->addItem(QString::fromLatin1(domain));
    m_domain->setCurrentText(m_settings.tetherly.domain.isEmpty()
                                 ? QString::fromLatin1(product::builtInShortLinkDomains[0])
                                 : m_settings.tetherly.domain);
    form->addRow(tr("Domain:"), m_domain);

    m_loadDomains = pageButton(QStringLiteral("loadDomains"), tr("Load Domains"), page);
    connect(m_loadDomains, &QPushButton::clicked, this, &OnboardingWizard::loadDomains);
    m_domainStatus = statusLabel(QStringLiteral("domainStatus"), page);
    auto *row = new QHBoxLayout;
    row->addWidget(m_loadDomains, 0, Qt::AlignTop);
    row->addWidget(m_domainStatus, 1);
    form->addRow(row);
    setPage(ShortLinkPage, page);
}

void OnboardingWizard::addFinishPage()
{
    auto *page = new QWizardPage(this);
    page->setTitle(tr("All set"));
    page->setSubTitle(tr("A last few choices about how Capturo runs."));
    auto *layout = new QVBoxLayout(page);

    m_summary = richLabel(QString(), page);
    m_summary->setObjectName(QStringLiteral("summary"));
    layout->addWidget(m_summary);

    m_startAtLoginBox = new QCheckBox(tr("Start Capturo when you log in"), page);
    m_startAtLoginBox->setObjectName(QStringLiteral("startAtLogin"));
    m_startAtLoginBox->setChecked(true);
    m_startAtLoginBox->setHidden(true);
    layout->addWidget(m_startAtLoginBox);

    m_updates = new QCheckBox(tr("Check for updates"), page);
    m_updates->setObjectName(QStringLiteral("checkForUpdates"));
    m_updates->setChecked(m_settings.checkForUpdates);
    // Flatpak installations are updated by the Flatpak tools, not by the program.
    m_updates->setHidden(packagingKind() == PackagingKind::Flatpak);
    layout->addWidget(m_updates);

    layout->addStretch(1);
    setPage(FinishPage, page);
}

void OnboardingWizard::setStartAtLogin(StartAtLogin startAtLogin)
{
    m_startAtLogin = std::move(startAtLogin);
    m_startAtLoginBox->setHidden(!m_startAtLogin.isEnabled || !m_startAtLogin.set);
}

int OnboardingWizard::nextId() const
{
    const auto afterStorage = [this] {
        return m_tetherlyConfigured ? int(FinishPage) : int(ShortLinkPage);
    };
    switch (currentId()) {
    case CapturePage:
        return SetupFilePage;
    case SetupFilePage:
        return m_storageConfigured ? afterStorage() : int(StoragePage);
    case StoragePage:
        return afterStorage();
    case ShortLinkPage:
        return FinishPage;
    default:
        return -1;
    }
}

void OnboardingWizard::pageChanged(int id)
{
    QWizardPage *current = page(id);
    if (!current)
        return;
    if (current->isAncestorOf(m_bucket))
        m_bucket->setFocus();
    else if (current->isAncestorOf(m_apiKey))
        m_apiKey->setFocus();
    if (id == FinishPage)
        updateSummary();
}

void OnboardingWizard::importFile(const QString &path)
{
    if (currentId() == CapturePage)
        next();

    QString chosen = path;
    if (chosen.isEmpty()) {
        chosen = chooseSetupFile(this);
        if (chosen.isEmpty())
            return;
    }

    QPointer<OnboardingWizard> self(this);
    const std::optional<SetupFile> file = reviewSetupFile(chosen, m_settings, this, [self] {
        if (self)
            Q_EMIT self->checkForUpdatesRequested();
    });
    // The review runs its own event loop, in which the wizard may have been closed.
    if (!file || !self)
        return;

    QHash<QString, QString> secrets;
    file->applyTo(m_settings, secrets);

    if (file->storage) {
        m_storageConfigured = true;
        const StorageSettings &storage = m_settings.storage;
        m_endpoint->setText(storage.endpoint);
        m_region->setText(storage.region);
        m_bucket->setText(storage.bucket);
        m_accessKeyId->setText(storage.accessKeyId);
        m_secretAccessKey->setText(secrets.value(storageSecretName));
        m_customDomain->setText(storage.publicBaseUrl);
    }
    if (file->tetherly) {
        m_tetherlyConfigured = true;
        m_apiKey->setText(secrets.value(shortLinkKeyName));
        m_domain->setCurrentText(m_settings.tetherly.domain);
    }
    m_pendingSetupFile = chosen;

    QString status;
    if (!m_storageConfigured)
        status = tr("Tetherly is set up. Next, add the Stowbox bucket your screenshots are "
                    "uploaded to.");
    else if (m_tetherlyConfigured)
        status = tr("Stowbox and Tetherly are set up.");
    else
        status = tr("Stowbox is set up. Next, you can add Tetherly for short links.");
    m_setupStatus->setText(status + QLatin1Char(' ') + tr("Choose Next to continue."));
    setStatusStyle(m_setupStatus, StatusSuccess);
}

void OnboardingWizard::testConnection()
{
    StorageConfig config;
    config.endpoint = m_endpoint->text().trimmed();
    config.region = m_region->text().trimmed();
    config.bucket = m_bucket->text().trimmed();
    config.accessKeyId = m_accessKeyId->text().trimmed();
    config.secretAccessKey = m_secretAccessKey->text().trimmed();
    config.publicBaseUrl = m_customDomain->text().trimmed();
    config.virtualHostStyle = m_settings.storage.addressing == QLatin1String("virtual-host");
    config.canDelete = m_settings.storage.canDelete;
    m_storageTest->run(config);
}

void OnboardingWizard::loadDomains()
{
    const QString key = m_apiKey->text().trimmed();
    if (key.isEmpty()) {
        m_domainStatus->setText(tr("Enter the API key first."));
        setStatusStyle(m_domainStatus, StatusError);
        return;
    }
    m_domainStatus->setText(tr("Loading…"));
    clearStatusStyle(m_domainStatus);

    const ShortLinkConfig config{m_settings.tetherly.apiBaseUrl, key, QString(), 0};
    QPointer<OnboardingWizard> self(this);
    m_tetherlyClient->listDomains(config,
                                  [self](const LinkResult &result, const QStringList &domains) {
                                      if (!self)
                                          return;
                                      if (!result.ok) {
                                          self->m_domainStatus->setText(result.message);
                                          setStatusStyle(self->m_domainStatus, StatusError);
                                          return;
                                      }
                                      QComboBox *box = self->m_domain;
                                      const QString shown = box->currentText();
                                      box->clear();
                                      box->addItems(domains);
                                      if (domains.contains(shown))
                                          box->setCurrentIndex(int(domains.indexOf(shown)));
                                      else if (!domains.isEmpty())
                                          box->setCurrentIndex(0);
                                      else
                                          box->setEditText(shown);
                                      self->m_domainStatus->setText(tr("The key works."));
                                      clearStatusStyle(self->m_domainStatus);
                                  });
}

QString OnboardingWizard::storageFields() const
{
    const QStringList fields{m_endpoint->text().trimmed(),        m_region->text().trimmed(),
                             m_bucket->text().trimmed(),          m_accessKeyId->text().trimmed(),
                             m_secretAccessKey->text().trimmed(), m_customDomain->text().trimmed()};
    return fields.join(QChar(0));
}

bool OnboardingWizard::storageTestFailed() const
{
    return !m_failedTestFields.isEmpty() && m_failedTestFields == storageFields();
}

void OnboardingWizard::updateSummary()
{
    const bool uploading = !m_bucket->text().trimmed().isEmpty() &&
                           !m_accessKeyId->text().trimmed().isEmpty() &&
                           !m_secretAccessKey->text().trimmed().isEmpty();
    QString text;
    if (uploading && storageTestFailed())
        text = tr("The connection test failed: %1").arg(m_failedTestReason.toHtmlEscaped()) +
               QStringLiteral("</p><p>") +
               tr("Captures will be saved and copied to your clipboard until the storage "
                  "settings work. Fix them any time under Settings.");
    else if (!uploading)
        text = tr("Captures will be saved and copied to your clipboard. Set up uploading any time "
                  "under Settings.");
    else if (m_apiKey->text().trimmed().isEmpty())
        text = tr("Captures will be uploaded and their direct link copied to your clipboard.");
    else
        text = tr("Captures will be uploaded and a short link on %1 copied to your clipboard.")
                   .arg(m_domain->currentText().trimmed().toHtmlEscaped());
    m_summary->setText(QStringLiteral("<p>%1</p>").arg(text));
}

void OnboardingWizard::accept()
{
    AppSettings settings = m_settings;
    settings.storage.endpoint = m_endpoint->text().trimmed();
    settings.storage.region = m_region->text().trimmed();
    settings.storage.bucket = m_bucket->text().trimmed();
    settings.storage.accessKeyId = m_accessKeyId->text().trimmed();
    settings.storage.publicBaseUrl = m_customDomain->text().trimmed();
    settings.tetherly.domain = m_domain->currentText().trimmed();

    QString secretAccessKey = m_secretAccessKey->text().trimmed();
    const QString apiKey = m_apiKey->text().trimmed();
    QHash<QString, QString> secrets;
    // An empty bucket is how the page says to skip storage: keys for it would only be kept
    // to surprise the user later.
    if (settings.storage.bucket.isEmpty()) {
        settings.storage.accessKeyId.clear();
        secretAccessKey.clear();
        // Only a key stored before this wizard can be in the keychain; asking the keychain
        // for nothing would bother users whose keychain is locked.
        if (!m_original.storage.bucket.isEmpty() || !m_original.storage.accessKeyId.isEmpty())
            secrets.insert(storageSecretName, QString());
    }
    settings.tetherly.enabled = !apiKey.isEmpty();
    // The access key ID is left to the upload itself to complain about: a bucket and a secret
    // are what show that the user meant to upload. A failed test of exactly these fields shows
    // that uploads would fail, and the last page said so.
    settings.uploadAfterCapture =
        !settings.storage.bucket.isEmpty() && !secretAccessKey.isEmpty() && !storageTestFailed();
    if (!settings.uploadAfterCapture)
        settings.copyImageToClipboard = true;
    settings.checkForUpdates = m_updates->isChecked();
    settings.onboardingDone = true;

    if (!secretAccessKey.isEmpty())
        secrets.insert(storageSecretName, secretAccessKey);
    if (!apiKey.isEmpty())
        secrets.insert(shortLinkKeyName, apiKey);

    QPointer<OnboardingWizard> self(this);
    if (m_startAtLogin.isEnabled && m_startAtLogin.set) {
        const bool wanted = m_startAtLoginBox->isChecked();
        if (wanted != m_startAtLogin.isEnabled()) {
            QString error;
            if (!m_startAtLogin.set(wanted, &error)) {
                QMessageBox::warning(this, tr("Start at Login"), error, QMessageBox::Ok);
                if (!self)
                    return;
            }
        }
    }

    Q_EMIT completed(settings, secrets);
    if (!self)
        return;
    if (!m_pendingSetupFile.isEmpty()) {
        offerSetupFileDeletion(m_pendingSetupFile, this);
        if (!self)
            return;
    }
    QWizard::accept();
}

void OnboardingWizard::reject()
{
    AppSettings settings = m_original;
    settings.onboardingDone = true;
    // The default after-capture action uploads; without a bucket every capture would only
    // end in "Not uploaded".
    if (settings.storage.bucket.trimmed().isEmpty()) {
        settings.uploadAfterCapture = false;
        settings.copyImageToClipboard = true;
    }
    QPointer<OnboardingWizard> self(this);
    Q_EMIT completed(settings, {});
    if (self)
        QWizard::reject();
}

} // namespace capturo
