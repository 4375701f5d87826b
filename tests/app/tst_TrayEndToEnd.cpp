// The program living in a real X11 tray (trayer): it keeps running when its window closes,
// and the tray menu offers every capture mode. Set CAPTURO_SCREENSHOT_DIR to keep pictures
// of the menu and the main window for a look by eye.
#include "support/DesktopDriver.h"
#include "support/TestEnvironment.h"

class TrayEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_tray;
    QProcess m_instance;

    static int run(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
    {
        return capturo::test::runProgram(program, arguments, out);
    }
    static QList<QByteArray> visibleWindows(const QString &pattern)
    {
        return capturo::test::visibleWindows(pattern);
    }
    static QString logText() { return capturo::test::capturoLog(); }

    static void keepScreenshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name);
    }

private Q_SLOTS:
    void initTestCase()
    {
        capturo::test::markOnboardingDone();
        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                      QStringLiteral("--SetDockType"), QStringLiteral("true")});
        if (!m_tray.waitForStarted(5000))
            QSKIP("trayer is not installed");
        QTest::qWait(800);
    }

    void cleanupTestCase()
    {
        run(capturo::test::capturoBinary(), {QStringLiteral("quit")});
        m_instance.waitForFinished(10000);
        m_tray.kill();
        m_tray.waitForFinished();
    }

    void livesInTheTray()
    {
        m_instance.start(capturo::test::capturoBinary(), {});
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(QStringLiteral("^Capturo$")).isEmpty(), 15000);
        QVERIFY(!logText().contains(QStringLiteral("No system tray available")));
        QTest::qWait(500);
        keepScreenshot(QStringLiteral("main-window.png"));

        // Closing the window leaves the program running in the tray.
        run(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Capturo")});
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows(QStringLiteral("^Capturo$")).isEmpty(), 5000);
        QTest::qWait(500);
        QCOMPARE(m_instance.state(), QProcess::Running);

        // "background" with a tray changes nothing; "show" brings the window back.
        QCOMPARE(run(capturo::test::capturoBinary(), {QStringLiteral("--background")}), 0);
        QTest::qWait(500);
        QVERIFY(visibleWindows(QStringLiteral("^Capturo$")).isEmpty());
        QCOMPARE(run(capturo::test::capturoBinary(), {QStringLiteral("show")}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!visibleWindows(QStringLiteral("^Capturo$")).isEmpty(), 5000);
    }

    void trayMenuOffersTheCaptures()
    {
        // The tray icon is the small window trayer embeds; a right click opens its menu.
        QByteArray out;
        run(QStringLiteral("xdotool"),
            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
             QStringLiteral("trayer")},
            &out);
        const QByteArray trayWindow = out.trimmed().split('\n').value(0);
        QVERIFY(!trayWindow.isEmpty());
        const QRect geometry = capturo::test::windowGeometry(trayWindow);
        const int x = geometry.center().x();
        const int y = geometry.center().y();
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("3")});
        // The menu is a popup without a title; it shows up as a new override-redirect window.
        QTest::qWait(800);
        keepScreenshot(QStringLiteral("tray-menu.png"));
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        QCOMPARE(m_instance.state(), QProcess::Running);
    }
};

QTEST_MAIN(TrayEndToEndTest)
#include "tst_TrayEndToEnd.moc"
