#!/usr/bin/env bash
# Screenshot of the standalone app playing the bundled example with its own transport, under a
# virtual X display. Audio runs through a JACK server with its dummy driver, which keeps real
# time without a sound card.
# Usage: scripts/standalone-screenshot.sh [OUT.png]   (default docs/standalone-playing.png)
# Needs: xvfb, xdotool, x11-apps (xwd), imagemagick (convert) and jackd2.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs/standalone-playing.png}")"
app="$root/build/Larkspur_artefacts/Release/Standalone/Larkspur"
render="$root/build/bin/larkspur-render"
for tool in Xvfb xdotool xwd convert jackd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$app" ] && [ -x "$render" ] || { echo "build first: scripts/build.sh" >&2; exit 1; }

work="$(mktemp -d)"
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "${x_pid:-}" ] && kill "$x_pid" 2>/dev/null || true
  [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The example's settings as a saved state, which the app opens from its command line.
(cd "$work" && "$render" --config "$root/examples/example.args" --save-state example.state --quiet)

# A private home whose settings pick JACK, and a private JACK server with the dummy driver.
mkdir -p "$work/home/.config"
cat >"$work/home/.config/Larkspur.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceRate="48000"
                 audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML
export JACK_DEFAULT_SERVER="larkspur-shot-$$" JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
jack_pid=$!
sleep 1

# Xvfb picks a free display itself: a display another session uses is never touched.
Xvfb -displayfd 3 -screen 0 1300x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
x_pid=$!
for _ in $(seq 1 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(tr -d '[:space:]' <"$work/display")"
sleep 1

HOME="$work/home" DISPLAY="$display" "$app" "$work/example.state" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 50); do
  window="$(DISPLAY="$display" xdotool search --name '^Larkspur$' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "the app did not open a window" >&2; cat "$work/app.log" >&2; exit 1; }
export DISPLAY="$display"
xdotool windowmove "$window" 0 0
sleep 1

# The example's chord, C4 E4 G4 B4 D5, held on the computer keyboard (the on-screen keyboard maps
# A D G J L to those keys), then the space bar starts the transport.
# Without a window manager the app only takes keys once clicked: a click on the highest key
# (pressed and released before the transport starts) gives the on-screen keyboard the focus.
xdotool mousemove --window "$window" 1200 360 click 1
xdotool mousemove --window "$window" 600 18
sleep 0.5
for key in a d g j l; do xdotool keydown "$key"; done
sleep 0.5
xdotool key space
sleep 5.3
xwd -root -silent | convert xwd:- -crop "$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')+0+0" "$out"
for key in a d g j l; do xdotool keyup "$key"; done
echo "screenshot: $out"
