// What the real program does with each answer of the desktop's screenshot portal, on a Wayland
// desktop whose screenshot back end is the test portal: a refusal the desktop remembers, a
// cancelled screenshot, a window the desktop's own picker chose, and the desktop's question
// whether screenshots are allowed at all.
#include "support/DesktopDriver.h"
#include "support/TestEnvironment.h"
#include "support/TestPortal.h"
#include "support/WaylandSession.h"

using capturo::test::TestPortal;

class WaylandDecisionsTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_instance;
    QString m_shots;
    TestPortal m_portal;

    static int capture(const QString &mode)
    {
        return capturo::test::runCapturo(
            {QStringLiteral("capture"), mode, QStringLiteral("--action"), QStringLiteral("save")});
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_portal.problem().isEmpty(), qPrintable(m_portal.problem()));
        m_shots = capturo::test::saveShotsLocally();
        m_instance.start(capturo::test::capturoBinary(), {QStringLiteral("--background")});
        QVERIFY(capturo::test::waitForWaylandWindow(QStringLiteral("^Capturo$"), 15000));
    }

    void cleanupTestCase()
    {
        capturo::test::runCapturo({QStringLiteral("quit")});
        if (!m_instance.waitForFinished(10000))
            m_instance.kill();
    }

    void cancelledScreenshotSavesNothing()
    {
        QVERIFY(TestPortal::setScreenshotPermission(TestPortal::Permission::Yes));
        QVERIFY(m_portal.answerScreenshots(1));
        const QString cancelled = QStringLiteral("The screenshot was cancelled");
        const int before = capturo::test::capturoLog().count(cancelled);
        QCOMPARE(capture(QStringLiteral("screen")), 0);
        QVERIFY(capturo::test::waitForLog(cancelled, before));
        QVERIFY(capturo::test::pngFiles(m_shots).isEmpty());
    }

    void windowModeSavesTheDesktopsPick()
    {
        QVERIFY(TestPortal::setScreenshotPermission(TestPortal::Permission::Yes));
        QImage window(320, 200, QImage::Format_RGB32);
        window.fill(Qt::magenta);
        QVERIFY(m_portal.answerScreenshots(0, window));
        const qsizetype asked = m_portal.screenshotRequests().size();
        const QStringList before = capturo::test::pngFiles(m_shots);
        QCOMPARE(capture(QStringLiteral("window")), 0);
        const QString name = capturo::test::waitForNewPng(m_shots, before);
        QVERIFY(!name.isEmpty());
        QCOMPARE(QImage(QDir(m_shots).filePath(name)).convertToFormat(QImage::Format_RGB32),
                 window);
        // The desktop was asked to let the user pick, once.
        const QList<TestPortal::ScreenshotRequest> requests = m_portal.screenshotRequests();
        QCOMPARE(requests.size(), asked + 1);
        QVERIFY(requests.last().interactive);
    }

    void rememberedRefusalExplainsItself()
    {
        // The desktop refuses on its own, without a dialog: the program says how to allow it.
        QVERIFY(TestPortal::setScreenshotPermission(TestPortal::Permission::No));
        QVERIFY(m_portal.answerScreenshots(0, QImage(64, 64, QImage::Format_RGB32)));
        const qsizetype asked = m_portal.screenshotRequests().size();
        const QStringList before = capturo::test::pngFiles(m_shots);
        QCOMPARE(capture(QStringLiteral("screen")), 0);
        QVERIFY(capturo::test::waitForWaylandWindow(QStringLiteral("^Allow Screenshots$")));
        QCOMPARE(m_portal.screenshotRequests().size(), asked);
        QCOMPARE(capturo::test::pngFiles(m_shots), before);
    }

    // Last: the desktop's question stays open.
    void firstScreenshotAsksTheDesktop()
    {
        // Nothing stored yet: the desktop asks the user through its own dialog (GTK's, on
        // sway), and the program says that it waits for that answer.
        QVERIFY(TestPortal::setScreenshotPermission(TestPortal::Permission::Unset));
        QVERIFY(m_portal.answerScreenshots(0, QImage(64, 64, QImage::Format_RGB32)));
        const QString waiting =
            QStringLiteral("Waiting for you to allow screenshots in the desktop's dialog…");
        const int before = capturo::test::capturoLog().count(waiting);
        QCOMPARE(capture(QStringLiteral("screen")), 0);
        QVERIFY(capturo::test::waitForWaylandWindow(QStringLiteral("^xdg-desktop-portal-gtk$")));
        QVERIFY(capturo::test::waitForLog(waiting, before));
    }
};

QTEST_MAIN(WaylandDecisionsTest)
#include "tst_WaylandDecisions.moc"
