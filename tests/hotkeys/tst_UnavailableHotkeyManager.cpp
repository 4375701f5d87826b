#include "hotkeys/HotkeyManager.h"

using namespace capturo;

namespace {

const QMap<CaptureMode, QKeySequence> defaultTable{
    {CaptureMode::Region, QKeySequence(Qt::Key_Print)},
    {CaptureMode::Screen, QKeySequence(Qt::SHIFT | Qt::Key_Print)},
    {CaptureMode::AllScreens, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Print)},
    {CaptureMode::Window, QKeySequence(Qt::ALT | Qt::Key_Print)},
    {CaptureMode::LastRegion, QKeySequence(Qt::CTRL | Qt::Key_Print)},
};

} // namespace

// Without an X11 display (offscreen here) no hotkey can be registered; the manager must say
// so and still behave like one towards its callers.
class tst_UnavailableHotkeyManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        qunsetenv("CAPTURO_HOTKEY_BACKEND");
        qunsetenv("WAYLAND_DISPLAY");
        qunsetenv("XDG_SESSION_TYPE");
    }

    void reportsWhy_data()
    {
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QString>("expected");
        QTest::newRow("automatic")
            << QByteArray() << QByteArray() << QStringLiteral("none (no X11 display)");
        QTest::newRow("forced x11")
            << QByteArray("x11") << QByteArray() << QStringLiteral("none (no X11 display)");
        QTest::newRow("forced none")
            << QByteArray("none") << QByteArray()
            << QStringLiteral("none (turned off by CAPTURO_HOTKEY_BACKEND)");
        QTest::newRow("unknown value")
            << QByteArray("kwin") << QByteArray() << QStringLiteral("none (no X11 display)");
        QTest::newRow("wayland") << QByteArray() << QByteArray("wayland-0")
                                 << QStringLiteral("none (Wayland session)");
    }

    void reportsWhy()
    {
        QFETCH(QByteArray, forced);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QString, expected);
        if (!forced.isEmpty())
            qputenv("CAPTURO_HOTKEY_BACKEND", forced);
        if (!waylandDisplay.isEmpty())
            qputenv("WAYLAND_DISPLAY", waylandDisplay);
        if (forced == "kwin")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CAPTURO_HOTKEY_BACKEND"));

        auto manager = createHotkeyManager();
        QVERIFY(manager);
        QVERIFY(!manager->parent()); // the caller owns it
        QCOMPARE(manager->backendName(), expected);
        QVERIFY(!manager->isAvailable());
        QVERIFY(!manager->desktopManagesShortcuts());
        if (forced == "kwin")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CAPTURO_HOTKEY_BACKEND"));
        QCOMPARE(hotkeyBackendName(), expected);
    }

    void acceptsTablesWithoutRegistering()
    {
        auto manager = createHotkeyManager();
        QSignalSpy status(manager.get(), &HotkeyManager::statusChanged);
        QSignalSpy activated(manager.get(), &HotkeyManager::activated);

        manager->setHotkeys(defaultTable);
        QCOMPARE(status.count(), 1);
        QVERIFY(manager->failures().isEmpty());

        manager->setHotkeys({});
        QCOMPARE(status.count(), 2);
        QVERIFY(manager->failures().isEmpty());
        QCOMPARE(activated.count(), 0);
    }
};

QTEST_MAIN(tst_UnavailableHotkeyManager)
#include "tst_UnavailableHotkeyManager.moc"
