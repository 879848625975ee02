#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a
# bounded time (default 5 seconds) over its seed corpus and its regression
# inputs, which are replayed first.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]     e.g. tools/fuzz.sh 300 pattern
#
# New inputs the fuzzer finds go to build-fuzz/corpus/<target>/ (the seeds
# in the repository stay as they are); a crashing input is written to
# build-fuzz/artifacts/<target>/ and the script fails. Keep a crash as a
# regression case by copying it to tests/fuzz/regressions/<target>/.
#
# Under CI (CI=true) the mutations follow a fixed seed, so a short run there
# checks for regressions the same way every time; local runs pick a new seed
# each time to keep searching.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-5}
shift || true
all_targets=(pattern catalogue hba_conf emulex_query versions tidy_text pci_lookup os_release report vendor_versions)
targets=("$@")
((${#targets[@]})) || targets=("${all_targets[@]}")

# Longest input per target: enough for every structure the target reads,
# short enough that a backtracking search stays quick.
declare -A max_len=([pattern]=256 [catalogue]=8192 [hba_conf]=4096 [emulex_query]=4096
                    [versions]=512 [tidy_text]=1024 [pci_lookup]=2048 [os_release]=4096 [report]=4096 [vendor_versions]=1024)

bash tools/install-missing.sh fuzz
echo "== building build-fuzz"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

seed_args=()
[[ "${CI:-}" == true ]] && seed_args=(-seed=1)

failed=()
for target in "${targets[@]}"; do
  binary=build-fuzz/bin/${target}_fuzz
  work=build-fuzz/corpus/$target
  artifacts=build-fuzz/artifacts/$target
  mkdir -p "$work" "$artifacts"
  inputs=("$work" "tests/fuzz/corpus/$target")
  [[ -d tests/fuzz/regressions/$target ]] && inputs+=("tests/fuzz/regressions/$target")
  echo "== fuzzing $target for ${seconds}s"
  if ! "$binary" -max_total_time="$seconds" -max_len="${max_len[$target]:-4096}" -timeout=25 \
      -rss_limit_mb=2048 -close_fd_mask=3 -print_final_stats=1 "${seed_args[@]}" \
      -artifact_prefix="$artifacts/" "${inputs[@]}" 2>build-fuzz/$target.log; then
    failed+=("$target")
    tail -n 60 "build-fuzz/$target.log"
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "build-fuzz/$target.log" || true
done

if ((${#failed[@]})); then
  echo "== fuzzing failed: ${failed[*]} (inputs in build-fuzz/artifacts/)"
  exit 1
fi
echo "== fuzzing passed: ${targets[*]}"
