#!/usr/bin/env bash
# Runs one command inside a headless Wayland desktop with its portals, on the private session
# bus that run-test.sh opened with dbus-run-session:
#   sway (headless, software rendering) with one known background colour per output, XWayland,
#   a pointer on the seat (capturo_seat_pointer, beside the test portal), PipeWire, xdg-desktop-portal-gtk (Access), xdg-desktop-portal-wlr (Screenshot) and the
#   portal frontend, reading its back ends from a private folder.
# Knobs (environment):
#   CAPTURO_TEST_OUTPUTS            "WxH@scale[,WxH@scale...]", placed side by side
#                                   (default 1920x1080@1)
#   CAPTURO_TEST_PORTAL_SCREENSHOT  wlr (default) or test: which back end answers Screenshot
#   CAPTURO_TEST_PORTAL_SHORTCUTS   test (default) or none: whether GlobalShortcuts exists
#   CAPTURO_TEST_PORTAL             the test back end's program (needed when it serves anything)
#   CAPTURO_TEST_KEYRING=1          also unlock a gnome-keyring on the bus
#   CAPTURO_TEST_SESSION_TRACE=1    print how long each part took to come up
# Exported to the command: WAYLAND_DISPLAY (absolute), SWAYSOCK, DISPLAY, XDG_SESSION_TYPE,
#   XDG_CURRENT_DESKTOP, QT_QPA_PLATFORM=wayland, CAPTURO_TEST_PORTAL_PID (the frontend, for
#   tests that make the portal vanish), CAPTURO_TEST_BACKGROUNDS (the outputs' colours),
#   CAPTURO_TEST_SEAT_POINTER (the pointer's command socket).
# Expects the private folders of run-test.sh (CAPTURO_TEST_ROOT, XDG_RUNTIME_DIR …).
set -u
# run-test.sh sent the bus daemon's chatter (and that of the services it starts) to a log and
# kept the test's own error output on fd 3.
[ -e /dev/fd/3 ] && exec 2>&3 3>&-
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/require.sh"

libexec=/usr/libexec
capturo_require_program sway swaymsg swaybg Xwayland xhost pipewire setpriv grim \
    dbus-update-activation-environment dbus-send \
    "$libexec/xdg-desktop-portal" "$libexec/xdg-desktop-portal-wlr" \
    "$libexec/xdg-desktop-portal-gtk" "$libexec/xdg-permission-store"

root="$CAPTURO_TEST_ROOT"
screenshot="${CAPTURO_TEST_PORTAL_SCREENSHOT:-wlr}"
shortcuts="${CAPTURO_TEST_PORTAL_SHORTCUTS:-test}"
case "$screenshot" in wlr | test) ;; *)
    echo "wayland-session.sh: CAPTURO_TEST_PORTAL_SCREENSHOT must be wlr or test" >&2
    exit 2
    ;;
esac
case "$shortcuts" in test | none) ;; *)
    echo "wayland-session.sh: CAPTURO_TEST_PORTAL_SHORTCUTS must be test or none" >&2
    exit 2
    ;;
esac
test_portal=0
{ [ "$screenshot" = test ] || [ "$shortcuts" = test ]; } && test_portal=1
if [ $test_portal = 1 ] && [ ! -x "${CAPTURO_TEST_PORTAL:-}" ]; then
    echo "wayland-session.sh: CAPTURO_TEST_PORTAL names no test portal program" >&2
    exit 2
fi

session_name=wayland-session.sh
. "$here/session-common.sh"

# -wlr always writes its screenshot to /tmp/out.png: sessions that use it take turns.
if [ "$screenshot" = wlr ]; then
    # Opened for reading only: in sticky /tmp, another user's file cannot be opened to write,
    # not even by root.
    lockfile=/tmp/capturo-wayland-wlr.lock
    [ -e "$lockfile" ] || (umask 0 && : >>"$lockfile") 2>/dev/null
    exec {wlrlock}<"$lockfile" || fail "cannot open $lockfile"
    flock -w 600 "$wlrlock" || fail "another session held $lockfile for 10 minutes"
    stage "took the -wlr lock"
fi

# sway refuses to run as root: a root test runs sway (and the Xwayland and swaybg it starts)
# as an unprivileged system user, and reaches it through absolute socket paths.
as_sway=()
sway_user="$(id -un)"
if [ "$(id -u)" = 0 ]; then
    sway_user=capturo-sway
    if ! getent passwd "$sway_user" >/dev/null; then
        (
            flock 9
            getent passwd "$sway_user" >/dev/null ||
                useradd --system --no-create-home --shell /usr/sbin/nologin "$sway_user"
        ) 9>/tmp/capturo-sway-user.lock || fail "could not create the user $sway_user"
    fi
    as_sway=(setpriv --reuid="$sway_user" --regid="$sway_user" --clear-groups --)
