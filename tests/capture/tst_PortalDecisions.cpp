// What the screenshot portal grabber makes of each way the desktop can answer, behind the real
// portal frontend: the test back end answers as each case needs, and the frontend's permission
// store says what the user decided earlier, or that the user is still to be asked.
#include "capture/PortalScreenGrabber.h"
#include "support/TestPortal.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>

using namespace capturo;
using capturo::test::TestPortal;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TestPortal::Permission)

namespace {

// The whole desktop as a screenshot service returns it, in four colours of its own.
QImage desktopPicture(QColor topLeft)
{
    const QRect bounds = QGuiApplication::primaryScreen()->virtualGeometry();
    QImage image(bounds.size(), QImage::Format_RGB32);
    image.fill(QColor(0x20, 0x40, 0x60));
    QPainter(&image).fillRect(0, 0, bounds.width() / 2, bounds.height() / 2, topLeft);
    return image;
}

} // namespace

class PortalDecisionsTest : public QObject
{
    Q_OBJECT

private:
    TestPortal m_portal;

    // Waits for the one answer of a grab; an invalid optional when none came.
    static std::optional<ScreenGrabber::Result> wait(int &calls, ScreenGrabber::Result &result,
                                                     int timeoutMs = 20000)
    {
        if (!QTest::qWaitFor([&] { return calls > 0; }, timeoutMs))
            qWarning("The grab did not answer within %d ms", timeoutMs);
        QCoreApplication::processEvents();
        if (calls != 1) {
            qWarning("The grab answered %d times", calls);
            return std::nullopt;
        }
        return result;
    }

    static std::optional<ScreenGrabber::Result> grab(PortalScreenGrabber &grabber,
                                                     bool interactive = false)
    {
        int calls = 0;
        ScreenGrabber::Result result;
        auto callback = [&](ScreenGrabber::Result r) {
            ++calls;
            result = std::move(r);
        };
        if (interactive)
            grabber.grabWithDesktopTool(callback);
        else
            grabber.grab(callback);
        return wait(calls, result);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<TestPortal::Permission>();
        QVERIFY2(m_portal.problem().isEmpty(), qPrintable(m_portal.problem()));
    }

    void init() { QVERIFY(TestPortal::setScreenshotPermission(TestPortal::Permission::Yes)); }

    void answer_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<TestPortal::Permission>("permission");
        QTest::addColumn<bool>("backendAsked");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("denied");

