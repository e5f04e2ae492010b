#!/usr/bin/env bash
# The layer check on two small trees: one whose includes all point down
# passes, the same tree with one include planted upward fails and names the
# file and line of it.
set -euo pipefail
check="$(cd "$(dirname "$0")/.." && pwd)/check-layers.py"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree/cmake" "$tree/low" "$tree/mid/tests" "$tree/peer" "$tree/high/ui"
cat > "$tree/cmake/layers.txt" <<'LAYERS'
# lowest first
low
mid peer
high
LAYERS
printf '#pragma once\n' > "$tree/low/Low.h"
printf '#include "low/Low.h"\n#include "mid/Mid.h"\n#include <vector>\n#include "Local.h"\n' > "$tree/mid/Mid.h"
printf '#include "mid/Mid.h"\n#include "low/Low.h"\n' > "$tree/mid/tests/MidTest.cpp"
printf '#include "low/Low.h"\n' > "$tree/peer/Peer.cpp"
printf '#include "mid/Mid.h"\n#include "peer/Peer.h"\n#include "low/Low.h"\n' > "$tree/high/ui/Window.cpp"
# A folder outside the layer list (a test's support folder) is not a layer.
printf '#include "support/Helper.h"\n' > "$tree/low/Uses.cpp"

python3 "$check" "$tree" || { echo "FAIL: the clean tree was refused"; exit 1; }

expect_refused() { # <file> <line> <what is planted>
  local out
  if out="$(python3 "$check" "$tree" 2>&1)"; then
    echo "FAIL: $3 was not refused"; exit 1
  fi
  grep -q "^$1:$2: " <<<"$out" || { echo "FAIL: $3 not named as $1:$2 in:"; echo "$out"; exit 1; }
}

printf '#include "high/ui/Window.h"\n' >> "$tree/mid/tests/MidTest.cpp"
expect_refused mid/tests/MidTest.cpp 3 "a test including a higher layer"
printf '#include "mid/Mid.h"\n' > "$tree/mid/tests/MidTest.cpp"

printf '#include "peer/Peer.h"\n' >> "$tree/mid/Mid.h"
expect_refused mid/Mid.h 5 "an include of a peer on the same layer"
printf '#pragma once\n' > "$tree/mid/Mid.h"

printf '// below\n  #  include "mid/Mid.h"\n' >> "$tree/low/Low.h"
expect_refused low/Low.h 3 "an indented include of a higher layer"

echo "layer check: clean tree passes, planted upward includes are named"
