// The screenshot portal grabber on a real Wayland desktop: sway, the portal frontend and
// xdg-desktop-portal-wlr, with a known picture on every output. The grab must bring back every
// output at its own place and scale, pixel for pixel.
#include "capture/ScreenGrabber.h"
#include "export/ImageExport.h"
#include "export/PngDecoder.h"
#include "export/PngEncoder.h"
#include "support/Requirements.h"
#include "support/WaylandSession.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>

using namespace capturo;
using capturo::test::WaylandOutput;

class PortalScreenGrabberTest : public QObject
{
    Q_OBJECT

private:
    QList<WaylandOutput> m_outputs;

    static ScreenGrabber::Result grabOnce(ScreenGrabber &grabber)
    {
        int calls = 0;
        ScreenGrabber::Result result;
        grabber.grab([&](ScreenGrabber::Result r) {
            ++calls;
            result = std::move(r);
        });
        // -wlr takes up to a few seconds for a large desktop on a loaded machine.
        if (!QTest::qWaitFor([&] { return calls > 0; }, 30000))
            qWarning("The grab never answered");
        QCoreApplication::processEvents();
        if (calls > 1)
            qWarning("The grab answered %d times", calls);
        return calls == 1 ? result : ScreenGrabber::Result{};
    }

    void compareWithPatterns(const DesktopSnapshot &snapshot)
    {
        QCOMPARE(snapshot.screens().size(), m_outputs.size());
        for (const WaylandOutput &output : m_outputs) {
            const auto screen =
                std::find_if(snapshot.screens().cbegin(), snapshot.screens().cend(),
                             [&](const ScreenImage &s) { return s.name == output.name; });
            QVERIFY2(screen != snapshot.screens().cend(), qPrintable(output.name));
            QCOMPARE(screen->geometry, output.geometry);
            QCOMPARE(screen->devicePixelRatio, output.scale);
            QCOMPARE(screen->image.size(), output.pixelSize);
        }
        for (const QPointF point : capturo::test::patternProbePoints(m_outputs)) {
            const QColor expected = capturo::test::patternColourAt(m_outputs, point);
            QVERIFY2(snapshot.pixelColor(point) == expected,
                     qPrintable(QStringLiteral("at (%1, %2): %3 instead of %4")
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(snapshot.pixelColor(point).name(), expected.name())));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("grim");
        CAPTURO_REQUIRE_PROGRAM("swaymsg");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        m_outputs = capturo::test::waylandOutputs();
        QVERIFY(!m_outputs.isEmpty());
        QCOMPARE(QGuiApplication::screens().size(), m_outputs.size());
        QVERIFY(capturo::test::showQuadrantPatterns());
    }

    void sessionPicksThePortal()
    {
        QCOMPARE(screenGrabberBackendName(), QStringLiteral("portal"));
        QCOMPARE(createScreenGrabber()->backendName(), QStringLiteral("portal"));
    }

    void grabHoldsEveryOutputsPixels()
    {
        const std::unique_ptr<ScreenGrabber> grabber = createScreenGrabber();
        const ScreenGrabber::Result result = grabOnce(*grabber);
        QVERIFY2(result.succeeded(), qPrintable(result.error));
        QVERIFY(!result.cancelled);
        QVERIFY(!result.permissionDenied);
        compareWithPatterns(result.snapshot);
        // The whole desktop composes at the highest scale, every output in its place.
        QRect bounds;
        for (const WaylandOutput &output : m_outputs)
            bounds |= output.geometry;
        double highest = 0;
        for (const WaylandOutput &output : m_outputs)
            highest = std::max(highest, output.scale);
        const QImage whole = result.snapshot.compose(bounds);
        QCOMPARE(whole.size(), bounds.size() * highest);
        for (int i = 0; i < m_outputs.size(); ++i) {
            // The middle of each output's bottom right quadrant.
            const QRect g = m_outputs.at(i).geometry;
            const QPointF inside = QPointF(g.topLeft() - bounds.topLeft()) +
                                   QPointF(g.width() * 0.75, g.height() * 0.75);
            QCOMPARE(whole.pixelColor((inside * highest).toPoint()),
                     capturo::test::quadrantColour(i, 3));
        }
    }

    // A one-screen desktop's screen, saved unchanged as PNG, is the portal's own file; where the
    // file covers several screens, each is encoded from its pixels.
    void unchangedScreenKeepsThePortalsFile()
    {
        const std::unique_ptr<ScreenGrabber> grabber = createScreenGrabber();
        const ScreenGrabber::Result result = grabOnce(*grabber);
        QVERIFY2(result.succeeded(), qPrintable(result.error));
        for (const ScreenImage &screen : result.snapshot.screens()) {
            const QImage whole = result.snapshot.compose(screen.geometry);
            const QByteArray kept = originalPngBytes(whole);
            const QByteArray saved = encodeImage(whole, ImageFormat::Png, 90);
            QCOMPARE(QImage::fromData(saved, "png").convertToFormat(QImage::Format_RGB32), whole);
            if (m_outputs.size() > 1) {
                QVERIFY(kept.isEmpty());
                QCOMPARE(saved, encodeOpaquePng(whole));
                continue;
            }
            QVERIFY(kept.startsWith("\x89PNG\r\n\x1a\n"));
            // The back end's writer, not this program's encoder, made it.
            QVERIFY(kept != encodeOpaquePng(whole));
            QCOMPARE(saved, kept);
            QImage changed = whole;
            changed.setPixelColor(0, 0, QColor(1, 2, 3));
            QCOMPARE(encodeImage(changed, ImageFormat::Png, 90), encodeOpaquePng(changed));
        }
    }

    void everyGrabIsFresh()
    {
        // The picture changes between two grabs: the second must show the new one, not a copy
        // the back end or the program kept of the first.
        const std::unique_ptr<ScreenGrabber> grabber = createScreenGrabber();
        const ScreenGrabber::Result before = grabOnce(*grabber);
        QVERIFY2(before.succeeded(), qPrintable(before.error));
        const QString first = m_outputs.first().name;
        QVERIFY(capturo::test::swaymsg({QStringLiteral("output"), first, QStringLiteral("bg"),
                                        QStringLiteral("#804020"), QStringLiteral("solid_color")}));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QImage shown = capturo::test::grimOutput(first);
                return !shown.isNull() && shown.pixelColor(0, 0) == QColor(0x80, 0x40, 0x20);
            },
            10000));
        const ScreenGrabber::Result after = grabOnce(*grabber);
        QVERIFY2(after.succeeded(), qPrintable(after.error));
        QCOMPARE(after.snapshot.pixelColor(QPointF(m_outputs.first().geometry.topLeft()) +
                                           QPointF(4, 4)),
                 QColor(0x80, 0x40, 0x20));
        // The back end's file lies in /tmp, readable by every user: it does not stay there.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/out.png")));
        QVERIFY(capturo::test::showQuadrantPatterns());
    }
};

QTEST_MAIN(PortalScreenGrabberTest)
#include "tst_PortalScreenGrabber.moc"
