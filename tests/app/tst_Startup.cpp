// The program as users start it: a separate process on a real X server, talking to a
// running instance over the local socket.
#include "core/SingleInstance.h"
#include "support/DesktopDriver.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/WindowPaintWatcher.h"

namespace {

const std::string overlayTitle = "Capturo capture";

} // namespace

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
    static bool windowShown() { return capturo::test::windowVisible(QStringLiteral("^Capturo$")); }

    // A new capture overlay is painted and has the keyboard, so that keys reach it.
    [[nodiscard]] bool overlayReady()
    {
        return m_windows.waitPainted(overlayTitle, 10000) &&
               m_windows.waitFocused(overlayTitle, 5000);
    }

    QProcess m_instance;
    capturo::test::WindowPaintWatcher m_windows;

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        CAPTURO_REQUIRE_PROGRAM("wmctrl");
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());
    }

    void firstStartWelcomes()
    {
        m_instance.start(capturo::test::capturoBinary(), {});
        QVERIFY(m_windows.waitPainted("Welcome to Capturo", 15000));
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
        // Qt's own start-up chatter (its "qt.*" categories) may come first on some machines;
        // what is left is ours and must be exactly the text expected, nothing when none is.
        QStringList ours = outcome.err.split(QLatin1Char('\n'));
        ours.removeIf([](const QString &line) { return line.startsWith(QLatin1String("qt.")); });
        QCOMPARE(ours.join(QLatin1Char('\n')), stderrText);
        QVERIFY(!windowShown());
    }

    void aQuitHandedOverDuringStartEndsTheInstance()
    {
        // The second start waits until the first one listens, so its command arrives while
        // the first one is still building its windows; it must not be lost there.
        for (int round = 0; round < 3; ++round) {
            m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
            QVERIFY(m_instance.waitForStarted(5000));
            // Once the lock is taken, this start is the instance; the quit goes to it.
            const QString lock =
                capturo::SingleInstance(capturo::instanceServerAddress()).lockFilePath();
            QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 10000));
            const Outcome quit = run({QStringLiteral("quit")});
            QCOMPARE(quit.exitCode, 0);
            QVERIFY2(m_instance.waitForFinished(15000), "the instance kept running after quit");
            QCOMPARE(m_instance.exitStatus(), QProcess::NormalExit);
            QCOMPARE(m_instance.exitCode(), 0);
        }
    }

    void aCommandTooLongForTheChannelFails()
    {
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        QVERIFY(m_instance.waitForStarted(5000));
        const QString lock =
            capturo::SingleInstance(capturo::instanceServerAddress()).lockFilePath();
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 10000));

        // The running instance drops a message over 64 KiB unread, so this start must not
        // report success.
        const Outcome tooLong = run(
            {QStringLiteral("edit"), QString(70000, QLatin1Char('a')) + QStringLiteral(".png")});
        QCOMPARE(tooLong.exitCode, 1);
        QVERIFY2(tooLong.err.contains(QStringLiteral("too long to hand over")),
                 qPrintable(tooLong.err));
        // The instance is unharmed and still takes commands.
        QCOMPARE(run({QStringLiteral("quit")}).exitCode, 0);
        QVERIFY(m_instance.waitForFinished(15000));
    }

    void secondStartsHandTheirCommandOver()
    {
        using capturo::test::xdotool;
        // A hotkey no key of the test server can press: each time the instance registers its
        // hotkeys it logs that one as failed, which tells the test when the others are held.
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                               QStringLiteral("Ostrane"), QStringLiteral("Capturo"));
            settings.setValue(QStringLiteral("hotkeys/last-region"), QStringLiteral("F20"));
        }
        const QString registered =
            QStringLiteral("Hotkey for last-region : This key cannot be used as a global hotkey.");
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        // Without a tray, "background" shows the main window.
        QVERIFY(m_windows.waitPainted("Capturo", 15000));
        QVERIFY(logText().contains(QStringLiteral("No system tray available")));
        QVERIFY(capturo::test::waitForLog(registered, 0));

        // Diagnostics never go through the instance.
        const Outcome diagnose = run({QStringLiteral("--diagnose")});
        QCOMPARE(diagnose.exitCode, 0);
        QVERIFY(diagnose.out.startsWith(QStringLiteral("Capturo 0.1.7 (Qt ")));
        QVERIFY(diagnose.out.contains(QStringLiteral("\nHotkeys: X11\n")));

        // Hide the window, then a plain second start brings it back.
        QVERIFY(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), QStringLiteral("^Capturo$"),
                         QStringLiteral("windowminimize")}));
        QVERIFY(m_windows.waitGone("Capturo", 5000));
        m_windows.forget();
        const Outcome show = run({});
        QCOMPARE(show.exitCode, 0);
        QVERIFY(m_windows.waitPainted("Capturo", 5000));

        // A handed-over capture opens the overlay; a second request only raises it, and its
        // start says so and fails.
        QCOMPARE(run({QStringLiteral("capture"), QStringLiteral("region")}).exitCode, 0);
        QVERIFY(overlayReady());
        const Outcome second = run({QStringLiteral("capture"), QStringLiteral("window")});
        QCOMPARE(second.exitCode, 1);
        QCOMPARE(second.err, QStringLiteral("A capture is already in progress; finish or cancel it "
                                            "first.\n"));
        QVERIFY(capturo::test::waitForLog(
            QStringLiteral("A capture is already open; bringing it to the front"), 0, 5000));
        m_windows.forget();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));
        // The main window was hidden for the capture and comes back afterwards.
        QVERIFY(m_windows.waitPainted("Capturo", 5000));

        // The default Print hotkey reaches the instance through the X server.
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Print")}));
        QVERIFY(overlayReady());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));

        // While the settings are open the hotkeys are withdrawn, so recording a shortcut
        // there never starts a capture; closing the settings brings them back.
        m_windows.forget();
        QCOMPARE(run({QStringLiteral("settings")}).exitCode, 0);
        QVERIFY(m_windows.waitPainted("Capturo Settings", 10000));
        QVERIFY(m_windows.waitFocused("Capturo Settings", 5000));
        const int registrations = logText().count(registered);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Print")}));
        QVERIFY(capturo::test::closeWindows(QStringLiteral("^Capturo Settings$")));
        QVERIFY(m_windows.waitGone("Capturo Settings", 5000));
        QVERIFY(capturo::test::waitForLog(registered, registrations));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Print")}));
        QVERIFY(overlayReady());
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));
        // The instance handles the keys in order: had the first Print started a capture, the
        // second would have found it open (and the settings would have been hidden for it).
        QCOMPARE(m_windows.mapsSeen(overlayTitle), 1);
        QCOMPARE(logText().count(QStringLiteral("A capture is already open")), 1); // asked above
        QVERIFY(!logText().contains(QStringLiteral("Ignoring a capture request")));

        const Outcome quit = run({QStringLiteral("quit")});
        QCOMPARE(quit.exitCode, 0);
        QVERIFY(m_instance.waitForFinished(10000));
        QCOMPARE(m_instance.exitCode(), 0);
    }

    void refusedHandOversFailWithTheReason_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");         // the end of the line printed
        QTest::addColumn<bool>("throughTheProgram"); // the launcher leaves the hand-over to it

        const QString missing = QDir(capturo::test::testRoot()).filePath(QStringLiteral("no.png"));
        const QString folder = capturo::test::testRoot();
        for (const bool program : {false, true}) {
            const char *via = program ? " (through the program)" : "";
            QTest::addRow("edit a missing file%s", via)
                << QStringList{QStringLiteral("edit"), missing}
                << QStringLiteral("could not open %1: There is no such file.\n").arg(missing)
                << program;
            QTest::addRow("edit a folder%s", via)
                << QStringList{QStringLiteral("edit"), folder}
                << QStringLiteral("could not open %1: This is not a regular file.\n").arg(folder)
                << program;
            QTest::addRow("import a missing file%s", via)
                << QStringList{QStringLiteral("import"), QStringLiteral("missing.capturo")}
                << QStringLiteral("could not import %1: There is no such file.\n")
                       .arg(QDir::current().filePath(QStringLiteral("missing.capturo")))
                << program;
        }
    }

    void refusedHandOversFailWithTheReason()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QFETCH(bool, throughTheProgram);
        m_windows.forget();
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        QVERIFY(m_windows.waitPainted("Capturo", 15000));
        // A launcher's startup feedback is ended by the program, so the launcher hands such a
        // start over to it.
        if (throughTheProgram)
            qputenv("DESKTOP_STARTUP_ID", "capturo-test_TIME0");
        const Outcome outcome = run(arguments);
        qunsetenv("DESKTOP_STARTUP_ID");
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.startsWith(QStringLiteral("Capturo ")) && outcome.err.endsWith(reason),
                 qPrintable(outcome.err));
        QCOMPARE(m_instance.state(), QProcess::Running);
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

    void aLockInTheSharedTemporaryFolderDoesNotBlockTheStart_data()
    {
        QTest::addColumn<bool>("runtimeFolder"); // whether the session gives one
        QTest::addColumn<bool>("plantFolder");   // a folder where the lock would be, else a lock
        QTest::newRow("lock, with a runtime folder") << true << false;
        QTest::newRow("lock, without a runtime folder") << false << false;
        QTest::newRow("folder, without a runtime folder") << false << true;
    }

    void aLockInTheSharedTemporaryFolderDoesNotBlockTheStart()
    {
        QFETCH(bool, runtimeFolder);
        QFETCH(bool, plantFolder);
        // Anyone can create files in the shared temporary folder, where the channel used to
        // live; a lock held there by someone else must not keep the program from starting,
        // with or without a runtime folder from the session.
        const QString planted =
            QDir(QDir::tempPath())
                .filePath(capturo::instanceServerName() + QStringLiteral(".lock"));
        QLockFile squatter(planted);
        if (plantFolder)
            QVERIFY(QDir().mkpath(planted));
        else
            QVERIFY(squatter.tryLock(0));
        const auto removePlanted = qScopeGuard([&] {
            squatter.unlock();
            QDir(planted).removeRecursively();
        });
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        if (!runtimeFolder)
            qunsetenv("XDG_RUNTIME_DIR");
        const auto restoreRuntime =
            qScopeGuard([&savedRuntime] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });
        const QString lock =
            capturo::SingleInstance(capturo::instanceServerAddress()).lockFilePath();

        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        QVERIFY(m_instance.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 10000));
        const Outcome quit = run({QStringLiteral("quit")});
        QCOMPARE(quit.exitCode, 0);
        QCOMPARE(quit.err, QString());
        QVERIFY2(m_instance.waitForFinished(15000), "the instance kept running after quit");
        QCOMPARE(m_instance.exitCode(), 0);
    }

    void aSettingsFileReadWithDamageIsKept()
    {
        // A hand edit left a quote open: the reader takes every later line as part of one value,
        // and the program's own writes would make that permanent.
        const QString path =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Ostrane/Capturo.conf");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QByteArray edited("[general]\nfoo=\"unterminated\n[capture]\nsaveDirectory=/srv/"
                                "shots\n[onboarding]\ndone=true\n");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(edited);
        }
        const auto cleanUp = qScopeGuard([&path] {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral(".unreadable"));
        });

        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        QVERIFY(m_instance.waitForStarted(5000));
        const QString notice = QStringLiteral("could not read its settings file cleanly: line 2 "
                                              "opens a quote that it does not close. A copy was "
                                              "kept as ") +
                               path + QStringLiteral(".unreadable");
        QVERIFY2(capturo::test::waitForLog(notice, 0), qPrintable(logText()));
        QCOMPARE(run({QStringLiteral("quit")}).exitCode, 0);
        QVERIFY(m_instance.waitForFinished(15000));

        QFile kept(path + QStringLiteral(".unreadable"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), edited);
    }

    void anInstanceThatNeverListensIsReported()
    {
        // Another process holds the instance lock but never listens (stuck during start-up).
        QLockFile lock(capturo::SingleInstance(capturo::instanceServerAddress()).lockFilePath());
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
