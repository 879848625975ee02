// The flash lock through the package: no other user can hold
// /var/zrk/flash.lock (an old one of mode 0644 is replaced by a root-only
// file), and two flashes of root still exclude each other.
#include <gtest/gtest.h>

#include <string>

#include "tests/release/package_fixture.h"

namespace fchba::testing {
namespace {

TEST_F(Package, AnUnprivilegedHolderOfTheLockStopsNoFlash) {
  // The unprivileged user opens and locks the old 0644 file and keeps it
  // (killed by its PID when the script ends).
  const char kHeldByNobody[] = R"(
package=$1 drop=/var/drop
mkdir -p /var/zrk && : >/var/zrk/flash.lock && chmod 0644 /var/zrk/flash.lock || exit 99
setpriv --reuid=65534 --regid=65534 --clear-groups \
  sh -c 'exec 9</var/zrk/flash.lock && flock -x 9 && : >"$1/held" && exec sleep 600' - "$drop" &
holder=$!
trap 'kill $holder 2>/dev/null' EXIT
tries=0
while [ ! -e "$drop/held" ] && [ $tries -lt 1000 ]; do sleep 0.01; tries=$((tries + 1)); done
[ -e "$drop/held" ] || exit 98
TMPDIR=$PWD/tmp "$package"
status=$?
stat -c '%u %a %F' /var/zrk/flash.lock >/var/lock.after
exit $status
)";
  for (const std::string name : {"qlogic", "brocade"}) {
    SCOPED_TRACE(name);
    const Vendor vendor = VendorNamed(Vendors(), name);
    SimulatedMachine machine;
    vendor.addAdapters(machine);
    machine.MakeDirectory("work/tmp");
    machine.MakeDirectory("/var/drop", 0777);
    const RunResult run = RunScript(machine, kHeldByNobody, {Pack(vendor, 0)});
    EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("Another flash is in progress"), std::string::npos);
    EXPECT_TRUE(machine.Exists("/var/engine.calls"));
    EXPECT_EQ(machine.ReadFile("/var/lock.after"), "0 600 regular empty file\n");
  }
}

TEST_F(Package, TwoFlashesOfRootStillExcludeEachOther) {
  // The first package's engine waits, bounded, for the second run to end.
  const char kEngine[] =
      "#!/bin/sh\n: >/var/engine.started\ntries=0\n"
      "while [ ! -e /var/release ] && [ $tries -lt 3000 ]; do sleep 0.01; tries=$((tries + 1)); done\n"
      "echo ran >>/var/engine.calls\nexit 0\n";
  const char kTwoRuns[] = R"(
package=$1
mkdir -p /var/zrk && : >/var/zrk/flash.lock && chmod 0644 /var/zrk/flash.lock || exit 99
TMPDIR=$PWD/tmp "$package" >/var/first.out 2>&1 &
first=$!
trap 'kill $first 2>/dev/null' EXIT
tries=0
while [ ! -e /var/engine.started ] && [ $tries -lt 3000 ]; do sleep 0.01; tries=$((tries + 1)); done
TMPDIR=$PWD/tmp "$package"
echo "second: $?" >/var/second.status
: >/var/release
wait $first
echo "first: $?" >/var/first.status
)";
  for (const std::string name : {"qlogic", "brocade"}) {
    SCOPED_TRACE(name);
    const Vendor vendor = WithEngine(VendorNamed(Vendors(), name), kEngine);
    SimulatedMachine machine;
    vendor.addAdapters(machine);
    machine.MakeDirectory("work/tmp");
    const RunResult run = RunScript(machine, kTwoRuns, {Pack(vendor, 0)});
    EXPECT_EQ(machine.ReadFile("/var/second.status"), "second: 7\n");
    EXPECT_NE(run.out.find("ERROR! : Another flash is in progress."), std::string::npos) << run.out << run.err;
    EXPECT_EQ(machine.ReadFile("/var/first.status"), "first: 1\n") << machine.ReadFile("/var/first.out");
    EXPECT_EQ(machine.ReadFile("/var/engine.calls"), "ran\n");
  }
}

}  // namespace
}  // namespace fchba::testing
