#!/usr/bin/env bash
# A short run of the lilv benchmark host on Larkspur's LV2 alone, so that the test suite notices
# when the host no longer drives it (it exits with an error when Larkspur plays no note).
# Usage: smoke.sh LARKSPUR_RENDER LARKSPUR_LILV_BENCH BUSY_ARGS [BUNDLE]
# BUNDLE: another Larkspur bundle than the build's framework LV2 (the own DSP binary's).
set -euo pipefail
render="$1" bench="$2" busy="$3" bundle="${4:-}"
states="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-lilv-smoke.XXXXXX")"
trap 'rm -rf "$states"' EXIT
"$render" --config "$busy" --bars 1 --quiet --out "$states/scratch.mid" \
  --save-state "$states/busy.state"
"$bench" --states "$states" --cases larkspur-synth-off --seconds 2 --repetitions 1 \
  ${bundle:+--larkspur-bundle "$bundle"}
