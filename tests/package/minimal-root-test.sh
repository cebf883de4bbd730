#!/usr/bin/env bash
# Installs a Larkspur .deb into a new minimal Debian root (debootstrap --variant=minbase, nothing
# else: no X, no fonts, no JACK) with apt and without its recommended packages, so that only
# what the package declares comes in. Then, as a new user who is not root, it runs the
# standalone app on a display for a few seconds (its window must come up, and it must still
# run when it is sent SIGTERM), renders the bundled example with larkspur-render and draws it
# with larkspur-screenshot (with text: the picture must differ from one drawn with no fonts),
# then installs jalv and JACK and plays the installed plug-in (tests/package/install-test.sh),
# which removes the package and checks that nothing of it is left.
# The display is an Xvfb of this machine, reached through its socket folder bound into the
# root, so that the root gets no X package the .deb does not bring.
# Usage: tests/package/minimal-root-test.sh RELEASE DEB [EXAMPLE.mid]
#   RELEASE  bookworm or trixie (the release the .deb was built on)
#   EXAMPLE.mid  the example as rendered on the build machine: the render must equal it
# Roots are kept in $LARKSPUR_ROOTS_DIR (default build-roots/ of the checkout): the minbase root
# is made once per release and reused, and each run works in a new copy of it, removed at the
# end. The archive is the Debian mirror of this machine's apt sources (scripts/debian-mirror.sh)
# or $LARKSPUR_DEBIAN_MIRROR. Needs root. Exits 77 where no root can be made or entered.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
release="${1:?usage: $0 RELEASE DEB [EXAMPLE.mid]}"
deb="$(realpath "${2:?usage: $0 RELEASE DEB [EXAMPLE.mid]}")"
expected_mid="${3:+$(realpath "$3")}"
roots="$(realpath -m "${LARKSPUR_ROOTS_DIR:-$here/build-roots}")"
base="$roots/$release-minbase"
root="$roots/$release-test"
user=larkspur-user
start=$SECONDS

say() { echo "minimal-root-test ($release, $((SECONDS - start)) s): $*"; }
fail() { echo "minimal-root-test ($release): FAILED: $*" >&2; exit 1; }
cannot_run() { echo "minimal-root-test ($release): CANNOT RUN HERE: $*" >&2; exit 77; }

[ "$(id -u)" -eq 0 ] || fail "needs root (debootstrap, chroot, mounts)"
[ -f "$deb" ] || fail "no package $deb"
if ! command -v debootstrap > /dev/null 2>&1; then
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap; } > /dev/null 2>&1 ||
    cannot_run "debootstrap could not be installed"
fi
for tool in Xvfb xauth; do
  command -v "$tool" > /dev/null 2>&1 || cannot_run "$tool not found (scripts/install-deps.sh test installs it)"
done

# What a run that was killed left mounted in a root of ours is unmounted before the root is
# removed: rm -rf must never reach this machine's /dev, /proc, /sys or X sockets.
unmount_all_under()
{
  local mount_point
  while read -r mount_point; do umount -l "$mount_point" 2> /dev/null || true; done \
    < <(awk -v dir="$1/" 'index($2, dir) == 1 { print $2 }' /proc/mounts | sort -r)
  if awk -v dir="$1/" 'index($2, dir) == 1 { found = 1 } END { exit !found }' /proc/mounts; then
    fail "$1 still has folders of this machine mounted in it; not removing it"
  fi
}

if [ ! -x "$base/usr/bin/apt-get" ]; then
  mirror="${LARKSPUR_DEBIAN_MIRROR:-}"
  if [ -z "$mirror" ]; then
    mirror="$("$here/scripts/debian-mirror.sh")" || cannot_run "no Debian archive to make the root from"
  fi
  say "making a minimal $release root from $mirror"
  mkdir -p "$roots"
  unmount_all_under "$base.new"
  rm -rf "$base.new"
  debootstrap --variant=minbase "$release" "$base.new" "$mirror" > "$base.debootstrap.log" 2>&1 ||
    { tail -20 "$base.debootstrap.log" >&2; cannot_run "debootstrap $release from $mirror failed"; }
  mv "$base.new" "$base"
fi

