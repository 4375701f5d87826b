#include "settings/StartAtLogin.h"
#include "settingsui/HotkeyEdit.h"
#include "settingsui/SettingsDialog.h"

#include "core/Appearance.h"
#include "setup/SecretStore.h"
#include "support/FaultServer.h"
#include "support/RenderedText.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"

#include <memory>

using namespace capturo;
using Secrets = QHash<QString, QString>;
using capturo::test::FaultServer;
using capturo::test::renderedTextColour;
using capturo::test::ShortLinkServer;

namespace {

constexpr int keychainTimeoutMs = 30000;
const QString storageKey = QString::fromLatin1(SecretStore::storageSecretKey);
const QString shortLinkKey = QString::fromLatin1(SecretStore::shortLinkApiKey);
constexpr int shortLinkTabIndex = 2;

AppSettings sampleSettings()
{
    AppSettings settings;
    settings.saveToDisk = true;
    settings.saveDirectory = QStringLiteral("/tmp/shots");
    settings.fileNameTemplate = QStringLiteral("shot %Y-%m-%d");
    settings.imageFormat = ImageFormat::Jpeg;
    settings.jpegQuality = 77;
    settings.openEditor = true;
    settings.uploadAfterCapture = false;
    settings.copyImageToClipboard = true;
    settings.showNotifications = false;
    settings.checkForUpdates = false;
    settings.lastRegion = QRect(10, 20, 300, 200);
    settings.skippedVersion = QStringLiteral("9.9.9");
    settings.onboardingDone = true;
    settings.hotkeys.insert(CaptureMode::Screen, QKeySequence());
    settings.hotkeys.insert(CaptureMode::Window, QKeySequence(Qt::META | Qt::Key_W));
    settings.hotkeyActions.insert(CaptureMode::Window, OutputAction::Upload);
    settings.hotkeyActions.insert(CaptureMode::LastRegion, OutputAction::Edit);
    settings.storage.endpoint = QStringLiteral("https://s3.example.com");
    settings.storage.region = QStringLiteral("eu-west-2");
    settings.storage.bucket = QStringLiteral("shots");
    settings.storage.accessKeyId = QStringLiteral("AKIDOLD");
    settings.storage.publicBaseUrl = QStringLiteral("https://media.example.com");
    settings.storage.pathTemplate = QStringLiteral("%Y/");
    settings.storage.addressing = QStringLiteral("virtual-host");
    settings.storage.canDelete = false;
    settings.storage.manageUrl = QStringLiteral("https://dashboard.example.com/s?a=1&b=2");
    settings.tetherly.enabled = false;
    settings.tetherly.domain = QStringLiteral("go.example.com");
    settings.tetherly.apiBaseUrl = QStringLiteral("https://links.example.com/api");
    settings.tetherly.folderId = 5;
    return settings;
}

template<typename T> T *child(QObject *parent, const QString &name)
{
    return parent->findChild<T *>(name);
}

// A store that keeps what is put and serves it to visitors only on the bucket's own host.
FaultServer::Reply virtualHostStore(QMap<QString, QByteArray> &objects,
                                    const FaultServer::Request &request)
{
    const QString host = QString::fromUtf8(request.header("host")).section(':', 0, 0);
    const QString path = request.path();
    if (request.method == "PUT") {
        objects.insert(path.section('/', 2), request.body);
        return FaultServer::Reply::status_(200);
    }
    if (request.method == "DELETE") {
        objects.remove(path.section('/', 2));
        return FaultServer::Reply::status_(204);
    }
    if (host == QLatin1String("bucket.localhost") && objects.contains(path.mid(1)))
        return FaultServer::Reply::status_(200, objects.value(path.mid(1)));
    return FaultServer::Reply::status_(403, "<Error><Code>AccessDenied</Code></Error>");
}

} // namespace

class SettingsDialogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void frame();
    void isHttpUrl_data();
    void isHttpUrl();
    void untouchedDialogGivesBackTheSettings();
    void controlsWriteTheirFields();
    void problemsKeepTheDialogOpen_data();
    void problemsKeepTheDialogOpen();
    void saveToDiskControlsTheFolder();
    void qualityFollowsTheFormat_data();
    void qualityFollowsTheFormat();
    void textLanguagesAreTheInstalledOnes();
    void hotkeyActions();
    void restoreDefaults();
    void hotkeyAvailability_data();
    void hotkeyAvailability();
    void hotkeyFailureFollowsKey();
    void hotkeyHelpNamesEveryAction();
    void hotkeyEditKeepsOneChord();
    void hotkeyEditCuesWhileRecording();
    void buttonsEmitRequests();
    void startAtLoginIsAppliedOnSave();

    void storedSecretsAreNotRewritten();
    void editedSecretsAreSaved_data();
    void editedSecretsAreSaved();
    void importBeforeKeychainAnswerWins();
    void canDeleteAfterKeyChange_data();
    void canDeleteAfterKeyChange();
    void manageLink();
    void domainsLoadOncePerSuccess();
    void unknownGroupStaysSelected();
    void failedQuietLoadIsRetried();
    void failedLoadShowsTheReason();
    void loadWithoutKey();
    void connectionTestSuggestsVirtualHost();
    void showImportedSetup();

private:
    std::unique_ptr<SettingsDialog> makeDialog(const AppSettings &settings,
                                               const SettingsDialog::HotkeyInfo &hotkeys = {});
    void storeSecret(const QString &key, const QString &value);
    // Runs accept and answers the warning box if one comes; gives its title and text.
    QPair<QString, QString> acceptAndAnswer(SettingsDialog &dialog);

    std::unique_ptr<SecretStore> m_store;
    QNetworkAccessManager m_network;
};

void SettingsDialogTest::initTestCase()
{
    qRegisterMetaType<AppSettings>();
    m_store = std::make_unique<SecretStore>(QStringLiteral("CapturoSettingsDialogTest"));
}

