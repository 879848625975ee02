#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite:
# the release executables in build-release/ (tools/release.sh builds and
# audits them); unit, end-to-end and release tests in build/, a portable
# build like the release (its release tests fetch Debian 11's runtime and
# run every end-to-end test under it), then again under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/, the end-to-end tests (label e2e)
# of build/ once more with every executable under valgrind's memcheck, and a
# short run of every fuzz target in build-fuzz/. The fleet tests (Ansible
# over SSH to simulated hosts, and the collection's own tests) run once,
# against build/.
set -euo pipefail
cd "$(dirname "$0")/.."

# util-linux (nsenter) and bsdutils (script): overlapping runs on one
# simulated machine and a pseudo-terminal in the flash safety tests;
# man-db and groff-base: the manual page's check; binutils: the audit.
bash tools/install-missing.sh cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libxml2-dev \
  zip unzip clang libclang-rt-14-dev valgrind libpcre2-dev util-linux bsdutils man-db groff-base binutils
# The fleet's tools, without Debian's recommended extras (the whole
# community collection set would come with ansible-core).
bash tools/install-missing.sh --no-install-recommends openssh-server ansible-core python3-pytest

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

echo "== building and auditing the release executables in build-release"
bash tools/release.sh
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFCHBA_PORTABLE=ON

echo "== fleet tests: simulated hosts over SSH (tests/fleet)"
PATH=/usr/bin:$PATH FCHBA_BUILD=$PWD/build PYTHONDONTWRITEBYTECODE=1 timeout 1200 \
  /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/fleet | tee -a "$results"
echo "== fleet collection tests"
bash tools/fleet-test.sh | tee -a "$results"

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
for count in $(sed -n 's/^\([0-9]*\) passed in .*/\1/p' "$results"); do
  passed=$((passed + count))
done
for count in $(sed -n 's/^fleet: \([0-9]*\) passed, 0 failed$/\1/p' "$results"); do
  passed=$((passed + count))
done
for count in $(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$results"); do
  passed=$((passed + count))
done
echo "all: $passed passed, 0 failed"
