#include "discovery/pci_lookup.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

// Far above what a sysfs search or file yields; more counts as unreadable
// ("N/A").
constexpr size_t kSysfsOutputLimit = 1u << 20;

// The lines of a command's output, as line reads would return them: the
// line end dropped, a line ending at a NUL byte, empty reads skipped.
std::vector<std::string> OutputLines(const std::string& output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    lines.emplace_back(output.data() + start, strnlen(output.data() + start, end - start));
    start = end + 1;
  }
  return lines;
}

// Directory names go into shell commands unquoted: anything but the
// characters sysfs paths are made of is refused.
bool IsPlainPath(const std::string& path) {
  for (char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 std::string_view("/._:-+").find(c) != std::string_view::npos;
    if (!plain) return false;
  }
  return !path.empty();
}

std::string Format(const char* format, auto... values) {
  int size = std::snprintf(nullptr, 0, format, values...);
  if (size < 0) return std::string();  // an encoding error: no command at all
  // snprintf ends with a NUL: the string's own terminator takes it.
  std::string text(static_cast<size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, format, values...);
  return text;
}

// True when the candidate's two subsystem files hold the identifiers.
bool Confirms(const std::string& directory, uint16_t subsystemLow, uint16_t subsystemHigh) {
  fchba::Platform& platform = fchba::CurrentPlatform();
  for (const char* file : {"%s/subsystem_device", "%s/vendor", "%s/device"}) {
    if (!platform.PathExists(Format(file, directory.c_str()))) return false;
  }
  std::string output;
  if (!platform.CaptureShell(Format("cat %s/subsystem_vendor %s/subsystem_device | grep -i -E '%.4x|%.4x' | wc -l",
                                    directory.c_str(), directory.c_str(), subsystemLow, subsystemHigh),
                             &output, kSysfsOutputLimit, nullptr)) {
    return false;
  }
  std::vector<std::string> lines = OutputLines(output);
  return !lines.empty() && std::strtol(lines[0].c_str(), nullptr, 10) == 2;
}

// A 16-bit identifier as sysfs writes it ("0x1077"), alone on its line;
// false for anything else.
bool ParseIdentifier(const std::string& line, unsigned* value) {
  const char* text = line.c_str();
  char* end = nullptr;
  errno = 0;
  unsigned long parsed = std::strtoul(text, &end, 16);
  if (end == text || errno != 0 || parsed > 0xFFFF) return false;
  while (*end == ' ' || *end == '\t' || *end == '\r') ++end;
  if (*end != '\0') return false;  // more than a number on the line
  *value = static_cast<unsigned>(parsed);
  return true;
}

// "dddd:bb:dd.f" in hex digits: the name sysfs gives a PCI function's
// folder.
bool IsPciAddress(const std::string& name) {
  static const char kShape[] = "hhhh:hh:hh.h";
  if (name.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool fits = kShape[i] == 'h' ? std::isxdigit(static_cast<unsigned char>(name[i])) != 0 : name[i] == kShape[i];
    if (!fits) return false;
  }
  return true;
}

}  // namespace

std::string LookupPciIdentity(uint8_t domain, uint8_t bus, uint8_t function, uint16_t subsystemLow,
                              uint16_t subsystemHigh, std::string* address) {
  const std::string notFound = "N/A";
  fchba::Platform& platform = fchba::CurrentPlatform();
  std::string output;
  if (!platform.CaptureShell(
          Format("find /sys -name subsystem_vendor | grep -i -e '%.4x:%.2x:\\(\\w\\)*\\.%x'", domain, bus, function),
          &output, kSysfsOutputLimit, nullptr)) {
    return notFound;
  }
  std::string chosen;
  for (const std::string& line : OutputLines(output)) {
    if (line.empty()) continue;
    size_t slash = line.rfind('/');
    std::string candidate = slash == std::string::npos ? line : line.substr(0, slash);
    if (!IsPlainPath(candidate)) continue;
    if (Confirms(candidate, subsystemLow, subsystemHigh)) {
      chosen = candidate;
      break;
    }
  }
  if (chosen.empty()) return notFound;
  const std::string folderName = chosen.substr(chosen.rfind('/') + 1);
  if (address != nullptr && IsPciAddress(folderName)) *address = folderName;

  if (!platform.CaptureShell(Format("cat %s/vendor %s/device", chosen.c_str(), chosen.c_str()), &output,
                             kSysfsOutputLimit, nullptr)) {
    return notFound;
  }
  std::vector<std::string> lines = OutputLines(output);
  unsigned vendor, device;
  if (lines.size() < 2 || !ParseIdentifier(lines[0], &vendor) || !ParseIdentifier(lines[1], &device)) {
    return notFound;
  }
  return Format("%.4x%.4x", vendor, device);
}
