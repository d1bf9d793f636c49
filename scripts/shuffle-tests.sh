#!/usr/bin/env bash
# Runs every unit test program with its tests in shuffled order, once for each seed, each run a
# process of its own and several side by side, and names the program, the seed and the failed
# tests of every run that failed. The default test run tries seeds 1 to 3 (the *_shuffled
# tests); this tries more, 1 to 20 unless seeds are given.
#
#   scripts/shuffle-tests.sh [--build DIR] [--jobs N] [SEED...]
#
# The build (build/ unless --build names another) must be there: the programs are those it
# lists in tests/unit_programs.txt. A failed run is repeated with the command it prints.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
jobs="$(nproc 2>/dev/null || echo 4)"
[ "$jobs" -gt 8 ] && jobs=8
seeds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -h | --help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "shuffle-tests.sh: unknown option $1" >&2; exit 2 ;;
    *) seeds+=("$1"); shift ;;
  esac
done
[ ${#seeds[@]} -gt 0 ] || seeds=($(seq 1 20))
for seed in "${seeds[@]}"; do
  case "$seed" in
    '' | *[!0-9]*) echo "shuffle-tests.sh: a seed is a whole number from 1 to 99999, not $seed" >&2; exit 2 ;;
  esac
done
list="$build/tests/unit_programs.txt"
if [ ! -f "$list" ]; then
  echo "shuffle-tests.sh: no $list; build first (cmake --preset default && cmake --build --preset default)" >&2
  exit 2
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# One line per run: the program, then the seed.
while read -r program; do
  [ -n "$program" ] || continue
  for seed in "${seeds[@]}"; do printf '%s %s\n' "$program" "$seed"; done
done <"$list" >"$out/runs"
runs=$(wc -l <"$out/runs")

# Each run leaves its output in a file of its own, and a mark when it failed.
export SHUFFLE_OUT="$out"
xargs -P "$jobs" -L 1 sh -c '
  log="$SHUFFLE_OUT/$(basename "$1").$2"
  "$1" --gtest_shuffle --gtest_random_seed="$2" >"$log" 2>&1 || touch "$log.failed"
' run <"$out/runs"

failed=0
while read -r program seed; do
  log="$out/$(basename "$program").$seed"
  [ -f "$log.failed" ] || continue
  failed=$((failed + 1))
  echo "FAILED: $program --gtest_shuffle --gtest_random_seed=$seed"
  grep -E '^\[  FAILED  \] [^ ]+\.[^ ]+' "$log" | sed 's/ ([0-9]* ms)$//' | sort -u | sed 's/^\[  FAILED  \]/   /'
  grep -q 'FAILED  \]' "$log" || tail -n 5 "$log" | sed 's/^/    /'
done <"$out/runs"
echo "$((runs - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
