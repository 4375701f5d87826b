#include "app/Application.h"
#include "setup/SecretStore.h"
#include "share/UploadManager.h"
#include "shell/OnboardingWizard.h"
#include "support/NextModal.h"
#include "support/TestEnvironment.h"

using namespace capturo;

namespace {

void clickInNextDialog(const QString &buttonText)
{
    test::clickInNextModal(buttonText);
}

QString readSecret(const char *key)
{
    SecretStore store;
    QString value;
    bool done = false;
    store.read(QLatin1String(key), [&](const QString &v, const QString &) {
        value = v;
        done = true;
    });
    return QTest::qWaitFor([&] { return done; }, 15000) ? value : QString();
}

} // namespace

class ImportTest : public QObject
{
    Q_OBJECT

private:
    static QString setupFile()
    {
        const QString path = test::testRoot() + QStringLiteral("/team.capturo");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        // Written line by line: moc's parser stumbles over multi-line raw strings.
        file.write("{\"type\":\"capturo.setup\",\"version\":1,\"name\":\"Team screenshots\","
                   "\"storage\":{\"endpoint\":\"https://stowbox.ostrane.example\","
                   "\"region\":\"eu-central-1\",\"bucket\":\"team-shots\","
                   "\"accessKeyId\":\"AKIDEXAMPLE\",\"secretAccessKey\":\"secret/with+signs\","
                   "\"addressing\":\"path\",\"permissions\":[\"upload\",\"delete\"]},"
                   "\"tetherly\":{\"api\":\"https://tetherly.ostrane.example/api\","
                   "\"token\":\"tly_0123456789abcdef\",\"domain\":\"go.ostrane.example\"}}");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
        QSettings().setValue(QStringLiteral("onboarding/done"), true);
    }

    void acceptedFileTakesEffectAndCanBeDeleted()
    {
        Application application;
        const QString path = setupFile();
        QVERIFY(!path.isEmpty());

        clickInNextDialog(QStringLiteral("Apply"));
        QTimer::singleShot(0, [] { clickInNextDialog(QStringLiteral("Delete File")); });
        application.importSetupFile(path);

        // Settings are written, the upload manager uses them, and the keys are in the keychain
        // rather than in the settings file.
        QCOMPARE(application.currentSettings().storage.bucket, QStringLiteral("team-shots"));
        QCOMPARE(application.uploadManager()->storageConfig().bucket, QStringLiteral("team-shots"));
        QCOMPARE(application.uploadManager()->storageConfig().secretAccessKey,
                 QStringLiteral("secret/with+signs"));
        QSettings stored;
        QCOMPARE(stored.value(QStringLiteral("storage/bucket")).toString(),
                 QStringLiteral("team-shots"));
        QFile settingsFile(stored.fileName());
        QVERIFY(settingsFile.open(QIODevice::ReadOnly));
        const QByteArray settingsText = settingsFile.readAll();
        QVERIFY(!settingsText.contains("secret/with+signs"));
        QVERIFY(!settingsText.contains("tly_0123456789abcdef"));
        QTRY_COMPARE_WITH_TIMEOUT(readSecret(SecretStore::storageSecretKey),
                                  QStringLiteral("secret/with+signs"), 15000);
        QCOMPARE(readSecret(SecretStore::shortLinkApiKey), QStringLiteral("tly_0123456789abcdef"));
        QTRY_VERIFY(!QFile::exists(path));
    }

    void beforeTheWelcomeIsDoneTheWizardTakesTheFile()
    {
        QSettings().setValue(QStringLiteral("onboarding/done"), false);
        Application application;
        // The wizard reviews the file as the import would; cancelling that keeps the wizard.
        clickInNextDialog(QStringLiteral("Cancel"));
        application.importSetupFile(setupFile());
        OnboardingWizard *wizard = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<OnboardingWizard *>(widget);
                candidate && candidate->isVisible())
                wizard = candidate;
        }
        QVERIFY(wizard);
        // Closing the welcome without finishing counts as done.
        wizard->reject();
        QTRY_VERIFY(QSettings().value(QStringLiteral("onboarding/done")).toBool());
    }

    void refusedFileChangesNothing()
    {
        Application application;
        const AppSettings before = application.currentSettings();
        const QString path = setupFile();
        clickInNextDialog(QStringLiteral("Cancel"));
        application.importSetupFile(path);
        QCOMPARE(application.currentSettings().storage.bucket, before.storage.bucket);
        QVERIFY(QFile::exists(path));
    }
};

QTEST_MAIN(ImportTest)
#include "tst_Import.moc"
