// Each platform service is chosen from the session, and the override picks any back end.
#include "capture/ScreenGrabber.h"
#include "capture/WindowList.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>

using namespace capturo;

class BackendsTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_probe;

    static ScreenGrabber::Result grabOnce(ScreenGrabber &grabber)
    {
        int calls = 0;
        ScreenGrabber::Result result;
        grabber.grab([&](ScreenGrabber::Result r) {
            ++calls;
            result = std::move(r);
        });
        if (!QTest::qWaitFor([&] { return calls > 0; }, 10000))
            qWarning("The grab never answered");
        // A second answer would arrive on the same turns as the first one.
        QCoreApplication::processEvents();
        return calls == 1 ? result : ScreenGrabber::Result{};
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_probe.start(QStringLiteral(WINDOW_PROBE),
                      {QStringLiteral("Backend Probe,100,100,300,200,#ff0000")});
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += m_probe.readAllStandardOutput()).contains("ready\n"),
                                 15000);
    }

    void cleanupTestCase()
    {
        m_probe.kill();
        m_probe.waitForFinished();
    }

    void cleanup()
    {
        qunsetenv("CAPTURO_CAPTURE_BACKEND");
        qunsetenv("CAPTURO_WINDOWLIST_BACKEND");
        qunsetenv("XDG_SESSION_TYPE");
    }

    void screenGrabber_data()
    {
        QTest::addColumn<QByteArray>("override");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reads");

        QTest::newRow("x11 session")
            << QByteArray() << QByteArray("x11") << QStringLiteral("X11 (shared memory)") << true;
        QTest::newRow("forced qt")
            << QByteArray("qt") << QByteArray("x11") << QStringLiteral("X11 (Qt)") << true;
        QTest::newRow("forced none")
            << QByteArray("none") << QByteArray("x11")
            << QStringLiteral("none (turned off by CAPTURO_CAPTURE_BACKEND)") << false;
        // Grabbing through XWayland returns black where the native windows are.
        QTest::newRow("wayland session")
            << QByteArray() << QByteArray("wayland")
            << QStringLiteral("none (Wayland without a screenshot portal)") << false;
        QTest::newRow("forced x11 in wayland") << QByteArray("x11") << QByteArray("wayland")
                                               << QStringLiteral("X11 (shared memory)") << true;
    }

    void screenGrabber()
    {
        QFETCH(QByteArray, override);
        QFETCH(QByteArray, sessionType);
        QFETCH(QString, name);
        QFETCH(bool, reads);
        qputenv("CAPTURO_CAPTURE_BACKEND", override);
        qputenv("XDG_SESSION_TYPE", sessionType);

        QCOMPARE(screenGrabberBackendName(), name);
        const std::unique_ptr<ScreenGrabber> grabber = createScreenGrabber();
        QVERIFY(grabber->parent() == nullptr);
        QCOMPARE(grabber->backendName(), name);
        const ScreenGrabber::Result result = grabOnce(*grabber);
        QCOMPARE(result.succeeded(), reads);
        if (reads) {
            // The probe's red window is on the desktop that was read, once it has painted.
            QTRY_COMPARE_WITH_TIMEOUT(grabOnce(*grabber).snapshot.pixelColor(QPoint(250, 200)),
                                      QColor(Qt::red), 10000);
        } else {
            QVERIFY(result.snapshot.isEmpty());
            QVERIFY2(result.error.contains(QStringLiteral("cannot capture the screen")),
                     qPrintable(result.error));
        }
    }

    void windowList_data()
    {
        QTest::addColumn<QByteArray>("override");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("lists");

        QTest::newRow("x11 session")
            << QByteArray() << QByteArray() << QStringLiteral("X11 (EWMH)") << true;
        QTest::newRow("forced none")
            << QByteArray("none") << QByteArray()
            << QStringLiteral("none (turned off by CAPTURO_WINDOWLIST_BACKEND)") << false;
        QTest::newRow("wayland session") << QByteArray() << QByteArray("wayland")
                                         << QStringLiteral("none (Wayland session)") << false;
        QTest::newRow("forced ewmh in wayland")
            << QByteArray("ewmh") << QByteArray("wayland") << QStringLiteral("X11 (EWMH)") << true;
    }

    void windowList()
    {
        QFETCH(QByteArray, override);
        QFETCH(QByteArray, sessionType);
        QFETCH(QString, name);
        QFETCH(bool, lists);
        qputenv("CAPTURO_WINDOWLIST_BACKEND", override);
        qputenv("XDG_SESSION_TYPE", sessionType);

        const std::unique_ptr<WindowList> list = createWindowList();
        QCOMPARE(list->backendName(), name);
        const QList<WindowInfo> windows = list->windows();
        const bool probeListed = std::any_of(windows.cbegin(), windows.cend(), [](const auto &w) {
            return w.title == QLatin1String("Backend Probe");
        });
        QCOMPARE(probeListed, lists);
        if (!lists)
            QVERIFY(windows.isEmpty());
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BackendsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Backends.moc"
