// Only what its signer made runs: fchba-verify, run before the package as
// an update manager would (`fchba-verify PACKAGE && PACKAGE`), lets a
// package signed by a trusted key run and stops every other with one line
// saying why; and a package swapped for another while it runs changes
// nothing, because the package reads its own file once.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/release/package_fixture.h"

namespace fchba::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const char kKeys[] = "/etc/fchba/keys";

// Verifies the package ($2) with the verifier ($1) and runs it only if it
// passed, as an update manager does.
const char kVerifyThenRun[] = R"(
verifier=$1 package=$2
shift 2
"$verifier" "$package" || exit
exec "$package" "$@"
)";

class SignedPackage : public Package {
 protected:
  // A machine with the vendor's adapters and the trusted public key
  // installed as the keys folder wants it.
  void Trust(SimulatedMachine& machine, const Vendor& vendor, const std::string& trusted) {
    vendor.addAdapters(machine);
    machine.MakeDirectory("/etc/fchba/keys", 0755);
    machine.CopyFile(PublicKey(trusted), "/etc/fchba/keys/trusted.pem", 0644);
  }
};

TEST_F(SignedPackage, TheVerifierLetsOnlyAPackageOfATrustedKeyRun) {
  for (const std::string name : {"qlogic", "brocade"}) {
    SCOPED_TRACE(name);
    const Vendor vendor = VendorNamed(Vendors(), name);
    // Both kinds of key: ECDSA P-256 trusted for one vendor, RSA 3072 for
    // the other.
    const std::string trusted = MakeKey("trusted-" + name, name == "brocade");
    const std::string other = MakeKey("other-" + name, false);
    const std::string signedPackage = Pack(vendor, 0, trusted);
    const std::string unsigned_ = Pack(vendor, 0);
    const std::string otherSigned = Pack(vendor, 0, other);
    const auto size = fs::file_size(signedPackage);
    const std::string keyFile = std::string(kKeys) + "/trusted.pem";

    struct Case {
      std::string what;
      std::string package;                                  // what is verified
      std::function<void(const std::string&)> damage;       // done to a copy of it
      std::function<void(SimulatedMachine&)> machineSetup;  // done to the machine
      std::string environment;                              // before the verifier
      std::string line;                                     // the verifier's complaint, after the package's path
    };
    auto none = [](const std::string&) {};
    auto asIs = [](SimulatedMachine&) {};
    const std::vector<Case> cases = {
        {"signed by the trusted key", signedPackage, none, asIs, "", ""},
        {"unsigned", unsigned_, none, asIs, "", " is not signed"},
        {"signed by another key", otherSigned, none, asIs, "",
         " is signed by no trusted key in /etc/fchba/keys (by another key, or its signature is damaged)"},
        // The header edited as an attacker would, same length: /f forced
        // in place of the caller's options.
        {"the header edited", signedPackage,
         [](const std::string& path) { EditInPlace(path, "\"./$component\" \"$@\"", "\"./$component\" /f  "); }, asIs,
         "", " is damaged (it fails its SHA-256 check)"},
        {"one byte of the payload changed", signedPackage,
         [size](const std::string& path) { FlipByte(path, size / 2); }, asIs, "",
         " is damaged (it fails its SHA-256 check)"},
        {"one byte of the signature changed", signedPackage,
         [size](const std::string& path) { FlipByte(path, size - 64 - 20); }, asIs, "",
         " is signed by no trusted key in /etc/fchba/keys (by another key, or its signature is damaged)"},
        {"cut short", signedPackage, [size](const std::string& path) { fs::resize_file(path, size - 100); }, asIs, "",
         " is damaged (it fails its SHA-256 check)"},
    };
    // Complaints about the machine, not the package: the line names no
    // package.
    const std::vector<Case> machineCases = {
        {"a keys folder others can write", signedPackage, none,
         [](SimulatedMachine& m) { chmod(m.HostPath("/etc/fchba/keys").c_str(), 0777); }, "",
         "the keys folder /etc/fchba/keys is writable by group or others, so it cannot be trusted"},
        {"a key owned by another user", signedPackage, none,
         [](SimulatedMachine& m) {
           ASSERT_EQ(chown(m.HostPath("/etc/fchba/keys/trusted.pem").c_str(), kNobody, kNobody), 0);
         },
         "", "the key /etc/fchba/keys/trusted.pem is not owned by root, so it cannot be trusted"},
        {"no keys", signedPackage, none,
         [](SimulatedMachine& m) { fs::remove(m.HostPath("/etc/fchba/keys/trusted.pem")); }, "",
         "no keys: /etc/fchba/keys holds no trusted key (*.pem)"},
        {"no openssl", signedPackage, none, asIs, "PATH=/nonexistent",
         "no openssl command: signatures cannot be checked (install openssl)"},
    };
    auto check = [&](const Case& c, bool namesPackage) {
      SCOPED_TRACE(c.what);
      const std::string package = c.package + ".checked";
      fs::copy_file(c.package, package, fs::copy_options::overwrite_existing);
      c.damage(package);
      SimulatedMachine machine;
      Trust(machine, vendor, "trusted-" + name);
      c.machineSetup(machine);
      std::vector<std::string> words = {BinaryPath("fchba-verify"), package};
      std::string script = kVerifyThenRun;
      if (!c.environment.empty()) script = c.environment + " exec " + BinaryPath("fchba-verify") + " \"$2\"";
      const RunResult run = RunScript(machine, script, words);
      if (c.line.empty()) {
        EXPECT_EQ(run.exit_code, 1) << run.err;  // the flash succeeded
        EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
                  "fchba-verify: " + package + " is signed by the trusted key " + keyFile + "\n");
        EXPECT_TRUE(machine.Exists("/var/engine.calls"));
        return;
      }
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, "fchba-verify: " + (namesPackage ? package : std::string()) + c.line + "\n");
      EXPECT_FALSE(machine.Exists("/var/engine.calls"));  // neither the engine
      EXPECT_FALSE(machine.Exists("/var/zrk"));           // nor the component ran
    };
    for (const Case& c : cases) check(c, true);
    for (const Case& c : machineCases) check(c, false);
  }
}

