// The controller's side of updates, in process against a loopback manifest: what a manual check
// shows for each outcome, that an automatic offer of a skipped version stays silent, and that the
// settings' "Check Now" and the dialog's "Skip This Version" reach the controller.
#include "app/Application.h"
#include "settingsui/SettingsDialog.h"
#include "support/NextModal.h"
#include "support/UpdateServer.h"
#include "update/UpdateChecker.h"
#include "update/UpdateDialog.h"

#include <QtTest>

using capturo::Application;
using capturo::Command;
using capturo::test::UpdateServer;

namespace {

Command checkUpdates()
{
    Command command;
    command.kind = Command::CheckUpdates;
    return command;
}

} // namespace

class UpdateControllerTest : public QObject
{
    Q_OBJECT

private:
    UpdateServer m_server;

    void useManifest(const QString &path, const QByteArray &body, int status = 200)
    {
        UpdateServer::Route route = UpdateServer::Route::json(body);
        route.status = status;
        m_server.setRoute(path, route);
        qputenv("CAPTURO_UPDATE_MANIFEST_URL", m_server.url(path).toEncoded());
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
        QSettings().setValue(QStringLiteral("onboarding/done"), true);
        QVERIFY(m_server.listen());
    }

    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
        QSettings().remove(QStringLiteral("updates/skippedVersion"));
    }

    void answersAManualCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("box");
        QTest::newRow("up to date") << 200 << QByteArray("{\"version\": \"0.1.7\"}")
                                    << "You have the latest version of Capturo (0.1.7).";
        QTest::newRow("server error")
            << 404 << QByteArray("{}")
            << "Could not check for updates: The update server answered HTTP 404.";
        // Nothing listens: the box says it was the update server, not the storage.
        QTest::newRow("update server unreachable")
            << 0 << QByteArray()
            << "Could not check for updates: The update server 127.0.0.1 could not be reached "
               "(Connection refused).";
    }
    void answersAManualCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, manifest);
        QFETCH(QString, box);
        if (status == 0) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            qputenv("CAPTURO_UPDATE_MANIFEST_URL", QByteArray("http://127.0.0.1:") +
                                                       QByteArray::number(closed.serverPort()) +
                                                       "/manual.json");
        } else {
            useManifest(QStringLiteral("/manual.json"), manifest, status);
        }
        Application application;
        QString shown;
        QString title;
        capturo::test::onNextModal<QMessageBox>([&](QMessageBox *message) {
            shown = message->text();
            title = message->windowTitle();
            message->accept();
        });
        application.handleCommand(checkUpdates());
        QTRY_COMPARE(shown, box);
        QCOMPARE(title, QStringLiteral("Capturo"));
        QVERIFY(!application.updateDialog());
    }

    // An automatic check stays silent about the version the user skipped; asking by hand still
    // offers it, and a second request raises the same dialog.
    void skippedVersionsAreOfferedOnlyOnRequest()
    {
        useManifest(QStringLiteral("/skipped.json"), "{\"version\": \"2.0\"}");
        QSettings().setValue(QStringLiteral("updates/skippedVersion"), QStringLiteral("2.0"));
        Application application;
        QSignalSpy available(application.updateChecker(), &capturo::UpdateChecker::updateAvailable);
        // The half minute after start is cut short.
        application.updateChecker()->setAutomatic(false);
        application.updateChecker()->setAutomaticIntervals(std::chrono::milliseconds(10),
                                                           std::chrono::hours(1));
        application.updateChecker()->setAutomatic(true);
        // The controller hears the offer before this spy does, and opens any dialog at once.
        QTRY_COMPARE(available.count(), 1);
        QVERIFY(!application.updateDialog());

        application.handleCommand(checkUpdates());
        QTRY_VERIFY(application.updateDialog());
        QPointer<capturo::UpdateDialog> first = application.updateDialog();
        application.handleCommand(checkUpdates());
        QTRY_COMPARE(available.count(), 3);
        QCOMPARE(application.updateDialog(), first.data());
    }

    // Without a tray an automatic offer opens the dialog at once; skipping the version there is
    // remembered in the settings store.
    void automaticOfferWithoutTrayAndSkipping()
    {
        useManifest(QStringLiteral("/automatic.json"), "{\"version\": \"2.1\"}");
        Application application;
        QVERIFY(!application.hasTray());
        // The half minute after start is cut short.
        application.updateChecker()->setAutomatic(false);
        application.updateChecker()->setAutomaticIntervals(std::chrono::milliseconds(10),
                                                           std::chrono::hours(1));
        application.updateChecker()->setAutomatic(true);
        QTRY_VERIFY(application.updateDialog());
        application.updateDialog()->skipButton()->click();
        QTRY_VERIFY(!application.updateDialog());
        QCOMPARE(QSettings().value(QStringLiteral("updates/skippedVersion")).toString(),
                 QStringLiteral("2.1"));
        QCOMPARE(application.currentSettings().skippedVersion, QStringLiteral("2.1"));
    }

    void checkNowInTheSettingsChecks()
    {
        useManifest(QStringLiteral("/settings.json"), "{\"version\": \"2.2\"}");
        Application application;
        application.openSettings();
        QPushButton *checkNow = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<capturo::SettingsDialog *>(widget)) {
                for (QPushButton *button : widget->findChildren<QPushButton *>()) {
                    if (button->text() == QLatin1String("Check Now"))
                        checkNow = button;
                }
            }
        }
        QVERIFY(checkNow);
        const int before = m_server.requestCount(QStringLiteral("/settings.json"));
        checkNow->click();
        QTRY_VERIFY(application.updateDialog());
        QCOMPARE(m_server.requestCount(QStringLiteral("/settings.json")), before + 1);
    }

    // Switching automatic checks off in the settings stops them.
    void theSettingDecidesAboutAutomaticChecks()
    {
        useManifest(QStringLiteral("/setting.json"), "{\"version\": \"0.1.7\"}");
        Application application;
        QVERIFY(application.updateChecker()->automaticCheckPending());
        capturo::AppSettings settings = application.currentSettings();
        settings.checkForUpdates = false;
        application.applySettings(settings, {});
        QVERIFY(!application.updateChecker()->automaticCheckPending());
        settings.checkForUpdates = true;
        application.applySettings(settings, {});
        QVERIFY(application.updateChecker()->automaticCheckPending());
    }
};

QTEST_MAIN(UpdateControllerTest)
#include "tst_UpdateController.moc"
