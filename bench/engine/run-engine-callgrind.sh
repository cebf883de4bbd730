#!/bin/sh
# Instructions per block of the engine alone (EngineCallgrindBench.cpp), under callgrind:
#   bench/engine/run-engine-callgrind.sh build/bench/LarkspurEngineCallgrindBench [blocks]
# Prints, for each case, the instructions callgrind counted inside engineBlock() divided by the
# blocks measured (the 750 warm-up blocks are subtracted by running each case twice).
# CASES="rest lanes" picks the cases (a bench built before the lanes knows no "lanes").
set -eu
bench=$1
blocks=${2:-4000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {
    valgrind --tool=callgrind --toggle-collect='*engineBlock*' \
        --callgrind-out-file="$out/cg.out" "$bench" "$1" "$2" >/dev/null 2>&1
    sed -n 's/^summary: \([0-9]*\).*/\1/p' "$out/cg.out"
}

for case in ${CASES:-rest grid-shuffle global-shuffle lanes}; do
    short=$(count "$case" 0)
    long=$(count "$case" "$blocks")
    echo "$case: $(( (long - short) / blocks )) instructions per block"
done