// tools/package.sh signs only with keys old hosts verify at today's
// strength, and never packs a private key.
TEST_F(Package, PackingRefusesAWeakKeyAndAPrivateKeyAmongTheFiles) {
  const std::string folder = staging.root();
  ASSERT_EQ(std::system(("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + folder +
                         "/weak.key' 2>/dev/null")
                            .c_str()),
            0);
  const std::string strong = MakeKey("strong", false);
  std::ofstream(folder + "/catalogue.xml") << QLogicCatalogue();
  struct Case {
    std::string what;
    std::string options;
    std::string complaint;
  };
  const Case kCases[] = {
      {"an RSA key of 2048 bits", "--sign '" + folder + "/weak.key'",
       folder + "/weak.key is neither an ECDSA P-256 key nor an RSA key of 3072 bits or more"},
      {"no key at all", "--sign '" + folder + "/catalogue.xml'", folder + "/catalogue.xml is not a PEM private key"},
      {"the signing key among the files", "--sign '" + strong + "' '" + strong + "'", strong + " holds a private key"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string output = folder + "/refused.vupak";
    const std::string command = "FCHBA_RELEASE_DIR='" + std::string(FCHBA_BINARY_DIR) + "' bash '" +
                                SourcePath("tools/package.sh") + "' qlogic --catalogue '" + folder +
                                "/catalogue.xml' --output '" + output + "' " + c.options + " 2>'" + folder +
                                "/complaint'";
    EXPECT_NE(std::system(command.c_str()), 0);
    std::ifstream complaint(folder + "/complaint");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(complaint), {}), "package.sh: " + c.complaint + "\n");
    EXPECT_FALSE(fs::exists(output));
  }
}

