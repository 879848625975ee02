// The records and the entry-point table of the HBA API (version 1),
// laid out as the standard publishes them, plus the extended adapter record
// that the vendors' management libraries fill. Vendor libraries are built
// against the same layout, so sizes and offsets are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Fixed-width aliases, so each field has the same size in this code and in the vendor libraries
// built against this layout. Every size and offset asserted at the end of the file follows from
// these widths.
typedef uint8_t HBA_UINT8;
typedef uint32_t HBA_UINT32;
typedef int64_t HBA_INT64;
typedef uint64_t HBA_UINT64;
// Handles are plain 32-bit numbers. The vendor extension code treats a zero handle from an open
// call as failure, and it passes only the low 16 bits of a layer handle to a vendor library.
typedef HBA_UINT32 HBA_HANDLE;
typedef HBA_UINT32 HBA_STATUS;
typedef HBA_UINT32 HBA_PORTTYPE;
typedef HBA_UINT32 HBA_PORTSTATE;
typedef HBA_UINT32 HBA_PORTSPEED;
typedef HBA_UINT32 HBA_COS;
typedef HBA_UINT32 HBA_WWNTYPE;

// Only these status values are named here, so 4 and 5 have no name. The vendor extension functions
// further down return int32_t instead, and the calling code counts any nonzero value as failure.
enum : HBA_STATUS {
  HBA_STATUS_OK = 0,
  HBA_STATUS_ERROR = 1,
  HBA_STATUS_ERROR_NOT_SUPPORTED = 2,
  HBA_STATUS_ERROR_INVALID_HANDLE = 3,
  HBA_STATUS_ERROR_ILLEGAL_INDEX = 6,
};

// Eight raw bytes with byte alignment, so the record can sit at any offset (FabricName lands at
// 620). The vendor extension code compares it with memcmp over all eight bytes.
typedef struct HBA_wwn {
  HBA_UINT8 wwn[8];
} HBA_WWN;

// A 32-byte bitmap. It appears twice in the port record, at offsets 32 and 64.
typedef struct HBA_fc4types {
  HBA_UINT8 bits[32];
} HBA_FC4TYPES;

// Each offset is the running sum of the field sizes before it. For example, 64 + 64 = 128 for
// Model, and 128 + 256 + 256 = 640 for NodeWWN. The last field gives 1936 + 256 = 2192 bytes in
// all, with no padding, because every field is a multiple of 4 bytes.
typedef struct HBA_AdapterAttributes {
  char Manufacturer[64];
  char SerialNumber[64];
  char Model[256];
  char ModelDescription[256];
  HBA_WWN NodeWWN;
  char NodeSymbolicName[256];
  char HardwareVersion[256];
  char DriverVersion[256];
  char OptionROMVersion[256];
  char FirmwareVersion[256];
  HBA_UINT32 VendorSpecificID;
  HBA_UINT32 NumberOfPorts;
  char DriverName[256];
} HBA_ADAPTERATTRIBUTES;

// The two WWNs fill bytes 0 to 15. PortFcId starts four 32-bit fields that run up to 32, then two
// 32-byte bitmaps run up to 96. The three speed and size fields run from 608 to 620, so FabricName
// takes 620 to 627 and the count ends the record at 632.
typedef struct HBA_PortAttributes {
  HBA_WWN NodeWWN;
  HBA_WWN PortWWN;
  HBA_UINT32 PortFcId;
  HBA_PORTTYPE PortType;
  HBA_PORTSTATE PortState;
  HBA_COS PortSupportedClassofService;
  HBA_FC4TYPES PortSupportedFc4Types;
  HBA_FC4TYPES PortActiveFc4Types;
  char PortSymbolicName[256];
  char OSDeviceName[256];
  HBA_PORTSPEED PortSupportedSpeed;
  HBA_PORTSPEED PortSpeed;
  HBA_UINT32 PortMaxFrameSize;
  HBA_WWN FabricName;
  HBA_UINT32 NumberofDiscoveredPorts;
} HBA_PORTATTRIBUTES;

