#!/usr/bin/env bash
# The whole test suite, or the named stages of it:
#
#   bash tools/test.sh [STAGE...]      no STAGE: every stage, in this order
#
#   format    every tracked C++ file as clang-format (.clang-format) writes it
#   unit      the unit tests of build/ (ctest label unit; no root needed)
#   e2e       the end-to-end tests of build/ on simulated machines and the
#             simulated machine's own tests (labels e2e and harness)
#   release   the release executables built and audited as they ship
#             (tools/release.sh, build-release/), and the release tests of
#             build/: the audit, Debian 11's runtime under every end-to-end
#             test, the package, the manual page, the install
#   fleet     Ansible over SSH to simulated hosts (tests/fleet) and the
#             collection's own tests (tools/fleet-test.sh)
#   asan      every test again under AddressSanitizer and
#             UndefinedBehaviorSanitizer (build-asan/)
#   valgrind  the end-to-end tests of build/ with every executable under
#             valgrind's memcheck
#   fuzz      every fuzz target, its inputs replayed, then a short run
#             (build-fuzz/; tools/fuzz.sh SECONDS runs them longer)
#
# Each stage installs the Debian packages it uses (groups of
# tools/packages.txt) when they are missing and builds what it needs with
# the presets of CMakePresets.json. build/ is the portable test build, like
# the release. The last line counts what ran: "all: N passed, 0 failed";
# a failure stops the run (non-zero exit) where it happens.
set -euo pipefail
cd "$(dirname "$0")/.."

all_stages=(format unit e2e release fleet asan valgrind fuzz)
stages=("$@")
((${#stages[@]})) || stages=("${all_stages[@]}")
for stage in "${stages[@]}"; do
  [[ " ${all_stages[*]} " == *" $stage "* ]] || {
    echo "test.sh: no stage $stage (stages: ${all_stages[*]})" >&2
    exit 2
  }
done
echo "== stages: ${stages[*]}"

jobs=$(nproc)
results=$(mktemp)
trap 'rm -f "$results"' EXIT

# Output kept, so the closing line can count every test run.
counted() {
  "$@" | tee -a "$results"
}

built=()
build() {  # PRESET: configured and built once per run
  local preset=$1
  [[ " ${built[*]} " == *" $preset "* ]] && return
  echo "== building the $preset preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  built+=("$preset")
}

stage_format() {
  bash tools/install-missing.sh format
  echo "== format: C++ files against .clang-format"
  local files
  mapfile -t files < <(git ls-files '*.cc' '*.h')
  clang-format --dry-run --Werror "${files[@]}"
  echo "== format: ${#files[@]} C++ files as .clang-format writes them"
  echo "format: 1 passed, 0 failed" | tee -a "$results"
}

stage_unit() {
  bash tools/install-missing.sh build
  build portable
  echo "== unit tests"
  counted ctest --preset unit -j "$jobs"
}

stage_e2e() {
  bash tools/install-missing.sh build e2e
  build portable
  echo "== end-to-end tests"
  counted ctest --test-dir build -L 'e2e|harness' --output-on-failure -j "$jobs"
}

stage_release() {
  bash tools/install-missing.sh build e2e release
  echo "== release executables (build-release/)"
  bash tools/release.sh
  counted ctest --preset release
  build portable
  echo "== release tests"
  counted ctest --preset release-checks -j "$jobs"
}

stage_fleet() {
  bash tools/install-missing.sh build e2e fleet metrics
  build portable
  echo "== fleet tests: simulated hosts over SSH (tests/fleet)"
  PATH=/usr/bin:$PATH FCHBA_BUILD=$PWD/build PYTHONDONTWRITEBYTECODE=1 counted timeout 1200 \
    /usr/bin/python3 -m pytest -p no:cacheprovider -q tests/fleet
  echo "== fleet collection tests"
  counted bash tools/fleet-test.sh
}

stage_asan() {
  bash tools/install-missing.sh build e2e release
  build asan
  echo "== every test under the sanitizers"
  counted ctest --preset asan -j "$jobs"
}

stage_valgrind() {
  bash tools/install-missing.sh build e2e valgrind
  build portable
  echo "== end-to-end tests under valgrind"
  FCHBA_E2E_WRAPPER="valgrind --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite -q
    --suppressions=$(pwd)/tests/e2e/valgrind.supp" counted ctest --preset e2e -j "$jobs"
}

stage_fuzz() {
  echo "== fuzzing (short runs; tools/fuzz.sh SECONDS runs them longer)"
  counted bash tools/fuzz.sh 5
  counted ctest --preset fuzz -j "$jobs"
}

for stage in "${stages[@]}"; do
  "stage_$stage"
done

# Reached only when every stage passed (set -e): one closing line for all.
passed=$(sed -n 's/^== fuzzing passed: //p' "$results" | wc -w)
while read -r count; do
  passed=$((passed + count))
done < <(sed -n -e 's/.* tests failed out of \([0-9]*\)$/\1/p' -e 's/^\([0-9]*\) passed in .*/\1/p' \
  -e 's/^\(fleet\|format\): \([0-9]*\) passed, 0 failed$/\2/p' "$results")
echo "all: $passed passed, 0 failed"