TEST_F(Package, AChecksumThatCoversTheHeaderStopsAnEditedHeader) {
  const Vendor vendor = Vendors()[0];
  const std::string package = Pack(vendor, 0);
  EditInPlace(package, "\"./$component\" \"$@\"", "\"./$component\" /f  ");
  SimulatedMachine machine;
  vendor.addAdapters(machine);
  Outcome outcome = RunPackage(machine, package, {"/d", "report.xml"});
  EXPECT_EQ(outcome.run.exit_code, 7);
  EXPECT_EQ(outcome.run.err, package +
                                 ": the package is damaged or was replaced while it started (its contents fail "
                                 "their SHA-256 check); nothing was run\n");
  EXPECT_FALSE(machine.Exists("/var/engine.calls"));
  EXPECT_FALSE(machine.Exists("/var/zrk"));
}

// An unprivileged user who may rename entries of the package's folder puts
// their own package (made with tools/package.sh) in its place right after
// the package was opened for the N-th time: 1 is the kernel's open to start
// it, 2 the shell's open to read the script, 3 the package's own read of
// itself. Between 1 and 2 the shell would read their script: no script run
// by path can help that, which is why a package must never sit in a folder
// others can write. From 2 on, root runs the genuine component or nothing.
TEST_F(Package, ASwapWhileItRunsRunsTheGenuineComponentOrNothing) {
  const char kSwapAndRun[] = R"(
swapper=$1 opens=$2 drop=/var/drop
setpriv --reuid=65534 --regid=65534 --clear-groups \
  "$swapper" "$drop/KT000123.vupak" "$drop/theirs.vupak" "$opens" "$drop/ready" >/var/swapped 2>&1 &
watcher=$!
trap 'kill $watcher 2>/dev/null' EXIT
tries=0
while [ ! -e "$drop/ready" ] && [ $tries -lt 1000 ]; do sleep 0.01; tries=$((tries + 1)); done
TMPDIR=$PWD/tmp "$drop/KT000123.vupak"
status=$?
wait $watcher
exit $status
)";
  for (const std::string name : {"qlogic", "brocade"}) {
    const Vendor vendor = VendorNamed(Vendors(), name);
    const std::string genuine = Pack(vendor, 0);
    const std::string theirs = Pack(WithEngine(vendor, "#!/bin/sh\nid >/var/theirs.ran\nexit 0\n"), 0);
    for (const int opens : {2, 3}) {
      SCOPED_TRACE(name + " swapped after open " + std::to_string(opens));
      SimulatedMachine machine;
      vendor.addAdapters(machine);
      machine.MakeDirectory("work/tmp");
      machine.MakeDirectory("/var/drop", 0755);
      ASSERT_EQ(chown(machine.HostPath("/var/drop").c_str(), kNobody, kNobody), 0);
      machine.CopyFile(genuine, "/var/drop/KT000123.vupak", 0755);
      machine.CopyFile(theirs, "/var/drop/theirs.vupak", 0755);
      ASSERT_EQ(chown(machine.HostPath("/var/drop/theirs.vupak").c_str(), kNobody, kNobody), 0);
      const RunResult run = RunScript(machine, kSwapAndRun, {BinaryPath("fchba-swap-on-open"), std::to_string(opens)});
      EXPECT_EQ(machine.ReadFile("/var/swapped"), "swapped\n");
      EXPECT_FALSE(machine.Exists("/var/theirs.ran")) << "their component ran as root";
      if (machine.Exists("/var/engine.calls")) {
        EXPECT_EQ(run.exit_code, 1) << run.err;
      } else {
        EXPECT_EQ(run.exit_code, 7);
        EXPECT_NE(run.err.find("was replaced while it started"), std::string::npos) << run.err;
        EXPECT_FALSE(machine.Exists("/var/zrk"));
      }
      // After its own read the package never looks at the path again.
      if (opens == 3) {
        EXPECT_TRUE(machine.Exists("/var/engine.calls"));
      }
      EXPECT_TRUE(fs::is_empty(machine.HostPath("work/tmp")));
    }
  }
}

}  // namespace
}  // namespace fchba::testing
