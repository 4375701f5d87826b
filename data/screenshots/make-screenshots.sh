#!/usr/bin/env bash
# Makes the screenshots the metainfo shows, from the program itself on a private X server,
# so that they can be made again whenever the windows change:
#   CAPTURO_TEST_SCREEN=1280x720x24 tests/support/run-test.sh --display=x11 --keyring -- \
#       data/screenshots/make-screenshots.sh build/bin/capturo data/screenshots
# Needs xdotool and wmctrl (bash scripts/install-deps.sh --tests) and ImageMagick's import
# (apt-get install imagemagick), which reads the X server's pixels.
set -euo pipefail
capturo="$(realpath "$1")" out="$(realpath "$2")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../tests/support/require.sh"
capturo_require_program xdotool wmctrl import
[ -n "${DISPLAY:-}" ] || { echo "run this under tests/support/run-test.sh --display=x11" >&2; exit 2; }

mkdir -p "$XDG_CONFIG_HOME/Ostrane"
# A folder as a user would have it, rather than the private home of this run.
printf '[onboarding]\ndone=true\n[capture]\nsaveDirectory=/home/alex/Pictures/Capturo\n' \
    >"$XDG_CONFIG_HOME/Ostrane/Capturo.conf"

# window <title regex>: waits for a visible window with that title and prints its id.
window() {
    timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -1
}
# shot <name>: the whole screen, once every window has drawn.
shot() {
    xdotool sync >/dev/null 2>&1 || true
    sleep 1
    import -window root "$out/$1.png"
}

# Something to capture: a report with a chart, drawn as the desktop's background, since the
# program hides its own windows while it captures.
background="$TMPDIR/desktop.png"
convert -size 1280x720 xc:'#334155' \
    -fill white -draw 'roundrectangle 140,60 1140,660 8,8' \
    -fill '#e2e8f0' -draw 'rectangle 140,60 1140,104' \
    -fill '#0f172a' -pointsize 22 -draw "text 170,90 'Release readiness - week 49'" \
    -fill '#94a3b8' -draw 'rectangle 180,140 700,152' -draw 'rectangle 180,170 620,182' \
    -draw 'rectangle 180,200 660,212' \
    -fill '#3b82f6' -draw 'rectangle 220,560 290,420' -draw 'rectangle 330,560 400,360' \
    -draw 'rectangle 440,560 510,300' -draw 'rectangle 550,560 620,330' \
    -fill '#f97316' -draw 'rectangle 660,560 730,250' \
    -fill '#3b82f6' -draw 'rectangle 770,560 840,390' \
    -fill '#cbd5e1' -draw 'rectangle 200,562 880,564' \
    -fill '#0f172a' -pointsize 16 -draw "text 930,300 'Open issues: 12'" \
    -draw "text 930,330 'Fixed this week: 31'" -draw "text 930,360 'Blocked: 1'" \
    "$background"
# display reports failure after setting the background of the root window.
display -window root "$background" || true

"$capturo" show &
program=$!
trap 'kill $program' EXIT
window '^Capturo$' >/dev/null

# The capture overlay on the frozen desktop: a region chosen, then a box around the tallest
# bar, an arrow to it and a numbered step, drawn with the overlay's toolbar.
"$capturo" capture region
window '^Capturo capture$' >/dev/null
xdotool mousemove 150 118 mousedown 1 mousemove 600 300 mousemove 1120 610 mouseup 1
toolbar_y=637
tool() { xdotool mousemove "$1" "$toolbar_y" click 1; }
drag() { xdotool mousemove "$1" "$2" mousedown 1 mousemove "$3" "$4" mousemove "$5" "$6" mouseup 1; }
tool 404
drag 645 235 700 400 745 575
tool 468
drag 960 230 850 240 752 262
tool 628
xdotool mousemove 700 218 click 1
shot capture

# The same capture in the editor.
xdotool mousemove 1017 "$toolbar_y" click 1
editor="$(timeout 30 xdotool search --sync --onlyvisible --name ' — Capturo$' | head -1)"
wmctrl -i -r "$editor" -b add,maximized_vert,maximized_horz
shot editor

"$capturo" settings
settings="$(window '^Capturo Settings$')"
sleep 1
import -frame -window "$settings" "$out/settings.png"
