// The real program in a Wayland desktop (sway with the real portals): captures through the
// screenshot portal, from the command line and from a global shortcut, natively and as an
// XWayland client, driven by the seat's pointer. Every output shows a known picture.
#include "support/DesktopDriver.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"
#include "support/TestPortal.h"
#include "support/WaylandSession.h"

using capturo::test::TestPortal;
using capturo::test::WaylandOutput;

namespace {

const QString overlay = QStringLiteral("^Capturo capture$");

} // namespace

class WaylandEndToEndTest : public QObject
{
    Q_OBJECT

private:
    QList<WaylandOutput> m_outputs;
    QProcess m_instance;
    QString m_shots;
    TestPortal m_portal;

    QImage newShot(const QStringList &before) const
    {
        const QString name = capturo::test::waitForNewPng(m_shots, before);
        return name.isEmpty() ? QImage() : QImage(QDir(m_shots).filePath(name));
    }

    // The saved picture of a logical rectangle holds what the patterns show there, at the
    // given scale: near its corners, and at every probe point of the patterns inside it.
    void compareWithPatterns(const QImage &shot, const QRectF &region, double scale)
    {
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), (region.size() * scale).toSize());
        QList<QPointF> points{region.topLeft() + QPointF(3, 3), region.topRight() + QPointF(-3, 3),
                              region.bottomLeft() + QPointF(3, -3),
                              region.bottomRight() + QPointF(-3, -3)};
        for (const QPointF point : capturo::test::patternProbePoints(m_outputs)) {
            if (region.contains(point))
                points.append(point);
        }
        for (const QPointF point : points) {
            const QPoint pixel = ((point - region.topLeft()) * scale).toPoint();
            const QColor expected = capturo::test::patternColourAt(m_outputs, point);
            // Parts of the layout's bounds that no output shows have no colour to expect.
            if (!expected.isValid())
                continue;
            QVERIFY2(shot.pixelColor(pixel) == expected,
                     qPrintable(QStringLiteral("at (%1, %2): %3 instead of %4")
                                    .arg(point.x())
                                    .arg(point.y())
                                    .arg(shot.pixelColor(pixel).name(), expected.name())));
        }
    }

    void quitInstance(QProcess &instance)
    {
        if (instance.state() == QProcess::NotRunning)
            return;
        capturo::test::runCapturo({QStringLiteral("quit")});
        if (!instance.waitForFinished(10000)) {
            instance.kill();
            instance.waitForFinished();
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("grim");
        CAPTURO_REQUIRE_PROGRAM("swaymsg");
        QVERIFY2(m_portal.problem().isEmpty(), qPrintable(m_portal.problem()));
        m_outputs = capturo::test::waylandOutputs();
        QVERIFY(!m_outputs.isEmpty());
        QVERIFY(capturo::test::showQuadrantPatterns());

        m_shots = capturo::test::saveShotsLocally();

        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        // Without a tray the instance shows its main window.
        QVERIFY(capturo::test::waitForWaylandWindow(QStringLiteral("^Capturo$"), 15000));
    }

    void cleanupTestCase() { quitInstance(m_instance); }

    void diagnosticsNameThePortals()
    {
        QByteArray report;
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("--diagnose")}, &report), 0);
        QVERIFY2(report.contains("Capture: portal\n"), report.constData());
        QVERIFY2(report.contains("Hotkeys: portal\n"), report.constData());
    }

    void regionDraggedWithThePointer_data()
    {
        QTest::addColumn<int>("output");
        for (int i = 0; i < m_outputs.size(); ++i)
            QTest::newRow(qPrintable(m_outputs.at(i).name)) << i;
    }

    void regionDraggedWithThePointer()
    {
        QFETCH(int, output);
        const QStringList before = capturo::test::pngFiles(m_shots);
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("capture"), QStringLiteral("region"),
                                            QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        // Each output has an overlay of its own, and they need not come up together; each takes
        // pointer input once it shows on its output.
        QVERIFY(capturo::test::waitForWaylandWindowOnEveryOutput(overlay));
        QVERIFY(capturo::test::waitForPatternsCovered());
        // Across the middle of the output, where its four colours meet.
        const QPointF centre = QRectF(m_outputs.at(output).geometry).center();
        const QRectF region(centre - QPointF(100, 60), QSizeF(240, 150));
        // The pixel under the release is the selection's last.
        QVERIFY(capturo::test::waylandDrag(region.topLeft(), region.bottomRight() - QPointF(1, 1)));
        QVERIFY(capturo::test::waylandDoubleClick(region.center()));
        // At the output's own scale: its real pixels.
        compareWithPatterns(newShot(before), region, m_outputs.at(output).scale);
        QVERIFY(capturo::test::waitForWaylandWindowGone(overlay));
    }

    void globalShortcutOpensTheOverlay()
    {
        std::optional<TestPortal::Session> session;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const TestPortal::Session &s : m_portal.sessions()) {
                    if (!s.closed && !s.shortcuts.isEmpty())
                        session = s;
                }
                return session.has_value();
            }(),
            10000);
        QVERIFY(m_portal.activate(session->handle, QStringLiteral("region")));
        QVERIFY(capturo::test::waitForWaylandWindowOnEveryOutput(overlay));
        QVERIFY(capturo::test::waitForPatternsCovered());
        // A right click with nothing selected leaves the capture.
        QVERIFY(capturo::test::waylandRightClick(QRectF(m_outputs.last().geometry).center()));
        QVERIFY(capturo::test::waitForWaylandWindowGone(overlay));
    }

    // Last: it replaces the native instance by an XWayland one.
    void xwaylandClientCapturesThroughThePortal()
    {
        quitInstance(m_instance);
        // An X11 client reads only black on a Wayland desktop: the pixels prove the portal.
        QProcess instance;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        instance.setProcessEnvironment(environment);
        const QStringList before = capturo::test::pngFiles(m_shots);
        instance.start(capturo::test::capturoBinary(),
                       {QStringLiteral("capture"), QStringLiteral("all-screens"),
                        QStringLiteral("--action"), QStringLiteral("save")});
        // XWayland shows X11 clients every output at its logical size.
        QRect layout;
        for (const WaylandOutput &output : m_outputs)
            layout |= output.geometry;
        compareWithPatterns(newShot(before), layout, 1);
        quitInstance(instance);
    }
};

QTEST_MAIN(WaylandEndToEndTest)
#include "tst_WaylandEndToEnd.moc"
