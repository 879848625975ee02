// Installs the fake flash engine (fake_engine.cc) in a simulated machine's
// working folder and reads back how it was called.
#pragma once

#include <string>
#include <vector>

#include "tests/harness/simulated_machine.h"

namespace fchba::testing {

// Copies build/bin/fchba-fake-engine to work/<engineName> without its
// execute bits (the component makes it executable) and writes its
// directives ("stdout TEXT", "exit N", "signal N", ...).
inline void InstallFakeEngine(SimulatedMachine& machine, const std::string& engineName,
                              const std::vector<std::string>& directives) {
  machine.CopyFile(BinaryPath("fchba-fake-engine"), "work/" + engineName, 0644);
  std::string conf;
  for (const std::string& directive : directives) conf += directive + "\n";
  machine.WriteFile("work/fake-engine.conf", conf);
}

// One line per call of the engine: "[./orvaqlafwupdate] [/s] [/f]"; empty
// when it was never called.
inline std::string FakeEngineCalls(const SimulatedMachine& machine) {
  return machine.Exists("work/fake-engine.calls") ? machine.ReadFile("work/fake-engine.calls") : std::string();
}

// What the engine's "work" directives noted, one line each: "started", and
// "finished" when the work was not cut short.
inline std::string FakeEngineWork(const SimulatedMachine& machine) {
  return machine.Exists("work/fake-engine.work") ? machine.ReadFile("work/fake-engine.work") : std::string();
}

}  // namespace fchba::testing
