#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh"

cd "$root/build"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"

# The unit tests once more with ASan + UBSan, and the threaded ones with TSan, each in a build of
# its own (build-asan/, build-tsan/). LARKSPUR_SANITIZERS=0 skips them.
if [ "${LARKSPUR_SANITIZERS:-1}" != 0 ]; then
  "$root/scripts/sanitize.sh"
fi
