// Which distribution the machine runs, read from its release file, as the
// tag the self-discovery report carries.
#pragma once

#include <string>

// Reads /etc/redhat-release, or else /etc/SuSE-release, through the shell
// and sets `osTag` to "rhel4", "rhel5", "rhel6", "sles10" or "sles11" when
// a rule matches; leaves it unchanged otherwise.
void ClassifyOperatingSystem(std::wstring* osTag);
