#!/usr/bin/env bash
# Builds what the benchmarks need in a Release build under build-bench/,
# runs them all and prints one table: figure, this program, baseline (or
# target), ratio, with the median of the repetitions and their spread.
#
#   bash bench/run_all.sh [REGEX_REPETITIONS [RUN_REPETITIONS]]   (default 9 and 7)
#
# The whole-run benchmarks use tests/harness/fchba-sim and need root; the
# release benchmark builds build-release/ (tools/release.sh) first. The raw
# results stay in build-bench/bench-regex.json, build-bench/bench-runs.txt
# and build-bench/bench-release.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
regex_repetitions=${1:-9}
run_repetitions=${2:-7}

echo "load before: $(uptime)"
bash tools/install-missing.sh build bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)" --target fchba_bench fchba_measure_run fchba-qlogic \
  fake_hba_libqlsdm fake_hba_libemsdm >/dev/null

./build-bench/bin/fchba_bench --benchmark_repetitions="$regex_repetitions" \
  --benchmark_out=build-bench/bench-regex.json --benchmark_out_format=json >/dev/null 2>&1
bash bench/machine_bench.sh build-bench "$run_repetitions" >build-bench/bench-runs.txt
bash tools/release.sh >/dev/null
bash bench/release_bench.sh build-bench "$run_repetitions" >build-bench/bench-release.txt
echo "load after:  $(uptime)"
echo
python3 bench/table.py build-bench/bench-regex.json build-bench/bench-runs.txt build-bench/bench-release.txt
