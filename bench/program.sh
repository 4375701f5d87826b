#!/usr/bin/env bash
# Whole-program benchmark of the real program: request to overlay painted, full-screen save,
# Enter to share link on the clipboard, and resident memory, each against its reference.
#   program.sh <program_driver> <capturo> <program_bare> <swift state file> [runs]
# Expects the private X server (3840×2160 wanted) and keyring of run-test.sh --keyring; starts
# its own Swift with the S3 API for the upload and stops it at the end.
set -u
driver="${1:?program_driver binary}"
capturo="${2:?capturo binary}"
bare="${3:?program_bare binary}"
state="${4:?swift state file}"
runs="${5:-10}"
for program in "$driver" "$capturo" "$bare"; do
    [ -x "$program" ] || { echo "program.sh: $program is not an executable" >&2; exit 2; }
done
case "$runs" in
    ''|*[!0-9]*|0) echo "program.sh: runs must be a positive number" >&2; exit 2 ;;
esac
[ -n "${DISPLAY:-}" ] || { echo "program.sh: needs an X server (run it through run-test.sh --display=x11)" >&2; exit 2; }

swift="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/support/swift" && pwd)"
mkdir -p "$(dirname "$state")"
cleanup() { "$swift/stop-swift.sh" "$state"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
"$swift/start-swift.sh" "$state" || echo "program.sh: Swift did not start; the upload is skipped" >&2

echo "X screen: $(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2 }'), runs: $runs"
"$driver" "$capturo" "$bare" "$state" "$runs"
