#include "capture/CaptureOverlay.h"
#include "capture/CaptureSession.h"

#include <QApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace capturo;

namespace {

// White on one half, pure red on the other.
QImage twoColours(QSize size, bool redOnTheLeft)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    const int from = redOnTheLeft ? 0 : size.width() / 2;
    for (int y = 0; y < size.height(); ++y)
        for (int x = from; x < from + size.width() / 2; ++x)
            image.setPixel(x, y, qRgb(255, 0, 0));
    return image;
}

QColor onScreen(QPoint point)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, point.x(), point.y(), 1, 1)
        .toImage()
        .pixelColor(0, 0);
}

} // namespace

class PreparedOverlaysTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Whatever was there before must differ from what the overlays show.
        const QColor before = onScreen({100, 100});
        QVERIFY2(before != QColor(Qt::white) && before != QColor(Qt::red),
                 qPrintable(before.name()));
    }

    void overlaysAreAdoptedWhenTheScreenStayedPut_data()
    {
        QTest::addColumn<bool>("screenChanged");
        QTest::newRow("same screen") << false;
        QTest::newRow("screen resized since") << true;
    }

    void overlaysAreAdoptedWhenTheScreenStayedPut()
    {
        QFETCH(bool, screenChanged);
        QScreen *screen = QGuiApplication::primaryScreen();
        CaptureSession session(CaptureSession::Region);
        session.prepareOverlays();
        QList<QPointer<CaptureOverlay>> prepared;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *overlay = qobject_cast<CaptureOverlay *>(widget))
                prepared.append(overlay);
        }
        QCOMPARE(prepared.size(), QGuiApplication::screens().size());
        // Prepared, not shown: nothing of them reaches the screen yet.
        QVERIFY(!prepared.first()->isVisible());

        QRect geometry = screen->geometry();
        if (screenChanged)
            geometry.setSize(geometry.size() - QSize(200, 100));
        session.setDesktop(
            DesktopSnapshot({ScreenImage{screen->name(), geometry, 1.0,
                                         twoColours(geometry.size(), screenChanged)}}),
            {});
        session.start();
        QCOMPARE(session.overlays().size(), 1);
        CaptureOverlay *overlay = session.overlays().first();
        QCOMPARE(overlay->screenGeometry(), geometry);
        if (screenChanged)
            QVERIFY(prepared.first().isNull());
        else
            QCOMPARE(overlay, prepared.first().data());
        QVERIFY(QTest::qWaitForWindowExposed(overlay));

        // The frozen picture is on the screen in both of its colours (without windows to
        // point at, the pointer's screen is the hovered window, shown undimmed). The rows swap
        // the colours, so that the previous row's overlay cannot pass for this one; the points
        // are away from the crosshair through the pointer in the middle.
        const int y = geometry.height() / 4;
        const QPoint white(geometry.width() * (screenChanged ? 3 : 1) / 4, y);
        const QPoint red(geometry.width() * (screenChanged ? 1 : 3) / 4, y);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(red), QColor(Qt::red), 5000);
        QCOMPARE(onScreen(white), QColor(Qt::white));
    }

    void aSessionThatNeverStartsTakesItsWindowsAlong()
    {
        QList<QPointer<CaptureOverlay>> prepared;
        {
            CaptureSession session(CaptureSession::Window);
            session.prepareOverlays();
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *overlay = qobject_cast<CaptureOverlay *>(widget))
                    prepared.append(overlay);
            }
            QVERIFY(!prepared.isEmpty());
            QVERIFY(session.overlays().isEmpty());
        }
        for (const QPointer<CaptureOverlay> &overlay : prepared)
            QVERIFY(overlay.isNull());
    }
};

QTEST_MAIN(PreparedOverlaysTest)
#include "tst_PreparedOverlays.moc"
