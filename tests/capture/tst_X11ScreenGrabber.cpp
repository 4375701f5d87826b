// The X11 grabber reads the desktop pixel for pixel as Qt's own grab does, in memory the X
// server shares with it where it can and through Qt where it cannot, on one screen and on two
// monitors, at the desktop's scale.
#include "support/DesktopDriver.h"
#include "support/Requirements.h"
#include "support/TestEnvironment.h"

#include <QtGui/qguiapplication_platform.h>

#include <xcb/shm.h>
#include <xcb/xcb.h>

using namespace capturo;

namespace {

struct Window
{
    QPoint inside; // a point well inside the window, in pixels of the root window
    QRgb colour;
};

// Windows of the window probe, placed in pixels of the root window (the probe runs unscaled).
const QList<Window> windows{{{250, 200}, 0xffd02010}, {{1150, 250}, 0xff1040c0}};

struct Screen
{
    QString description; // name, geometry, ratio and image size as the probe printed them
    QString where;
    QByteArray pixels;
    QSize size;
    QPoint nativeOrigin;
};

struct Grab
{
    QString backend;
    QList<Screen> screens;
    // Ids of the shared memory segments each grab's screens lie in; empty for private memory.
    QHash<QString, QSet<QString>> segments;
    QString withoutGrabber;
    int segmentsLeft = -1;
    QString problem;
};

bool serverHasSharedMemory()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    const xcb_query_extension_reply_t *extension =
        x11 ? xcb_get_extension_data(x11->connection(), &xcb_shm_id) : nullptr;
    return extension && extension->present;
}

} // namespace

class X11ScreenGrabberTest : public QObject
{
    Q_OBJECT

private:
    QProcess m_windows;
    int m_runs = 0;

    // Every step keeps each window on some monitor; the window manager moves a window that
    // ends up on none.
    static void setMonitors(bool two)
    {
        for (const char *name : {"LEFT", "RIGHT"}) {
            // Deleting a monitor that is not there fails; only the outcome below counts.
            capturo::test::runProgram(QStringLiteral("xrandr"),
                                      {QStringLiteral("--delmonitor"), QLatin1String(name)});
        }
        if (!two)
            return;
        QVERIFY(capturo::test::runTool(QStringLiteral("xrandr"),
                                       {QStringLiteral("--setmonitor"), QStringLiteral("RIGHT"),
                                        QStringLiteral("800/211x600/159+800+0"),
                                        QStringLiteral("none")}));
        QVERIFY(capturo::test::runTool(QStringLiteral("xrandr"),
                                       {QStringLiteral("--setmonitor"), QStringLiteral("LEFT"),
                                        QStringLiteral("800/211x600/159+0+0"),
                                        QStringLiteral("screen")}));
    }

