#!/usr/bin/env bash
# Runs one GUI test program on an X server of its own, started here and
# stopped when the program ends. CMake puts this in front of every test
# program labelled gui (cmake/Vestrel.cmake), so `ctest -j` needs no
# xvfb-run around it.
#
# Why not one shared server for the whole run (xvfb-run -a ctest): an X
# server resets when its last client leaves, and a test process that
# connects during the reset loses its connection ("no display"); under
# `ctest -j` on a busy machine that happens at random, and every reset costs
# a second or more. Here each program has its server to itself: -displayfd
# lets Xvfb take a free display number itself (two wrappers starting at once
# cannot pick the same one, as `xvfb-run -a` can), -noreset keeps it up
# between connections, and it listens on no TCP port.
#
# Listing the tests (gtest_discover_tests at build time) needs no display.
# A server that does not start is a failure, never a skipped test.
set -u

for arg in "$@"; do
  if [[ "$arg" == --gtest_list_tests ]]; then
    exec "$@"
  fi
done

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "with-own-display: Xvfb is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

scratch="$(mktemp -d "${TMPDIR:-/tmp}/vestrel-display.XXXXXX")" || exit 1
server=""
cleanup() {
  if [[ -n "$server" ]]; then
    kill "$server" 2>/dev/null
    # Now and then the server misses its TERM and sleeps on; after five
    # seconds it is killed, so the test run is never held up by it.
    for _ in $(seq 1 100); do
      kill -0 "$server" 2>/dev/null || break
      sleep 0.05
    done
    kill -KILL "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$scratch/display" 2>"$scratch/server.log" &
server=$!

# The server writes its display number and a newline once it accepts
# clients; read succeeds only on a whole line.
number=""
for _ in $(seq 1 600); do
  if read -r line <"$scratch/display" 2>/dev/null && [[ "$line" =~ ^[0-9]+$ ]]; then
    number="$line"
    break
  fi
  if ! kill -0 "$server" 2>/dev/null; then
    break
  fi
  sleep 0.05
done
if [[ -z "$number" ]]; then
  echo "with-own-display: Xvfb did not start:" >&2
  cat "$scratch/server.log" >&2
  exit 1
fi

DISPLAY=":$number" XAUTHORITY=/dev/null "$@"
status=$?
exit "$status"
