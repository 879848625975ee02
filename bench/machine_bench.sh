#!/usr/bin/env bash
# Whole runs of fchba-qlogic on simulated machines with 1, 8 and 64
# adapters, each followed by the baseline: the sysfs lookup's shell commands
# alone for the same adapters, written out beforehand by sysfs_pipelines.sh
# and run by bash one after the other, each through sh. Prints one line per run:
#
#   machine adapters=N kind=run|pipelines wall_us=.. self_cpu_us=.. children_cpu_us=.. self_max_rss_kib=.. exit=..
#
#   machine_bench.sh BUILD_DIR REPETITIONS   (needs root, like fchba-sim)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
repetitions=$2
sim=tests/harness/fchba-sim
bench=$(realpath bench)

measure() {  # adapters kind machine command...
  local adapters=$1 kind=$2 machine=$3
  shift 3
  local line
  line=$("$sim" "$machine" -- "$build/bin/fchba_measure_run" "$@" 2>&1 >/dev/null | grep '^wall_us=')
  echo "machine adapters=$adapters kind=$kind $line"
}

for adapters in 1 8 64; do
  machine=$build/machines/$adapters
  python3 bench/make_machine.py "$machine" "$adapters" "$build/lib"
  # Once unmeasured, so that every measured run finds the files cached.
  "$sim" "$machine" -- "$build/bin/fchba-qlogic" /s /d report.xml >/dev/null 2>&1 || true
  "$sim" "$machine" -- bash "$bench/sysfs_pipelines.sh" ../adapters.txt ../pipelines.sh
  for ((i = 0; i < repetitions; ++i)); do
    rm -rf "$machine/var/zrk" "$machine/work/report.xml"
    measure "$adapters" run "$machine" "$build/bin/fchba-qlogic" /s /d report.xml
    measure "$adapters" pipelines "$machine" bash ../pipelines.sh
  done
done