    Grab runProbe(const QString &scale, const QString &backend, bool otherNamespace, bool prepare)
    {
        Grab grab;
        const QString folder = capturo::test::testRoot() + QStringLiteral("/grab-%1").arg(++m_runs);
        QDir().mkpath(folder);
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        if (!scale.isEmpty())
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        environment.insert(QStringLiteral("CAPTURO_CAPTURE_BACKEND"), backend);
        probe.setProcessEnvironment(environment);
        QStringList arguments{folder};
        if (prepare)
            arguments << QStringLiteral("prepare");
        if (otherNamespace) {
            // A private IPC namespace: the server sees none of the probe's segments, as a
            // server on another machine would not.
            probe.start(QStringLiteral("unshare"),
                        QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                    QStringLiteral("--ipc"), QStringLiteral(GRAB_PROBE)} +
                            arguments);
        } else {
            probe.start(QStringLiteral(GRAB_PROBE), arguments);
        }
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
            probe.exitCode() != 0) {
            grab.problem = QStringLiteral("the grab probe failed: ") +
                           QString::fromLocal8Bit(probe.readAllStandardOutput() +
                                                  probe.readAllStandardError());
            return grab;
        }
        for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
            const QString text = QString::fromLocal8Bit(line);
            const QStringList fields = text.split(QLatin1Char(' '));
            if (text.startsWith(QStringLiteral("backend "))) {
                grab.backend = text.mid(8);
            } else if (fields.size() == 11 && fields.at(0) == QLatin1String("screen")) {
                Screen screen;
                screen.description = fields.mid(2, 8).join(QLatin1Char(' '));
                screen.where = fields.at(10);
                // Qt keeps a screen's top left corner in pixels of the root window.
                screen.nativeOrigin = QPoint(fields.at(3).toInt(), fields.at(4).toInt());
                screen.size = QSize(fields.at(8).toInt(), fields.at(9).toInt());
                QFile raw(QStringLiteral("%1/%2.raw").arg(folder, fields.at(1)));
                if (raw.open(QIODevice::ReadOnly))
                    screen.pixels = raw.readAll();
                grab.screens.append(screen);
            } else if (fields.size() == 2 &&
                       QStringList{QStringLiteral("first"), QStringLiteral("second"),
                                   QStringLiteral("third")}
                           .contains(fields.at(0))) {
                QSet<QString> ids;
                for (const QString &id : fields.at(1).split(QLatin1Char(',')))
                    if (id != QLatin1String("-"))
                        ids.insert(id);
                grab.segments.insert(fields.at(0), ids);
            } else if (text.startsWith(QStringLiteral("without grabber "))) {
                grab.withoutGrabber = text.mid(16);
            } else if (text.startsWith(QStringLiteral("segments left "))) {
                grab.segmentsLeft = text.mid(14).toInt();
            }
        }
        return grab;
    }

    // The four bytes of the pixel at a point of the root window, as the grab holds them.
    static std::optional<quint32> pixelAt(const Grab &grab, QPoint point)
    {
        for (const Screen &screen : grab.screens) {
            const QPoint local = point - screen.nativeOrigin;
            if (!QRect(QPoint(), screen.size).contains(local))
                continue;
            const qsizetype offset = (qsizetype(local.y()) * screen.size.width() + local.x()) * 4;
            if (offset + 4 > screen.pixels.size())
                return std::nullopt;
            quint32 pixel = 0;
            std::memcpy(&pixel, screen.pixels.constData() + offset, 4);
            return pixel;
        }
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        CAPTURO_REQUIRE_PROGRAM("xrandr");
        CAPTURO_REQUIRE_PROGRAM("unshare");
        // The same cases run on a server without MIT-SHM, where every one must fall back.
        const bool withoutExtension =
            qEnvironmentVariable("CAPTURO_TEST_XVFB_ARGS").contains(QStringLiteral("MIT-SHM"));
        QCOMPARE(serverHasSharedMemory(), !withoutExtension);
        CAPTURO_REQUIRE(
            capturo::test::runProgram(QStringLiteral("unshare"),
                                      {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
                                       QStringLiteral("--ipc"), QStringLiteral("true")}) == 0,
            QStringLiteral("a private IPC namespace (unshare --user --ipc; enable "
                           "unprivileged user namespaces)"));

        QStringList specs;
        for (int i = 0; i < windows.size(); ++i) {
            const Window &window = windows.at(i);
            specs << QStringLiteral("Grab Probe %1,%2,%3,300,200,%4")
                         .arg(i)
                         .arg(window.inside.x() - 150)
                         .arg(window.inside.y() - 100)
                         .arg(QColor(window.colour).name());
        }
        m_windows.start(QStringLiteral(WINDOW_PROBE), specs);
        QByteArray output;
        QTRY_VERIFY_WITH_TIMEOUT((output += m_windows.readAllStandardOutput()).contains("ready\n"),
                                 15000);
    }

    void cleanupTestCase()
    {
        m_windows.kill();
        m_windows.waitForFinished();
    }

    void readsWhatTheScreenShows_data()
    {
        QTest::addColumn<bool>("twoMonitors");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("otherNamespace");
        QTest::addColumn<bool>("prepare");
        QTest::addColumn<bool>("shares");

        QTest::newRow("one screen") << false << QString() << QString() << false << false << true;
        QTest::newRow("one screen, prepared")
            << false << QString() << QString() << false << true << true;
        QTest::newRow("two monitors, prepared")
            << true << QString() << QString() << false << true << true;
        QTest::newRow("two monitors at scale 2")
            << true << QStringLiteral("2") << QString() << false << false << true;
        QTest::newRow("two monitors at scale 1.5, prepared")
            << true << QStringLiteral("1.5") << QString() << false << true << true;
        QTest::newRow("Qt's grab asked for")
            << true << QString() << QStringLiteral("qt") << false << false << false;
        // As on a remote display: the extension is there, the memory is not the server's to see.
        QTest::newRow("memory the server cannot see")
            << true << QString() << QString() << true << true << false;
    }

    void readsWhatTheScreenShows()
    {
        QFETCH(bool, twoMonitors);
        QFETCH(QString, scale);
        QFETCH(QString, backend);
        QFETCH(bool, otherNamespace);
        QFETCH(bool, prepare);
        QFETCH(bool, shares);
        shares = shares && serverHasSharedMemory();

        setMonitors(twoMonitors);
        if (QTest::currentTestFailed())
            return;
        const Grab reference = runProbe(scale, QStringLiteral("qt"), false, false);
        QVERIFY2(reference.problem.isEmpty(), qPrintable(reference.problem));
        const Grab grab = runProbe(scale, backend, otherNamespace, prepare);
        QVERIFY2(grab.problem.isEmpty(), qPrintable(grab.problem));

        QCOMPARE(grab.backend,
                 shares ? QStringLiteral("X11 (shared memory)") : QStringLiteral("X11 (Qt)"));
        QCOMPARE(grab.screens.size(), twoMonitors ? 2 : 1);
        QCOMPARE(grab.screens.size(), reference.screens.size());
        for (qsizetype i = 0; i < grab.screens.size(); ++i) {
            const Screen &screen = grab.screens.at(i);
            QCOMPARE(screen.description, reference.screens.at(i).description);
            // Shared with the server, which keeps it for the next grab.
            QCOMPARE(screen.where, shares ? QStringLiteral("shared:2") : QStringLiteral("private"));
            QCOMPARE(screen.pixels.size(),
                     qsizetype(screen.size.width()) * screen.size.height() * 4);
            // All four bytes of every pixel, the unused one included.
            QVERIFY2(screen.pixels == reference.screens.at(i).pixels,
                     qPrintable(QStringLiteral("screen %1 differs from Qt's grab").arg(i)));
        }
        for (const Window &window : windows)
            QCOMPARE(pixelAt(grab, window.inside).value_or(0), quint32(window.colour));

        const QSet<QString> first = grab.segments.value(QStringLiteral("first"));
        const QSet<QString> second = grab.segments.value(QStringLiteral("second"));
        const QSet<QString> third = grab.segments.value(QStringLiteral("third"));
        QCOMPARE(first.size(), shares ? grab.screens.size() : 0);
        QCOMPARE(second.size(), first.size());
        QCOMPARE(third.size(), first.size());
        // A grab never writes into memory an earlier snapshot still shows ...
        QVERIFY(!first.intersects(second));
        // ... but once the snapshots are gone, the next grab uses their memory again.
        QVERIFY((first + second).contains(third));
        // Without the grabber the server lets go; without the snapshot nothing is left behind.
        QStringList alone;
        for (qsizetype i = 0; i < third.size(); ++i)
            alone << QStringLiteral("1");
        QCOMPARE(grab.withoutGrabber, shares ? alone.join(QLatin1Char(',')) : QStringLiteral("-"));
        QCOMPARE(grab.segmentsLeft, 0);
    }
};

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    X11ScreenGrabberTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_X11ScreenGrabber.moc"
