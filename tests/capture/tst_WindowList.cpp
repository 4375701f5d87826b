#include "capture/ScreenGrabber.h"
#include "capture/WindowList.h"
#include "support/DesktopDriver.h"
#include "support/Requirements.h"

using namespace capturo;

class WindowListTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_probe;
    QHash<QString, QRect> m_physicalFrames;

    static QRect logicalOf(const QRect &physical)
    {
        // The test runs at scale 2 on one 1600x900 screen placed at the origin.
        return QRectF(physical.x() / 2.0, physical.y() / 2.0, physical.width() / 2.0,
                      physical.height() / 2.0)
            .toAlignedRect();
    }

    // Whether the window manager's published stacking order has `upper` above `lower`.
    static bool stackedAbove(qulonglong upper, qulonglong lower)
    {
        QByteArray out;
        if (capturo::test::runProgram(QStringLiteral("xprop"),
                                      {QStringLiteral("-root"), QStringLiteral("-notype"),
                                       QStringLiteral("_NET_CLIENT_LIST_STACKING")},
                                      &out) != 0)
            return false;
        QList<qulonglong> bottomToTop;
        for (const QByteArray &id : out.mid(out.indexOf('=') + 1).split(','))
            bottomToTop << id.trimmed().toULongLong(nullptr, 0);
        const qsizetype upperAt = bottomToTop.indexOf(upper);
        return upperAt >= 0 && upperAt > bottomToTop.indexOf(lower);
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("xdotool");
        CAPTURO_REQUIRE_PROGRAM("xprop");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        m_probe.setProcessEnvironment(environment);
        m_probe.start(QStringLiteral(WINDOW_PROBE),
                      {QStringLiteral("Alpha Probe,100,120,400,300,#ff0000"),
                       QStringLiteral("Beta Probe,300,300,400,300,#00ff00"),
                       QStringLiteral("Hidden Probe,800,100,300,200,#0000ff,minimised")});
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += m_probe.readAllStandardOutput()).contains("ready\n"),
                                 15000);
        for (const QByteArray &line : output.split('\n')) {
            const QList<QByteArray> parts = line.split(',');
            if (parts.size() == 5)
                m_physicalFrames.insert(
                    QString::fromUtf8(parts[0]),
                    QRect(parts[1].toInt(), parts[2].toInt(), parts[3].toInt(), parts[4].toInt()));
        }
        QCOMPARE(m_physicalFrames.size(), 3);
        // Put Alpha on top of Beta, whatever order the window manager mapped them in, and wait
        // until the window manager says so itself.
        const QByteArray alpha =
            capturo::test::visibleWindows(QStringLiteral("^Alpha Probe$")).value(0);
        const QByteArray beta =
            capturo::test::visibleWindows(QStringLiteral("^Beta Probe$")).value(0);
        QVERIFY(!alpha.isEmpty() && !beta.isEmpty());
        QVERIFY(
            capturo::test::xdotool({QStringLiteral("windowraise"), QString::fromLatin1(alpha)}));
        QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(alpha.toULongLong(), beta.toULongLong()), 5000);
    }

    void cleanupTestCase()
    {
        m_probe.kill();
        m_probe.waitForFinished();
    }

    void listsOtherProgramsTopmostFirst()
    {
        QWidget own;
        own.setWindowTitle(QStringLiteral("Own Window"));
        own.setGeometry(50, 50, 100, 100);
        own.show();
        QVERIFY(QTest::qWaitForWindowExposed(&own));

        const QList<WindowInfo> windows = listWindows();
        QStringList titles;
        for (const WindowInfo &window : windows)
            titles << window.title;
        QVERIFY2(titles.indexOf(QStringLiteral("Alpha Probe")) >= 0, qPrintable(titles.join(u'|')));
        QVERIFY(titles.indexOf(QStringLiteral("Alpha Probe")) <
                titles.indexOf(QStringLiteral("Beta Probe")));
        QVERIFY(!titles.contains(QStringLiteral("Hidden Probe")));
        QVERIFY(!titles.contains(QStringLiteral("Own Window")));

        for (const WindowInfo &window : windows) {
            if (!window.title.endsWith(QStringLiteral(" Probe")))
                continue;
            QCOMPARE(window.appName, QStringLiteral("capture_window_probe"));
            QCOMPARE(window.rect, logicalOf(m_physicalFrames.value(window.title)));
        }

        // Where they overlap, the window on top wins.
        const QRect alpha = logicalOf(m_physicalFrames.value(QStringLiteral("Alpha Probe")));
        const QRect beta = logicalOf(m_physicalFrames.value(QStringLiteral("Beta Probe")));
        const QPoint overlap = alpha.intersected(beta).center();
        QCOMPARE(windowAt(windows, overlap)->title, QStringLiteral("Alpha Probe"));
        QCOMPARE(windowAt(windows, beta.bottomRight())->title, QStringLiteral("Beta Probe"));
        QVERIFY(!windowAt(windows, QPoint(790, 440)) ||
                !windowAt(windows, QPoint(790, 440))->title.endsWith(QStringLiteral(" Probe")));
    }

    void grabHoldsThePixelsTheWindowsPainted()
    {
        auto grabber = createScreenGrabber();
        const QRect alpha = logicalOf(m_physicalFrames.value(QStringLiteral("Alpha Probe")));
        const QRect beta = logicalOf(m_physicalFrames.value(QStringLiteral("Beta Probe")));
        const auto grabOnce = [&] {
            int calls = 0;
            ScreenGrabber::Result result;
            grabber->grab([&](ScreenGrabber::Result r) {
                ++calls;
                result = std::move(r);
            });
            if (!QTest::qWaitFor([&] { return calls > 0; }, 5000) || calls != 1)
                return ScreenGrabber::Result{};
            return result;
        };
        // A window raised a moment ago repaints what it uncovered on its own time: grab until
        // the desktop shows the probes' colours, then check the grab in detail.
        ScreenGrabber::Result result;
        QTRY_VERIFY_WITH_TIMEOUT(
            (result = grabOnce()).succeeded() &&
                result.snapshot.pixelColor(alpha.intersected(beta).center()) == QColor(Qt::red) &&
                result.snapshot.compose(alpha.adjusted(20, 20, -20, -20)).pixelColor(0, 0) ==
                    QColor(Qt::red),
            10000);
        QCOMPARE(result.snapshot.screens().size(), 1);
        const ScreenImage &screen = result.snapshot.screens().first();
        QCOMPARE(screen.geometry, QRect(0, 0, 800, 450));
        QCOMPARE(screen.devicePixelRatio, 2.0);
        QCOMPARE(screen.image.size(), QSize(1600, 900));

        QCOMPARE(result.snapshot.pixelColor(alpha.intersected(beta).center()), QColor(Qt::red));
        QCOMPARE(result.snapshot.pixelColor(beta.bottomRight() - QPoint(10, 10)),
                 QColor(Qt::green));
        const QImage composed = result.snapshot.compose(alpha.adjusted(20, 20, -20, -20));
        QCOMPARE(composed.size(), (alpha.size() - QSize(40, 40)) * 2);
        QCOMPARE(composed.pixelColor(0, 0), QColor(Qt::red));
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_SCREEN_SCALE_FACTORS", "2");
    QApplication app(argc, argv);
    WindowListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WindowList.moc"
