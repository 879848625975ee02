// The Emulex kit as the fake platform shows it: the archive in the working
// folder, and what unpacking it into the fake's private folder
// (fchba-kit-FAKE01) yields. Unit tests and fuzz targets script the kit's
// commands by the texts below.
#pragma once

#include <string>

#include "tests/support/fake_platform.h"

namespace fchba::testing {

inline const char kFakeKitUnzip[] = "unzip -qq -o 'elxflashStandalone.zip' -d 'fchba-kit-FAKE01' 2>&1";
inline const char kFakeKitChmod[] = "chmod 755 './fchba-kit-FAKE01/elxflashStandalone/lx/elxflash.sh'";
inline const char kFakeKitQuery[] = "'./fchba-kit-FAKE01/elxflashStandalone/lx/elxflash.sh' /q";
// The script as the flash command starts with it.
inline const char kFakeKitScript[] = "'./fchba-kit-FAKE01/elxflashStandalone/lx/elxflash.sh'";

// The archive, and the kit folder `name` with its script once unpacked.
inline void AddFakeEmulexKit(FakePlatform& platform, const std::string& name = "elxflashStandalone") {
  platform.AddFile("elxflashStandalone.zip", "");
  platform.AddDirectory("fchba-kit-FAKE01/" + name);
  platform.AddFile("fchba-kit-FAKE01/" + name + "/lx/elxflash.sh", "");
}

}  // namespace fchba::testing
