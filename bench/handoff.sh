#!/usr/bin/env bash
# Whole-process benchmark of the second-start hand-off.
#   run-test.sh --display=x11 -- handoff.sh <capturo binary> <bare Qt program> <instance probe> [runs]
# run-test.sh gives it a private X server, HOME and XDG folders, so the user's own instance is
# never reached. It starts a running instance, then prints the median wall time of
# `capturo show` against a program that only creates its QApplication, and their ratio.
# The instance probe (tests/core) says where the instance's socket is.
set -u
capturo="${1:?capturo binary}"
bare="${2:?bare Qt program}"
probe="${3:?instance probe}"
runs="${4:-30}"
for program in "$capturo" "$bare" "$probe"; do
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

now_ns() { date +%s%N; }

# Wall time of one run in nanoseconds; fails when the program fails.
time_ns() {
    local start end
    start=$(now_ns)
    "$@" >/dev/null 2>&1 || { echo "handoff.sh: '$*' failed" >&2; return 1; }
    end=$(now_ns)
    echo $(( end - start ))
}

median_ms() {
    sort -n | awk '
        { v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f\n", m / 1e6 }'
}

# One untimed run each warms the page cache; then the two programs take turns, so that load
# from other work on the machine falls on both alike.
time_ns "$capturo" show >/dev/null || exit 1
time_ns "$bare" >/dev/null || exit 1
handoff_samples=()
bare_samples=()
for _ in $(seq "$runs"); do
    sample=$(time_ns "$capturo" show) || exit 1
    handoff_samples+=("$sample")
    sample=$(time_ns "$bare") || exit 1
    bare_samples+=("$sample")
done
handoff=$(printf '%s\n' "${handoff_samples[@]}" | median_ms)
baseline=$(printf '%s\n' "${bare_samples[@]}" | median_ms)
kill -0 "$instance_pid" 2>/dev/null || { echo "handoff.sh: the running instance ended during the runs" >&2; exit 1; }

echo "capturo show (hand-off to a running instance): median ${handoff} ms over ${runs} runs"
echo "bare QApplication start and exit:              median ${baseline} ms over ${runs} runs"
awk -v a="$handoff" -v b="$baseline" 'BEGIN { printf "ratio: %.2f\n", (b > 0) ? a / b : 0 }'