void SettingsDialogTest::init()
{
    storeSecret(storageKey, QString());
    storeSecret(shortLinkKey, QString());
}

std::unique_ptr<SettingsDialog>
SettingsDialogTest::makeDialog(const AppSettings &settings,
                               const SettingsDialog::HotkeyInfo &hotkeys)
{
    auto dialog =
        std::make_unique<SettingsDialog>(settings, m_store.get(), hotkeys, &m_network, nullptr);
    for (const QString &key : {storageKey, shortLinkKey}) {
        auto *field = child<QLineEdit>(dialog.get(), key);
        if (!field)
            return dialog;
        if (!QTest::qWaitFor([field] { return field->isEnabled(); }, keychainTimeoutMs))
            qWarning("The keychain did not answer for %s", qPrintable(key));
    }
    return dialog;
}

void SettingsDialogTest::storeSecret(const QString &key, const QString &value)
{
    bool done = false;
    QString error;
    m_store->write(key, value, [&](const QString &answer) {
        error = answer;
        done = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(done, keychainTimeoutMs);
    QCOMPARE(error, QString());
}

QPair<QString, QString> SettingsDialogTest::acceptAndAnswer(SettingsDialog &dialog)
{
    QPair<QString, QString> seen;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, &poll, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = {box->windowTitle(), box->text()};
        box->button(QMessageBox::Ok)->click();
    });
    poll.start();
    dialog.accept();
    return seen;
}

void SettingsDialogTest::frame()
{
    const auto dialog = makeDialog(AppSettings());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Capturo Settings"));
    QCOMPARE(dialog->minimumWidth(), 560);
    auto *tabs = dialog->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i)
        titles.append(tabs->tabText(i));
    QCOMPARE(titles, (QStringList{"General", "Stowbox", "Tetherly", "Hotkeys"}));
    auto *import = child<QPushButton>(dialog.get(), QStringLiteral("importSetupFile"));
    QVERIFY(import);
    QCOMPARE(import->text(), QStringLiteral("Import Setup File…"));
    QVERIFY(!import->autoDefault());
    auto *box = dialog->findChild<QDialogButtonBox *>();
    QCOMPARE(box->buttonRole(import), QDialogButtonBox::ResetRole);
    QVERIFY(box->button(QDialogButtonBox::Save));
    QVERIFY(box->button(QDialogButtonBox::Cancel));
    // The keychain answered without an error, so no warning.
    QVERIFY(child<QLabel>(dialog.get(), QStringLiteral("keychainWarning"))->isHidden());
    for (const QString &key : {storageKey, shortLinkKey}) {
        auto *field = child<QLineEdit>(dialog.get(), key);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->placeholderText(), QStringLiteral("Not set"));
    }
}

void SettingsDialogTest::isHttpUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<bool>("expected");
    QTest::newRow("https") << "https://s3.example.com" << false << true;
    QTest::newRow("http with port and path") << "http://127.0.0.1:9000/api" << false << true;
    QTest::newRow("blanks around") << "  https://s3.example.com  " << false << true;
    QTest::newRow("ftp") << "ftp://s3.example.com" << false << false;
    QTest::newRow("https without host") << "https:///bucket" << false << false;
    QTest::newRow("scheme only") << "https://" << false << false;
    QTest::newRow("no scheme") << "s3.example.com" << false << false;
    QTest::newRow("space in host") << "https://s3 example.com" << false << false;
    QTest::newRow("empty, allowed") << "" << true << true;
    QTest::newRow("blank, allowed") << "   " << true << true;
    QTest::newRow("empty, refused") << "" << false << false;
}

void SettingsDialogTest::isHttpUrl()
{
    QFETCH(QString, text);
    QFETCH(bool, allowEmpty);
    QFETCH(bool, expected);
    QCOMPARE(SettingsDialog::isHttpUrl(text, allowEmpty), expected);
}

void SettingsDialogTest::untouchedDialogGivesBackTheSettings()
{
    const AppSettings settings = sampleSettings();
    const auto dialog = makeDialog(settings);
    QCOMPARE(dialog->gatherSettings(), settings);

    QSignalSpy saved(dialog.get(), &SettingsDialog::saved);
    const auto warning = acceptAndAnswer(*dialog);
    QCOMPARE(warning.second, QString());
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).value<AppSettings>(), settings);
    QVERIFY(saved.at(0).at(1).value<Secrets>().isEmpty());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void SettingsDialogTest::startAtLoginIsAppliedOnSave()
{
    QVERIFY(setStartAtLogin(false));
    {
        const auto dialog = makeDialog(sampleSettings());
        auto *box = child<QCheckBox>(dialog.get(), QStringLiteral("startAtLogin"));
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        // Nothing changes until the dialog is saved.
        QVERIFY(!isStartAtLoginEnabled());
        QCOMPARE(acceptAndAnswer(*dialog).second, QString());
        QVERIFY(isStartAtLoginEnabled());
    }
    const auto dialog = makeDialog(sampleSettings());
    auto *box = child<QCheckBox>(dialog.get(), QStringLiteral("startAtLogin"));
    QVERIFY(box->isChecked());
    box->setChecked(false);
    dialog->reject();
    QVERIFY(isStartAtLoginEnabled());
    QVERIFY(setStartAtLogin(false));
}

