#!/usr/bin/env bash
# Configures (once) and builds Capturo into build/ with Ninja; ccache keeps rebuilds cheap.
#   build.sh [target...]   only the named targets (everything when none is named)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CAPTURO_BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$build" "${targets[@]}" -- -j"$(nproc)"
