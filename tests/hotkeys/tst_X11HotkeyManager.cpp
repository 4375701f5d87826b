#include "hotkeys/HotkeyManager.h"
#include "support/Requirements.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace capturo;

namespace {

using Table = QMap<CaptureMode, QKeySequence>;

const Table defaultTable{
    {CaptureMode::Region, QKeySequence(Qt::Key_Print)},
    {CaptureMode::Screen, QKeySequence(Qt::SHIFT | Qt::Key_Print)},
    {CaptureMode::AllScreens, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Print)},
    {CaptureMode::Window, QKeySequence(Qt::ALT | Qt::Key_Print)},
    {CaptureMode::LastRegion, QKeySequence(Qt::CTRL | Qt::Key_Print)},
};

QString cannotUse()
{
    return QStringLiteral("This key cannot be used as a global hotkey.");
}

QString alreadyUsed(const QKeySequence &sequence)
{
    return QStringLiteral("Another app already uses %1.")
        .arg(sequence.toString(QKeySequence::NativeText));
}

// Types keys through the XTest extension, as a user would on the real keyboard.
[[nodiscard]] bool xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

[[nodiscard]] bool press(const QString &keys)
{
    return xdotool({QStringLiteral("key"), keys});
}

// Sees every key event on the application's own X connection before the manager does (so it
// must be installed after it), and holds a key of its own, the sentinel. Once a press of the
// sentinel has been handled, so has every key event the server sent before it, and every
// activation those caused: the manager queues activations in the order of their key events.
class KeyWatch : public QAbstractNativeEventFilter
{
public:
    static constexpr xcb_keysym_t sentinel = XK_F12;

    KeyWatch()
    {
        auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11 ? x11->connection() : nullptr;
        if (!m_connection)
            return;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, sentinel);
        m_sentinelCode = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const auto cookie =
            xcb_grab_key_checked(m_connection, 1, m_root, XCB_MOD_MASK_ANY, m_sentinelCode,
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        m_grabbed = m_sentinelCode && !error;
        std::free(error);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~KeyWatch() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (m_grabbed) {
            xcb_ungrab_key(m_connection, m_sentinelCode, m_root, XCB_MOD_MASK_ANY);
            xcb_flush(m_connection);
        }
    }

    bool isReady() const { return m_grabbed; }
    int presses(xcb_keycode_t code) const { return m_presses.value(code); }
    int sentinelsHandled() const { return m_sentinelsHandled; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
            return false;
        const auto *press = static_cast<const xcb_key_press_event_t *>(message);
        ++m_presses[press->detail];
        if (press->detail != m_sentinelCode)
            return false;
        // Queued like the manager's activations, so it runs after those already queued.
        QMetaObject::invokeMethod(
            qApp, [this] { ++m_sentinelsHandled; }, Qt::QueuedConnection);
        return true;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_sentinelCode = 0;
    bool m_grabbed = false;
    QHash<xcb_keycode_t, int> m_presses;
    int m_sentinelsHandled = 0;
};

// A second X client on its own connection, standing in for another program's hotkeys.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }

    ~OtherClient()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool isConnected() const { return m_symbols != nullptr; }

    std::vector<xcb_keycode_t> keycodes(xcb_keysym_t keysym) const
    {
        std::vector<xcb_keycode_t> codes;
        if (xcb_keycode_t *list = xcb_key_symbols_get_keycode(m_symbols, keysym)) {
            for (xcb_keycode_t *code = list; *code; ++code)
                codes.push_back(*code);
            std::free(list);
        }
        return codes;
    }

