#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) and runs each for a while; outside the
# default test run. Usage: scripts/fuzz.sh [--parallel] [seconds per target, default 600] [target...]
# Every target by default; --parallel runs them side by side, one process each (otherwise one
# after another). The corpus of each target is kept in build-fuzz/corpus/<target> (seeded from
# fuzz/seeds/<target>); crashes land in build-fuzz/artifacts/<target>/, the log of a run in
# build-fuzz/logs/<target>.log. Ends with the executions and coverage of each target. Inputs
# grow up to FUZZ_MAX_LEN bytes (256 KiB by default: deep nesting and long lines need room;
# libFuzzer's own default stops at 4 KiB).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
parallel=0
if [ "${1:-}" = "--parallel" ]; then
  parallel=1
  shift
fi
seconds="${1:-600}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$root"/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cd "$root"  # presets are read from the source directory
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" --parallel "${BUILD_JOBS:-4}"
mkdir -p "$root/build-fuzz/logs"

run_target() {
  local target="$1"
  local corpus="$root/build-fuzz/corpus/$target"
  local artifacts="$root/build-fuzz/artifacts/$target/"
  mkdir -p "$corpus" "$artifacts"
  local seeds=()
  [ -d "$root/fuzz/seeds/$target" ] && seeds=("$root/fuzz/seeds/$target")
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$root/build-fuzz/fuzz/$target" -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-262144}" \
    -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}"
}

status=0
declare -A pids
for target in "${targets[@]}"; do
  echo "== $target for ${seconds}s"
  log="$root/build-fuzz/logs/$target.log"
  if [ $parallel -eq 1 ]; then
    run_target "$target" >"$log" 2>&1 &
    pids[$target]=$!
  else
    run_target "$target" 2>&1 | tee "$log" || status=1
  fi
done
for target in "${!pids[@]}"; do
  wait "${pids[$target]}" || { echo "!! $target failed: see build-fuzz/logs/$target.log"; status=1; }
done

echo "== summary (target, executions, coverage, features, corpus)"
for target in "${targets[@]}"; do
  log="$root/build-fuzz/logs/$target.log"
  # A run that stopped on a finding has no DONE line: its last status line stands in.
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+(DONE|NEW|REDUCE|pulse)' "$log" | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$done_line")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$done_line")
  corp=$(sed -n 's/.*corp: \([0-9]*\/[0-9A-Za-z]*\).*/\1/p' <<<"$done_line")
  printf '%-14s %12s runs  cov %6s  ft %6s  corpus %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
done
exit $status
