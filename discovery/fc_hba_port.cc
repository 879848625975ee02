/*
 * Models one port as a value type. CopyAttributes takes a port's attributes and the caller's port
 * index, and UpdateStatistics merges fifteen counters while skipping unkept ones. FillSample sets
 * fixed values, and the text helpers format WWNs and name the type code, state code and speed
 * bits.
 */
#include "discovery/fc_hba_port.h"

#include <cstring>

#include "discovery/adapter_text.h"
#include "discovery/bounded_text.h"

// Type and state start at 1, which both name methods report as "Unknown".
FcHbaPort::FcHbaPort()
    : portWwn_{},
      portFcId_(0),
      portType_(1),
      portState_(1),
      portSymbolicName_("Undefined"),
      osDeviceName_("Undefined"),
      portSupportedSpeed_(0),
      portSpeed_(0),
      portMaxFrameSize_(0),
      fabricName_{},
      portIndex_(0),
      activeFc4Types_{},
      supportedFc4Types_{},
      statistics_{} {}

void FcHbaPort::CopyAttributes(const HBA_PORTATTRIBUTES& attributes, uint32_t portIndex) {
  std::memcpy(portWwn_, attributes.PortWWN.wwn, sizeof portWwn_);
  portFcId_ = attributes.PortFcId;
  portType_ = attributes.PortType;
  portState_ = attributes.PortState;
  // FieldText reads within the field: a 256-byte field with no terminator gives 256 characters.
  portSymbolicName_ = FieldText(attributes.PortSymbolicName);
  osDeviceName_ = FieldText(attributes.OSDeviceName);
  portSupportedSpeed_ = attributes.PortSupportedSpeed;
  portSpeed_ = attributes.PortSpeed;
  portMaxFrameSize_ = attributes.PortMaxFrameSize;
  std::memcpy(fabricName_, attributes.FabricName.wwn, sizeof fabricName_);
  // The index comes from the caller, not from the attributes.
  portIndex_ = portIndex;
  activeFc4Types_ = attributes.PortActiveFc4Types;
  supportedFc4Types_ = attributes.PortSupportedFc4Types;
}

void FcHbaPort::UpdateStatistics(const HBA_PORTSTATISTICS& statistics) {
  // This order sets each statistics_ position, from 0 (seconds since last reset) to 14 (invalid
  // CRC count).
  const HBA_INT64 counters[kStatisticsCount] = {statistics.SecondsSinceLastReset,
                                                statistics.TxFrames,
                                                statistics.TxWords,
                                                statistics.RxFrames,
                                                statistics.RxWords,
                                                statistics.LIPCount,
                                                statistics.NOSCount,
                                                statistics.ErrorFrames,
                                                statistics.DumpedFrames,
                                                statistics.LinkFailureCount,
                                                statistics.LossOfSyncCount,
                                                statistics.LossOfSignalCount,
                                                statistics.PrimitiveSeqProtocolErrCount,
                                                statistics.InvalidTxWordCount,
                                                statistics.InvalidCRCCount};
  for (int i = 0; i < kStatisticsCount; ++i) {
    // A -1 keeps the earlier value: after FillSample, a -1 at position 3 leaves 4.
    if (counters[i] != -1) statistics_[i] = counters[i];
  }
}

void FcHbaPort::FillSample(uint32_t index) {
  // The FC4 type sets are not touched.
  std::memset(portWwn_, 0xFA, sizeof portWwn_);
  std::memset(fabricName_, 0xFB, sizeof fabricName_);
  portFcId_ = 99;
  portType_ = 5;
  portState_ = 2;
  portSymbolicName_ = "ACME FC Port";
  osDeviceName_ = "ACME OS Device";
  portSupportedSpeed_ = 4;
  portSpeed_ = 4;
  portMaxFrameSize_ = 1024;
  portIndex_ = index;
  // Counter i gets i + 1, so 1 to 15.
  for (int i = 0; i < kStatisticsCount; ++i) statistics_[i] = i + 1;
}

std::string FcHbaPort::PortWwnText() const { return WwnText(portWwn_); }

std::string FcHbaPort::FabricNameText() const { return WwnText(fabricName_); }

const char* FcHbaPort::PortTypeName() const {
  // Codes not listed, such as 1, 4 or 11, give "Unknown".
  switch (portType_) {
    case 2: return "Other";
    case 3: return "Not Present";
    case 5: return "Fabric";
    case 6: return "Public Loop";
    case 7: return "FL Port";
    case 8: return "Fabric Port";
    case 9: return "Fabric expansion port";
    case 10: return "Generic Fabric Port";
    case 20: return "Private Loop";
    case 21: return "Point to Point";
    default: return "Unknown";
  }
}

const char* FcHbaPort::PortStateName() const {
  switch (portState_) {
    case 2: return "Online";
    case 3: return "Offline";
    case 4: return "Bypassed";
    case 5: return "Diagnostics Mode";
    case 6: return "Link Down";
    case 7: return "Error";
    case 8: return "Loopback";
    default: return "Unknown";
  }
}

const char* FcHbaPort::PortSpeedName(uint32_t speed) {
  // The first bit set in this order decides.
  static const struct {
    uint32_t bit;
    const char* name;
  } kSpeeds[] = {{0x8000, "Not Negotiated"},
                 {0x20, "16 GB"},
                 {0x4, "10 GB"},
                 {0x10, "8 GB"},
                 {0x8, "4 GB"},
                 {0x2, "2 GB"},
                 {0x1, "1 GB"}};
  for (const auto& speedName : kSpeeds) {
    if (speed & speedName.bit) return speedName.name;
  }
  // This covers zero, or only bits not in the table, such as 0x40.
  return "Unknown";
}
