// Adapter attribute texts from untrusted libraries: TidyText on a text and
// in place on a buffer must agree and never grow a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "discovery/adapter_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string tidied = TidyText(text);
  if (tidied.size() > text.size()) std::abort();
  if (!text.empty() && tidied[0] != text[0]) std::abort();
  for (size_t i = 1; i < tidied.size(); ++i) {
    if (tidied[i] == ' ' && tidied[i - 1] == ' ') std::abort();  // runs of spaces collapse
  }

  // In place, on a buffer as an adapter record holds it: exactly its size.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  TidyText(buffer.data());
  std::string prefix(text.c_str());
  if (std::string(buffer.data()) != TidyText(prefix)) std::abort();
  for (size_t i = std::strlen(buffer.data()); i < prefix.size(); ++i) {
    if (buffer[i] != '\0') std::abort();  // the bytes no longer used are cleared
  }
  return 0;
}
