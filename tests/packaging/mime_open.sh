#!/usr/bin/env bash
# packaging.mime_open: with the installed launcher and MIME type in a private XDG_DATA_HOME,
# opening a .capturo file the way a file manager does (xdg-open, through GIO) starts the
# program with the file, and the program opens its import review.
#   mime_open.sh <build dir> <source dir>
set -euo pipefail
build="$1" source="$2"
. "$source/tests/support/require.sh"
capturo_require_program cmake xdg-open xdg-mime gio update-mime-database \
    update-desktop-database xdotool

fail() {
    echo "FAIL: $*" >&2
    [ -f "$log" ] && { echo "--- program log:" >&2; cat "$log" >&2; }
    exit 1
}

prefix="$TMPDIR/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
export PATH="$prefix/bin:$PATH"
id=example.ostrane.Capturo
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_DATA_HOME/mime/packages"
cp "$prefix/share/applications/$id.desktop" "$XDG_DATA_HOME/applications/"
cp "$prefix/share/mime/packages/$id.xml" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime"
update-desktop-database "$XDG_DATA_HOME/applications"
# A system-wide copy of the package must not answer instead of this one.
export XDG_DATA_DIRS="$XDG_DATA_HOME:/usr/share"
# xdg-open hands files to GIO on this desktop, as the common file managers do.
export XDG_CURRENT_DESKTOP=GNOME

log="$XDG_DATA_HOME/Ostrane/Capturo/logs/capturo.log"
# The first-start welcome would take the file instead of the review.
mkdir -p "$XDG_CONFIG_HOME/Ostrane"
printf '[onboarding]\ndone=true\n' >"$XDG_CONFIG_HOME/Ostrane/Capturo.conf"

setup="$TMPDIR/Team Storage.capturo"
cat >"$setup" <<'JSON'
{"type":"capturo.setup","version":1,
 "storage":{"endpoint":"https://stowbox.ostrane.example","region":"eu-central-1",
            "bucket":"team-shots","accessKeyId":"AKIDEXAMPLE","secretAccessKey":"secretexample",
            "permissions":["upload"]}}
JSON

type="$(xdg-mime query filetype "$setup")"
[ "$type" = application/x-capturo-setup ] || fail "the desktop sees the setup file as \"$type\""
handler="$(xdg-mime query default application/x-capturo-setup)"
[ "$handler" = "$id.desktop" ] || fail "setup files open with \"$handler\""

xdg-open "$setup" || fail "xdg-open failed"
window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Import Setup File$' | head -1)" ||
    fail "no import review appeared within 60 s"
pid="$(xdotool getwindowpid "$window")"
grep -qF "Reading setup file \"$setup\"" "$log" || fail "the program did not read $setup"
grep -q "Setup file refused" "$log" && fail "the program refused the setup file"
kill "$pid"
echo "packaging.mime_open: xdg-open started the import review for the setup file"
