#!/usr/bin/env bash
# Installs what is needed, builds everything and starts the program Vestrel.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
if [ ! -x "$build/shell/Vestrel" ]; then
  echo "The Vestrel program was not built in $build (configured with VESTREL_BUILD_GUI=OFF?)." >&2
  exit 1
fi
exec "$build/shell/Vestrel" "$@"
