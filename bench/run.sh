#!/usr/bin/env bash
# The regular-expression benchmarks alone, in the Release build under
# build-bench/, with the median of five repetitions. Extra arguments go to
# the benchmark binary, e.g. bench/run.sh --benchmark_filter=QueryLine
# (bench/run_all.sh runs every benchmark and prints the summary table.)
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-missing.sh build bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target fchba_bench -j "$(nproc)"
./build-bench/bin/fchba_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@" |
  grep -v -e '_mean' -e '_stddev' -e '_cv'
