#!/usr/bin/env bash
# Shows a vendor's executable at work on a simulated machine with two
# adapters, one due for an upgrade and one current:
#
#   bash tools/demo.sh [qlogic|brocade|emulex]     (default: qlogic)
#
# Builds what it needs in build/ (configuring it first if needed), sets up
# the machine under build/demo/<vendor> (fake vendor library, sysfs tree,
# tools/demo/reference.xml and a stand-in flash engine), then runs a
# self-discovery run and an update run through tests/harness/fchba-sim;
# then the same through the component package (tools/demo/package_route.sh,
# which builds build-release/). Nothing outside build/ and build-release/
# is touched. Needs root for the private mount namespace.
set -euo pipefail
cd "$(dirname "$0")/.."

vendor=${1:-qlogic}
case $vendor in
  qlogic) library=libqlsdm.so engine=orvaqlafwupdate ;;
  brocade) library=bfahbaapi.so engine=bcu ;;
  emulex) exec bash tools/demo/emulex.sh ;;
  *)
    echo "usage: bash tools/demo.sh [qlogic|brocade|emulex]" >&2
    exit 2
    ;;
esac
if [[ $(id -u) -ne 0 ]]; then
  echo "tools/demo.sh needs root: the simulated machine lives in a private mount namespace" >&2
  exit 1
fi

program=fchba-$vendor
bash tools/install-missing.sh build e2e release
echo "== building $program and the fake $library in build/ (a first build takes a few minutes)"
mkdir -p build
if ! cmake --preset portable >build/demo-configure.log 2>&1; then
  cat build/demo-configure.log >&2
  exit 1
fi
if ! cmake --build --preset portable -j "$(nproc)" --target "$program" "fake_hba_${library%.so}" >build/demo-build.log 2>&1; then
  cat build/demo-build.log >&2
  exit 1
fi

# --- The simulated machine -----------------------------------------------
machine=build/demo/$vendor
rm -rf "$machine"
mkdir -p "$machine/etc/fchba-fake" "$machine/usr-lib" "$machine/var" "$machine/sys" "$machine/work"
cp "build/lib/$library" "$machine/usr-lib/"
printf '%s\t/usr/lib/%s\n' "${library%.so}" "$library" >"$machine/etc/hba.conf"
cp tools/demo/reference.xml "$machine/work/"
cp "tools/demo/$engine" "$machine/work/"
chmod 644 "$machine/work/$engine"  # as unpacked: the component makes it executable

# add_adapter NAME SERIAL MODEL OPTION-ROM-VERSION BUS VENDOR DEVICE SUBSYSTEM
# The fake library serves the adapter; its PCI function in the sysfs tree
# holds the identifiers that make up the adapter key.
add_adapter() {
  local name=$1 serial=$2 model=$3 rom=$4 bus=$5 vendor=$6 device=$7 subsystem=$8
  cat >>"$machine/etc/fchba-fake/$library.conf" <<CONF
adapter $name
node-wwn 20:00:00:33:44:00:00:$serial
port 21:00:00:33:44:00:00:$serial
model $model
option-rom-version $rom
subsystem 0x$subsystem$vendor
pci 0 $bus 0
CONF
  local folder="$machine/sys/devices/pci0000:00/0000:00:03.0/0000:$bus:00.0"
  mkdir -p "$folder"
  printf '0x%s\n' "$vendor" >"$folder/vendor"
  printf '0x%s\n' "$device" >"$folder/device"
  printf '0x%s\n' "$vendor" >"$folder/subsystem_vendor"
  printf '0x%s\n' "$subsystem" >"$folder/subsystem_device"
  echo "   $name: model $model, boot code \"$rom\", key $vendor.$device.$vendor.$subsystem"
}

echo "== simulated machine in $machine with two adapters"
if [[ $vendor == qlogic ]]; then
  add_adapter qlogic-qx2100-0 01 QX2100 "v.2.00 (x86)" 05 1077 2532 0167  # catalogue offers 2.02
  add_adapter qlogic-qx2200-0 02 QX2200 "1.90" 07 1077 2a10 0139          # catalogue offers 1.90
else
  add_adapter bx-300-0 01 BX-300 "BIOS 3.1.0.0 built 2" 05 1def 0017 001a  # catalogue offers 3.2.0.0
  add_adapter bx-400-0 02 BX-400 "3.2.0.0" 07 1def 0013 0014               # catalogue offers 3.2.0.0
fi

# run ARGS...: runs the component on the machine and shows its exit code.
run() {
  echo "== $program${*:+ $*}"
  local status=0
  tests/harness/fchba-sim "$machine" -- "$PWD/build/bin/$program" "$@" || status=$?
  echo "== exit code $status"
}

run /d report.xml
echo "== the report ($machine/work/report.xml)"
cat "$machine/work/report.xml"
run
echo "== the log ($machine/var/zrk/Component.log), both runs and the engine's output"
cat "$machine/var/zrk/Component.log"

bash tools/demo/package_route.sh "$vendor" "$machine" tools/demo/reference.xml "tools/demo/$engine"
