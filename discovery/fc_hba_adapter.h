// One adapter as the HBA API layer and the vendor extension describe it.
// Refresh reads the standard attributes and the ports; ReadExtendedAttributes
// adds the PCI subsystem identifiers and PCI location.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/fc_hba_port.h"

class FcHbaAdapter {
 public:
  using Wwn = uint8_t[8];

  FcHbaAdapter();
  // Unloads every library of the HBA API layer.
  virtual ~FcHbaAdapter();
  FcHbaAdapter(const FcHbaAdapter&) = delete;
  FcHbaAdapter& operator=(const FcHbaAdapter&) = delete;

  void SetIndex(uint32_t index) { index_ = index; }

  // Reads the adapter at `index` through the HBA API layer: 0 when every
  // step succeeded, 1 when one failed (what was read is kept).
  int Refresh();

  // Fills subsystemIds and the PCI numbers from the vendor extension; every
  // failure leaves them as they were.
  void ReadExtendedAttributes();

  uint32_t index() const { return index_; }
  const std::vector<FcHbaPort>& ports() const { return ports_; }
  const std::string& name() const { return name_; }
  const std::string& manufacturer() const { return manufacturer_; }
  const std::string& serialNumber() const { return serialNumber_; }
  const std::string& model() const { return model_; }
  const std::string& modelDescription() const { return modelDescription_; }
  const Wwn& nodeWwn() const { return nodeWwn_; }
  const std::string& nodeSymbolicName() const { return nodeSymbolicName_; }
  const std::string& hardwareVersion() const { return hardwareVersion_; }
  const std::string& driverVersion() const { return driverVersion_; }
  const std::string& optionRomVersion() const { return optionRomVersion_; }
  const std::string& firmwareVersion() const { return firmwareVersion_; }
  uint32_t numberOfPorts() const { return numberOfPorts_; }
  const std::string& driverName() const { return driverName_; }
  uint32_t subsystemIds() const { return subsystemIds_; }
  uint8_t pciBus() const { return pciBus_; }
  uint8_t pciFunction() const { return pciFunction_; }
  uint8_t pciDomain() const { return pciDomain_; }

 private:
  void CopyAttributes(const HBA_ADAPTERATTRIBUTES& attributes);

  uint32_t index_;
  std::vector<FcHbaPort> ports_;
  std::string name_;
  std::string manufacturer_;
  std::string serialNumber_;
  std::string model_;
  std::string modelDescription_;
  Wwn nodeWwn_;
  std::string nodeSymbolicName_;
  std::string hardwareVersion_;
  std::string driverVersion_;
  std::string optionRomVersion_;
  std::string firmwareVersion_;
  uint32_t numberOfPorts_;
  std::string driverName_;
  uint32_t subsystemIds_;
  uint8_t pciBus_;
  uint8_t pciFunction_;
  uint8_t pciDomain_;
  std::mutex lock_;
};
