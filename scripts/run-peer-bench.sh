#!/usr/bin/env bash
# Builds the peer benchmark, installs the two peer LV2 plug-ins if missing (qmidiarp and
# x42-plugins) and measures Larkspur's LV2 against them in one run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-deps.sh"
missing=()
for p in qmidiarp x42-plugins; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$root/scripts/build.sh" LarkspurPeerBench
if [ $# -eq 0 ]; then
  set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
fi
"$root/build/bench/LarkspurPeerBench" "$@"
