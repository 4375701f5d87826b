# What the test desktop sessions (wayland-session.sh, gnome-session.sh, plasma-session.sh) share:
# their processes stopped in reverse order at exit, a failure that names what did not come up,
# traced stages, and waits on a condition. Sourced after session_name is set; a session whose
# runtime folder is not $XDG_RUNTIME_DIR names it in session_runtime once it is known.

pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    # The frontend made the bus start the document portal, which mounts a FUSE file system in
    # the runtime folder and unmounts it only some time after the bus is gone: too late for
    # the test's folder to be removed.
    fusermount3 -u -z "${session_runtime:-$XDG_RUNTIME_DIR}/doc" 2>/dev/null
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Names the process that did not come up and shows the end of what it said.
fail() {
    echo "$session_name: $1" >&2
    [ -n "${2:-}" ] && [ -f "$2" ] && sed 's/^/    /' "$2" | tail -n 40 >&2
    exit 1
}

started=$EPOCHREALTIME
stage() {
    [ "${CAPTURO_TEST_SESSION_TRACE:-}" = 1 ] &&
        echo "$session_name: $1 after $(bc <<<"$EPOCHREALTIME - $started") s" >&2
    return 0
}

# waitFor seconds command...: true once the command succeeds.
waitFor() {
    local tries=$(($1 * 50))
    shift
    for ((; tries > 0; tries--)); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.02
    done
    return 1
}
