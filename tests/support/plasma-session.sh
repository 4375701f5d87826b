#!/usr/bin/env bash
# Runs one command inside a headless Plasma desktop, on the private session bus that run-test.sh
# opened with dbus-run-session: KWin with one virtual output (it also hosts the shortcut service
# org.kde.kglobalaccel), a pointer and keyboard on its seat (capturo_seat_pointer, through KWin's
# fake-input protocol), KDE's portal back end and the portal frontend, which reads only KDE's
# back end from a private folder.
# Knobs (environment):
#   CAPTURO_TEST_PORTAL        the test back end's program; the seat's helper sits beside it
#   CAPTURO_TEST_KEYRING=1     also unlock a gnome-keyring on the bus
#   CAPTURO_TEST_SESSION_TRACE=1  print how long each part took to come up
# Exported to the command: WAYLAND_DISPLAY, XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP=KDE,
#   KDE_SESSION_VERSION, QT_QPA_PLATFORM=wayland, CAPTURO_TEST_SEAT_POINTER (the seat's command
#   socket), CAPTURO_TEST_OUTPUTS (the one output, as the sway session names its outputs),
#   CAPTURO_TEST_KWIN_LOG (where KWin and its scripts write).
# Expects the private folders of run-test.sh (CAPTURO_TEST_ROOT, XDG_RUNTIME_DIR …).
set -u
[ -e /dev/fd/3 ] && exec 2>&3 3>&-
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/require.sh"

libexec=/usr/libexec
kde_portal=/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde
[ -x "$kde_portal" ] || kde_portal="$libexec/xdg-desktop-portal-kde"
capturo_require_program kwin_wayland dbus-update-activation-environment dbus-send \
    "$libexec/xdg-desktop-portal" "$kde_portal"
for module in QtQuick/Layouts QtQuick/Controls.2 org/kde/kirigami.2; do
    [ -d "/usr/lib/x86_64-linux-gnu/qt5/qml/$module" ] ||
        capturo_missing "the QML module $module that KDE's portal dialogs load"
done

root="$CAPTURO_TEST_ROOT"
session_name=plasma-session.sh
. "$here/session-common.sh"

has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q "boolean true"
}

# Debian gives kwin_wayland the file capability cap_sys_resource, and a container without it in
# its bounding set refuses to run such a file at all. A copy carries no capabilities; KWin only
# wanted one to raise its priority.
kwin="$root/kwin_wayland"
cp "$(command -v kwin_wayland)" "$kwin" || fail "cannot copy kwin_wayland"
# KDE's Screenshot back end saves into the user's Pictures folder before it answers, and
# answers "cancelled" when it cannot.
mkdir -p "$HOME/Pictures"

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
socket=capturo-plasma
export CAPTURO_TEST_KWIN_LOG="$root/kwin.log"
# The fake-input protocol (the seat's helper) and KWin's screenshot interface (KDE's portal) are
# for programs whose installed .desktop file names them; the helper has none.
KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    "$kwin" --virtual --width 1920 --height 1080 --socket "$socket" --no-lockscreen \
    >"$CAPTURO_TEST_KWIN_LOG" 2>&1 &
pids+=($!)
waitFor 30 test -S "$XDG_RUNTIME_DIR/$socket" ||
    fail "KWin did not start within 30 s:" "$CAPTURO_TEST_KWIN_LOG"
waitFor 20 has_owner org.kde.KWin || fail "KWin did not take its bus name:" "$CAPTURO_TEST_KWIN_LOG"
waitFor 20 has_owner org.kde.kglobalaccel ||
    fail "KWin offers no shortcut service (org.kde.kglobalaccel):" "$CAPTURO_TEST_KWIN_LOG"
stage "KWin answers"

export WAYLAND_DISPLAY="$socket"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 QT_QPA_PLATFORM=wayland
export CAPTURO_TEST_OUTPUTS=1920x1080@1

seat_pointer=""
[ -n "${CAPTURO_TEST_PORTAL:-}" ] && seat_pointer="$(dirname "$CAPTURO_TEST_PORTAL")/capturo_seat_pointer"
if [ -n "$seat_pointer" ] && [ -x "$seat_pointer" ]; then
    export CAPTURO_TEST_SEAT_POINTER="$root/seat-pointer.socket"
    "$seat_pointer" "$root/seat-pointer-ready" "$CAPTURO_TEST_SEAT_POINTER" \
        >"$root/seat-pointer.log" 2>&1 &
    pids+=($!)
else
    echo "plasma-session.sh: no capturo_seat_pointer beside the test portal: no input" >&2
fi

# Only KDE's back end: whatever else is installed (GNOME's, the wlr one) stays out.
export XDG_DESKTOP_PORTAL_DIR="$root/portals"
mkdir -p "$XDG_DESKTOP_PORTAL_DIR"
cp /usr/share/xdg-desktop-portal/portals/kde.portal "$XDG_DESKTOP_PORTAL_DIR/" ||
    fail "KDE's portal back end has no kde.portal"

dbus-update-activation-environment WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP \
    KDE_SESSION_VERSION XDG_DESKTOP_PORTAL_DIR XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME \
    XDG_DATA_HOME XDG_CACHE_HOME TMPDIR QT_QPA_PLATFORM ||
    fail "the session bus does not take the environment"

"$kde_portal" >"$root/portal-kde.log" 2>&1 &
pids+=($!)
waitFor 20 has_owner org.freedesktop.impl.portal.desktop.kde ||
    fail "xdg-desktop-portal-kde did not start:" "$root/portal-kde.log"
if [ -n "$seat_pointer" ] && [ -x "$seat_pointer" ]; then
    waitFor 10 test -e "$root/seat-pointer-ready" ||
        fail "the seat got no pointer:" "$root/seat-pointer.log"
fi
stage "the back end runs"

"$libexec/xdg-desktop-portal" >"$root/portal.log" 2>&1 &
portal=$!
pids+=($portal)
export CAPTURO_TEST_PORTAL_PID=$portal
waitFor 20 has_owner org.freedesktop.portal.Desktop ||
    fail "the portal frontend did not start:" "$root/portal.log"
screenshot_version() {
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
        /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.portal.Screenshot string:version | grep -q uint32
}
waitFor 20 screenshot_version ||
    fail "the portal frontend offers no Screenshot:" "$root/portal.log"
stage "the portal frontend answers"

if [ "${CAPTURO_TEST_KEYRING:-0}" = 1 ]; then
    echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    waitFor 5 has_owner org.freedesktop.secrets ||
        fail "gnome-keyring did not provide org.freedesktop.secrets"
fi

"$@"
status=$?
stage "the command ended"
exit $status
