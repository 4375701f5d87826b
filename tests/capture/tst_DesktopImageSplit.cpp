#include "capture/DesktopImageSplit.h"

#include <QPainter>
#include <QTest>

using namespace capturo;

namespace {

// A desktop image as a screenshot service returns it: every screen of the layout painted in its
// own colour at the service's single scale, with a one-pixel frame of another colour around
// each screen, so a cut that is off by a pixel or takes a neighbour's edge shows.
QImage desktopImage(const QList<ScreenLayout> &layout, double scale, const QList<QRgb> &fills)
{
    QRect bounds;
    for (const ScreenLayout &screen : layout)
        bounds = bounds.united(screen.geometry);
    QImage image(qRound(bounds.width() * scale), qRound(bounds.height() * scale),
                 QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    for (qsizetype i = 0; i < layout.size(); ++i) {
        const QRect r = layout[i].geometry.translated(-bounds.topLeft());
        const QRect scaled(qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale),
                           qRound(r.height() * scale));
        painter.fillRect(scaled, QColor(fills[i]));
        painter.fillRect(scaled.adjusted(int(scale), int(scale), -int(scale), -int(scale)),
                         QColor(fills[i]).darker(150));
    }
    return image;
}

} // namespace

class DesktopImageSplitTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void split_data()
    {
        QTest::addColumn<QList<ScreenLayout>>("layout");
        QTest::addColumn<double>("scale");
        const auto screen = [](const char *name, QRect geometry, double ratio) {
            return ScreenLayout{QString::fromLatin1(name), geometry, ratio};
        };
        QTest::newRow("one screen") << QList{screen("A", {0, 0, 1920, 1080}, 1.0)} << 1.0;
        QTest::newRow("two side by side")
            << QList{screen("A", {0, 0, 1280, 720}, 1.0), screen("B", {1280, 0, 1280, 720}, 1.0)}
            << 1.0;
        // A 1920x1080 output at scale 2 beside one at scale 1: the service draws everything at
        // scale 2, so the second screen's 1920x1080 pixels arrive as 3840x2160.
        QTest::newRow("mixed scale 2 and 1")
            << QList{screen("A", {0, 0, 960, 540}, 2.0), screen("B", {960, 0, 1920, 1080}, 1.0)}
            << 2.0;
        QTest::newRow("stacked, offset origin") << QList{screen("A", {-800, -600, 800, 600}, 1.0),
                                                         screen("B", {-800, 0, 1024, 768}, 1.0)}
                                                << 1.0;
        QTest::newRow("fractional scale")
            << QList{screen("A", {0, 0, 1280, 720}, 1.5), screen("B", {1280, 0, 1280, 720}, 1.5)}
            << 1.5;
    }

    void split()
    {
        QFETCH(QList<ScreenLayout>, layout);
        QFETCH(double, scale);
        const QList<QRgb> fills{0xffd02020u, 0xff20a040u, 0xff2040e0u};
        const QImage desktop = desktopImage(layout, scale, fills);

        const QList<ScreenImage> screens = splitDesktopImage(desktop, layout);
        QCOMPARE(screens.size(), layout.size());
        for (qsizetype i = 0; i < layout.size(); ++i) {
            const ScreenImage &shot = screens[i];
            QCOMPARE(shot.name, layout[i].name);
            QCOMPARE(shot.geometry, layout[i].geometry);
            const QSize native(qRound(layout[i].geometry.width() * layout[i].devicePixelRatio),
                               qRound(layout[i].geometry.height() * layout[i].devicePixelRatio));
            QCOMPARE(shot.image.size(), native);
            // Every pixel belongs to this screen: the frame colour or its darker inside, never a
            // neighbour's colour or the black beyond the layout.
            const QColor frame(fills[i]);
            const QColor inside = frame.darker(150);
            const auto near = [](QColor a, QColor b) {
                return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) +
                           qAbs(a.blue() - b.blue()) <=
                       150;
            };
            for (const QPoint p :
                 {QPoint(0, 0), QPoint(native.width() - 1, 0), QPoint(0, native.height() - 1),
                  QPoint(native.width() - 1, native.height() - 1),
                  QPoint(native.width() / 2, native.height() / 2)}) {
                const QColor seen = shot.image.pixelColor(p);
                QVERIFY2(near(seen, frame) || near(seen, inside),
                         qPrintable(QStringLiteral("screen %1 at %2,%3 is %4")
                                        .arg(shot.name)
                                        .arg(p.x())
                                        .arg(p.y())
                                        .arg(seen.name())));
            }
            QCOMPARE(shot.image.pixel(native.width() / 2, native.height() / 2), inside.rgb());
        }
    }

    void imageThatFitsNothing()
    {
        QCOMPARE(splitDesktopImage(QImage(), {{QStringLiteral("A"), {0, 0, 10, 10}, 1.0}}).size(),
                 0);
        QImage image(10, 10, QImage::Format_RGB32);
        image.fill(Qt::white);
        QCOMPARE(splitDesktopImage(image, {}).size(), 0);
    }
};

QTEST_GUILESS_MAIN(DesktopImageSplitTest)
#include "tst_DesktopImageSplit.moc"