fi
# The sway user must reach its folders through the test's root folder.
chmod 0755 "$root"
swayrt="$root/sway-runtime"
mkdir -p "$swayrt"
chmod 0700 "$swayrt"
[ "$(id -u)" = 0 ] && chown "$sway_user:" "$swayrt"

# Outputs side by side, each with its own background colour.
IFS=, read -r -a outputs <<<"${CAPTURO_TEST_OUTPUTS:-1920x1080@1}"
colours=("#3366cc" "#cc6633" "#33cc66" "#cc3399")
config="$root/sway.config"
{
    echo "xwayland enable"
    echo "default_border none"
    echo "default_floating_border none"
    echo "focus_follows_mouse no"
    # The screenshot portals draw the pointer into their pictures (and an output the pointer
    # left may keep showing it): hidden once it rests, it spoils no picture a test compares.
    echo "seat * hide_cursor 100"
    x=0
    for i in "${!outputs[@]}"; do
        spec="${outputs[$i]}"
        mode="${spec%@*}"
        scale=1
        [ "$spec" != "$mode" ] && scale="${spec#*@}"
        width="${mode%x*}"
        echo "output HEADLESS-$((i + 1)) mode $mode scale $scale pos $x 0 bg ${colours[$((i % 4))]} solid_color"
        x=$(awk -v x="$x" -v w="$width" -v s="$scale" 'BEGIN { printf "%d", x + w / s }')
    done
    # Once sway runs its first commands it is up: tell the script which X display it made,
    # then let root's X clients in (which starts XWayland, while the portals come up).
    echo "exec sh -c 'echo \"\$DISPLAY\" >\"$swayrt/display.tmp\" && mv \"$swayrt/display.tmp\" \"$swayrt/display\"; xhost +si:localuser:root >/dev/null 2>&1; touch \"$swayrt/xhost-done\"'"
} >"$config"
chmod 0644 "$config"
bg=""
for i in "${!outputs[@]}"; do bg="${bg:+$bg,}HEADLESS-$((i + 1))=${colours[$((i % 4))]}"; done
export CAPTURO_TEST_BACKGROUNDS="$bg"

has_owner() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q "boolean true"
}

# What needs neither sway nor the portals starts first. -wlr leaves at once without PipeWire.
pipewire >"$root/pipewire.log" 2>&1 &
pids+=($!)
if [ $test_portal = 1 ]; then
    "$CAPTURO_TEST_PORTAL" >"$root/portal-test.log" 2>&1 &
    pids+=($!)
fi

export SWAYSOCK="$swayrt/ipc.sock"
env -i PATH="$PATH" HOME="$root" XDG_RUNTIME_DIR="$swayrt" SWAYSOCK="$SWAYSOCK" \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    WLR_HEADLESS_OUTPUTS="${#outputs[@]}" \
    "${as_sway[@]}" sway -c "$config" >"$root/sway.log" 2>&1 &
pids+=($!)
waitFor 20 test -s "$swayrt/display" || fail "sway did not start within 20 s:" "$root/sway.log"
waitFor 10 swaymsg -t get_version || fail "sway does not answer on $SWAYSOCK:" "$root/sway.log"
stage "sway answers"
socket="$(cd "$swayrt" && ls wayland-? 2>/dev/null | head -n1)"
[ -n "$socket" ] || fail "sway made no Wayland socket:" "$root/sway.log"
export WAYLAND_DISPLAY="$swayrt/$socket"
DISPLAY="$(cat "$swayrt/display")"
export DISPLAY
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway QT_QPA_PLATFORM=wayland

# Without an input device the seat offers windows no pointer at all: a virtual pointer, kept
# open for the session, gives it one, and the tests move and press it through its socket
# (support/WaylandSession.h).
seat_pointer=""
[ -n "${CAPTURO_TEST_PORTAL:-}" ] && seat_pointer="$(dirname "$CAPTURO_TEST_PORTAL")/capturo_seat_pointer"
if [ -z "$seat_pointer" ]; then
    echo "wayland-session.sh: no test programs (--test-portal): windows get no pointer input" >&2
elif [ -x "$seat_pointer" ]; then
    export CAPTURO_TEST_SEAT_POINTER="$root/seat-pointer.socket"
    "$seat_pointer" "$root/seat-pointer-ready" "$CAPTURO_TEST_SEAT_POINTER" \
        >"$root/seat-pointer.log" 2>&1 &
    pids+=($!)
