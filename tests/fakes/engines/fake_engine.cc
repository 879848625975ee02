// A fake flash engine for end-to-end tests, installed in a simulated
// machine's working folder under the vendor engine's name (orvaqlafwupdate,
// bcu). Every call appends one line to fake-engine.calls in the working
// folder: the name it was called by and each argument, each in brackets
// ("[./bcu] [boot] [--update] ..."). It then follows fake-engine.conf in the
// working folder, one directive per line, in order:
//
//   stdout TEXT    writes TEXT and a line end to standard output
//   stderr TEXT    the same to standard error
//   fd3 TEXT       the same to descriptor 3, when it is open
//   exit N         exits with status N
//   signal N       ends itself with signal N, whatever the signal's
//                  disposition was (a shell may start it with SIGINT ignored)
//   work MS        works for MS milliseconds as a flash would: appends
//                  "started" to fake-engine.work, sleeps, appends
//                  "finished". HUP, INT, TERM and QUIT are set to their
//                  default first, so one that reaches the engine cuts it
//                  short and "finished" is missing.
//
// Without the file, or at its end, it exits with 0.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

void WriteLine(int fd, const std::string& text) {
  std::string line = text + "\n";
  // Straight to the descriptor, unbuffered, so the streams keep their order
  // in a file they share.
  if (fcntl(fd, F_GETFD) == -1) return;
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
}

void Note(const std::string& text) { std::ofstream("fake-engine.work", std::ios::app) << text << "\n"; }

void Work(int milliseconds) {
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) std::signal(signal, SIG_DFL);
  Note("started");
  timespec left = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0) {
  }
  Note("finished");
}

void RecordCall(int argc, char* argv[]) {
  std::string line;
  for (int i = 0; i < argc; ++i) line += std::string(i > 0 ? " [" : "[") + argv[i] + "]";
  std::ofstream("fake-engine.calls", std::ios::app) << line << "\n";
}

}  // namespace

int main(int argc, char* argv[]) {
  RecordCall(argc, argv);
  std::ifstream conf("fake-engine.conf");
  std::string line;
  while (std::getline(conf, line)) {
    size_t blank = line.find(' ');
    std::string directive = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (directive == "stdout") {
      WriteLine(1, rest);
    } else if (directive == "stderr") {
      WriteLine(2, rest);
    } else if (directive == "fd3") {
      WriteLine(3, rest);
    } else if (directive == "exit") {
      return std::atoi(rest.c_str());
    } else if (directive == "work") {
      Work(std::atoi(rest.c_str()));
    } else if (directive == "signal") {
      int signal = std::atoi(rest.c_str());
      std::signal(signal, SIG_DFL);
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, signal);
      sigprocmask(SIG_UNBLOCK, &set, nullptr);
      raise(signal);
      return 99;  // not reached for a deadly signal
    }
  }
  return 0;
}
