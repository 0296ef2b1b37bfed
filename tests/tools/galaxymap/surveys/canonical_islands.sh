#!/usr/bin/env bash
# The ink blot's islands in an order of their own: the survey seeds each
# island at a random star, so its numbering and the order of its names vary
# from run to run while the islands do not. One line an island, its names
# sorted and joined by " | ", the lines sorted; the closing line kept.
set -euo pipefail
awk '
  /^Island #/ { if (n) print island; island = ""; n = 1; next }
  /^End of / { if (n) print island; n = 0; last = $0; next }
  /^$/ { next }
  { names[NR] = $0; island = island (island == "" ? "" : "\t") $0 }
  END { print "~" last }
' "$1" | while IFS= read -r line; do
  if [[ $line == "~"* ]]; then
    echo "${line#\~}"
  else
    tr '\t' '\n' <<<"$line" | LC_ALL=C sort | paste -sd'|' | sed 's/|/ | /g'
  fi
done | LC_ALL=C sort
