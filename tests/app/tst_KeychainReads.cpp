// When the real program reads the system keychain (a gnome-keyring on the test's bus): not at
// start and not for a capture that uploads nothing, once for all the keys when an upload needs
// them, and not again for the next upload. A keychain that has to ask the user (a locked one)
// asks once for an upload, however many keys it needs.
#include "setup/SecretStore.h"
#include "support/DesktopDriver.h"
#include "support/FaultServer.h"
#include "support/KeychainWatch.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/WindowPaintWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <algorithm>

using namespace capturo;

namespace {

const QString secretService = QStringLiteral("org.freedesktop.secrets");

} // namespace

class KeychainReadsTest : public QObject
{
    Q_OBJECT

private:
    test::WindowPaintWatcher m_windows;
    test::FaultServer m_store;
    QProcess m_instance;
    QString m_shots;

    static void writeSecret(const char *key, const QString &value)
    {
        SecretStore store;
        bool done = false;
        QString error;
        store.write(QLatin1String(key), value, [&](const QString &e) {
            error = e;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 15000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Without a tray the instance shows its main window: once that is painted, the instance
    // is up and running its event loop.
    [[nodiscard]] bool startInstance()
    {
        m_windows.forget();
        m_instance.start(test::capturoBinary(), {QStringLiteral("--background")});
        return m_windows.waitPainted("Capturo", 15000).has_value();
    }

    void stopInstance()
    {
        QCOMPARE(test::runCapturo({QStringLiteral("quit")}), 0);
        QVERIFY(m_instance.waitForFinished(10000));
    }

    // A capture of the whole screen, saved; returns once the file is complete.
    void captureAndSave()
    {
        const QStringList before = test::pngFiles(m_shots);
        QCOMPARE(test::runCapturo({QStringLiteral("capture"), QStringLiteral("screen"),
                                   QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        QVERIFY(!test::waitForNewPng(m_shots, before).isEmpty());
    }

    // A capture of the whole screen, uploaded; returns once its image has reached the store.
    void captureAndUpload()
    {
        const auto puts = [this] {
            return std::count_if(
                m_store.requests().cbegin(), m_store.requests().cend(),
                [](const test::FaultServer::Request &r) { return r.method == "PUT"; });
        };
        const auto before = puts();
        QCOMPARE(test::runCapturo({QStringLiteral("capture"), QStringLiteral("screen"),
                                   QStringLiteral("--action"), QStringLiteral("upload")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(puts() > before, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("dbus-monitor");
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());
        QVERIFY(m_store.listen());
        m_shots = test::saveShotsLocally();
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                           QStringLiteral("Capturo"));
        settings.setValue(QStringLiteral("storage/endpoint"), m_store.url().toString());
        settings.setValue(QStringLiteral("storage/region"), QStringLiteral("us-east-1"));
        settings.setValue(QStringLiteral("storage/bucket"), QStringLiteral("shots"));
        settings.setValue(QStringLiteral("storage/accessKeyId"), QStringLiteral("AKIDEXAMPLE"));
        settings.setValue(QStringLiteral("storage/publicBaseUrl"),
                          m_store.url(QStringLiteral("/shots")).toString());
        settings.sync();
        writeSecret(SecretStore::storageSecretKey, QStringLiteral("secret"));
        writeSecret(SecretStore::shortLinkApiKey, QStringLiteral("link-key"));
    }

    void cleanup()
    {
        if (m_instance.state() != QProcess::NotRunning) {
            m_instance.kill();
            m_instance.waitForFinished(10000);
        }
    }

    void readOnlyWhenAnUploadNeedsTheKeys()
    {
        test::KeychainWatch watch({secretService});
        QVERIFY2(watch.problem().isEmpty(), qPrintable(watch.problem()));
        QVERIFY(startInstance());
        captureAndSave();
        // Started and captured, and the keychain heard nothing of it.
        QCOMPARE(watch.calls(), QStringList());

        captureAndUpload();
        const QStringList read = watch.calls();
        // Both keys, each looked up once.
        QCOMPARE(read.count(QStringLiteral("SearchItems")), 2);

        // The keys are known now: neither another upload nor a save asks again.
        captureAndUpload();
        captureAndSave();
        QCOMPARE(watch.calls(), read);
        stopInstance();
    }

    // Last: it locks the keyring.
    void aLockedKeychainAsksOncePerUpload()
    {
        QDBusMessage lock = QDBusMessage::createMethodCall(
            secretService, QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
        lock << QVariant::fromValue(QList<QDBusObjectPath>{
            QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
        const QDBusMessage locked = QDBusConnection::sessionBus().call(lock);
        QVERIFY2(locked.type() == QDBusMessage::ReplyMessage, qPrintable(locked.errorMessage()));

        test::KeychainWatch watch({secretService});
        QVERIFY2(watch.problem().isEmpty(), qPrintable(watch.problem()));
        QVERIFY(startInstance());
        captureAndSave();
        QCOMPARE(watch.calls(), QStringList());

        // The keyring asks the user to unlock it: one prompt, though two keys are wanted.
        QCOMPARE(test::runCapturo({QStringLiteral("capture"), QStringLiteral("screen"),
                                   QStringLiteral("--action"), QStringLiteral("upload")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(watch.calls().contains(QStringLiteral("Prompt")), 30000);
        // The user cancels it in its window (gcr's prompter): the upload fails, and the
        // keychain asks nothing more for it.
        QList<QByteArray> prompts;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(prompts = test::visibleWindowsOfClass(QStringLiteral("[Gg]cr-prompter"))).isEmpty(),
            30000);
        QCOMPARE(prompts.size(), 1);
        QVERIFY(test::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                               QString::fromLatin1(prompts.first())}));
        QVERIFY(test::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(test::waitForLog(QStringLiteral("Upload failed"), 0, 30000));
        QCOMPARE(watch.calls().count(QStringLiteral("Prompt")), 1);
        stopInstance();
    }
};

QTEST_MAIN(KeychainReadsTest)
#include "tst_KeychainReads.moc"
