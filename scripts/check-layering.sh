#!/usr/bin/env bash
# Each folder of src/ may include only the parts below it, so that the sequencer stays free of
# plug-in types, the plug-in free of the editor and the editor free of the standalone app. Lists
# every include that breaks the rule. The engine and the synth are held to theirs by the build as
# well (their library sees only them and two framework modules: tests/boundary/); the check here
# also names a wrong include of a header that happens to compile.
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
    # sys/: POSIX file calls, for a preset file's permissions and identity.
    presets) echo "presets/ model/ engine/ juce_core/ sys/" ;;
    port) echo "port/ model/ engine/ juce_core/ juce_audio_basics/ juce_audio_devices/" ;;
    plugin) echo "plugin/ model/ engine/ synth/ presets/ port/ juce_core/ juce_audio_basics/ juce_audio_processors/" ;;
    # sys/: POSIX file calls, for writing files whole or not at all (AtomicFileOutput).
    render) echo "render/ model/ plugin/ engine/ juce_core/ juce_audio_basics/ juce_audio_processors/ sys/" ;;
    editor) echo "editor/ model/ render/ plugin/ presets/ engine/ juce_core/ juce_audio_basics/ juce_audio_processors/ juce_graphics/ juce_gui_basics/" ;;
    standalone) echo "standalone/ model/ editor/ render/ plugin/ juce_core/ juce_audio_processors/ juce_audio_utils/ juce_audio_plugin_client/ juce_gui_basics/" ;;
    # The VST3 entry point wraps the framework's component; it knows nothing of Larkspur's code.
    vst3) echo "vst3/ juce_core/ juce_audio_processors/" ;;
  esac
}

status=0
for folder in model engine synth presets port plugin render editor standalone vst3; do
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
  done < <(grep -H '^#include' "$root/src/$folder"/* || true)
done
[ "$status" -eq 0 ] && echo "check-layering: every part of src/ includes only the parts below it"
exit "$status"
