#!/usr/bin/env bash
# The demo's package route: packs the vendor's release executable, the
# catalogue and the vendor's files into one self-extracting file with
# tools/package.sh (which builds and audits build-release/ first), then runs
# it on the demo's simulated machine the way an update manager would: a
# self-discovery run started from another folder, then an update run.
#
#   bash tools/demo/package_route.sh VENDOR MACHINE CATALOGUE FILE...
set -euo pipefail
cd "$(dirname "$0")/../.."
vendor=$1 machine=$(realpath "$2") catalogue=$3
shift 3

package=$machine/KT000123.vupak
echo
echo "== the package route: bash tools/package.sh $vendor --catalogue $catalogue --output $package ..."
if ! bash tools/package.sh "$vendor" --catalogue "$catalogue" --output "$package" "$@" \
     >"$machine/package.log" 2>&1; then
  cat "$machine/package.log" >&2
  exit 1
fi
tail -n 3 "$machine/package.log"  # the audit of the release executables

rm -rf "$machine/var/zrk" "$machine/work/caller"
mkdir -p "$machine/work/caller"
run_package() {
  echo "== (in work/caller) ./KT000123.vupak${*:+ $*}"
  local status=0
  tests/harness/fchba-sim "$machine" -- env -C caller "$package" "$@" || status=$?
  echo "-- exit code $status"
}
run_package /d report.xml
echo "-- the report landed in the caller's folder (work/caller/report.xml): $(wc -l <"$machine/work/caller/report.xml") lines"
run_package
echo "-- the log (/var/zrk/Component.log on the machine), as the bare executable leaves it:"
cat "$machine/var/zrk/Component.log"
