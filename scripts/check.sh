#!/usr/bin/env bash
# The fast gate a developer runs before a commit: a few minutes on two cores with a warm ccache,
# against the test command's half an hour. It runs
#   1. the layering check and the engine library's boundary probes (the engine's and the core's);
#   2. the engine tests and the plug-in's unit tests (build/, as the test command builds them);
#   3. the plug-in's and the tools' sources compiled as one batch per target (build-onebatch/),
#      so that two files giving the same name to things in their anonymous namespaces fail here,
#      not later when another file order puts them in one batch;
#   4. the sources changed since main (or, with --all, every source) compiled file by file
#      (build-filewise/), so that a batch can never hide a missing include.
# It does not build the plug-in formats, the real-host tests, the validation suite or the
# sanitizer builds: scripts/test.sh runs all of those.
# Usage: scripts/check.sh [--all]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs="$(nproc 2>/dev/null || echo 2)"
every_file=0
if [ "${1:-}" = "--all" ]; then every_file=1; fi

# Configured every time, not only the first: the file-by-file step reads the compile database,
# which must name the sources as they are now (a deleted or added source changes it).
configure() # dir [cmake options...]
{
  local dir="$1"
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
}

step() { echo "check: $*"; }

step "building the unit tests (build/)"
configure build -DLARKSPUR_BUILD_TESTS=ON -DLARKSPUR_BUILD_BENCHMARKS=ON
cmake --build build --parallel "$jobs" --target LarkspurEngineTests LarkspurTests

step "layering and the engine library's boundary"
(cd build && ctest --output-on-failure -R '^(SourceLayering|EngineBoundary\.|CoreBoundary\.)')

step "engine tests"
build/tests/LarkspurEngineTests --gtest_brief=1
step "unit tests"
(cd build/tests && ./LarkspurTests --gtest_brief=1)

# Our library targets only: the test programs keep helpers of the same name in their files'
# anonymous namespaces (each test file is a world of its own) and stay in batches of eight.
step "the plug-in's and the tools' sources as one batch per target (build-onebatch/)"
configure build-onebatch -DLARKSPUR_BUILD_TESTS=OFF -DLARKSPUR_BUILD_BENCHMARKS=OFF \
  -DLARKSPUR_UNITY_BATCH_SIZE=0
cmake --build build-onebatch --parallel "$jobs" --target LarkspurEngineCore Larkspur LarkspurRender

step "sources compiled file by file (build-filewise/)"
configure build-filewise -DLARKSPUR_BUILD_TESTS=ON -DLARKSPUR_BUILD_BENCHMARKS=OFF \
  -DLARKSPUR_UNITY_BUILD=OFF
if [ "$every_file" = 1 ]; then
  changed="$(git ls-files '*.cpp' '*.h')"
else
  base="$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD)"
  changed="$( (git diff --name-only "$base" -- '*.cpp' '*.h'; git ls-files --others --exclude-standard '*.cpp' '*.h') | sort -u)"
fi
# A changed header stands for the source file of its name.
sources="$(sed -n 's/\.h$/.cpp/; /\.cpp$/p' <<<"$changed" | sort -u)"
# compile_commands.json names each source's object file, in whichever target compiles it.
object_files_of='
import json, os, shlex, sys
root, database, wanted = sys.argv[1], sys.argv[2], {os.path.join(sys.argv[1], f) for f in sys.argv[3:]}
for entry in json.load(open(database)):
    if os.path.normpath(os.path.join(entry["directory"], entry["file"])) in wanted:
        words = shlex.split(entry["command"])
        output = os.path.join(entry["directory"], words[words.index("-o") + 1])
        print(os.path.relpath(output, os.path.join(root, "build-filewise")))
'
objects=()
if [ -n "$sources" ]; then
  while IFS= read -r object; do objects+=("$object"); done < <(
    python3 -c "$object_files_of" "$root" build-filewise/compile_commands.json $sources)
fi
if [ ${#objects[@]} -eq 0 ]; then
  echo "check: no changed source file to compile alone"
else
  echo "check: ${#objects[@]} object files"
  ninja -C build-filewise -j "$jobs" "${objects[@]}"
fi

echo "check: passed"
