#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (the newest clang installed, ASan and UBSan on everything, the JUCE
# modules included) and runs each over its corpus. New inputs go to build-fuzz/corpus/<target>,
# crashes to build-fuzz/artifacts/; tests/corpus/ is only read (add minimised finds there by hand).
# Usage: fuzz/run.sh [FuzzState] [FuzzPresetReader]   (both when none is given)
# libFuzzer options come from LARKSPUR_FUZZ_ARGS, by default -max_total_time=600.
set -euo pipefail
clang_version=""
for v in 19 18 17 16 15 14; do
  if command -v "clang-$v" >/dev/null 2>&1; then clang_version="$v"; break; fi
done
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs="$(nproc 2>/dev/null || echo 2)"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"

if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC="clang-${clang_version:-14}" CXX="clang++-${clang_version:-14}" cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLARKSPUR_BUILD_FUZZERS=ON -DLARKSPUR_BUILD_TESTS=OFF -DLARKSPUR_BUILD_BENCHMARKS=OFF \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
fi

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=(FuzzState FuzzPresetReader); fi
cmake --build build-fuzz --parallel "$jobs" --target "${targets[@]}"

read -r -a args <<<"${LARKSPUR_FUZZ_ARGS:--max_total_time=600}"
mkdir -p build-fuzz/artifacts
for target in "${targets[@]}"; do
  case "$target" in
    FuzzState) dict=fuzz/xml.dict seeds=tests/corpus/state ;;
    FuzzPresetReader) dict=fuzz/json.dict seeds=tests/corpus/presets ;;
    *) echo "unknown fuzz target $target" >&2; exit 2 ;;
  esac
  mkdir -p "build-fuzz/corpus/$target"
  "build-fuzz/fuzz/$target" -dict="$dict" -artifact_prefix="build-fuzz/artifacts/$target-" \
    "${args[@]}" "build-fuzz/corpus/$target" "$seeds"
done
