#!/usr/bin/env bash
# Configures and builds Larkspur in build/ (Release). Extra arguments are build targets.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs="$(nproc 2>/dev/null || echo 2)"

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release
fi

if [ $# -gt 0 ]; then
  for target in "$@"; do
    cmake --build build --parallel "$jobs" --target "$target"
  done
else
  cmake --build build --parallel "$jobs"
fi
