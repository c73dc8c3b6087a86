// INI files read and written with the Windows profile rules the settings
// rely on.
//
// Reading: lines end in "\n" or "\r\n"; spaces and tabs around section names,
// keys and values are trimmed; a line whose first non-blank character is ';'
// is a comment. A carriage return inside a section name or key reads as a
// space, as the writer and every lookup turn it. Comments, lines that are neither "[Section]" nor
// "key=value", and keys before the first section are dropped: the settings
// are the program's own, so a rewrite keeps every value and no more. A
// section named twice is merged into the first; of duplicate keys the first
// wins and the others are dropped, so a later DeleteKey cannot uncover a
// stale value.
//
// Writing: "[Section]" and "key=value" lines with "\n" ends, a blank line
// between sections, no byte-order mark. A line break inside a written
// section, key or value becomes a space, so that one entry can never turn
// into several when the file is read back (file names may hold "\n").
#include "platform/core/IniFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/core/Stream.h"

namespace {

// A settings file beyond this is not ours; it reads as empty.
constexpr int64_t kMaxFileSize = 64ll << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// Trimmed, with line breaks turned into spaces.
std::string Clean(std::string_view s) {
  std::string out(s);
  std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return std::string(Trim(out));
}

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int len = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p < len) return false;
    for (int i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    p += len;
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252; the five unassigned bytes map to the C1 controls of the
// same value, as Windows itself converts them.
std::string Windows1252ToUtf8(std::string_view s) {
  static constexpr uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    AppendUtf8(out, (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : c);
  }
  return out;
}

// Decimal, or hexadecimal after "$" or "0x", with an optional sign. Hex
// takes up to 32 bits and wraps as a signed integer ("$FFFFFFFF" is -1), as
// colours and flags are stored that way.
bool ParseInteger(std::string_view s, int& out) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  uint64_t v = 0;
  for (const char c : s) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 16) {
    const auto bits = static_cast<uint32_t>(v);
    out = static_cast<int>(negative ? 0u - bits : bits);
    return true;
  }
  if (v > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  out = static_cast<int>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
  return true;
}

// Locale-free; a lone ',' is taken as the decimal point, since older settings
// were written with the user's decimal separator. Only finite values count.
bool ParseFloat(std::string_view s, double& out) {
  std::string text(s);
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.erase(0, 1);
  if (text.find('.') == std::string::npos && std::count(text.begin(), text.end(), ',') == 1)
    std::replace(text.begin(), text.end(), ',', '.');
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v, std::chars_format::general);
  if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
  out = v;
  return true;
}

template <typename SectionT>
auto* FindEntryIn(SectionT& section, std::string_view key) {
  for (auto& entry : section.entries)
    if (SameText(entry.key, key)) return &entry;
  return static_cast<decltype(&section.entries.front())>(nullptr);
}

}  // namespace

TIniFile::TIniFile(std::filesystem::path path) : path_(std::move(path)) {
  try {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path_, ec)) return;
    TFileStream file(path_, fmOpenRead);
    const int64_t size = file.Size();
    if (size > kMaxFileSize) return;
    std::string text(static_cast<size_t>(size), '\0');
    text.resize(static_cast<size_t>(file.Read(text.data(), size)));
    FromText(text);
  } catch (const std::exception&) {
    sections_.clear();  // unreadable: the settings take their defaults
  }
}

const TIniFile::Section* TIniFile::FindSection(std::string_view name) const {
  for (const auto& section : sections_)
    if (SameText(section.name, name)) return &section;
  return nullptr;
}

TIniFile::Section* TIniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const Section* s = FindSection(Clean(section));
  const auto* entry = s ? FindEntryIn(*s, Clean(key)) : nullptr;
  if (!entry) return std::string(def);
  std::string_view v = entry->value;
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  int v = 0;
  return ParseInteger(ReadString(section, key, ""), v) ? v : def;
}

// As an integer: 0 is false, any other number true; text that is no number
// ("true", "yes") reads as the default.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  double v = 0;
  return ParseFloat(ReadString(section, key, ""), v) ? v : def;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string name = Clean(section);
  const std::string k = Clean(key);
  std::string v = Clean(value);
  Section* s = FindSection(name);
  if (!s) s = &sections_.emplace_back(Section{name, {}});
  if (auto* entry = FindEntryIn(*s, k)) {
    if (entry->value == v) return;
    entry->value = std::move(v);
  } else {
    s->entries.push_back(Entry{k, std::move(v)});
  }
  modified_ = true;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

// Shortest text that reads back to the same double. inf and NaN are written
// as to_chars spells them and read back as the default.
void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  char buffer[64];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  WriteString(section, key, ec == std::errc() ? std::string_view(buffer, ptr - buffer) : "0");
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(Clean(section)) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(Clean(section));
  return s && FindEntryIn(*s, Clean(key));
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.push_back(s.name);
  return names;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(Clean(section)))
    for (const auto& e : s->entries) keys.push_back(e.key);
  return keys;
}

void TIniFile::EraseSection(std::string_view section) {
  const std::string name = Clean(section);
  const auto it = std::find_if(sections_.begin(), sections_.end(),
                               [&](const Section& s) { return SameText(s.name, name); });
  if (it == sections_.end()) return;
  sections_.erase(it);
  modified_ = true;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Section* s = FindSection(Clean(section));
  if (!s) return;
  const std::string k = Clean(key);
  const auto it = std::find_if(s->entries.begin(), s->entries.end(),
                               [&](const Entry& e) { return SameText(e.key, k); });
  if (it == s->entries.end()) return;
  s->entries.erase(it);
  modified_ = true;
}

std::string TIniFile::ToText() const {
  std::string out;
  for (const auto& s : sections_) {
    if (!out.empty()) out += '\n';
    out += '[';
    out += s.name;
    out += "]\n";
    for (const auto& e : s.entries) {
      out += e.key;
      out += '=';
      out += e.value;
      out += '\n';
    }
  }
  return out;
}

void TIniFile::FromText(std::string_view raw) {
  sections_.clear();
  modified_ = false;
  if (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  std::string converted;
  if (!IsValidUtf8(raw)) {
    converted = Windows1252ToUtf8(raw);
    raw = converted;
  }
  Section* current = nullptr;
  while (!raw.empty()) {
    const size_t eol = raw.find('\n');
    const std::string_view line = Trim(raw.substr(0, eol));
    raw.remove_prefix(eol == std::string_view::npos ? raw.size() : eol + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      const size_t close = name.rfind(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      // Cleaned as every lookup cleans the name it is given, so that each
      // name read can be asked for.
      const std::string cleaned = Clean(name);
      current = FindSection(cleaned);
      if (!current) current = &sections_.emplace_back(Section{cleaned, {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || !current) continue;
    std::string key = Clean(line.substr(0, eq));
    if (FindEntryIn(*current, key)) continue;
    current->entries.push_back(Entry{std::move(key), std::string(Trim(line.substr(eq + 1)))});
  }
}

bool TIniFile::UpdateFile() const {
  if (path_.empty()) return false;
  try {
    const std::string text = ToText();
    SaveFileSafely(path_, [&](TStream& s) { s.WriteBuffer(text.data(), static_cast<int64_t>(text.size())); });
  } catch (const std::exception&) {
    return false;
  }
  modified_ = false;
  return true;
}
