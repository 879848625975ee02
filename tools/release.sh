#!/usr/bin/env bash
# Builds the release executables into build-release/bin (the release
# preset): fchba-qlogic, fchba-emulex and fchba-brocade, optimised, portable
# (glibc 2.17 and later, their own C++ runtime; see tools/release/), each
# stripped right after its link with its debug information split off beside
# it (fchba-qlogic.debug, ...; tools/release/split_debug.cmake), then audits
# them as they ship (tools/release/audit.sh --shipped) and fails when one
# would not run everywhere or is not stripped and linked to its debug file.
# The package verifier fchba-verify is copied beside them.
# Install with: cmake --install build-release --prefix DIR
set -euo pipefail
cd "$(dirname "$0")/.."

executables=(fchba-qlogic fchba-emulex fchba-brocade)
bash tools/install-missing.sh build release
# One build at a time: tools/package.sh calls this, possibly from several
# callers at once.
mkdir -p build-release
exec 9>build-release/.release.lock
flock 9
cmake --preset release >/dev/null
# The package verifier (a script) beside them: build-release/bin/fchba-verify.
cmake --build --preset release -j "$(nproc)" --target "${executables[@]}" fchba-verify
bash tools/release/audit.sh --shipped "${executables[@]/#/build-release/bin/}"
