#!/usr/bin/env bash
# The bundle's Turtle is written from the parameter schema, while the framework's LV2 wrapper is
# still the binary: the two must agree. Runs the framework's own manifest helper on a copy of the
# built library (with an empty home, so that no preset of whoever runs the test is listed) and
# compares its Turtle, as RDF, with the bundle's, after the corrections Larkspur makes on purpose
# (compare-turtle.py --framework). A change of the schema, the processor's buses or editor, or
# the framework that the generator does not follow fails here.
# Usage: test-turtle-matches-framework.sh JUCE_LV2_HELPER path/to/Larkspur.lv2
set -euo pipefail
helper="${1:?usage: test-turtle-matches-framework.sh JUCE_LV2_HELPER LV2_BUNDLE}"
bundle="${2:?usage: test-turtle-matches-framework.sh JUCE_LV2_HELPER LV2_BUNDLE}"
here="$(cd "$(dirname "$0")" && pwd)"

work="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-turtle-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/framework"
libraries=("$bundle"/*.so)
[ -f "${libraries[0]}" ] || { echo "test-turtle-matches-framework: no library in $bundle" >&2; exit 1; }
cp "${libraries[0]}" "$work/framework/"

env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
  timeout 120 "$helper" "$work/framework/$(basename "${libraries[0]}")" \
  || { echo "test-turtle-matches-framework: the framework's helper failed" >&2; exit 1; }
python3 "$here/compare-turtle.py" --framework "$work/framework" "$bundle"
