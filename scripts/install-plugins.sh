#!/usr/bin/env bash
# Installs the built plug-ins for the current user: VST3 in ~/.vst3, LV2 in ~/.lv2, and the
# standalone app and the command-line tools in ~/.local/bin. Build first (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
artefacts="$root/build/Larkspur_artefacts/Release"

for required in "$artefacts/VST3/Larkspur.vst3" "$artefacts/LV2/Larkspur.lv2"; do
  if [ ! -e "$required" ]; then
    echo "install-plugins: $required is missing; run scripts/build.sh first" >&2
    exit 1
  fi
done

mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/Larkspur.vst3" "$HOME/.lv2/Larkspur.lv2"
cp -r "$artefacts/VST3/Larkspur.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Larkspur.lv2" "$HOME/.lv2/"
[ -x "$artefacts/Standalone/Larkspur" ] && cp "$artefacts/Standalone/Larkspur" "$HOME/.local/bin/larkspur"
for tool in larkspur-render larkspur-screenshot; do
  [ -x "$root/build/bin/$tool" ] && cp "$root/build/bin/$tool" "$HOME/.local/bin/"
done

echo "Installed:"
echo "  $HOME/.vst3/Larkspur.vst3"
echo "  $HOME/.lv2/Larkspur.lv2"
echo "  $HOME/.local/bin/larkspur (standalone), larkspur-render, larkspur-screenshot"
