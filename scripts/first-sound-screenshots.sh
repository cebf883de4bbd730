#!/usr/bin/env bash
# The pictures of the README's "Your first sound": the standalone app on a fresh home, under a
# virtual X display with openbox, driven as a musician would (click InBSynth, press Space, hold
# a chord on the computer keyboard, click steps), one picture per step in docs/.
# Audio runs through a JACK server with its dummy driver, which keeps real time without a sound
# card. Needs: xvfb, openbox, xdotool, x11-apps (xwd), imagemagick (convert) and jackd2.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/docs"
app="$root/build/Larkspur_artefacts/Release/Standalone/Larkspur"
for tool in Xvfb openbox xdotool xwd jackd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
# ImageMagick's own converter, wherever another "convert" comes first on the PATH.
convert="$(command -v convert-im6.q16 || command -v convert)"
[ -x "$app" ] || { echo "build first: scripts/build.sh Larkspur_Standalone" >&2; exit 1; }

work="$(mktemp -d)"
. "$root/scripts/desktop-session.sh"
cleanup() {
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh home whose settings only pick JACK, and a private JACK server with the dummy driver.
desktop_home_with_jack "$work/home"
desktop_start_jack "larkspur-first-$$"
desktop_start_xvfb 1300x520
desktop_start_openbox

HOME="$work/home" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
desktop_wait_for_app_window --onlyvisible
# The pointer starts in the middle of the screen, over a knob whose tooltip would cover the
# rows: off the window until the first click.
xdotool mousemove 1295 515
xdotool windowactivate "$window" 2>/dev/null || true
sleep 1

shot() {
  # The window's frame included, as a musician sees it.
  local frame
  frame="$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')"
  xwd -id "$window" -silent | "$convert" xwd:- "$out/$1"
  echo "screenshot: $out/$1 ($frame)"
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.2; }

# At 100 %: the transport bar is 36 pixels high, the editor's rows start 23 pixels below it and
# are 40 high (grid 5 at the top), its steps start 128 pixels from the left, 29.3 apart.
step_x() { echo $((143 + $1 * 293 / 10)); }
row_y() { echo $((36 + 23 + (5 - $1) * 40 + 20)); }

shot first-sound-1-open.png
click 38 280 # InBSynth: the upper row of the global switches, 21 pixels into the panel
xdotool mousemove --window "$window" 600 20
sleep 0.3
shot first-sound-2-inbsynth.png
xdotool key space
sleep 2.2
shot first-sound-3-playing.png
for key in a d g j l; do xdotool keydown "$key"; done
sleep 1.5
shot first-sound-4-chord.png
for s in 0 4 8 12; do click "$(step_x $s)" "$(row_y 1)"; done
for s in 2 6 10 14; do click "$(step_x $s)" "$(row_y 2)"; done
for s in 0 3 6 9 12 15; do click "$(step_x $s)" "$(row_y 3)"; done
xdotool mousemove --window "$window" 600 20
sleep 1.5
shot first-sound-5-steps.png
for key in a d g j l; do xdotool keyup "$key"; done
