// Runs adapter discovery alone and prints every record, one field a line:
//   record <n> <field>=<text>
// preceded by "count <n>". End-to-end tests run it on simulated machines.
#include <cstdio>

#include "discovery/adapter_record.h"

int main() {
  AdapterRecordList records;
  int result = records.EnumerateAdapters();
  std::printf("result %d\ncount %zu\n", result, records.Count());
  for (size_t i = 0; i < records.Count(); ++i) {
    const AdapterRecord& record = records.At(i);
    const struct {
      const char* name;
      const char* text;
    } fields[] = {{"nodeWwnText", record.nodeWwnText},
                  {"portWwnText", record.portWwnText},
                  {"pciIdText", record.pciIdText},
                  {"subsystemIdText", record.subsystemIdText},
                  {"driverVersion", record.driverVersion},
                  {"firmwareVersion", record.firmwareVersion},
                  {"optionRomVersion", record.optionRomVersion},
                  {"model", record.model},
                  {"hardwareVersion", record.hardwareVersion},
                  {"serialNumber", record.serialNumber},
                  {"pciAddress", record.pciAddress},
                  {"portWwnList", record.portWwnList}};
    for (const auto& field : fields) std::printf("record %zu %s=%s\n", i, field.name, field.text);
  }
  return 0;
}
