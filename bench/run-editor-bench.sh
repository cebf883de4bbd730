#!/usr/bin/env bash
# Builds and runs the editor CPU benchmark with an X display (a private Xvfb when there is none).
# Arguments go to the benchmark, e.g. --mode idle --runs 5 --seconds 10.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
flock /tmp/larkspur-build.lock ./scripts/build.sh LarkspurEditorBench
exec "$root/scripts/with-display.sh" "$root/build/bench/LarkspurEditorBench" "$@"
