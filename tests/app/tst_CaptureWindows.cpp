// What a capture does to the program's own windows on a real X11 desktop with a tray: the
// tray icon stays, the main window comes back where it was, and a countdown notice is gone
// before the screen is read.
#include "app/Application.h"
#include "capture/CaptureOverlay.h"
#include "shell/MainWindow.h"
#include "shell/TrayIcon.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

using namespace capturo;

namespace {

QWidget *trayIconWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QSystemTrayIconSys"))
            return widget;
    }
    return nullptr;
}

QWidget *visibleNotice()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() == Qt::ToolTip)
            return widget;
    }
    return nullptr;
}

// What the X server says of a window: mapped and viewable, and its size.
struct XWindowState
{
    bool viewable = false;
    QSize size;
};

XWindowState xWindowState(WId window)
{
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return {};
    const QString text = QString::fromLocal8Bit(info.readAllStandardOutput());
    const auto number = [&](const QString &label) {
        const QRegularExpression pattern(label + QStringLiteral(":\\s*(\\d+)"));
        return pattern.match(text).captured(1).toInt();
    };
    return {text.contains(QStringLiteral("IsViewable")),
            QSize(number(QStringLiteral("Width")), number(QStringLiteral("Height")))};
}

// Moves a window the way a user's drag does: through the window manager, not through Qt.
bool moveThroughWindowManager(QWidget *window, QPoint to)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowmove"), QString::number(window->winId()),
                              QString::number(to.x()), QString::number(to.y())}) == 0;
}

// CAPTURO_SCREENSHOT_DIR keeps pictures of the desktop for a look by eye.
void keepScreenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u'/' + name);
}

bool cancelOpenCapture(Application &application)
{
    if (!QTest::qWaitFor([&] { return application.captureSession() != nullptr; }, 10000))
        return false;
    CaptureSession *session = application.captureSession();
    const QList<CaptureOverlay *> overlays = session->overlays();
    if (overlays.isEmpty() || !QTest::qWaitForWindowExposed(overlays.first(), 10000))
        return false;
    session->cancel();
    return QTest::qWaitFor([&] { return !application.isCapturing(); }, 10000);
}

} // namespace

class CaptureWindowsTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_tray;

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("trayer");
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        CAPTURO_REQUIRE_PROGRAM("xwininfo");
        QCoreApplication::setOrganizationName(QStringLiteral("Ostrane"));
        QCoreApplication::setApplicationName(QStringLiteral("Capturo"));
        QSettings settings;
        settings.setValue(QStringLiteral("onboarding/done"), true);
        settings.setValue(QStringLiteral("capture/saveToDisk"), false);
        settings.setValue(QStringLiteral("capture/copyImageToClipboard"), true);
        settings.setValue(QStringLiteral("capture/showNotifications"), true);
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                      QStringLiteral("--SetDockType"), QStringLiteral("true")});
        QVERIFY(m_tray.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    }

    void cleanupTestCase()
    {
        m_tray.kill();
        m_tray.waitForFinished();
    }

    void trayIconAndMainWindowSurviveACapture()
    {
        Application application;
        QVERIFY(application.hasTray());
        QTRY_VERIFY_WITH_TIMEOUT(trayIconWindow() && trayIconWindow()->isVisible(), 10000);
        const WId trayIcon = trayIconWindow()->winId();
        QTRY_VERIFY_WITH_TIMEOUT(xWindowState(trayIcon).viewable, 10000);
        const QSize traySize = xWindowState(trayIcon).size;
        QVERIFY(traySize.width() >= 16);

        MainWindow *window = application.mainWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QRect shown = window->geometry();
        QVERIFY(moveThroughWindowManager(window, shown.topLeft() + QPoint(171, 93)));
        QTRY_VERIFY(window->geometry().topLeft() != shown.topLeft());
        const QRect placed = window->geometry();
        keepScreenshot(QStringLiteral("before-capture.png"));

        for (const CaptureMode mode : {CaptureMode::Region, CaptureMode::Window}) {
            application.requestCapture(mode, 0, OutputAction::Copy);
            QVERIFY(cancelOpenCapture(application));
            QTRY_VERIFY(window->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_COMPARE(window->geometry(), placed);
            // The tray still shows the icon, at its size.
            // (Re-embedding, if it happened, takes a moment; a tray that lost the icon does
            // not get it back.)
            QTRY_VERIFY_WITH_TIMEOUT(xWindowState(trayIcon).viewable, 15000);
            QCOMPARE(xWindowState(trayIcon).size, traySize);
        }
        keepScreenshot(QStringLiteral("after-capture.png"));
    }

    void countdownNoticeIsNotInTheCapture()
    {
        Application application;
        QVERIFY(application.hasTray());
        application.mainWindow()->hide();
        QGuiApplication::clipboard()->clear();

        application.requestCapture(CaptureMode::Screen, 1500, OutputAction::Copy);
        QTRY_VERIFY_WITH_TIMEOUT(visibleNotice(), 5000);
        const QRect notice = visibleNotice()->frameGeometry();
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->image().isNull(), 10000);
        const QImage captured = QGuiApplication::clipboard()->image();
        if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
            !folder.isEmpty())
            captured.save(folder + QStringLiteral("/delayed-capture.png"));

        // What that part of the screen shows without the notice.
        QTRY_VERIFY_WITH_TIMEOUT(!visibleNotice(), 10000);
        const QImage now = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect area = notice.intersected(now.rect());
        QVERIFY(!area.isEmpty());
        QCOMPARE(captured.copy(area).convertToFormat(QImage::Format_RGB32),
                 now.copy(area).convertToFormat(QImage::Format_RGB32));
    }
};

QTEST_MAIN(CaptureWindowsTest)
#include "tst_CaptureWindows.moc"
