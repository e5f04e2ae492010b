#!/usr/bin/env bash
# Installs what is needed, builds everything and starts the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
if [ -x "$build/shell/Vestrel" ]; then
  exec "$build/shell/Vestrel" "$@"
fi
echo "Built the libraries (libBasaltdll.so, libKinradll.so, libObsmill.so) and"
echo "the obsforge converter in $build; the Vestrel program itself is not built yet."
