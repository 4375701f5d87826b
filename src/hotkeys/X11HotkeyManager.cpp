#include "hotkeys/X11HotkeyManager.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace capturo {

namespace {

constexpr std::pair<int, std::uint32_t> specialKeys[] = {
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backtab, XK_ISO_Left_Tab},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_SysReq, XK_Sys_Req},
    {Qt::Key_Clear, XK_Clear},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_ScrollLock, XK_Scroll_Lock},
    {Qt::Key_Menu, XK_Menu},
    {Qt::Key_Help, XK_Help},
    {Qt::Key_Cancel, XK_Cancel},
    {Qt::Key_Find, XF86XK_Search},
    {Qt::Key_VolumeDown, XF86XK_AudioLowerVolume},
    {Qt::Key_VolumeMute, XF86XK_AudioMute},
    {Qt::Key_VolumeUp, XF86XK_AudioRaiseVolume},
    {Qt::Key_MediaPlay, XF86XK_AudioPlay},
    {Qt::Key_MediaStop, XF86XK_AudioStop},
    {Qt::Key_MediaPrevious, XF86XK_AudioPrev},
    {Qt::Key_MediaNext, XF86XK_AudioNext},
    {Qt::Key_MediaPause, XF86XK_AudioPause},
    {Qt::Key_Calculator, XF86XK_Calculator},
    {Qt::Key_Explorer, XF86XK_Explorer},
    {Qt::Key_HomePage, XF86XK_HomePage},
    {Qt::Key_LaunchMail, XF86XK_Mail},
    {Qt::Key_Tools, XF86XK_Tools},
};

constexpr std::pair<int, std::uint32_t> keypadKeys[] = {
    {Qt::Key_Asterisk, XK_KP_Multiply},
    {Qt::Key_Plus, XK_KP_Add},
    {Qt::Key_Minus, XK_KP_Subtract},
    {Qt::Key_Period, XK_KP_Decimal},
    {Qt::Key_Comma, XK_KP_Separator},
    {Qt::Key_Slash, XK_KP_Divide},
    {Qt::Key_Equal, XK_KP_Equal},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Return, XK_KP_Enter},
    {Qt::Key_Space, XK_KP_Space},
    {Qt::Key_Tab, XK_KP_Tab},
    {Qt::Key_Home, XK_KP_Home},
    {Qt::Key_End, XK_KP_End},
    {Qt::Key_Left, XK_KP_Left},
    {Qt::Key_Up, XK_KP_Up},
    {Qt::Key_Right, XK_KP_Right},
    {Qt::Key_Down, XK_KP_Down},
    {Qt::Key_PageUp, XK_KP_Prior},
    {Qt::Key_PageDown, XK_KP_Next},
    {Qt::Key_Insert, XK_KP_Insert},
    {Qt::Key_Delete, XK_KP_Delete},
    {Qt::Key_Clear, XK_KP_Begin},
};

std::uint32_t lookUp(const auto &table, int key)
{
    const auto it = std::find_if(std::begin(table), std::end(table),
                                 [key](const auto &entry) { return entry.first == key; });
    return it == std::end(table) ? 0 : it->second;
}

bool isKeypadKeysym(std::uint32_t keysym)
{
    return keysym >= XK_KP_Space && keysym <= XK_KP_9;
}

