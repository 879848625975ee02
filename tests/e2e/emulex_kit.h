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
  std::string script = "lx/elxflash.sh";      // where the script lies in it
  std::string scriptText = "";                // its text; empty: the fake kit script
  std::vector<std::string> moreFolders = {};  // further top folders, each a copy of the first
};

// Builds the kit archive and puts it into the working folder, replacing an
// archive of the same name. The script is stored without execute
// permission, as the component has to grant it.
inline void AddEmulexKit(SimulatedMachine& machine, const EmulexKit& kit = {}) {
  namespace fs = std::filesystem;
  const fs::path stage = fs::path(machine.root()) / ("kit-stage-" + kit.label);
  fs::remove_all(stage);
  const fs::path script = stage / kit.folder / kit.script;
  fs::create_directories(script.parent_path());
  if (kit.scriptText.empty()) {
    fs::copy_file(SourcePath("tests/fakes/emulex_kit/elxflash.sh"), script);
  } else {
    std::FILE* text = std::fopen(script.c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs(kit.scriptText.c_str(), text);
    std::fclose(text);
  }
  fs::permissions(script, fs::perms(0644));
  machine.WriteFile("work/" + kit.zipName, "");
  const std::string zip = machine.HostPath("work/" + kit.zipName);
  fs::remove(zip);
  {
    std::FILE* label = std::fopen((script.parent_path() / "kit-label").c_str(), "w");
    ASSERT_NE(label, nullptr);
    std::fputs((kit.label + "\n").c_str(), label);
    std::fclose(label);
  }
  std::string folders = "'" + kit.folder + "'";
  for (const std::string& more : kit.moreFolders) {
    fs::copy(stage / kit.folder, stage / more, fs::copy_options::recursive);
    folders += " '" + more + "'";
  }
  const std::string command = "cd '" + stage.string() + "' && zip -q -r -X '" + zip + "' " + folders;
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

// The path the kit's script was last run by ("" when never) and its
// permissions then ("755").
inline std::string EmulexScriptPath(const SimulatedMachine& machine) {
  if (!machine.Exists("work/elxflash-script.txt")) return "";
  std::string text = machine.ReadFile("work/elxflash-script.txt");
  return text.substr(0, text.find('\n'));
}
inline std::string EmulexScriptMode(const SimulatedMachine& machine) {
  std::string text = machine.Exists("work/elxflash-script.txt") ? machine.ReadFile("work/elxflash-script.txt") : "";
  size_t first = text.find('\n');
  return first == std::string::npos ? "" : text.substr(first + 1, text.find('\n', first + 1) - first - 1);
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
