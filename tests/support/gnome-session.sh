#!/usr/bin/env bash
# Runs one command inside a headless GNOME desktop with its own portals:
#   gnome-shell (headless, one virtual monitor, no XWayland) on a private session bus and a
#   stand-in system bus, the permission store, xdg-desktop-portal-gnome (Screenshot), the
#   shell's own Access dialog, xdg-desktop-portal-gtk and the portal frontend reading only
#   those back ends from a private folder.
# GNOME runs as an unprivileged user (its own, capturo-gnome, when the test runs as root); the
# command runs as the caller and reaches the desktop through absolute socket paths.
# Knobs (environment):
#   CAPTURO_TEST_GNOME_MONITOR       the virtual monitor, WxH (default 1920x1080)
#   CAPTURO_TEST_SESSION_TRACE=1     print how long each part took to come up
# Exported to the command: WAYLAND_DISPLAY (absolute), DBUS_SESSION_BUS_ADDRESS,
#   XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP, QT_QPA_PLATFORM=wayland, CAPTURO_TEST_PORTAL_PID
#   (the frontend), CAPTURO_TEST_GNOME_USER (who runs the desktop), CAPTURO_TEST_GNOME_HOME
#   (that user's home: the desktop's own screenshots land in its Pictures folder),
#   CAPTURO_TEST_GNOME_RUNTIME and CAPTURO_TEST_GNOME_ENV (a file of the desktop's environment,
#   for programs a test runs as that user).
# Expects the private folders of run-test.sh (CAPTURO_TEST_ROOT …).
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/require.sh"

libexec=/usr/libexec
capturo_require_program gnome-shell dbus-daemon dbus-send setpriv \
    "$libexec/xdg-desktop-portal" "$libexec/xdg-desktop-portal-gnome" \
    "$libexec/xdg-desktop-portal-gtk" "$libexec/xdg-permission-store"
for f in gnome.portal gnome-shell.portal gtk.portal; do
    [ -f "/usr/share/xdg-desktop-portal/portals/$f" ] ||
        capturo_missing "the portal back end /usr/share/xdg-desktop-portal/portals/$f"
done

root="$CAPTURO_TEST_ROOT"
monitor="${CAPTURO_TEST_GNOME_MONITOR:-1920x1080}"

session_name=gnome-session.sh
. "$here/session-common.sh"

# The desktop runs as a user of its own, as a login would have it; a root test runs it as a
# system user made for it.
as_user=()
user="$(id -un)"
if [ "$(id -u)" = 0 ]; then
    user=capturo-gnome
    if ! getent passwd "$user" >/dev/null; then
        (
            flock 9
            getent passwd "$user" >/dev/null ||
                useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
        ) 9>/tmp/capturo-gnome-user.lock || fail "could not create the user $user"
    fi
    as_user=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
fi
chmod 0755 "$root"
desk="$root/gnome"
home="$desk/home"
runtime="$desk/runtime"
session_runtime="$runtime"
mkdir -p "$desk" "$home/Pictures" "$runtime"
chmod 0755 "$desk"
chmod 0700 "$runtime"

# A plain desktop that holds still: one colour, no animations, no banners (the shell announces
# that it cannot lock the screen without GDM), nothing that moves between two pictures.
mkdir -p "$home/.config/glib-2.0/settings"
cat >"$home/.config/glib-2.0/settings/keyfile" <<EOF
[org/gnome/desktop/background]
picture-uri=''
picture-uri-dark=''
picture-options='none'
color-shading-type='solid'
primary-color='#3366cc'

[org/gnome/desktop/interface]
enable-animations=false

[org/gnome/desktop/notifications]
show-banners=false

[org/gnome/desktop/lockdown]
disable-lock-screen=true
EOF
[ "$(id -u)" = 0 ] && chown -R "$user:" "$home" "$runtime"

# The session bus lets the caller in too (a bus admits only its owner's user otherwise).
cat >"$desk/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="$(id -un)"/></policy>
</busconfig>
EOF
chmod 0644 "$desk/session-bus.conf"

# Only the back ends this desktop means to use: GNOME's own, the shell's Access dialog, and
# GTK's (1.16 falls back to any other desktop's back end that is installed).
portals="$desk/portals"
mkdir -p "$portals"
for f in gnome.portal gnome-shell.portal gtk.portal; do
    cp "/usr/share/xdg-desktop-portal/portals/$f" "$portals/"
