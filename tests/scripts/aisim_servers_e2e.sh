#!/usr/bin/env bash
# aisim's traffic flight with the island server (aisim --servers), then
# its findings checked:
#   aisim_servers_e2e.sh <aisim> <traffic script>
#       the flight ends with exit code 0; its location's traffic brings
#       in at least one ship ("Traffic: '<group>' spawned ..."); each
#       traffic ship was made under an allocation whose id is not 0 and is
#       one the island server granted ("island preallocation ... id
#       <id>"); nothing was refused.
# aisim bounds its waits for the server; nothing here depends on how long
# the run takes.
set -euo pipefail
aisim="$1"
script="$2"
out="$(mktemp)"
trap 'rm -f "$out"' EXIT
status=0
"$aisim" "$script" --servers >"$out" 2>&1 || status=$?
fail() {
  echo "aisim_servers_e2e: $*" >&2
  grep -v "no activity factory" "$out" | grep -E "^(island|traffic|aisim)|made traffic" | tail -n 40 >&2 || true
  exit 1
}
[ "$status" -eq 0 ] || fail "aisim --servers exited with $status"
! grep -q "^aisim: " "$out" || fail "$(grep -m 1 '^aisim: ' "$out")"
grep -q "^island login from .*(StandInFlightMachine)" "$out" || fail "the flight never logged in to the island server"
spawned="$(grep -cE "^traffic [0-9.]+ Traffic: '[^']+' spawned '[^']+' \(.*\)$" "$out" || true)"
[ "$spawned" -ge 1 ] || fail "no traffic ship was spawned"
! grep -q "Traffic: the servers refused " "$out" || fail "$(grep -m 1 'Traffic: the servers refused ' "$out")"
# "island preallocation <request> from <address>: <ships> of '<group>' for <owner>, id <id>"
granted="$(sed -n 's/^island preallocation [0-9]* from .*, id \([0-9a-f]*\)$/\1/p' "$out")"
# "ambient <t> made traffic <model> ship <n> at <d> m allocation <id>"
made="$(sed -n 's/^ambient [0-9.]* made traffic .* allocation \([0-9a-f]*\)$/\1/p' "$out")"
[ -n "$made" ] || fail "no traffic ship was made"
for id in $made; do
  [[ "$id" =~ [1-9a-f] ]] || fail "a traffic ship was made under allocation 0"
  grep -qx "$id" <<<"$granted" || fail "a traffic ship was made under $id, which the island server never granted"
done
echo "aisim_servers_e2e: $spawned traffic ship(s) spawned, $(wc -w <<<"$made") made under the island server's grants; passed"
