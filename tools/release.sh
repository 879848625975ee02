#!/usr/bin/env bash
# Builds the release executables into build-release/bin: fchba-qlogic,
# fchba-emulex and fchba-brocade, optimised, portable (glibc 2.17 and later,
# their own C++ runtime; see tools/release/portable.cmake), each with its
# debug information split off beside it (fchba-qlogic.debug, ...), then
# audits them (tools/release/audit.sh) and fails when one would not run
# everywhere. Install with: cmake --install build-release --prefix DIR
set -euo pipefail
cd "$(dirname "$0")/.."

executables=(fchba-qlogic fchba-emulex fchba-brocade)
# One build at a time: tools/package.sh calls this, possibly from several
# callers at once.
mkdir -p build-release
exec 9>build-release/.release.lock
flock 9
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFCHBA_PORTABLE=ON -DFCHBA_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target "${executables[@]}"
for executable in "${executables[@]}"; do
  file=build-release/bin/$executable
  # A freshly linked executable still holds its debug information.
  if readelf -S -W "$file" | grep -q '\.debug_info'; then
    objcopy --only-keep-debug "$file" "$file.debug"
    objcopy --strip-all --add-gnu-debuglink="$file.debug" "$file"
  fi
done
bash tools/release/audit.sh "${executables[@]/#/build-release/bin/}"
