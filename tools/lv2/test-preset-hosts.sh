#!/usr/bin/env bash
# A user preset bundle, as Lv2PresetBundle writes it, in real LV2 hosts with the built plug-in:
#  - lilv (lv2info) lists the preset with its label;
#  - applied through lilv as hosts apply presets, the plug-in then holds exactly the preset's
#    state (larkspur-lv2-preset-restore);
#  - jalv, under a private dummy JACK server, lists the preset and loads it without error.
# Usage: test-preset-hosts.sh LV2_BUNDLE LARKSPUR_RENDER LARKSPUR_LV2_PRESETS LARKSPUR_LV2_PRESET_RESTORE
set -euo pipefail
usage="usage: test-preset-hosts.sh LV2_BUNDLE RENDER PRESETS_TOOL RESTORE_TOOL"
plugin_bundle="${1:?$usage}"
render="${2:?$usage}"
presets_tool="${3:?$usage}"
restore_tool="${4:?$usage}"
uri="http://larkspur-audio.org/plugins/larkspur"

work="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-preset-hosts.XXXXXX")"
jackd_pid=""
cleanup() {
  if [ -n "$jackd_pid" ]; then
    kill "$jackd_pid" 2>/dev/null || true
    wait "$jackd_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-preset-hosts: $*" >&2; exit 1; }

mkdir -p "$work/lv2"
cp -r "$plugin_bundle" "$work/lv2/Larkspur.lv2"
export LV2_PATH="$work/lv2"
# Nothing of the user's: no presets or plug-ins from the machine's own folders.
export HOME="$work/home"
mkdir -p "$HOME"

# A state that differs from a fresh instance's in grids, steps and globals.
timeout 60 "$render" --quiet --bars 1 --set Speed0=5 --set Dur0=20 --set block00=1 \
  --set block03=2 --set Vel0=33 --set GlobalRestncBar=7 --set inBuiltSynth=1 \
  --save-state "$work/proof.state"
timeout 60 "$render" --quiet --bars 1 --set Octave1=2 --save-state "$work/second.state"

label='Host "Proof" ♪ a/b'
timeout 60 "$presets_tool" "$work/lv2/Larkspur-presets.lv2" \
  "$label=$work/proof.state" "Second=$work/second.state"
preset_file="$(grep -l 'Proof' "$work/lv2/Larkspur-presets.lv2"/preset-*.ttl)"
preset_uri="file://$preset_file"

# lilv's listing. grep reads a here-string, not a pipe: under pipefail, "printf | grep -q" fails
# whenever grep finds the line and exits before printf has written the rest (SIGPIPE).
info="$(timeout 60 lv2info "$uri")"
grep -qxF "$(printf '\t         %s' "$label")" <<<"$info" \
  || { grep -A6 'Presets' <<<"$info" >&2; fail "lv2info does not list \"$label\""; }
grep -qxF "$(printf '\t         Second')" <<<"$info" || fail "lv2info does not list Second"
echo "lv2info lists the presets"

# lilv's restore into the real plug-in.
timeout 120 "$restore_tool" "$uri" "$preset_uri" "$uri:StateString" \
  || fail "the preset's state is not applied through lilv"

# jalv under a dummy JACK server of its own.
server="larkspur-test-$$"
export JACK_DEFAULT_SERVER="$server"
jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
timeout 30 jack_wait -s "$server" -w -t 20 > /dev/null 2>&1 || { cat "$work/jackd.log" >&2; fail "jackd did not start"; }

# jalv reads console commands from stdin and quits at its end; the pauses let it start and apply.
{ sleep 3; echo presets; sleep 1; echo "preset $preset_uri"; sleep 3; } \
  | timeout 60 jalv -n "larkspur-jalv-$$" "$uri" > "$work/jalv.out" 2>&1 \
  || { cat "$work/jalv.out" >&2; fail "jalv failed"; }
grep -qF "$preset_uri ($label)" "$work/jalv.out" \
  || { grep -v '^larkspur_' "$work/jalv.out" >&2; fail "jalv does not list the preset"; }
if grep -qiE 'failed to find preset|error' "$work/jalv.out"; then
  grep -v '^larkspur_' "$work/jalv.out" >&2
  fail "jalv reported an error loading the preset"
fi
echo "jalv lists \"$label\" and loads it"
echo "test-preset-hosts: passed"
