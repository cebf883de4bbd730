#!/usr/bin/env bash
# Installs the Debian packages Larkspur needs, for the Debian release this machine runs.
#   install-deps.sh build   what building the plug-ins and the tools needs (the quick start)
#   install-deps.sh test    that, and the test hosts, the sanitizer toolchain and fonts (default)
# Idempotent: only packages that are missing are installed, so on a ready machine it returns in
# a second.
set -euo pipefail

set_name="${1:-test}"
case "$set_name" in
  build|test) ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

# The release decides the versions of the toolchain and of the headless Ardour.
release="unknown"
if [ -r /etc/os-release ]; then
  # shellcheck disable=SC1091
  release="$(. /etc/os-release && echo "${ID:-}-${VERSION_ID:-${VERSION_CODENAME:-}}")"
fi
case "$release" in
  debian-12|debian-bookworm) clang_version=14 release_test_packages=() ;;
  # JACK's example clients (jack_wait) have a package of their own since Debian 13.
  debian-13|debian-trixie) clang_version=19 release_test_packages=(jack-example-tools) ;;
  *)
    echo "install-deps: this is \"$release\"; Larkspur's scripts know Debian 12 (bookworm) and" \
         "Debian 13 (trixie). Install the packages listed in $0 by hand." >&2
    exit 1
    ;;
esac

BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache git
  juce-modules-source lv2-dev liblilv-dev python3
  libasound2-dev libjack-jackd2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev
  libxrandr-dev libxcursor-dev libgl-dev libcurl4-gnutls-dev
)

TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  "clang-$clang_version" "libclang-rt-$clang_version-dev"
  sordi lilv-utils xvfb xauth fonts-dejavu-core lintian openbox xdotool x11-apps imagemagick
  jackd2 jalv python3-jack-client
  ardour "${release_test_packages[@]}"
)

packages=("${BUILD_PACKAGES[@]}")
if [ "$set_name" = test ]; then packages+=("${TEST_PACKAGES[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all $set_name packages present ($release)"
  exit 0
fi

echo "install-deps: installing ${missing[*]} ($release)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
