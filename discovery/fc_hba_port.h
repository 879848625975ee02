// One port of an adapter: its attributes and statistics as the HBA API
// layer reports them. A value type.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "discovery/hba_types.h"

class FcHbaPort {
 public:
  static constexpr int kStatisticsCount = 15;
  using Wwn = uint8_t[8];

  FcHbaPort();
  virtual ~FcHbaPort() = default;
  FcHbaPort(const FcHbaPort&) = default;
  FcHbaPort& operator=(const FcHbaPort&) = default;

  void CopyAttributes(const HBA_PORTATTRIBUTES& attributes, uint32_t portIndex);
  // Copies every counter except those the adapter does not keep (-1).
  void UpdateStatistics(const HBA_PORTSTATISTICS& statistics);
  // Fixed sample values (WWN bytes 0xFA, fabric 0xFB, counters 1 to 15...)
  // for showing and testing the port model without an adapter. Part of the
  // model's public surface; the run's discovery never calls it.
  void FillSample(uint32_t index);

  // Discovery reads PortWwnText; the names and FabricNameText are the
  // model's surface for reports and tools and are not called by the run.
  std::string PortWwnText() const;
  std::string FabricNameText() const;
  const char* PortTypeName() const;
  const char* PortStateName() const;
  static const char* PortSpeedName(uint32_t speed);

  const Wwn& portWwn() const { return portWwn_; }
  uint32_t portFcId() const { return portFcId_; }
  uint32_t portType() const { return portType_; }
  uint32_t portState() const { return portState_; }
  const std::string& portSymbolicName() const { return portSymbolicName_; }
  const std::string& osDeviceName() const { return osDeviceName_; }
  uint32_t portSupportedSpeed() const { return portSupportedSpeed_; }
  uint32_t portSpeed() const { return portSpeed_; }
  uint32_t portMaxFrameSize() const { return portMaxFrameSize_; }
  const Wwn& fabricName() const { return fabricName_; }
  uint32_t portIndex() const { return portIndex_; }
  const HBA_FC4TYPES& activeFc4Types() const { return activeFc4Types_; }
  const HBA_FC4TYPES& supportedFc4Types() const { return supportedFc4Types_; }
  const std::array<int64_t, kStatisticsCount>& statistics() const { return statistics_; }

 private:
  Wwn portWwn_;
  uint32_t portFcId_;
  uint32_t portType_;
  uint32_t portState_;
  std::string portSymbolicName_;
  std::string osDeviceName_;
  uint32_t portSupportedSpeed_;
  uint32_t portSpeed_;
  uint32_t portMaxFrameSize_;
  Wwn fabricName_;
  uint32_t portIndex_;
  HBA_FC4TYPES activeFc4Types_;
  HBA_FC4TYPES supportedFc4Types_;
  std::array<int64_t, kStatisticsCount> statistics_;
};
