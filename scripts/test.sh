#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the test suite.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

cd "$root/build"
ctest --output-on-failure --parallel "$(nproc 2>/dev/null || echo 2)"
