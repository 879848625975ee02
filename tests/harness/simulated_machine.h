// A simulated machine for end-to-end tests: a temporary folder whose etc/,
// usr-lib/ and var/ are laid over the host's folders, whose sys/ replaces
// /sys and whose work/ is the working directory, while a real executable
// runs inside a private mount namespace (see fchba-sim).
#pragma once

#include <string>
#include <vector>

namespace fchba::testing {

struct RunResult {
  std::string out;     // standard output
  std::string err;     // standard error
  int exit_code = -1;  // exit status, or 128 + signal
};

class SimulatedMachine {
 public:
  SimulatedMachine();
  ~SimulatedMachine();
  SimulatedMachine(const SimulatedMachine&) = delete;
  SimulatedMachine& operator=(const SimulatedMachine&) = delete;

  // The machine's folder; files are addressed by machine paths such as
  // "/etc/hba.conf", "/usr/lib/libqlsdm.so", "/var/zrk/Component.log",
  // "/sys/bus/pci/devices/...", or "work/reference.xml" for the working
  // directory.
  const std::string& root() const { return root_; }
  std::string HostPath(const std::string& machine_path) const;

  void WriteFile(const std::string& machine_path, const std::string& contents, int mode = 0644);
  void CopyFile(const std::string& host_source, const std::string& machine_path, int mode = 0755);
  void MakeDirectory(const std::string& machine_path, int mode = 0755);
  bool Exists(const std::string& machine_path) const;
  std::string ReadFile(const std::string& machine_path) const;

  // The log the program appends to, as the machine holds it after a run.
  std::string Log() const { return ReadFile("/var/zrk/Component.log"); }

  // Runs an executable of build/bin ("fchba-qlogic") or any absolute path
  // with the arguments, in work/, and waits for it. An executable of
  // build/bin runs under the command in $FCHBA_E2E_WRAPPER when it is set.
  RunResult Run(const std::string& program, const std::vector<std::string>& args = {}) const;

 private:
  std::string root_;
};

// The words that run `program` with `args` as Run does: the executable's
// path (build/bin/<program> for a bare name), behind the words of
// $FCHBA_E2E_WRAPPER for an executable of build/bin.
std::vector<std::string> ProgramWords(const std::string& program, const std::vector<std::string>& args);

// Paths of built artefacts, for tests to copy into machines.
std::string BinaryPath(const std::string& name);            // build/bin/<name>
std::string FakeLibraryPath(const std::string& file_name);  // build/lib/<file_name>
std::string SourcePath(const std::string& relative);        // repository file

}  // namespace fchba::testing
