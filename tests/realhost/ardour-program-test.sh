#!/usr/bin/env bash
# A program picked in Ardour's preset list, edits made after it, the session saved and loaded
# again in headless Ardour (7 or 8) with the built VST3: every parameter must come back as it
# was saved, on the track with the preset as on the one without.  Ardour saves the program
# number beside the plug-in's state and sets it again when it loads the session, before it
# restores the state; the program's values then reach the plug-in after the restore.
#
#   tests/realhost/ardour-program-test.sh VST3_BUNDLE PRESET_FILE PRESET_NAME
#
# PRESET_FILE becomes the user's preset file in a temporary HOME, so the test never reads or
# changes the user's presets or Ardour's configuration.  Exit 77 (skipped) when Ardour is
# missing outside CI.  LARKSPUR_KEEP_WORK=1 keeps the session for a look.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 VST3_BUNDLE PRESET_FILE PRESET_NAME" >&2
  exit 2
fi
vst3_bundle="$(realpath "$1")"
preset_file="$(realpath "$2")"
preset_name="$3"
here="$(cd "$(dirname "$0")" && pwd)"

driver=ardour-program-test
. "$here/find-ardour.sh"
[ -d "$vst3_bundle" ] || { echo "ardour-program-test: no VST3 bundle at $vst3_bundle"; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/larkspur-ardour-program.XXXXXX")"
cleanup() {
  if [ "${LARKSPUR_KEEP_WORK:-0}" = 1 ]; then echo "ardour-program-test: kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$XDG_CONFIG_HOME/Larkspur" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
cp "$preset_file" "$XDG_CONFIG_HOME/Larkspur/LarkspurPresets.json"
unset LV2_PATH
export VST3_PATH="$(dirname "$vst3_bundle")"

rate=48000
name=programs
script="$here/ardour-program-session.lua"

# Ardour's headless tools now and then fail on their own (a VST3 scan that leaves no cache
# entry, an abort on exit): each step is tried up to three times.
for attempt in 1 2 3; do
  rm -rf "${work:?}/$name"
  LD_LIBRARY_PATH="$ardour_lib" timeout 120 "$ardour_lib/ardour-vst3-scanner" -f -q "$vst3_bundle" || true
  timeout 120 "$ardour_lua" "$script" make "$work/$name" "$name" "$rate" Larkspur "$preset_name" \
    >"$work/make.log" 2>&1 || true
  grep -q '^larkspur: saved' "$work/make.log" && break
  grep '^larkspur: ERROR' "$work/make.log" || true
  echo "ardour-program-test: attempt $attempt: no session"
  [ "$attempt" = 3 ] && { tail -n 20 "$work/make.log"; exit 1; }
done
grep -E '^larkspur: (preset|loaded)' "$work/make.log" || true

for attempt in 1 2 3; do
  timeout 120 "$ardour_lua" "$script" check "$work/$name" "$name" "$rate" >"$work/check.log" 2>&1 || true
  grep -q '^larkspur: checked' "$work/check.log" && break
  grep '^larkspur: ERROR' "$work/check.log" || true
  echo "ardour-program-test: attempt $attempt: the session did not load"
  [ "$attempt" = 3 ] && { tail -n 20 "$work/check.log"; exit 1; }
done

grep '^larkspur: value ' "$work/make.log" | sort >"$work/saved.values"
grep '^larkspur: value ' "$work/check.log" | sort >"$work/loaded.values"
status=0
python3 - "$work/saved.values" "$work/loaded.values" <<'EOF' || status=$?
import sys

def read(path):
    values = {}
    for line in open(path):
        _, _, track, ident, value = line.split()
        values[(track, ident)] = float(value)
    return values

saved, loaded = read(sys.argv[1]), read(sys.argv[2])
tracks = sorted({t for t, _ in saved})
if len(tracks) != 2 or len(saved) < 2 * 378:
    sys.exit("ardour-program-test: expected two tracks of 378 or more parameters, saved %d values" % len(saved))

# The preset must have been applied, or the round trip would prove nothing.
own = {i for t, i in saved if t == "Host_preset"}
differing = [i for i in own if i not in ("block06", "block07", "mute4")
             and abs(saved[("Host_preset", i)] - saved[("No_preset", i)]) > 1e-6]
if not differing:
    sys.exit("ardour-program-test: the track with the preset holds the same values as the one without")

for track in tracks:
    for edit, value in (("block06", 0.5), ("block07", 0.5), ("mute4", 1.0)):
        if abs(saved[(track, edit)] - value) > 1e-6:
            sys.exit("ardour-program-test: %s %s was %g before saving, not %g" % (track, edit, saved[(track, edit)], value))

lost = [(t, i, v, loaded.get((t, i))) for (t, i), v in sorted(saved.items())
        if loaded.get((t, i)) is None or abs(loaded[(t, i)] - v) > 1e-6]
for t, i, v, got in lost[:20]:
    print("ardour-program-test: %s %s saved %g, loaded %s" % (t, i, v, got))
if lost:
    sys.exit("ardour-program-test: %d values came back changed after the session was loaded again" % len(lost))
print("ardour-program-test: OK, %d values on %d tracks came back as saved (the preset set %d of them)"
      % (len(saved), len(tracks), len(differing)))
EOF
exit "$status"
