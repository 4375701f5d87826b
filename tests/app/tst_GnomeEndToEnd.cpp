// The real program on a headless GNOME desktop with GNOME's own portal back ends: what
// --diagnose reports, a full screen compared with the shell's own screenshot, a region
// dragged with the seat's pointer, a window through the desktop's own picker, and the shell's
// question whether screenshots are allowed
// (answered yes, answered no, and left unanswered until the desktop gives up).
#include "support/DesktopDriver.h"
#include "support/GnomeSession.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/TestPortal.h"

#include <memory>

using capturo::test::GnomeInput;
using capturo::test::TestPortal;

namespace {

constexpr quint32 keyTab = 0xff09;
constexpr quint32 keyReturn = 0xff0d;
constexpr quint32 keyEscape = 0xff1b;

// The desktop's background (gnome-session.sh sets it).
const QColor background(0x33, 0x66, 0xcc);

const QString waiting =
    QStringLiteral("Waiting for you to allow screenshots in the desktop's dialog…");

// The shell's top bar holds a clock and the screen-sharing indicator of the test's own input:
// it changes on its own. Its bottom is the first row that shows only the background.
int topBarHeight(const QImage &desktop)
{
    for (int y = 0; y < desktop.height() / 4; ++y) {
        bool plain = true;
        for (int x = 0; x < desktop.width() && plain; ++x)
            plain = desktop.pixelColor(x, y) == background;
        if (plain)
            return y;
    }
    return -1;
}

// Where two pictures differ, or an empty text.
QString firstDifference(const QImage &actual, const QImage &expected, int fromRow)
{
    if (actual.size() != expected.size())
        return QStringLiteral("%1×%2 instead of %3×%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = fromRow; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("at (%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixelColor(x, y).name(), expected.pixelColor(x, y).name());
        }
    }
    return {};
}

} // namespace

class GnomeEndToEndTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GnomeInput> m_input;
    QProcess m_instance;
    QString m_shots;

    QImage newShot(const QStringList &before, int timeoutMs = 15000) const
    {
        const QString name = capturo::test::waitForNewPng(m_shots, before, timeoutMs);
        return name.isEmpty()
                   ? QImage()
                   : QImage(QDir(m_shots).filePath(name)).convertToFormat(QImage::Format_RGB32);
    }

    static int capture(const QString &mode)
    {
        return capturo::test::runCapturo(
            {QStringLiteral("capture"), mode, QStringLiteral("--action"), QStringLiteral("save")});
    }

    // A picture of the desktop kept for a person to look at, when CAPTURO_SCREENSHOT_DIR
    // names a folder.
    static void keepForLooking(const QString &name)
    {
        const QString folder = qEnvironmentVariable("CAPTURO_SCREENSHOT_DIR");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            capturo::test::desktopScreenshot().save(QDir(folder).filePath(name + u".png"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString problem = capturo::test::gnomeSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        m_input = std::make_unique<GnomeInput>();
        QVERIFY(m_input->isReady());
        // The shell starts in its overview.
        if (capturo::test::overviewActive())
            QVERIFY(m_input->key(keyEscape));
        QTRY_VERIFY_WITH_TIMEOUT(!capturo::test::overviewActive(), 10000);
        m_shots = capturo::test::saveShotsLocally();
        // The question has its own test, last.
        QVERIFY(TestPortal::setScreenshotPermission(TestPortal::Permission::Yes));
    }

    void cleanupTestCase()
    {
        if (m_instance.state() == QProcess::NotRunning)
            return;
        capturo::test::runCapturo({QStringLiteral("quit")});
        if (!m_instance.waitForFinished(10000))
            m_instance.kill();
    }

    void diagnosticsNameThePortal()
    {
        QByteArray report;
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("--diagnose")}, &report), 0);
        QVERIFY2(report.contains("Capture: portal\n"), report.constData());
    }

    // First: the capture is the program's first start, so that nothing of its own is on the
    // screen, before or after, but the picture it takes.
    void fullScreenMatchesTheDesktopsTool()
    {
        const QImage reference = capturo::test::desktopScreenshot();
        QVERIFY(!reference.isNull());
        const int topBar = topBarHeight(reference);
        QVERIFY2(topBar > 0, "The desktop shows something besides its background and top bar");
        const QStringList before = capturo::test::pngFiles(m_shots);
        m_instance.start(capturo::test::capturoBinary(),
                         {QStringLiteral("capture"), QStringLiteral("screen"),
                          QStringLiteral("--action"), QStringLiteral("save")});
        const QImage shot = newShot(before);
        QVERIFY(!shot.isNull());
        const QString difference = firstDifference(shot, reference, topBar);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    void regionDraggedWithThePointer()
    {
        // Away from the top left, where the desktop puts the program's window.
        const QRect region(1500, 760, 240, 150);
        const QImage reference = capturo::test::desktopScreenshot();
        QVERIFY(!reference.isNull());
        const QStringList before = capturo::test::pngFiles(m_shots);
        QCOMPARE(capture(QStringLiteral("region")), 0);
        // The overlay is up once the desktop shows it, dimmed, where the region will be.
        const QPoint probe = region.center();
        QTRY_VERIFY_WITH_TIMEOUT(
            capturo::test::desktopScreenshot().pixel(probe) != reference.pixel(probe), 15000);
        keepForLooking(QStringLiteral("overlay"));
        // The pixel under the release is the selection's last.
        QVERIFY(m_input->drag(region.topLeft(), region.bottomRight()));
        QVERIFY(m_input->doubleClick(region.center()));
        const QImage shot = newShot(before);
        QVERIFY(!shot.isNull());
        const QString difference = firstDifference(shot, reference.copy(region), 0);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // GNOME's picker is a dialog of the portal's own: what to grab (the whole screen, the
    // window that has the focus, or an area) and a button to take it, then the picture and a
    // button to share it. On this desktop of fixed size it stands in the middle, its parts
    // always at the same places.
    void windowModeThroughTheDesktopsPicker()
    {
        const QPoint takeButton(1045, 370);
        const QColor takeButtonColour(0x35, 0x84, 0xe4);
        const QPoint currentWindowChoice(800, 502);
        const QColor magenta(Qt::magenta);
        QWidget window;
        window.setWindowTitle(QStringLiteral("Picked"));
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, magenta);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto magentaPixels = [&magenta](const QImage &image) {
            qsizetype count = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    count += image.pixelColor(x, y) == magenta;
            }
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(magentaPixels(capturo::test::desktopScreenshot()) >= 400 * 300,
                                 10000);
        const QStringList before = capturo::test::pngFiles(m_shots);
        QCOMPARE(capture(QStringLiteral("window")), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            capturo::test::desktopScreenshot().pixelColor(takeButton) == takeButtonColour, 15000);
        keepForLooking(QStringLiteral("picker"));
        QVERIFY(m_input->click(currentWindowChoice));
        QVERIFY(m_input->click(takeButton));
        // Then it shows what it took and asks whether to share it: the blue button is now
        // "Share", further right.
        const QPoint shareButton(1162, 378);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage desktop = capturo::test::desktopScreenshot();
                return desktop.pixelColor(takeButton) != takeButtonColour &&
                       desktop.pixelColor(shareButton) == takeButtonColour;
            }(),
            15000);
        keepForLooking(QStringLiteral("picker-share"));
        QVERIFY(m_input->click(shareButton));
        // The window, and only the window.
        const QImage shot = newShot(before);
        QVERIFY(!shot.isNull());
        QVERIFY2(shot.width() < 1920 && shot.height() < 1080,
                 qPrintable(QStringLiteral("%1×%2").arg(shot.width()).arg(shot.height())));
        QCOMPARE(shot.pixelColor(shot.rect().center()), magenta);
        QVERIFY(magentaPixels(shot) >= 400 * 300);
    }

    void firstCaptureAsksTheUser_data()
    {
        QTest::addColumn<QString>("answer");
        // Unanswered last: the shell's question stays on the screen after the desktop gave up.
        QTest::newRow("allowed") << QStringLiteral("yes");
        QTest::newRow("denied") << QStringLiteral("no");
        QTest::newRow("unanswered") << QString();
    }

    void firstCaptureAsksTheUser()
    {
        QFETCH(QString, answer);
        const QString denied = QStringLiteral("its screenshot permission is denied");
        const QString unanswered = QStringLiteral(
            "Nobody answered the desktop's question whether Capturo may take screenshots");
        QVERIFY(TestPortal::setScreenshotPermission(TestPortal::Permission::Unset));
        const QString log = capturo::test::capturoLog();
        const int waitingBefore = log.count(waiting);
        const int deniedBefore = log.count(denied);
        const int unansweredBefore = log.count(unanswered);
        const QStringList before = capturo::test::pngFiles(m_shots);
        QCOMPARE(capture(QStringLiteral("screen")), 0);
        QVERIFY(capturo::test::waitForShellQuestion(true));
        // While the question is open, the program says what it waits for.
        QVERIFY(capturo::test::waitForLog(waiting, waitingBefore));
        if (answer == QLatin1String("yes")) {
            keepForLooking(QStringLiteral("question-and-notice"));
            // The shell's dialog has the focus on Deny.
            QVERIFY(m_input->key(keyTab));
            QVERIFY(m_input->key(keyReturn));
            // The picture holds neither the question nor the program's notice: below the top
            // bar, nothing but the background.
            const QImage shot = newShot(before);
            QVERIFY(!shot.isNull());
            QImage plain(shot.size(), QImage::Format_RGB32);
            plain.fill(background);
            const QString difference = firstDifference(shot, plain, topBarHeight(shot));
            QVERIFY2(difference.isEmpty(), qPrintable(difference));
        } else if (answer == QLatin1String("no")) {
            QVERIFY(m_input->key(keyReturn));
            QVERIFY(capturo::test::waitForLog(denied, deniedBefore));
        } else {
            // The desktop waits 25 seconds for a hand, then drops the request without a word.
            QVERIFY(capturo::test::waitForLog(unanswered, unansweredBefore, 45000));
            keepForLooking(QStringLiteral("unanswered"));
            // Its question stays on the screen, answering nobody.
            QVERIFY(m_input->key(keyEscape));
            QVERIFY(capturo::test::waitForShellQuestion(false));
        }
        QCOMPARE(capturo::test::storedScreenshotPermission(), answer);
        if (answer != QLatin1String("yes"))
            QCOMPARE(capturo::test::pngFiles(m_shots), before);
    }
};

QTEST_MAIN(GnomeEndToEndTest)
#include "tst_GnomeEndToEnd.moc"
