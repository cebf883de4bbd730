#!/usr/bin/env bash
# Loads the built Larkspur (LV2 or VST3) into a headless Ardour 7 session, plays a
# MIDI region holding C5 (note 60; the key is also pressed on the plug-in before the start,
# see ardour-export-session.lua) through a pattern with the built-in synth on,
# exports the session and checks that the notes sound where the in-process render
# puts them.
#
#   tests/realhost/ardour-test.sh [--load-only] LV2|VST3 RENDER_TOOL LV2_BUNDLE VST3_BUNDLE [ID=VALUE...]
#
# --load-only stops once the session with the plug-in is built and saved, and checks
# what Ardour reports: the plug-in, its two audio outputs and its parameters.
#
# ID=VALUE arguments replace the default pattern (the synth stays on).  A step's lane
# (pitch00=7, condition13=1:4 ...) is no host parameter: the plug-in's state with it, saved by
# the render tool, replaces the one in the saved session, and Ardour restores it when it opens
# the session for the export.  Set LARKSPUR_KEEP_WORK=1 to keep the session and the audio
# files for a look.
#
# Ardour's configuration and plug-in cache live in a temporary HOME, so the test
# never reads or changes the user's.  Exit 77 (skipped) when Ardour is missing
# outside CI; in CI a missing Ardour is a failure, since install-deps.sh installs it.
set -euo pipefail

load_only=0
if [ "${1:-}" = --load-only ]; then
  load_only=1
  shift
fi
if [ $# -lt 4 ]; then
  echo "usage: $0 [--load-only] LV2|VST3 RENDER_TOOL LV2_BUNDLE VST3_BUNDLE [ID=VALUE...]" >&2
  exit 2
fi
format="$1"
render="$(realpath "$2")"
lv2_bundle="$(realpath "$3")"
vst3_bundle="$(realpath "$4")"
shift 4
here="$(cd "$(dirname "$0")" && pwd)"

driver=ardour-test
. "$here/find-ardour.sh"

rate=48000
block=1024 # the Dummy backend's buffer size; onsets must agree within one block
bars=2
seconds=$((bars * 2)) # 120 BPM, 4/4
settings=(block00=1 block03=1 block06=1 block08=1 block012=1)
if [ $# -gt 0 ]; then settings=("$@"); fi
settings+=(inBuiltSynth=1)

work="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-ardour.XXXXXX")"
cleanup() {
  if [ "${LARKSPUR_KEEP_WORK:-0}" = 1 ]; then echo "ardour-test: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
unset LV2_PATH VST3_PATH

case "$format" in
  LV2)
    [ -f "$lv2_bundle/manifest.ttl" ] || { echo "ardour-test: no LV2 bundle at $lv2_bundle"; exit 1; }
    export LV2_PATH="$(dirname "$lv2_bundle")"
    plugin="http://larkspur-audio.org/plugins/larkspur"
    ;;
  VST3)
    [ -d "$vst3_bundle" ] || { echo "ardour-test: no VST3 bundle at $vst3_bundle"; exit 1; }
    # The parameter ranges come from the LV2 description of the same plug-in.
    [ -f "$lv2_bundle/dsp.ttl" ] || { echo "ardour-test: no $lv2_bundle/dsp.ttl"; exit 1; }
    export VST3_PATH="$(dirname "$vst3_bundle")"
    plugin="Larkspur"
    ;;
  *)
    echo "ardour-test: unknown format $format" >&2
    exit 2
    ;;
esac

set_args=()
parameters=()
lanes=0
for s in "${settings[@]}"; do
  set_args+=(--set "$s")
  if [[ "$s" =~ ^(pitch|ratchet|chance|condition|nudge|cc)[0-9]+= ]]; then
    lanes=1
  else
    parameters+=("$s")
  fi
done
"$render" --keys C5 "${set_args[@]}" --tempo 120 --bars "$bars" \
  --rate "$rate" --block "$block" --out "$work/render.mid" --wav "$work/render.wav" \
  --save-state "$work/state.bin" --quiet

# Ardour gives an LV2's parameters in their own units but a VST3's normalised.
host_settings=("${parameters[@]}")
if [ "$format" = VST3 ]; then
  read -r -a host_settings < <(python3 "$here/ardour_session_tool.py" normalise "$lv2_bundle/dsp.ttl" "${parameters[@]}")
