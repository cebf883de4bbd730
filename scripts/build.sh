#!/usr/bin/env bash
# Configures and builds Larkspur in build/ (Release). Extra arguments are build targets.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs="$(nproc 2>/dev/null || echo 2)"

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi

# LARKSPUR_WITH_TESTS=0 (the quick start) configures without the tests and benchmarks, whose
# packages it does not install; a later full build switches them on in the same folder.
with_tests=ON
if [ "${LARKSPUR_WITH_TESTS:-1}" = 0 ]; then with_tests=OFF; fi
if [ ! -f build/CMakeCache.txt ] ||
  ! grep -q "^LARKSPUR_BUILD_TESTS:BOOL=$with_tests\$" build/CMakeCache.txt; then
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
    -DLARKSPUR_BUILD_TESTS=$with_tests -DLARKSPUR_BUILD_BENCHMARKS=$with_tests
fi

# All targets in one run, so that the build tool keeps both cores busy from one to the next.
targets=()
if [ $# -gt 0 ]; then targets=(--target "$@"); fi
cmake --build build --parallel "$jobs" "${targets[@]}"
