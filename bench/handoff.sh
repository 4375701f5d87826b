#!/usr/bin/env bash
# Whole-process benchmark of the second-start hand-over.
#   run-test.sh --display=x11 -- handoff.sh <capturo binary> <bare Qt program> <instance probe>
#                                            <C reference client> [runs]
# run-test.sh gives it a private X server, HOME and XDG folders, so the user's own instance is
# never reached. It starts a running instance, then times `capturo show` from exec to exit
# (the command is sent when it exits) against a small C program that connects to the same socket
# and sends the same bytes, and against a program that only creates its QApplication, in
# interleaved rounds: median and min–max of each, the ratio to the C client, and the load
# average before and after. The instance probe (tests/core) says where the instance's socket is
# and what `capturo show` sends.
set -u
capturo="${1:?capturo binary}"
bare="${2:?bare Qt program}"
probe="${3:?instance probe}"
reference="${4:?C reference client}"
runs="${5:-30}"
for program in "$capturo" "$bare" "$probe" "$reference"; do
    [ -x "$program" ] || { echo "handoff.sh: $program is not an executable" >&2; exit 2; }
done
case "$runs" in
    ''|*[!0-9]*|0) echo "handoff.sh: runs must be a positive number" >&2; exit 2 ;;
esac

[ -n "${DISPLAY:-}" ] || { echo "handoff.sh: run it through tests/support/run-test.sh --display=x11" >&2; exit 2; }
root="$(mktemp -d "${TMPDIR:-/tmp}/capturo-handoff.XXXXXX")"
instance_pid=""
cleanup() {
    if [ -n "$instance_pid" ] && kill -0 "$instance_pid" 2>/dev/null; then
        "$capturo" quit >/dev/null 2>&1
        for _ in $(seq 50); do kill -0 "$instance_pid" 2>/dev/null || break; sleep 0.1; done
        kill "$instance_pid" 2>/dev/null
        wait "$instance_pid" 2>/dev/null
    fi
    rm -rf "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The instance is ready once its socket exists; the program's own code says where that is.
socket="$("$probe" socket-path)"
[ -n "$socket" ] || { echo "handoff.sh: the instance probe named no socket" >&2; exit 1; }
"$capturo" --background >"$root/instance.log" 2>&1 &
instance_pid=$!
for _ in $(seq 300); do
    [ -S "$socket" ] && break
    kill -0 "$instance_pid" 2>/dev/null || break
    sleep 0.05
done
if [ ! -S "$socket" ]; then
    echo "handoff.sh: the running instance did not start listening" >&2
    cat "$root/instance.log" >&2
    exit 1
fi

# Wall time of one run in nanoseconds, read from bash's own clock: a process or a subshell per
# reading would add its start to every sample. Fails when the program fails.
time_ns() {
    local start end
    start=${EPOCHREALTIME/./}
    "$@" >/dev/null 2>&1 || { echo "handoff.sh: '$*' failed" >&2; return 1; }
    end=${EPOCHREALTIME/./}
    echo $(( (end - start) * 1000 ))
}

# "median min max" in milliseconds of the samples on standard input (nanoseconds, one a line).
summary_ms() {
    sort -n | awk '
        { v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.2f %.2f %.2f\n", m / 1e6, v[1] / 1e6, v[NR] / 1e6 }'
}

message="$("$probe" encode show)"
[ -n "$message" ] || { echo "handoff.sh: the instance probe encoded no message" >&2; exit 1; }
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

# One untimed run each warms the page cache; then the programs take turns, so that load from
# other work on the machine falls on all of them alike.
time_ns "$capturo" show >/dev/null || exit 1
time_ns "$reference" "$socket" "$message" >/dev/null || exit 1
time_ns "$bare" >/dev/null || exit 1
handoff_samples=()
reference_samples=()
bare_samples=()
for _ in $(seq "$runs"); do
    sample=$(time_ns "$capturo" show) || exit 1
    handoff_samples+=("$sample")
    sample=$(time_ns "$reference" "$socket" "$message") || exit 1
    reference_samples+=("$sample")
    sample=$(time_ns "$bare") || exit 1
    bare_samples+=("$sample")
done
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"
read -r handoff handoff_min handoff_max < <(printf '%s\n' "${handoff_samples[@]}" | summary_ms)
read -r floor floor_min floor_max < <(printf '%s\n' "${reference_samples[@]}" | summary_ms)
read -r baseline baseline_min baseline_max < <(printf '%s\n' "${bare_samples[@]}" | summary_ms)
kill -0 "$instance_pid" 2>/dev/null || { echo "handoff.sh: the running instance ended during the runs" >&2; exit 1; }

echo "load average before: $load_before, after: $load_after; $runs interleaved rounds"
printf '%-46s median %6s ms  [%s–%s]\n' "capturo show (exec to command sent)" "$handoff" "$handoff_min" "$handoff_max"
printf '%-46s median %6s ms  [%s–%s]\n' "C client, same socket and bytes" "$floor" "$floor_min" "$floor_max"
printf '%-46s median %6s ms  [%s–%s]\n' "bare QApplication start and exit" "$baseline" "$baseline_min" "$baseline_max"
awk -v a="$handoff" -v b="$floor" 'BEGIN { printf "capturo minus the C client: %.2f ms (target: capturo <= 10 ms)\n", a - b }'
awk -v lo="$floor_min" -v hi="$floor_max" -v blo="$baseline_min" -v bhi="$baseline_max" 'BEGIN {
    if ((lo > 0 && hi > 2 * lo) || (blo > 0 && bhi > 2 * blo))
        print "note: a reference spread more than 2x between rounds; the machine was busy: run again when it is quiet" }'
[ "$(awk -v a="$handoff" 'BEGIN { print (a <= 10) ? 1 : 0 }')" = 1 ] || exit 3
