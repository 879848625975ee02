// The run sequence (see run_sequence.h).
#include "driver/run_sequence.h"

int RunSequence(CBaseCmp& component) {
  ComponentLog& log = component.log;
  log.Write("---------------------------------------------------\n").Write("Loading references...");
  if (!component.catalogue.Load()) {
    log.Write("FAILED!\n");
    return kResultFailed;
  }
  log.Write("done.\n").Write("Performing discovery...\n");

  component.DetectOperatingSystem();  // informational only

  if (!component.Discover()) return kResultFailed;  // Discover has said why

  if (component.selfDiscovery) {
    log.Write("Generating self-discovery XML...");
    // An unsaved report is a failure: the update manager would otherwise
    // look for a file that is not there.
    if (!component.WriteDiscoveryXml()) {
      log.Write("FAILED!\n");
      return kResultFailed;
    }
    log.Write("done.\n");
    return kResultNothingDone;
  }

  if (component.SummarizeActions() != kSummaryUpgrade && !component.force) {
    log.Write("NOTICE : No operation was done.\n");
    return kResultNothingDone;
  }
  if (!component.HasDevices()) {
    log.Write("ERROR! : No supported hardware was found.\n");
    return kResultNothingDone;
  }

  log.Write("Performing flash -- DO NOT INTERRUPT!\n");
  int result = component.Flash();
  log.Write("Flash complete [").Write(result).Write("]\n");
  return result;
}
