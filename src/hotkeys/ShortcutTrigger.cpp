#include "hotkeys/ShortcutTrigger.h"

#include <QHash>

#include <xkbcommon/xkbcommon.h>

namespace capturo {

namespace {

// Keys outside Unicode, by their xkbcommon names.
xkb_keysym_t specialKeysym(int key)
{
    static const QHash<int, xkb_keysym_t> table = {
        {Qt::Key_Escape, XKB_KEY_Escape},
        {Qt::Key_Tab, XKB_KEY_Tab},
        {Qt::Key_Backtab, XKB_KEY_Tab},
        {Qt::Key_Backspace, XKB_KEY_BackSpace},
        {Qt::Key_Return, XKB_KEY_Return},
        {Qt::Key_Enter, XKB_KEY_KP_Enter},
        {Qt::Key_Insert, XKB_KEY_Insert},
        {Qt::Key_Delete, XKB_KEY_Delete},
        {Qt::Key_Pause, XKB_KEY_Pause},
        {Qt::Key_Print, XKB_KEY_Print},
        {Qt::Key_SysReq, XKB_KEY_Sys_Req},
        {Qt::Key_Home, XKB_KEY_Home},
        {Qt::Key_End, XKB_KEY_End},
        {Qt::Key_Left, XKB_KEY_Left},
        {Qt::Key_Up, XKB_KEY_Up},
        {Qt::Key_Right, XKB_KEY_Right},
        {Qt::Key_Down, XKB_KEY_Down},
        {Qt::Key_PageUp, XKB_KEY_Page_Up},
        {Qt::Key_PageDown, XKB_KEY_Page_Down},
        {Qt::Key_Menu, XKB_KEY_Menu},
        {Qt::Key_Space, XKB_KEY_space},
        {Qt::Key_ScrollLock, XKB_KEY_Scroll_Lock},
        {Qt::Key_CapsLock, XKB_KEY_Caps_Lock},
        {Qt::Key_NumLock, XKB_KEY_Num_Lock},
    };
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XKB_KEY_F1 + xkb_keysym_t(key - Qt::Key_F1);
    return table.value(key, XKB_KEY_NoSymbol);
}

} // namespace

QString shortcutTrigger(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return {};
    const QKeyCombination combination = sequence[0];
    const int key = int(combination.key());
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();

    xkb_keysym_t keysym = specialKeysym(key);
    if (keysym == XKB_KEY_NoSymbol && key > 0 && key < 0x01000000) {
        // Qt names letters by their upper case; the key itself is the lower-case keysym, and
        // Shift is a modifier of its own.
        keysym = xkb_utf32_to_keysym(QChar::toLower(char32_t(key)));
    }
    if (keysym == XKB_KEY_NoSymbol)
        return {};
    char name[64];
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return {};

    QStringList parts;
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << QString::fromLatin1(name);
    return parts.join(QLatin1Char('+'));
}

} // namespace capturo
