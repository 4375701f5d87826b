#include "settingsui/SettingsDialog.h"

#include "core/Appearance.h"
#include "core/ProductConstants.h"
#include "setup/SecretStore.h"
#include "share/StorageClient.h"
#include "share/StorageTest.h"
#include "share/TetherlyClient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

namespace capturo {

namespace {

const QString exampleCustomDomain = QStringLiteral("https://media.example.com");

QString dashboardPage(const char *page)
{
    return QString::fromLatin1(product::dashboardUrl) + QLatin1Char('/') + QLatin1String(page);
}

QString documentationPage(const char *page)
{
    return QString::fromLatin1(product::documentationUrl) + QLatin1Char('/') + QLatin1String(page);
}

QLineEdit *namedLineEdit(const QString &text, const char *name)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QPushButton *actionButton(const QString &text, const char *name, const QString &toolTip)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setToolTip(toolTip);
    return button;
}

QLabel *resultLabel(const char *name)
{
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // These show what servers said; their markup must stay text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One run of loadDomains: both lists are asked for at once and the outcome is shown when the
// second answer is in.
struct DomainLoad
{
    int pending = 2;
    LinkResult failure;
    bool failed = false;
    QStringList domains;
    QList<LinkFolder> groups;
};

} // namespace

QWidget *SettingsDialog::createStorageTab()
{
    auto *tab = new QWidget;
    auto *form = new QFormLayout(tab);
    const StorageSettings &storage = m_settings.storage;

    QLabel *hint = createHintLabel(
        tr("<p>The easiest way to set this up is a setup file: download one for Capturo in the "
           "<a href=\"%1\">Ostrane dashboard</a>, then click Import Setup File… below.</p>"
           "<p>To enter the details by hand, turn on \"Public access\" for a bucket, then create "
           "an access key under \"Storage › Access keys\" limited to that bucket with \"Write "
           "only\" permission. See the <a href=\"%2\">Stowbox docs</a>.</p>")
            .arg(dashboardPage("stowbox").toHtmlEscaped(),
                 documentationPage("stowbox").toHtmlEscaped()));
    hint->setObjectName(QStringLiteral("storageHint"));
    form->addRow(hint);

    m_endpoint = namedLineEdit(storage.endpoint, "storageEndpoint");
    form->addRow(tr("Endpoint:"), m_endpoint);
    m_region = namedLineEdit(storage.region, "storageRegion");
    form->addRow(tr("Region:"), m_region);
    m_bucket = namedLineEdit(storage.bucket, "storageBucket");
    form->addRow(tr("Bucket:"), m_bucket);
    m_accessKeyId = namedLineEdit(storage.accessKeyId, "storageAccessKeyId");
    form->addRow(tr("Access key ID:"), m_accessKeyId);
    form->addRow(tr("Secret access key:"),
                 createSecretField(QString::fromLatin1(SecretStore::storageSecretKey)));
    m_publicBaseUrl = namedLineEdit(storage.publicBaseUrl, "storagePublicBaseUrl");
    m_publicBaseUrl->setPlaceholderText(tr("Optional, e.g. ") + exampleCustomDomain);
    form->addRow(tr("Custom domain:"), m_publicBaseUrl);
    m_pathTemplate = namedLineEdit(storage.pathTemplate, "storagePathTemplate");
    m_pathTemplate->setToolTip(tr("Folder inside the bucket. %Y year, %m month, %d day"));
    form->addRow(tr("Upload folder:"), m_pathTemplate);

    m_addressing = new QComboBox;
    m_addressing->setObjectName(QStringLiteral("storageAddressing"));
    m_addressing->addItem(tr("Path (endpoint/bucket/file)"), QStringLiteral("path"));
    m_addressing->addItem(tr("Virtual-host (bucket.endpoint/file)"),
                          QStringLiteral("virtual-host"));
    selectAddressing(storage.addressing);
    form->addRow(tr("Addresses:"), m_addressing);

    m_storageManageLink = new QLabel;
    m_storageManageLink->setObjectName(QStringLiteral("storageManageLink"));
    setManageLink(m_storageManageLink, storage.manageUrl);
    form->addRow(m_storageManageLink);

    auto *test =
        actionButton(tr("Test Connection"), "testConnection",
                     tr("Uploads a small text file, opens it as a visitor would, then deletes it"));
    connect(test, &QPushButton::clicked, this, &SettingsDialog::testConnection);
    m_testResult = resultLabel("testResult");
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(test, 0, Qt::AlignTop);
    testRow->addWidget(m_testResult, 1);
    form->addRow(testRow);

    connect(m_storageTest, &StorageTest::progress, m_testResult, &QLabel::setText);
    connect(m_storageTest, &StorageTest::finished, this, [this](const StorageTest::Result &result) {
        if (!result.suggestedPublicUrl.isEmpty())
            m_publicBaseUrl->setText(result.suggestedPublicUrl);
        QString message = result.message;
        if (result.ok && !result.suggestedPublicUrl.isEmpty())
            message += QLatin1Char(' ') + tr("Save to keep it.");
        m_testResult->setText(message);
        setStatusStyle(m_testResult, result.ok ? StatusSuccess : StatusError);
    });
    return tab;
}

QWidget *SettingsDialog::createShortLinkTab()
{
    auto *tab = new QWidget;
    auto *form = new QFormLayout(tab);
    const TetherlySettings &tetherly = m_settings.tetherly;

    QLabel *hint = createHintLabel(
        tr("<p>The easiest way to set this up is a setup file: download one for Capturo in the "
           "<a href=\"%1\">Ostrane dashboard</a>, then click Import Setup File… below.</p>"
           "<p>To enter the details by hand, create an API key under \"Tetherly › API keys\". "
           "See the <a href=\"%2\">Tetherly docs</a>.</p>")
            .arg(dashboardPage("tetherly").toHtmlEscaped(),
                 documentationPage("tetherly").toHtmlEscaped()));
    hint->setObjectName(QStringLiteral("shortLinkHint"));
    form->addRow(hint);

    m_shortLinksEnabled = new QCheckBox(tr("Shorten share links"));
    m_shortLinksEnabled->setObjectName(QStringLiteral("shortLinksEnabled"));
    m_shortLinksEnabled->setChecked(tetherly.enabled);
    form->addRow(m_shortLinksEnabled);

    form->addRow(tr("API key:"),
                 createSecretField(QString::fromLatin1(SecretStore::shortLinkApiKey)));

    m_domain = new QComboBox;
    m_domain->setObjectName(QStringLiteral("shortLinkDomain"));
    m_domain->setEditable(true);
    for (const char *domain : product::builtInShortLinkDomains)
        m_domain->addItem(QString::fromLatin1(domain));
    m_domain->setCurrentText(tetherly.domain);
    m_domain->lineEdit()->setPlaceholderText(tr("Short link domain"));
    form->addRow(tr("Domain:"), m_domain);

    m_apiBaseUrl = namedLineEdit(tetherly.apiBaseUrl, "shortLinkApiBaseUrl");
    form->addRow(tr("API URL:"), m_apiBaseUrl);

    m_group = new QComboBox;
    m_group->setObjectName(QStringLiteral("shortLinkGroup"));
    m_group->setToolTip(tr("The group in your Ostrane dashboard that new short links go in"));
    m_group->addItem(tr("None"), qint64(0));
    selectGroup(tetherly.folderId);
    form->addRow(tr("Group:"), m_group);

    m_shortLinkManageLink = new QLabel;
    m_shortLinkManageLink->setObjectName(QStringLiteral("shortLinkManageLink"));
    setManageLink(m_shortLinkManageLink, tetherly.manageUrl);
    form->addRow(m_shortLinkManageLink);

    auto *load = actionButton(tr("Load Domains and Groups"), "loadDomains",
                              tr("Checks the API key and lists the domains and groups it can use"));
    connect(load, &QPushButton::clicked, this, [this] { loadDomains(false); });
    m_domainStatus = resultLabel("domainStatus");
    auto *loadRow = new QHBoxLayout;
    loadRow->addWidget(load, 0, Qt::AlignTop);
    loadRow->addWidget(m_domainStatus, 1);
    form->addRow(loadRow);
    return tab;
}

QLineEdit *SettingsDialog::createSecretField(const QString &key)
{
    auto *field = new QLineEdit;
    field->setObjectName(key);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(tr("Loading from the keychain…"));
    field->setEnabled(false);
    field->setProperty("capturoDirty", false);
    connect(field, &QLineEdit::textEdited, field,
            [field] { field->setProperty("capturoDirty", true); });
    m_secretFields.insert(key, field);
    return field;
}

void SettingsDialog::gatherSharing(AppSettings &settings) const
{
    StorageSettings &storage = settings.storage;
    storage.endpoint = m_endpoint->text().trimmed();
    storage.region = m_region->text().trimmed();
    storage.bucket = m_bucket->text().trimmed();
    storage.accessKeyId = m_accessKeyId->text().trimmed();
    storage.publicBaseUrl = m_publicBaseUrl->text().trimmed();
    storage.pathTemplate = m_pathTemplate->text().trimmed();
    storage.addressing = m_addressing->currentData().toString();
    // A different key or bucket may well allow deletion again; the first deletion that is
    // refused turns it off for good.
    if (storage.accessKeyId != m_openedAccessKeyId || storage.bucket != m_openedBucket)
        storage.canDelete = true;

    TetherlySettings &tetherly = settings.tetherly;
    tetherly.enabled = m_shortLinksEnabled->isChecked();
    tetherly.domain = m_domain->currentText().trimmed();
    tetherly.apiBaseUrl = m_apiBaseUrl->text().trimmed();
    tetherly.folderId = m_group->currentData().toLongLong();
}

QString SettingsDialog::secretText(const QString &key) const
{
    const QLineEdit *field = m_secretFields.value(key);
    return field ? field->text().trimmed() : QString();
}

void SettingsDialog::loadSecrets()
{
    // One read for both keys: a keychain that has to ask the user first asks once.
    m_secretStore->readAll(
        this, SecretStore::Need::EveryKey,
        [this](const QHash<QString, QString> &values, const QString &error) {
            for (auto it = m_secretFields.constBegin(); it != m_secretFields.constEnd(); ++it) {
                QLineEdit *field = it.value();
                field->setEnabled(true);
                field->setPlaceholderText(tr("Not set"));
                if (!field->property("capturoDirty").toBool())
                    field->setText(values.value(it.key()));
            }
            if (!error.isEmpty()) {
                m_keychainWarning->setText(tr("The system keychain could not be read: %1. Keys you "
                                              "enter may not be saved.")
                                               .arg(error));
                m_keychainWarning->show();
            }
        });
}

void SettingsDialog::setManageLink(QLabel *label, const QString &url)
{
    label->setVisible(!url.isEmpty());
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                       .arg(url.toHtmlEscaped(), tr("Manage in the Ostrane dashboard")));
}

