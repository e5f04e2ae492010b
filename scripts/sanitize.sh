#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/) and runs every test there, the GUI tests included (each on an
# X server of its own, as in the ordinary run); then builds the document,
# import and processing tests and the program itself with ThreadSanitizer
# (build-tsan/) and runs them, the program through its test hook on each of
# its workers' roads while its window repaints. Fails on the first report of
# either. Not part of .ci/run: the two builds take far longer than CI's
# budget.
#
#   bash scripts/sanitize.sh            # both
#   bash scripts/sanitize.sh asan       # only one of them
#   SANITIZE_JOBS=3 SANITIZE_TEST_JOBS=4 bash scripts/sanitize.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
which="${1:-all}"
jobs="${SANITIZE_JOBS:-3}"
test_jobs="${SANITIZE_TEST_JOBS:-4}"
supp="$root/scripts/sanitize"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

configure() { # <dir> <sanitizers>
  # -O1 keeps the instrumented build and its tests within reach; warnings
  # the instrumentation adds are not errors here (UBSan's vptr check is left
  # out, see CMakeLists.txt).
  cmake -S "$root" -B "$1" -G Ninja -Wno-dev "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DVESTREL_SANITIZE="$2" -DVESTREL_WERROR=OFF >/dev/null
}

# Leaks inside the toolkit's and the system's own libraries (GTK, GLib,
# fontconfig, X) are theirs, held for the process's life; ours are reported.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp"

if [[ "$which" == all || "$which" == asan ]]; then
  build="${VESTREL_ASAN_BUILD_DIR:-$root/build-asan}"
  configure "$build" "address,undefined"
  cmake --build "$build" -j "$jobs"
  # Two tests look at what the instrumented build itself changes: the export
  # check (at -O1 the libraries export the standard library's template
  # instances the optimised build inlines) and the allocation-failure test
  # (it caps the address space, where ASan's shadow memory cannot live).
  (cd "$build" && ctest --output-on-failure -j "$test_jobs" --timeout 1800 \
     -E '^(ExportedSymbols\.|KinradllAllocation\.)')
  echo "sanitize: ASan+UBSan suite passed"
fi

if [[ "$which" == all || "$which" == tsan ]]; then
  build="${VESTREL_TSAN_BUILD_DIR:-$root/build-tsan}"
  configure "$build" "thread"
  cmake --build "$build" -j "$jobs" --target document_tests processing_tests Vestrel shell_tests
  (cd "$build" && ctest --output-on-failure -j "$test_jobs" --timeout 1800 -L '^(document|processing)$')
  # The program itself: an import of many files, static and kinematic
  # processing, the adjustment and the reports while its window is resized
  # and repainted, each to its end and cut short by a close or a quit, and
  # while it repaints without pause; and the closes, opens, new projects and
  # quits during its workers. The
  # instrumented program repaints some ten times slower than the ordinary
  # one: the window is resized every second instead of every 30 ms.
  (cd "$build" && VESTREL_TEST_RESIZE_MS=1000 ctest --output-on-failure -j "$test_jobs" --timeout 3600 \
     -R '^(EachRoadAndEnding/RepaintDuringWorkProgramTest|EachRoad/RepaintWithoutPauseProgramTest|EachWorkAndAction/BackgroundWorkProgramTest|ProgramEndTest)\.')
  echo "sanitize: TSan document, import, processing and program tests passed"
fi
