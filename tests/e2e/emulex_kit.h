// Simulated machines for the Emulex executable: a fake flash kit archive
// (built with zip around tests/fakes/emulex_kit/elxflash.sh), the lines its
// query prints, the exit code of its update, what it was called with, and
// a catalogue.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/simulated_machine.h"

namespace fchba::testing {

struct EmulexKit {
  std::string label = "kit-1";  // recorded with every call of its script
  std::string zipName = "elxflashStandalone.zip";
  std::string folder = "elxflashStandalone";  // top folder inside the archive
};

// Builds the kit archive and puts it into the working folder, replacing an
// archive of the same name. The script is stored without execute
// permission, as the component has to grant it.
inline void AddEmulexKit(SimulatedMachine& machine, const EmulexKit& kit = {}) {
  namespace fs = std::filesystem;
  const fs::path stage = fs::path(machine.root()) / ("kit-stage-" + kit.label);
  fs::remove_all(stage);
  fs::create_directories(stage / kit.folder / "lx");
  fs::copy_file(SourcePath("tests/fakes/emulex_kit/elxflash.sh"), stage / kit.folder / "lx" / "elxflash.sh");
  fs::permissions(stage / kit.folder / "lx" / "elxflash.sh", fs::perms(0644));
  machine.WriteFile("work/" + kit.zipName, "");
  const std::string zip = machine.HostPath("work/" + kit.zipName);
  fs::remove(zip);
  {
    std::FILE* label = std::fopen((stage / kit.folder / "lx" / "kit-label").c_str(), "w");
    ASSERT_NE(label, nullptr);
    std::fputs((kit.label + "\n").c_str(), label);
    std::fclose(label);
  }
  const std::string command =
      "cd '" + stage.string() + "' && zip -q -r -X '" + zip + "' '" + kit.folder + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The bytes the kit's script prints for /q.
inline void SetEmulexQuery(SimulatedMachine& machine, const std::string& output) {
  machine.WriteFile("work/elxflash-query.txt", output);
}

// The exit code of the script's update ("kill": it kills itself).
inline void SetEmulexExitCode(SimulatedMachine& machine, const std::string& code) {
  machine.WriteFile("work/elxflash-exit-code", code + "\n");
}

// One line per call of the script: "kit-1 [/q]", "kit-1 [/update]".
inline std::string EmulexCalls(const SimulatedMachine& machine) {
  return machine.Exists("work/elxflash-calls.txt") ? machine.ReadFile("work/elxflash-calls.txt") : "";
}

struct EmulexCatalogueDevice {
  std::string deviceId;
  std::string model;
  std::string firmware;
  std::string bios;
  std::string duration = "90";
};

inline std::string EmulexCatalogue(const std::vector<EmulexCatalogueDevice>& devices) {
  std::string xml = "<?xml version=\"1.0\"?>\n<tolvo_fchba_reference>\n  <devices>\n";
  for (const EmulexCatalogueDevice& device : devices) {
    xml += "    <device>\n      <type value=\"Firmware\"/>\n";
    xml += "      <device_id value=\"" + device.deviceId + "\"/>\n";
    xml += "      <model value=\"" + device.model + "\"/>\n";
    xml += "      <firmware value=\"" + device.firmware + "\"/>\n";
    xml += "      <bios value=\"" + device.bios + "\"/>\n";
    xml += "      <duration value=\"" + device.duration + "\"/>\n    </device>\n";
  }
  return xml + "  </devices>\n</tolvo_fchba_reference>\n";
}

}  // namespace fchba::testing
