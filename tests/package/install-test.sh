#!/usr/bin/env bash
# Installs a Larkspur .deb with apt, as a user would, and checks it from the system's paths:
# lv2ls lists the plug-in, lv2info reads it, jalv loads it from /usr/lib/lv2 and plays its grids
# under a private JACK server (the same as the built bundle), larkspur-render runs; then removes
# the package and checks that none of its files is left. Needs root.
# Usage: tests/package/install-test.sh larkspur_VERSION_ARCH.deb
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
deb="$(realpath "$1")"
uri="http://larkspur-audio.org/plugins/larkspur"
fail() { echo "install-test: $*" >&2; exit 1; }

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb" > /tmp/larkspur-install.log 2>&1 ||
  { cat /tmp/larkspur-install.log >&2; fail "apt-get could not install $deb"; }
dpkg -L larkspur > /tmp/larkspur-files.txt

# Only the system's LV2 folders, not a user's copy.
export LV2_PATH=/usr/lib/lv2
lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
lv2info "$uri" > /dev/null || fail "lv2info cannot read $uri"
larkspur-render --help > /dev/null || fail "larkspur-render --help failed"
[ -x /usr/bin/larkspur ] || fail "the standalone app is not /usr/bin/larkspur"

/usr/bin/python3 "$here/tests/realhost/jalv_transport.py" --case start --render /usr/bin/larkspur-render \
  --bundle /usr/lib/lv2/Larkspur.lv2 --work /tmp/larkspur-jalv-installed ||
  fail "jalv did not play the installed plug-in as larkspur-render does"

apt-get remove --purge -y -qq larkspur > /dev/null 2>&1 || fail "apt-get could not remove it"
left=()
while read -r path; do
  # Folders the system shares (/usr/bin, /usr/lib/lv2, ...) may stay; the package's own may not.
  if [ -f "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done < /tmp/larkspur-files.txt
for bundle in /usr/lib/lv2/Larkspur.lv2 /usr/lib/vst3/Larkspur.vst3 /usr/share/doc/larkspur; do
  [ -e "$bundle" ] && left+=("$bundle")
done
if [ ${#left[@]} -gt 0 ]; then
  fail "left behind after removal: ${left[*]}"
fi
echo "install-test: installed, listed, read, played in jalv and removed without a trace"