done

bus="$runtime/bus"
sysbus="$runtime/system-bus"
session_env=(
    PATH="$PATH" HOME="$home" USER="$user" LOGNAME="$user" XDG_RUNTIME_DIR="$runtime"
    DBUS_SESSION_BUS_ADDRESS="unix:path=$bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$sysbus"
    XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
    XDG_DESKTOP_PORTAL_DIR="$portals" WAYLAND_DISPLAY=wayland-gnome
    GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 GTK_A11Y=none LANG=C.UTF-8
)
printf '%s\n' "${session_env[@]}" >"$desk/environment"
chmod 0644 "$desk/environment"
# Run in the background, the function's subshell becomes the program: $! names it.
as_desktop() { exec env -i "${session_env[@]}" "${as_user[@]}" "$@"; }

has_owner() {
    dbus-send --bus="unix:path=$bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q "boolean true"
}

# gnome-shell asks logind for its seat whenever /run/systemd/seats exists, and gives up
# without a system bus: a stand-in one answers (without logind, which it then does without).
as_desktop dbus-daemon --nofork --config-file=/usr/share/dbus-1/session.conf \
    --address="unix:path=$sysbus" >"$desk/system-bus.log" 2>&1 &
pids+=($!)
as_desktop dbus-daemon --nofork --config-file="$desk/session-bus.conf" \
    --address="unix:path=$bus" >"$desk/session-bus.log" 2>&1 &
pids+=($!)
waitFor 10 test -S "$bus" || fail "the session bus did not start:" "$desk/session-bus.log"
waitFor 10 test -S "$sysbus" || fail "the stand-in system bus did not start:" "$desk/system-bus.log"
stage "the buses run"

as_desktop gnome-shell --headless --wayland --no-x11 --virtual-monitor "$monitor" \
    --wayland-display wayland-gnome >"$desk/gnome-shell.log" 2>&1 &
pids+=($!)
shell_pid=$!
waitFor 60 has_owner org.gnome.Shell.Screenshot ||
    fail "gnome-shell did not start within 60 s:" "$desk/gnome-shell.log"
kill -0 $shell_pid 2>/dev/null || fail "gnome-shell ended:" "$desk/gnome-shell.log"
stage "gnome-shell answers"

as_desktop "$libexec/xdg-desktop-portal-gnome" >"$desk/portal-gnome.log" 2>&1 &
pids+=($!)
as_desktop "$libexec/xdg-desktop-portal-gtk" >"$desk/portal-gtk.log" 2>&1 &
pids+=($!)
waitFor 20 has_owner org.freedesktop.impl.portal.desktop.gnome ||
    fail "xdg-desktop-portal-gnome did not start:" "$desk/portal-gnome.log"
waitFor 20 has_owner org.freedesktop.impl.portal.desktop.gtk ||
    fail "xdg-desktop-portal-gtk did not start:" "$desk/portal-gtk.log"
# The frontend learns who calls it from /proc/<pid>/root, which only the caller's own user (or
# root) may open: it runs as the caller, on the desktop's bus.
env -i "${session_env[@]}" HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    "$libexec/xdg-desktop-portal" >"$desk/portal.log" 2>&1 &
portal=$!
pids+=($portal)
waitFor 20 has_owner org.freedesktop.portal.Desktop ||
    fail "the portal frontend did not start:" "$desk/portal.log"
screenshot_version() {
    dbus-send --bus="unix:path=$bus" --print-reply --dest=org.freedesktop.portal.Desktop \
        /org/freedesktop/portal/desktop org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.portal.Screenshot string:version | grep -q uint32
}
waitFor 20 screenshot_version || fail "the portal frontend offers no Screenshot:" "$desk/portal.log"
stage "the portal frontend answers"

export DBUS_SESSION_BUS_ADDRESS="unix:path=$bus"
export WAYLAND_DISPLAY="$runtime/wayland-gnome"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORM=wayland
export CAPTURO_TEST_PORTAL_PID=$portal CAPTURO_TEST_GNOME_USER="$user"
export CAPTURO_TEST_GNOME_HOME="$home" CAPTURO_TEST_GNOME_RUNTIME="$runtime"
export CAPTURO_TEST_GNOME_ENV="$desk/environment"
unset DISPLAY

"$@"
status=$?
stage "the command ended"
exit $status