void SettingsDialog::selectGroup(qint64 id)
{
    int index = m_group->findData(id);
    if (index < 0) {
        m_group->addItem(tr("Group %1").arg(id), id);
        index = m_group->count() - 1;
    }
    m_group->setCurrentIndex(index);
}

void SettingsDialog::selectAddressing(const QString &addressing)
{
    m_addressing->setCurrentIndex(qMax(0, m_addressing->findData(addressing)));
}

void SettingsDialog::testConnection()
{
    const AppSettings settings = gatherSettings();
    clearStatusStyle(m_testResult);

    StorageConfig config;
    config.endpoint = settings.storage.endpoint;
    config.region = settings.storage.region;
    config.bucket = settings.storage.bucket;
    config.accessKeyId = settings.storage.accessKeyId;
    config.secretAccessKey = secretText(QString::fromLatin1(SecretStore::storageSecretKey));
    config.publicBaseUrl = settings.storage.publicBaseUrl;
    config.virtualHostStyle =
        m_addressing->currentData().toString() == QLatin1String("virtual-host");
    config.canDelete = settings.storage.canDelete;
    m_storageTest->run(config);
}

void SettingsDialog::loadDomains(bool quiet)
{
    ShortLinkConfig config;
    config.apiBaseUrl = m_apiBaseUrl->text().trimmed();
    config.apiKey = secretText(QString::fromLatin1(SecretStore::shortLinkApiKey));
    if (config.apiKey.isEmpty()) {
        setStatusStyle(m_domainStatus, StatusError);
        m_domainStatus->setText(tr("Enter the API key first."));
        return;
    }
    m_domainsLoaded = true;
    clearStatusStyle(m_domainStatus);
    m_domainStatus->setText(tr("Loading…"));

    auto load = std::make_shared<DomainLoad>();
    QPointer<SettingsDialog> self(this);
    const auto finish = [self, load, quiet] {
        if (!self || --load->pending > 0)
            return;
        if (load->failed) {
            self->m_domainsLoaded = false;
            if (quiet) {
                self->m_domainStatus->clear();
            } else {
                setStatusStyle(self->m_domainStatus, StatusError);
                self->m_domainStatus->setText(load->failure.message);
            }
            return;
        }

        const QString domain = self->m_domain->currentText();
        self->m_domain->clear();
        self->m_domain->addItems(load->domains);
        self->m_domain->setCurrentText(domain.isEmpty() ? load->domains.value(0) : domain);

        const qint64 group = self->m_group->currentData().toLongLong();
        self->m_group->clear();
        self->m_group->addItem(tr("None"), qint64(0));
        for (const LinkFolder &folder : std::as_const(load->groups))
            self->m_group->addItem(folder.name, folder.id);
        self->selectGroup(group);

        setStatusStyle(self->m_domainStatus, StatusSuccess);
        if (load->domains.isEmpty()) {
            self->m_domainStatus->setText(tr("The key works, but it has no domains yet."));
        } else {
            const qsizetype domains = load->domains.size();
            const qsizetype groups = load->groups.size();
            self->m_domainStatus->setText(
                tr("The key works. %1 and %2 available.")
                    .arg(domains == 1 ? tr("1 domain") : tr("%1 domains").arg(domains),
                         groups == 1 ? tr("1 group") : tr("%1 groups").arg(groups)));
        }
    };

    m_tetherly->listDomains(config,
                            [load, finish](const LinkResult &result, const QStringList &domains) {
                                if (result.ok) {
                                    load->domains = domains;
                                } else {
                                    load->failure = result;
                                    load->failed = true;
                                }
                                finish();
                            });
    m_tetherly->listFolders(
        config, [load, finish](const LinkResult &result, const QList<LinkFolder> &groups) {
            if (result.ok) {
                load->groups = groups;
            } else if (!load->failed) {
                load->failure = result;
                load->failed = true;
            }
            finish();
        });
}