void SettingsDialogTest::controlsWriteTheirFields()
{
    const AppSettings original = sampleSettings();
    const auto dialog = makeDialog(original);
    const auto edit = [&dialog](const char *name, const QString &text) {
        auto *field = child<QLineEdit>(dialog.get(), QLatin1String(name));
        QVERIFY2(field, name);
        field->setText(text);
    };
    const auto tick = [&dialog](const char *name, bool checked) {
        auto *box = child<QCheckBox>(dialog.get(), QLatin1String(name));
        QVERIFY2(box, name);
        box->setChecked(checked);
    };

    AppSettings expected = original;
    tick("saveToDisk", false);
    expected.saveToDisk = false;
    edit("saveDirectory", QStringLiteral("  /srv/pictures  "));
    expected.saveDirectory = QStringLiteral("/srv/pictures");
    edit("fileNameTemplate", QStringLiteral(" %H-%M "));
    expected.fileNameTemplate = QStringLiteral("%H-%M");
    auto *formats = child<QComboBox>(dialog.get(), "imageFormat");
    formats->setCurrentIndex(formats->findData(QStringLiteral("webp")));
    expected.imageFormat = ImageFormat::WebP;
    child<QSpinBox>(dialog.get(), "jpegQuality")->setValue(55);
    expected.jpegQuality = 55;
    tick("openEditor", false);
    expected.openEditor = false;
    tick("uploadAfterCapture", true);
    expected.uploadAfterCapture = true;
    tick("copyImageToClipboard", false);
    expected.copyImageToClipboard = false;
    tick("showNotifications", true);
    expected.showNotifications = true;
    tick("checkForUpdates", true);
    expected.checkForUpdates = true;
    child<QKeySequenceEdit>(dialog.get(), "hotkey-screen")
        ->setKeySequence(QKeySequence(Qt::Key_F8));
    expected.hotkeys.insert(CaptureMode::Screen, QKeySequence(Qt::Key_F8));
    child<QKeySequenceEdit>(dialog.get(), "hotkey-region")->clear();
    expected.hotkeys.insert(CaptureMode::Region, QKeySequence());

    edit("storageEndpoint", QStringLiteral(" https://s3.other.example.com "));
    expected.storage.endpoint = QStringLiteral("https://s3.other.example.com");
    edit("storageRegion", QStringLiteral("auto"));
    expected.storage.region = QStringLiteral("auto");
    edit("storagePublicBaseUrl", QString());
    expected.storage.publicBaseUrl.clear();
    edit("storagePathTemplate", QStringLiteral("%Y/%m/%d/"));
    expected.storage.pathTemplate = QStringLiteral("%Y/%m/%d/");
    child<QComboBox>(dialog.get(), "storageAddressing")->setCurrentIndex(0);
    expected.storage.addressing = QStringLiteral("path");
    tick("shortLinksEnabled", true);
    expected.tetherly.enabled = true;
    child<QComboBox>(dialog.get(), "shortLinkDomain")
        ->setCurrentText(QStringLiteral("ttr.ostrane.example"));
    expected.tetherly.domain = QStringLiteral("ttr.ostrane.example");
    edit("shortLinkApiBaseUrl", QStringLiteral("https://t.example.com/api "));
    expected.tetherly.apiBaseUrl = QStringLiteral("https://t.example.com/api");
    child<QComboBox>(dialog.get(), "shortLinkGroup")->setCurrentIndex(0);
    expected.tetherly.folderId = 0;

    QCOMPARE(dialog->gatherSettings(), expected);
}

void SettingsDialogTest::problemsKeepTheDialogOpen_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("customDomain");
    QTest::addColumn<QString>("apiUrl");
    QTest::addColumn<QStringList>("keys"); // Region, Window, Screen, AllScreens, LastRegion
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("problems");

    const QStringList defaults{"Print", "Alt+Print", "Shift+Print", "Ctrl+Shift+Print",
                               "Ctrl+Print"};
    const QString print = QKeySequence(Qt::Key_Print).toString(QKeySequence::NativeText);
    QTest::newRow("ftp endpoint") << "ftp://s3.example.com"
                                  << ""
                                  << "https://t.example.com/api" << defaults << "/tmp"
                                  << QStringList{"The Stowbox endpoint must be a URL such as "
                                                 "https://stowbox.ostrane.example."};
    QTest::newRow("custom domain without host")
        << "https://s3.example.com"
        << "https://"
        << "https://t.example.com/api" << defaults << "/tmp"
        << QStringList{"The custom domain must be a URL such as https://media.example.com."};
    QTest::newRow("empty API URL") << "https://s3.example.com"
                                   << ""
                                   << "" << defaults << "/tmp"
                                   << QStringList{"The Tetherly API URL must be a URL such as "
                                                  "https://tetherly.ostrane.example/api."};
    QTest::newRow("Print for Region and Window")
        << "https://s3.example.com"
        << ""
        << "https://t.example.com/api" << QStringList{"Print", "Print", "", "", ""} << "/tmp"
        << QStringList{print + " is used for both \"Region\" and \"Window\"."};
    QTest::newRow("three modes on one key")
        << "https://s3.example.com"
        << ""
        << "https://t.example.com/api" << QStringList{"Print", "Print", "Print", "", ""} << "/tmp"
        << QStringList{print + " is used for both \"Region\" and \"Current screen\".",
                       print + " is used for both \"Current screen\" and \"Window\"."};
    QTest::newRow("no folder") << "https://s3.example.com"
                               << ""
                               << "https://t.example.com/api" << defaults << "  "
                               << QStringList{"Choose a folder for saved screenshots."};
    QTest::newRow("everything at once")
        << ""
        << "media"
        << "" << QStringList{"F9", "", "", "", "F9"} << ""
        << QStringList{"The Stowbox endpoint must be a URL such as "
                       "https://stowbox.ostrane.example.",
                       "The custom domain must be a URL such as https://media.example.com.",
                       "The Tetherly API URL must be a URL such as "
                       "https://tetherly.ostrane.example/api.",
                       "F9 is used for both \"Region\" and \"Last region\".",
                       "Choose a folder for saved screenshots."};
}

