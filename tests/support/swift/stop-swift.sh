#!/usr/bin/env bash
# Stops the Swift started by start-swift.sh and removes its data.
#   stop-swift.sh <state-file>
set -u
state="$1"
[ -f "$state" ] || exit 0
read -r root pids < <(/usr/bin/python3 -c '
import json, sys
s = json.load(open(sys.argv[1]))
print(s["root"], " ".join(str(p) for p in s["pids"]))' "$state")
for pid in $pids; do kill "$pid" 2>/dev/null; done
for _ in $(seq 50); do
    alive=0
    for pid in $pids; do kill -0 "$pid" 2>/dev/null && alive=1; done
    [ $alive = 0 ] && break
    sleep 0.1
done
for pid in $pids; do kill -9 "$pid" 2>/dev/null; done
case "$root" in /tmp/capturo-swift.*) rm -rf "$root" ;; esac
rm -f "$state"
