#!/usr/bin/env bash
# Installs what building needs, builds the plug-ins and the render tool, and renders the bundled
# example to larkspur-example.mid and larkspur-example.wav in the current directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh" build
LARKSPUR_WITH_TESTS=0 "$root/scripts/build.sh" Larkspur_VST3 Larkspur_LV2 Larkspur_Standalone \
  larkspur-render

"$root/build/bin/larkspur-render" --config "$root/examples/example.args"

echo
echo "Plug-ins built in $root/build/Larkspur_artefacts/Release/:"
echo "  VST3:       VST3/Larkspur.vst3"
echo "  LV2:        LV2/Larkspur.lv2"
echo "  Standalone: Standalone/Larkspur"
