#!/usr/bin/env bash
# Counts the instructions the idle editor's message thread runs per second, under callgrind:
# only the measured part of each run (runMeasuredMessageLoopFor) is counted, and a count does
# not vary with the machine's load as CPU time does. The warm-up is longer than a plain run's:
# under callgrind the window's first paint comes seconds late, and it is not the idle editor.
# Prints each run's count and the median with its spread.
# Usage: bench/editor/run-idle-callgrind.sh [RUNS] [SECONDS]
# LARKSPUR_EDITOR_BENCH names a benchmark binary built before (e.g. of an older commit, for a
# comparison); without it the one in build/ is built and run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
runs="${1:-3}"
seconds="${2:-10}"
cd "$root"
bench="${LARKSPUR_EDITOR_BENCH:-}"
if [ -z "$bench" ]; then
  cmake --build build --parallel "${LARKSPUR_JOBS:-4}" --target LarkspurEditorBench >/dev/null
  bench="$root/build/bench/LarkspurEditorBench"
fi
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
counts=()
for run in $(seq 1 "$runs"); do
  "$root/scripts/with-display.sh" valgrind --tool=callgrind --callgrind-out-file="$out/cg.$run" \
    --toggle-collect='*runMeasuredMessageLoopFor*' \
    "$bench" --mode idle --runs 1 --warm-up 8 --seconds "$seconds" >/dev/null 2>&1
  callgrind_annotate "$out/cg.$run" >"$out/annotated.$run" 2>/dev/null
  total="$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$out/annotated.$run")"
  per_second=$((total / seconds))
  counts+=("$per_second")
  echo "idle run $run: $per_second instructions/s"
done
printf '%s\n' "${counts[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "idle: median %d instructions/s of the message thread (min %d, max %d, %d runs)\n", m, v[1], v[NR], NR }'
