// What the end-to-end tests of the component package share: the vendors'
// packages with stand-in engines, packed by tools/package.sh from this
// build, runs of a package and of the bare executable on simulated machines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/emulex_kit.h"
#include "tests/e2e/qlogic_machine.h"

namespace fchba::testing {

namespace package_fs = std::filesystem;

// A stand-in flash engine: it records, at absolute machine paths (the
// private folder is gone after the run), how it was called, the folder it
// ran in, that folder's mode and files, then exits with `code`.
inline std::string EngineScript(int code) {
  return "#!/bin/sh\n"
         "{ printf '%s' \"$0\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\n'; } >>/var/engine.calls\n"
         "pwd >/var/engine.folder\n"
         "stat -c %a . >/var/engine.folder-mode\n"
         "ls -A | tr '\\n' ' ' >/var/engine.files\n"
         "echo 'engine: flashing'\n"
         "exit " +
         std::to_string(code) + "\n";
}

inline const char kEmulexDue[] =
    "HBA=LPx-1000, PCI ID=F100, VID=10DF, SSID=F1, SVID=10DF, Firmware=US201A11, Boot Code=UU503A8\n";

// One vendor's machine: adapters on the machine, and the files its package
// holds (name and contents) besides the executable and the catalogue.
struct Vendor {
  std::string name;
  std::function<void(SimulatedMachine&)> addAdapters;
  std::string catalogue;
  std::function<std::vector<std::pair<std::string, std::string>>(int engineCode)> files;
};

inline std::vector<Vendor> Vendors() {
  const QLogicAdapter brocadeDue = {"bx-300-0", "BX-300", "BIOS 3.1.0.0 built 2", 0x05, 0x0017, 0x001a, true, 0x1def};
  const std::string brocadeCatalogue =
      "<?xml version=\"1.0\"?>\n<tolvo_fchba_reference>\n  <devices>\n"
      "    <device><type value=\"Firmware\"/><device_id value=\"1def.0017.1def.001A\"/>"
      "<bios value=\"3.2.0.0\"/><duration value=\"300\"/></device>\n  </devices>\n</tolvo_fchba_reference>\n";
  return {
      {"qlogic",
       [](SimulatedMachine& m) {
         AddQLogicAdapters(m, {kDueAdapter, kCurrentAdapter});
       },
       QLogicCatalogue(),
       [](int code) {
         return std::vector<std::pair<std::string, std::string>>{{"orvaqlafwupdate", EngineScript(code)}};
       }},
      {"brocade", [brocadeDue](SimulatedMachine& m) { AddAdapters(m, "bfahbaapi.so", {brocadeDue}); }, brocadeCatalogue,
       [](int code) {
         return std::vector<std::pair<std::string, std::string>>{{"bcu", EngineScript(code)},
                                                                 {"bfa_boot_fw", "a boot image\n"}};
       }},
      {"emulex", [](SimulatedMachine&) {},
       EmulexCatalogue({{"10df.f100.10df.00f1", "LPx-1000", "201A12", "503A8", "120"}}),
       [](int code) {
         SimulatedMachine kitMaker;  // builds the kit archive
         AddEmulexKit(kitMaker);
         return std::vector<std::pair<std::string, std::string>>{
             {"elxflashStandalone.zip", kitMaker.ReadFile("work/elxflashStandalone.zip")},
             {"elxflash-query.txt", kEmulexDue},
             {"elxflash-exit-code", std::to_string(code) + "\n"}};
       }},
  };
}

// The outcome of one run that the package must leave as the bare
// executable does.
struct Outcome {
  RunResult run;
  std::string log;
  std::string report;
};

class Package : public ::testing::Test {
 protected:
  // Packs the vendor's executable of this build with its catalogue and
  // files, signed with the private key at `key` when one is given; returns
  // the package's host path.
  std::string Pack(const Vendor& vendor, int engineCode, const std::string& key = "") {
    const package_fs::path folder = package_fs::path(staging.root()) / ("contents-" + std::to_string(++packages));
    package_fs::create_directories(folder);
    std::vector<std::string> files;
    for (const auto& [name, contents] : vendor.files(engineCode)) {
      std::ofstream(folder / name, std::ios::binary) << contents;
      files.push_back((folder / name).string());
    }
    std::ofstream(folder / "catalogue.xml") << vendor.catalogue;
    const std::string output = (folder / "KT000123.vupak").string();
    std::string command = "FCHBA_RELEASE_DIR='" + std::string(FCHBA_BINARY_DIR) + "' bash '" +
                          SourcePath("tools/package.sh") + "' " + vendor.name + " --catalogue '" +
                          (folder / "catalogue.xml").string() + "' --output '" + output + "'";
    if (!key.empty()) command += " --sign '" + key + "'";
    for (const std::string& file : files) command += " '" + file + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return output;
  }