// Fifteen 64-bit counters with no padding, so the last one sits at 14 * 8 = 112 and the record is
// 120 bytes.
typedef struct HBA_PortStatistics {
  HBA_INT64 SecondsSinceLastReset;
  HBA_INT64 TxFrames;
  HBA_INT64 TxWords;
  HBA_INT64 RxFrames;
  HBA_INT64 RxWords;
  HBA_INT64 LIPCount;
  HBA_INT64 NOSCount;
  HBA_INT64 ErrorFrames;
  HBA_INT64 DumpedFrames;
  HBA_INT64 LinkFailureCount;
  HBA_INT64 LossOfSyncCount;
  HBA_INT64 LossOfSignalCount;
  HBA_INT64 PrimitiveSeqProtocolErrCount;
  HBA_INT64 InvalidTxWordCount;
  HBA_INT64 InvalidCRCCount;
} HBA_PORTSTATISTICS;

// Records that the layer only passes through; their contents are the
// vendor library's and the caller's business.
typedef struct HBA_FCPTargetMapping HBA_FCPTARGETMAPPING;
// These records are declared but never defined here. Code that includes this header can only hold
// pointers to them, which is all the entry points below need.
typedef struct HBA_FCPBinding HBA_FCPBINDING;
typedef struct HBA_EventInfo HBA_EVENTINFO;
typedef struct HBA_MgmtInfo HBA_MGMTINFO;

// One pointer type per slot of the entry-point table. A vendor library's function is called
// through these exact signatures, so a changed parameter type or order would call it with a
// mismatched argument list.
typedef HBA_UINT32 (*HBAGetVersionFunc)(void);
typedef HBA_STATUS (*HBALoadLibraryFunc)(void);
typedef HBA_STATUS (*HBAFreeLibraryFunc)(void);
typedef HBA_UINT32 (*HBAGetNumberOfAdaptersFunc)(void);
typedef HBA_STATUS (*HBAGetAdapterNameFunc)(HBA_UINT32 adapterIndex, char* adapterName);
// Takes a non-const name because the vendor function is declared that way. Callers pass their own
// writable buffer.
typedef HBA_HANDLE (*HBAOpenAdapterFunc)(char* adapterName);
typedef void (*HBACloseAdapterFunc)(HBA_HANDLE handle);
typedef HBA_STATUS (*HBAGetAdapterAttributesFunc)(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES* attributes);
typedef HBA_STATUS (*HBAGetAdapterPortAttributesFunc)(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                                      HBA_PORTATTRIBUTES* attributes);
typedef HBA_STATUS (*HBAGetPortStatisticsFunc)(HBA_HANDLE handle, HBA_UINT32 portIndex, HBA_PORTSTATISTICS* statistics);
typedef HBA_STATUS (*HBAGetDiscoveredPortAttributesFunc)(HBA_HANDLE handle, HBA_UINT32 portIndex,
                                                         HBA_UINT32 discoveredPortIndex,
                                                         HBA_PORTATTRIBUTES* attributes);
typedef HBA_STATUS (*HBAGetPortAttributesByWWNFunc)(HBA_HANDLE handle, HBA_WWN portWwn, HBA_PORTATTRIBUTES* attributes);
// The caller supplies both buffers and their sizes. The layer does not look inside them.
typedef HBA_STATUS (*HBASendCTPassThruFunc)(HBA_HANDLE handle, void* request, HBA_UINT32 requestSize, void* response,
                                            HBA_UINT32 responseSize);
typedef void (*HBARefreshInformationFunc)(HBA_HANDLE handle);
typedef void (*HBAResetStatisticsFunc)(HBA_HANDLE handle, HBA_UINT32 portIndex);
typedef HBA_STATUS (*HBAGetFcpTargetMappingFunc)(HBA_HANDLE handle, HBA_FCPTARGETMAPPING* mapping);
typedef HBA_STATUS (*HBAGetFcpPersistentBindingFunc)(HBA_HANDLE handle, HBA_FCPBINDING* binding);
typedef HBA_STATUS (*HBAGetEventBufferFunc)(HBA_HANDLE handle, HBA_EVENTINFO* events, HBA_UINT32* eventCount);
typedef HBA_STATUS (*HBASetRNIDMgmtInfoFunc)(HBA_HANDLE handle, HBA_MGMTINFO* info);
typedef HBA_STATUS (*HBAGetRNIDMgmtInfoFunc)(HBA_HANDLE handle, HBA_MGMTINFO* info);
typedef HBA_STATUS (*HBASendRNIDFunc)(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE wwnType, void* response,
                                      HBA_UINT32* responseSize);
