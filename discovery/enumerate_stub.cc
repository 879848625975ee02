// Placeholder until the HBA API layer lands: no adapter is enumerated.
#include "discovery/adapter_record.h"

int AdapterRecordList::EnumerateAdapters() { return 1; }
