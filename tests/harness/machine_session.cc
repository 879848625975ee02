/*
 * Runs programs in parallel on a SimulatedMachine, all inside one mount namespace that a holder
 * process keeps alive. MachineSession spawns fchba-sim on the machine root with a shell that
 * prints "ready" and then blocks reading its input. EnterWords gives the nsenter prefix that joins
 * that holder's mounts. BackgroundRun appends ProgramWords to that prefix and gives the run
 * private output files in a run-XXXXXX folder under the machine root. It spawns the run as a
 * session leader, so the whole tree can be signalled through the negative pid, and Wait reaps it
 * and collects its exit code and output.
 */
#include "tests/harness/machine_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fchba::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Reads a whole file as bytes; a file that cannot be opened yields an empty string.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// A word for `sh -c`, quoted.
std::string ShellQuoted(const std::string& word) {
  // Each single quote becomes '\'' (close, escaped quote, reopen), so any word reaches sh -c
  // unchanged: it's becomes 'it'\''s'.
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Forks a child that runs argv with the given descriptors as its standard
// streams, in a session of its own. Every descriptor the test holds is
// close-on-exec, so no run inherits another's pipes.
pid_t Spawn(const std::vector<std::string>& words, int in, int out, int err) {
  std::vector<char*> argv;
  std::vector<std::string> storage = words;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // setsid makes the child the leader of a new process group whose id is its pid, which is what
    // kill(-pid_, ...) targets.
    setsid();
    // The copies dup2 makes are not close-on-exec, so the three standard streams survive exec
    // while the close-on-exec originals do not.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execvp(argv[0], argv.data());
    // 127 on a failed exec, as a shell reports a command it cannot run.
    _exit(127);
  }
  return child;
}

int OpenOrThrow(const std::string& path, int flags) {
  int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  return fd;
}

}  // namespace

MachineSession::MachineSession(const SimulatedMachine& machine) : machine_(machine) {
  int input[2], ready[2];
  // input becomes the holder's standard input; ready carries its one line back.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int devnull = OpenOrThrow("/dev/null", O_WRONLY);
  // It says "ready" once the mounts are in place, then lives until its
  // input closes.
  holder_ = Spawn(
      {SourcePath("tests/harness/fchba-sim"), machine.root(), "--", "sh", "-c", "echo ready; exec cat >/dev/null"},
      input[0], ready[1], devnull);
  // The parent's copies of the child's ends must go: with ready[1] still open here, the read below
  // could never see end-of-file if the holder died before echoing.
  close(input[0]);
  close(ready[1]);
  close(devnull);
  // Keeping this write end open keeps cat, and so the holder and its mounts, alive.
  holderInput_ = input[1];
  char buffer[16];
  // Blocks until the line arrives (got > 0) or every writer has closed (got == 0) because the
  // holder ended first.
  ssize_t got = read(ready[0], buffer, sizeof buffer);
  close(ready[0]);
  if (got <= 0) throw std::runtime_error("the machine's mounts could not be made");
}

