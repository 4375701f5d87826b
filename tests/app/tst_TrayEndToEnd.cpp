// The program living in a real X11 tray (trayer): it keeps running when its window closes,
// and each capture entry of the tray menu starts its own kind of capture. Set
// CAPTURO_SCREENSHOT_DIR to keep pictures of the main window, the menu, the overlays and each
// capture for a look by eye.
#include "support/DesktopDriver.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/WindowPaintWatcher.h"

#include <xcb/xcb.h>

namespace {

using Window = capturo::test::WindowPaintWatcher::Window;

const std::string overlayTitle = "Capturo capture";
// Two monitors side by side on the one X screen, so that "Current screen" and "All screens"
// give different pictures; a probe window of its own colour on each.
const QRect leftMonitor(0, 0, 640, 800);
const QRect rightMonitor(640, 0, 640, 800);
const QColor leftColour(Qt::blue);
const QColor rightColour(Qt::red);
// Qt's popup menus are placed by the program itself, without the window manager.
bool isPopup(const Window &window)
{
    return window.overrideRedirect;
}
// Recorded as the last region before the program starts; around the right probe's middle.
const QRect lastRegion(815, 365, 70, 50);

} // namespace

class TrayEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_tray;
    QProcess m_probe;
    QProcess m_instance;
    QString m_shots;
    QRect m_leftProbe;
    QRect m_rightProbe;
    capturo::test::WindowPaintWatcher m_windows;

    static QString logText() { return capturo::test::capturoLog(); }
    static bool xdotool(const QStringList &arguments) { return capturo::test::xdotool(arguments); }

    static void keepScreenshot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name);
    }

    // Whether a tray has taken the system tray selection; the program looks for it at start.
    static bool trayRunning()
    {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        const char name[] = "_NET_SYSTEM_TRAY_S0";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        xcb_get_selection_owner_reply_t *owner =
            atom ? xcb_get_selection_owner_reply(
                       connection, xcb_get_selection_owner(connection, atom->atom), nullptr)
                 : nullptr;
        const bool owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
        std::free(atom);
        xcb_disconnect(connection);
        return owned;
    }

    QStringList shots() const { return capturo::test::pngFiles(m_shots); }

    // The picture saved since `before` was listed.
    QImage waitForNewShot(const QStringList &before) const
    {
        const QString added = capturo::test::waitForNewPng(m_shots, before);
        return added.isEmpty() ? QImage() : QImage(QDir(m_shots).filePath(added));
    }

    // Right-clicks the tray icon and waits until its menu is painted; a popup menu holds the
    // keyboard from the moment it is shown, which comes before its paint.
    [[nodiscard]] bool openTrayMenu()
    {
        // The tray icon is the small window trayer embeds, in the middle of trayer's own.
        const QByteArray trayWindow =
            capturo::test::visibleWindowsOfClass(QStringLiteral("^trayer$")).value(0);
        if (trayWindow.isEmpty())
            return false;
        const QPoint icon = capturo::test::windowGeometry(trayWindow).center();
        m_windows.forget();
        if (!xdotool({QStringLiteral("mousemove"), QString::number(icon.x()),
                      QString::number(icon.y()), QStringLiteral("click"), QStringLiteral("3")}))
            return false;
        if (!m_windows.waitPainted(isPopup, 10000)) {
            qWarning("no menu came up: %s", m_windows.describe().c_str());
            return false;
        }
        keepScreenshot(QStringLiteral("tray-menu.png"));
        return true;
    }

    // An overlay painted over each monitor, and one of them with the keyboard.
    [[nodiscard]] bool overlaysReady()
    {
        for (const QRect &monitor : {leftMonitor, rightMonitor}) {
            const auto covers = [&monitor](const Window &window) {
                return !window.overrideRedirect && window.title == overlayTitle &&
                       QRect(window.x, window.y, window.width, window.height) == monitor;
            };
            if (!m_windows.waitPainted(covers, 10000)) {
                qWarning("no overlay over %d,%d: %s", monitor.x(), monitor.y(),
                         m_windows.describe().c_str());
                return false;
            }
        }
        keepScreenshot(QStringLiteral("overlays-%1.png").arg(QTest::currentDataTag()));
        return m_windows.waitFocused(overlayTitle, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("trayer");
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        CAPTURO_REQUIRE_PROGRAM("wmctrl");
        CAPTURO_REQUIRE_PROGRAM("xrandr");
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());

        QVERIFY(capturo::test::runTool(QStringLiteral("xrandr"),
                                       {QStringLiteral("--setmonitor"), QStringLiteral("left"),
                                        QStringLiteral("640/169x800/254+0+0"),
                                        QStringLiteral("screen")}));
        QVERIFY(capturo::test::runTool(QStringLiteral("xrandr"),
                                       {QStringLiteral("--setmonitor"), QStringLiteral("right"),
                                        QStringLiteral("640/169x800/254+640+0"),
                                        QStringLiteral("none")}));

        m_shots = capturo::test::testRoot() + QStringLiteral("/shots");
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                               QStringLiteral("Ostrane"), QStringLiteral("Capturo"));
            settings.setValue(QStringLiteral("schemaVersion"), 1);
            settings.setValue(QStringLiteral("capture/saveDirectory"), m_shots);
            settings.setValue(QStringLiteral("capture/saveToDisk"), true);
            settings.setValue(QStringLiteral("capture/copyImageToClipboard"), false);
            settings.setValue(QStringLiteral("capture/uploadAfterCapture"), false);
            settings.setValue(QStringLiteral("capture/lastRegion"), lastRegion);
            // A balloon after each capture would cover the tray icon the next row clicks (and
            // a click on it opens the picture in a viewer).
            settings.setValue(QStringLiteral("capture/showNotifications"), false);
        }
        capturo::test::markOnboardingDone();

        m_probe.start(QStringLiteral(WINDOW_PROBE),
                      {QStringLiteral("Left Probe,100,300,300,200,") + leftColour.name(),
                       QStringLiteral("Right Probe,700,300,300,200,") + rightColour.name()});
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += m_probe.readAllStandardOutput()).contains("ready\n"),
                                 15000);
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> parts = line.split(',');
            if (parts.size() == 5)
                (parts[0] == "Left Probe" ? m_leftProbe : m_rightProbe) =
                    QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt());
        }
        QVERIFY(leftMonitor.contains(m_leftProbe) && rightMonitor.contains(m_rightProbe));

        m_tray.start(QStringLiteral("trayer"),
                     {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                      QStringLiteral("right"), QStringLiteral("--widthtype"),
                      QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                      QStringLiteral("--SetDockType"), QStringLiteral("true")});
        QVERIFY(m_tray.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(trayRunning(), 10000);
    }

    void cleanupTestCase()
    {
        (void)capturo::test::runCapturo({QStringLiteral("quit")});
        if (!m_instance.waitForFinished(10000))
            m_instance.kill();
        m_tray.kill();
        m_tray.waitForFinished();
        m_probe.kill();
        m_probe.waitForFinished();
    }

    void livesInTheTray()
    {
        m_instance.start(capturo::test::capturoBinary(), {});
        QVERIFY(m_windows.waitPainted("Capturo", 15000));
        QVERIFY(!logText().contains(QStringLiteral("No system tray available")));
        keepScreenshot(QStringLiteral("main-window.png"));

        // Closing the window leaves the program running in the tray.
        QVERIFY(capturo::test::closeWindows(QStringLiteral("^Capturo$")));
        QVERIFY(m_windows.waitGone("Capturo", 5000));

        // "background" with a tray changes nothing. The instance handles requests in turn, so
        // once the overlay of a capture asked for afterwards is up, a main window shown for
        // "background" would have been mapped already.
        m_windows.forget();
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("--background")}), 0);
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("capture"), QStringLiteral("region")}),
                 0);
        QVERIFY(overlaysReady());
        QCOMPARE(m_windows.mapsSeen("Capturo"), 0);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));
        QCOMPARE(m_instance.state(), QProcess::Running);

        // "show" brings the window back.
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("show")}), 0);
        QVERIFY(m_windows.waitPainted("Capturo", 5000));
    }

    void trayMenuStartsEachCapture_data()
    {
        QTest::addColumn<int>("entry"); // among the menu's entries, from the top
        QTest::addColumn<QString>("then");
        // The part of the screen the picture must show; none for the monitor under the pointer.
        QTest::addColumn<QRect>("area");

        QTest::newRow("Last region") << 4 << QString() << lastRegion;
        QTest::newRow("Current screen") << 1 << QString() << QRect();
        QTest::newRow("All screens") << 2 << QString() << leftMonitor.united(rightMonitor);
        QTest::newRow("Window") << 3 << QStringLiteral("hover the right probe") << m_rightProbe;
        QTest::newRow("Region") << 0 << QStringLiteral("drag in the right probe")
                                << QRect(820, 370, 60, 40);
    }

    void trayMenuStartsEachCapture()
    {
        QFETCH(int, entry);
        QFETCH(QString, then);
        QFETCH(QRect, area);

        const QStringList before = shots();
        QVERIFY(openTrayMenu());
        if (area.isNull())
            area = leftMonitor.contains(QCursor::pos()) ? leftMonitor : rightMonitor;
        QStringList keys{QStringLiteral("key")};
        for (int i = 0; i <= entry; ++i)
            keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        m_windows.forget();
        QVERIFY(xdotool(keys));

        if (then == QLatin1String("hover the right probe")) {
            QVERIFY(overlaysReady());
            const QPoint centre = m_rightProbe.center();
            QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(centre.x()),
                             QString::number(centre.y())}));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        } else if (then == QLatin1String("drag in the right probe")) {
            QVERIFY(overlaysReady());
            QVERIFY(capturo::test::dragWithMouse(area.topLeft(), area.bottomRight()));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        } else {
            QVERIFY(then.isEmpty());
        }

        const QImage shot = waitForNewShot(before);
        if (const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
            !folder.isEmpty())
            shot.save(QStringLiteral("%1/tray-%2.png").arg(folder, QTest::currentDataTag()));
        QCOMPARE(shot.size(), area.size());
        // Each probe inside the area is in the picture, where it is on the screen.
        int probesSeen = 0;
        for (const auto &[probe, colour] :
             {std::pair{m_leftProbe, leftColour}, std::pair{m_rightProbe, rightColour}}) {
            if (!area.contains(probe.center()))
                continue;
            QCOMPARE(shot.pixelColor(probe.center() - area.topLeft()), colour);
            ++probesSeen;
        }
        QVERIFY(probesSeen > 0);
        // The captures without an overlay never showed one.
        if (then.isEmpty())
            QCOMPARE(m_windows.mapsSeen(overlayTitle), 0);
        QCOMPARE(m_instance.state(), QProcess::Running);
    }
    // A capture waits for the program's own windows to leave the screen, and only for them.
    void waitsOnlyForItsOwnWindowsToLeave()
    {
        const auto pixelsOf = [](const QImage &image, const QColor &colour) {
            const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
            const QRgb wanted = colour.rgb();
            qsizetype count = 0;
            for (int y = 0; y < rgb.height(); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
                for (int x = 0; x < rgb.width(); ++x)
                    count += (line[x] | 0xff000000u) == wanted ? 1 : 0;
            }
            return count;
        };
        // An editor showing a colour nothing else on this desktop has.
        const QColor editorColour(0xc0, 0x10, 0xb0);
        QImage picture(500, 400, QImage::Format_RGB32);
        picture.fill(editorColour);
        const QString path = capturo::test::testRoot() + QStringLiteral("/in-the-editor.png");
        QVERIFY(picture.save(path));
        const std::string editorTitle = "in-the-editor.png";
        const auto isEditor = [editorTitle](const capturo::test::WindowPaintWatcher::Window &w) {
            return w.title.compare(0, editorTitle.size(), editorTitle) == 0;
        };
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("edit"), path}), 0);
        QVERIFY(m_windows.waitPainted(isEditor, 10000));
        const QImage onScreen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        QVERIFY(pixelsOf(onScreen, editorColour) > 10000);

        const auto capturedAtOnce = [] {
            return logText().count(
                QStringLiteral("Nothing of ours is on the screen; grabbing without a wait"));
        };
        const qsizetype atOnceBefore = capturedAtOnce();
        QStringList before = shots();
        QCOMPARE(
            capturo::test::runCapturo({QStringLiteral("capture"), QStringLiteral("all-screens"),
                                       QStringLiteral("--action"), QStringLiteral("save")}),
            0);
        QImage shot = waitForNewShot(before);
        QVERIFY(!shot.isNull());
        QCOMPARE(pixelsOf(shot, editorColour), 0);
        QCOMPARE(capturedAtOnce(), atOnceBefore);
        // The editor comes back once the capture is done.
        QVERIFY(m_windows.waitPainted(isEditor, 10000));

        QVERIFY(capturo::test::closeWindows(QStringLiteral("^in-the-editor\\.png")));
        QVERIFY(m_windows.waitGone(isEditor, 5000));
        if (!capturo::test::visibleWindows(QStringLiteral("^Capturo$")).isEmpty()) {
            QVERIFY(capturo::test::closeWindows(QStringLiteral("^Capturo$")));
            QVERIFY(m_windows.waitGone("Capturo", 5000));
        }
        // The first capture after the editor left may still give the window manager its moment;
        // when it is saved, nothing of ours has been on the screen for at least that long.
        before = shots();
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("capture"), QStringLiteral("screen"),
                                            QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        QVERIFY(!waitForNewShot(before).isNull());

        // Now a hotkey over other programs is grabbed without waiting.
        const qsizetype atOnceThen = capturedAtOnce();
        m_windows.forget();
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Print")}));
        QVERIFY(overlaysReady());
        QVERIFY2(capturedAtOnce() == atOnceThen + 1, qPrintable(logText().right(3000)));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));
    }

    // Quit ends the program whatever it shows: here its window and a notice's balloon.
    void quitEndsTheProgramWhateverIsShown()
    {
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("quit")}), 0);
        QVERIFY(m_instance.waitForFinished(10000));
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                               QStringLiteral("Ostrane"), QStringLiteral("Capturo"));
            settings.setValue(QStringLiteral("capture/showNotifications"), true);
        }
        m_windows.forget();
        m_instance.start(capturo::test::capturoBinary(), {});
        QVERIFY(m_windows.waitPainted("Capturo", 15000));

        const QStringList before = shots();
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("capture"), QStringLiteral("screen"),
                                            QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        QVERIFY(!waitForNewShot(before).isNull());
        // The notice of the saved picture is a balloon the program places itself.
        QVERIFY2(m_windows.waitPainted(isPopup, 10000), m_windows.describe().c_str());
        QVERIFY(m_windows.waitPainted("Capturo", 10000));
        keepScreenshot(QStringLiteral("before-quit.png"));

        QCOMPARE(capturo::test::runCapturo({QStringLiteral("quit")}), 0);
        QVERIFY2(m_instance.waitForFinished(10000), "the program kept running after quit");
        QCOMPARE(m_instance.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_instance.exitCode(), 0);
    }
};

QTEST_MAIN(TrayEndToEndTest)
#include "tst_TrayEndToEnd.moc"
