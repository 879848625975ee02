// Adapter version texts and adapter keys from untrusted libraries and tools:
// the QLogic and Brocade forms of a version, and the QLogic catalogue match.
//
// Input: the version text, a NUL byte, the adapter key, a NUL byte, then
// catalogue device_ids separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "vendors/brocade_component.h"
#include "vendors/qlogic_component.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces = fchba::fuzz::SplitAtNul(data, size, 8);
  std::wstring version = fchba::fuzz::WideFromBytes(pieces[0]);

  QLogicComp::CComponent qlogic("/dev/null");
  qlogic.log.quiet = true;
  std::wstring normalized = qlogic.NormalizeVersion(version);
  // Cut at the first blank, less one "v.": never longer, never a blank.
  if (normalized.size() > version.size() || normalized.find(L' ') != std::wstring::npos) std::abort();

  BrocadeComp::CComponent brocade("/dev/null");
  brocade.log.quiet = true;
  // The last dotted quad in the text, or the text unchanged.
  if (version.find(brocade.NormalizeVersion(version)) == std::wstring::npos) std::abort();

  for (size_t i = 2; i < pieces.size(); ++i) {
    ReferenceDevice device;
    device.device_id = fchba::fuzz::WideFromBytes(pieces[i]);
    qlogic.catalogue.devices.push_back(device);
  }
  int index = qlogic.FindReferenceIndex(fchba::fuzz::WideFromBytes(pieces[1]));
  if (index < -1 || index >= static_cast<int>(qlogic.catalogue.devices.size())) std::abort();
  return 0;
}
