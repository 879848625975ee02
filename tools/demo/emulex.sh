#!/usr/bin/env bash
# The Emulex executable on a simulated machine, from the repository root:
#
#   bash tools/demo/emulex.sh
#
# Builds fchba-emulex, prepares build/demo/emulex/ as a machine whose
# working folder holds a fake flash kit (tests/fakes/emulex_kit) answering
# its query with two adapters, one due for an upgrade and one current, and
# the sample catalogue tools/demo/emulex-reference.xml. Then it shows a
# self-discovery run with its report and an update run with its console
# output, exit code and log, and the same through the component package
# (tools/demo/package_route.sh, which builds build-release/). Nothing
# outside build/ and build-release/ is touched: the runs
# see the machine's etc/, var/ and sys/ in place of the host's (needs root).
set -euo pipefail
cd "$(dirname "$0")/../.."
repo=$PWD

bash tools/install-missing.sh build e2e
echo "== configuring build/"
cmake --preset portable >/dev/null
echo "== building fchba-emulex"
cmake --build --preset portable --target fchba-emulex -j "$(nproc)" >/dev/null

machine=build/demo/emulex
rm -rf "$machine"
mkdir -p "$machine/work" "$machine/kit/elxflashStandalone/lx"

# The kit archive: the fake script, stored without execute permission as
# the component grants it.
install -m 644 tests/fakes/emulex_kit/elxflash.sh "$machine/kit/elxflashStandalone/lx/elxflash.sh"
echo "demo-kit" > "$machine/kit/elxflashStandalone/lx/kit-label"
(cd "$machine/kit" && zip -q -r -X ../work/elxflashStandalone.zip elxflashStandalone)

cp tools/demo/emulex-reference.xml "$machine/work/reference.xml"
# What the kit's query prints: one line per adapter.
cat > "$machine/work/elxflash-query.txt" <<'LINES'
HBA=LPx-1000 Fibre Channel Adapter, Port=0, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US202A3, Boot Code=UU503A8, Link=up
HBA=LPx-2000 Fibre Channel Adapter, Port=0, PCI ID=F200, VID=10DF, SSID=F2, SVID=10DF, Firmware=US310A2, Boot Code=UU701A1, Link=up
LINES
echo 0 > "$machine/work/elxflash-exit-code"

run() {
  local code=0
  bash tests/harness/fchba-sim "$machine" -- "$repo/build/bin/fchba-emulex" "$@" || code=$?
  echo "-- exit code: $code"
}

echo
echo "== the kit's query output (work/elxflash-query.txt)"
cat "$machine/work/elxflash-query.txt"

echo
echo "== self-discovery run: fchba-emulex /d report.xml"
run /d report.xml
echo "-- the report (work/report.xml):"
cat "$machine/work/report.xml"

echo
echo "== update run: fchba-emulex"
run
echo "-- the kit was called with (work/elxflash-calls.txt):"
cat "$machine/work/elxflash-calls.txt"
echo "-- the log (/var/zrk/Component.log on the machine):"
cat "$machine/var/zrk/Component.log"

bash tools/demo/package_route.sh emulex "$machine" tools/demo/emulex-reference.xml \
  "$machine/work/elxflashStandalone.zip" "$machine/work/elxflash-query.txt" "$machine/work/elxflash-exit-code"
