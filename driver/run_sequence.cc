// The run sequence (see run_sequence.h).
#include "driver/run_sequence.h"

#include "driver/flash_lock.h"
#include "driver/flash_signals.h"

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

  // From here until its outcome is logged, nothing may cut the flash short
  // (the engine runs in a session of its own), and no other run may flash
  // the same adapters meanwhile.
  StopSignalShield shield;
  FlashLock lock;
  const std::string lockPath = FlashLockPathFor(log.path);
  switch (lock.Acquire(lockPath)) {
    case FlashLock::Outcome::kBusy: log.Write("ERROR! : Another flash is in progress.\n"); return kResultFailed;
    case FlashLock::Outcome::kUnavailable:
      // Without the lock, one flash at a time cannot be promised.
      log.Write("ERROR! : Unable to lock " + lockPath + ".\n");
      return kResultFailed;
    case FlashLock::Outcome::kHeld: break;
  }
  log.Write("Performing flash -- DO NOT INTERRUPT!\n");
  int result = component.Flash();
  log.Write("Flash complete [").Write(result).Write("]\n");
  return result;
}
