// Where the package unpacks and what it leaves: a private folder that
// allows execution (falling back to /var/lib/fchba where $TMPDIR or /tmp is
// mounted noexec, or exit 7 with the way out), an absolute one for a
// relative TMPDIR, the caller's folder taken exactly, and private folders of
// killed packages removed by the next run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/release/package_fixture.h"

namespace fchba::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

std::string WithoutLastNewline(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST_F(Package, WhereTheTemporaryFolderIsNoexecItRunsFromVarLibFchba) {
  // The package sits in /var/pkg: a tmpfs over /tmp hides the staging
  // folder. What is left on the noexec file system is listed before it goes.
  const char kNoexecRun[] = R"(
mountpoint=$1 package=$2
shift 2
mount -t tmpfs -o noexec,mode=1777 fchba-noexec "$mountpoint" || exit 99
"$package" "$@"
status=$?
ls -A "$mountpoint" >/var/noexec.left
exit $status
)";
  for (const std::string name : {"qlogic", "brocade"}) {
    const Vendor vendor = VendorNamed(Vendors(), name);
    const std::string package = Pack(vendor, 0);
    struct Case {
      std::string what;
      std::string mountpoint;  // mounted noexec
      std::string tmpdir;      // TMPDIR, or unset when empty
    };
    for (const Case& c : {Case{"TMPDIR noexec", "tmp", "tmp"}, Case{"/tmp noexec", "/tmp", ""}}) {
      SCOPED_TRACE(name + ": " + c.what);
      SimulatedMachine machine;
      vendor.addAdapters(machine);
      machine.MakeDirectory("work/tmp");
      machine.CopyFile(package, "/var/pkg/KT000123.vupak", 0755);
      std::vector<std::string> words = {c.mountpoint, "/usr/bin/env", "-u", "TMPDIR"};
      if (!c.tmpdir.empty()) words.push_back("TMPDIR=" + machine.HostPath("work/" + c.tmpdir));
      words.push_back("/var/pkg/KT000123.vupak");
      const RunResult run = RunScript(machine, kNoexecRun, words);
      EXPECT_EQ(run.exit_code, 1) << run.err;
      EXPECT_EQ(run.err, "");
      std::string folder = WithoutLastNewline(machine.ReadFile("/var/engine.folder"));
      EXPECT_EQ(fs::path(folder).parent_path(), "/var/lib/fchba");
      EXPECT_EQ(machine.ReadFile("/var/engine.folder-mode"), "700\n");
      struct stat fallback;
      ASSERT_EQ(lstat(machine.HostPath("/var/lib/fchba").c_str(), &fallback), 0);
      EXPECT_TRUE(S_ISDIR(fallback.st_mode));
      EXPECT_EQ(fallback.st_mode & 07777, 0700u);
      EXPECT_EQ(fallback.st_uid, 0u);
      EXPECT_TRUE(fs::is_empty(machine.HostPath("/var/lib/fchba")));
      EXPECT_EQ(machine.ReadFile("/var/noexec.left"), "");
    }
  }
}

