#!/usr/bin/env bash
# The generated bundle must not list the builder's presets. Plants a preset file in a temporary
# home, checks that JUCE's helper alone would list it (so the plant is read and the test can
# fail), then that the shipped generation step lists only the built-in program.
# Usage: test-manifest-ignores-home.sh JUCE_LV2_HELPER path/to/Larkspur.lv2
set -euo pipefail
helper="${1:?usage: test-manifest-ignores-home.sh JUCE_LV2_HELPER LV2_BUNDLE}"
source_bundle="${2:?usage: test-manifest-ignores-home.sh JUCE_LV2_HELPER LV2_BUNDLE}"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-manifest-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/.config/Larkspur" "$work/bundle"
planted='Planted On The Build Machine'
printf '{"Presets": [{"PresetName": "%s"}, {"PresetName": "%s 2"}]}' "$planted" "$planted" \
  > "$home/.config/Larkspur/LarkspurPresets.json"
libraries=("$source_bundle"/*.so)
[ -f "${libraries[0]}" ] || { echo "test-manifest-ignores-home: no library in $source_bundle" >&2; exit 1; }
library="$work/bundle/$(basename "${libraries[0]}")"
cp "${libraries[0]}" "$library"

fail() { echo "test-manifest-ignores-home: $*" >&2; exit 1; }
presets() { grep -c 'a pset:Preset' "$work/bundle/manifest.ttl" || true; }

# JUCE's helper with the planted home: the planted presets appear.
HOME="$home" timeout 120 "$helper" "$library" || fail "JUCE's helper failed"
grep -q "$planted" "$work/bundle/manifest.ttl" \
  || fail "JUCE's helper did not list the planted presets: the plant is not read, nothing is proven"
echo "JUCE's helper alone lists $(presets) presets, the planted ones among them"

# The shipped step, run with the same home.
rm -f "$work/bundle"/*.ttl
HOME="$home" timeout 120 "$here/generate-ttl.sh" "$helper" "$library" || fail "generate-ttl.sh failed"
if grep -q "$planted" "$work/bundle/manifest.ttl"; then
  fail "the generated manifest lists the builder's presets"
fi
[ "$(presets)" = 1 ] || fail "expected only the built-in program, found $(presets) presets"
grep -q 'rdfs:label "Init"' "$work/bundle/manifest.ttl" || fail "the built-in program Init is missing"
sordi -i turtle "$work/bundle/manifest.ttl" "file://$work/bundle/manifest.ttl" > /dev/null \
  || fail "the generated manifest does not parse"
[ "$(cat "$home/.config/Larkspur/LarkspurPresets.json")" = \
  "$(printf '{"Presets": [{"PresetName": "%s"}, {"PresetName": "%s 2"}]}' "$planted" "$planted")" ] \
  || fail "the planted preset file was changed"
echo "test-manifest-ignores-home: the generated manifest lists only Init"
