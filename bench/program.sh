#!/usr/bin/env bash
# Whole-program benchmark of the real program against other screenshot programs run in the same
# rounds (scrot, maim, flameshot) and against plain Qt programs: full-screen save until the PNG is
# complete, region request until the overlay is painted (on a flat, a photographic and the bench's
# own desktop), Enter until the share link is pasteable, the longest GUI-thread stall during a 4K
# save+upload, and resident memory. Every figure comes with its min–max and the load average.
#   program.sh <program_driver> <capturo> <program_bare> <swift state file> [runs]
# CAPTURO_BENCH_RUNS overrides the number of rounds. Expects the private X server (3840×2160
# wanted) and session bus + keyring of run-test.sh --keyring; starts its own Swift with the S3 API
# for the uploads and stops it at the end. The other programs come from
# scripts/install-deps.sh --bench; without them the benchmark fails.
set -u
driver="${1:?program_driver binary}"
capturo="${2:?capturo binary}"
bare="${3:?program_bare binary}"
state="${4:?swift state file}"
runs="${CAPTURO_BENCH_RUNS:-${5:-7}}"
for program in "$driver" "$capturo" "$bare"; do
    [ -x "$program" ] || { echo "program.sh: $program is not an executable" >&2; exit 2; }
done
case "$runs" in
    ''|*[!0-9]*|0) echo "program.sh: runs must be a positive number" >&2; exit 2 ;;
esac
[ -n "${DISPLAY:-}" ] || { echo "program.sh: needs an X server (run it through run-test.sh --display=x11)" >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
missing=()
while read -r peer; do
    [ -n "$peer" ] && [ "${peer#\#}" = "$peer" ] || continue
    command -v "$peer" >/dev/null 2>&1 || missing+=("$peer")
done <"$here/peers-packages.txt"
command -v trayer >/dev/null 2>&1 || missing+=(trayer)
if [ ${#missing[@]} -gt 0 ]; then
    echo "program.sh: missing ${missing[*]}: the benchmark runs them beside Capturo;" \
        "install them with scripts/install-deps.sh --bench" >&2
    exit 1
fi

swift="$(cd "$here/../tests/support/swift" && pwd)"
mkdir -p "$(dirname "$state")"
cleanup() { "$swift/stop-swift.sh" "$state"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
"$swift/start-swift.sh" "$state" || { echo "program.sh: Swift did not start" >&2; exit 1; }

started=$(date +%s)
echo "X screen: $(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2 }'), rounds: $runs"
# Saves and overlays on each kind of desktop; the rest (upload, memory) on the bench's own.
# CAPTURO_BENCH_DESKTOPS narrows the desktops, CAPTURO_BENCH_PARTS the parts.
status=0
for desktop in ${CAPTURO_BENCH_DESKTOPS:-flat photo bench}; do
    parts="${CAPTURO_BENCH_PARTS:-}"
    if [ -z "$parts" ] && [ "$desktop" != bench ]; then
        parts="saves overlays"
    fi
    # A run whose references spread more than 2x between rounds is taken once more.
    for attempt in 1 2; do
        CAPTURO_BENCH_DESKTOP="$desktop" CAPTURO_BENCH_PARTS="$parts" \
            "$driver" "$capturo" "$bare" "$state" "$runs"
        run_status=$?
        [ "$run_status" -eq 3 ] && [ "$attempt" -eq 1 ] && {
            echo "program.sh: a reference spread more than 2x on the $desktop desktop; measuring again"
            continue
        }
        break
    done
    [ "$run_status" -ne 0 ] && status=$run_status
done
echo "program.sh: the measurements took $(( $(date +%s) - started )) s"
exit $status
