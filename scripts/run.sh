#!/usr/bin/env bash
# Installs what is missing, builds and starts Capturo with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" capturo >/dev/null
exec "${CAPTURO_BUILD_DIR:-$root/build}/bin/capturo" "$@"
