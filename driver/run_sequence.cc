#include "driver/base_component.h"

int CBaseCmp::Run() {
  log.Write("---------------------------------------------------\n").Write("Loading references...");
  if (!catalogue.Load()) {
    log.Write("FAILED!\n");
    return kResultFailed;
  }
  log.Write("done.\n").Write("Performing discovery...\n");

  DetectOperatingSystem();  // informational only

  if (!Discover()) return kResultFailed;  // Discover has said why

  if (selfDiscovery) {
    log.Write("Generating self-discovery XML...");
    // An unsaved report is a failure: the update manager would otherwise
    // look for a file that is not there.
    if (!WriteDiscoveryXml()) {
      log.Write("FAILED!\n");
      return kResultFailed;
    }
    log.Write("done.\n");
    return kResultNothingDone;
  }

  if (SummarizeActions() != kSummaryUpgrade && !force) {
    log.Write("NOTICE : No operation was done.\n");
    return kResultNothingDone;
  }
  if (!HasDevices()) {
    log.Write("ERROR! : No supported hardware was found.\n");
    return kResultNothingDone;
  }

  log.Write("Performing flash -- DO NOT INTERRUPT!\n");
  int result = Flash();
  log.Write("Flash complete [").Write(result).Write("]\n");
  return result;
}
