// One fixed-size text record per enumerated adapter, and the list that
// owns them. Enumeration fills the list; the component reads it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct AdapterRecord {
  char nodeWwnText[256];
  char portWwnText[256];      // the first port's
  char pciIdText[256];        // eight lower-case hex digits, or "N/A"
  char subsystemIdText[256];  // eight lower-case hex digits
  char driverVersion[512];
  char firmwareVersion[256];
  char optionRomVersion[256];
  char model[256];
  char hardwareVersion[256];
  char serialNumber[256];
  char pciAddress[64];  // "0000:05:00.1" when the PCI function was found, otherwise empty
  // Every port's WWN in port order, separated by one blank; as many whole
  // WWNs as fit.
  char portWwnList[1024];
};

class AdapterRecordList {
 public:
  AdapterRecordList() = default;
  AdapterRecordList(const AdapterRecordList&) = delete;
  AdapterRecordList& operator=(const AdapterRecordList&) = delete;

  // Appends one record per adapter that the HBA API layer lists, in the
  // layer's order, and returns 1; the caller looks at Count(). The reading
  // runs in a child process: when a vendor library crashes or ends it, or
  // it has not finished within the time limit, nothing is appended,
  // failedLibrary() names the library it was in ("unknown library" when
  // that cannot be told) and the result is 0.
  int EnumerateAdapters();
  const std::string& failedLibrary() const { return failedLibrary_; }

  // The same reading in this process, without a time limit (tests of the
  // reading itself).
  int EnumerateAdaptersInProcess();

  size_t Count() const { return records_.size(); }
  const AdapterRecord& At(size_t index) const { return *records_[index]; }

  // Takes ownership of a record; enumeration and tests use it.
  void Append(std::unique_ptr<AdapterRecord> record) { records_.push_back(std::move(record)); }

 private:
  std::vector<std::unique_ptr<AdapterRecord>> records_;
  std::string failedLibrary_;
};

// How long enumeration may take before it counts as hung.
inline constexpr std::chrono::milliseconds kEnumerationTimeLimit{60000};