        QTest::newRow("taken") << 0u << TestPortal::Permission::Yes << true << true << false
                               << false;
        QTest::newRow("cancelled by the user")
            << 1u << TestPortal::Permission::Yes << true << false << true << false;
        QTest::newRow("failed") << 2u << TestPortal::Permission::Yes << true << false << false
                                << false;
        // The frontend refuses on its own, without asking the back end, which would have
        // handed out a picture.
        QTest::newRow("refused earlier")
            << 0u << TestPortal::Permission::No << false << false << false << true;
    }

    void answer()
    {
        QFETCH(uint, response);
        QFETCH(TestPortal::Permission, permission);
        QFETCH(bool, backendAsked);
        QFETCH(bool, succeeds);
        QFETCH(bool, cancelled);
        QFETCH(bool, denied);
        QVERIFY(TestPortal::setScreenshotPermission(permission));
        const QImage picture = desktopPicture(Qt::green);
        QVERIFY(m_portal.answerScreenshots(response, picture));
        const qsizetype asked = m_portal.screenshotRequests().size();

        PortalScreenGrabber grabber;
        const std::optional<ScreenGrabber::Result> result = grab(grabber);
        QVERIFY(result);
        QCOMPARE(result->succeeded(), succeeds);
        QCOMPARE(result->cancelled, cancelled);
        QCOMPARE(result->permissionDenied, denied);
        // Whatever did not succeed says why, unless the user's own choice explains it.
        QCOMPARE(result->error.isEmpty(), succeeds || cancelled || denied);
        const QList<TestPortal::ScreenshotRequest> requests = m_portal.screenshotRequests();
        QCOMPARE(requests.size(), asked + (backendAsked ? 1 : 0));
        if (backendAsked) {
            // The quiet grab never asks the desktop to show its picker.
            QVERIFY(!requests.last().interactive);
            QCOMPARE(requests.last().appId, QString());
        }
        if (succeeds) {
            const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
            QCOMPARE(result->snapshot.bounds(), desktop);
            QCOMPARE(result->snapshot.compose(desktop), picture);
        }
    }

    void oneFileForEveryAnswer()
    {
        // Like -wlr, the back end writes every screenshot to the same file: each grab must show
        // what that file held when its answer came.
        PortalScreenGrabber grabber;
        for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
            QVERIFY(m_portal.answerScreenshots(0, desktopPicture(colour), true));
            const std::optional<ScreenGrabber::Result> result = grab(grabber);
            QVERIFY(result);
            QVERIFY2(result->succeeded(), qPrintable(result->error));
            QCOMPARE(result->snapshot.pixelColor(QPointF(8, 8)), colour);
        }
    }

    void unansweredRequestEndsAndTheNextOneWorks()
    {
        QVERIFY(m_portal.holdScreenshots());
        QSignalSpy closed(&m_portal, &TestPortal::requestClosed);
        PortalScreenGrabber grabber;
        grabber.setResponseTimeout(1500ms);
        const std::optional<ScreenGrabber::Result> result = grab(grabber);
        QVERIFY(result);
        QVERIFY(!result->succeeded());
        QVERIFY(!result->error.isEmpty());
        QVERIFY(!result->cancelled);
        QVERIFY(!result->permissionDenied);
        // The request was withdrawn, so the desktop does not go on with it.
        QVERIFY(!closed.isEmpty() || closed.wait(5000));
        QCOMPARE(closed.first().first().toString(), m_portal.screenshotRequests().last().handle);

        QVERIFY(m_portal.answerScreenshots(0, desktopPicture(Qt::yellow)));
        const std::optional<ScreenGrabber::Result> later = grab(grabber);
        QVERIFY(later);
        QVERIFY2(later->succeeded(), qPrintable(later->error));
        QCOMPARE(later->snapshot.pixelColor(QPointF(8, 8)), QColor(Qt::yellow));
    }

    void windowModeLetsTheDesktopPick()
    {
        // The desktop's picker hands back just the window it chose.
        QImage window(320, 200, QImage::Format_RGB32);
        window.fill(Qt::magenta);
        QVERIFY(m_portal.answerScreenshots(0, window));
        PortalScreenGrabber grabber;
        QVERIFY(grabber.prefersDesktopTool());
        const std::optional<ScreenGrabber::Result> result = grab(grabber, true);
        QVERIFY(result);
        QVERIFY2(result->succeeded(), qPrintable(result->error));
        QVERIFY(m_portal.screenshotRequests().last().interactive);
        QCOMPARE(result->snapshot.screens().size(), 1);
        QCOMPARE(result->snapshot.screens().first().image.size(), window.size());
        QCOMPARE(result->snapshot.compose(result->snapshot.bounds()), window);
    }

    // With nothing stored, the frontend first has the desktop ask the user (the test back end
    // takes part in the permission; GTK's dialog asks), and nobody answers.
    void unansweredQuestionIsSaidSo()
    {
        QVERIFY(TestPortal::setScreenshotPermission(TestPortal::Permission::Unset));
        QVERIFY(m_portal.answerScreenshots(0, desktopPicture(Qt::red)));
        PortalScreenGrabber grabber;
        grabber.setQuestionDelay(200ms);
        grabber.setResponseTimeout(3000ms);
        QSignalSpy waiting(&grabber, &ScreenGrabber::waitingForPermission);
        const std::optional<ScreenGrabber::Result> result = grab(grabber);
        QVERIFY(result);
        QCOMPARE(waiting.size(), 1);
        QVERIFY(result->permissionUnanswered);
        QVERIFY2(result->error.isEmpty(), qPrintable(result->error));
        QVERIFY(!result->permissionDenied);
        QVERIFY(!result->cancelled);
    }

    // Last: it ends the frontend (the bus starts it again on the next call).
    void portalThatVanishesEndsTheGrab()
    {
        QVERIFY(m_portal.holdScreenshots());
        QSignalSpy asked(&m_portal, &TestPortal::screenshotRequested);
        PortalScreenGrabber grabber;
        // Far longer than the test may wait: only noticing the frontend leave can end it.
        grabber.setResponseTimeout(10min);
        int calls = 0;
        ScreenGrabber::Result result;
        grabber.grab([&](ScreenGrabber::Result r) {
            ++calls;
            result = std::move(r);
        });
        QVERIFY(asked.wait(10000));
        QCOMPARE(calls, 0);
        QVERIFY(TestPortal::killFrontend());
        const std::optional<ScreenGrabber::Result> ended = wait(calls, result);
        QVERIFY(ended);
        QVERIFY(!ended->succeeded());
        QVERIFY(!ended->error.isEmpty());

        // A portal that comes back serves the next grab.
        QVERIFY(m_portal.answerScreenshots(0, desktopPicture(Qt::cyan)));
        const std::optional<ScreenGrabber::Result> again = grab(grabber);
        QVERIFY(again);
        QVERIFY2(again->succeeded(), qPrintable(again->error));
        QCOMPARE(again->snapshot.pixelColor(QPointF(8, 8)), QColor(Qt::cyan));
    }
};

QTEST_MAIN(PortalDecisionsTest)
#include "tst_PortalDecisions.moc"
