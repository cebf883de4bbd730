#!/usr/bin/env bash
# Writes the Turtle files of the LV2 bundle as they ship, after JUCE's own post-build step:
#  - JUCE's manifest helper instantiates the plug-in, which reads the presets of whoever runs it
#    (~/.config/Larkspur/LarkspurPresets.json) and lists them as programs. Run again here with an
#    empty home, the bundle lists only what ships with Larkspur, whatever the builder saved.
#  - The scale points of stepped parameters are moved into the parameters' plain range
#    (fix-scale-points.py).
# Usage: generate-ttl.sh path/to/juce_lv2_helper path/to/Larkspur.lv2/libLarkspur.so
set -euo pipefail
helper="${1:?usage: generate-ttl.sh JUCE_LV2_HELPER LV2_LIBRARY}"
library="${2:?usage: generate-ttl.sh JUCE_LV2_HELPER LV2_LIBRARY}"
here="$(cd "$(dirname "$0")" && pwd)"
bundle="$(cd "$(dirname "$library")" && pwd)"

empty_home="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-lv2-home.XXXXXX")"
trap 'rm -rf "$empty_home"' EXIT

# JUCE finds the user's folders from HOME (~/.config, ~/.config/user-dirs.dirs); the XDG
# variables are set too, for any code that reads them directly.
if ! env HOME="$empty_home" XDG_CONFIG_HOME="$empty_home/.config" \
    XDG_DATA_HOME="$empty_home/.local/share" "$helper" "$library"; then
  echo "generate-ttl: $helper failed on $library" >&2
  exit 1
fi

python3 "$here/fix-scale-points.py" "$bundle/dsp.ttl"