MachineSession::~MachineSession() {
  // Closing the input gives cat end-of-file, so the holder exits; waitpid reaps it, retrying when
  // a signal interrupts.
  close(holderInput_);
  int status;
  while (waitpid(holder_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::vector<std::string> MachineSession::EnterWords() const {
  // nsenter joins the mount namespace of the holder's pid and starts in the machine's work folder,
  // so a command after "--" sees the same overlays as the session's other runs.
  return {"nsenter", "--target", std::to_string(holder_), "--mount", "--wd=" + machine_.root() + "/work", "--"};
}

BackgroundRun::BackgroundRun(const MachineSession& session, const std::string& program,
                             const std::vector<std::string>& args, Output output)
    : output_(output) {
  // mkdtemp fills in the six X characters in place; the folder lies under the machine root, so it
  // is removed along with the machine's folder.
  std::string pattern = session.machine().root() + "/run-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  std::vector<std::string> words = session.EnterWords();
  for (std::string& word : ProgramWords(program, args)) words.push_back(std::move(word));

  int in = OpenOrThrow("/dev/null", O_RDONLY);
  int out = -1;
  int err = OpenOrThrow(FilePath("stderr"), O_WRONLY | O_CREAT | O_TRUNC);
  if (output == Output::kPipe) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    outputPipe_ = ends[0];
    out = ends[1];
  } else {
    out = OpenOrThrow(FilePath("stdout"), O_WRONLY | O_CREAT | O_TRUNC);
  }
  if (output == Output::kTerminal) {
    // script gives its command a pseudo-terminal and copies what appears on
    // it to its own standard output: here, the run's standard error only.
    std::string command = "exec";
    for (const std::string& word : words) {
      command += ' ';
      command += ShellQuoted(word);
    }
    command += " >";
    command += ShellQuoted(FilePath("stdout"));
    // For words W, script gets the one command exec 'W1' 'W2' ... >'<folder>/stdout', so standard
    // output still lands in the stdout file and only standard error reaches the pseudo-terminal;
    // --return passes on the command's exit status.
    words = {"script", "--quiet", "--return", "--flush", "--command", command, "/dev/null"};
    close(out);
    out = OpenOrThrow(FilePath("terminal"), O_WRONLY | O_CREAT | O_TRUNC);
    close(err);
    // script's output and error both go to the terminal file; the error side appends so its writes
    // land at the end.
    err = OpenOrThrow(FilePath("terminal"), O_WRONLY | O_APPEND);
  }
  pid_ = Spawn(words, in, out, err);
  // The child holds its own copies; the parent must drop the pipe's write end, or ReadOutputUntil
  // could never see end-of-file.
  close(in);
  close(out);
  close(err);
}

BackgroundRun::~BackgroundRun() {
  if (!ended_) {
    // Runs only when Wait was never called: the whole group is killed, then the leader is reaped.
    kill(-pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (outputPipe_ >= 0) close(outputPipe_);
}

std::string BackgroundRun::FilePath(const char* name) const { return folder_ + "/" + name; }

void BackgroundRun::SignalGroup(int signal) const { kill(-pid_, signal); }

bool BackgroundRun::ReadOutputUntil(const std::string& text, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  // pipeOutput_ keeps everything read across calls, so text an earlier call already read still
  // counts.
  while (pipeOutput_.find(text) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // With a 500 ms limit of which 120 ms are spent, poll below waits at most 380 ms; after
    // CloseOutput this returns false at once.
    if (left <= 0 || outputPipe_ < 0) return false;
    pollfd ready = {outputPipe_, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(outputPipe_, buffer, sizeof buffer);
    // End-of-file means every holder of the write end has closed it, so the text can no longer
    // arrive.
    if (got == 0) return false;
    if (got > 0) pipeOutput_.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

void BackgroundRun::CloseOutput() {
  // Once the read end is closed, further writes by the run fail with EPIPE or raise SIGPIPE.
  if (outputPipe_ >= 0) close(outputPipe_);
  outputPipe_ = -1;
}

BoundedResult BackgroundRun::Wait(std::chrono::milliseconds limit) {
  BoundedResult result;
  const Clock::time_point deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    // WNOHANG returns 0 while the run lives, so the loop checks every 20 ms until the deadline.
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) break;
    if (got < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (Clock::now() >= deadline) {
      // At the deadline the group is killed and reaped, so exit_code becomes 128 + 9 = 137.
      kill(-pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ended_ = true;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // For kPipe the output is only what ReadOutputUntil already collected; nothing more is read from
  // the pipe here.
  result.out = output_ == Output::kPipe ? pipeOutput_ : Slurp(FilePath("stdout"));
  result.err = Slurp(FilePath(output_ == Output::kTerminal ? "terminal" : "stderr"));
  return result;
}

BoundedResult RunBounded(const SimulatedMachine& machine, const std::string& program,
                         const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  // The session is declared first so it outlives the run, which Wait reaps before the holder is
  // let go.
  MachineSession session(machine);
  BackgroundRun run(session, program, args);
  return run.Wait(limit);
}

bool WaitForFileText(const SimulatedMachine& machine, const std::string& machinePath, const std::string& text,
                     std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    if (machine.Exists(machinePath) && machine.ReadFile(machinePath).find(text) != std::string::npos) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace fchba::testing
