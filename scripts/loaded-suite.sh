#!/usr/bin/env bash
# Runs the whole test suite of a build directory RUNS times while `stress` keeps every core
# busy, and prints one line per run and a total. Shows that no test depends on time:
#
#   scripts/loaded-suite.sh [BUILD_DIR [RUNS]]        (default build, 5)
#
# A ThreadSanitizer build first: VORLIX_BUILD_DIR=build-tsan VORLIX_BUILD_TYPE=Debug
# VORLIX_CMAKE_ARGS=-DVORLIX_SANITIZE=thread scripts/setup.sh; then scripts/loaded-suite.sh
# build-tsan. Exits 1 when any run had a failure.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build=$(cd "${1:-$here/build}" && pwd)
runs=${2:-5}
jobs=$(nproc)
logs=$build/loaded-runs
mkdir -p "$logs"

command -v stress >/dev/null || {
  echo "stress is missing: run scripts/setup.sh" >&2
  exit 2
}
stress --cpu "$jobs" --io 2 --vm 2 --vm-bytes 128M >/dev/null 2>&1 &
stress_pid=$!
trap 'kill "$stress_pid" 2>/dev/null || true; wait "$stress_pid" 2>/dev/null || true' EXIT

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
failed_runs=0
for ((run = 1; run <= runs; run++)); do
  log=$logs/run-$run.log
  start=$(date +%s)
  status=0
  (cd "$build" && ctest -j"$jobs" --timeout 300 --output-on-failure >"$log" 2>&1) || status=$?
  summary=$(grep -E 'tests passed|tests failed' "$log" | tail -n 1)
  echo "run $run: ${summary:-no summary, exit $status} ($(($(date +%s) - start)) s, load $(cut -d' ' -f1 /proc/loadavg))"
  if ((status != 0)); then
    failed_runs=$((failed_runs + 1))
    grep -E '^\s+[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess aborted|Exception)' "$log" || true
  fi
done
echo "$runs runs under load, $failed_runs with failures (logs: $logs)"
((failed_runs == 0))
