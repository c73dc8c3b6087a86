// Feeds arbitrary bytes to the settings file reader as a file's text: what
// it reads, written and read again, gives the same settings and the same
// text, and every section and key it lists reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/core/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TIniFile first;
  first.FromText(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string written = first.ToText();
  TIniFile second;
  second.FromText(written);
  if (second.ToText() != written) std::abort();
  if (second.ReadSections() != first.ReadSections()) std::abort();
  for (const std::string& section : first.ReadSections()) {
    if (!second.SectionExists(section) || second.ReadSection(section) != first.ReadSection(section)) std::abort();
    for (const std::string& key : first.ReadSection(section)) {
      if (!second.ValueExists(section, key)) std::abort();
      if (second.ReadString(section, key, "\x01") != first.ReadString(section, key, "\x02")) std::abort();
      (void)second.ReadInteger(section, key, 0);
      (void)second.ReadFloat(section, key, 0);
    }
  }
  return 0;
}
