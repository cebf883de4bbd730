# Sourced by the screenshot scripts: a private desktop for the standalone app, on which nothing
# of another session is touched. The caller sets `work` (a temporary folder it removes) and
# calls desktop_stop from its exit trap.
# Needs: xvfb, jackd2, xdotool; openbox for desktop_start_openbox.

# A home whose settings only pick JACK at 48 kHz with 512-sample blocks.
desktop_home_with_jack() # HOME
{
  mkdir -p "$1/.config"
  cat >"$1/.config/Larkspur.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioDeviceRate="48000"
                 audioDeviceBufferSize="512"/>
  </VALUE>
</PROPERTIES>
XML
}

# A JACK server of its own name with the dummy driver, which keeps real time without a sound card.
desktop_start_jack() # SERVER-NAME
{
  export JACK_DEFAULT_SERVER="$1" JACK_NO_AUDIO_RESERVATION=1
  jackd --no-realtime -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
  jack_pid=$!
}

# Xvfb on a free display it picks itself (a display another session uses is never touched);
# exports DISPLAY.
desktop_start_xvfb() # WIDTHxHEIGHT
{
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  x_pid=$!
  for _ in $(seq 1 50); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
  sleep 1
}

# A window manager, for focus and frames as a user's desktop has them.
desktop_start_openbox()
{
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
}

# Waits for the app's window (app_pid running, its log in $work/app.log), leaves it in $window
# and moves it to 0, 0. Without a window manager a window is never mapped as "visible".
desktop_wait_for_app_window() # [--onlyvisible]
{
  window=""
  for _ in $(seq 1 50); do
    window="$(xdotool search "$@" --name '^Larkspur$' 2>/dev/null | head -1 || true)"
    [ -n "$window" ] && break
    sleep 0.2
  done
  [ -n "$window" ] || { echo "the app did not open a window" >&2; cat "$work/app.log" >&2; exit 1; }
  xdotool windowmove "$window" 0 0
}

desktop_stop()
{
  for pid in "${app_pid:-}" "${wm_pid:-}" "${x_pid:-}" "${jack_pid:-}"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
  app_pid="" wm_pid="" x_pid="" jack_pid=""
}
