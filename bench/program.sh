#!/usr/bin/env bash
# Whole-program benchmark of the real program against other screenshot programs run in the same
# rounds (scrot, maim, flameshot) and against plain Qt programs, one driver per figure:
#   saves     full-screen save until the PNG is complete (bench_program_saves)
#   overlays  region request until the overlay is painted (bench_program_overlays)
#   upload    Enter until the share link is pasteable, and the longest GUI-thread stall during a
#             4K save+upload (bench_program_upload)
#   memory    resident memory fresh and 12 s after captures (bench_program_memory)
# saves and overlays on a flat, a photographic and the bench's own desktop; upload and memory on
# the bench's own. Every figure comes with its min–max and the load average.
#   program.sh <folder of the drivers> <capturo> <program_bare> <swift state file> [runs]
# CAPTURO_BENCH_RUNS overrides the number of rounds, CAPTURO_BENCH_DESKTOPS narrows the desktops
# and CAPTURO_BENCH_PARTS the parts. Expects the private X server (3840×2160 wanted) and session
# bus + keyring of run-test.sh --keyring; starts its own Swift with the S3 API for the uploads and
# stops it at the end. The other programs come from scripts/install-deps.sh --bench; without them
# the benchmark fails.
set -u
drivers="${1:?folder of the bench_program_* drivers}"
capturo="${2:?capturo binary}"
bare="${3:?program_bare binary}"
state="${4:?swift state file}"
runs="${CAPTURO_BENCH_RUNS:-${5:-7}}"
for program in "$capturo" "$bare"; do
    [ -x "$program" ] || { echo "program.sh: $program is not an executable" >&2; exit 2; }
done
case "$runs" in
    ''|*[!0-9]*|0) echo "program.sh: runs must be a positive number" >&2; exit 2 ;;
esac
[ -n "${DISPLAY:-}" ] || { echo "program.sh: needs an X server (run it through run-test.sh --display=x11)" >&2; exit 2; }

desktops="${CAPTURO_BENCH_DESKTOPS:-flat photo bench}"
# Every part on the bench's own desktop and saves and overlays on the others, unless the parts
# are named: then those on each desktop named.
parts_on() {
    if [ -n "${CAPTURO_BENCH_PARTS:-}" ]; then
        echo "${CAPTURO_BENCH_PARTS//,/ }"
    elif [ "$1" = bench ]; then
        echo "saves overlays upload memory"
    else
        echo "saves overlays"
    fi
}
all_parts="$(for desktop in $desktops; do parts_on "$desktop"; done | tr ' ' '\n' | sort -u)"
for part in $all_parts; do
    case "$part" in
        saves|overlays|upload|memory) ;;
        *) echo "program.sh: unknown part '$part' (saves, overlays, upload, memory)" >&2; exit 2 ;;
    esac
    [ -x "$drivers/bench_program_$part" ] || {
        echo "program.sh: $drivers/bench_program_$part is not an executable" >&2; exit 2; }
done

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

# Swift only for the uploads.
case " $(echo $all_parts) " in
    *" upload "*)
        swift="$(cd "$here/../tests/support/swift" && pwd)"
        mkdir -p "$(dirname "$state")"
        cleanup() { "$swift/stop-swift.sh" "$state"; }
        trap cleanup EXIT
        trap 'exit 130' INT TERM
        "$swift/start-swift.sh" "$state" || { echo "program.sh: Swift did not start" >&2; exit 1; }
        ;;
esac

started=$(date +%s)
echo "X screen: $(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2 }'), rounds: $runs"
status=0
for desktop in $desktops; do
    for part in $(parts_on "$desktop"); do
        # A run whose references spread more than 2x between rounds is taken once more.
        for attempt in 1 2; do
            CAPTURO_BENCH_DESKTOP="$desktop" \
                "$drivers/bench_program_$part" "$capturo" "$bare" "$runs" "$state"
            run_status=$?
            if [ "$run_status" -eq 3 ] && [ "$attempt" -eq 1 ]; then
                echo "program.sh: a reference spread more than 2x ($part, $desktop desktop);" \
                    "measuring again"
                continue
            fi
            break
        done
        [ "$run_status" -ne 0 ] && status=$run_status
    done
done
echo "program.sh: the measurements took $(( $(date +%s) - started )) s"
exit $status
