// Captures through the real program on a real X server: command line, overlay driven with
// xdotool, files in the save folder and images on the clipboard.
#include "support/DesktopDriver.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/WindowPaintWatcher.h"

namespace {

const std::string overlayTitle = "Capturo capture";

} // namespace

class CaptureEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_probe;
    QProcess m_instance;
    QString m_shots;
    capturo::test::WindowPaintWatcher m_windows;

    static int capturo(const QStringList &arguments)
    {
        return capturo::test::runCapturo(arguments);
    }
    static bool xdotool(const QStringList &arguments) { return capturo::test::xdotool(arguments); }

    QStringList shots() const { return capturo::test::pngFiles(m_shots); }
    QString waitForNewShot(const QStringList &before) const
    {
        return capturo::test::waitForNewPng(m_shots, before);
    }

    QImage image(const QString &name) const
    {
        return name.isEmpty() ? QImage() : QImage(QDir(m_shots).filePath(name));
    }

    static QString logText() { return capturo::test::capturoLog(); }

    // Asks for a capture that opens the overlay, and waits until the overlay is painted and
    // has the keyboard, so that the mouse and keys that follow reach it.
    [[nodiscard]] bool openOverlay(const QString &action)
    {
        m_windows.forget();
        return capturo({QStringLiteral("capture"), QStringLiteral("region"),
                        QStringLiteral("--action"), action}) == 0 &&
               m_windows.waitPainted(overlayTitle, 10000) &&
               m_windows.waitFocused(overlayTitle, 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        CAPTURO_REQUIRE_PROGRAM("xclip");
        QVERIFY2(m_windows.problem().empty(), m_windows.problem().c_str());
        m_shots = capturo::test::saveShotsLocally();

        m_probe.start(QStringLiteral(WINDOW_PROBE),
                      {QStringLiteral("Red Probe,700,300,300,200,#ff0000")});
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += m_probe.readAllStandardOutput()).contains("ready\n"),
                                 15000);
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        // Without a tray the instance shows its main window; it is on the screen, painted,
        // before the first capture.
        QVERIFY(m_windows.waitPainted("Capturo", 15000));
        QVERIFY(logText().contains(QStringLiteral("started (pid")));
    }

    void cleanupTestCase()
    {
        capturo({QStringLiteral("quit")});
        m_instance.waitForFinished(10000);
        m_probe.kill();
        m_probe.waitForFinished();
    }

    void screenCaptureSavesTheScreensPixels()
    {
        const QStringList before = shots();
        QCOMPARE(capturo({QStringLiteral("capture"), QStringLiteral("screen"),
                          QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        const QString name = waitForNewShot(before);
        const QImage shot = image(name);
        QCOMPARE(shot.size(), QSize(1280, 800));
        const QImage reference = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // The probe's window is where it was put, in its own colour, in both grabs.
        QCOMPARE(shot.pixelColor(850, 400), QColor(Qt::red));
        QCOMPARE(shot.pixelColor(850, 400), reference.pixelColor(850, 400));
        // Away from the windows whose look changes with focus (and the main window, which
        // is hidden only while capturing), both grabs hold the same pixels.
        const QRect untouched(0, 520, 640, 280);
        QCOMPARE(shot.copy(untouched), reference.copy(untouched).convertToFormat(shot.format()));
        const QRect probeBody(710, 320, 280, 170);
        QCOMPARE(shot.copy(probeBody), reference.copy(probeBody).convertToFormat(shot.format()));
        QTRY_VERIFY_WITH_TIMEOUT(
            logText().contains(QStringLiteral("Screenshot captured - Saved as %1.").arg(name)),
            5000);
    }

    void regionDraggedWithTheMouse()
    {
        const QStringList before = shots();
        QVERIFY(openOverlay(QStringLiteral("save")));
        QVERIFY(capturo::test::dragWithMouse({650, 250}, {849, 399}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        const QImage shot = image(waitForNewShot(before));
        QCOMPARE(shot.size(), QSize(200, 150));
        // The probe's window starts at (700, 300) inside the 200 x 150 region at (650, 250).
        QCOMPARE(shot.pixelColor(100, 100), QColor(Qt::red));
        QVERIFY(shot.pixelColor(10, 10) != QColor(Qt::red));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));

        // The same rectangle again, without an overlay.
        m_windows.forget();
        const QStringList afterRegion = shots();
        QCOMPARE(capturo({QStringLiteral("capture"), QStringLiteral("last-region"),
                          QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        const QImage again = image(waitForNewShot(afterRegion));
        QCOMPARE(again.size(), QSize(200, 150));
        QCOMPARE(again.pixelColor(100, 100), QColor(Qt::red));
        // No overlay came up on the way to the file.
        QCOMPARE(m_windows.mapsSeen(overlayTitle), 0);
    }

    void copiedImageStaysOnTheClipboard()
    {
        QVERIFY(openOverlay(QStringLiteral("copy")));
        QVERIFY(capturo::test::dragWithMouse({750, 350}, {809, 389}));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        QVERIFY(m_windows.waitGone(overlayTitle, 5000));
        QByteArray png;
        QTRY_VERIFY_WITH_TIMEOUT(
            !(png = capturo::test::clipboardContent(QStringLiteral("image/png"))).isEmpty(), 5000);
        const QImage image = QImage::fromData(png, "PNG");
        QCOMPARE(image.size(), QSize(60, 40));
        QCOMPARE(image.pixelColor(30, 20), QColor(Qt::red));
    }
};

QTEST_MAIN(CaptureEndToEndTest)
#include "tst_CaptureEndToEnd.moc"
