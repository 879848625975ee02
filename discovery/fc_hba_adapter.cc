/*
 * Fills one adapter's model from the HBA API layer. Refresh holds the adapter's lock while it gets
 * the name by index, opens the adapter, and copies the adapter attributes and each port's
 * attributes and statistics, then closes it. ReadExtendedAttributes then asks the vendor extension
 * for the subsystem identifiers and PCI location. It reads them either through a handle from the
 * layer or directly from the vendor library, with the layer unloaded and loaded again around that
 * read.
 */
#include "discovery/fc_hba_adapter.h"

#include <cstring>

#include "discovery/adapter_text.h"
#include "discovery/bounded_text.h"
#include "discovery/hba_layer.h"
#include "discovery/vendor_extension.h"

namespace {

// Every text field that was never read keeps this value.
constexpr const char* kUndefined = "Undefined";

// No adapter has more ports than this; a library that claims billions
// must not keep discovery busy for hours.
constexpr uint32_t kMaxPortsRead = 256;

}  // namespace

FcHbaAdapter::FcHbaAdapter()
    : index_(0),
      name_(kUndefined),
      manufacturer_(kUndefined),
      serialNumber_(kUndefined),
      model_(kUndefined),
      modelDescription_(kUndefined),
      nodeWwn_{},
      nodeSymbolicName_(kUndefined),
      hardwareVersion_(kUndefined),
      driverVersion_(kUndefined),
      optionRomVersion_(kUndefined),
      firmwareVersion_(kUndefined),
      numberOfPorts_(0),
      driverName_(kUndefined),
      subsystemIds_(0),
      pciBus_(0),
      pciFunction_(0),
      pciDomain_(0) {}

FcHbaAdapter::~FcHbaAdapter() { HBA_FreeLibrary(); }

// Manufacturer, serial number, description, hardware, option ROM and firmware versions are tidied.
// Model, node symbolic name, driver version and driver name keep the library's text, trailing
// spaces included.
void FcHbaAdapter::CopyAttributes(const HBA_ADAPTERATTRIBUTES& attributes) {
  manufacturer_ = TidyText(FieldText(attributes.Manufacturer));
  serialNumber_ = TidyText(FieldText(attributes.SerialNumber));
  model_ = FieldText(attributes.Model);
  modelDescription_ = TidyText(FieldText(attributes.ModelDescription));
  std::memcpy(nodeWwn_, attributes.NodeWWN.wwn, sizeof nodeWwn_);
  nodeSymbolicName_ = FieldText(attributes.NodeSymbolicName);
  hardwareVersion_ = TidyText(FieldText(attributes.HardwareVersion));
  driverVersion_ = FieldText(attributes.DriverVersion);
  optionRomVersion_ = TidyText(FieldText(attributes.OptionROMVersion));
  firmwareVersion_ = TidyText(FieldText(attributes.FirmwareVersion));
  numberOfPorts_ = attributes.NumberOfPorts;
  driverName_ = FieldText(attributes.DriverName);
  subsystemIds_ = attributes.VendorSpecificID;
}

int FcHbaAdapter::Refresh() {
  std::lock_guard<std::mutex> guard(lock_);
  char name[kHbaAdapterNameSize] = {};
  // A failure here leaves name_ as "Undefined", and no adapter is opened.
  if (HBA_GetAdapterName(index_, name) != HBA_STATUS_OK) return 1;
  name_ = name;
  HBA_HANDLE handle = HBA_OpenAdapter(name_.c_str());
  // A zero handle means the open failed, so there is nothing to close.
  if (handle == 0) return 1;

  int result = 0;
  HBA_ADAPTERATTRIBUTES attributes = {};
  if (HBA_GetAdapterAttributes(handle, &attributes) != HBA_STATUS_OK) {
    result = 1;
  } else {
    // The ports are cleared only once the attributes have been read: a failed attribute read keeps
    // the old ports, and a successful refresh replaces them instead of appending.
    ports_.clear();
    CopyAttributes(attributes);
    // The port count is capped: a library claiming 4000000000 ports gets 256 reads.
    uint32_t portsToRead = numberOfPorts_ < kMaxPortsRead ? numberOfPorts_ : kMaxPortsRead;
    for (uint32_t portIndex = 0; portIndex < portsToRead; ++portIndex) {
      HBA_PORTATTRIBUTES portAttributes = {};
      if (HBA_GetAdapterPortAttributes(handle, portIndex, &portAttributes) != HBA_STATUS_OK) {
        result = 1;
        // A port whose attributes fail is left out, and later ports are still read, so a position
        // in ports_ can differ from portIndex.
        continue;
      }
      FcHbaPort port;
      port.CopyAttributes(portAttributes, portIndex);
      HBA_PORTSTATISTICS statistics = {};
      if (HBA_GetPortStatistics(handle, portIndex, &statistics) != HBA_STATUS_OK) {
        // The port is still kept, with the zero counters from its constructor.
        result = 1;
      } else {
        port.UpdateStatistics(statistics);
      }
      ports_.push_back(port);
    }
  }
  HBA_CloseAdapter(handle);
  return result;
}

void FcHbaAdapter::ReadExtendedAttributes() {
  char name[kVendorNameSize] = {};
  // The vendor extension takes the name in a fixed-size buffer; CopyBounded keeps the copy within
  // it.
  CopyBounded(name, sizeof name, name_.c_str(), name_.size());
  char message[kVendorMessageSize] = {};
  char libraryPath[kHbaLibraryPathSize] = {};
  // This fills libraryPath with the path of the library that serves index_.
  void* libraryHandle = GetAdapterLibrary(index_, libraryPath);

  int failed = 0;
  if (MatchVendorLibrary(name, libraryPath, libraryHandle, message, &failed)) {
    // The serving library is the vendor's own but cannot give the extension, so the fields stay as
    // they were.
    if (failed) return;
    HBA_HANDLE handle = HBA_OpenAdapter(name);
    if (handle == 0) return;
    ReadAttributes2ByHandle(nodeWwn_, &subsystemIds_, &pciBus_, &pciFunction_, &pciDomain_, message, handle);
    HBA_CloseAdapter(handle);
    return;
  }
  // The adapter's vendor library is not the one serving it: read it from
  // the vendor library directly, with the layer's libraries unloaded.
  HBA_FreeLibrary();
  ReadAttributes2ByWwnn(nodeWwn_, name, &subsystemIds_, &pciBus_, &pciFunction_, &pciDomain_, message);
  // This reloads the layer so that later adapters and handles work again.
  HBA_LoadLibrary();
}
