#!/usr/bin/env bash
# Builds the unit tests (LarkspurEngineTests on the engine library alone, and LarkspurTests on the
# plug-in's code; no plug-in formats) with sanitizers and runs them:
#   address  ASan + UBSan + LeakSanitizer in build-asan/, the whole suite;
#   thread   TSan in build-tsan/, the whole suite once, then the tests labelled "threaded" (they
#            run code on more than one thread: tests/CMakeLists.txt) twice more, through ctest;
#   validation  the VST3, the LV2 and the validation suite that hosts them (tests/validation), all
#            with ASan + UBSan in build-asan/. Building the formats instrumented costs a good
#            part of an hour on two cores, so it is not among the defaults.
# Usage: scripts/sanitize.sh [address] [thread] [validation]   (address and thread when none is given)
# Extra gtest arguments can be passed in LARKSPUR_GTEST_ARGS, e.g. --gtest_repeat=3.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
jobs="$(nproc 2>/dev/null || echo 2)"
supp="$root/scripts/sanitizers"

# The clang that install-deps.sh installs for this release (14 on Debian 12, 19 on Debian 13).
clang_version=""
for v in 19 18 17 16 15 14; do
  if command -v "clang-$v" >/dev/null 2>&1; then clang_version="$v"; break; fi
done

kinds=("$@")
if [ ${#kinds[@]} -eq 0 ]; then kinds=(address thread); fi

build() # kind dir c-compiler c++-compiler [targets...] (default both unit-test programs)
{
  local kind="$1" dir="$2" cc="$3" cxx="$4"
  shift 4
  local targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then targets=(LarkspurEngineTests LarkspurTests); fi
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    # -O1 with line tables only: the JUCE modules build several times faster than at -O2 with
    # full debug information, the tests still run at a usable speed, and the reports keep file
    # and line. Test discovery is left to ctest time, so that linking does not run the
    # instrumented binary.
    CC="$cc" CXX="$cxx" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
      -DLARKSPUR_SANITIZE="$kind" -DLARKSPUR_BUILD_BENCHMARKS=OFF \
      -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
  fi
  cmake --build "$dir" --parallel "$jobs" --target "${targets[@]}"
}

asan_environment()
{
  export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
}

status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    address)
      # clang: its UBSan builds the big JUCE module files in a fraction of gcc's time.
      build address build-asan "clang-$clang_version" "clang++-$clang_version"
      echo "sanitize: running the whole suite under ASan + UBSan"
      asan_environment
      (cd build-asan/tests && ./LarkspurEngineTests ${LARKSPUR_GTEST_ARGS:-}) || status=1
      (cd build-asan/tests && ./LarkspurTests ${LARKSPUR_GTEST_ARGS:-}) || status=1
      unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
      ;;
    validation)
      build address build-asan "clang-$clang_version" "clang++-$clang_version" Larkspur_VST3 Larkspur_LV2 LarkspurValidationTests
      echo "sanitize: running the validation suite on the instrumented VST3 and LV2"
      asan_environment
      # One process per test, as ctest runs them (each test crashing alone, each with its own
      # private HOME and X display).
      (cd build-asan && ctest --output-on-failure -L validation) || status=1
      unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
      ;;
    thread)
      # gcc: its TSan runtime is a shared library, so the tests' own operator new and delete
      # (tests/support/AllocationCounter.cpp) replace it; clang's static one defines them too and the
      # link fails.
      build thread build-tsan gcc g++
      # TSan's shadow memory sits at fixed addresses, which a kernel with more address-space
      # randomisation (vm.mmap_rnd_bits=32) can map over; without randomisation it always fits.
      norandom=()
      if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
      # Every test runs under TSan once, so that a test whose threads nobody thought of (a save
      # on the shared preset writer, say) is checked too. The tests labelled threaded run twice
      # more, each round in processes of their own, which meet the threads in other
      # interleavings. ctest lists the label's tests from the instrumented program itself.
      if ! listing="$(cd build-tsan && "${norandom[@]}" ctest -N -L threaded)"; then
        echo "sanitize: ctest cannot list the threaded tests of the TSan build" >&2
        status=1
        continue
      fi
      selected="$(sed -n 's/^Total Tests: \([0-9]*\)$/\1/p' <<<"$listing")"
      if [ "${selected:-0}" -eq 0 ]; then
        echo "sanitize: no test is labelled threaded; was the label dropped?" >&2
        status=1
        continue
      fi
      export TSAN_OPTIONS="second_deadlock_stack=1:history_size=4:suppressions=$supp/tsan.supp"
      echo "sanitize: running the whole suite under TSan, then the $selected tests labelled" \
        "threaded twice more"
      (cd build-tsan/tests && "${norandom[@]}" ./LarkspurTests ${LARKSPUR_GTEST_ARGS:-}) || status=1
      (cd build-tsan && "${norandom[@]}" ctest -L threaded --repeat until-fail:2 \
        --output-on-failure) || status=1
      unset TSAN_OPTIONS
      ;;
    *)
      echo "usage: $0 [address] [thread] [validation]" >&2
      exit 2
      ;;
  esac
done

exit "$status"
