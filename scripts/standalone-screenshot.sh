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
. "$root/scripts/desktop-session.sh"
cleanup() {
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT

# The example's settings as a saved state, which the app opens from its command line.
(cd "$work" && "$render" --config "$root/examples/example.args" --save-state example.state --quiet)

# A private home whose settings pick JACK, and a private JACK server with the dummy driver.
desktop_home_with_jack "$work/home"
desktop_start_jack "larkspur-shot-$$"
sleep 1
desktop_start_xvfb 1300x480

HOME="$work/home" "$app" "$work/example.state" >"$work/app.log" 2>&1 &
app_pid=$!
desktop_wait_for_app_window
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