else
    echo "wayland-session.sh: no $seat_pointer: windows get no pointer input" >&2
fi

# The portals' own folders: only the back ends this desktop means to use, ours added as asked.
# 1.16 falls back to any other desktop's back end it finds: GNOME's shell would take the
# Access dialog (and, not running, leave every question unasked), a keyring's Secret would
# start a second, locked keyring behind every test.
export XDG_DESKTOP_PORTAL_DIR="$root/portals"
mkdir -p "$XDG_DESKTOP_PORTAL_DIR"
for name in wlr gtk; do
    f="/usr/share/xdg-desktop-portal/portals/$name.portal"
    [ -f "$f" ] || fail "there is no $f"
    if [ "$screenshot" = test ] && [ $name = wlr ]; then
        # Two back ends for one desktop and interface: 1.16 takes whichever it read first.
        sed 's/org\.freedesktop\.impl\.portal\.Screenshot;//' "$f" >"$XDG_DESKTOP_PORTAL_DIR/wlr.portal"
    else
        cp "$f" "$XDG_DESKTOP_PORTAL_DIR/"
    fi
done
if [ $test_portal = 1 ]; then
    interfaces=""
    [ "$screenshot" = test ] && interfaces+="org.freedesktop.impl.portal.Screenshot;"
    [ "$shortcuts" = test ] && interfaces+="org.freedesktop.impl.portal.GlobalShortcuts;"
    printf '[portal]\nDBusName=example.ostrane.CapturoTestPortal\nInterfaces=%s\nUseIn=sway\n' \
        "$interfaces" >"$XDG_DESKTOP_PORTAL_DIR/capturo-test.portal"
fi

# Services the bus starts on demand (the permission store, a frontend started again after a
# test ended it) see the same desktop.
dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK DISPLAY XDG_SESSION_TYPE \
    XDG_CURRENT_DESKTOP XDG_DESKTOP_PORTAL_DIR XDG_RUNTIME_DIR HOME XDG_CONFIG_HOME \
    XDG_DATA_HOME XDG_CACHE_HOME TMPDIR ||
    fail "the session bus does not take the environment"

waitFor 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "pipewire did not start:" "$root/pipewire.log"
"$libexec/xdg-desktop-portal-wlr" >"$root/portal-wlr.log" 2>&1 &
pids+=($!)
GDK_BACKEND=wayland NO_AT_BRIDGE=1 GTK_A11Y=none "$libexec/xdg-desktop-portal-gtk" \
    >"$root/portal-gtk.log" 2>&1 &
pids+=($!)
waitFor 10 has_owner org.freedesktop.impl.portal.desktop.wlr ||
    fail "xdg-desktop-portal-wlr did not start:" "$root/portal-wlr.log"
waitFor 10 has_owner org.freedesktop.impl.portal.desktop.gtk ||
    fail "xdg-desktop-portal-gtk did not start:" "$root/portal-gtk.log"
if [ -n "$seat_pointer" ] && [ -x "$seat_pointer" ]; then
    waitFor 10 test -e "$root/seat-pointer-ready" ||
        fail "the seat got no pointer:" "$root/seat-pointer.log"
fi
if [ $test_portal = 1 ]; then
    waitFor 10 has_owner example.ostrane.CapturoTestPortal ||
        fail "the test portal did not start:" "$root/portal-test.log"
fi
stage "the back ends run"

"$libexec/xdg-desktop-portal" >"$root/portal.log" 2>&1 &
portal=$!
pids+=($portal)
export CAPTURO_TEST_PORTAL_PID=$portal
# Asking the bus for the frontend before it has taken its name would start a second one.
waitFor 20 has_owner org.freedesktop.portal.Desktop ||
    fail "the portal frontend did not start:" "$root/portal.log"
screenshot_version() {
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop \
        /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.portal.Screenshot string:version | grep -q uint32
}
waitFor 20 screenshot_version ||
    fail "the portal frontend offers no Screenshot:" "$root/portal.log"
if [ "$screenshot" = test ]; then
    # The test back end is a version 2 one: for it the frontend first asks its permission
    # store, and with no entry it shows the desktop's Allow/Deny dialog and waits for a hand.
    dbus-send --session --print-reply --dest=org.freedesktop.impl.portal.PermissionStore \
        /org/freedesktop/impl/portal/PermissionStore \
        org.freedesktop.impl.portal.PermissionStore.SetPermission string:screenshot \
        boolean:true string:screenshot string: array:string:yes >/dev/null ||
        fail "the permission store does not take the screenshot permission"
fi
waitFor 10 test -e "$swayrt/xhost-done" || fail "XWayland did not let root's clients in"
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
