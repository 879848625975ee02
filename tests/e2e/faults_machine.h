// Shared pieces of the fault tables: a machine with one healthy QLogic
// adapter (the witness, which every run must still find and report) and
// one adapter the fault is aimed at (the victim), the catalogue that lists
// both models, and a reader for the devices of a self-discovery report.
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/fake_machine.h"
#include "tests/support/run_console.h"

namespace fchba::testing {

// The witness: PCI 1077:2532, subsystem 1077:0167, bus 5; boot code 2.00
// against 2.02 in the catalogue, so an upgrade is due.
FakeHbaAdapter WitnessAdapter();
// The victim: PCI 1077:2432, subsystem 1077:0138, bus 7; boot code 1.90,
// current against the catalogue.
FakeHbaAdapter VictimAdapter();

// Report lines for the two adapters as a run that reads them fully lists
// them ("product_id active_version action").
inline const char kWitnessDevice[] = "QX-WITNESS 2.00 upgrade";
inline const char kVictimDevice[] = "QX-VICTIM 1.90 rewrite";

// The catalogue: the witness's device, then the victim's.
std::string FaultCatalogue();

// sysfs functions for both adapters.
void AddFaultSysfs(SimulatedMachine& machine);

// libqlsdm.so listed in /etc/hba.conf serving the witness. It also knows
// the victim for direct loads of its extension, but lists only the witness
// to the HBA API ("count 1"). The lines go to the library's section and to
// the sections of its two adapters.
FakeHbaLibrary WitnessLibrary(const std::vector<std::string>& libraryLines = {},
                              const std::vector<std::string>& witnessLines = {},
                              const std::vector<std::string>& victimCopyLines = {});
// libfakehba.so listed in /etc/hba.conf serving the victim alone; the
// victim's PCI location comes from a direct load of /usr/lib/libqlsdm.so.
FakeHbaLibrary VictimLibrary(const std::vector<std::string>& libraryLines = {},
                             const std::vector<std::string>& victimLines = {});

// The whole healthy machine: the catalogue in work/, both adapters' sysfs
// functions and both libraries without faults.
void AddHealthyFaultMachine(SimulatedMachine& machine);

// One line per device of the report: "product_id active_version action".
std::vector<std::string> ReportDevices(const std::string& reportXml);

// What every run prints first once the catalogue has loaded.
}  // namespace fchba::testing