void SettingsDialogTest::problemsKeepTheDialogOpen()
{
    QFETCH(QString, endpoint);
    QFETCH(QString, customDomain);
    QFETCH(QString, apiUrl);
    QFETCH(QStringList, keys);
    QFETCH(QString, folder);
    QFETCH(QStringList, problems);

    const auto dialog = makeDialog(AppSettings());
    dialog->show();
    child<QLineEdit>(dialog.get(), "storageEndpoint")->setText(endpoint);
    child<QLineEdit>(dialog.get(), "storagePublicBaseUrl")->setText(customDomain);
    child<QLineEdit>(dialog.get(), "shortLinkApiBaseUrl")->setText(apiUrl);
    child<QCheckBox>(dialog.get(), "saveToDisk")->setChecked(true);
    child<QLineEdit>(dialog.get(), "saveDirectory")->setText(folder);
    const QStringList modes{"region", "window", "screen", "all-screens", "last-region"};
    for (int i = 0; i < modes.size(); ++i) {
        auto *edit = child<QKeySequenceEdit>(dialog.get(), "hotkey-" + modes.at(i));
        QVERIFY2(edit, qPrintable(modes.at(i)));
        edit->setKeySequence(QKeySequence::fromString(keys.at(i)));
    }

    QSignalSpy saved(dialog.get(), &SettingsDialog::saved);
    const auto warning = acceptAndAnswer(*dialog);
    QCOMPARE(warning.first, QStringLiteral("Check your settings"));
    QCOMPARE(warning.second, problems.join('\n'));
    QCOMPARE(saved.count(), 0);
    QVERIFY(dialog->isVisible());
}

void SettingsDialogTest::textLanguagesAreTheInstalledOnes()
{
    QTemporaryDir data;
    for (const char *file : {"eng.traineddata", "deu.traineddata", "osd.traineddata"})
        QVERIFY(QFile(QDir(data.path()).filePath(QLatin1String(file))).open(QIODevice::WriteOnly));
    qputenv("TESSDATA_PREFIX", QFile::encodeName(data.path()));
    const auto unset = qScopeGuard([] { qunsetenv("TESSDATA_PREFIX"); });

    AppSettings settings = sampleSettings();
    settings.textLanguage = QStringLiteral("fra");
    const auto dialog = makeDialog(settings);
    auto *languages = child<QComboBox>(dialog.get(), "textLanguage");
    QVERIFY(languages);
    QStringList items;
    for (int i = 0; i < languages->count(); ++i)
        items.append(languages->itemText(i));
    // A language chosen before its data went away stays, and says so.
    QCOMPARE(items, QStringList({"English (eng)", "German (deu)", "French (fra) (not installed)"}));
    QCOMPARE(languages->currentText(), QStringLiteral("French (fra) (not installed)"));
    QCOMPARE(dialog->gatherSettings().textLanguage, QStringLiteral("fra"));
    languages->setCurrentIndex(languages->findText(QStringLiteral("German (deu)")));
    QCOMPARE(dialog->gatherSettings().textLanguage, QStringLiteral("deu"));

    settings.textLanguage = QStringLiteral("deu");
    const auto installed = makeDialog(settings);
    languages = child<QComboBox>(installed.get(), "textLanguage");
    QCOMPARE(languages->count(), 2);
    QCOMPARE(languages->currentData().toString(), QStringLiteral("deu"));
}

void SettingsDialogTest::saveToDiskControlsTheFolder()
{
    AppSettings settings;
    settings.saveToDisk = false;
    settings.saveDirectory.clear();
    const auto dialog = makeDialog(settings);
    auto *saveToDisk = child<QCheckBox>(dialog.get(), "saveToDisk");
    auto *folder = child<QLineEdit>(dialog.get(), "saveDirectory");
    auto *browse = child<QPushButton>(dialog.get(), "browse");
    QVERIFY(!folder->isEnabled());
    QVERIFY(!browse->isEnabled());

    QSignalSpy saved(dialog.get(), &SettingsDialog::saved);
    saveToDisk->setChecked(true);
    QVERIFY(folder->isEnabled());
    QVERIFY(browse->isEnabled());
    QCOMPARE(acceptAndAnswer(*dialog).second,
             QStringLiteral("Choose a folder for saved screenshots."));
    QCOMPARE(saved.count(), 0);

    saveToDisk->setChecked(false);
    QVERIFY(!folder->isEnabled());
    QVERIFY(!browse->isEnabled());
    QCOMPARE(acceptAndAnswer(*dialog).second, QString());
    QCOMPARE(saved.count(), 1);
    QVERIFY(!saved.at(0).at(0).value<AppSettings>().saveToDisk);
}

void SettingsDialogTest::qualityFollowsTheFormat_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("qualityEnabled");
    QTest::addColumn<int>("format");
    QTest::newRow("PNG") << "PNG" << false << int(ImageFormat::Png);
    QTest::newRow("JPG") << "JPG" << true << int(ImageFormat::Jpeg);
    QTest::newRow("WEBP") << "WEBP" << true << int(ImageFormat::WebP);
}

void SettingsDialogTest::qualityFollowsTheFormat()
{
    QFETCH(QString, item);
    QFETCH(bool, qualityEnabled);
    QFETCH(int, format);
    AppSettings settings;
    // Start away from the format under test, so that the change itself is what is checked.
    settings.imageFormat = format == int(ImageFormat::Png) ? ImageFormat::Jpeg : ImageFormat::Png;
    const auto dialog = makeDialog(settings);
    auto *formats = child<QComboBox>(dialog.get(), "imageFormat");
    auto *quality = child<QSpinBox>(dialog.get(), "jpegQuality");
    QCOMPARE(formats->count(), 3); // this machine has all three writers
    QCOMPARE(quality->isEnabled(), !qualityEnabled);
    const int index = formats->findText(item);
    QVERIFY(index >= 0);
    formats->setCurrentIndex(index);
    QCOMPARE(quality->isEnabled(), qualityEnabled);
    QCOMPARE(int(dialog->gatherSettings().imageFormat), format);
}

