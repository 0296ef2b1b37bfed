#!/usr/bin/env bash
# The layer checks on small trees of their own: an include that runs up the
# order, a folder outside the order, bands that interleave, a README whose
# layer lines are stale, and a library that includes one it does not link.
set -uo pipefail
scripts="$(cd "$(dirname "$0")/../../scripts" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect <name> <want exit 0|1> <text the output must hold or ""> -- command...
expect() {
  local name=$1 want=$2 text=$3
  shift 4
  local out rc
  out=$("$@" 2>&1)
  rc=$?
  if { [ "$want" = 0 ] && [ $rc -ne 0 ]; } || { [ "$want" = 1 ] && [ $rc -eq 0 ]; }; then
    echo "FAIL $name: exit $rc, wanted $( [ "$want" = 0 ] && echo 0 || echo non-zero )"; echo "$out"; failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: output lacks '$text'"; echo "$out"; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

tree="$work/tree"
mkdir -p "$tree/src/core/memory" "$tree/src/core/file" "$tree/engine/objects" "$tree/game/flow"
echo '#include "src/core/memory/heap.h"' > "$tree/src/core/file/file.cpp"
echo '#include "src/core/file/file.h"' > "$tree/engine/objects/object.cpp"
echo '#include "engine/objects/object.h"' > "$tree/game/flow/flow.cpp"
cat > "$work/table" <<'T'
src/core/memory 1
src/core/file 2
engine/objects 10
game/* 20
T
export CHECK_INCLUDES_TABLE="$work/table"

expect "includes down the order pass" 0 "" -- bash "$scripts/check_includes" "$tree"

echo '#include "engine/objects/object.h"' > "$tree/src/core/memory/heap.cpp"
expect "an include up the order is caught" 1 \
  "src/core/memory/heap.cpp includes engine/objects/object.h: engine/objects is not below src/core/memory" \
  -- bash "$scripts/check_includes" "$tree"
rm "$tree/src/core/memory/heap.cpp"

mkdir -p "$tree/engine/sound"
echo '#include "src/core/file/file.h"' > "$tree/engine/sound/mixer.cpp"
expect "a folder outside the order is caught" 1 "folder engine/sound is not in the layer order" \
  -- bash "$scripts/check_includes" "$tree"
rm -r "$tree/engine/sound"

printf 'src/core/memory 1\nengine/objects 2\nsrc/core/file 3\ngame/* 20\n' > "$work/interleaved"
expect "a band split by another band is caught" 1 "src/core/file (rank 3) breaks the band order" \
  -- env CHECK_INCLUDES_TABLE="$work/interleaved" bash "$scripts/check_includes" "$tree"

printf 'game/* 1\nsrc/core/memory 2\n' > "$work/upside"
expect "bands out of their order are caught" 1 "src/core/memory (rank 2) breaks the band order" \
  -- env CHECK_INCLUDES_TABLE="$work/upside" bash "$scripts/check_includes" "$tree"

expect "the layer lines follow the table" 0 "src/core: memory -> file" -- bash "$scripts/check_includes" --layers
{
  echo '<!-- layer lines: scripts/check_includes --layers -->'
  bash "$scripts/check_includes" --layers | sed 's/^/    /'
  echo
} > "$tree/README.md"
expect "a README showing the table passes" 0 "" -- bash "$scripts/check_includes" "$tree"
sed -i 's/memory -> file/file -> memory/' "$tree/README.md"
expect "a stale README is caught" 1 "README.md: the layer lines differ" -- bash "$scripts/check_includes" "$tree"
rm "$tree/README.md"

build="$work/build"
mkdir -p "$build"
cat > "$build/library_links.txt" <<'L'
core_memory src/core/memory
core_file src/core/file core_memory ZLIB::ZLIB
engine_objects engine/objects core_file core_memory
game_flow game/flow engine_objects
L
echo '#include "src/core/memory/heap.h"' >> "$tree/engine/objects/object.cpp"
expect "every included library linked passes" 0 "" -- bash "$scripts/check_links" "$build" "$tree"
echo '#include "src/core/file/file.h"' >> "$tree/game/flow/flow.cpp"
expect "a missing link is caught" 1 "game/flow/flow.cpp includes src/core/file/file.h: game_flow does not link core_file" \
  -- bash "$scripts/check_links" "$build" "$tree"
expect "links are read from a configured build only" 1 "library_links.txt is missing" \
  -- bash "$scripts/check_links" "$work/nowhere" "$tree"

[ $failures -eq 0 ]
