#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan/UBSan and runs each for
# a bounded time (FUZZ_SECONDS, default 20), seeded from its corpus folder
# when one exists (<folder>/fuzz/corpus/<target>/). Fails on any crash,
# over-read or undefined behaviour.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VESTREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-20}"

# CI's build (VESTREL_CI_BUILD=1) keeps only line tables for the reports'
# stacks and compiles in unity batches.
settings=()
if [ -n "${VESTREL_CI_BUILD:-}" ]; then
  settings=(-DVESTREL_UNITY_BATCH=8 "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG")
fi
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -Wno-dev \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTREL_FUZZ=ON -DVESTREL_WERROR=OFF \
  -DVESTREL_BUILD_GUI=OFF "${settings[@]}" >/dev/null
cmake --build "$build" --target vestrel_fuzzers -j "$(nproc)"

shopt -s nullglob
targets=("$build"/fuzzers/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets"
  exit 0
fi
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=()
  for dir in "$root"/*/fuzz/corpus/"${name#fuzz_}"; do seeds+=("$dir"); done
  echo "fuzz: $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -print_final_stats=0 "$work" "${seeds[@]}" \
    > "$build/$name.log" 2>&1 || { tail -40 "$build/$name.log"; echo "fuzz: $name FAILED"; exit 1; }
done
echo "fuzz: ${#targets[@]} targets ran clean"
