#!/usr/bin/env bash
# Each folder of src/ may include only the parts below it, so that the sequencer stays free of
# plug-in types, the plug-in free of the editor and the editor free of the standalone app. Lists
# every include that breaks the rule, and every use of the plug-in client's macros (JucePlugin_*,
# which reach a file through the build's definitions, not through an include) outside the parts
# built with a plug-in format. The engine, the synth and the core are held to theirs by the build
# as well (their library sees only them and two framework modules: tests/boundary/); the check
# here also names a wrong include of a header that happens to compile.
# Usage: scripts/check-layering.sh [SOURCE_ROOT]
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"

# folder: what its files may include besides the standard library (our folders end in "/").
allowed() {
  case "$1" in
    # The parameters' schema, settings as values and their stored form: what every other part,
    # the engine included, reads and writes them as.
    model) echo "model/ juce_core/" ;;
    engine) echo "engine/ model/ juce_core/ juce_audio_basics/" ;;
    synth) echo "synth/ engine/ model/ juce_core/ juce_audio_basics/" ;;
    # What every format runs per block: the engine, the synth, and the port and the transport
    # only as interfaces of its own.
    core) echo "core/ model/ engine/ synth/ juce_core/ juce_audio_basics/" ;;
    # sys/: POSIX file calls, for a preset file's permissions and identity.
    presets) echo "presets/ model/ engine/ juce_core/ sys/" ;;
    # core/: the sink the core sends the external port's MIDI to.
    port) echo "port/ core/ model/ engine/ juce_core/ juce_audio_basics/ juce_audio_devices/" ;;
    # formats/lv2/: the LV2 preset bundle the programs are mirrored to, whatever the format.
    plugin) echo "plugin/ core/ model/ engine/ synth/ presets/ port/ formats/lv2/ juce_core/ juce_audio_basics/ juce_audio_processors/" ;;
    # sys/: POSIX file calls, for writing files whole or not at all (AtomicFileOutput).
    render) echo "render/ model/ plugin/ engine/ juce_core/ juce_audio_basics/ juce_audio_processors/ sys/" ;;
    editor) echo "editor/ model/ render/ plugin/ presets/ engine/ juce_core/ juce_audio_basics/ juce_audio_processors/ juce_graphics/ juce_gui_basics/" ;;
    standalone) echo "standalone/ core/ model/ editor/ render/ plugin/ juce_core/ juce_audio_processors/ juce_audio_utils/ juce_audio_plugin_client/ juce_gui_basics/" ;;
    # The VST3 entry point wraps the framework's component; it knows nothing of Larkspur's code.
    formats/vst3) echo "formats/vst3/ juce_core/ juce_audio_processors/" ;;
    # The LV2 presets and Turtle: the state an instance saves, never the editor.
    formats/lv2) echo "formats/lv2/ presets/ model/ engine/ juce_core/ juce_audio_processors/" ;;
    # The own LV2 binary: the LV2 headers over the core, the state and the presets; no plug-in
    # framework and no editor.
    formats/lv2/dsp) echo "formats/lv2/dsp/ core/ model/ engine/ synth/ presets/ juce_core/ juce_audio_basics/ lv2/" ;;
  esac
}

# The parts compiled into a plug-in format, where the framework defines its JucePlugin_* macros.
usesPluginMacros() {
  case "$1" in plugin | editor | standalone) return 0 ;; *) return 1 ;; esac
}

folders=(model engine synth core presets port plugin render editor standalone formats/vst3 formats/lv2 formats/lv2/dsp)

status=0
for folder in "${folders[@]}"; do
  read -r -a parts <<<"$(allowed "$folder")"
  while IFS= read -r line; do
    file="${line%%:*}"
    included="$(sed -E 's/.*#include [<"]([^>"]*)[>"].*/\1/' <<<"$line")"
    case "$included" in */*) ;; *) continue ;; esac # the standard library, or beside the file
    ok=0
    for part in "${parts[@]}"; do
      [[ "$included" == "$part"* ]] && ok=1
    done
    if [ "$ok" -eq 0 ]; then
      echo "check-layering: ${file#"$root"/} includes $included, outside what src/$folder/ may use" >&2
      status=1
    fi
  done < <(grep -sH '^#include' "$root/src/$folder"/* || true)
  usesPluginMacros "$folder" && continue
  while IFS= read -r line; do
    echo "check-layering: ${line%%:*} uses a plug-in client macro, which src/$folder/ builds without" >&2
    status=1
  done < <(grep -slE '\bJucePlugin_' "$root/src/$folder"/* | sed "s|^$root/||" || true)
done

# Every folder of src/ is one of the parts above.
while IFS= read -r dir; do
  part="${dir#"$root"/src/}"
  known=0
  for folder in "${folders[@]}"; do
    [[ "$part" == "$folder" || "$folder" == "$part"/* ]] && known=1
  done
  if [ "$known" -eq 0 ]; then
    echo "check-layering: src/$part/ is no part this check knows" >&2
    status=1
  fi
done < <(find "$root/src" -mindepth 1 -type d)
[ "$status" -eq 0 ] && echo "check-layering: every part of src/ includes only the parts below it"
exit "$status"
