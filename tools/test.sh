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
run_suite() {
  local dir=$1; shift
  echo "== configuring $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  echo "== building $dir"
  cmake --build "$dir" -j "$jobs"
  echo "== testing $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DFCHBA_SANITIZE=ON

echo "== end-to-end tests under valgrind"
FCHBA_E2E_WRAPPER="valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite -q
  --suppressions=$(pwd)/tests/e2e/valgrind.supp" \
  ctest --test-dir build -L e2e --output-on-failure -j "$jobs"

echo "== fuzzing (short runs; tools/fuzz.sh SECONDS runs them longer)"
tools/fuzz.sh 5