void SettingsDialogTest::hotkeyActions()
{
    AppSettings settings;
    settings.hotkeyActions.insert(CaptureMode::Region, OutputAction::Copy);
    const auto dialog = makeDialog(settings);
    auto *region = child<QComboBox>(dialog.get(), "hotkeyAction-region");
    auto *window = child<QComboBox>(dialog.get(), "hotkeyAction-window");
    QCOMPARE(region->currentData().value<OutputAction>(), OutputAction::Copy);
    QCOMPARE(window->currentIndex(), 0);
    QStringList labels;
    for (int i = 0; i < window->count(); ++i)
        labels.append(window->itemText(i));
    QCOMPARE(labels, (QStringList{outputActionLabel(OutputAction::Default),
                                  outputActionLabel(OutputAction::Upload),
                                  outputActionLabel(OutputAction::Copy),
                                  outputActionLabel(OutputAction::Save),
                                  outputActionLabel(OutputAction::Edit)}));

    region->setCurrentIndex(0);
    window->setCurrentIndex(window->findData(QVariant::fromValue(OutputAction::Save)));
    const AppSettings gathered = dialog->gatherSettings();
    QCOMPARE(gathered.hotkeyActions,
             (QMap<CaptureMode, OutputAction>{{CaptureMode::Window, OutputAction::Save}}));
}

void SettingsDialogTest::restoreDefaults()
{
    const auto dialog = makeDialog(sampleSettings());
    child<QPushButton>(dialog.get(), "restoreDefaults")->click();
    const AppSettings gathered = dialog->gatherSettings();
    QCOMPARE(gathered.hotkeys, defaultHotkeys());
    QVERIFY(gathered.hotkeyActions.isEmpty());
}

void SettingsDialogTest::hotkeyAvailability_data()
{
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("desktopManages");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("failureShown");
    QTest::newRow("no global hotkeys")
        << false << false
        << "This desktop does not offer global hotkeys to apps. Bind the commands below to keys "
           "in your desktop's keyboard settings instead."
        << false;
    QTest::newRow("desktop manages them")
        << true << true
        << "Your desktop manages Capturo's shortcuts. The keys below are suggestions: the "
           "desktop may ask you to confirm them, and you can change them later in its keyboard "
           "settings."
        << true;
    QTest::newRow("own hotkeys") << true << false << "These keys work while any app is in front."
                                 << true;
}

void SettingsDialogTest::hotkeyAvailability()
{
    QFETCH(bool, available);
    QFETCH(bool, desktopManages);
    QFETCH(QString, hint);
    QFETCH(bool, failureShown);
    SettingsDialog::HotkeyInfo info;
    info.backendName = QStringLiteral("X11 <grab>");
    info.isAvailable = available;
    info.desktopManagesShortcuts = desktopManages;
    info.failures.insert(CaptureMode::Window, QStringLiteral("Another program uses Alt+Print."));
    const auto dialog = makeDialog(AppSettings(), info);

    QCOMPARE(child<QLabel>(dialog.get(), "hotkeyHint")->text(), hint);
    for (const CaptureMode mode : allCaptureModes) {
        auto *edit = child<QKeySequenceEdit>(dialog.get(), "hotkey-" + captureModeName(mode));
        QCOMPARE(edit->isEnabled(), available);
        QCOMPARE(edit->keySequence(), defaultHotkey(mode));
    }
    QCOMPARE(child<QPushButton>(dialog.get(), "restoreDefaults")->isEnabled(), available);
    auto *failure = child<QLabel>(dialog.get(), "hotkeyFailure-window");
    QCOMPARE(failure != nullptr, failureShown);
    if (failure)
        QCOMPARE(failure->text(), QStringLiteral("Another program uses Alt+Print."));
    QVERIFY(!child<QLabel>(dialog.get(), "hotkeyFailure-region"));
    const QString commands = child<QLabel>(dialog.get(), "hotkeyCommands")->text();
    QVERIFY(commands.contains("capturo capture all-screens\n"));
    QVERIFY(commands.endsWith("<p>Method: X11 &lt;grab&gt;</p>"));
}

void SettingsDialogTest::hotkeyFailureFollowsKey()
{
    SettingsDialog::HotkeyInfo info;
    info.backendName = QStringLiteral("X11");
    info.failures.insert(CaptureMode::Window,
                         QStringLiteral("Another app already uses Alt+Print."));
    const auto dialog = makeDialog(AppSettings(), info);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *edit = child<HotkeyEdit>(dialog.get(), "hotkey-window");
    auto *tabs = dialog->findChild<QTabWidget *>();
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->widget(i)->isAncestorOf(edit))
            tabs->setCurrentIndex(i);
    }
    auto *failure = child<QLabel>(dialog.get(), "hotkeyFailure-window");
    QVERIFY(failure->isVisible());

    // A newly recorded key has not failed: the old key's failure must not hang under it.
    QTest::keyClick(edit, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
    QCOMPARE(edit->keySequence(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_W));
    QVERIFY(!failure->isVisible());
    // Back on the key that failed, the failure holds again.
    QTest::keyClick(edit, Qt::Key_Print, Qt::AltModifier);
    QCOMPARE(edit->keySequence(), QKeySequence(Qt::ALT | Qt::Key_Print));
    QVERIFY(failure->isVisible());
}

void SettingsDialogTest::hotkeyHelpNamesEveryAction()
{
    const auto dialog = makeDialog(AppSettings());
    const QString commands = child<QLabel>(dialog.get(), "hotkeyCommands")->text();
    // Every action the command line's --action takes.
    for (const char *action : {"upload", "save", "copy", "edit", "text", "pin"}) {
        QVERIFY2(outputActionFromName(QLatin1String(action)).has_value(), action);
        QVERIFY2(commands.contains(QStringLiteral("<code>%1</code>").arg(QLatin1String(action))) ||
                     commands.contains(
                         QStringLiteral("<code>--action %1</code>").arg(QLatin1String(action))),
                 action);
    }
}

void SettingsDialogTest::hotkeyEditKeepsOneChord()
{
    HotkeyEdit edit;
    edit.setKeySequence(QKeySequence(Qt::Key_Print));
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit.keySequence(), QKeySequence(Qt::CTRL | Qt::Key_A));
    // A second chord straight after the first replaces it instead of extending it.
    QTest::keyClick(&edit, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(edit.keySequence(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B));
    QCOMPARE(edit.keySequence().count(), 1);
}

