// The entry point of every vendor's executable; the build selects the
// component with FCHBA_VENDOR_QLOGIC, FCHBA_VENDOR_EMULEX or
// FCHBA_VENDOR_BROCADE.
#include <cstdio>

#include "driver/flash_signals.h"

#if defined(FCHBA_VENDOR_QLOGIC)
#include "vendors/qlogic_component.h"
using Component = QLogicComp::CComponent;
#elif defined(FCHBA_VENDOR_EMULEX)
#include "vendors/emulex_component.h"
using Component = EmulexComp::CComponent;
#elif defined(FCHBA_VENDOR_BROCADE)
#include "vendors/brocade_component.h"
using Component = BrocadeComp::CComponent;
#else
#error "no vendor selected"
#endif

#ifndef FCHBA_PROGRAM_NAME
#define FCHBA_PROGRAM_NAME "fchba"
#endif

int main(int argc, char* argv[]) {
  DropBrokenPipeSignals();  // a console that goes away must not end the run
  Component component;      // creates the log folder and file
  component.programName = FCHBA_PROGRAM_NAME;
  switch (component.ParseCommandLine(argc, argv)) {
    case 0:
      // Straight to the console: not logged and not silenced.
      std::fputs("ERROR! : Failed to parse command line\n", stdout);
      std::fflush(stdout);
      return kResultFailed;
    case 2: return kResultNothingDone;
    default: return component.Run();
  }
}
