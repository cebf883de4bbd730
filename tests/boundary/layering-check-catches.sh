#!/usr/bin/env bash
# The layering check names what breaks its rules: each row plants one fault in a copy of src/
# and the check must fail with the row's message; the untouched copy must pass.
# Usage: tests/boundary/layering-check-catches.sh SOURCE_ROOT
set -euo pipefail
root="$1"
check="$root/scripts/check-layering.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# file to append to | line appended | what the check must say
faults=(
  'src/core/SequencerCore.h|#include "port/MidiProcessor.h"|src/core/SequencerCore.h includes port/MidiProcessor.h'
  'src/core/SequencerCore.cpp|#include "plugin/PluginProcessor.h"|src/core/SequencerCore.cpp includes plugin/PluginProcessor.h'
  'src/core/OwnTransport.h|#include <juce_gui_basics/juce_gui_basics.h>|src/core/OwnTransport.h includes juce_gui_basics'
  'src/formats/lv2/Lv2PresetBundle.h|#include "editor/PluginEditor.h"|src/formats/lv2/Lv2PresetBundle.h includes editor/PluginEditor.h'
  'src/formats/vst3/BlockEvents.h|#include "plugin/PluginProcessor.h"|src/formats/vst3/BlockEvents.h includes plugin/PluginProcessor.h'
  'src/port/MidiProcessor.h|#include "standalone/InternalTransport.h"|src/port/MidiProcessor.h includes standalone/InternalTransport.h'
  'src/formats/lv2/Lv2PresetBundle.cpp|static const char* uri = JucePlugin_LV2URI;|src/formats/lv2/Lv2PresetBundle.cpp uses a plug-in client macro'
  'src/presets/PresetFile.cpp|static const char* name = JucePlugin_Name;|src/presets/PresetFile.cpp uses a plug-in client macro'
  'src/lv2/Lv2Preset.h|#pragma once|src/lv2/ is no part this check knows'
)

fresh_copy() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/scripts"
  cp -r "$root/src" "$work/tree/"
}

fresh_copy
if ! "$check" "$work/tree" >"$work/out" 2>&1; then
  echo "the untouched sources fail the check:" >&2
  cat "$work/out" >&2
  exit 1
fi

status=0
for row in "${faults[@]}"; do
  IFS='|' read -r file line message <<<"$row"
  fresh_copy
  mkdir -p "$(dirname "$work/tree/$file")"
  echo "$line" >>"$work/tree/$file"
  if "$check" "$work/tree" >"$work/out" 2>&1; then
    echo "not caught: $line in $file" >&2
    status=1
  elif ! grep -qF "check-layering: $message" "$work/out"; then
    echo "caught, but not as \"$message\":" >&2
    cat "$work/out" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "layering-check-catches: every planted fault was named"
exit "$status"
