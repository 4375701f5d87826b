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