fi

name=larkspur
# Ardour's headless tools now and then fail on their own (a VST3 scan that leaves no cache entry,
# an abort on exit): building the session is tried up to three times.
build_session() {
  local attempt
  echo "ardour-test: building the session ($format)"
  for attempt in 1 2 3; do
    rm -rf "${work:?}/$name"
    if [ "$format" = VST3 ]; then
      # Ardour loads a VST3 only once its scanner has cached it.
      LD_LIBRARY_PATH="$ardour_lib" timeout 120 "$ardour_lib/ardour-vst3-scanner" -f -q "$vst3_bundle" || true
    fi
    timeout 120 "$ardour_lua" "$here/ardour-make-session.lua" "$work/$name" "$name" "$rate" "$format" "$plugin" \
      >"$work/make.log" 2>&1 || true
    grep '^larkspur:' "$work/make.log" || true
    grep -q '^larkspur: saved' "$work/make.log" && return 0
    echo "ardour-test: attempt $attempt: no session"
    [ "$attempt" = 3 ] && { cat "$work/make.log"; echo "ardour-test: no session in 3 attempts"; exit 1; }
  done
}
build_session

if [ "$load_only" = 1 ]; then
  grep -q "^larkspur: loaded $format 'Larkspur' .*, 2 audio outputs" "$work/make.log" ||
    { echo "ardour-test: Ardour did not report the $format Larkspur with two audio outputs"; exit 1; }
  # 378 parameters; the LV2 adds its enable and free-wheel ports, the VST3 its bypass.
  params="$(sed -n 's/^larkspur: \([0-9]*\) automatable parameters$/\1/p' "$work/make.log")"
  [ "${params:-0}" -ge 378 ] || { echo "ardour-test: Ardour shows ${params:-no} parameters, expected 378 or more"; exit 1; }
  echo "ardour-test: OK, Ardour loaded the $format with $params parameters"
  exit 0
fi

add_keys() {
  python3 "$here/ardour_session_tool.py" add-keys "$work/$name" "$name" --notes 60 \
    --beats $((bars * 4)) --seconds "$seconds" --tempo 120
  if [ "$lanes" = 1 ]; then
    python3 "$here/ardour_session_tool.py" set-state "$work/$name" "$name" "$work/state.bin"
  fi
}
add_keys

# Ardour 7.3's headless export sometimes aborts in its own code (heap corruption in its export
# channels) or exports silence, with its own synth as with ours. Such a run proves nothing either
# way and is tried again. A session that exported silence once tends to do so again (a full test
# run has seen five in a row, though the same test alone never failed), so each further attempt
# starts from a session built anew. A completed export whose notes differ fails at once, and a
# plug-in that plays nothing fails every attempt.
echo "ardour-test: setting ${settings[*]} and exporting"
for attempt in 1 2 3 4 5; do
  if [ "$attempt" -gt 1 ]; then build_session && add_keys; fi
  rm -rf "$work/export"
  mkdir -p "$work/export"
  timeout 120 "$ardour_lua" "$here/ardour-export-session.lua" "$work/$name" "$name" "$rate" "$work/export" 60 \
    "${host_settings[@]}" >"$work/export.log" 2>&1 || true
  grep '^larkspur:' "$work/export.log" || true
  host_wav="$(find "$work/export" -name '*.wav' | head -n 1)"
  if ! grep -q '^larkspur: exported' "$work/export.log" || [ ! -s "$host_wav" ]; then
    echo "ardour-test: attempt $attempt: Ardour did not complete the export"
    tail -n 5 "$work/export.log"
    continue
  fi
  if python3 "$here/ardour_session_tool.py" is-silent "$host_wav"; then
    echo "ardour-test: attempt $attempt: Ardour exported silence"
    continue
  fi
  status=0
  python3 "$here/ardour_session_tool.py" compare "$host_wav" "$work/render.wav" "$work/render.mid" \
    --tolerance "$block" --rate "$rate" || status=$?
  exit "$status"
done
echo "ardour-test: no usable export in 5 attempts"
exit 1
