#!/usr/bin/env bash
# The online run through scripts/run --servers in this build, quitting once
# the client has logged a traffic ship, then its findings checked:
#   servers_traffic_e2e.sh <build dir> <hipparcos ON|OFF>
#       the flow reaches 'InGame'; the entered location's traffic keeper
#       brings in a ship ("Traffic: '<group>' spawned '<model>' (<role>)"),
#       which the population makes only once its allocation is granted;
#       the island server allocated at least as many ships as were
#       spawned, each with a fresh id (not 0), and the client logged no
#       refusal.
# scripts/run bounds the wait (10 minutes); nothing here depends on how
# long the run takes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$1"
hipparcos="$2"
mkdir -p "$build/e2e"
run_dir="$build/e2e/servers-traffic"
out="$build/e2e/servers-traffic.out"
status=0
(cd "$root" && RUN_DIR="$run_dir" BUILD_DIR="$build" JOBS=2 CMAKE_ARGS="-DENGINE_HIPPARCOS=$hipparcos" \
  QUIT_ON_LOG="Traffic: '" bash scripts/run --servers) >"$out" 2>&1 || status=$?
fail() {
  echo "servers_traffic_e2e: $*" >&2
  tail -n 40 "$out" >&2 || true
  exit 1
}
[ "$status" -eq 0 ] || fail "scripts/run --servers exited with $status"
log="$(ls "$run_dir"/Logs/client*.log | head -n 1)"
text="$build/e2e/servers-traffic-lines.txt"
tr -d '\r' <"$log" | sed -n 's/^{[0-9:]*} //p' >"$text"
grep -q "^State machine 'StandInMainFlow' entering 'InGame'$" "$text" || fail "the flow never reached 'InGame'"
spawned="$(grep -cE "^Traffic: '[^']+' spawned '[^']+' \(.*\)$" "$text" || true)"
[ "$spawned" -ge 1 ] || fail "no traffic ship was spawned"
! grep -q "^Traffic: the servers refused " "$text" || fail "$(grep -m 1 '^Traffic: the servers refused ' "$text")"
# "preallocation <request> from <address>: <ships> of '<group>' for <owner>, id <id>"
island="$run_dir/island.log"
allocated="$(awk '/^preallocation [0-9]+ from / {
    if ($NF ~ /^0+$/) { bad = $0; exit }
    n += $5
  }
  END { if (bad != "") print "id 0: " bad; else print n + 0 }' "$island")"
case "$allocated" in
  "id 0: "*) fail "the island server refused: $allocated" ;;
esac
[ "$allocated" -ge "$spawned" ] || fail "the island server allocated $allocated ships for $spawned spawned"
echo "servers_traffic_e2e: $spawned traffic ship(s) spawned, $allocated allocated by the island server; passed"
