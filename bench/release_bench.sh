#!/usr/bin/env bash
# Whole runs of the release executable (build-release/, tools/release.sh)
# and of its component package on the simulated machine with 8 adapters
# (bench/make_machine.py), against the bare release executable and the
# sysfs lookup's shell commands alone; the Release build of build-bench/
# runs beside them for comparison. One repetition runs each kind once, in
# turn, so that the machine's load falls on all alike. Prints one line per
# run:
#
#   release adapters=8 kind=release|package|ordinary|pipelines wall_us=.. self_cpu_us=.. children_cpu_us=.. self_max_rss_kib=.. exit=..
#
#   release_bench.sh BENCH_BUILD_DIR REPETITIONS   (needs root, like fchba-sim)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
repetitions=$2
release=$(realpath build-release/bin)
sim=tests/harness/fchba-sim
adapters=8

machine=$build/machines-release/$adapters
python3 bench/make_machine.py "$machine" "$adapters" "$build/lib"
package=$machine/KT000123.vupak
FCHBA_RELEASE_DIR=$(dirname "$release") bash tools/package.sh qlogic \
  --catalogue "$machine/work/reference.xml" --output "$package"
"$sim" "$machine" -- bash "$(realpath bench/sysfs_pipelines.sh)" ../adapters.txt ../pipelines.sh

measure() {  # kind command...
  local kind=$1 line
  shift
  line=$("$sim" "$machine" -- "$build/bin/fchba_measure_run" "$@" 2>&1 >/dev/null | grep '^wall_us=')
  echo "release adapters=$adapters kind=$kind $line"
}

# Once unmeasured, so that every measured run finds the files cached.
"$sim" "$machine" -- "$release/fchba-qlogic" /s /d report.xml >/dev/null 2>&1 || true
"$sim" "$machine" -- "$package" /s /d report.xml >/dev/null 2>&1 || true
for ((i = 0; i < repetitions; ++i)); do
  rm -rf "$machine/var/zrk"
  measure release "$release/fchba-qlogic" /s /d report.xml
  measure package "$package" /s /d report.xml
  measure ordinary "$build/bin/fchba-qlogic" /s /d report.xml
  measure pipelines bash ../pipelines.sh
done
