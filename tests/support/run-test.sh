#!/usr/bin/env bash
# Runs one test in a private environment: its own XDG folders and runtime folder,
# and either Qt's offscreen platform, a fresh Xvfb + openbox on a free display, or a headless
# Wayland desktop with its portals on a private session bus (wayland-session.sh for sway,
# plasma-session.sh for Plasma).
#   run-test.sh [--display=offscreen|x11|wayland|plasma|none] [--keyring] [--test-portal=program]
#               -- command args...
# --test-portal names the portal back end that a Wayland session registers for the tests.
set -u
display=offscreen
keyring=0
while [ $# -gt 0 ]; do
    case "$1" in
        --display=*) display="${1#--display=}" ;;
        --keyring) keyring=1 ;;
        --test-portal=*) export CAPTURO_TEST_PORTAL="${1#--test-portal=}" ;;
        --) shift; break ;;
        *) echo "run-test.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
[ $# -gt 0 ] || { echo "run-test.sh: no command" >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/require.sh"
case "$display" in
    x11) capturo_require_program Xvfb openbox xprop ;;
    wayland) capturo_require_program dbus-run-session ;;
    plasma) capturo_require_program dbus-run-session ;;
esac
[ "$keyring" = 1 ] && capturo_require_program dbus-run-session gnome-keyring-daemon dbus-send
root="$(mktemp -d "${TMPDIR:-/tmp}/capturo-test.XXXXXX")"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$root/home"
export XDG_CONFIG_HOME="$root/config"
export XDG_DATA_HOME="$root/data"
export XDG_CACHE_HOME="$root/cache"
export XDG_RUNTIME_DIR="$root/runtime"
export TMPDIR="$root/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset XDG_CURRENT_DESKTOP QT_QPA_PLATFORMTHEME WAYLAND_DISPLAY XDG_ACTIVATION_TOKEN XDG_SESSION_TYPE
export QT_QPA_PLATFORMTHEME=
export CAPTURO_TEST_ROOT="$root"
# A program that runs longer than half a minute checks for updates by itself; tests reach no
# host but this one, so the default address points at a closed loopback port.
export CAPTURO_UPDATE_MANIFEST_URL="${CAPTURO_UPDATE_MANIFEST_URL:-http://127.0.0.1:9/capturo-latest.json}"
# No session bus unless the test asks for a keyring: nothing may reach the developer's own
# keychain, and D-Bus must not autolaunch a daemon through X11.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$root/no-session-bus"

case "$display" in
    offscreen)
        export QT_QPA_PLATFORM=offscreen
        unset DISPLAY
        ;;
    x11)
        # -displayfd lets the server pick a free display number, so parallel tests never collide.
        # CAPTURO_TEST_XVFB_ARGS adds server options, e.g. "-extension MIT-SHM".
        fifo="$root/displayfd"
        mkfifo "$fifo"
        Xvfb -displayfd 9 -noreset -nolisten tcp +extension RANDR ${CAPTURO_TEST_XVFB_ARGS:-} \
            -screen 0 "${CAPTURO_TEST_SCREEN:-1280x800x24}" 9>"$fifo" >"$root/xvfb.log" 2>&1 &
        pids+=($!)
        read -r -t 20 number <"$fifo" || { echo "Xvfb did not start" >&2; cat "$root/xvfb.log" >&2; exit 1; }
        export DISPLAY=":$number"
        export QT_QPA_PLATFORM=xcb
        # Debian's openbox binds Print to another program; our rc file has no key bindings.
        openbox --config-file "$here/openbox-rc.xml" --sm-disable >"$root/openbox.log" 2>&1 &
        pids+=($!)
        wm=0
        for _ in $(seq 200); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
                wm=1
                break
            fi
            sleep 0.05
        done
        if [ $wm != 1 ]; then
            echo "run-test.sh: openbox did not take the display within 10 s:" >&2
            cat "$root/openbox.log" >&2
            exit 1
        fi
        ;;
    wayland)
        # The session script starts the desktop on the bus, runs the command and tears both down.
        unset DISPLAY
        [ "$keyring" = 1 ] && export CAPTURO_TEST_KEYRING=1
        dbus-run-session -- bash "$here/wayland-session.sh" "$@" 3>&2 2>"$root/dbus.log"
        exit $?
        ;;
    plasma)
        # Plasma's own session script: KWin, KDE's portal back end and the frontend.
        unset DISPLAY
        [ "$keyring" = 1 ] && export CAPTURO_TEST_KEYRING=1
        dbus-run-session -- bash "$here/plasma-session.sh" "$@" 3>&2 2>"$root/dbus.log"
        exit $?
        ;;
    gnome)
        # GNOME's session script starts its own buses, the shell and GNOME's portals.
        unset DISPLAY
        bash "$here/gnome-session.sh" "$@"
        exit $?
        ;;
    none)
        unset DISPLAY QT_QPA_PLATFORM
        ;;
    *) echo "run-test.sh: unknown display $display" >&2; exit 2 ;;
esac

if [ "$keyring" = 1 ]; then
    dbus-run-session -- bash -c '
        echo "" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
        # The daemon registers its name before it answers; a keyring that never appears
        # would make every keychain test report "unavailable" instead of testing it.
        for _ in $(seq 100); do
            dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null \
                | grep -q "boolean true" && exec "$@"
            sleep 0.05
        done
        echo "run-test.sh: gnome-keyring did not provide org.freedesktop.secrets" >&2
        exit 1' keyring-session "$@"
    exit $?
fi

"$@"
