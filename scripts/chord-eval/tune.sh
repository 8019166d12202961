#!/usr/bin/env bash
# Scores the extended analysis of the rendered corpus under several parameter settings.
# usage: scripts/chord-eval/tune.sh BUILD_DIR WORK_DIR "name=v,..." ["name=v,..."]...
# (WORK_DIR as left by run.sh, with the rendered corpus in WORK_DIR/corpus)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"; work="$2"; shift 2
args=()
for s in "$@"; do args+=(--set "$s"); done
rm -rf "$work/tune"
"$build/bin/bench_extended_tuning" --out "$work/tune" "${args[@]}" "$work"/corpus/*.wav
while read -r set values; do
  printf '%-6s %-50s ' "$set" "$values"
  /usr/bin/python3 "$here/score.py" "$work/corpus" "$work/tune/$set" --json | tail -1
done < "$work/tune/sets.txt"
