#!/usr/bin/env bash
# Hosted cost of Larkspur's LV2 as real LV2 hosts run it: a small lilv host (bench/lilv) plays
# Larkspur, two peer LV2 sequencers (QMidiArp's arpeggiator, x42's step sequencer) and two JUCE
# floor plug-ins (bench/floors) side by side, in interleaved repetitions, and then many Larkspur
# instances in one process.
#
# Usage: scripts/run-lilv-bench.sh [--quick] [--callgrind]
#   --quick      3 repetitions and 20 s of audio per run instead of 9 and 60 s
#   --callgrind  also count the instructions of run() per case under valgrind (deterministic)
# BLOCKS="32 64 128" picks the block sizes of the comparison (default 128).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

repetitions=9
seconds=60
callgrind=0
for arg in "$@"; do
  case "$arg" in
    --quick) repetitions=3; seconds=20 ;;
    --callgrind) callgrind=1 ;;
    *) echo "usage: $0 [--quick] [--callgrind]" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"
wanted=(qmidiarp x42-plugins)
[ "$callgrind" -eq 1 ] && wanted+=(valgrind)
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$root/scripts/build.sh" Larkspur_LV2 LarkspurFloors LarkspurLilvBench larkspur-render

# Larkspur's settings reach it as saved states, as a host restores a project.
states="$root/build/bench/lilv-states"
mkdir -p "$states"
render="$root/build/bin/larkspur-render"
"$render" --config "$root/bench/lilv/busy.args" --bars 1 --quiet \
  --out "$states/scratch.mid" --save-state "$states/busy.state"
"$render" --config "$root/bench/lilv/busy.args" --set inBuiltSynth=1 --bars 1 --quiet \
  --out "$states/scratch.mid" --save-state "$states/busy-synth.state"
"$render" --config "$root/examples/example.args" --bars 1 --quiet \
  --out "$states/scratch.mid" --wav "$states/scratch.wav" --save-state "$states/example.state"

bench="$root/build/bench/LarkspurLilvBench"
common=(--states "$states" --repetitions "$repetitions" --seconds "$seconds")

for block in ${BLOCKS:-128}; do
  echo "=== Larkspur against peers and floors, blocks of $block ==="
  "$bench" "${common[@]}" --block "$block"
  echo
done

echo "=== 64 instances in one process, the bundled example, blocks of 128 ==="
"$bench" "${common[@]}" --block 128 --instances 64 --cases larkspur-example,floor-parameters
echo
# Memory in fresh processes, so that one measurement's heap does not hide another's growth; the
# first repetition's report in full, then the growth per added instance of every repetition.
memory_log="$root/build/bench/lilv-memory.txt"
: > "$memory_log"
for r in $(seq "$repetitions"); do
  for c in larkspur-example floor-parameters floor-empty; do
    "$bench" --states "$states" --seconds "$seconds" --block 128 --instances 64 --memory \
      --cases "$c" > "$memory_log.run"
    [ "$r" -eq 1 ] && { cat "$memory_log.run"; echo; }
    sed -n "s/.*growth per added instance[^:]*: \([0-9]*\) KiB.*/$c \1/p" "$memory_log.run" >> "$memory_log"
  done
done
rm -f "$memory_log.run"
python3 - "$memory_log" <<'PY'
import statistics, sys
growth = {}
for line in open(sys.argv[1]):
    case, kib = line.split()
    growth.setdefault(case, []).append(int(kib))
print("Resident memory per added instance (KiB), median (min-max) of %d fresh processes:"
      % max(len(v) for v in growth.values()))
for case, v in growth.items():
    print("  %-20s %6.0f  (%d-%d)" % (case, statistics.median(v), min(v), max(v)))
PY
echo

if [ "$callgrind" -eq 1 ]; then
  echo "=== Instructions of run() per $seconds s of audio (callgrind), blocks of 128 ==="
  out="$root/build/bench/lilv-callgrind"
  mkdir -p "$out"
  for c in floor-empty floor-parameters larkspur-synth-off larkspur-synth-on \
    qmidiarp-arp x42-stepseq; do
    valgrind --tool=callgrind --toggle-collect='*runPluginBlock*' \
      --callgrind-out-file="$out/$c.callgrind" \
      "$bench" --states "$states" --seconds "$seconds" --repetitions 1 --cases "$c" \
      >/dev/null 2>"$out/$c.log"
    printf '  %-20s %s\n' "$c" "$(sed -n 's/.*Collected : //p' "$out/$c.log")"
  done
  echo "  (profiles in $out: callgrind_annotate $out/NAME.callgrind)"
fi
