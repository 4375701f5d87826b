#include "core/Appearance.h"
#include "core/PlatformInfo.h"
#include "core/ProductConstants.h"
#include "settings/AppSettings.h"
#include "setup/SetupImportDialog.h"
#include "share/StorageTest.h"
#include "shell/OnboardingWizard.h"
#include "support/NextModal.h"
#include "support/RenderedText.h"
#include "support/SetupFixtures.h"
#include "support/ShortLinkServer.h"
#include "support/SwiftServer.h"

#include <functional>
#include <memory>

using namespace capturo;
using capturo::test::FaultServer;
using capturo::test::ShortLinkServer;

using capturo::test::buttonWithText;
using capturo::test::onNextModal;

namespace {

constexpr char storageSecret[] = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
constexpr char linkToken[] = "tly_0123456789abcdef";
const QString secretName = QStringLiteral("stowbox/secret-access-key");
const QString apiKeyName = QStringLiteral("tetherly/api-key");

QJsonObject storageSection()
{
    return {{QStringLiteral("endpoint"), QStringLiteral("https://s.ostrane.example")},
            {QStringLiteral("region"), QStringLiteral("eu-central-2")},
            {QStringLiteral("bucket"), QStringLiteral("team-shots")},
            {QStringLiteral("accessKeyId"), QStringLiteral("AKIDEXAMPLE")},
            {QStringLiteral("secretAccessKey"), QLatin1String(storageSecret)},
            {QStringLiteral("addressing"), QStringLiteral("virtual-host")},
            {QStringLiteral("publicUrl"), QStringLiteral("https://shots.ostrane.example")}};
}

QJsonObject tetherlySection()
{
    return {{QStringLiteral("token"), QLatin1String(linkToken)},
            {QStringLiteral("domain"), QStringLiteral("team.ostrane.example")}};
}

QByteArray setupFile(bool storage, bool tetherly, int version = 1)
{
    QJsonObject root = capturo::test::setupFileObject(
        storage ? QJsonValue(storageSection()) : QJsonValue(QJsonValue::Undefined),
        tetherly ? QJsonValue(tetherlySection()) : QJsonValue(QJsonValue::Undefined));
    root.insert(QStringLiteral("version"), version);
    root.insert(QStringLiteral("name"), QStringLiteral("Team"));
    return QJsonDocument(root).toJson();
}

void acceptReview()
{
    onNextModal<SetupImportDialog>([](SetupImportDialog *dialog) { dialog->accept(); });
}

// The colour a status line should be drawn in: its status kind's, or for -1 ordinary text.
QString colourOf(const QWidget *label, int kind)
{
    return (kind < 0 ? capturo::test::plainTextColour(label) : statusColor(kind)).name();
}

QString shownColour(QWidget *label)
{
    return capturo::test::renderedTextColour(label).name();
}

QStringList comboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

struct Completion
{
    int calls = 0;
    AppSettings settings;
    QHash<QString, QString> secrets;
};

} // namespace

class OnboardingWizardTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    capturo::test::SwiftNetworkAccessManager m_network;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(bytes);
        return path;
    }

    OnboardingWizard *makeWizard(const AppSettings &settings = AppSettings(),
                                 bool hotkeysAvailable = true)
    {
        auto *wizard = new OnboardingWizard(settings, QStringLiteral("X11 (XGrabKey)"),
                                            hotkeysAvailable, &m_network);
        wizard->show();
        return wizard;
    }

    static void connectCompletion(OnboardingWizard *wizard, Completion *completion)
    {
        QObject::connect(
            wizard, &OnboardingWizard::completed, wizard,
            [completion](const AppSettings &settings, const QHash<QString, QString> &secrets) {
                ++completion->calls;
                completion->settings = settings;
                completion->secrets = secrets;
            });
    }

    static void goTo(OnboardingWizard *wizard, int page)
    {
        for (int step = 0; step < 5 && wizard->currentId() != page; ++step)
            wizard->next();
        QCOMPARE(wizard->currentId(), page);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Offscreen has no platform file dialog; Qt's own widget dialog is a modal the test
        // can reach.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    }

    void window()
    {
        QPointer<OnboardingWizard> wizard = makeWizard();
        QCOMPARE(wizard->windowTitle(), QStringLiteral("Welcome to Capturo"));
        QVERIFY(!wizard->windowIcon().isNull());
        QCOMPARE(wizard->wizardStyle(), QWizard::ModernStyle);
        QVERIFY(wizard->testOption(QWizard::NoBackButtonOnStartPage));
        QVERIFY(wizard->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(wizard->minimumSize(), QSize(620, 520));
        QCOMPARE(wizard->pixmap(QWizard::LogoPixmap).deviceIndependentSize(), QSizeF(48, 48));
        QCOMPARE(wizard->pageIds(), (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(wizard->currentId(), 0);

        const QStringList titles{QStringLiteral("Capture, annotate and share"),
                                 QStringLiteral("Connect to Ostrane"),
                                 QStringLiteral("Ostrane Stowbox"),
                                 QStringLiteral("Ostrane Tetherly"), QStringLiteral("All set")};
        for (int id = 0; id < 5; ++id)
            QCOMPARE(wizard->page(id)->title(), titles.at(id));
        QCOMPARE(wizard->page(2)->subTitle(),
                 QStringLiteral("Where your screenshots are uploaded. Leave it empty to only "
                                "save and copy them."));

        // The page buttons must never take Enter away from the wizard's Next and Finish.
        for (QPushButton *button : {wizard->chooseFileButton(), wizard->testConnectionButton(),
                                    wizard->loadDomainsButton()}) {
            QVERIFY(!button->autoDefault());
        }
        for (QLabel *status : {wizard->setupStatusLabel(), wizard->storageStatusLabel(),
                               wizard->domainStatusLabel()}) {
            QVERIFY(status->text().isEmpty());
            QVERIFY(status->wordWrap());
            QVERIFY(status->textInteractionFlags() & Qt::TextSelectableByMouse);
        }
        QCOMPARE(wizard->setupStatusLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(wizard->introLabel()->textFormat(), Qt::RichText);
        QVERIFY(wizard->introLabel()->openExternalLinks());

        // Every dashboard link points at the maker's dashboard.
        int links = 0;
        const QList<QLabel *> labels = wizard->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (!label->text().contains(QLatin1String("<a href")))
                continue;
            ++links;
            QVERIFY(label->openExternalLinks());
            QVERIFY(label->text().contains(QStringLiteral("<a href=\"%1\">Ostrane dashboard</a>")
                                               .arg(QLatin1String(product::dashboardUrl))));
        }
        QCOMPARE(links, 3);

        QSignalSpy rejected(wizard.data(), &QDialog::rejected);
        wizard->reject();
        QCOMPARE(rejected.count(), 1);
        QTRY_VERIFY(wizard.isNull());
    }

    // Cancel keeps the settings as they were, but never an after-capture upload with nowhere
    // to upload to, and never what a setup file or the pages brought in.
    void cancel_data()
    {
        QTest::addColumn<QString>("bucketBefore");
        QTest::addColumn<bool>("importFile");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("copy");
        QTest::newRow("no storage") << QString() << false << false << true;
        QTest::newRow("setup file chosen") << QString() << true << false << true;
        QTest::newRow("storage set up before")
            << QStringLiteral("team-shots") << false << true << false;
    }

    void cancel()
    {
        QFETCH(QString, bucketBefore);
        QFETCH(bool, importFile);
        QFETCH(bool, upload);
        QFETCH(bool, copy);
        AppSettings before;
        before.storage.bucket = bucketBefore;
        QVERIFY(before.uploadAfterCapture);
        QVERIFY(!before.copyImageToClipboard);
        QPointer<OnboardingWizard> wizard = makeWizard(before);
        Completion completion;
        connectCompletion(wizard, &completion);
        if (importFile) {
            const QString path =
                writeFile(QStringLiteral("cancelled.capturo"), setupFile(true, true));
            acceptReview();
            wizard->importFile(path);
            QVERIFY(wizard->storageConfigured());
        }
        if (!importFile) {
            goTo(wizard, 2);
            wizard->secretAccessKeyEdit()->setText(QStringLiteral("typed"));
        }
        wizard->button(QWizard::CancelButton)->click();

        QCOMPARE(completion.calls, 1);
        QVERIFY(completion.secrets.isEmpty());
        const AppSettings &after = completion.settings;
        QCOMPARE(after.uploadAfterCapture, upload);
        QCOMPARE(after.copyImageToClipboard, copy);
        QVERIFY(after.onboardingDone);
        AppSettings rest = after;
        rest.uploadAfterCapture = before.uploadAfterCapture;
        rest.copyImageToClipboard = before.copyImageToClipboard;
        rest.onboardingDone = before.onboardingDone;
        QVERIFY(rest == before);
        QTRY_VERIFY(wizard.isNull());
    }

    void introText_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QKeySequence>("region");
        QTest::addColumn<QString>("expected");

        const QString tail = QStringLiteral(
            "<p>You can also capture from the tray icon menu or the Capturo window.</p><p>Drag to "
            "select an area, draw on it with the toolbar, then press <b>Enter</b>.</p>");
        const AppSettings defaults;
        const QString window =
            defaults.hotkeys.value(CaptureMode::Window).toString(QKeySequence::NativeText);
        const QString screen =
            defaults.hotkeys.value(CaptureMode::Screen).toString(QKeySequence::NativeText);
        const QString keys = QStringLiteral(
            "<p>Press <b>%1</b> to capture a region, <b>%2</b> for a window and <b>%3</b> for the "
            "whole screen. Change the keys under Settings › Hotkeys.</p>");

        const QString custom = keys.arg(
            QKeySequence(QStringLiteral("Ctrl+Shift+4")).toString(QKeySequence::NativeText), window,
            screen);
        QTest::newRow("hotkeys") << true << QKeySequence(QStringLiteral("Ctrl+Shift+4"))
                                 << QString(custom + tail);
        QTest::newRow("mode without a key")
            << true << QKeySequence()
            << QString(keys.arg(QStringLiteral("no key"), window, screen) + tail);
        const QString bind =
            QStringLiteral("<p>This desktop doesn't let apps register global hotkeys. Bind keys to "
                           "these commands in your desktop's keyboard settings:</p><pre>%1 capture "
                           "region\n%1 capture window\n%1 capture screen</pre>")
                .arg(commandName().toHtmlEscaped());
        QTest::newRow("no global hotkeys") << false << QKeySequence() << QString(bind + tail);
    }

    void introText()
    {
        QFETCH(bool, available);
        QFETCH(QKeySequence, region);
        QFETCH(QString, expected);
        AppSettings settings;
        settings.hotkeys[CaptureMode::Region] = region;
        std::unique_ptr<OnboardingWizard> wizard(
            new OnboardingWizard(settings, QStringLiteral("none"), available, &m_network));
        QCOMPARE(wizard->introLabel()->text(), expected);
        // Linux has no per-application screen permission, so no request is offered.
        QCOMPARE(wizard->findChild<QPushButton *>(QStringLiteral("askPermission")) != nullptr,
                 !screenRecordingPermitted());
    }

    void initialFields_data()
    {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no domain yet")
            << QString() << QString::fromLatin1(product::builtInShortLinkDomains[0]);
        QTest::newRow("own domain")
            << QStringLiteral("l.team.example") << QStringLiteral("l.team.example");
    }

    void initialFields()
    {
        QFETCH(QString, domain);
        QFETCH(QString, shown);
        AppSettings settings;
        settings.storage.bucket = QStringLiteral("shots");
        settings.storage.accessKeyId = QStringLiteral("AKID");
        settings.storage.endpoint = QStringLiteral("https://s3.team.example");
        settings.storage.region = QStringLiteral("eu-west-3");
        settings.storage.publicBaseUrl = QStringLiteral("https://i.team.example");
        settings.tetherly.domain = domain;
        settings.checkForUpdates = false;
        std::unique_ptr<OnboardingWizard> wizard(
            new OnboardingWizard(settings, QStringLiteral("none"), true, &m_network));

        QCOMPARE(wizard->bucketEdit()->text(), settings.storage.bucket);
        QCOMPARE(wizard->accessKeyIdEdit()->text(), settings.storage.accessKeyId);
        QCOMPARE(wizard->endpointEdit()->text(), settings.storage.endpoint);
        QCOMPARE(wizard->regionEdit()->text(), settings.storage.region);
        QCOMPARE(wizard->customDomainEdit()->text(), settings.storage.publicBaseUrl);
        QVERIFY(wizard->customDomainEdit()->placeholderText().startsWith(
            QLatin1String("Optional, e.g. https://")));
        QVERIFY(wizard->secretAccessKeyEdit()->text().isEmpty());
        QCOMPARE(wizard->secretAccessKeyEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(wizard->apiKeyEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(wizard->apiKeyEdit()->placeholderText().endsWith(QChar(0x2026)));

        QVERIFY(wizard->domainBox()->isEditable());
        QCOMPARE(comboItems(wizard->domainBox()),
                 (QStringList{QString::fromLatin1(product::builtInShortLinkDomains[0]),
                              QString::fromLatin1(product::builtInShortLinkDomains[1])}));
        QCOMPARE(wizard->domainBox()->currentText(), shown);

        QVERIFY(wizard->startAtLoginBox()->isChecked());
        // Without a way to reach the start-up list the option is not offered.
        QVERIFY(wizard->startAtLoginBox()->isHidden());
        QVERIFY(!wizard->updatesBox()->isChecked());
        QCOMPARE(wizard->updatesBox()->isHidden(), packagingKind() == PackagingKind::Flatpak);
    }

    void pageOrder_data()
    {
        QTest::addColumn<bool>("storage");
        QTest::addColumn<bool>("tetherly");
        QTest::addColumn<QList<int>>("pages");
        QTest::newRow("no file") << false << false << QList<int>{1, 2, 3, 4};
        QTest::newRow("both parts") << true << true << QList<int>{1, 4};
        QTest::newRow("short links only") << false << true << QList<int>{1, 2, 4};
        QTest::newRow("storage only") << true << false << QList<int>{1, 3, 4};
    }

    void pageOrder()
    {
        QFETCH(bool, storage);
        QFETCH(bool, tetherly);
        QFETCH(QList<int>, pages);
        QPointer<OnboardingWizard> wizard = makeWizard();
        if (storage || tetherly) {
            const QString path =
                writeFile(QStringLiteral("order.capturo"), setupFile(storage, tetherly));
            acceptReview();
            // A file handed over on the first page moves the wizard on to the setup-file page.
            wizard->importFile(path);
            QCOMPARE(wizard->storageConfigured(), storage);
            QCOMPARE(wizard->tetherlyConfigured(), tetherly);
        } else {
            wizard->next();
        }
        QList<int> visited{wizard->currentId()};
        while (wizard->nextId() != -1) {
            wizard->next();
            visited.append(wizard->currentId());
        }
        QCOMPARE(visited, pages);
        QVERIFY(wizard->button(QWizard::FinishButton)->isVisible());
        delete wizard;
    }

    void focusFollowsPage()
    {
        QPointer<OnboardingWizard> wizard = makeWizard();
        wizard->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(wizard));
        goTo(wizard, 2);
        QCOMPARE(QApplication::focusWidget(), wizard->bucketEdit());
        wizard->next();
        QCOMPARE(QApplication::focusWidget(), wizard->apiKeyEdit());
        delete wizard;
    }

    void importFillsPages_data()
    {
        QTest::addColumn<bool>("storage");
        QTest::addColumn<bool>("tetherly");
        QTest::addColumn<QString>("status");
        QTest::newRow("both") << true << true
                              << QStringLiteral("Stowbox and Tetherly are set up. Choose Next "
                                                "to continue.");
        QTest::newRow("storage only")
            << true << false
            << QStringLiteral("Stowbox is set up. Next, you can add Tetherly for short links. "
                              "Choose Next to continue.");
        QTest::newRow("short links only")
            << false << true
            << QStringLiteral("Tetherly is set up. Next, add the Stowbox bucket your "
                              "screenshots are uploaded to. Choose Next to continue.");
    }

    void importFillsPages()
    {
        QFETCH(bool, storage);
        QFETCH(bool, tetherly);
        QFETCH(QString, status);
        AppSettings before;
        before.storage.bucket = QStringLiteral("old-bucket");
        before.tetherly.domain = QStringLiteral("old.example");
        QPointer<OnboardingWizard> wizard = makeWizard(before);
        wizard->next();
        const QString path =
            writeFile(QStringLiteral("fill.capturo"), setupFile(storage, tetherly));
        acceptReview();
        wizard->importFile(path);

        QCOMPARE(wizard->currentId(), 1);
        QCOMPARE(wizard->pendingSetupFile(), path);
        QCOMPARE(wizard->setupStatusLabel()->text(), status);
        QCOMPARE(shownColour(wizard->setupStatusLabel()),
                 colourOf(wizard->setupStatusLabel(), StatusSuccess));
        if (storage) {
            QCOMPARE(wizard->endpointEdit()->text(), QStringLiteral("https://s.ostrane.example"));
            QCOMPARE(wizard->regionEdit()->text(), QStringLiteral("eu-central-2"));
            QCOMPARE(wizard->bucketEdit()->text(), QStringLiteral("team-shots"));
            QCOMPARE(wizard->accessKeyIdEdit()->text(), QStringLiteral("AKIDEXAMPLE"));
            QCOMPARE(wizard->secretAccessKeyEdit()->text(), QLatin1String(storageSecret));
            QCOMPARE(wizard->customDomainEdit()->text(),
                     QStringLiteral("https://shots.ostrane.example"));
            QCOMPARE(wizard->settings().storage.addressing, QStringLiteral("virtual-host"));
        } else {
            QCOMPARE(wizard->bucketEdit()->text(), QStringLiteral("old-bucket"));
            QVERIFY(wizard->secretAccessKeyEdit()->text().isEmpty());
        }
        if (tetherly) {
            QCOMPARE(wizard->apiKeyEdit()->text(), QLatin1String(linkToken));
            QCOMPARE(wizard->domainBox()->currentText(), QStringLiteral("team.ostrane.example"));
        } else {
            QVERIFY(wizard->apiKeyEdit()->text().isEmpty());
            QCOMPARE(wizard->domainBox()->currentText(), QStringLiteral("old.example"));
        }
        delete wizard;
    }

    void laterFileKeepsEarlierPart()
    {
        QPointer<OnboardingWizard> wizard = makeWizard();
        acceptReview();
        wizard->importFile(writeFile(QStringLiteral("a.capturo"), setupFile(true, false)));
        const QString second = writeFile(QStringLiteral("b.capturo"), setupFile(false, true));
        acceptReview();
        wizard->importFile(second);
        QVERIFY(wizard->storageConfigured());
        QVERIFY(wizard->tetherlyConfigured());
        QCOMPARE(wizard->pendingSetupFile(), second);
        QCOMPARE(wizard->setupStatusLabel()->text(),
                 QStringLiteral("Stowbox and Tetherly are set up. Choose Next to continue."));
        QCOMPARE(wizard->nextId(), 4);
        delete wizard;
    }

    void refusedReviewChangesNothing()
    {
        QPointer<OnboardingWizard> wizard = makeWizard();
        onNextModal<SetupImportDialog>([](SetupImportDialog *dialog) { dialog->reject(); });
        wizard->importFile(writeFile(QStringLiteral("no.capturo"), setupFile(true, true)));
        // Moving on from the first page happens before the review.
        QCOMPARE(wizard->currentId(), 1);
        QVERIFY(!wizard->storageConfigured());
        QVERIFY(!wizard->tetherlyConfigured());
        QVERIFY(wizard->pendingSetupFile().isEmpty());
        QVERIFY(wizard->secretAccessKeyEdit()->text().isEmpty());
        QVERIFY(wizard->setupStatusLabel()->text().isEmpty());
        QCOMPARE(wizard->nextId(), 2);
        delete wizard;
    }

    void chooseButtonCancelled()
    {
        QPointer<OnboardingWizard> wizard = makeWizard();
        wizard->next();
        bool asked = false;
        onNextModal<QFileDialog>([&asked](QFileDialog *dialog) {
            asked = true;
            dialog->reject();
        });
        wizard->chooseFileButton()->click();
        QVERIFY(asked);
        QVERIFY(wizard->pendingSetupFile().isEmpty());
        QVERIFY(wizard->setupStatusLabel()->text().isEmpty());
        delete wizard;
    }

    void newerFileOffersUpdateCheck()
    {
        QPointer<OnboardingWizard> wizard = makeWizard();
        QSignalSpy updates(wizard.data(), &OnboardingWizard::checkForUpdatesRequested);
        bool offered = false;
        onNextModal<QMessageBox>([&offered](QMessageBox *box) {
            QAbstractButton *update = buttonWithText(box, QStringLiteral("Check for Updates"));
            offered = update != nullptr;
            if (update)
                update->click();
            else
                box->reject();
        });
        wizard->importFile(writeFile(QStringLiteral("new.capturo"), setupFile(true, true, 99)));
        QVERIFY(offered);
        QCOMPARE(updates.count(), 1);
        QVERIFY(!wizard->storageConfigured());
        QVERIFY(wizard->pendingSetupFile().isEmpty());
        delete wizard;
    }

    void summary_data()
    {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("keyId");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("expected");

        const QString saved = QStringLiteral("<p>Captures will be saved and copied to your "
                                             "clipboard. Set up uploading any time under "
                                             "Settings.</p>");
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "" << saved;
        QTest::newRow("no key id, spaces") << "shots"
                                           << "   "
                                           << "s3cret"
                                           << ""
                                           << "" << saved;
        QTest::newRow("no secret") << "shots"
                                   << "AKID"
                                   << " "
                                   << "tly_x"
                                   << "" << saved;
        QTest::newRow("direct links")
            << "shots"
            << "AKID"
            << "s3cret"
            << "  "
            << "go.example"
            << QStringLiteral("<p>Captures will be uploaded and their direct link copied to your "
                              "clipboard.</p>");
        QTest::newRow("short links")
            << "shots"
            << "AKID"
            << "s3cret"
            << "tly_x"
            << "  <b>l.example</b> "
            << QStringLiteral("<p>Captures will be uploaded and a short link on "
                              "&lt;b&gt;l.example&lt;/b&gt; copied to your clipboard.</p>");
    }

    void summary()
    {
        QFETCH(QString, bucket);
        QFETCH(QString, keyId);
        QFETCH(QString, secret);
        QFETCH(QString, apiKey);
        QFETCH(QString, domain);
        QFETCH(QString, expected);
        QPointer<OnboardingWizard> wizard = makeWizard();
        goTo(wizard, 2);
        wizard->bucketEdit()->setText(bucket);
        wizard->accessKeyIdEdit()->setText(keyId);
        wizard->secretAccessKeyEdit()->setText(secret);
        wizard->next();
        wizard->apiKeyEdit()->setText(apiKey);
        wizard->domainBox()->setCurrentText(domain);
        wizard->next();
        QCOMPARE(wizard->currentId(), 4);
        QCOMPARE(wizard->summaryLabel()->text(), expected);
        // Going back and changing a field is reflected when the page shows again.
        wizard->back();
        wizard->back();
        wizard->bucketEdit()->clear();
        wizard->next();
        wizard->next();
        QCOMPARE(wizard->summaryLabel()->text(),
                 QStringLiteral("<p>Captures will be saved and copied to your clipboard. Set up "
                                "uploading any time under Settings.</p>"));
        delete wizard;
    }

    void finish_data()
    {
        QTest::addColumn<QString>("bucket");
        QTest::addColumn<QString>("keyId");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<bool>("copyBefore");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("shortLinks");
        QTest::addColumn<QStringList>("secretKeys");

        QTest::newRow("nothing filled in")
            << ""
            << ""
            << ""
            << "" << false << false << true << false << QStringList();
        QTest::newRow("only spaces") << "  "
                                     << " "
                                     << "   "
                                     << "  " << false << false << true << false << QStringList();
        QTest::newRow("bucket and secret without key id")
            << "shots"
            << ""
            << "s3cret"
            << "" << false << true << false << false << QStringList{secretName};
        QTest::newRow("bucket without secret")
            << "shots"
            << "AKID"
            << ""
            << "tly_k" << false << false << true << true << QStringList{apiKeyName};
        QTest::newRow("everything")
            << " shots "
            << " AKID "
            << " s3cret "
            << " tly_k " << false << true << false << true << QStringList{secretName, apiKeyName};
        QTest::newRow("copying stays on")
            << "shots"
            << "AKID"
            << "s3cret"
            << "" << true << true << true << false << QStringList{secretName};
    }

    void finish()
    {
        QFETCH(QString, bucket);
        QFETCH(QString, keyId);
        QFETCH(QString, secret);
        QFETCH(QString, apiKey);
        QFETCH(bool, copyBefore);
        QFETCH(bool, upload);
        QFETCH(bool, copy);
        QFETCH(bool, shortLinks);
        QFETCH(QStringList, secretKeys);

        AppSettings before;
        before.copyImageToClipboard = copyBefore;
        before.uploadAfterCapture = !upload;
        before.tetherly.enabled = !shortLinks;
        QPointer<OnboardingWizard> wizard = makeWizard(before);
        Completion completion;
        connectCompletion(wizard, &completion);
        QSignalSpy accepted(wizard.data(), &QDialog::accepted);

        goTo(wizard, 2);
        wizard->bucketEdit()->setText(bucket);
        wizard->accessKeyIdEdit()->setText(keyId);
        wizard->secretAccessKeyEdit()->setText(secret);
        wizard->endpointEdit()->setText(QStringLiteral("  https://s3.team.example  "));
        wizard->regionEdit()->setText(QStringLiteral(" eu-west-3"));
        wizard->customDomainEdit()->setText(QStringLiteral("https://i.team.example "));
        wizard->next();
        wizard->apiKeyEdit()->setText(apiKey);
        wizard->domainBox()->setCurrentText(QStringLiteral(" l.team.example "));
        wizard->next();
        wizard->updatesBox()->setChecked(false);
        wizard->button(QWizard::FinishButton)->click();

        QCOMPARE(completion.calls, 1);
        QCOMPARE(accepted.count(), 1);
        const AppSettings &after = completion.settings;
        QCOMPARE(after.storage.bucket, bucket.trimmed());
        QCOMPARE(after.storage.accessKeyId, keyId.trimmed());
        QCOMPARE(after.storage.endpoint, QStringLiteral("https://s3.team.example"));
        QCOMPARE(after.storage.region, QStringLiteral("eu-west-3"));
        QCOMPARE(after.storage.publicBaseUrl, QStringLiteral("https://i.team.example"));
        QCOMPARE(after.tetherly.domain, QStringLiteral("l.team.example"));
        QCOMPARE(after.uploadAfterCapture, upload);
        QCOMPARE(after.copyImageToClipboard, copy);
        QCOMPARE(after.tetherly.enabled, shortLinks);
        QVERIFY(!after.checkForUpdates);
        QVERIFY(after.onboardingDone);

        QStringList keys = completion.secrets.keys();
        keys.sort();
        QCOMPARE(keys, secretKeys);
        if (completion.secrets.contains(secretName))
            QCOMPARE(completion.secrets.value(secretName), secret.trimmed());
        if (completion.secrets.contains(apiKeyName))
            QCOMPARE(completion.secrets.value(apiKeyName), apiKey.trimmed());

        // Everything not on the pages comes through unchanged.
        AppSettings rest = after;
        rest.storage = before.storage;
        rest.tetherly = before.tetherly;
        rest.uploadAfterCapture = before.uploadAfterCapture;
        rest.copyImageToClipboard = before.copyImageToClipboard;
        rest.checkForUpdates = before.checkForUpdates;
        rest.onboardingDone = before.onboardingDone;
        QVERIFY(rest == before);
        QTRY_VERIFY(wizard.isNull());
    }

    void finishAfterSetupFile_data()
    {
        QTest::addColumn<bool>("deleteFile");
        QTest::newRow("delete") << true;
        QTest::newRow("keep") << false;
    }

    void finishAfterSetupFile()
    {
        QFETCH(bool, deleteFile);
        QPointer<OnboardingWizard> wizard = makeWizard();
        Completion completion;
        connectCompletion(wizard, &completion);
        const QString path = writeFile(QStringLiteral("finish.capturo"), setupFile(true, true));
        acceptReview();
        wizard->importFile(path);
        wizard->next();
        QCOMPARE(wizard->currentId(), 4);
        QCOMPARE(wizard->summaryLabel()->text(),
                 QStringLiteral("<p>Captures will be uploaded and a short link on "
                                "team.ostrane.example copied to your clipboard.</p>"));

        int completedWhenAsked = -1;
        onNextModal<QMessageBox>([&](QMessageBox *box) {
            completedWhenAsked = completion.calls;
            QCOMPARE(box->windowTitle(), QStringLiteral("Delete the Setup File?"));
            QAbstractButton *choice = buttonWithText(box, deleteFile ? QStringLiteral("Delete File")
                                                                     : QStringLiteral("Keep"));
            if (choice)
                choice->click();
            else
                box->reject();
        });
        wizard->button(QWizard::FinishButton)->click();
        // The settings are handed over before the question, so keeping the file loses nothing.
        QCOMPARE(completedWhenAsked, 1);
        QCOMPARE(QFileInfo::exists(path), !deleteFile);

        const AppSettings &after = completion.settings;
        QCOMPARE(after.storage.addressing, QStringLiteral("virtual-host"));
        QCOMPARE(after.storage.bucket, QStringLiteral("team-shots"));
        QCOMPARE(after.tetherly.domain, QStringLiteral("team.ostrane.example"));
        QVERIFY(after.uploadAfterCapture);
        QVERIFY(after.tetherly.enabled);
        QCOMPARE(completion.secrets.value(secretName), QLatin1String(storageSecret));
        QCOMPARE(completion.secrets.value(apiKeyName), QLatin1String(linkToken));
        QTRY_VERIFY(wizard.isNull());
    }

    void startAtLogin_data()
    {
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("untick");
        QTest::addColumn<QList<bool>>("writes");
        QTest::newRow("off, untouched") << false << false << QList<bool>{true};
        QTest::newRow("on, untouched") << true << false << QList<bool>{};
        QTest::newRow("on, unticked") << true << true << QList<bool>{false};
        QTest::newRow("off, unticked") << false << true << QList<bool>{};
    }

    void startAtLogin()
    {
        QFETCH(bool, enabledBefore);
        QFETCH(bool, untick);
        QFETCH(QList<bool>, writes);
        QPointer<OnboardingWizard> wizard = makeWizard();
        QList<bool> written;
        wizard->setStartAtLogin({[enabledBefore] { return enabledBefore; },
                                 [&written](bool enabled, QString *) {
                                     written.append(enabled);
                                     return true;
                                 }});
        QVERIFY(!wizard->startAtLoginBox()->isHidden());
        QVERIFY(wizard->startAtLoginBox()->isChecked());
        goTo(wizard, 4);
        if (untick)
            wizard->startAtLoginBox()->setChecked(false);
        Completion completion;
        connectCompletion(wizard, &completion);
        wizard->button(QWizard::FinishButton)->click();
        QCOMPARE(written, writes);
        QCOMPARE(completion.calls, 1);
        QTRY_VERIFY(wizard.isNull());
    }

    void startAtLoginRefused()
    {
        QPointer<OnboardingWizard> wizard = makeWizard();
        wizard->setStartAtLogin({[] { return false; },
                                 [](bool, QString *error) {
                                     *error = QStringLiteral("The autostart folder is read-only.");
                                     return false;
                                 }});
        Completion completion;
        connectCompletion(wizard, &completion);
        goTo(wizard, 4);
        QString title;
        QString text;
        onNextModal<QMessageBox>([&](QMessageBox *box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        wizard->button(QWizard::FinishButton)->click();
        QCOMPARE(title, QStringLiteral("Start at Login"));
        QCOMPARE(text, QStringLiteral("The autostart folder is read-only."));
        // The rest of the choices still count.
        QCOMPARE(completion.calls, 1);
        QVERIFY(completion.settings.onboardingDone);
        QTRY_VERIFY(wizard.isNull());
    }

    void loadDomains_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("domains");
        QTest::addColumn<QString>("shownBefore");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("statusKind");

        const QStringList two{QStringLiteral("a.team.example"), QStringLiteral("b.team.example")};
        QTest::newRow("shown domain listed")
            << "tly_good" << two << "b.team.example" << two << "b.team.example"
            << "The key works." << -1;
        QTest::newRow("shown domain not listed")
            << "tly_good" << two << "other.example" << two << "a.team.example"
            << "The key works." << -1;
        QTest::newRow("case counts")
            << "tly_good" << two << "B.team.example" << two << "a.team.example"
            << "The key works." << -1;
        QTest::newRow("empty list keeps text")
            << "  tly_good  " << QStringList() << "mine.example" << QStringList() << "mine.example"
            << "The key works." << -1;
        const QStringList builtIn{QString::fromLatin1(product::builtInShortLinkDomains[0]),
                                  QString::fromLatin1(product::builtInShortLinkDomains[1])};
        QTest::newRow("wrong key")
            << "tly_bad" << two << "mine.example" << builtIn << "mine.example"
            << "Ostrane Tetherly rejected the API key. It may be missing, mistyped or revoked."
            << int(StatusError);
    }

    void loadDomains()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, domains);
        QFETCH(QString, shownBefore);
        QFETCH(QStringList, items);
        QFETCH(QString, shownAfter);
        QFETCH(QString, status);
        QFETCH(int, statusKind);

        ShortLinkServer service(QStringLiteral("tly_good"));
        QVERIFY(service.listen());
        service.setDomains(domains);
        AppSettings settings;
        settings.tetherly.apiBaseUrl = service.apiBaseUrl();
        QPointer<OnboardingWizard> wizard = makeWizard(settings);
        goTo(wizard, 3);
        wizard->apiKeyEdit()->setText(key);
        wizard->domainBox()->setCurrentText(shownBefore);
        wizard->loadDomainsButton()->click();
        QCOMPARE(wizard->domainStatusLabel()->text(), QStringLiteral("Loading…"));
        QCOMPARE(shownColour(wizard->domainStatusLabel()),
                 colourOf(wizard->domainStatusLabel(), -1));

        QTRY_VERIFY_WITH_TIMEOUT(wizard->domainStatusLabel()->text() != QStringLiteral("Loading…"),
                                 20000);
        QCOMPARE(wizard->domainStatusLabel()->text(), status);
        QCOMPARE(shownColour(wizard->domainStatusLabel()),
                 colourOf(wizard->domainStatusLabel(), statusKind));
        QCOMPARE(comboItems(wizard->domainBox()), items);
        QCOMPARE(wizard->domainBox()->currentText(), shownAfter);
        QCOMPARE(service.server().requests().size(), 1);
        QCOMPARE(service.server().requests().first().header("authorization"),
                 QByteArray("Bearer " + key.trimmed().toUtf8()));
        delete wizard;
    }

    void loadDomainsNeedsKey()
    {
        ShortLinkServer service(QStringLiteral("tly_good"));
        QVERIFY(service.listen());
        AppSettings settings;
        settings.tetherly.apiBaseUrl = service.apiBaseUrl();
        QPointer<OnboardingWizard> wizard = makeWizard(settings);
        goTo(wizard, 3);
        wizard->apiKeyEdit()->setText(QStringLiteral("    "));
        wizard->loadDomainsButton()->click();
        QCOMPARE(wizard->domainStatusLabel()->text(), QStringLiteral("Enter the API key first."));
        QCOMPARE(shownColour(wizard->domainStatusLabel()),
                 colourOf(wizard->domainStatusLabel(), StatusError));
        // With a key the same button loads; the service sees only that one request.
        wizard->apiKeyEdit()->setText(QStringLiteral("tly_good"));
        wizard->loadDomainsButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->domainStatusLabel()->text(),
                                  QStringLiteral("The key works."), 20000);
        QCOMPARE(service.server().requests().size(), 1);
        delete wizard;
    }

    void closingWhileLoading()
    {
        ShortLinkServer service(QStringLiteral("tly_good"));
        QVERIFY(service.listen());
        service.setDomains({QStringLiteral("a.team.example")});
        AppSettings settings;
        settings.tetherly.apiBaseUrl = service.apiBaseUrl();
        QPointer<OnboardingWizard> wizard = makeWizard(settings);
        Completion completion;
        connectCompletion(wizard, &completion);
        QSignalSpy answers(&m_network, &QNetworkAccessManager::finished);
        goTo(wizard, 3);
        wizard->apiKeyEdit()->setText(QStringLiteral("tly_good"));
        wizard->loadDomainsButton()->click();
        wizard->close();
        QTRY_VERIFY(wizard.isNull());
        // The answer still arrives; it must find nothing to write into.
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, 20000);
        // Anything that answer set off comes before the answer to a later request.
        std::unique_ptr<QNetworkReply> later(m_network.get(
            QNetworkRequest(QUrl(service.apiBaseUrl() + QStringLiteral("/domains")))));
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 2, 20000);
        // Only the close's own hand-over, without the key that was being tried.
        QCOMPARE(completion.calls, 1);
        QCOMPARE(completion.settings.tetherly.enabled, settings.tetherly.enabled);
        QVERIFY(completion.secrets.isEmpty());
    }

    void testConnection_data()
    {
        QTest::addColumn<QString>("addressing");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<bool>("publicAtPath");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("requests");
        QTest::addColumn<bool>("suggests");

        QTest::newRow("works") << "path" << true << 200 << true << true << "Everything works"
                               << "PUT localhost,GET localhost,DELETE localhost" << false;
        QTest::newRow("upload-only key")
            << "path" << false << 200 << true << true << "Everything works"
            << "PUT localhost,GET localhost" << false;
        QTest::newRow("virtual host")
            << "virtual-host" << true << 200 << true << true << "Everything works"
            << "PUT shots.localhost,GET shots.localhost,DELETE "
               "shots.localhost"
            << false;
        QTest::newRow("public at the bucket's own host")
            << "path" << true << 200 << false << true << "Uploads work, and files are public at"
            << "PUT localhost,GET localhost,GET shots.localhost,DELETE localhost" << true;
        QTest::newRow("refused") << "path" << true << 403 << true << false
                                 << "The connection test failed: "
                                 << "PUT localhost" << false;
    }

    void testConnection()
    {
        QFETCH(QString, addressing);
        QFETCH(bool, canDelete);
        QFETCH(int, putStatus);
        QFETCH(bool, publicAtPath);
        QFETCH(bool, ok);
        QFETCH(QString, messageStart);
        QFETCH(QString, requests);
        QFETCH(bool, suggests);

        FaultServer store;
        QVERIFY(store.listen());
        QStringList seen;
        store.setHandler([&](const FaultServer::Request &request) {
            const QByteArray host = request.header("host").split(':').first();
            seen.append(QString::fromLatin1(QByteArray(request.method + ' ' + host)));
            const bool ownHost = host == "shots.localhost";
            const QString key = QStringLiteral("capturo-test/");
            const QString expectedPath =
                ownHost ? QString(QLatin1Char('/') + key) : QString(QLatin1String("/shots/") + key);
            if (!request.path().startsWith(expectedPath))
                return FaultServer::Reply::s3Error(404, "NoSuchBucket");
            if (request.method == "PUT") {
                return putStatus == 200 ? FaultServer::Reply::status_(200)
                                        : FaultServer::Reply::s3Error(putStatus, "AccessDenied");
            }
            if (request.method == "GET") {
                if (!publicAtPath && !ownHost && addressing == QLatin1String("path"))
                    return FaultServer::Reply::s3Error(403, "AccessDenied");
                return FaultServer::Reply::status_(200, StorageTest::testBody);
            }
            return FaultServer::Reply::status_(204);
        });

        AppSettings settings;
        settings.storage.addressing = addressing;
        settings.storage.canDelete = canDelete;
        QPointer<OnboardingWizard> wizard = makeWizard(settings);
        goTo(wizard, 2);
        // Fields are trimmed before use, as the user pastes them.
        wizard->endpointEdit()->setText(QStringLiteral(" http://localhost:%1 ").arg(store.port()));
        wizard->regionEdit()->setText(QStringLiteral("us-east-1 "));
        wizard->bucketEdit()->setText(QStringLiteral(" shots"));
        wizard->accessKeyIdEdit()->setText(QStringLiteral("AKID "));
        wizard->secretAccessKeyEdit()->setText(QStringLiteral(" s3cret"));
        wizard->customDomainEdit()->clear();
        setStatusStyle(wizard->storageStatusLabel(), StatusError);

        wizard->testConnectionButton()->click();
        QCOMPARE(wizard->storageStatusLabel()->text(), QStringLiteral("Uploading a test file…"));
        QCOMPARE(shownColour(wizard->storageStatusLabel()),
                 colourOf(wizard->storageStatusLabel(), -1));
        QTRY_VERIFY_WITH_TIMEOUT(!wizard->storageStatusLabel()->text().endsWith(QChar(0x2026)),
                                 20000);

        const QString message = wizard->storageStatusLabel()->text();
        QVERIFY2(message.startsWith(messageStart), qPrintable(message));
        // A test is not an upload of the user's: its failure is told as the test's.
        QVERIFY2(!message.contains(QLatin1String("Upload failed")), qPrintable(message));
        QCOMPARE(shownColour(wizard->storageStatusLabel()),
                 colourOf(wizard->storageStatusLabel(), ok ? -1 : StatusError));
        QCOMPARE(seen.join(QLatin1Char(',')), requests);
        QCOMPARE(wizard->customDomainEdit()->text(),
                 suggests ? QStringLiteral("http://shots.localhost:%1").arg(store.port())
                          : QString());
        // CAPTURO_SCREENSHOT_DIR keeps the storage page and the last page for a look by eye.
        if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
            !folder.isEmpty()) {
            const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
            wizard->grab().save(folder + QStringLiteral("/wizard-storage-") + tag +
                                QStringLiteral(".png"));
            goTo(wizard, OnboardingWizard::FinishPage);
            wizard->grab().save(folder + QStringLiteral("/wizard-last-") + tag +
                                QStringLiteral(".png"));
        }
        delete wizard;
    }

    // After a failed test of the very fields that are saved, the last page promises no
    // uploads and Finish turns none on; changed fields are untested again.
    void failedTestIsNotPromised()
    {
        FaultServer store;
        QVERIFY(store.listen());
        store.setHandler([](const FaultServer::Request &) {
            return FaultServer::Reply::s3Error(403, "AccessDenied");
        });
        QPointer<OnboardingWizard> wizard = makeWizard();
        Completion completion;
        connectCompletion(wizard, &completion);
        goTo(wizard, 2);
        wizard->endpointEdit()->setText(QStringLiteral("http://localhost:%1").arg(store.port()));
        wizard->regionEdit()->setText(QStringLiteral("us-east-1"));
        wizard->bucketEdit()->setText(QStringLiteral("shots"));
        wizard->accessKeyIdEdit()->setText(QStringLiteral("AKID"));
        wizard->secretAccessKeyEdit()->setText(QStringLiteral("s3cret"));
        QSignalSpy tested(wizard->findChild<StorageTest *>(), &StorageTest::finished);
        wizard->testConnectionButton()->click();
        QVERIFY(tested.wait(20000));
        const QString failure = wizard->storageStatusLabel()->text();
        QVERIFY2(failure.startsWith(QLatin1String("The connection test failed: ")),
                 qPrintable(failure));

        goTo(wizard, OnboardingWizard::FinishPage);
        const QString summary = wizard->summaryLabel()->text();
        QVERIFY2(summary.startsWith(QStringLiteral("<p>%1</p>").arg(failure.toHtmlEscaped())),
                 qPrintable(summary));
        QVERIFY2(summary.contains(QLatin1String("saved and copied to your clipboard")),
                 qPrintable(summary));
        QVERIFY2(!summary.contains(QLatin1String("will be uploaded")), qPrintable(summary));
        if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
            !folder.isEmpty()) {
            QLabel *label = wizard->summaryLabel();
            QTRY_VERIFY(label->height() >= label->heightForWidth(label->width()));
            wizard->grab().save(folder + QStringLiteral("/welcome-last-after-failed-test.png"));
        }

        // Another key is a configuration nobody has tested yet.
        wizard->back();
        wizard->back();
        wizard->secretAccessKeyEdit()->setText(QStringLiteral("other"));
        goTo(wizard, OnboardingWizard::FinishPage);
        QCOMPARE(wizard->summaryLabel()->text(),
                 QStringLiteral("<p>Captures will be uploaded and their direct link copied to "
                                "your clipboard.</p>"));
        wizard->back();
        wizard->back();
        wizard->secretAccessKeyEdit()->setText(QStringLiteral("s3cret"));
        goTo(wizard, OnboardingWizard::FinishPage);
        wizard->button(QWizard::FinishButton)->click();

        QCOMPARE(completion.calls, 1);
        QVERIFY(!completion.settings.uploadAfterCapture);
        QVERIFY(completion.settings.copyImageToClipboard);
        // Kept, so that the settings can be corrected rather than typed again.
        QCOMPARE(completion.settings.storage.bucket, QStringLiteral("shots"));
        QCOMPARE(completion.secrets.value(secretName), QStringLiteral("s3cret"));
    }

    // An empty bucket skips storage: its keys go with it, including one kept from before.
    void clearedBucketDropsKeys_data()
    {
        QTest::addColumn<QString>("bucketBefore");
        QTest::addColumn<QString>("keyIdBefore");
        QTest::addColumn<QStringList>("secretKeys");
        QTest::newRow("nothing before") << QString() << QString() << QStringList();
        QTest::newRow("storage before")
            << QStringLiteral("old-shots") << QStringLiteral("AKIDOLD") << QStringList{secretName};
    }

    void clearedBucketDropsKeys()
    {
        QFETCH(QString, bucketBefore);
        QFETCH(QString, keyIdBefore);
        QFETCH(QStringList, secretKeys);
        AppSettings before;
        before.storage.bucket = bucketBefore;
        before.storage.accessKeyId = keyIdBefore;
        QPointer<OnboardingWizard> wizard = makeWizard(before);
        Completion completion;
        connectCompletion(wizard, &completion);
        goTo(wizard, 2);
        wizard->bucketEdit()->setText(QStringLiteral("  "));
        wizard->accessKeyIdEdit()->setText(QStringLiteral("AKIDTYPED"));
        wizard->secretAccessKeyEdit()->setText(QStringLiteral("s3cret"));
        goTo(wizard, OnboardingWizard::FinishPage);
        wizard->button(QWizard::FinishButton)->click();

        QCOMPARE(completion.calls, 1);
        QVERIFY(completion.settings.storage.bucket.isEmpty());
        QVERIFY(completion.settings.storage.accessKeyId.isEmpty());
        QVERIFY(!completion.settings.uploadAfterCapture);
        QStringList keys = completion.secrets.keys();
        keys.sort();
        QCOMPARE(keys, secretKeys);
        // An empty value asks the keychain to forget the key.
        for (const QString &key : std::as_const(keys))
            QVERIFY(completion.secrets.value(key).isEmpty());
    }
};

QTEST_MAIN(OnboardingWizardTest)
#include "tst_OnboardingWizard.moc"