typedef HBA_STATUS (*HBASendScsiInquiryFunc)(HBA_HANDLE handle, HBA_WWN portWwn, HBA_UINT64 fcLun, HBA_UINT8 evpd,
                                             HBA_UINT32 pageCode, void* response, HBA_UINT32 responseSize, void* sense,
                                             HBA_UINT32 senseSize);
typedef HBA_STATUS (*HBASendReportLUNsFunc)(HBA_HANDLE handle, HBA_WWN portWwn, void* response, HBA_UINT32 responseSize,
                                            void* sense, HBA_UINT32 senseSize);
typedef HBA_STATUS (*HBASendReadCapacityFunc)(HBA_HANDLE handle, HBA_WWN portWwn, HBA_UINT64 fcLun, void* response,
                                              HBA_UINT32 responseSize, void* sense, HBA_UINT32 senseSize);

// What a vendor library's HBA_RegisterLibrary fills in.
typedef struct HBA_EntryPoints {
  // The field order is the binary contract: 24 pointers and nothing else. CloseAdapterHandler is
  // slot 6, GetPortStatisticsHandler slot 9 and ReadCapacityHandler slot 23, as the assertions
  // below pin. Inserting or reordering a field would make every later slot point at the wrong
  // vendor function.
  HBAGetVersionFunc GetVersionHandler;
  HBALoadLibraryFunc LoadLibraryHandler;
  HBAFreeLibraryFunc FreeLibraryHandler;
  HBAGetNumberOfAdaptersFunc GetNumberOfAdaptersHandler;
  HBAGetAdapterNameFunc GetAdapterNameHandler;
  HBAOpenAdapterFunc OpenAdapterHandler;
  HBACloseAdapterFunc CloseAdapterHandler;
  HBAGetAdapterAttributesFunc GetAdapterAttributesHandler;
  HBAGetAdapterPortAttributesFunc GetAdapterPortAttributesHandler;
  HBAGetPortStatisticsFunc GetPortStatisticsHandler;
  HBAGetDiscoveredPortAttributesFunc GetDiscoveredPortAttributesHandler;
  HBAGetPortAttributesByWWNFunc GetPortAttributesByWWNHandler;
  HBASendCTPassThruFunc SendCTPassThruHandler;
  HBARefreshInformationFunc RefreshInformationHandler;
  HBAResetStatisticsFunc ResetStatisticsHandler;
  HBAGetFcpTargetMappingFunc GetFcpTargetMappingHandler;
  HBAGetFcpPersistentBindingFunc GetFcpPersistentBindingHandler;
  HBAGetEventBufferFunc GetEventBufferHandler;
  HBASetRNIDMgmtInfoFunc SetRNIDMgmtInfoHandler;
  HBAGetRNIDMgmtInfoFunc GetRNIDMgmtInfoHandler;
  HBASendRNIDFunc SendRNIDHandler;
  HBASendScsiInquiryFunc ScsiInquiryHandler;
  HBASendReportLUNsFunc ReportLUNsHandler;
  HBASendReadCapacityFunc ReadCapacityHandler;
} HBA_ENTRYPOINTS;

// The library fills the table behind the pointer it is given.
typedef HBA_STATUS (*HBARegisterLibraryFunc)(HBA_ENTRYPOINTS* entryPoints);

// The management libraries' extended adapter record: the standard adapter
// attributes, then the PCI subsystem identifiers (subsystem vendor in the
// low half, subsystem in the high half) and the adapter's PCI location.
typedef struct AdapterAttributes2 {
  // The standard record comes first, so NodeWWN keeps offset 640 and the new fields start at 2192,
  // right after it.
  HBA_ADAPTERATTRIBUTES attributes;
  // For example, 0x01381077 splits into 0x1077 in the low half and 0x0138 in the high half. These
  // are the subsystemLow and subsystemHigh that the PCI lookup checks in sysfs.
  HBA_UINT32 subsystemIds;
  // The three location bytes come in the order bus, function, domain, at 2196 to 2198. This
  // differs from the domain, bus, function order that LookupPciIdentity takes. The domain is only
  // 8 bits wide here.
  HBA_UINT8 pciBus;
  HBA_UINT8 pciFunction;
  HBA_UINT8 pciDomain;
} AdapterAttributes2;

