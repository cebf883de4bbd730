#!/usr/bin/env bash
# The own LV2 DSP binary must load in a host without a display: it links no GUI, X11, font,
# image or audio-device library (not even one the framework would open at run time by name),
# and exports lv2_descriptor alone.
# Usage: check-dsp-links.sh path/to/Larkspur.so
set -euo pipefail
binary="$1"
[ -f "$binary" ] || { echo "check-dsp-links: no binary at $binary" >&2; exit 1; }

status=0
forbidden='libX11|libXext|libXrandr|libXinerama|libXcursor|libxcb|libGL|libEGL|libfreetype|libfontconfig|libpng|libjpeg|libasound|libjack|libcurl|libgtk|libwebkit'

needed="$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
loaded="$(ldd "$binary")"
if grep -E "$forbidden" <<<"$needed"$'\n'"$loaded"; then
  echo "check-dsp-links: $binary links the libraries above" >&2
  status=1
fi
# The framework's GUI code opens X11 with dlopen, by name: its text would be in the binary.
if grep -aoE 'libX11\.so|libXext\.so|libxcb\.so|libGL\.so' "$binary" | sort -u | grep .; then
  echo "check-dsp-links: $binary holds the names of the libraries above (code that opens them)" >&2
  status=1
fi

exported="$(nm -D --defined-only "$binary" | awk '{print $3}' | sort -u)"
if [ "$exported" != "lv2_descriptor" ]; then
  echo "check-dsp-links: $binary exports more than lv2_descriptor:" >&2
  echo "$exported" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "check-dsp-links: $binary links no GUI library and exports lv2_descriptor only"
exit "$status"
