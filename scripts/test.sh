#!/usr/bin/env bash
# Installs what is missing (test tools too), builds and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CAPTURO_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh" --tests
bash "$root/scripts/build.sh"
cd "$build"
ctest --output-on-failure --no-tests=error -j"$(nproc)" "$@"