void SettingsDialogTest::hotkeyEditCuesWhileRecording()
{
    QWidget window;
    auto *edit = new HotkeyEdit(&window);
    auto *other = new QLineEdit(&window);
    edit->setKeySequence(QKeySequence(Qt::Key_Print));
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->display()->text(),
             QKeySequence(Qt::Key_Print).toString(QKeySequence::NativeText));

    // Focused, it waits for keys and says so; the hotkey itself is unchanged until one comes.
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTRY_COMPARE(edit->display()->text(), QString());
    // Qt's own cue ("Press shortcut"), translated with Qt, shows in the emptied field.
    QVERIFY(!edit->display()->placeholderText().isEmpty());
    QCOMPARE(edit->keySequence(), QKeySequence(Qt::Key_Print));

    // Leaving without a key shows the hotkey again.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->display()->text(),
             QKeySequence(Qt::Key_Print).toString(QKeySequence::NativeText));

    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_F9, Qt::ShiftModifier);
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    QCOMPARE(edit->keySequence(), QKeySequence(Qt::SHIFT | Qt::Key_F9));
    QCOMPARE(edit->display()->text(),
             QKeySequence(Qt::SHIFT | Qt::Key_F9).toString(QKeySequence::NativeText));
}

void SettingsDialogTest::buttonsEmitRequests()
{
    const auto dialog = makeDialog(AppSettings());
    QSignalSpy imports(dialog.get(), &SettingsDialog::importRequested);
    QSignalSpy checks(dialog.get(), &SettingsDialog::checkForUpdatesRequested);
    child<QPushButton>(dialog.get(), "importSetupFile")->click();
    child<QPushButton>(dialog.get(), "checkNow")->click();
    QCOMPARE(imports.count(), 1);
    QCOMPARE(checks.count(), 1);
    QVERIFY(!dialog->result());
}

void SettingsDialogTest::storedSecretsAreNotRewritten()
{
    storeSecret(storageKey, QStringLiteral("stored-secret"));
    storeSecret(shortLinkKey, QStringLiteral("stored-api-key"));
    const auto dialog = makeDialog(AppSettings());
    QCOMPARE(child<QLineEdit>(dialog.get(), storageKey)->text(), QStringLiteral("stored-secret"));
    QCOMPARE(dialog->secretText(shortLinkKey), QStringLiteral("stored-api-key"));
    QCOMPARE(dialog->secretText(QStringLiteral("no/such-key")), QString());

    QSignalSpy saved(dialog.get(), &SettingsDialog::saved);
    acceptAndAnswer(*dialog);
    QCOMPARE(saved.count(), 1);
    QVERIFY(saved.at(0).at(1).value<Secrets>().isEmpty());
}

void SettingsDialogTest::editedSecretsAreSaved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("new key, blanks trimmed") << "  new-api-key "
                                             << "new-api-key";
    QTest::newRow("cleared: delete it") << ""
                                        << "";
}

void SettingsDialogTest::editedSecretsAreSaved()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    storeSecret(shortLinkKey, QStringLiteral("old-api-key"));
    const auto dialog = makeDialog(AppSettings());
    auto *field = child<QLineEdit>(dialog.get(), shortLinkKey);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, typed);

    QSignalSpy saved(dialog.get(), &SettingsDialog::saved);
    acceptAndAnswer(*dialog);
    QCOMPARE(saved.count(), 1);
    const auto secrets = saved.at(0).at(1).value<Secrets>();
    QCOMPARE(secrets, (Secrets{{shortLinkKey, expected}}));
}

void SettingsDialogTest::importBeforeKeychainAnswerWins()
{
    storeSecret(storageKey, QStringLiteral("stored-secret"));
    // No waiting: the import lands before the keychain read answers.
    SettingsDialog dialog(AppSettings(), m_store.get(), {}, &m_network);
    auto *field = child<QLineEdit>(&dialog, storageKey);
    QVERIFY(!field->isEnabled());
    QCOMPARE(field->placeholderText(), QStringLiteral("Loading from the keychain…"));
    dialog.showImportedSetup(AppSettings(), {{storageKey, QStringLiteral("imported-secret")}});
    QTRY_COMPARE_WITH_TIMEOUT(field->placeholderText(), QStringLiteral("Not set"),
                              keychainTimeoutMs);
    QCOMPARE(field->text(), QStringLiteral("imported-secret"));

    QSignalSpy saved(&dialog, &SettingsDialog::saved);
    acceptAndAnswer(dialog);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(1).value<Secrets>(),
             (Secrets{{storageKey, QStringLiteral("imported-secret")}}));
}

void SettingsDialogTest::canDeleteAfterKeyChange_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("canDelete");
    QTest::newRow("nothing changed") << "storageRegion"
                                     << "eu-west-2" << false;
    QTest::newRow("other field changed") << "storageRegion"
                                         << "us-east-1" << false;
    QTest::newRow("access key changed") << "storageAccessKeyId"
                                        << "AKIDNEW" << true;
    QTest::newRow("bucket changed") << "storageBucket"
                                    << "other" << true;
    QTest::newRow("only blanks added") << "storageAccessKeyId"
                                       << " AKIDOLD " << false;
}

void SettingsDialogTest::canDeleteAfterKeyChange()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(bool, canDelete);
    const auto dialog = makeDialog(sampleSettings());
    child<QLineEdit>(dialog.get(), field)->setText(value);
    QCOMPARE(dialog->gatherSettings().storage.canDelete, canDelete);
}

void SettingsDialogTest::manageLink()
{
    const auto dialog = makeDialog(sampleSettings());
    auto *storage = child<QLabel>(dialog.get(), "storageManageLink");
    auto *shortLinks = child<QLabel>(dialog.get(), "shortLinkManageLink");
    QVERIFY(!storage->isHidden());
    QCOMPARE(storage->text(),
             QStringLiteral("<a href=\"https://dashboard.example.com/s?a=1&amp;b=2\">"
                            "Manage in the Ostrane dashboard</a>"));
    QVERIFY(shortLinks->isHidden());
}