TEST_F(Package, WithoutAFolderThatAllowsExecutionItRunsNothingAndNamesTheWayOut) {
  const Vendor vendor = Vendors()[0];
  const std::string package = Pack(vendor, 0);
  struct Case {
    std::string what;
    std::function<void(SimulatedMachine&)> fallback;  // what sits at /var/lib/fchba
  };
  const Case kCases[] = {
      {"others may write it", [](SimulatedMachine& m) { m.MakeDirectory("/var/lib/fchba", 0777); }},
      {"another user owns it",
       [](SimulatedMachine& m) {
         m.MakeDirectory("/var/lib/fchba", 0700);
         ASSERT_EQ(chown(m.HostPath("/var/lib/fchba").c_str(), kNobody, kNobody), 0);
       }},
      {"a link to a root-only folder",
       [](SimulatedMachine& m) {
         m.MakeDirectory("/var/elsewhere", 0700);
         fs::create_directories(m.HostPath("/var/lib"));
         fs::create_directory_symlink("/var/elsewhere", m.HostPath("/var/lib/fchba"));
       }},
      {"a file", [](SimulatedMachine& m) { m.WriteFile("/var/lib/fchba", "", 0600); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SimulatedMachine machine;
    vendor.addAdapters(machine);
    machine.MakeDirectory("work/tmp");
    c.fallback(machine);
    const std::string tmp = machine.HostPath("work/tmp");
    const RunResult run = RunScript(machine,
                                    "mount -t tmpfs -o noexec fchba-noexec \"$1\" || exit 99\n"
                                    "TMPDIR=$1 \"$2\" /f\nstatus=$?\nls -A \"$1\" >/var/noexec.left\nexit $status\n",
                                    {tmp, package});
    EXPECT_EQ(run.exit_code, 7);
    EXPECT_EQ(run.err, package + ": cannot create a private folder that allows execution under " + tmp +
                           " nor under /var/lib/fchba; set TMPDIR to a folder that only root can write, on a file "
                           "system that allows execution (not mounted noexec); nothing was run\n");
    EXPECT_FALSE(machine.Exists("/var/engine.calls"));
    EXPECT_FALSE(machine.Exists("/var/zrk"));
    EXPECT_EQ(machine.ReadFile("/var/noexec.left"), "");
    EXPECT_FALSE(machine.Exists("/var/elsewhere/x")) << "nothing was made through the link";
    if (fs::is_directory(machine.HostPath("/var/elsewhere"))) {
      EXPECT_TRUE(fs::is_empty(machine.HostPath("/var/elsewhere")));
    }
  }
}

// A relative TMPDIR is made absolute against the caller's folder, whose
// name may end in a newline: the report lands there and nothing is left.
TEST_F(Package, ARelativeTmpdirAndACallersFolderEndingInANewlineAreTakenExactly) {
  const Vendor vendor = Vendors()[0];
  const std::string package = Pack(vendor, 0);
  SimulatedMachine machine;
  vendor.addAdapters(machine);
  machine.MakeDirectory("work/caller\n/tmp");
  machine.MakeDirectory("work/caller/tmp");  // where a dropped newline would lead
  const std::string caller = machine.HostPath("work/caller\n");
  for (const std::vector<std::string>& options : {std::vector<std::string>{"/d", "report.xml"}, {}}) {
    std::vector<std::string> command = {"-C", caller, "TMPDIR=tmp", package};
    command.insert(command.end(), options.begin(), options.end());
    const RunResult run = machine.Run("/usr/bin/env", command);
    EXPECT_EQ(run.exit_code, options.empty() ? 1 : 3) << run.err;
    EXPECT_TRUE(fs::is_empty(caller + "/tmp")) << "the private folder was left behind";
    EXPECT_TRUE(fs::is_empty(machine.HostPath("work/caller/tmp")));
  }
  EXPECT_NE(machine.ReadFile("work/caller\n/report.xml").find("<orva_rom_discovery"), std::string::npos);
  EXPECT_FALSE(machine.Exists("work/caller/report.xml"));
  EXPECT_EQ(fs::path(WithoutLastNewline(machine.ReadFile("/var/engine.folder"))).parent_path(),
            fs::path(caller + "/tmp"));
}

// Private folders of packages killed before their cleanup (SIGKILL) are
// removed by the next run: only folders of the package's naming, owned by
// root and older than a day, under TMPDIR and under /var/lib/fchba.
TEST_F(Package, TheNextRunRemovesStalePrivateFoldersAndNothingElse) {
  const char kSetUp[] = R"(
tmp=$1
for folder in "$tmp" /var/lib/fchba; do
  mkdir -p "$folder/fchba-package.stale" "$folder/fchba-package.fresh" "$folder/fchba-package.theirs" \
    "$folder/other.stale" /var/target
  echo component >"$folder/fchba-package.stale/fchba-qlogic"
  chown 65534:65534 "$folder/fchba-package.theirs"
  ln -s /var/target "$folder/fchba-package.link"
  touch -d '2 days ago' "$folder/fchba-package.stale" "$folder/fchba-package.theirs" "$folder/other.stale"
  touch -h -d '2 days ago' "$folder/fchba-package.link"
  touch -d '23 hours ago' "$folder/fchba-package.fresh"
done
chmod 700 /var/lib/fchba
)";
  const Vendor vendor = Vendors()[0];
  const std::string package = Pack(vendor, 0);
  SimulatedMachine machine;
  vendor.addAdapters(machine);
  machine.MakeDirectory("work/caller");
  const std::string tmp = machine.HostPath("work/tmp");
  ASSERT_EQ(RunScript(machine, kSetUp, {tmp}).exit_code, 0);
  const RunResult run = machine.Run("/usr/bin/env", {"-C", "caller", "TMPDIR=" + tmp, package, "/d", "report.xml"});
  EXPECT_EQ(run.exit_code, 3) << run.err;
  for (const std::string& folder : {tmp, machine.HostPath("/var/lib/fchba")}) {
    SCOPED_TRACE(folder);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"fchba-package.fresh", "fchba-package.link", "fchba-package.theirs",
                                              "other.stale"}));
  }
  EXPECT_TRUE(machine.Exists("/var/target"));
}

}  // namespace
}  // namespace fchba::testing
