// INI files with the semantics the program's settings rely on: sections and
// keys compared without regard to case, order kept as written, values stored
// verbatim ("$Var0" keys, "#RRGGBB" colours, no escaping), one pair of
// enclosing double quotes stripped when reading, a missing key reads as the
// default. Writes go to memory; UpdateFile saves safely (temporary file and
// rename). Text is UTF-8; a file that is not valid UTF-8 is read as
// Windows-1252 so that old settings keep their accented letters.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

class TIniFile {
 public:
  TIniFile() = default;
  // Reads the file when it exists; a missing or unreadable file gives an
  // empty INI (settings then take their defaults).
  explicit TIniFile(std::filesystem::path path);

  const std::filesystem::path& FileName() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;
  double ReadFloat(std::string_view section, std::string_view key, double def) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // "1"/"0"
  void WriteFloat(std::string_view section, std::string_view key, double value);  // locale-free

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // the keys, in order
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // The whole text, as it would be saved.
  std::string ToText() const;
  void FromText(std::string_view text);

  // Saves to FileName() safely; answers False (and leaves the old file) on failure.
  // The folder must exist.
  bool UpdateFile() const;
  bool Modified() const { return modified_; }

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);

  std::filesystem::path path_;
  std::vector<Section> sections_;
  mutable bool modified_ = false;  // cleared by a successful UpdateFile
};
