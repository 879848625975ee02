// Signals that must not cut a run short. A console that goes away costs
// nothing but the console: SIGPIPE is caught and dropped for the whole run,
// and a failed console write is ignored. From the decision to flash until
// the outcome is logged, HUP, INT, TERM and QUIT are dropped the same way:
// the engine, in a session of its own, works to its end and the run records
// how it ended. The signals are caught rather than ignored so that every
// command the run starts begins with their default behaviour.
#pragma once

#include <signal.h>

// For the whole run; called first thing by the entry point.
void DropBrokenPipeSignals();

// Drops HUP, INT, TERM and QUIT while it lives; restores the previous
// behaviour at its end.
class StopSignalShield {
 public:
  StopSignalShield();
  ~StopSignalShield();
  StopSignalShield(const StopSignalShield&) = delete;
  StopSignalShield& operator=(const StopSignalShield&) = delete;

  static constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT};

 private:
  struct sigaction previous_[sizeof kSignals / sizeof kSignals[0]];
};
