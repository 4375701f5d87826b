#!/usr/bin/env bash
# core.nodisplay and core.display: what only prints works without a display (and with one
# that cannot be reached), in the user's language, while a reachable display is still used.
#   nodisplay.sh <capturo> none|x11
set -uo pipefail
capturo="$1" mode="$2"
failures=0

# check <name> <expected exit code> <pattern the output must match> <env assignments...> -- <args...>
check() {
    local name="$1" code="$2" pattern="$3"
    shift 3
    local assignments=()
    while [ "$1" != -- ]; do
        assignments+=("$1")
        shift
    done
    shift
    local output status
    output="$(env "${assignments[@]}" "$capturo" "$@" 2>&1)"
    status=$?
    if [ "$status" != "$code" ] || ! grep -qE -- "$pattern" <<<"$output"; then
        echo "FAIL: $name: exit code $status (expected $code), output:" >&2
        sed 's/^/    /' <<<"$output" >&2
        failures=$((failures + 1))
    fi
}

unreachable=DISPLAY=:4242
if [ "$mode" = none ]; then
    check "help names the program, not its path" 0 '^Usage: capturo \[options\]' -- --help
    check "version" 0 '^Capturo [0-9]+\.[0-9]+\.[0-9]+$' -- --version
    check "unknown option" 1 "^Unknown option 'bogus'\.$" -- --bogus
    check "unknown capture mode" 1 '^Unknown capture mode "nowhere"\. Use region, screen, all-screens, window or last-region\.$' -- capture nowhere
    check "report without a display" 0 \
        '^Display: unavailable \(neither DISPLAY nor WAYLAND_DISPLAY is set\)' -- --diagnose
    check "help with an unreachable display" 0 '^Usage: capturo' "$unreachable" -- --help
    check "report with an unreachable display" 0 \
        "^Display: unavailable \(DISPLAY=:4242 could not be reached\)" "$unreachable" -- --diagnose
    # Qt's own texts come from its catalogue; the program's falls back to English.
    check "Qt's texts in German" 0 'Zeigt Hilfe zu den Kommandozeilenoptionen an' \
        LANGUAGE=de LC_ALL=C.UTF-8 -- --help
    check "catalogues for a German user" 0 \
        '^Translations: .*/qtbase_de\.qm, .*/capturo_en\.qm$' LANGUAGE=de LC_ALL=C.UTF-8 -- --diagnose
else
    check "report on the display" 0 '^Qt platform plugin: xcb$' -- --diagnose
    check "no stand-in with a display" 0 '^Session: X11$' -- --diagnose
    report="$("$capturo" --diagnose 2>&1)"
    if grep -q '^Display: unavailable' <<<"$report"; then
        echo "FAIL: the report calls a working display unavailable" >&2
        failures=$((failures + 1))
    fi
fi
[ "$failures" -eq 0 ] || exit 1
[ "$mode" = none ] && echo "core.nodisplay: every case passed" || echo "core.display: every case passed"