  // Runs the package from work/caller with TMPDIR set to a folder of its
  // own, which must be empty again afterwards.
  Outcome RunPackage(SimulatedMachine& machine, const std::string& package, const std::vector<std::string>& args,
                     const std::string& reportPath = "") {
    machine.MakeDirectory("work/caller");
    machine.MakeDirectory("work/tmp");
    std::vector<std::string> command = {"-C", "caller", "TMPDIR=" + machine.HostPath("work/tmp"), package};
    command.insert(command.end(), args.begin(), args.end());
    Outcome outcome{machine.Run("/usr/bin/env", command), machine.Log(), ""};
    if (!reportPath.empty()) outcome.report = machine.ReadFile(reportPath);
    EXPECT_TRUE(package_fs::is_empty(machine.HostPath("work/tmp"))) << "the private folder was left behind";
    return outcome;
  }

  // The same run of the bare executable of this build on a twin machine
  // whose working folder holds what the package holds.
  Outcome RunBare(const Vendor& vendor, int engineCode, const std::vector<std::string>& args,
                  const std::string& reportPath = "") {
    SimulatedMachine twin;
    vendor.addAdapters(twin);
    twin.MakeDirectory("work/sub");
    twin.WriteFile("work/reference.xml", vendor.catalogue);
    for (const auto& [name, contents] : vendor.files(engineCode)) twin.WriteFile("work/" + name, contents);
    Outcome outcome{twin.Run("fchba-" + vendor.name, args), twin.Log(), ""};
    if (!reportPath.empty()) outcome.report = twin.ReadFile(reportPath);
    return outcome;
  }

  // The Emulex kit is unpacked into a folder of each run's own, whose
  // name ends in six random characters: those are all two runs may differ in.
  static std::string SameKitFolder(std::string text) {
    static const std::string kPrefix = "fchba-kit-";
    for (size_t at = text.find(kPrefix); at != std::string::npos; at = text.find(kPrefix, at + 1)) {
      if (text.size() - at - kPrefix.size() >= 6) text.replace(at + kPrefix.size(), 6, "XXXXXX");
    }
    return text;
  }

  static void ExpectSame(const Outcome& package, const Outcome& bare) {
    EXPECT_EQ(SameKitFolder(package.run.out), SameKitFolder(bare.run.out));
    EXPECT_EQ(package.run.exit_code, bare.run.exit_code) << package.run.err;
    EXPECT_EQ(SameKitFolder(package.log), SameKitFolder(bare.log));
    EXPECT_EQ(package.report, bare.report);
  }

  // Makes a key pair in the staging folder: NAME.key (private, ECDSA P-256
  // or RSA of 3072 bits) and NAME.pem (public); returns the private key's
  // path. Keys are made for each test, never kept.
  std::string MakeKey(const std::string& name, bool rsa) {
    const std::string key = staging.root() + "/" + name + ".key";
    const std::string command = (rsa ? "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out '" + key + "'"
                                     : "openssl ecparam -genkey -name prime256v1 -noout -out '" + key + "'") +
                                " 2>/dev/null && openssl pkey -in '" + key + "' -pubout -out '" + staging.root() + "/" +
                                name + ".pem'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return key;
  }
  std::string PublicKey(const std::string& name) const { return staging.root() + "/" + name + ".pem"; }

  // Runs a POSIX sh script as root on the machine, in work/, with the words.
  static RunResult RunScript(const SimulatedMachine& machine, const std::string& script,
                             const std::vector<std::string>& words = {}) {
    std::vector<std::string> args = {"-c", script, "sh"};
    args.insert(args.end(), words.begin(), words.end());
    return machine.Run("/bin/sh", args);
  }

  SimulatedMachine staging;  // holds the packages' contents
  int packages = 0;
};

// The vendor with its engine (the first of its files) replaced by `script`.
inline Vendor WithEngine(Vendor vendor, const std::string& script) {
  auto files = vendor.files;
  vendor.files = [files, script](int code) {
    auto result = files(code);
    result.front().second = script;
    return result;
  };
  return vendor;
}

inline const Vendor& VendorNamed(const std::vector<Vendor>& vendors, const std::string& name) {
  for (const Vendor& vendor : vendors) {
    if (vendor.name == name) return vendor;
  }
  throw std::invalid_argument("no vendor " + name);
}

// Flips the lowest bit of the byte at `offset` of the file.
inline void FlipByte(const std::string& path, std::uintmax_t offset) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(static_cast<std::streamoff>(offset));
  char byte = 0;
  file.get(byte);
  file.seekp(static_cast<std::streamoff>(offset));
  file.put(static_cast<char>(byte ^ 0x01));
}

// Replaces the first `from` in the file by `to`, of the same length.
inline void EditInPlace(const std::string& path, const std::string& from, const std::string& to) {
  std::ifstream in(path, std::ios::binary);
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = contents.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  ASSERT_EQ(from.size(), to.size());
  contents.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

}  // namespace fchba::testing
