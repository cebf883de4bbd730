#!/usr/bin/env bash
# The README's pictures of the standalone app's window with its frame: the scale menu on a
# 1920 x 1080 screen, the Save dialog with a name typed and the box after Return, the message of
# a MIDI clip that could not be written, and the window at 200 % on a 2560 x 1440 screen. Each
# runs a fresh app on a fresh home under a virtual X display with openbox, driven with xdotool.
# Usage: scripts/window-screenshots.sh [OUTDIR]   (default docs/)
# Needs: xvfb, openbox, xdotool, x11-utils (xprop), imagemagick (import) and jackd2.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/docs}")"
mkdir -p "$out"
app="$root/build/Larkspur_artefacts/Release/Standalone/Larkspur"
for tool in Xvfb openbox xdotool xprop import jackd; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
[ -x "$app" ] || { echo "build first: scripts/build.sh Larkspur_Standalone" >&2; exit 1; }

# A short folder, since the export message shows the path of the temporary folder.
work="$(mktemp -d /tmp/lkXXXX)"
. "$root/scripts/desktop-session.sh"
cleanup() {
  desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT

# Starts the app on a screen of the size given and leaves its window in $window at 0, 0.
start() {
  desktop_stop
  rm -rf "$work/home" "$work/tmp"
  mkdir -p "$work/tmp"
  desktop_home_with_jack "$work/home"
  desktop_start_jack "larkspur-window-$$"
  desktop_start_xvfb "$1"
  desktop_start_openbox
  TMPDIR="$work/tmp" HOME="$work/home" "$app" >"$work/app.log" 2>&1 &
  app_pid=$!
  desktop_wait_for_app_window --onlyvisible
  xdotool windowactivate "$window" 2>/dev/null || true
  sleep 1.5
}

# The window with openbox's frame, which sits at 0, 0.
shot() {
  local l r t b
  read -r l r t b <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "$((WIDTH + l + r))x$((HEIGHT + t + b))+0+0" "$out/$1"
  echo "screenshot: $out/$1"
}
# Moves the pointer to a point of the window, then does what follows (click 1, mousedown 1).
at() { xdotool mousemove --window "$window" "$@"; }

# Right-click the background (the caption strip, 10 pixels below the transport bar).
start 1920x1080
at 505 46 click 3
sleep 0.8
shot scale-menu-1080p.png

start 1920x1080
at 1045 273 click 1 # Save, in the global panel's lower right
sleep 1.2
xdotool type --delay 40 "Warm pad"
at 600 20
sleep 0.3
shot save-dialog.png
xdotool key Return
sleep 1
shot save-dialog-saved.png

# A file where the clips' folder should be: dragging the MIDI tab cannot write the clip.
start 1920x1080
: >"$work/tmp/larkspur-clips"
at 1030 47 mousedown 1
sleep 0.2
at 900 150
sleep 0.2
at 700 200
sleep 0.3
xdotool mouseup 1
sleep 1.2
at 600 20
sleep 0.3
shot export-error.png

# 200 % from the background menu: its fourth size.
start 2560x1440
at 505 46 click 3
sleep 0.8
for _ in 1 2 3 4; do xdotool key Down; sleep 0.15; done
xdotool key Return
sleep 1.5
xdotool mousemove 2000 1300
sleep 0.5
shot standalone-200.png
