#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# unit and end-to-end tests in build/, then again under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, the end-to-end tests (label e2e)
# of build/ once more with every executable under valgrind's memcheck, and a
# short run of every fuzz target in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev
          zip unzip clang libclang-rt-14-dev valgrind libpcre2-dev)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "== installing ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

jobs=$(nproc)
results=$(mktemp)
trap 'rm -f "$results"' EXIT

# ctest with its output kept, so the closing line can count every test run.
run_ctest() {
  ctest "$@" --output-on-failure -j "$jobs" | tee -a "$results"
}

run_suite() {
  local dir=$1; shift
  echo "== configuring $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  echo "== building $dir"
  cmake --build "$dir" -j "$jobs"
  echo "== testing $dir"
  run_ctest --test-dir "$dir"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DFCHBA_SANITIZE=ON

echo "== end-to-end tests under valgrind"
export FCHBA_E2E_WRAPPER="valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite -q
  --suppressions=$(pwd)/tests/e2e/valgrind.supp"
run_ctest --test-dir build -L e2e
unset FCHBA_E2E_WRAPPER

echo "== fuzzing (short runs; tools/fuzz.sh SECONDS runs them longer)"
tools/fuzz.sh 5 | tee -a "$results"

# Reached only when every step passed (set -e): one closing line for all.
passed=$(sed -n 's/^== fuzzing passed: //p' "$results" | wc -w)
for count in $(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$results"); do
  passed=$((passed + count))
done
echo "all: $passed passed, 0 failed"