// The X keysym that produces the combination's key (of the modifiers only the keypad one
// counts), or 0 when the key has none.
std::uint32_t keysymForKey(QKeyCombination combination)
{
    const int key = combination.key();
    if (combination.keyboardModifiers() & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return XK_KP_0 + std::uint32_t(key - Qt::Key_0);
        if (const std::uint32_t keysym = lookUp(keypadKeys, key))
            return keysym;
    }
    // Qt names letters by their capital, X by the unshifted small letter on the key.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::uint32_t(key - Qt::Key_A + 'a');
    if (key >= 0xc0 && key <= 0xde && key != 0xd7)
        return std::uint32_t(key + 0x20);
    // The remaining Latin-1 keys share their codes with their keysyms.
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return std::uint32_t(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + std::uint32_t(key - Qt::Key_F1);
    return lookUp(specialKeys, key);
}

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

// Longer than any usual auto-repeat delay. A release that never reached us (another grab took
// it) keeps the key blocked for at most this long.
constexpr xcb_timestamp_t repeatWindowMs = 2000;

constexpr std::uint16_t keyModifierBits = 0x00ff; // Shift, Lock, Control, Mod1 … Mod5

struct Grab
{
    xcb_window_t root = 0;
    xcb_keycode_t keycode = 0;
    std::uint16_t modifiers = 0;
    CaptureMode mode = CaptureMode::Region;

    bool sameKey(const Grab &other) const
    {
        return root == other.root && keycode == other.keycode && modifiers == other.modifiers;
    }
};

struct KeyPosition
{
    xcb_keycode_t keycode = 0;
    bool shifted = false; // the keysym sits on the key's shifted level
};

class X11HotkeyManager final : public HotkeyManager, public QAbstractNativeEventFilter
{
public:
    X11HotkeyManager(xcb_connection_t *connection, QObject *parent)
        : HotkeyManager(parent)
        , m_connection(connection)
        , m_symbols(xcb_key_symbols_alloc(connection), &xcb_key_symbols_free)
    {
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
             xcb_screen_next(&it))
            m_roots.push_back(it.data->root);
        readModifierMasks();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~X11HotkeyManager() override
    {
        // After QGuiApplication has gone its X connection is closed; nothing is left to undo.
        if (!QCoreApplication::instance())
            return;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        ungrabAll();
    }

    void setHotkeys(const QMap<CaptureMode, QKeySequence> &table) override
    {
        m_table = table;
        ungrabAll();
        setFailures(grabAll());
        Q_EMIT statusChanged();
    }

    QString backendName() const override { return QString::fromLatin1(x11HotkeyBackendName); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS:
            return keyPressed(*reinterpret_cast<const xcb_key_press_event_t *>(event));
        case XCB_KEY_RELEASE:
            return keyReleased(*reinterpret_cast<const xcb_key_release_event_t *>(event));
        case XCB_MAPPING_NOTIFY:
            keyboardMappingChanged(*reinterpret_cast<const xcb_mapping_notify_event_t *>(event));
            return false;
        default:
            return false;
        }
    }

private:
    bool keyPressed(const xcb_key_press_event_t &event)
    {
        const Grab pressed{event.root, event.detail,
                           static_cast<std::uint16_t>(event.state & keyModifierBits)};
        if (event.event != event.root)
            return false;
        const auto grab = std::find_if(m_grabs.cbegin(), m_grabs.cend(),
                                       [&](const Grab &g) { return g.sameKey(pressed); });
        if (grab == m_grabs.cend())
            return false;

        // A held key repeats either as further presses (detectable auto-repeat) or as
        // release/press pairs that share one timestamp; either way it triggers only once.
        // A press long after the last one starts anew, in case a release never reached us.
        const auto held = m_heldSince.constFind(event.detail);
        const bool repeat =
            (held != m_heldSince.cend() && xcb_timestamp_t(event.time - *held) < repeatWindowMs) ||
            (m_lastRelease.contains(event.detail) &&
             m_lastRelease.value(event.detail) == event.time);
        m_heldSince.insert(event.detail, event.time);
        if (!repeat) {
            const CaptureMode mode = grab->mode;
            // Queued, so that whatever the receiver does (even setHotkeys) runs outside the
            // native event dispatch.
            QMetaObject::invokeMethod(
                this, [this, mode] { Q_EMIT activated(mode); }, Qt::QueuedConnection);
        }
        return true;
    }

    bool keyReleased(const xcb_key_release_event_t &event)
    {
        if (!m_heldSince.remove(event.detail))
            return false;
        m_lastRelease.insert(event.detail, event.time);
        return event.event == event.root;
    }

    void keyboardMappingChanged(const xcb_mapping_notify_event_t &event)
    {
        if (event.request == XCB_MAPPING_POINTER || !m_symbols)
            return;
        xcb_refresh_keyboard_mapping(m_symbols.get(),
                                     const_cast<xcb_mapping_notify_event_t *>(&event));
        if (m_refreshQueued)
            return;
        // Mapping changes come in bursts; regrab once they have all arrived.
        m_refreshQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_refreshQueued = false;
            readModifierMasks();
            ungrabAll();
            auto failures = grabAll();
            if (failures != this->failures()) {
                setFailures(std::move(failures));
                Q_EMIT statusChanged();
            }
        });
    }

    QMap<CaptureMode, QString> grabAll()
    {
        QMap<CaptureMode, QString> failures;
        for (auto it = m_table.cbegin(); it != m_table.cend(); ++it) {
            if (it.value().isEmpty())
                continue;
            if (auto failure = grab(it.key(), it.value()))
                failures.insert(it.key(), *failure);
        }
        return failures;
    }

    std::optional<QString> grab(CaptureMode mode, const QKeySequence &sequence)
    {
        const QKeyCombination combination = sequence[0];
        const std::uint32_t keysym = keysymForKey(combination);
        const std::vector<KeyPosition> positions =
            keysym ? keyPositions(keysym) : std::vector<KeyPosition>{};
        if (positions.empty())
            return HotkeyManager::tr("This key cannot be used as a global hotkey.");

        const QString alreadyUsed = HotkeyManager::tr("Another app already uses %1.")
                                        .arg(sequence.toString(QKeySequence::NativeText));
        const std::uint16_t modifiers = modifierMask(combination.keyboardModifiers());
        std::vector<Grab> wanted;
        for (xcb_window_t root : m_roots) {
            for (const KeyPosition &position : positions) {
                const std::uint16_t base = modifiers | (position.shifted ? XCB_MOD_MASK_SHIFT : 0);
                for (std::uint16_t locks : m_lockCombinations)
                    wanted.push_back({root, position.keycode, std::uint16_t(base | locks), mode});
            }
        }
        // A second mode on the same key would silently take the grab over from the first.
        for (const Grab &g : wanted) {
            if (std::any_of(m_grabs.cbegin(), m_grabs.cend(),
                            [&](const Grab &held) { return held.sameKey(g); }))
                return alreadyUsed;
        }

        std::vector<xcb_void_cookie_t> cookies;
        cookies.reserve(wanted.size());
        for (const Grab &g : wanted) {
            // Keyboard events go to the root window even while one of our own windows has
            // the focus (owner_events off), so the hotkey also works in front of Capturo.
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, g.root, g.modifiers, g.keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
        std::optional<std::uint8_t> error;
        std::vector<Grab> granted;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (xcb_generic_error_t *reply = xcb_request_check(m_connection, cookies[i])) {
                if (!error || reply->error_code == XCB_ACCESS)
                    error = reply->error_code;
                std::free(reply);
            } else {
                granted.push_back(wanted[i]);
            }
        }
        if (!error) {
            m_grabs.insert(m_grabs.end(), granted.cbegin(), granted.cend());
            return std::nullopt;
        }
        // Half a hotkey (say, only without Num Lock) would be more confusing than none.
        for (const Grab &g : granted)
            xcb_ungrab_key(m_connection, g.keycode, g.root, g.modifiers);
        xcb_flush(m_connection);
        if (*error == XCB_ACCESS)
            return alreadyUsed;
        return HotkeyManager::tr("X11 refused the hotkey (error %1).").arg(int(*error));
    }

    void ungrabAll()
    {
        for (const Grab &g : m_grabs)
            xcb_ungrab_key(m_connection, g.keycode, g.root, g.modifiers);
        m_grabs.clear();
        m_heldSince.clear();
        m_lastRelease.clear();
        xcb_flush(m_connection);
    }

    std::vector<KeyPosition> keyPositions(std::uint32_t keysym) const
    {
        std::vector<KeyPosition> positions;
        if (!m_symbols)
            return positions;
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
            for (int column = 0; column < 2; ++column) {
                if (xcb_key_symbols_get_keysym(m_symbols.get(), xcb_keycode_t(code), column) ==
                    keysym) {
                    // The second level of keypad keys is Num Lock's, not Shift's.
                    positions.push_back(
                        {xcb_keycode_t(code), column == 1 && !isKeypadKeysym(keysym)});
                    break;
                }
            }
        }
        return positions;
    }

    std::uint16_t modifierMask(Qt::KeyboardModifiers modifiers) const
    {
        std::uint16_t mask = 0;
        if (modifiers & Qt::ShiftModifier)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::ControlModifier)
            mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier)
            mask |= m_altMask;
        if (modifiers & Qt::MetaModifier)
            mask |= m_metaMask;
        return mask;
    }

    // Which modifier bits Alt, Super and the lock keys set depends on the keymap.
    void readModifierMasks()
    {
        std::vector<std::uint8_t> keycodesByModifier;
        int perModifier = 0;
        const auto cookie = xcb_get_modifier_mapping(m_connection);
        if (xcb_get_modifier_mapping_reply_t *reply =
                xcb_get_modifier_mapping_reply(m_connection, cookie, nullptr)) {
            perModifier = reply->keycodes_per_modifier;
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
            keycodesByModifier.assign(codes, codes + 8 * perModifier);
            std::free(reply);
        }
        const auto maskOf = [&](std::initializer_list<std::uint32_t> keysyms) -> std::uint16_t {
            for (std::uint32_t keysym : keysyms) {
                for (const KeyPosition &position : keyPositions(keysym)) {
                    for (int modifier = 0; modifier < 8; ++modifier) {
                        const auto begin = keycodesByModifier.cbegin() + modifier * perModifier;
                        if (std::find(begin, begin + perModifier, position.keycode) !=
                            begin + perModifier)
                            return std::uint16_t(1u << modifier);
                    }
                }
            }
            return 0;
        };
        m_altMask = maskOf({XK_Alt_L, XK_Alt_R});
        if (!m_altMask)
            m_altMask = XCB_MOD_MASK_1;
        m_metaMask = maskOf({XK_Super_L, XK_Super_R});
        if (!m_metaMask)
            m_metaMask = XCB_MOD_MASK_4;
        std::uint16_t numLock = maskOf({XK_Num_Lock});
        if (!numLock)
            numLock = XCB_MOD_MASK_2;
        const std::uint16_t scrollLock = maskOf({XK_Scroll_Lock});

        // Every lock state the user may be in needs its own grab: X matches modifiers exactly.
        const std::uint16_t used =
            XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_altMask | m_metaMask;
        std::vector<std::uint16_t> locks;
        for (std::uint16_t mask : {std::uint16_t(XCB_MOD_MASK_LOCK), numLock, scrollLock}) {
            if (mask && !(mask & used) &&
                std::find(locks.cbegin(), locks.cend(), mask) == locks.cend())
                locks.push_back(mask);
        }
        m_lockCombinations.clear();
        for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
            std::uint16_t combination = 0;
            for (std::size_t i = 0; i < locks.size(); ++i) {
                if (subset & (1u << i))
                    combination |= locks[i];
            }
            m_lockCombinations.push_back(combination);
        }
    }

    xcb_connection_t *m_connection;
    KeySymbols m_symbols;
    std::vector<xcb_window_t> m_roots;
    std::uint16_t m_altMask = XCB_MOD_MASK_1;
    std::uint16_t m_metaMask = XCB_MOD_MASK_4;
    std::vector<std::uint16_t> m_lockCombinations{0};
    QMap<CaptureMode, QKeySequence> m_table;
    std::vector<Grab> m_grabs;
    QHash<xcb_keycode_t, xcb_timestamp_t> m_heldSince; // last press or repeat
    QHash<xcb_keycode_t, xcb_timestamp_t> m_lastRelease;
    bool m_refreshQueued = false;
};

} // namespace

std::unique_ptr<HotkeyManager> createX11HotkeyManager(xcb_connection_t *connection)
{
    return std::make_unique<X11HotkeyManager>(connection, nullptr);
}

} // namespace capturo
