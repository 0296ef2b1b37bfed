#!/usr/bin/env bash
# The map's developer surveys run in the client by `galaxymap --ui` on the
# lists of surveys.script, each result file compared with its golden file
# (the ink blot's islands in the order canonical_islands.sh gives them):
#   run_surveys.sh <galaxymap> <golden folder>
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
galaxymap=$1
golden=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
if ! "$galaxymap" --ui --script "$here/surveys.script" >run.txt 2>&1; then
  echo "FAIL: the surveys did not run"
  tail -n 20 run.txt
  exit 1
fi
failures=0
for file in survey_paths.log survey_economy.csv; do
  if ! diff -u "$golden/$file" "$file"; then
    echo "FAIL: $file differs from its golden file"
    failures=$((failures + 1))
  fi
done
bash "$here/canonical_islands.sh" survey_inkblot.txt >islands.txt
if ! diff -u "$golden/survey_inkblot_islands.txt" islands.txt; then
  echo "FAIL: the ink blot's islands differ from the golden file"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] && echo "surveys match their golden files"
exit "$failures"
