#!/usr/bin/env bash
# A developer tool run end to end through scripts/run --dev in this build,
# then its findings checked:
#   dev_tool_e2e.sh galaxy-analyzer <build dir> <hipparcos ON|OFF> <galaxydump> <galaxies folder>
#       the report is written once and equals galaxydump's report over the
#       same columns of the same galaxy files;
#   dev_tool_e2e.sh star-system-test <build dir> <hipparcos ON|OFF> <golden file>
#       the timing line is logged and Sol's body tree, as logged, equals the
#       golden file.
#   dev_tool_e2e.sh asset-viewer <build dir> <hipparcos ON|OFF>
#       the options screen's first prototype, "StandInShip", is inspected at
#       (0, 0, 100) under the developer location, then the cycle key
#       inspects another prototype there.
#   dev_tool_e2e.sh system-map <build dir> <hipparcos ON|OFF>
#       the menu's system map is opened through the root: the map object
#       shows its loading dialog, loads the data of its item
#       "SystemMapResources" and reports what it waits for next.
#   dev_tool_e2e.sh server-exerciser <build dir> <hipparcos ON|OFF>
#       (with the stand-in servers) three units log in to the island server,
#       each logs its server admin, claims a place and sends positions that
#       lie on its circle (500-1500 m from (1000, 2000, 3000)) and move.
#   dev_tool_e2e.sh planet-editor <build dir> <hipparcos ON|OFF>
#       the default planet is built from "DefaultSurface" at 1024 seen from
#       the default position, built again on the rebuild key, and the
#       preview generated once at 2048.
# The run quits once the tool's last line is logged (scripts/run bounds the
# wait); nothing here depends on how long it takes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
tool="$1"
build="$2"
hipparcos="$3"
shift 3
mkdir -p "$build/e2e"
run_dir="$build/e2e/dev-$tool"
status=0
(cd "$root" && RUN_DIR="$run_dir" BUILD_DIR="$build" JOBS=2 CMAKE_ARGS="-DENGINE_HIPPARCOS=$hipparcos" \
  bash scripts/run $([ "$tool" = server-exerciser ] && echo --servers) --dev "$tool") >"$build/e2e/dev-$tool.out" 2>&1 || status=$?
