#!/usr/bin/env bash
# The tests that run threads must carry ctest's "threaded" label (tests/CMakeLists.txt), or TSan
# runs them only once (scripts/sanitize.sh). Fails when a test starts a thread in its own body
# (std::thread, std::async, a juce::Thread, the preset writer) but the label's filter leaves it
# out, or when an entry of the filter names no test (a test renamed, a suite gone).
# A thread started in a helper that the tests call is not seen here: list such tests by hand.
# Usage: scripts/check-threaded-labels.sh TEST_PROGRAM FILTER SOURCE_FOLDER...
set -euo pipefail
program="$1"
filter="$2"
shift 2

# Suite.Name for each test the program lists: value-parameterised ones without their
# instantiation's prefix and index, as they are written in the sources.
list_tests() # gtest filter
{
  "$program" --gtest_list_tests --gtest_filter="$1" |
    awk '/^[^ ]/ { suite = $1; sub(/^.*\//, "", suite); next }
         /^  /   { name = $1; sub(/\/[0-9]+$/, "", name); print suite name }' | sort -u
}

status=0
labelled="$(list_tests "$filter")"

IFS=':' read -r -a entries <<<"$filter"
for entry in "${entries[@]}"; do
  if [ -z "$(list_tests "$entry")" ]; then
    echo "check-threaded-labels: '$entry' names no test" >&2
    status=1
  fi
done

# Every test whose body (up to its closing brace) names a thread.
threaded="$(awk '
  /^(TEST|TEST_F|TEST_P) \(/ {
    line = $0; sub(/^[A-Z_]+ \(/, "", line); sub(/\).*/, "", line); gsub(/ /, "", line)
    split(line, parts, ","); current = parts[1] "." parts[2]; next
  }
  FNR == 1 || /^[A-Za-z}]/ { current = "" }
  current != "" && /std::thread|std::jthread|std::async|juce::Thread([^:]|$)|ThreadPool|startThread|Thread::launch|PresetSaver/ {
    print current
  }' $(find "$@" -name '*.cpp' | sort) | sort -u)"

while IFS= read -r test; do
  [ -n "$test" ] || continue
  if ! grep -qxF "$test" <<<"$labelled"; then
    echo "check-threaded-labels: $test runs a thread but is not labelled threaded" \
      "(tests/CMakeLists.txt, LARKSPUR_THREADED_TESTS)" >&2
    status=1
  fi
done <<<"$threaded"

[ "$status" -eq 0 ] && echo "check-threaded-labels: every test that starts a thread is labelled threaded"
exit "$status"
