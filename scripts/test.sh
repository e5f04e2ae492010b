#!/usr/bin/env bash
# Installs what is needed, builds everything and runs the whole test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESTREL_BUILD_DIR:-$root/build}"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
# Decoders of outside bytes are fuzzed for a bounded time first.
bash "$root/scripts/fuzz.sh"
cd "$build"
# Tests labelled gui start an X server of their own each
# (scripts/with-own-display.sh); everything else runs headless.
ctest --output-on-failure -j "$(nproc)" --timeout 600