# A new copy for every run: what one run installed never helps the next.
mounted=()
xvfb_pid=""
app_pid=""
cleanup()
{
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2> /dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2> /dev/null || true; fi
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2> /dev/null || true; done
  # Never remove a root that still has this machine's folders mounted in it.
  if [ "${LARKSPUR_KEEP_ROOT:-0}" = 0 ] && ! grep -qs " $root/" /proc/mounts; then rm -rf "$root"; fi
}
unmount_all_under "$root"
trap cleanup EXIT
rm -rf "$root"
cp -a "$base" "$root"
# The X servers' socket folder, as X makes it, if this machine has none yet.
[ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix
for fs in proc dev dev/pts sys tmp/.X11-unix; do
  mkdir -p "$root/$fs"
  mount --bind "/$fs" "$root/$fs" || cannot_run "mounting /$fs in the root is not permitted"
  mounted+=("$root/$fs")
done
cp /etc/resolv.conf "$root/etc/resolv.conf" 2> /dev/null || true

in_root() { chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/bash -c "$1"; }
# As the new user, with nothing of this shell's environment but the display.
as_user() { chroot --userspec="$ids" "$root" /usr/bin/env -i HOME="/home/$user" USER="$user" \
  PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

# The root is minbase: the X libraries and the fonts come only with the package, or the test
# proves nothing.
for package in libx11-6 fontconfig-config fonts-dejavu-core; do
  if in_root "dpkg-query -W -f='\${Status}' $package 2> /dev/null | grep -q 'ok installed'"; then
    fail "the root already has $package: it is no minimal root"
  fi
done
before="$(in_root "dpkg-query -W -f='\${Package}\n'" | wc -l)"

say "installing $(basename "$deb") without its recommended packages"
cp "$deb" "$root/tmp/larkspur.deb"
in_root "apt-get update -qq && apt-get install -y -qq --no-install-recommends /tmp/larkspur.deb" \
  > "$root.install.log" 2>&1 || { tail -30 "$root.install.log" >&2; fail "apt-get could not install the package"; }
after="$(in_root "dpkg-query -W -f='\${Package}\n'" | wc -l)"
say "installed with $((after - before - 1)) packages it depends on"
in_root "useradd --create-home --shell /bin/sh $user"
home="$root/home/$user"
ids="$(in_root "id -u $user"):$(in_root "id -g $user")"

# This machine's Xvfb on a free display, with a cookie the user reads from its home. Another X
# server may take the same display meanwhile: then the next one is tried.
auth="$home/.Xauthority"
display=90
xvfb_pid=""
while [ -z "$xvfb_pid" ] && [ "$display" -lt 140 ]; do
  if [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; then
    display=$((display + 1))
    continue
  fi
  rm -f "$auth"
  xauth -q -f "$auth" add ":$display" . "$(mcookie 2> /dev/null || od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" 2> /dev/null
  [ -s "$auth" ] || fail "xauth could not write $auth"
  chown "$ids" "$auth"
  Xvfb ":$display" -auth "$auth" -screen 0 1280x1024x24 -nolisten tcp > "$root.xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -S "/tmp/.X11-unix/X$display" ] && break
    kill -0 "$xvfb_pid" 2> /dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$xvfb_pid" 2> /dev/null || [ ! -S "/tmp/.X11-unix/X$display" ]; then
    kill "$xvfb_pid" 2> /dev/null || true
    xvfb_pid=""
    display=$((display + 1))
  fi
done
[ -n "$xvfb_pid" ] || { cat "$root.xvfb.log" >&2; cannot_run "Xvfb did not start on any display from :90 to :139"; }

say "the standalone app on display :$display"
# Not through as_user: the process waited for and signalled must be the app itself.
chroot --userspec="$ids" "$root" /usr/bin/env -i HOME="/home/$user" USER="$user" PATH=/usr/bin:/bin \
  LANG=C.UTF-8 DISPLAY=":$display" XAUTHORITY="/home/$user/.Xauthority" /usr/bin/larkspur > "$root.app.log" 2>&1 &
app_pid=$!
window=""
for _ in $(seq 30); do
  kill -0 "$app_pid" 2> /dev/null || break
  if command -v xdotool > /dev/null 2>&1; then
    window="$(DISPLAY=":$display" XAUTHORITY="$auth" xdotool search --onlyvisible --name '^Larkspur$' 2> /dev/null | head -1)" || true
    [ -n "$window" ] && break
  fi
  sleep 0.5
done
sleep 3
if ! kill -0 "$app_pid" 2> /dev/null; then
  status=0
  wait "$app_pid" || status=$?
  app_pid=""
  tail -20 "$root.app.log" >&2
  fail "larkspur ended by itself with status $status before it was asked to (139: it crashed)"
fi
if command -v xdotool > /dev/null 2>&1 && [ -z "$window" ]; then
  fail "larkspur runs but showed no window named Larkspur"
fi
kill -TERM "$app_pid"
status=0
wait "$app_pid" || status=$?
app_pid=""
case "$status" in
  0|143) say "larkspur ran with its window up and ended on SIGTERM (status $status)" ;;
  *) tail -20 "$root.app.log" >&2; fail "larkspur ended with status $status on SIGTERM" ;;
esac

say "larkspur-render on the bundled example"
example=/usr/share/doc/larkspur/examples/example.args
as_user larkspur-render --config "$example" --quiet --out "/home/$user/example.mid" \
  --wav "/home/$user/example.wav" || fail "larkspur-render failed on $example"
[ "$(head -c 4 "$home/example.mid")" = MThd ] || fail "larkspur-render wrote no MIDI file"
[ "$(head -c 4 "$home/example.wav")" = RIFF ] || fail "larkspur-render wrote no WAV file"
if [ -n "$expected_mid" ]; then
  cmp "$home/example.mid" "$expected_mid" || fail "the example renders other MIDI here than on the build machine"
fi

say "larkspur-screenshot of the bundled example, without a display"
as_user larkspur-screenshot --config "$example" --seconds 3.3 --out "/home/$user/screenshot.png" \
  > "$root.screenshot.log" 2>&1 || { cat "$root.screenshot.log" >&2; fail "larkspur-screenshot failed"; }
[ "$(head -c 4 "$home/screenshot.png" | tail -c 3)" = PNG ] || fail "larkspur-screenshot wrote no PNG"
# The same picture drawn with no font at all: if the two are the same, no text was drawn.
mkdir -p "$home/no-fonts"
if as_user JUCE_FONT_PATH="/home/$user/no-fonts" larkspur-screenshot --config "$example" --seconds 3.3 \
  --out "/home/$user/screenshot-no-fonts.png" > /dev/null 2>&1 &&
  cmp -s "$home/screenshot.png" "$home/screenshot-no-fonts.png"; then
  fail "larkspur-screenshot drew no text: it found no font"
fi
if [ -n "${LARKSPUR_SCREENSHOT_COPY:-}" ]; then cp "$home/screenshot.png" "$LARKSPUR_SCREENSHOT_COPY"; fi

# Last the test hosts, which bring X and GTK libraries of their own: only now that the checks
# that need the root minimal are done. install-test.sh plays the installed plug-in in jalv, as in
# the Debian 13 build root, removes the package and checks that nothing of it is left.
say "installing jalv and JACK"
mkdir -p "$root/opt/larkspur/tests/package" "$root/opt/larkspur/tests/realhost"
cp "$here/tests/package/install-test.sh" "$root/opt/larkspur/tests/package/"
cp "$here/tests/realhost/jalv_transport.py" "$here/tests/realhost/plugin_state.py" \
  "$root/opt/larkspur/tests/realhost/"
in_root "apt-get install -y -qq --no-install-recommends jackd2 jalv lilv-utils python3 python3-jack-client" \
  > "$root.hosts.log" 2>&1 || { tail -30 "$root.hosts.log" >&2; fail "apt-get could not install jalv and JACK"; }
say "jalv plays the installed plug-in; the package is removed"
in_root "/opt/larkspur/tests/package/install-test.sh /tmp/larkspur.deb" ||
  fail "the installed package did not play in jalv or was not removed cleanly"
rm -f "$root".*.log
say "installed in a minimal root, ran as a user (app, render, screenshot with text), played in jalv, removed"