// The management libraries' extension functions.
typedef int32_t (*ZrkfcLoadLibraryFunc)(void);
// The extension functions report success as 0. Each one is resolved by name from a library that
// was opened directly.
typedef int32_t (*ZrkfcGetNumberOfAdaptersFunc)(void);
// Writes into the caller's buffer. The caller caps the result at kVendorNameSize and terminates it
// itself.
typedef int32_t (*ZrkfcGetAdapterNameFunc)(HBA_UINT32 adapterIndex, char* adapterName);
typedef HBA_HANDLE (*ZrkfcOpenAdapterFunc)(char* adapterName);
typedef int32_t (*ZrkfcGetAdapterAttributes2Func)(HBA_HANDLE handle, AdapterAttributes2* attributes);
typedef void (*ZrkfcCloseAdapterFunc)(HBA_HANDLE handle);
typedef void (*ZrkfcFreeLibraryFunc)(void);

}  // extern "C"

// Any change to a field, or a compiler that lays the records out differently, stops the build here
// rather than misreading vendor data at run time.
static_assert(sizeof(HBA_WWN) == 8);
// 2192 is DriverName's offset 1936 plus its 256 bytes.
static_assert(sizeof(HBA_ADAPTERATTRIBUTES) == 2192);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, SerialNumber) == 64);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, Model) == 128);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, ModelDescription) == 384);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, NodeWWN) == 640);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, NodeSymbolicName) == 648);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, HardwareVersion) == 904);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, DriverVersion) == 1160);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, OptionROMVersion) == 1416);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, FirmwareVersion) == 1672);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, VendorSpecificID) == 1928);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, NumberOfPorts) == 1932);
static_assert(offsetof(HBA_ADAPTERATTRIBUTES, DriverName) == 1936);

static_assert(offsetof(HBA_PORTATTRIBUTES, PortWWN) == 8);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortFcId) == 16);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortSupportedFc4Types) == 32);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortActiveFc4Types) == 64);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortSymbolicName) == 96);
static_assert(offsetof(HBA_PORTATTRIBUTES, OSDeviceName) == 352);
static_assert(offsetof(HBA_PORTATTRIBUTES, PortSupportedSpeed) == 608);
static_assert(offsetof(HBA_PORTATTRIBUTES, FabricName) == 620);
static_assert(offsetof(HBA_PORTATTRIBUTES, NumberofDiscoveredPorts) == 628);
// 628 + 4 bytes for the last count, with no tail padding.
static_assert(sizeof(HBA_PORTATTRIBUTES) == 632);

// 15 counters * 8 bytes = 120.
static_assert(sizeof(HBA_PORTSTATISTICS) == 15 * 8);
static_assert(offsetof(HBA_PORTSTATISTICS, InvalidCRCCount) == 14 * 8);

// Scaled by pointer size, so the same checks hold on 32-bit and 64-bit builds (CloseAdapterHandler
// at 48 on a 64-bit build).
static_assert(sizeof(HBA_ENTRYPOINTS) == 24 * sizeof(void*));
static_assert(offsetof(HBA_ENTRYPOINTS, CloseAdapterHandler) == 6 * sizeof(void*));
static_assert(offsetof(HBA_ENTRYPOINTS, GetPortStatisticsHandler) == 9 * sizeof(void*));
static_assert(offsetof(HBA_ENTRYPOINTS, ReadCapacityHandler) == 23 * sizeof(void*));

// offsetof through the nested member confirms that embedding did not shift the standard layout.
static_assert(offsetof(AdapterAttributes2, attributes.NodeWWN) == 640);
static_assert(offsetof(AdapterAttributes2, subsystemIds) == 2192);
static_assert(offsetof(AdapterAttributes2, pciBus) == 2196);
static_assert(offsetof(AdapterAttributes2, pciFunction) == 2197);
static_assert(offsetof(AdapterAttributes2, pciDomain) == 2198);
// The fields end at 2199. The struct's 4-byte alignment, set by the 32-bit members, rounds the
// size up to 2200.
static_assert(sizeof(AdapterAttributes2) == 2200);
