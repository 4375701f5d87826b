// The program as users start it: a separate process on a real X server, talking to a
// running instance over the local socket.
#include "core/SingleInstance.h"
#include "support/DesktopDriver.h"
#include "support/TestEnvironment.h"

class StartupTest : public QObject
{
    Q_OBJECT

private:
    struct Outcome
    {
        int exitCode = -1;
        QString out;
        QString err;
        qint64 elapsedMs = 0;
    };

    static Outcome run(const QStringList &arguments, int timeoutMs = 15000)
    {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(capturo::test::capturoBinary(), arguments);
        Outcome outcome;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            return outcome;
        }
        outcome.elapsedMs = timer.elapsed();
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
        outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        outcome.err = QString::fromLocal8Bit(process.readAllStandardError());
        return outcome;
    }

    static QString logText() { return capturo::test::capturoLog(); }
    static bool overlayShown()
    {
        return capturo::test::windowVisible(QStringLiteral("^Capturo capture$"));
    }
    static bool windowShown() { return capturo::test::windowVisible(QStringLiteral("^Capturo$")); }

    QProcess m_instance;

private Q_SLOTS:
    void firstStartWelcomes()
    {
        m_instance.start(capturo::test::capturoBinary(), {});
        QTRY_VERIFY_WITH_TIMEOUT(
            capturo::test::windowVisible(QStringLiteral("^Welcome to Capturo$")), 15000);
        QCOMPARE(run({QStringLiteral("quit")}).exitCode, 0);
        QVERIFY(m_instance.waitForFinished(10000));
        // The rest of the tests drive the program without the welcome in front.
        capturo::test::markOnboardingDone();
    }

    void cleanup()
    {
        if (m_instance.state() != QProcess::NotRunning) {
            m_instance.kill();
            m_instance.waitForFinished();
        }
    }

    void consoleAnswersWithoutStartingAnything_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stdoutStart");
        QTest::addColumn<QString>("stderrText");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("Capturo 0.1.7\n") << QString();
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("Usage: ") << QString();
        QTest::newRow("missing mode") << QStringList{QStringLiteral("capture")} << 1 << QString()
                                      << QStringLiteral("Missing capture mode. Use region, screen, "
                                                        "all-screens, window or last-region.\n");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--frobnicate")} << 1 << QString()
            << QStringLiteral("Unknown option 'frobnicate'.\n");
        QTest::newRow("quit without an instance")
            << QStringList{QStringLiteral("quit")} << 0 << QString() << QString();
    }

    void consoleAnswersWithoutStartingAnything()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, stdoutStart);
        QFETCH(QString, stderrText);
        const Outcome outcome = run(arguments);
        QCOMPARE(outcome.exitCode, exitCode);
        QVERIFY2(outcome.out.startsWith(stdoutStart), qPrintable(outcome.out));
        if (stdoutStart.isEmpty())
            QCOMPARE(outcome.out, QString());
        // Qt's own start-up chatter may precede our text on stderr; ours must close it.
        QVERIFY2(stderrText.isEmpty() ? outcome.err.isEmpty() || exitCode == 0
                                      : outcome.err.endsWith(stderrText),
                 qPrintable(outcome.err));
        QVERIFY(!windowShown());
    }

    void secondStartsHandTheirCommandOver()
    {
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        // Without a tray, "background" shows the main window.
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 15000);
        QVERIFY(logText().contains(QStringLiteral("No system tray available")));

        // Diagnostics never go through the instance.
        const Outcome diagnose = run({QStringLiteral("--diagnose")});
        QCOMPARE(diagnose.exitCode, 0);
        QVERIFY(diagnose.out.startsWith(QStringLiteral("Capturo 0.1.7 (Qt ")));
        QVERIFY(diagnose.out.contains(QStringLiteral("\nHotkeys: X11\n")));

        // Hide the window, then a plain second start brings it back.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                           QStringLiteral("--name"), QStringLiteral("^Capturo$"),
                           QStringLiteral("windowminimize")});
        QTRY_VERIFY_WITH_TIMEOUT(!windowShown(), 5000);
        const Outcome show = run({});
        QCOMPARE(show.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 5000);

        // A handed-over capture opens the overlay; a second request only raises it.
        QCOMPARE(run({QStringLiteral("capture"), QStringLiteral("region")}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(), 10000);
        QCOMPARE(run({QStringLiteral("capture"), QStringLiteral("window")}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral(
                                     "A capture is already open; bringing it to the front")),
                                 5000);
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(), 5000);
        // The main window was hidden for the capture and comes back afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 5000);

        // The default Print hotkey reaches the instance through the X server.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Print")});
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(), 10000);
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(), 5000);

        // While the settings are open the hotkeys are withdrawn, so recording a shortcut
        // there never starts a capture; closing the settings brings them back.
        QCOMPARE(run({QStringLiteral("settings")}).exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(capturo::test::windowVisible(QStringLiteral("^Capturo Settings$")),
                                 10000);
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Print")});
        QTest::qWait(800);
        QVERIFY(!overlayShown());
        QProcess::execute(QStringLiteral("wmctrl"),
                          {QStringLiteral("-c"), QStringLiteral("Capturo Settings")});
        QTRY_VERIFY_WITH_TIMEOUT(
            !capturo::test::windowVisible(QStringLiteral("^Capturo Settings$")), 5000);
        QTest::qWait(300);
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Print")});
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(), 10000);
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(), 5000);

        const Outcome quit = run({QStringLiteral("quit")});
        QCOMPARE(quit.exitCode, 0);
        QVERIFY(m_instance.waitForFinished(10000));
        QCOMPARE(m_instance.exitCode(), 0);
    }

    void announcesAnUpdateOnce()
    {
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                               QStringLiteral("Ostrane"), QStringLiteral("Capturo"));
            settings.setValue(QStringLiteral("updates/lastRunVersion"), QStringLiteral("0.1.6"));
        }
        const QString notice = QStringLiteral("Capturo was updated - You now have version 0.1.7.");
        for (int start = 0; start < 2; ++start) {
            m_instance.start(capturo::test::capturoBinary(), {});
            QTRY_VERIFY_WITH_TIMEOUT(windowShown(), 15000);
            QCOMPARE(run({QStringLiteral("quit")}).exitCode, 0);
            QVERIFY(m_instance.waitForFinished(10000));
        }
        QCOMPARE(logText().count(notice), 1);
    }

    void anInstanceThatNeverListensIsReported()
    {
        // Another process holds the instance lock but never listens (stuck during start-up).
        QLockFile lock(QDir(QDir::tempPath())
                           .filePath(capturo::instanceServerName() + QStringLiteral(".lock")));
        QVERIFY(lock.tryLock(0));
        const Outcome outcome = run({QStringLiteral("show")});
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(outcome.elapsedMs >= 2900);
        QVERIFY2(outcome.err.endsWith(QStringLiteral(
                     "Capturo is already running but did not respond. If it is stuck, end it "
                     "and try again.\n")),
                 qPrintable(outcome.err));
        QVERIFY(!windowShown());
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_Startup.moc"
