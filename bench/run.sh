#!/usr/bin/env bash
# Builds the benchmarks in a Release build under build-bench/ and runs them,
# reporting the median of five repetitions. Extra arguments go to the
# benchmark binary, e.g. bench/run.sh --benchmark_filter=QueryLine
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DFCHBA_BUILD_BENCH=ON -DFCHBA_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench --target fchba_bench -j "$(nproc)"
./build-bench/bin/fchba_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@" |
  grep -v -e '_mean' -e '_stddev' -e '_cv'
