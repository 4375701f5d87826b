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
    // output's scale.
    void compareWithPatterns(const QImage &shot, const QRectF &region)
    {
        QVERIFY(!shot.isNull());
        const double scale = m_outputs.first().scale;
        QCOMPARE(shot.size(), (region.size() * scale).toSize());
        for (const QPointF corner :
             {region.topLeft() + QPointF(3, 3), region.topRight() + QPointF(-3, 3),
              region.bottomLeft() + QPointF(3, -3), region.bottomRight() + QPointF(-3, -3)}) {
            const QPoint pixel = ((corner - region.topLeft()) * scale).toPoint();
            QCOMPARE(shot.pixelColor(pixel), capturo::test::patternColourAt(m_outputs, corner));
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
        QCOMPARE(m_outputs.size(), 1);
        QVERIFY(capturo::test::showQuadrantPatterns());

        capturo::test::markOnboardingDone();
        m_shots = capturo::test::testRoot() + QStringLiteral("/shots");
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Ostrane"),
                           QStringLiteral("Capturo"));
        settings.setValue(QStringLiteral("schemaVersion"), 1);
        settings.setValue(QStringLiteral("capture/saveDirectory"), m_shots);
        settings.setValue(QStringLiteral("capture/uploadAfterCapture"), false);
        settings.setValue(QStringLiteral("capture/copyImageToClipboard"), false);
        settings.sync();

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

    void regionDraggedWithThePointer()
    {
        const QStringList before = capturo::test::pngFiles(m_shots);
        QCOMPARE(capturo::test::runCapturo({QStringLiteral("capture"), QStringLiteral("region"),
                                            QStringLiteral("--action"), QStringLiteral("save")}),
                 0);
        QVERIFY(capturo::test::waitForWaylandWindow(overlay));
        // Across the middle of the output, where its four colours meet.
        const QPointF centre = QRectF(m_outputs.first().geometry).center();
        const QRectF region(centre - QPointF(100, 60), QSizeF(240, 150));
        // The pixel under the release is the selection's last.
        QVERIFY(capturo::test::waylandDrag(region.topLeft(), region.bottomRight() - QPointF(1, 1)));
        QVERIFY(capturo::test::waylandDoubleClick(region.center()));
        compareWithPatterns(newShot(before), region);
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
        QVERIFY(capturo::test::waitForWaylandWindow(overlay));
        // A right click with nothing selected leaves the capture.
        QVERIFY(capturo::test::waylandRightClick(QRectF(m_outputs.first().geometry).center()));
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
                       {QStringLiteral("capture"), QStringLiteral("screen"),
                        QStringLiteral("--action"), QStringLiteral("save")});
        compareWithPatterns(newShot(before), m_outputs.first().geometry);
        quitInstance(instance);
    }
};

QTEST_MAIN(WaylandEndToEndTest)
#include "tst_WaylandEndToEnd.moc"
