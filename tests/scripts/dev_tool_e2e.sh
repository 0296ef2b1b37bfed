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
#   dev_tool_e2e.sh cinematic <build dir> <hipparcos ON|OFF>
#       the options screen's first start, "Earth High Orbit", is chosen;
#       the player character is given it, the cinematic location becomes
#       the current one and the environment's scene comes up in it, in
#       that order.
#   dev_tool_e2e.sh scenario <build dir> <hipparcos ON|OFF>
#       the scenario is loaded, its two ships follow the rig's bones from
#       their places, it is killed before its end (the ships killed with
#       it); loaded again under a capture, BMP frames are written and the
#       ships are left where the animation ends.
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
  cinematic)
    text="$build/e2e/dev-$tool-lines.txt"
    tr -d '\r' <"$log" | sed -n 's/^{[0-9:]*} //p' >"$text"
    # Each step's line number, in the order the steps must come.
    at() { grep -n -m 1 -F "$1" "$text" | cut -d: -f1; }
    chosen="$(at 'dbgCinematicActivity_SetLocation: starting at "Earth High Orbit" (Sol, body 3)')"
    given="$(at 'dbgCinematicActivity_SetStartingLocation: the player character starts at body ')"
    current="$(at 'dbgCinematicActivity_SetStartingLocation: the developer location is the current one')"
    scene="$(at 'CinematicActivity_Environment: the scene is up in the location of slot 0')"
    [ -n "$chosen" ] || fail "the first start was not chosen"
    [ -n "$given" ] || fail "the player character was not given the start"
    [ -n "$current" ] || fail "the cinematic location never became the current one"
    [ -n "$scene" ] || fail "the environment's scene never came up"
    [ "$chosen" -lt "$given" ] && [ "$given" -lt "$current" ] && [ "$current" -lt "$scene" ] ||
      fail "the steps came out of order (lines $chosen, $given, $current, $scene)"
    ;;
  scenario)
    text="$build/e2e/dev-$tool-lines.txt"
    tr -d '\r' <"$log" | sed -n 's/^{[0-9:]*} //p' >"$text"
    loads="$(grep -n -F 'ScenarioDirector: loading "Scenario_FlyBy"' "$text" | cut -d: -f1)"
    [ "$(echo "$loads" | grep -c .)" -eq 2 ] || fail "the scenario was loaded $(echo "$loads" | grep -c .) times"
    first_load="$(echo "$loads" | sed -n 1p)"
    second_load="$(echo "$loads" | sed -n 2p)"
    killed="$(grep -n -m 1 -F 'ScenarioDirector: the scenario is killed; back to "Idle"' "$text" | cut -d: -f1)"
    [ -n "$killed" ] && [ "$killed" -gt "$first_load" ] && [ "$killed" -lt "$second_load" ] ||
      fail "the scenario was not killed between its two loads"
    # Where each ship was first and last put on its bone, each run:
    # "<follows|left> <name> <x> <y> <z>", in the log's order.
    places="$(sed -n -e 's/^dbgTrackShipToAnimBone: "\(Ship[AB]\)" follows bone "Ship[AB]" from (\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\))$/follows \1 \2 \3 \4/p' \
      -e 's/^dbgTrackShipToAnimBone: "\(Ship[AB]\)" left on bone "Ship[AB]" at (\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\)) after [0-9]* frames$/left \1 \2 \3 \4/p' "$text")"
    [ "$(echo "$places" | grep -c '^follows ')" -eq 4 ] && [ "$(echo "$places" | grep -c '^left ')" -eq 4 ] ||
      fail "the ships were not driven and left twice each: $places"
    # The bones run 400 forward from z = 200 (ShipB climbing 50) on their
    # sides of x = 0. Played to its end, each ship moved on along its bone
    # to its end. How far the killed run got depends on how fast the frames
    # came; that it was killed is the director's line checked above.
    echo "$places" | awk '
      function off(v, w) { return v - w > 0.5 || w - v > 0.5 }
      {
        run = ($1 == "follows") ? ++seen[$2] : seen[$2]
        if (off($3, $2 == "ShipA" ? -40 : 40) || $5 < 199.5 || $5 > 600.5) { print "off the bone: " $0; bad = 1 }
        if ($2 == "ShipA" && off($4, 0)) { print "off the bone: " $0; bad = 1 }
        if ($2 == "ShipB" && off($4, 50 * ($5 - 200) / 400)) { print "off the bone: " $0; bad = 1 }
        if ($1 == "follows") from[$2, run] = $5
        if ($1 == "left" && run == 2 && ($5 < 560 || $5 <= from[$2, 2])) { print "short of the end: " $0; bad = 1 }
      }
      END { exit bad }' >"$build/e2e/dev-$tool-places.txt" ||
      fail "the ships did not follow the rig: $(cat "$build/e2e/dev-$tool-places.txt")"
    # The killed run's ships were killed before the second load.
    kills="$(head -n "$second_load" "$text" | grep -c '^KillObject StandInShip ' || true)"
    [ "$kills" -ge 2 ] || fail "$kills ships were killed with the killed run"
    grep -q -F 'ScenarioDirector: the capture "Scenario_FlyBy" starts' "$text" || fail "no capture started"
    frames="$(sed -n 's/^ScenarioDirector: the capture "Scenario_FlyBy" ends after \([0-9]*\) frames$/\1/p' "$text" | head -n 1)"
    [ -n "$frames" ] && [ "$frames" -ge 1 ] || fail "the capture ended after ${frames:-no} frames"
    folder="$(find "$run_dir/home/pictures" -type d -path '*/_VideoCapture/Scenario_FlyBy' | head -n 1)"
    [ -n "$folder" ] || fail "no _VideoCapture/Scenario_FlyBy folder under the pictures folder"
    bmps="$(find "$folder" -name 'Screenshot_*.bmp' | wc -l)"
    [ "$bmps" -ge "$frames" ] || fail "$bmps BMP frames for a capture of $frames frames"
    [ "$(head -c 2 "$folder/Screenshot_000000.bmp")" = BM ] || fail "the first frame is not a BMP"
    # The frames are large: gone once checked.
    rm -rf "$folder"
    ;;
  *) fail "no checks for this tool" ;;
esac
echo "dev_tool_e2e $tool: passed"
