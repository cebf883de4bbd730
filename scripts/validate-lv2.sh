#!/usr/bin/env bash
# Validates the Turtle files of a built LV2 bundle: each must parse (sordi), and lv2_validate
# must report nothing beyond the known quirks of the description of JUCE's LV2 wrapper, which
# the generated files keep as the wrapper implements them (port properties on parameters, its
# program property and project metadata). Then the scale
# points of the stepped parameters are checked against what the plug-in itself shows: in the
# parameter's range, one per step, labelled with the plug-in's text for that value
# (tools/lv2/check-scale-points.py, with the reference printed by larkspur-lv2-params).
set -euo pipefail
usage="usage: validate-lv2.sh path/to/Larkspur.lv2 [path/to/larkspur-lv2-params]"
bundle="${1:?$usage}"
root="$(cd "$(dirname "$0")/.." && pwd)"
params_tool="${2:-$root/build/bin/larkspur-lv2-params}"
if [ ! -x "$params_tool" ]; then
  echo "validate-lv2: $params_tool is missing; build the larkspur-lv2-params target" >&2
  exit 1
fi

for ttl in "$bundle"/*.ttl; do
  base="file://$(cd "$(dirname "$ttl")" && pwd)/$(basename "$ttl")"
  if ! sordi -i turtle "$ttl" "$base" > /dev/null; then
    echo "validate-lv2: $ttl does not parse" >&2
    exit 1
  fi
done

report="$(lv2_validate "$bundle"/*.ttl 2>&1 || true)"
unexpected="$(printf '%s\n' "$report" | grep '^error:' \
  | grep -v -e 'Subject not in domain <http://lv2plug.in/ns/lv2core#Port>' \
            -e 'Subject not in domain <http://usefulinc.com/ns/doap#Project>' \
            -e 'Object not in range <http://lv2plug.in/ns/lv2core#ExtensionData>' \
            -e 'Object not in range <http://lv2plug.in/ns/lv2core#Feature>' \
            -e 'Property <.*:Program> has no label' \
            -e 'Use of undefined property' || true)"

if [ -n "$unexpected" ]; then
  printf '%s\n' "$report" >&2
  echo "validate-lv2: unexpected errors:" >&2
  printf '%s\n' "$unexpected" >&2
  exit 1
fi
echo "validate-lv2: $(ls "$bundle"/*.ttl | wc -l) Turtle files parse; no unexpected lv2_validate errors"

reference="$(mktemp "${TMPDIR:-/tmp}/larkspur-lv2-params.XXXXXX")"
trap 'rm -f "$reference"' EXIT
timeout 120 "$params_tool" > "$reference"
python3 "$root/tools/lv2/check-scale-points.py" "$bundle/dsp.ttl" "$reference"
