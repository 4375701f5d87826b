// Captures through the real program on a real X server: command line, overlay driven with
// xdotool, files in the save folder and images on the clipboard.
#include "support/DesktopDriver.h"
#include "support/TestEnvironment.h"

class CaptureEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_probe;
    QProcess m_instance;
    QString m_shots;

    static int capturo(const QStringList &arguments)
    {
        return capturo::test::runCapturo(arguments);
    }
    static void xdotool(const QStringList &arguments) { capturo::test::xdotool(arguments); }
    static bool overlayShown()
    {
        return capturo::test::windowVisible(QStringLiteral("^Capturo capture$"));
    }

    QStringList shots() const
    {
        return QDir(m_shots).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }

    QImage waitForNewShot(int countBefore)
    {
        if (!QTest::qWaitFor([&] { return shots().size() > countBefore; }, 15000))
            return {};
        QTest::qWait(200);
        return QImage(QDir(m_shots).filePath(shots().last()));
    }

    static QString logText() { return capturo::test::capturoLog(); }
    static void dragOnScreen(QPoint from, QPoint to) { capturo::test::dragWithMouse(from, to); }

private Q_SLOTS:
    void initTestCase()
    {
        m_shots = capturo::test::testRoot() + QStringLiteral("/shots");
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                           QStringLiteral("Capturo"));
        settings.setValue(QStringLiteral("schemaVersion"), 1);
        settings.setValue(QStringLiteral("capture/saveDirectory"), m_shots);
        settings.setValue(QStringLiteral("capture/uploadAfterCapture"), false);
        settings.setValue(QStringLiteral("capture/copyImageToClipboard"), false);
        settings.sync();

        m_probe.start(QStringLiteral(WINDOW_PROBE),
                      {QStringLiteral("Red Probe,700,300,300,200,#ff0000")});
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += m_probe.readAllStandardOutput()).contains("ready\n"),
                                 15000);
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains(QStringLiteral("started (pid")), 15000);
        QTest::qWait(500);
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
        const int before = shots().size();
        QCOMPARE(capturo({QStringLiteral("capture"), QStringLiteral("screen"),
                          QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        const QImage shot = waitForNewShot(before);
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
            logText().contains(
                QStringLiteral("Screenshot captured - Saved as %1.").arg(shots().last())),
            5000);
    }

    void regionDraggedWithTheMouse()
    {
        const int before = shots().size();
        QCOMPARE(capturo({QStringLiteral("capture"), QStringLiteral("region"),
                          QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(), 10000);
        QTest::qWait(300);
        dragOnScreen({650, 250}, {849, 399});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        const QImage shot = waitForNewShot(before);
        QCOMPARE(shot.size(), QSize(200, 150));
        // The probe's window starts at (700, 300) inside the 200 x 150 region at (650, 250).
        QCOMPARE(shot.pixelColor(100, 100), QColor(Qt::red));
        QVERIFY(shot.pixelColor(10, 10) != QColor(Qt::red));
        QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(), 5000);

        // The same rectangle again, without an overlay.
        const int afterRegion = shots().size();
        QCOMPARE(capturo({QStringLiteral("capture"), QStringLiteral("last-region"),
                          QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        const QImage again = waitForNewShot(afterRegion);
        QCOMPARE(again.size(), QSize(200, 150));
        QCOMPARE(again.pixelColor(100, 100), QColor(Qt::red));
        QVERIFY(!overlayShown());
    }

    void copiedImageStaysOnTheClipboard()
    {
        QCOMPARE(capturo({QStringLiteral("capture"), QStringLiteral("region"),
                          QStringLiteral("--action"), QStringLiteral("copy")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(overlayShown(), 10000);
        QTest::qWait(300);
        dragOnScreen({750, 350}, {809, 389});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY_WITH_TIMEOUT(!overlayShown(), 5000);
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