    // The X error code of the first grab that failed, 0 when all succeeded.
    int grab(xcb_keysym_t keysym, std::uint16_t modifiers)
    {
        int result = 0;
        for (xcb_keycode_t code : keycodes(keysym)) {
            const auto cookie = xcb_grab_key_checked(m_connection, 1, m_root, modifiers, code,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                if (!result)
                    result = error->error_code;
                std::free(error);
            }
        }
        return result;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t *m_symbols = nullptr;
};

// Every modifier combination our manager uses for Print, so a free key grabs without error.
int grabPrintEverywhere(OtherClient &other)
{
    const std::uint16_t modifierSets[] = {0, XCB_MOD_MASK_SHIFT,
                                          XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, XCB_MOD_MASK_1,
                                          XCB_MOD_MASK_CONTROL};
    const std::uint16_t lockSets[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                      XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
    for (std::uint16_t modifiers : modifierSets) {
        for (std::uint16_t locks : lockSets) {
            if (const int error = other.grab(XK_Print, std::uint16_t(modifiers | locks)))
                return error;
        }
    }
    return 0;
}

} // namespace

class tst_X11HotkeyManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qunsetenv("CAPTURO_HOTKEY_BACKEND");
        qunsetenv("XDG_SESSION_TYPE");
        qunsetenv("WAYLAND_DISPLAY");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        CAPTURO_REQUIRE_PROGRAM("xdotool");
    }

    void init()
    {
        m_manager = createHotkeyManager();
        QVERIFY(m_manager);
        QCOMPARE(m_manager->backendName(), QStringLiteral("X11"));
        QVERIFY(m_manager->isAvailable());
        QVERIFY(!m_manager->desktopManagesShortcuts());
        m_activated = std::make_unique<QSignalSpy>(m_manager.get(), &HotkeyManager::activated);
        m_status = std::make_unique<QSignalSpy>(m_manager.get(), &HotkeyManager::statusChanged);
        m_keys = std::make_unique<KeyWatch>();
        QVERIFY2(m_keys->isReady(), "the test could not grab its sentinel key F12");
    }

    void cleanup()
    {
        m_keys.reset();
        m_activated.reset();
        m_status.reset();
        m_manager.reset();
        qunsetenv("CAPTURO_HOTKEY_BACKEND");
        qunsetenv("XDG_SESSION_TYPE");
    }

    void backendChoice_data()
    {
        QTest::addColumn<QByteArray>("forced");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("available");
        QTest::newRow("automatic") << QByteArray() << QByteArray() << "X11" << true;
        QTest::newRow("forced none") << QByteArray("none") << QByteArray()
                                     << "none (turned off by CAPTURO_HOTKEY_BACKEND)" << false;
        QTest::newRow("XWayland") << QByteArray() << QByteArray("wayland")
                                  << "none (Wayland session)" << false;
        QTest::newRow("forced x11 on XWayland")
            << QByteArray("x11") << QByteArray("wayland") << "X11" << true;
    }

    void backendChoice()
    {
        QFETCH(QByteArray, forced);
        QFETCH(QByteArray, sessionType);
        QFETCH(QString, expected);
        QFETCH(bool, available);
        if (!forced.isEmpty())
            qputenv("CAPTURO_HOTKEY_BACKEND", forced);
        if (!sessionType.isEmpty())
            qputenv("XDG_SESSION_TYPE", sessionType);

        QCOMPARE(hotkeyBackendName(), expected);
        auto manager = createHotkeyManager();
        QVERIFY(!manager->parent()); // the caller owns it
        QCOMPARE(manager->backendName(), expected);
        QCOMPARE(manager->isAvailable(), available);
    }

    void defaultTableRegistersAll()
    {
        m_manager->setHotkeys(defaultTable);
        QCOMPARE(m_status->count(), 1);
        QCOMPARE(m_manager->failures(), (QMap<CaptureMode, QString>{}));

        // What the manager holds must really be taken in the server.
        OtherClient other;
        QVERIFY(other.isConnected());
        QCOMPARE(other.grab(XK_Print, 0), int(XCB_ACCESS));
        QCOMPARE(other.grab(XK_Print, XCB_MOD_MASK_1 | XCB_MOD_MASK_2), int(XCB_ACCESS));
    }

    void pressReachesMode_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<CaptureMode>("mode");
        QTest::newRow("Print") << "Print" << QString() << CaptureMode::Region;
        QTest::newRow("Shift+Print") << "shift+Print" << QString() << CaptureMode::Screen;
        QTest::newRow("Ctrl+Shift+Print")
            << "ctrl+shift+Print" << QString() << CaptureMode::AllScreens;
        QTest::newRow("Alt+Print") << "alt+Print" << QString() << CaptureMode::Window;
        QTest::newRow("Ctrl+Print") << "ctrl+Print" << QString() << CaptureMode::LastRegion;
        QTest::newRow("Num Lock, Print") << "Print"
                                         << "Num_Lock" << CaptureMode::Region;
        QTest::newRow("Num Lock, Shift+Print") << "shift+Print"
                                               << "Num_Lock" << CaptureMode::Screen;
        QTest::newRow("Caps Lock, Alt+Print") << "alt+Print"
                                              << "Caps_Lock" << CaptureMode::Window;
    }

    void pressReachesMode()
    {
        QFETCH(QString, keys);
        QFETCH(QString, lock);
        QFETCH(CaptureMode, mode);
        m_manager->setHotkeys(defaultTable);
        QVERIFY(m_manager->failures().isEmpty());

        if (!lock.isEmpty())
            QVERIFY(press(lock));
        const bool pressed = press(keys);
        if (!lock.isEmpty())
            QVERIFY(press(lock));
        QVERIFY(pressed);
        QTRY_COMPARE(m_activated->count(), 1);
        QCOMPARE(m_activated->at(0).at(0).value<CaptureMode>(), mode);
        QVERIFY(keysHandled());
        QCOMPARE(m_activated->count(), 1);
    }

    void keyMapping_data()
    {
        QTest::addColumn<QKeySequence>("sequence");
        QTest::addColumn<QString>("keys");
        QTest::newRow("F5") << QKeySequence(Qt::Key_F5) << "F5";
        QTest::newRow("Ctrl+Alt+A") << QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A) << "ctrl+alt+a";
        QTest::newRow("Meta+S") << QKeySequence(Qt::META | Qt::Key_S) << "super+s";
        QTest::newRow("Pause") << QKeySequence(Qt::Key_Pause) << "Pause";
        QTest::newRow("Ctrl+keypad *")
            << QKeySequence(
                   QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Asterisk))
            << "ctrl+KP_Multiply";
        QTest::newRow("Ctrl+Shift+*, a shifted symbol")
            << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Asterisk) << "ctrl+asterisk";
    }

    void keyMapping()
    {
        QFETCH(QKeySequence, sequence);
        QFETCH(QString, keys);
        m_manager->setHotkeys({{CaptureMode::Window, sequence}});
        QCOMPARE(m_manager->failures(), (QMap<CaptureMode, QString>{}));
        QVERIFY(press(keys));
        QTRY_COMPARE(m_activated->count(), 1);
        QCOMPARE(m_activated->at(0).at(0).value<CaptureMode>(), CaptureMode::Window);
    }

    void heldKeyTriggersOnce()
    {
        m_manager->setHotkeys(defaultTable);
        OtherClient keymap;
        QVERIFY(keymap.isConnected());
        const xcb_keycode_t print = keymap.keycodes(XK_Print).at(0);
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("Print")}));
        // Held until the server's auto-repeat (660 ms delay, 25 per second) has pressed it twice
        // more.
        QTRY_VERIFY_WITH_TIMEOUT(m_keys->presses(print) >= 3, 5000);
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("Print")}));
        QVERIFY(keysHandled());
        QCOMPARE(m_activated->count(), 1);

        QVERIFY(press(QStringLiteral("Print")));
        QTRY_COMPARE(m_activated->count(), 2);
    }

    void secondTableReplacesFirst()
    {
        m_manager->setHotkeys(defaultTable);
        m_manager->setHotkeys(defaultTable);
        QCOMPARE(m_status->count(), 2);
        QVERIFY(m_manager->failures().isEmpty());
        QVERIFY(press(QStringLiteral("Print")));
        QTRY_COMPARE(m_activated->count(), 1);
        QVERIFY(keysHandled());
        QCOMPARE(m_activated->count(), 1);

        m_manager->setHotkeys({{CaptureMode::Screen, QKeySequence(Qt::Key_F6)}});
        QVERIFY(m_manager->failures().isEmpty());
        QVERIFY(press(QStringLiteral("Print")));
        QVERIFY(press(QStringLiteral("F6")));
        QTRY_COMPARE(m_activated->count(), 2);
        QCOMPARE(m_activated->at(1).at(0).value<CaptureMode>(), CaptureMode::Screen);
        QVERIFY(keysHandled());
        QCOMPARE(m_activated->count(), 2);

        OtherClient other;
        QVERIFY(other.isConnected());
        QCOMPARE(grabPrintEverywhere(other), 0);
    }

    void keyTakenByAnotherClient()
    {
        OtherClient other;
        QVERIFY(other.isConnected());
        // Only the plain Alt+Print, without lock variants: the manager must not keep the
        // variants it did get.
        QCOMPARE(other.grab(XK_Print, XCB_MOD_MASK_1), 0);

        m_manager->setHotkeys(defaultTable);
        QCOMPARE(m_manager->failures(),
                 (QMap<CaptureMode, QString>{
                     {CaptureMode::Window, alreadyUsed(QKeySequence(Qt::ALT | Qt::Key_Print))}}));

        OtherClient third;
        QVERIFY(third.isConnected());
        QCOMPARE(third.grab(XK_Print, XCB_MOD_MASK_1 | XCB_MOD_MASK_2), 0);

        QVERIFY(press(QStringLiteral("Print")));
        QTRY_COMPARE(m_activated->count(), 1);
        QCOMPARE(m_activated->at(0).at(0).value<CaptureMode>(), CaptureMode::Region);
        QVERIFY(keysHandled());
        QCOMPARE(m_activated->count(), 1);
    }

    void sameKeyForTwoModes()
    {
        m_manager->setHotkeys({{CaptureMode::Region, QKeySequence(Qt::Key_Print)},
                               {CaptureMode::Window, QKeySequence(Qt::Key_Print)}});
        QCOMPARE(m_manager->failures(),
                 (QMap<CaptureMode, QString>{
                     {CaptureMode::Window, alreadyUsed(QKeySequence(Qt::Key_Print))}}));
        QVERIFY(press(QStringLiteral("Print")));
        QTRY_COMPARE(m_activated->count(), 1);
        QCOMPARE(m_activated->at(0).at(0).value<CaptureMode>(), CaptureMode::Region);
        QVERIFY(keysHandled());
        QCOMPARE(m_activated->count(), 1);
    }

    void unusableKey_data()
    {
        QTest::addColumn<QKeySequence>("sequence");
        // No keysym at all.
        QTest::newRow("unknown key") << QKeySequence(Qt::Key_unknown);
        QTest::newRow("Hangul") << QKeySequence(Qt::CTRL | Qt::Key_Hangul);
        // A keysym that no key of the test server's keymap produces.
        QTest::newRow("F20") << QKeySequence(Qt::Key_F20);
    }

    void unusableKey()
    {
        QFETCH(QKeySequence, sequence);
        m_manager->setHotkeys({{CaptureMode::Region, sequence},
                               {CaptureMode::Screen, QKeySequence(Qt::SHIFT | Qt::Key_Print)}});
        QCOMPARE(m_status->count(), 1);
        QCOMPARE(m_manager->failures(),
                 (QMap<CaptureMode, QString>{{CaptureMode::Region, cannotUse()}}));
        QVERIFY(press(QStringLiteral("shift+Print")));
        QTRY_COMPARE(m_activated->count(), 1);
    }

    void keymapChangeRegrabs()
    {
        CAPTURO_REQUIRE_PROGRAM("xmodmap");
        const auto xmodmap = [](const QString &expression) {
            return QProcess::execute(QStringLiteral("xmodmap"),
                                     {QStringLiteral("-e"), expression}) == 0;
        };
        m_manager->setHotkeys({{CaptureMode::Region, QKeySequence(Qt::Key_F20)}});
        QCOMPARE(m_manager->failures().value(CaptureMode::Region), cannotUse());

        // Keycode 120 is unused in the test server's keymap.
        QVERIFY(xmodmap(QStringLiteral("keycode 120 = F20")));
        QTRY_VERIFY(m_manager->failures().isEmpty());
        QCOMPARE(m_status->count(), 2);
        const bool pressed = press(QStringLiteral("F20"));
        if (pressed)
            QTRY_COMPARE(m_activated->count(), 1);

        QVERIFY(xmodmap(QStringLiteral("keycode 120 =")));
        QTRY_COMPARE(m_manager->failures().value(CaptureMode::Region), cannotUse());
        QVERIFY(pressed);
        QCOMPARE(m_activated->at(0).at(0).value<CaptureMode>(), CaptureMode::Region);
    }

    void emptySequenceRegistersNothing()
    {
        m_manager->setHotkeys({{CaptureMode::Region, QKeySequence()},
                               {CaptureMode::Screen, QKeySequence(Qt::SHIFT | Qt::Key_Print)}});
        QCOMPARE(m_status->count(), 1);
        QVERIFY(m_manager->failures().isEmpty());
        QVERIFY(press(QStringLiteral("Print")));
        QVERIFY(press(QStringLiteral("shift+Print")));
        QTRY_COMPARE(m_activated->count(), 1);
        QCOMPARE(m_activated->at(0).at(0).value<CaptureMode>(), CaptureMode::Screen);
    }

    void emptyTableWithdrawsEverything()
    {
        OtherClient other;
        QVERIFY(other.isConnected());
        QCOMPARE(other.grab(XK_Print, XCB_MOD_MASK_1), 0);
        m_manager->setHotkeys(defaultTable);
        QCOMPARE(m_manager->failures().size(), 1);

        m_manager->setHotkeys({});
        QCOMPARE(m_status->count(), 2);
        QVERIFY(m_manager->failures().isEmpty());
        QVERIFY(press(QStringLiteral("Print")));
        QVERIFY(press(QStringLiteral("ctrl+Print")));
        QVERIFY(keysHandled());
        QCOMPARE(m_activated->count(), 0);
    }

    void destructorReleasesKeys()
    {
        m_manager->setHotkeys(defaultTable);
        OtherClient other;
        QVERIFY(other.isConnected());
        QCOMPARE(other.grab(XK_Print, 0), int(XCB_ACCESS));
        m_activated.reset();
        m_status.reset();
        m_manager.reset();
        QCOMPARE(grabPrintEverywhere(other), 0);
    }

private:
    // Presses the sentinel and waits until it has been handled: from then on, any activation
    // the keys typed before could cause has been delivered.
    [[nodiscard]] bool keysHandled()
    {
        const int before = m_keys->sentinelsHandled();
        return press(QStringLiteral("F12")) &&
               QTest::qWaitFor([&] { return m_keys->sentinelsHandled() > before; }, 5000);
    }

    std::unique_ptr<HotkeyManager> m_manager;
    std::unique_ptr<KeyWatch> m_keys;
    std::unique_ptr<QSignalSpy> m_activated;
    std::unique_ptr<QSignalSpy> m_status;
};

QTEST_MAIN(tst_X11HotkeyManager)
#include "tst_X11HotkeyManager.moc"
