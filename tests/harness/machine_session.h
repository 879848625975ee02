// Runs that overlap on one simulated machine. A MachineSession keeps one
// set of the machine's mounts alive, so that every run started in it shares
// the machine's files and file locks as processes of one real machine do
// (two separate fchba-sim calls would each lay their own overlays). A
// BackgroundRun is started in a process group of its own (setsid), can be
// signalled as a group, is waited for with a time limit and can have its
// standard output read through a pipe the test may close, or its standard
// error on a pseudo-terminal.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/harness/simulated_machine.h"

namespace fchba::testing {

class MachineSession {
 public:
  // Starts the process that holds the mounts; throws when it cannot.
  explicit MachineSession(const SimulatedMachine& machine);
  // Lets the holder end; runs still working keep the mounts until they end.
  ~MachineSession();
  MachineSession(const MachineSession&) = delete;
  MachineSession& operator=(const MachineSession&) = delete;

  const SimulatedMachine& machine() const { return machine_; }
  // The words that start a command inside the session, in work/.
  std::vector<std::string> EnterWords() const;

 private:
  const SimulatedMachine& machine_;
  pid_t holder_ = -1;
  int holderInput_ = -1;  // the holder ends when this closes
};

struct BoundedResult : RunResult {
  bool timedOut = false;  // the run was killed at its time limit
};

class BackgroundRun {
 public:
  enum class Output {
    kFiles,     // standard output and error to files
    kPipe,      // standard output to a pipe read with ReadOutputUntil
    kTerminal,  // standard output to a file, standard error on a pseudo-terminal (script)
  };

  BackgroundRun(const MachineSession& session, const std::string& program, const std::vector<std::string>& args,
                Output output = Output::kFiles);
  // A run still going is killed with its group.
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Sends the signal to the run's process group.
  void SignalGroup(int signal) const;

  // kPipe: reads standard output until it holds `text` or `limit` passes;
  // true when it does. CloseOutput then makes the reader go away.
  bool ReadOutputUntil(const std::string& text, std::chrono::milliseconds limit);
  void CloseOutput();

  // Waits for the run to end. After `limit` its group is killed and the
  // result says timedOut. `err` holds standard error, or for kTerminal what
  // the terminal showed.
  BoundedResult Wait(std::chrono::milliseconds limit);

 private:
  std::string FilePath(const char* name) const;

  Output output_;
  std::string folder_;  // the run's output files
  pid_t pid_ = -1;
  int outputPipe_ = -1;
  std::string pipeOutput_;
  bool ended_ = false;
};

// Runs the program in its own session on the machine, bounded in time.
BoundedResult RunBounded(const SimulatedMachine& machine, const std::string& program,
                         const std::vector<std::string>& args, std::chrono::milliseconds limit);

// Waits until the machine file holds `text`, at most `limit`; true when it
// does.
bool WaitForFileText(const SimulatedMachine& machine, const std::string& machinePath, const std::string& text,
                     std::chrono::milliseconds limit);

}  // namespace fchba::testing
