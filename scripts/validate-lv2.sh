#!/usr/bin/env bash
# Validates the Turtle files of a built LV2 bundle: each must parse (sordi), and lv2_validate
# must report nothing beyond the known quirks of the files JUCE's LV2 wrapper generates
# (port properties on parameters, its program property and project metadata).
set -euo pipefail
bundle="${1:?usage: validate-lv2.sh path/to/Larkspur.lv2}"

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