void SettingsDialog::currentTabChanged(int index)
{
    if (m_tabs->widget(index) == m_shortLinkTab && !m_domainsLoaded &&
        !secretText(QString::fromLatin1(SecretStore::shortLinkApiKey)).isEmpty()) {
        loadDomains(true);
    }
}

void SettingsDialog::showImportedSetup(const AppSettings &imported,
                                       const QHash<QString, QString> &secrets)
{
    if (secrets.contains(QString::fromLatin1(SecretStore::storageSecretKey))) {
        const StorageSettings &from = imported.storage;
        StorageSettings &to = m_settings.storage;
        to.endpoint = from.endpoint;
        to.region = from.region;
        to.bucket = from.bucket;
        to.accessKeyId = from.accessKeyId;
        to.publicBaseUrl = from.publicBaseUrl;
        to.addressing = from.addressing;
        to.canDelete = from.canDelete;
        to.manageUrl = from.manageUrl;
        // The imported key's own permission is known, so it is the new starting point.
        m_openedAccessKeyId = from.accessKeyId;
        m_openedBucket = from.bucket;
        m_endpoint->setText(from.endpoint);
        m_region->setText(from.region);
        m_bucket->setText(from.bucket);
        m_accessKeyId->setText(from.accessKeyId);
        m_publicBaseUrl->setText(from.publicBaseUrl);
        selectAddressing(from.addressing);
        setManageLink(m_storageManageLink, from.manageUrl);
        clearStatusStyle(m_testResult);
        m_testResult->clear();
        if (!m_uploadAfterCapture->isChecked() && imported.uploadAfterCapture)
            m_uploadAfterCapture->setChecked(true);
    }

    if (secrets.contains(QString::fromLatin1(SecretStore::shortLinkApiKey))) {
        const TetherlySettings &from = imported.tetherly;
        m_settings.tetherly.manageUrl = from.manageUrl;
        m_shortLinksEnabled->setChecked(from.enabled);
        m_domain->setCurrentText(from.domain);
        m_apiBaseUrl->setText(from.apiBaseUrl);
        m_group->clear();
        m_group->addItem(tr("None"), qint64(0));
        selectGroup(from.folderId);
        m_domainsLoaded = false;
        setManageLink(m_shortLinkManageLink, from.manageUrl);
        clearStatusStyle(m_domainStatus);
        m_domainStatus->clear();
    }

    for (auto it = secrets.constBegin(); it != secrets.constEnd(); ++it) {
        QLineEdit *field = m_secretFields.value(it.key());
        if (!field)
            continue;
        field->setText(it.value());
        field->setEnabled(true);
        field->setProperty("capturoDirty", true);
    }
}

} // namespace capturo
