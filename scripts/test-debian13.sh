#!/usr/bin/env bash
# Builds and tests Larkspur on Debian 13 (trixie, JUCE 8, GCC 14, Ardour 8) in a root made with
# debootstrap, with the same install-deps.sh and test command as on this machine (the sanitizers
# stay on this one). Then renders the bundled example there and compares its bytes with this
# machine's render, installs the .deb there and plays it, and installs it again in a minimal
# Debian 13 root of its own, where it runs as a user (tests/package/minimal-root-test.sh).
# The archive is the Debian mirror of this machine's apt sources (scripts/debian-mirror.sh), or
# $LARKSPUR_DEBIAN_MIRROR. Needs root (debootstrap, chroot, mounts).
# Usage: scripts/test-debian13.sh [root folder] (default build-debian13/; an existing root is
# reused; the minimal root is in build-roots/, see minimal-root-test.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
target="$(realpath -m "${1:-$here/build-debian13}")"

# A machine that cannot make or enter the root (no archive to fetch it from, no right to mount)
# is not a failure of Larkspur: the script says so and exits with 77, which .ci/run reports as a
# stage that could not run. Everything after that fails as any test does.
cannot_run()
{
  echo "test-debian13: CANNOT RUN HERE: $*" >&2
  exit 77
}

if [ "$(id -u)" -ne 0 ]; then
  echo "test-debian13: needs root (debootstrap and chroot)" >&2
  exit 1
fi
if ! command -v debootstrap >/dev/null 2>&1; then
  { apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap; } ||
    cannot_run "debootstrap could not be installed"
fi

if [ ! -x "$target/usr/bin/apt-get" ]; then
  # Only into a new or empty folder (or one a broken debootstrap left): never over anything else.
  if [ -n "$(ls -A "$target" 2>/dev/null)" ] && [ ! -d "$target/debootstrap" ]; then
    echo "test-debian13: $target holds files and is no Debian root; give a new folder" >&2
    exit 1
  fi
  mirror="${LARKSPUR_DEBIAN_MIRROR:-}"
  if [ -z "$mirror" ]; then
    mirror="$("$here/scripts/debian-mirror.sh")" || cannot_run "no Debian archive to make the root from"
  fi
  echo "test-debian13: making a Debian 13 root in $target from $mirror"
  debootstrap --variant=minbase trixie "$target" "$mirror" > "$target.debootstrap.log" 2>&1 ||
    { tail -20 "$target.debootstrap.log" >&2; cannot_run "debootstrap from $mirror failed"; }
fi

mounted=()
cleanup()
{
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
}
trap cleanup EXIT
for fs in proc dev dev/pts dev/shm sys; do
  mkdir -p "$target/$fs"
  mount --bind "/$fs" "$target/$fs" || cannot_run "mounting /$fs in the root is not permitted"
  mounted+=("$target/$fs")
done
cp /etc/resolv.conf "$target/etc/resolv.conf" 2>/dev/null || true

# The sources as this checkout has them, without its builds; a build left in a reused root is
# kept, so that a second run only compiles what changed.
src="$target/src/larkspur"
kept="$target/src/larkspur-build"
rm -rf "$kept"
if [ -d "$src/build" ]; then mv "$src/build" "$kept"; fi
rm -rf "$src"
mkdir -p "$src"
(cd "$here" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$src"
if [ -d "$kept" ]; then mv "$kept" "$src/build"; fi

in_root() { chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  TERM=dumb LANG=C.UTF-8 CI="${CI:-}" /bin/bash -c "$1"; }

echo "test-debian13: the test command, without sanitizers"
in_root "cd /src/larkspur && LARKSPUR_SANITIZERS=0 ./scripts/test.sh"

echo "test-debian13: the bundled example on both releases"
in_root "cd /src/larkspur && build/bin/larkspur-render --config examples/example.args --quiet \
  --out /tmp/example.mid --wav /tmp/example.wav"
"$here/build/bin/larkspur-render" --config "$here/examples/example.args" --quiet \
  --out "$target/tmp/example-here.mid" --wav "$target/tmp/example-here.wav"
cmp "$target/tmp/example.mid" "$target/tmp/example-here.mid"
cmp "$target/tmp/example.wav" "$target/tmp/example-here.wav"
echo "test-debian13: the example renders the same bytes on Debian 12 and 13"

echo "test-debian13: the package, installed and played"
in_root "cd /src/larkspur && ./scripts/check-package.sh build && \
  tests/package/install-test.sh build/larkspur_*.deb"

# The build root has every build and test package: a minimal root shows what the package lacks.
minimal_start=$SECONDS
debs=("$src"/build/larkspur_*.deb)
"$here/tests/package/minimal-root-test.sh" trixie "${debs[0]}" "$target/tmp/example.mid"
echo "test-debian13: the package runs in a minimal Debian 13 root ($((SECONDS - minimal_start)) s)"
