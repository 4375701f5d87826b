#include "capture/DesktopSnapshot.h"

using namespace capturo;

namespace {

// A one-pixel checkerboard: any filtering of it shows up as in-between values.
QImage checkerboard(int width, int height, QRgb a, QRgb b)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 2 ? a : b);
    return image;
}

ScreenImage screen(const char *name, QRect geometry, double ratio, QImage image)
{
    return ScreenImage{QString::fromLatin1(name), geometry, ratio, std::move(image)};
}

QImage filled(QSize size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Leaves a freed block of the given image's size full of a pattern that no compose result
// holds, so that a pixel compose never writes shows up instead of reading as zero.
void dirtyTheHeap(QSize size)
{
    QImage garbage(size, QImage::Format_ARGB32_Premultiplied);
    garbage.fill(0x7f3f1f0fu);
}

const QList<QRgb> screenColours{0xffffffffu, 0xff2060a0u, 0xffa04010u};

} // namespace

class DesktopSnapshotTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void constructorNormalisesImages()
    {
        QImage odd(10, 10, QImage::Format_RGB888);
        odd.fill(Qt::green);
        odd.setDevicePixelRatio(2.0);
        QImage alpha(10, 10, QImage::Format_ARGB32_Premultiplied);
        alpha.fill(Qt::transparent);
        const DesktopSnapshot snapshot(
            {screen("A", {0, 0, 5, 5}, 2.0, odd), screen("B", {5, 0, 10, 10}, 1.0, alpha)});
        QCOMPARE(snapshot.screens().at(0).image.format(), QImage::Format_RGB32);
        QCOMPARE(snapshot.screens().at(0).image.devicePixelRatio(), 1.0);
        QCOMPARE(snapshot.screens().at(0).devicePixelRatio, 2.0);
        QCOMPARE(snapshot.screens().at(1).image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(snapshot.bounds(), QRect(0, 0, 15, 10));
        QVERIFY(DesktopSnapshot().bounds().isNull());
        QVERIFY(DesktopSnapshot().isEmpty());
    }

    void composeAcrossMixedRatios()
    {
        const DesktopSnapshot snapshot({screen("normal", {0, 0, 100, 100}, 1.0,
                                               checkerboard(100, 100, 0xffff0000, 0xff000000)),
                                        screen("hidpi", {100, 0, 100, 100}, 2.0,
                                               checkerboard(200, 200, 0xff0000ff, 0xffffffff))});
        const QRect rect(50, 0, 100, 100);
        QCOMPARE(snapshot.scaleFor(rect), 2.0);
        QCOMPARE(snapshot.pixelSize(rect), QSize(200, 200));
        const QImage result = snapshot.compose(rect);
        QCOMPARE(result.size(), QSize(200, 200));
        QCOMPARE(result.format(), QImage::Format_RGB32);
        QCOMPARE(result.devicePixelRatio(), 1.0);

        // The 2.0 screen's part is an exact copy of its pixels.
        const QImage hidpi = snapshot.screens().at(1).image;
        QCOMPARE(result.copy(100, 0, 100, 200), hidpi.copy(0, 0, 100, 200));

        // The 1.0 screen's part is scaled up smoothly: the checkerboard blends into
        // colours that are neither of its two.
        int blended = 0;
        for (int x = 0; x < 100; ++x) {
            const QRgb pixel = result.pixel(x, 50);
            if (pixel != 0xffff0000 && pixel != 0xff000000)
                ++blended;
        }
        QVERIFY2(blended > 50, qPrintable(QString::number(blended)));

        // A normalised rectangle composes the same pixels.
        QCOMPARE(snapshot.compose(QRect(150, 100, -100, -100)), result);
    }

    void composeKeepsTransparencyOutsideTheDesktop()
    {
        // An L-shaped arrangement: the right screen starts lower, leaving a gap above it.
        QImage white(100, 100, QImage::Format_RGB32);
        white.fill(Qt::white);
        const DesktopSnapshot snapshot({screen("left", {0, 0, 100, 100}, 1.0, white),
                                        screen("right", {100, 50, 100, 100}, 1.0, white)});
        const QImage result = snapshot.compose(QRect(50, 0, 100, 100));
        QCOMPARE(result.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(qAlpha(result.pixel(75, 25)), 0);   // the gap
        QCOMPARE(result.pixel(75, 75), 0xffffffffu); // the right screen
        QCOMPARE(result.pixel(25, 25), 0xffffffffu); // the left screen
        QVERIFY(snapshot.compose(QRect(500, 500, 10, 10)).isNull());
        QVERIFY(snapshot.compose(QRect(10, 10, 0, 5)).isNull());
    }

    void composeSharesAScreenTakenWhole_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<int>("shared");         // the screen whose pixels the result shares, or -1
        QTest::addColumn<QRect>("expectedPart"); // otherwise: the part of screen 0 it equals

        // Screens: A (0,0 100x100) at 1.0, B (100,0 100x100) at 2.0; mirrored: A again,
        // later in the list, in another colour.
        QTest::newRow("A at its own scale") << QRect(0, 0, 100, 100) << false << 0 << QRect();
        QTest::newRow("B at its own scale") << QRect(100, 0, 100, 100) << false << 1 << QRect();
        QTest::newRow("part of A") << QRect(10, 20, 50, 40) << false << -1 << QRect(10, 20, 50, 40);
        QTest::newRow("A and its mirror: the later one wins")
            << QRect(0, 0, 100, 100) << true << -1 << QRect();
    }

    void composeSharesAScreenTakenWhole()
    {
        QFETCH(QRect, rect);
        QFETCH(bool, mirrored);
        QFETCH(int, shared);
        QFETCH(QRect, expectedPart);
        QList<ScreenImage> screens{
            screen("A", {0, 0, 100, 100}, 1.0, checkerboard(100, 100, 0xffff0000, 0xff000000)),
            screen("B", {100, 0, 100, 100}, 2.0, checkerboard(200, 200, 0xff0000ff, 0xffffffff))};
        if (mirrored)
            screens.append(screen("A'", {0, 0, 100, 100}, 1.0, filled({100, 100}, 0xff10a030)));
        const DesktopSnapshot snapshot(screens);

        const QImage result = snapshot.compose(rect);
        QCOMPARE(result.format(), QImage::Format_RGB32);
        if (shared >= 0) {
            const QImage &image = snapshot.screens().at(shared).image;
            QCOMPARE(result.constBits(), image.constBits());
            QCOMPARE(result, image);
        } else if (mirrored) {
            QCOMPARE(result, snapshot.screens().at(2).image);
            QVERIFY(result.constBits() != snapshot.screens().at(2).image.constBits());
        } else {
            QCOMPARE(result, snapshot.screens().at(0).image.copy(expectedPart));
        }
    }

    void composePaintsEveryPixelOnce_data()
    {
        QTest::addColumn<QList<QRect>>("geometries");
        QTest::addColumn<QList<double>>("ratios");
        QTest::addColumn<QRect>("rect");

        const QList<QRect> sideBySide{{0, 0, 100, 100}, {100, 0, 100, 100}};
        const QList<QRect> lShaped{{0, 0, 100, 100}, {100, 50, 100, 100}};
        QTest::newRow("side by side")
            << sideBySide << QList<double>{1, 1} << QRect(50, 0, 100, 100);
        QTest::newRow("side by side, mixed ratios")
            << sideBySide << QList<double>{1, 2} << QRect(50, 10, 100, 80);
        QTest::newRow("L-shaped gap") << lShaped << QList<double>{1, 1} << QRect(50, 0, 100, 100);
        QTest::newRow("L-shaped gap, mixed ratios")
            << lShaped << QList<double>{1, 2} << QRect(50, 0, 100, 100);
        // 99 × 1.5 is no whole number of pixels: the edges do not fall on pixel borders.
        QTest::newRow("L-shaped gap off whole pixels")
            << lShaped << QList<double>{1.5, 1.5} << QRect(51, 0, 99, 99);
    }

    void composePaintsEveryPixelOnce()
    {
        QFETCH(QList<QRect>, geometries);
        QFETCH(QList<double>, ratios);
        QFETCH(QRect, rect);
        QList<ScreenImage> screens;
        for (qsizetype i = 0; i < geometries.size(); ++i) {
            const QSize size = (QSizeF(geometries.at(i).size()) * ratios.at(i)).toSize();
            screens.append(
                screen("S", geometries.at(i), ratios.at(i), filled(size, screenColours.at(i))));
        }
        const DesktopSnapshot snapshot(screens);
        const double scale = snapshot.scaleFor(rect);

        dirtyTheHeap(snapshot.pixelSize(rect));
        const QImage result = snapshot.compose(rect);
        QCOMPARE(result.size(), snapshot.pixelSize(rect));

        // Where a pixel's centre lies: on a screen (its index) or on none (-1).
        const auto screenAt = [&geometries](QPointF point) {
            for (qsizetype i = geometries.size() - 1; i >= 0; --i) {
                if (QRectF(geometries.at(i)).contains(point))
                    return int(i);
            }
            return -1;
        };
        bool gap = false;
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                const QPointF centre = QPointF(rect.topLeft()) + QPointF(x + 0.5, y + 0.5) / scale;
                const int on = screenAt(centre);
                gap = gap || on < 0;
                // A pixel within a logical pixel of an edge may go either way, but it is
                // painted by a screen or cleared, never left as it was.
                bool clear = true;
                for (const QPointF step :
                     {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
                    clear = clear && screenAt(centre + step) == on;
                const QRgb pixel = result.pixel(x, y);
                if (!clear &&
                    (pixel == 0u || pixel == 0xff000000u || screenColours.contains(pixel)))
                    continue;
                const QRgb expected = on < 0 ? 0u : screenColours.at(on);
                if (pixel != expected) {
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, not %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(pixel, 8, 16, QLatin1Char('0'))
                                         .arg(expected, 8, 16, QLatin1Char('0'))));
                }
            }
        }
        // Only a rectangle that leaves the desktop keeps an alpha channel.
        QCOMPARE(result.format(), gap ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }

    void pixelColorClampsAndFloors()
    {
        QImage image(150, 150, QImage::Format_RGB32);
        image.fill(Qt::black);
        for (int y = 0; y < 150; ++y)
            image.setPixel(149, y, qRgb(1, 2, 3));
        QImage left(100, 100, QImage::Format_RGB32);
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 100; ++y)
                left.setPixel(x, y, qRgb(x, y, 0));
        const DesktopSnapshot snapshot({screen("primary", {0, 0, 100, 100}, 1.5, image),
                                        screen("left", {-100, -100, 100, 100}, 1.0, left)});
        QCOMPARE(snapshot.pixelColor(QPointF(99.9, 10)), QColor(1, 2, 3));
        QCOMPARE(snapshot.pixelColor(QPointF(100, 10)), QColor(1, 2, 3));
        // Left of and above the primary screen: -0.5 lies in column 99 of the left screen.
        QCOMPARE(snapshot.pixelColor(QPointF(-0.5, -0.5)), QColor(99, 99, 0));
        QCOMPARE(snapshot.pixelColor(QPointF(-99.5, -100)), QColor(0, 0, 0));
        QVERIFY(!snapshot.pixelColor(QPointF(300, 300)).isValid());
    }

    void screenForPrefersTheCornerThenTheLargestOverlap_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("expected");
        // Screens: A (0,0 100x100), B (100,0 100x100), C (0,200 100x100).
        QTest::newRow("corner on B") << QRect(50, 10, 60, 10) << QRect(100, 0, 100, 100);
        QTest::newRow("corner in the gap, more on A")
            << QRect(10, 50, 60, 100) << QRect(0, 0, 100, 100);
        QTest::newRow("corner in the gap, more on C")
            << QRect(50, 150, 60, 100) << QRect(0, 200, 100, 100);
        QTest::newRow("equal overlap: first listed wins")
            << QRect(90, 90, 20, 20) << QRect(0, 0, 100, 100);
        QTest::newRow("outside") << QRect(500, 500, 10, 10) << QRect();
        QTest::newRow("empty") << QRect(10, 10, 0, 0) << QRect();
    }

    void screenForPrefersTheCornerThenTheLargestOverlap()
    {
        QFETCH(QRect, rect);
        QFETCH(QRect, expected);
        QImage image(100, 100, QImage::Format_RGB32);
        const DesktopSnapshot snapshot({screen("A", {0, 0, 100, 100}, 1.0, image),
                                        screen("B", {100, 0, 100, 100}, 1.0, image),
                                        screen("C", {0, 200, 100, 100}, 1.0, image)});
        QCOMPARE(snapshot.screenFor(rect), expected);
    }

    void pixelSizeRoundsHalvesAway()
    {
        QImage image(150, 150, QImage::Format_RGB32);
        const DesktopSnapshot snapshot({screen("A", {0, 0, 100, 100}, 1.5, image)});
        QCOMPARE(snapshot.pixelSize(QRect(0, 0, 3, 1)), QSize(5, 2));
        QCOMPARE(snapshot.scaleFor(QRect(200, 200, 5, 5)), 0.0);
    }
};

QTEST_MAIN(DesktopSnapshotTest)
#include "tst_DesktopSnapshot.moc"