void SettingsDialogTest::domainsLoadOncePerSuccess()
{
    ShortLinkServer service(QStringLiteral("good-key"));
    QVERIFY(service.listen());
    service.setDomains({QStringLiteral("a.example.com"), QStringLiteral("b.example.com")});
    service.addFolder(7, QStringLiteral("Team"));
    storeSecret(shortLinkKey, QStringLiteral("good-key"));
    AppSettings settings;
    settings.tetherly.apiBaseUrl = service.apiBaseUrl();
    settings.tetherly.domain.clear();
    const auto dialog = makeDialog(settings);
    auto *tabs = dialog->findChild<QTabWidget *>();
    auto *status = child<QLabel>(dialog.get(), "domainStatus");

    tabs->setCurrentIndex(shortLinkTabIndex);
    QTRY_COMPARE(status->text(), QStringLiteral("The key works. 2 domains and 1 group available."));
    QCOMPARE(renderedTextColour(status).name(), statusColor(StatusSuccess).name());
    QCOMPARE(service.server().requests().size(), 2);
    auto *domain = child<QComboBox>(dialog.get(), "shortLinkDomain");
    QCOMPARE(domain->count(), 2);
    QCOMPARE(domain->currentText(), QStringLiteral("a.example.com"));
    auto *group = child<QComboBox>(dialog.get(), "shortLinkGroup");
    QCOMPARE(group->count(), 2);
    QCOMPARE(group->itemText(1), QStringLiteral("Team"));
    QCOMPARE(group->currentData().toLongLong(), 0);

    // Coming back to the tab does not load again: a load would show "Loading…" at once.
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(shortLinkTabIndex);
    QCOMPARE(status->text(), QStringLiteral("The key works. 2 domains and 1 group available."));
    // Asked for, it loads; by the time that answer is shown only its two requests came.
    child<QPushButton>(dialog.get(), "loadDomains")->click();
    QCOMPARE(status->text(), QStringLiteral("Loading…"));
    QTRY_COMPARE(status->text(), QStringLiteral("The key works. 2 domains and 1 group available."));
    QCOMPARE(service.server().requests().size(), 4);

    group->setCurrentIndex(1);
    domain->setCurrentText(QStringLiteral(" b.example.com "));
    const AppSettings gathered = dialog->gatherSettings();
    QCOMPARE(gathered.tetherly.folderId, 7);
    QCOMPARE(gathered.tetherly.domain, QStringLiteral("b.example.com"));
}

void SettingsDialogTest::unknownGroupStaysSelected()
{
    ShortLinkServer service(QStringLiteral("good-key"));
    QVERIFY(service.listen());
    service.setDomains({QStringLiteral("a.example.com")});
    service.addFolder(7, QStringLiteral("Team"));
    service.addFolder(8, QStringLiteral("Ops"));
    storeSecret(shortLinkKey, QStringLiteral("good-key"));
    AppSettings settings;
    settings.tetherly.apiBaseUrl = service.apiBaseUrl();
    settings.tetherly.domain = QStringLiteral("mine.example.com");
    settings.tetherly.folderId = 42;
    const auto dialog = makeDialog(settings);
    auto *group = child<QComboBox>(dialog.get(), "shortLinkGroup");
    QCOMPARE(group->currentText(), QStringLiteral("Group 42"));
    QCOMPARE(group->currentData().toLongLong(), 42);

    dialog->loadDomains(false);
    auto *status = child<QLabel>(dialog.get(), "domainStatus");
    QTRY_COMPARE(status->text(), QStringLiteral("The key works. 1 domain and 2 groups available."));
    QCOMPARE(group->count(), 4);
    QCOMPARE(group->currentText(), QStringLiteral("Group 42"));
    QCOMPARE(dialog->gatherSettings().tetherly.folderId, 42);
    QCOMPARE(child<QComboBox>(dialog.get(), "shortLinkDomain")->currentText(),
             QStringLiteral("mine.example.com"));
}

void SettingsDialogTest::failedQuietLoadIsRetried()
{
    ShortLinkServer service(QStringLiteral("good-key"));
    QVERIFY(service.listen());
    storeSecret(shortLinkKey, QStringLiteral("wrong-key"));
    AppSettings settings;
    settings.tetherly.apiBaseUrl = service.apiBaseUrl();
    const auto dialog = makeDialog(settings);
    auto *tabs = dialog->findChild<QTabWidget *>();
    auto *status = child<QLabel>(dialog.get(), "domainStatus");

    tabs->setCurrentIndex(shortLinkTabIndex);
    QTRY_COMPARE(service.server().requests().size(), 2);
    QTRY_COMPARE(status->text(), QString());
    tabs->setCurrentIndex(0);
    tabs->setCurrentIndex(shortLinkTabIndex);
    QTRY_COMPARE(service.server().requests().size(), 4);
    QTRY_COMPARE(status->text(), QString());
}

void SettingsDialogTest::failedLoadShowsTheReason()
{
    ShortLinkServer service(QStringLiteral("good-key"));
    QVERIFY(service.listen());
    service.setDomains({QStringLiteral("a.example.com")});
    storeSecret(shortLinkKey, QStringLiteral("wrong-key"));
    AppSettings settings;
    settings.tetherly.apiBaseUrl = service.apiBaseUrl();
    const auto dialog = makeDialog(settings);
    auto *domain = child<QComboBox>(dialog.get(), "shortLinkDomain");
    const int builtIn = domain->count();
    child<QPushButton>(dialog.get(), "loadDomains")->click();
    auto *status = child<QLabel>(dialog.get(), "domainStatus");
    QTRY_VERIFY(status->text().startsWith(QStringLiteral("Ostrane Tetherly rejected the API key")));
    QCOMPARE(renderedTextColour(status).name(), statusColor(StatusError).name());
    QCOMPARE(domain->count(), builtIn);
}

