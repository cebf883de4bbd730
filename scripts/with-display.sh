#!/usr/bin/env bash
# Runs a program with an X display: the current one, or else a private Xvfb when xvfb-run is
# installed (JUCE's LV2 host embeds a plug-in's editor through X11). Without either, the program
# runs as it is and its display tests skip themselves.
set -euo pipefail
if [ -n "${DISPLAY:-}" ] || ! command -v xvfb-run >/dev/null 2>&1; then
  exec "$@"
fi
for arg in "$@"; do
  [ "$arg" = "--gtest_list_tests" ] && exec "$@" # listing the tests needs no display
done
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
