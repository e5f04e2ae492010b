#!/usr/bin/env bash
# Configures and builds everything into build/ (Ninja, RelWithDebInfo).
# With VESTREL_CI_BUILD=1 (CI sets it) the build is CI's quicker one from a
# clean tree: no debug information, unity batches, the lld linker
# (cmake/BuildTime.cmake).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"
settings=()
if [ -n "${VESTREL_CI_BUILD:-}" ]; then
  settings=(-DVESTREL_DEBUG_INFO=OFF -DVESTREL_UNITY_BATCH=8 -DVESTREL_LINKER=lld)
fi
cmake -S "$root" -B "$build" -G Ninja -Wno-dev "${settings[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"
