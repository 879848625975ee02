#include "driver/flash_signals.h"

#include <iterator>

namespace {

void Drop(int) {}

// Restarting keeps the run's own system calls going when a signal arrives.
void CatchAndDrop(int signal, struct sigaction* previous) {
  struct sigaction drop = {};
  drop.sa_handler = Drop;
  sigemptyset(&drop.sa_mask);
  drop.sa_flags = SA_RESTART;
  sigaction(signal, &drop, previous);
}

}  // namespace

void DropBrokenPipeSignals() { CatchAndDrop(SIGPIPE, nullptr); }

StopSignalShield::StopSignalShield() {
  for (size_t i = 0; i < std::size(kSignals); ++i) CatchAndDrop(kSignals[i], &previous_[i]);
}

StopSignalShield::~StopSignalShield() {
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
}