void SettingsDialogTest::loadWithoutKey()
{
    ShortLinkServer service(QStringLiteral("good-key"));
    QVERIFY(service.listen());
    AppSettings settings;
    settings.tetherly.apiBaseUrl = service.apiBaseUrl();
    const auto dialog = makeDialog(settings);
    dialog->findChild<QTabWidget *>()->setCurrentIndex(shortLinkTabIndex);
    auto *status = child<QLabel>(dialog.get(), "domainStatus");
    QCOMPARE(status->text(), QString());
    child<QPushButton>(dialog.get(), "loadDomains")->click();
    QCOMPARE(status->text(), QStringLiteral("Enter the API key first."));
    // With a key the same button loads; the service sees only that load's two requests.
    QTest::keyClicks(child<QLineEdit>(dialog.get(), shortLinkKey), QStringLiteral("good-key"));
    child<QPushButton>(dialog.get(), "loadDomains")->click();
    QTRY_VERIFY2(status->text().startsWith(QStringLiteral("The key works")),
                 qPrintable(status->text()));
    QCOMPARE(service.server().requests().size(), 2);
}

void SettingsDialogTest::connectionTestSuggestsVirtualHost()
{
    FaultServer server;
    QVERIFY(server.listen());
    QMap<QString, QByteArray> objects;
    server.setHandler([&objects](const FaultServer::Request &request) {
        return virtualHostStore(objects, request);
    });
    test::SwiftNetworkAccessManager network;
    AppSettings settings;
    settings.storage.endpoint = QStringLiteral("http://localhost:%1").arg(server.port());
    settings.storage.bucket = QStringLiteral("bucket");
    settings.storage.accessKeyId = QStringLiteral("AKID");
    settings.storage.publicBaseUrl.clear();
    SettingsDialog dialog(settings, m_store.get(), {}, &network);
    auto *secret = child<QLineEdit>(&dialog, storageKey);
    QTRY_VERIFY_WITH_TIMEOUT(secret->isEnabled(), keychainTimeoutMs);
    QTest::keyClicks(secret, QStringLiteral("secret"));

    auto *result = child<QLabel>(&dialog, "testResult");
    child<QPushButton>(&dialog, "testConnection")->click();
    const QString expected = QStringLiteral("http://bucket.localhost:%1").arg(server.port());
    QTRY_VERIFY_WITH_TIMEOUT(result->text().endsWith(QStringLiteral("Save to keep it.")), 30000);
    QVERIFY2(result->text().contains(expected), qPrintable(result->text()));
    QCOMPARE(child<QLineEdit>(&dialog, "storagePublicBaseUrl")->text(), expected);
    QCOMPARE(renderedTextColour(result).name(), statusColor(StatusSuccess).name());
    // The typed secret signed the upload, and the test file was cleaned up.
    QVERIFY(server.requests().first().header("authorization").contains("Credential=AKID/"));
    QVERIFY(objects.isEmpty());
    QCOMPARE(dialog.gatherSettings().storage.publicBaseUrl, expected);
}

void SettingsDialogTest::showImportedSetup()
{
    AppSettings settings = sampleSettings();
    settings.uploadAfterCapture = false;
    const auto dialog = makeDialog(settings);
    child<QLabel>(dialog.get(), "testResult")->setText(QStringLiteral("old result"));

    AppSettings imported;
    imported.uploadAfterCapture = true;
    imported.storage.endpoint = QStringLiteral("https://stowbox.ostrane.example");
    imported.storage.region = QStringLiteral("auto");
    imported.storage.bucket = QStringLiteral("team-shots");
    imported.storage.accessKeyId = QStringLiteral("AKIDIMPORTED");
    imported.storage.publicBaseUrl = QStringLiteral("https://cdn.example.com");
    imported.storage.pathTemplate = QStringLiteral("imported/");
    imported.storage.addressing = QStringLiteral("path");
    imported.storage.canDelete = false;
    imported.storage.manageUrl = QStringLiteral("https://dashboard.example.com/b/1");
    imported.tetherly.enabled = true;
    imported.tetherly.domain = QStringLiteral("ttr.example.com");
    imported.tetherly.apiBaseUrl = QStringLiteral("https://tetherly.ostrane.example/api");
    imported.tetherly.folderId = 99;
    imported.tetherly.manageUrl = QStringLiteral("https://dashboard.example.com/t");
    dialog->showImportedSetup(imported, {{storageKey, QStringLiteral("s3-secret")},
                                         {shortLinkKey, QStringLiteral("api-key")}});

    QCOMPARE(child<QLabel>(dialog.get(), "testResult")->text(), QString());
    QVERIFY(child<QCheckBox>(dialog.get(), "uploadAfterCapture")->isChecked());
    QVERIFY(!child<QLabel>(dialog.get(), "shortLinkManageLink")->isHidden());
    auto *group = child<QComboBox>(dialog.get(), "shortLinkGroup");
    QCOMPARE(group->count(), 2);
    QCOMPARE(group->currentText(), QStringLiteral("Group 99"));

    QSignalSpy saved(dialog.get(), &SettingsDialog::saved);
    acceptAndAnswer(*dialog);
    QCOMPARE(saved.count(), 1);
    const auto result = saved.at(0).at(0).value<AppSettings>();
    StorageSettings expectedStorage = imported.storage;
    expectedStorage.pathTemplate = settings.storage.pathTemplate; // the folder is kept
    QCOMPARE(result.storage, expectedStorage);
    TetherlySettings expectedShortLinks = imported.tetherly;
    QCOMPARE(result.tetherly, expectedShortLinks);
    QVERIFY(result.uploadAfterCapture);
    QCOMPARE(saved.at(0).at(1).value<Secrets>(),
             (Secrets{{storageKey, QStringLiteral("s3-secret")},
                      {shortLinkKey, QStringLiteral("api-key")}}));
}

QTEST_MAIN(SettingsDialogTest)
#include "tst_SettingsDialog.moc"
