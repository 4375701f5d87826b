// A session that offers no way to read the screen: every capture ends in a clear message and
// nothing that looks like a screenshot.
#include "app/Application.h"
#include "shell/MainWindow.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

using namespace capturo;

class NoCaptureBackendTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
        QSettings settings;
        settings.setValue(QStringLiteral("onboarding/done"), true);
        settings.setValue(QStringLiteral("capture/saveDirectory"),
                          QString(test::testRoot() + QStringLiteral("/shots")));
        settings.setValue(QStringLiteral("capture/saveToDisk"), true);
        settings.setValue(QStringLiteral("capture/copyImageToClipboard"), true);
    }

    void everyModeSaysTheScreenCannotBeRead_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("screen") << int(CaptureMode::Screen);
        QTest::newRow("all screens") << int(CaptureMode::AllScreens);
        QTest::newRow("region") << int(CaptureMode::Region);
        QTest::newRow("window") << int(CaptureMode::Window);
        QTest::newRow("last region") << int(CaptureMode::LastRegion);
    }

    void everyModeSaysTheScreenCannotBeRead()
    {
        QFETCH(int, mode);
        qputenv("CAPTURO_CAPTURE_BACKEND", "none");
        Application application;
        QGuiApplication::clipboard()->clear();
        application.mainWindow()->setStatusText(QString());

        QVERIFY(!application.mainWindow()->isVisible());

        Command command;
        command.kind = Command::Capture;
        command.mode = CaptureMode(mode);
        command.action = OutputAction::Default;
        application.handleCommand(command);

        // No tray here, so the main window's status line carries the message.
        QTRY_VERIFY_WITH_TIMEOUT(!application.mainWindow()->statusText().isEmpty(), 5000);
        QCOMPARE(application.mainWindow()->statusText(),
                 QStringLiteral("Capturo cannot capture the screen in this session: the desktop "
                                "offers no way to read it."));
        QTRY_VERIFY(!application.isCapturing());
        // Without a tray a program started by a capture command must not be left running with
        // nothing on screen: the message opens the main window.
        QTRY_VERIFY(application.mainWindow()->isVisible());
        QVERIFY(!application.captureSession());
        QVERIFY(QGuiApplication::clipboard()->image().isNull());
        QVERIFY(QDir(test::testRoot() + QStringLiteral("/shots")).isEmpty());
    }
};

QTEST_MAIN(NoCaptureBackendTest)
#include "tst_NoCaptureBackend.moc"
