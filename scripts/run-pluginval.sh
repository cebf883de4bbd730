#!/usr/bin/env bash
# Validates a built plug-in with pluginval at its strictest level (10: cold and warm loads,
# programs, the editor, processing at every rate and block size, state round trips, automation,
# parameter fuzzing, thread safety, buses, allocations while processing).
#   run-pluginval.sh [PLUGIN] [extra pluginval options...]
# PLUGIN defaults to build/Larkspur_artefacts/Release/VST3/Larkspur.vst3. The validator is the one
# scripts/build-pluginval.sh builds (PLUGINVAL=path overrides it); without it the script exits 77,
# which ctest reports as skipped. Runs with an X display (a private Xvfb when there is none) and a
# private HOME, so the plug-in neither reads nor writes the user's presets. Every run uses a new
# random seed, printed at the start of the log; pass --random-seed SEED to repeat one.
#   PLUGINVAL_PRESETS     a preset file the plug-in finds as its user presets, so that hosts see
#                         programs (default: none, so only "Init")
#   PLUGINVAL_LOG_DIR     keeps pluginval's log file there (default: none)
#   PLUGINVAL_TIME_LIMIT  seconds before the whole run is stopped (default: 900)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
pluginval="${PLUGINVAL:-$root/build/pluginval/pluginval_artefacts/Release/pluginval}"
plugin="${1:-$root/build/Larkspur_artefacts/Release/VST3/Larkspur.vst3}"
shift $(($# > 0 ? 1 : 0))

if [ ! -x "$pluginval" ]; then
  echo "run-pluginval: no validator at $pluginval; build it with scripts/build-pluginval.sh" >&2
  exit 77
fi
if [ ! -e "$plugin" ]; then
  echo "run-pluginval: no plug-in at $plugin" >&2
  exit 1
fi

home="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-pluginval.XXXXXX")"
trap 'rm -rf "$home"' EXIT
if [ -n "${PLUGINVAL_PRESETS:-}" ]; then
  mkdir -p "$home/.config/Larkspur"
  cp "$PLUGINVAL_PRESETS" "$home/.config/Larkspur/LarkspurPresets.json"
fi

options=(--strictness-level 10 --timeout-ms 120000)
if [ -n "${PLUGINVAL_LOG_DIR:-}" ]; then
  mkdir -p "$PLUGINVAL_LOG_DIR"
  options+=(--output-dir "$PLUGINVAL_LOG_DIR")
fi

# pluginval stops itself after 2 minutes without output from a test; the outer limit also ends
# a run that hangs while still printing.
# Where there is no ALSA sequencer (containers, CI) alsa-lib prints one line each time the
# plug-in lists the system MIDI ports, which it does on every state restore; they are counted
# instead of printed.
set +e
HOME="$home" XDG_CONFIG_HOME="$home/.config" \
  timeout --kill-after=30 "${PLUGINVAL_TIME_LIMIT:-900}" \
  "$root/scripts/with-display.sh" "$pluginval" "${options[@]}" "$@" --validate "$plugin" 2>&1 |
  awk '/^ALSA lib .*open \/dev\/snd\/seq failed/ { seq++; next } { print; fflush() }
       END { if (seq) print "run-pluginval: " seq " \"no ALSA sequencer\" messages left out" }'
status="${PIPESTATUS[0]}"
set -e

case "$status" in
  0) echo "run-pluginval: passed" ;;
  124 | 137) echo "run-pluginval: stopped after ${PLUGINVAL_TIME_LIMIT:-900} s" >&2 ;;
  *) echo "run-pluginval: failed with exit code $status (see the lines marked FAILED above)" >&2 ;;
esac
exit "$status"
