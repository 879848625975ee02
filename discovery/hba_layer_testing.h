// Test-only hooks of the HBA API common layer: a view of its library table
// and a reset to a fresh layer, defined in hba_layer.cc. Only tests include
// this header.
#pragma once

#include <string>

#include "discovery/hba_layer.h"

// A view of one row of the library table, for tests and diagnostics.
struct HbaLibraryRowView {
  std::string libraryName;
  std::string libraryPath;
  void* libraryHandle = nullptr;
  int state = 0;  // 0 never loaded, 1 loaded and ready, 2 failed or unloaded
};
HbaLibraryRowView HbaLibraryRow(int row);
int HbaAdapterListSize();

// Forgets every row and adapter without calling into any library (tests
// start from a fresh layer).
void HbaResetLayerForTesting();
