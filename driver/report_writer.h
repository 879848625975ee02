// The self-discovery report: the discovered devices written as XML for the
// update manager.
#pragma once

#include <string>

#include "driver/discovery_report.h"

// Writes the report to the file at `path`, taken literally (no URI
// decoding; "-" is a file name), replacing what was there. Texts that are
// not valid UTF-8, or hold characters XML cannot carry, are repaired so the
// report always parses. False when the file could not be written.
bool WriteDiscoveryReport(const DiscoveryReport& report, const std::string& path);
