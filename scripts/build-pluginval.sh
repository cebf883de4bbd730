#!/usr/bin/env bash
# Builds the plug-in validator pluginval from third_party/pluginval into build/pluginval (Release,
# through ccache, against Debian's JUCE). When the binary is there and up to date, the build is a
# no-op that returns in about a second; ninja rebuilds only what changed in its sources or in the
# JUCE headers. Prints the path of the binary on its last line.
#   PLUGINVAL_BUILD_DIR  overrides the build folder (default: build/pluginval)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="$root/third_party/pluginval"
out="${PLUGINVAL_BUILD_DIR:-$root/build/pluginval}"
binary="$out/pluginval_artefacts/Release/pluginval"

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs="$(nproc 2>/dev/null || echo 2)"

mkdir -p "$out"
# Two callers at once (a developer and a test run) would race in the same build folder.
exec 9>"$out/.build.lock"
flock 9

if [ ! -f "$out/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  generator=()
  if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  echo "build-pluginval: configuring $out" >&2
  cmake -S "$src" -B "$out" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >&2
fi

cmake --build "$out" --parallel "$jobs" --target pluginval >&2

if [ ! -x "$binary" ]; then
  echo "build-pluginval: the build finished but $binary is missing" >&2
  exit 1
fi
echo "$binary"
