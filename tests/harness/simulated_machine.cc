/*
 * Maps machine paths to folders under a temporary root and runs executables inside that root
 * through fchba-sim. The constructor makes the root and its five layer folders, and every file
 * operation resolves its path through HostPath, which picks the layer by prefix. Run forks
 * fchba-sim with the root and the words from ProgramWords, reads the child's standard output and
 * error together until both close, then reaps it. The destructor removes the root unless
 * FCHBA_KEEP_MACHINES is set.
 */
#include "tests/harness/simulated_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace fchba::testing {
namespace {

// Machine paths map onto the machine's folders.
std::string LayerFor(const std::string& machine_path, std::string* rest) {
  // The first matching prefix wins, and the prefixes end in a slash, so "/etc" alone matches none
  // and throws; "/usr/lib/libqlsdm.so" gives layer "usr-lib/" and rest "libqlsdm.so".
  static const std::pair<const char*, const char*> kLayers[] = {
      {"/etc/", "etc/"}, {"/usr/lib/", "usr-lib/"}, {"/var/", "var/"}, {"/sys/", "sys/"}, {"work/", "work/"}};
  for (const auto& [prefix, layer] : kLayers) {
    std::string p = prefix;
    if (machine_path.compare(0, p.size(), p) == 0) {
      *rest = machine_path.substr(p.size());
      return layer;
    }
  }
  throw std::invalid_argument("not a machine path: " + machine_path);
}

void DrainInto(int fd, std::string* sink, bool* open) {
  // One read per call; the caller calls only after poll reports the descriptor ready.
  char buffer[65536];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    sink->append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    *open = false;
  }
}

}  // namespace

SimulatedMachine::SimulatedMachine() {
  std::string pattern = (fs::temp_directory_path() / "fchba-machine-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  // Every layer exists from the start, even one a test never writes.
  for (const char* layer : {"etc", "usr-lib", "var", "sys", "work"}) fs::create_directories(fs::path(root_) / layer);
}

SimulatedMachine::~SimulatedMachine() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor; any value
  // of the variable keeps the folder.
  if (std::getenv("FCHBA_KEEP_MACHINES") == nullptr) fs::remove_all(root_, ignored);
}

std::string SimulatedMachine::HostPath(const std::string& machine_path) const {
  std::string rest;
  std::string layer = LayerFor(machine_path, &rest);
  // For "/etc/hba.conf" this gives <root>/etc/hba.conf.
  return root_ + "/" + layer + rest;
}

void SimulatedMachine::WriteFile(const std::string& machine_path, const std::string& contents, int mode) {
  std::string path = HostPath(machine_path);
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream is closed at the end of this statement, so the contents are on disk
  // before chmod.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
  // chmod sets the exact mode, unaffected by the umask that applied when the file was created.
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

void SimulatedMachine::CopyFile(const std::string& host_source, const std::string& machine_path, int mode) {
  std::string path = HostPath(machine_path);
  fs::create_directories(fs::path(path).parent_path());
  fs::copy_file(host_source, path, fs::copy_options::overwrite_existing);
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

void SimulatedMachine::MakeDirectory(const std::string& machine_path, int mode) {
  std::string path = HostPath(machine_path);
  fs::create_directories(path);
  chmod(path.c_str(), static_cast<mode_t>(mode));
}

bool SimulatedMachine::Exists(const std::string& machine_path) const { return fs::exists(HostPath(machine_path)); }

std::string SimulatedMachine::ReadFile(const std::string& machine_path) const {
  std::ifstream in(HostPath(machine_path), std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

RunResult SimulatedMachine::Run(const std::string& program, const std::vector<std::string>& args) const {
  // fchba-sim takes the root, then the program's words after "--".
  std::vector<std::string> argv_storage = {SourcePath("tests/harness/fchba-sim"), root_, "--"};
  for (std::string& word : ProgramWords(program, args)) argv_storage.push_back(std::move(word));
  std::vector<char*> argv;
  for (auto& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out_pipe[2], err_pipe[2];
  // These pipes are not close-on-exec; the child closes the read ends itself.
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Closing the parent's write ends lets end-of-file arrive once the child and its descendants
  // have closed theirs.
  close(out_pipe[1]);
  close(err_pipe[1]);

  RunResult result;
  bool out_open = true, err_open = true;
  // Both pipes are read as data arrives, so a child that fills one pipe is never stalled while the
  // other is awaited; poll has no time limit.
  while (out_open || err_open) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // Any other poll error stops reading and goes on to reap the child.
      break;
    }
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) DrainInto(out_pipe[0], &result.out, &out_open);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) DrainInto(err_pipe[0], &result.err, &err_open);
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A run killed by SIGKILL reports 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::vector<std::string> ProgramWords(const std::string& program, const std::vector<std::string>& args) {
  // A name with no slash is a build executable: "fchba-qlogic" becomes <binary
  // dir>/bin/fchba-qlogic.
  std::string executable = program.find('/') == std::string::npos ? BinaryPath(program) : program;
  std::vector<std::string> words;
  // FCHBA_E2E_WRAPPER (e.g. "valgrind -q --error-exitcode=99") runs every
  // executable of the build under a checker; its words go before the
  // executable.
  const char* wrapper = std::getenv("FCHBA_E2E_WRAPPER");
  // The wrapper applies only when the path starts with the build's bin folder; its value is split
  // on whitespace with no quoting, so "/bin/echo  wrapped\tby" gives three words.
  if (wrapper != nullptr && executable.rfind(BinaryPath(""), 0) == 0) {
    std::istringstream wrapperWords(wrapper);
    for (std::string word; wrapperWords >> word;) words.push_back(word);
  }
  words.push_back(executable);
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

// FCHBA_BINARY_DIR and FCHBA_SOURCE_DIR are fixed when this file is compiled.
std::string BinaryPath(const std::string& name) { return std::string(FCHBA_BINARY_DIR) + "/bin/" + name; }
std::string FakeLibraryPath(const std::string& file_name) {
  return std::string(FCHBA_BINARY_DIR) + "/lib/" + file_name;
}
std::string SourcePath(const std::string& relative) { return std::string(FCHBA_SOURCE_DIR) + "/" + relative; }

}  // namespace fchba::testing
