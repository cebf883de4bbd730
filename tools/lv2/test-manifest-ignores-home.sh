#!/usr/bin/env bash
# The bundle must not list the builder's presets, and its Turtle generator reads nothing from
# the home it runs in. Plants a preset file in a temporary home, checks that the framework's
# manifest helper would list it (so the plant is read and the test can fail), then that the
# generator run with that home, and the built bundle, list only the built-in program.
# Usage: test-manifest-ignores-home.sh JUCE_LV2_HELPER LARKSPUR_LV2_TTL path/to/Larkspur.lv2
set -euo pipefail
usage="usage: test-manifest-ignores-home.sh JUCE_LV2_HELPER LARKSPUR_LV2_TTL LV2_BUNDLE"
helper="${1:?$usage}"
generator="${2:?$usage}"
source_bundle="${3:?$usage}"

work="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-manifest-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
home="$work/home"
mkdir -p "$home/.config/Larkspur" "$work/framework" "$work/generated"
planted='Planted On The Build Machine'
plant="$(printf '{"Presets": [{"PresetName": "%s"}, {"PresetName": "%s 2"}]}' "$planted" "$planted")"
printf '%s' "$plant" > "$home/.config/Larkspur/LarkspurPresets.json"
libraries=("$source_bundle"/*.so)
[ -f "${libraries[0]}" ] || { echo "test-manifest-ignores-home: no library in $source_bundle" >&2; exit 1; }
name="$(basename "${libraries[0]}")"
cp "${libraries[0]}" "$work/framework/$name"

fail() { echo "test-manifest-ignores-home: $*" >&2; exit 1; }
presets() { grep -c 'a pset:Preset' "$1" || true; }

# The framework's helper with the planted home: the planted presets appear.
HOME="$home" timeout 120 "$helper" "$work/framework/$name" || fail "the framework's helper failed"
grep -q "$planted" "$work/framework/manifest.ttl" \
  || fail "the framework's helper did not list the planted presets: the plant is not read, nothing is proven"
echo "the framework's helper lists $(presets "$work/framework/manifest.ttl") presets, the planted ones among them"

# The generator, run with the same home, and the bundle the build made.
HOME="$home" XDG_CONFIG_HOME="$home/.config" timeout 120 "$generator" "$work/generated" "$name" \
  || fail "larkspur-lv2-ttl failed"
for manifest in "$work/generated/manifest.ttl" "$source_bundle/manifest.ttl"; do
  if grep -q "$planted" "$manifest"; then
    fail "$manifest lists the builder's presets"
  fi
  [ "$(presets "$manifest")" = 1 ] || fail "$manifest: expected only the built-in program, found $(presets "$manifest") presets"
  grep -q 'rdfs:label "Init"' "$manifest" || fail "$manifest: the built-in program Init is missing"
  sordi -i turtle "$manifest" "file://$manifest" > /dev/null || fail "$manifest does not parse"
done
cmp -s "$work/generated/dsp.ttl" "$source_bundle/dsp.ttl" \
  || fail "the generator wrote another dsp.ttl with the planted home than the build did"
[ "$(cat "$home/.config/Larkspur/LarkspurPresets.json")" = "$plant" ] || fail "the planted preset file was changed"
echo "test-manifest-ignores-home: the generated manifest lists only Init"