fail() {
  echo "dev_tool_e2e $tool: $*" >&2
  tail -n 40 "$build/e2e/dev-$tool.out" >&2 || true
  exit 1
}
[ "$status" -eq 0 ] || fail "scripts/run --dev $tool exited with $status"
log="$(ls "$run_dir"/Logs/client*.log | head -n 1)"
lines() { tr -d '\r' <"$log" | sed -n "s/^{[0-9:]*} $1//p"; }
case "$tool" in
  galaxy-analyzer)
    galaxydump="$1"
    galaxies="$2"
    report="$run_dir/GeneratorReport.txt"
    [ -f "$report" ] || fail "no GeneratorReport.txt in $run_dir"
    # The figures are logged once, when the walk is done and the report written.
    written="$(lines 'GalaxyAnalyzer: ' | grep -c '^Total Stars: ' || true)"
    [ "$written" -eq 1 ] || fail "the finished figures were logged $written times"
    expected="$build/e2e/dev-$tool-galaxydump"
    rm -rf "$expected"
    mkdir -p "$expected"
    (cd "$expected" && "$galaxydump" --files "$galaxies" report 4996 5000 2408 2412 >/dev/null) ||
      fail "galaxydump report failed"
    cmp "$report" "$expected/GeneratorReport.txt" || fail "the report differs from galaxydump's"
    ;;
  star-system-test)
    golden="$1"
    # The tool's lines in a file first: a reader that stops early would
    # break the pipe under pipefail.
    menus="$build/e2e/dev-$tool-menus.txt"
    lines 'TestStarSystemConstruct: ' >"$menus"
    grep -q '^  0 SysGenTime \[ms\]' "$menus" || fail "no SysGenTime line"
    tree="$build/e2e/dev-$tool-tree.txt"
    sed -n '/^+ StarSystem_0000000000000001$/,/^end of the body tree$/p' "$menus" >"$tree"
    diff -u "$golden" "$tree" || fail "Sol's body tree differs from $golden"
    ;;
  server-exerciser)
    island="$run_dir/island.log"
    admins="$(lines 'ServerExerciser:Advance:Stage_GetServerAdmin - admin=[0-9a-f]\{8\} - from SAR=' | wc -l)"
    [ "$admins" -ge 3 ] || fail "$admins units logged their server admin"
    # Per unit (its address): logged in, claimed, then at least two
    # positions, all within the circles' reach of the base point, not all
    # the same.
    checked="$(awk '
      /^login from / { login[$3] = 1 }
      /^claim [0-9]+ from / { a = $4; sub(/:$/, "", a); if (login[a]) claim[a] = 1 }
      /^position [0-9]+ from / {
        a = $4; sub(/:$/, "", a)
        if (!claim[a]) { print "position before claim " a; exit }
        dx = $5 - 1000; dy = $6 - 2000; dz = $7 - 3000
        if (dx * dx + dy * dy + dz * dz > 3000 * 3000) { print "position off the circles " $0; exit }
        if (count[a]++ > 0 && first[a] != $5 " " $6 " " $7) moved[a] = 1
        if (count[a] == 1) first[a] = $5 " " $6 " " $7
      }
      END { n = 0; for (a in moved) n++; print n }' "$island")"
    [ "$checked" -ge 3 ] 2>/dev/null || fail "island server: $checked"
    ;;
  planet-editor)
    editor="$build/e2e/dev-$tool-lines.txt"
    lines 'PlanetEditor: ' >"$editor"
    first="$(sed -n '1p' "$editor")"
    [ "$first" = 'planet built from "DefaultSurface" (1024 x 1024, altitude 2.000)' ] ||
      fail "the first planet line is \"$first\""
    built="$(grep -c '^planet built from "DefaultSurface" (1024 x 1024, ' "$editor" || true)"
    [ "$built" -eq 2 ] || fail "the planet was built $built times (the default and the rebuild)"
    previews="$(grep -c '^preview generated (2048 x 2048)$' "$editor" || true)"
    [ "$previews" -eq 1 ] || fail "the preview was generated $previews times"
    ;;
  asset-viewer)
    viewer="$build/e2e/dev-$tool-lines.txt"
    lines 'AssetViewer: ' >"$viewer"
    first="$(sed -n '1p' "$viewer")"
    [ "$first" = 'inspecting "StandInShip" at (0, 0, 100) in "StandInSpaceLocation"' ] ||
      fail "the first inspection line is \"$first\""
    second="$(sed -n '2p' "$viewer")"
    case "$second" in
      'inspecting "StandInShip"'* | '') fail "the cycle key inspected \"${second:-nothing}\" next" ;;
      'inspecting "'*'" '*' in "StandInSpaceLocation"') ;;
      *) fail "the next inspection line is \"$second\"" ;;
    esac
    ;;
  system-map)
    text="$build/e2e/dev-$tool-log.txt"
    tr -d '\r' <"$log" >"$text"
    grep -qF 'UI DialogBox.SetData {title: "$SYSTEM_MAP_Loading_Title;"' "$text" ||
      fail "the system map's loading dialog was not shown"
    # The object's report: its name's line, then its reasons.
    reasons="$(sed -n '/^{[0-9:]*} SystemMap is not ready:$/{n;p;q}' "$text")"
    [ -n "$reasons" ] || fail "the system map object never said what it waits for"
    # Its last report: past the wait for its item's data.
    last="$(sed -n '/^{[0-9:]*} SystemMap is not ready:$/{n;p}' "$text" | tail -n 1)"
    case "$last" in
      "Waiting for ItemData"*) fail "the system map's item data never loaded: $last" ;;
    esac
    echo "dev_tool_e2e $tool: the map waits next on: $last"
    ;;
  *) fail "no checks for this tool" ;;
esac
echo "dev_tool_e2e $tool: passed"
