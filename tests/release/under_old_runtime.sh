#!/usr/bin/env bash
# Runs an end-to-end test executable with every executable of the build
# started by Debian 11's loader and libraries (FCHBA_E2E_WRAPPER).
#   under_old_runtime.sh BUILD_DIR TEST_EXECUTABLE [ARGS...]
set -euo pipefail
build=$1
shift
FCHBA_E2E_WRAPPER=$(bash "$(dirname "$0")/../../tools/release/old_runtime.sh" "$build/old-runtime")
export FCHBA_E2E_WRAPPER
exec "$@"
