/*
 * Reads Exif, IPTC and comment data from JPEG, TIFF and raw files into a tag list, and puts the
 * kept sections back into a newly encoded JPEG. TimgData picks the route by file name: a JPEG is
 * cut into sections, while a TIFF, whole or in part, becomes one Exif section. TImageInfo then
 * walks the directories in its own copy of those bytes. Positions in a buffer count from 1, and
 * Buffer and BigEndian must be set before anything is read through them. Raw files skip the walk
 * and fill the tags from a provider's values.
 */
#include "formats/dEXIF.h"

#include "formats/TiffUtils.h"

#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "formats/JpegUtils.h"
#include "formats/dIPTC.h"
#include "formats/msData.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"
#include "platform/graphics/JpegImage.h"

// ---------------------------------------------------------------- dates

namespace {

// Counts days from 1970-01-01 in eras of 400 years, which always hold 146097 days. Years are taken
// to begin in March, so the leap day falls at the end and month lengths follow the 153/5 formula.
// For 1970-01-01 the year becomes 1969, era 4 and yoe 369; doy is 306 and doe 135080, and 584388 +
// 135080 - 719468 = 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to round down instead.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kDateDelta = -25569;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month indexes the table directly and must already lie in 1..12.
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

TExifDateTime EncodeExifDateTime(int year, int month, int day, int hour, int minute, int second) {
  // The month is tested before DaysInMonth is called, which the order of the conditions
  // guarantees. Any field out of range, a second of 60 included, makes the whole date 0, the value
  // for "no date".
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return 0;
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDateDelta;
  // The time is the fraction of the day: noon on 1970-01-01 is 25569.5.
  return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

bool DecodeExifDateTime(TExifDateTime value, int& year, int& month, int& day, int& hour, int& minute,
                        int& second) {
  // Written as a negation so that NaN is refused along with 0 and negative values.
  if (!(value > 0)) return false;
  int64_t days = static_cast<int64_t>(std::floor(value));
  int64_t secs = Round((value - static_cast<double>(days)) * 86400.0);
  // Rounding to whole seconds can reach a full day: a fraction of 0.999999 gives 86400 seconds,
  // which must become midnight of the next day rather than hour 24.
  if (secs >= 86400) ++days, secs -= 86400;
  int64_t z = days + kDateDelta + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the leap days before dividing by 365. On the last day of an era, 146096, this gives
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, one year too many.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts from March as 0, so 10 and 11 are January and February, which belong to the next
  // calendar year; the year below adds one for them.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (month <= 2));
  hour = static_cast<int>(secs / 3600);
  minute = static_cast<int>(secs / 60 % 60);
  second = static_cast<int>(secs % 60);
  return true;
}

// ---------------------------------------------------------------- tEndInd

uint16_t tEndInd::ReadWord(int64_t Pos) const {
  // Pos 1 is the first byte. A position outside the buffer reads as 0 instead of failing, and the
  // directory walk counts on this for broken offsets.
  if (Pos < 1 || Pos + 1 > static_cast<int64_t>(Buffer.size())) return 0;
  const auto a = static_cast<uint8_t>(Buffer[Pos - 1]), b = static_cast<uint8_t>(Buffer[Pos]);
  return BigEndian ? static_cast<uint16_t>(a << 8 | b) : static_cast<uint16_t>(b << 8 | a);
}

uint32_t tEndInd::ReadLong(int64_t Pos) const {
  if (Pos < 1 || Pos + 3 > static_cast<int64_t>(Buffer.size())) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    // Takes the most significant byte first in either order, so the bytes 08 00 00 00 read as 8
    // when little-endian.
    const auto b = static_cast<uint8_t>(Buffer[Pos - 1 + (BigEndian ? i : 3 - i)]);
    v = v << 8 | b;
  }
  return v;
}

int32_t tEndInd::BytesToInteger(const std::string& Bytes) const {
  uint32_t v = 0;
  const size_t n = Bytes.size();
  // Accepts any length: an empty text gives 0, and short values are filled with zeros, so FF FF is
  // 65535 while four FF bytes are -1. Beyond four bytes only the lowest 32 bits remain.
  for (size_t i = 0; i < n; ++i) v = v * 256 + static_cast<uint8_t>(Bytes[BigEndian ? i : n - 1 - i]);
  return static_cast<int32_t>(v);
}

int TiffTypeSize(int DataType) {
  // Indexed by the TIFF type number. The 0 for unknown types matters to callers: ParseDirectory
  // skips such entries, and ValueText returns before dividing by it.
  static const int sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return DataType >= 0 && DataType <= 12 ? sizes[DataType] : 0;
}

// ---------------------------------------------------------------- RAW hooks

namespace {
TRawMetadataProvider& Provider() {
  static TRawMetadataProvider p;
  return p;
}
}  // namespace

void SetRawMetadataProvider(TRawMetadataProvider p) { Provider() = std::move(p); }
const TRawMetadataProvider& RawMetadataProvider() { return Provider(); }

bool IsRawMetadataName(const std::filesystem::path& FileName) {
  const auto& p = Provider();
  // With no provider installed no name counts as raw.
  return p.IsRawFileName && p.IsRawFileName(FileName);
}

// ---------------------------------------------------------------- texts

namespace {
// Strips control characters and NULs as well as blanks. The unsigned casts keep bytes above 127,
// which a signed char would place below the blank.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<uint8_t>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<uint8_t>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The C numeric locale for every number text of the metadata.
locale_t CLocale() {
  static locale_t loc = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

bool IsIntegerType(int t) { return t == 1 || t == 3 || t == 4 || t == 6 || t == 8 || t == 9; }
}  // namespace

std::string FormatFloat(const char* Format, double Value) {
  // uselocale switches the calling thread only, so numbers get a decimal point whatever the user's
  // locale, and other threads are not disturbed. Format must take exactly one double; output past
  // 511 characters is cut.
  const locale_t old = uselocale(CLocale());
  char buf[512];
  std::snprintf(buf, sizeof buf, Format, Value);
  uselocale(old);
  return buf;
}

std::string FormatText(const std::string& Format, const std::string& Text) {
  std::string out = Format;
  // Only the first %s is replaced, and Text goes in literally, so percent signs inside it have no
  // effect.
  const size_t p = out.find("%s");
  if (p != std::string::npos) out.replace(p, 2, Text);
  return out;
}

std::string DecodeValueText(const std::string& Codes, const std::string& Value) {
  // The added commas make the key match a whole code: in "1:a,12:b" the value 2 searches for ",2:"
  // and does not hit 12. The closing comma also ends the last entry, so the second search always
  // succeeds. Unknown codes give an empty text.
  const std::string list = "," + Codes + ",";
  const std::string key = "," + Trim(Value) + ":";
  const size_t p = list.find(key);
  if (p == std::string::npos) return {};
  const size_t start = p + key.size();
  const size_t end = list.find(',', start);
  return list.substr(start, end - start);
}

std::string PrintableText(const std::string& Text) {
  std::string out = Text.substr(0, 50);
  for (char& c : out)
    if (static_cast<uint8_t>(c) < 32) c = '.';
  return out;
}

// Reads "n/d" or "w n/d": "1 1/2" gives 1.5. A text without a slash, a part with trailing
// characters or a zero denominator gives 0.
double FractionToFloat(const std::string& Text) {
  const std::string t = Trim(Text);
  const locale_t old = uselocale(CLocale());
  double result = 0;
  double whole = 0;
  std::string frac = t;
  const size_t blank = t.find(' ');
  bool ok = true;
  if (blank != std::string::npos) {
    char* end = nullptr;
    const std::string w = t.substr(0, blank);
    whole = std::strtod(w.c_str(), &end);
    // strtod must have consumed the entire part, so "12x" is rejected instead of being read as 12.
    ok = end != w.c_str() && *end == '\0';
    frac = Trim(t.substr(blank + 1));
  }
  const size_t slash = frac.find('/');
  if (ok && slash != std::string::npos) {
    const std::string n = frac.substr(0, slash), d = frac.substr(slash + 1);
    char* e1 = nullptr;
    char* e2 = nullptr;
    const double nv = std::strtod(n.c_str(), &e1);
    const double dv = std::strtod(d.c_str(), &e2);
    if (e1 != n.c_str() && *e1 == '\0' && e2 != d.c_str() && *e2 == '\0' && dv != 0) result = whole + nv / dv;
  }
  // Every path after the switch comes through here, so the thread gets its own locale back.
  uselocale(old);
  return std::isfinite(result) ? result : 0;
}

// ---------------------------------------------------------------- TImageInfo

TImageInfo::TImageInfo(TimgData* owner, uint8_t buildOption) : Owner(owner), BuildOption(buildOption) {
  ExifTagTable();  // the tables and their descriptions are made once
  GpsTagTable();
}

TImageInfo::~TImageInfo() { ForgetMakerNoteDirectory(this); }

int TImageInfo::TagIndexByName(const std::string& Name) const {
  // The first match wins when a name occurs more than once, so the order in which directories are
  // added decides.
  for (size_t i = 0; i < Tags.size(); ++i)
    if (SameText(Tags[i].Name, Name)) return static_cast<int>(i);
  return -1;
}

std::string TImageInfo::TagValueByName(const std::string& Name) const {
  const int i = TagIndexByName(Name);
  return i < 0 ? std::string() : Tags[i].Value;
}

TTagEntry TImageInfo::TagEntryAt(int Index) const {
  // An index out of range yields an empty entry, which lets TagEntryByName pass on the -1 of a
  // failed search.
  return Index >= 0 && Index < TagCount() ? Tags[Index] : TTagEntry{};
}

TTagEntry TImageInfo::TagEntryByName(const std::string& Name) const { return TagEntryAt(TagIndexByName(Name)); }

double TImageInfo::TagValueAsFloat(const std::string& Name) const {
  const int i = TagIndexByName(Name);
  // Computed from the raw bytes, not the displayed text; an entry whose Raw is empty therefore
  // gives 0.
  return i < 0 ? 0 : ValueAsFloat(Tags[i].Raw, Tags[i].DataType);
}

int TImageInfo::TagValueAsInteger(const std::string& Name) const { return RoundToInt(TagValueAsFloat(Name)); }

int TImageInfo::TableIndexByName(const std::string& Name) {
  const auto& t = ExifTagTable();
  for (int i = 0; i < ExifTableRows; ++i)
    if (SameText(t[i].Name, Name)) return i;
  return -1;
}

TExifDateTime TImageInfo::ExifDateToDateTime(const std::string& Text) {
  // Reads a run of digits at a position counted from 1; part(6, 2) takes the month from characters
  // 6 and 7. The separators between the fields are not checked, but any non-digit inside a field
  // makes the result 0.
  auto part = [&](size_t pos, size_t len, int& out) {
    if (Text.size() < pos - 1 + len) return false;
    out = 0;
    for (size_t i = 0; i < len; ++i) {
      const char c = Text[pos - 1 + i];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  if (!part(1, 4, y) || !part(6, 2, mo) || !part(9, 2, d) || !part(12, 2, h) || !part(15, 2, mi) ||
      !part(18, 2, s))
    return 0;
  return EncodeExifDateTime(y, mo, d, h, mi, s);
}

int TImageInfo::AddTag(const TTagEntry& Entry) {
  // An entry with tag number 0 is not stored; the answer is then the index of the last entry
  // already there, or -1 for an empty list.
  if (Entry.Tag != 0) Tags.push_back(Entry);
  return TagCount() - 1;
}

void TImageInfo::AddTextTag(const std::string& Name, const std::string& Value, uint16_t DataType) {
  TTagEntry e;
  e.Kind = 1;
  e.DataType = DataType;
  e.Name = e.Description = Name;
  e.Value = e.Raw = Value;
  e.Size = static_cast<int32_t>(Value.size());
  // Pushed directly because no tag number is set here, and AddTag drops entries whose number is 0.
  Tags.push_back(e);
}

std::string TImageInfo::ValueText(const std::string& Raw, int DataType, const std::string& Format,
                                  const std::string& Codes) const {
  const int size = TiffTypeSize(DataType);
  if (size == 0) return "0";
  // Lists at most 128 elements, and a trailing piece shorter than one element is ignored. Two
  // 16-bit values 1 and 2 give "1, 2".
  const size_t n = std::min<size_t>(128, Raw.size() / size);
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ", ";
    const std::string el = Raw.substr(i * size, size);
    if (IsIntegerType(DataType)) {
      const std::string dec = std::to_string(BytesToInteger(el));
      // Codes are looked up for each element separately, so a list becomes a list of their
      // meanings.
      out += Codes.empty() ? dec : DecodeValueText(Codes, dec);
    } else if (DataType == 5 || DataType == 10) {
      out += std::to_string(BytesToInteger(el.substr(0, 4))) + "/" + std::to_string(BytesToInteger(el.substr(4, 4)));
    } else if (DataType == 11 || DataType == 12) {
      out += "-9999.99";
    } else {
      out += "?";
    }
  }
  // A format with %s wraps the list built above. Any other format is a number format: it discards
  // the list and prints the value as a float.
  if (!Format.empty()) {
    if (Format.find("%s") != std::string::npos)
      out = FormatText(Format, out);
    else
      out = FormatFloat(Format.c_str(), ValueAsFloat(Raw, DataType));
  }
  return out;
}

double TImageInfo::ValueAsFloat(const std::string& Raw, int DataType) const {
  if (IsIntegerType(DataType)) return BytesToInteger(Raw);
  if (DataType == 5 || DataType == 10) {
    if (Raw.size() < 8) return 0;
    const int32_t n = BytesToInteger(Raw.substr(0, 4)), d = BytesToInteger(Raw.substr(4, 4));
    // A zero denominator occurs in real files and is answered with 0 rather than a division.
    return d == 0 ? 0 : static_cast<double>(n) / d;
  }
  if (DataType == 11 || DataType == 12) {
    const size_t size = DataType == 11 ? 4 : 8;
    if (Raw.size() < size) return 0;
    uint8_t b[8];
    // Puts the lowest byte first, the order a little-endian machine needs for the memcpy into a
    // float or double.
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(Raw[BigEndian ? size - 1 - i : i]);
    double v;
    if (size == 4) {
      float f;
      std::memcpy(&f, b, 4);
      v = f;
    } else {
      std::memcpy(&v, b, 8);
    }
    return std::isfinite(v) ? v : 0;
  }
  return 0;
}

// Start is a buffer position, and Base is what turns an offset stored in the file into one: with
// Base 9, offset 8 is position 17. Tags are added in the order met, with those of a sub-directory
// before the entry that points to it.
void TImageInfo::ParseDirectory(int64_t Start, int64_t Base, int64_t Length, int DirKind) {
  if (depth_ > MaxDirectoryDepth) return;
  // Directories can point back at each other; each start is parsed once, and together with the
  // depth limit this ends the recursion.
  if (std::find(visited_.begin(), visited_.end(), Start) != visited_.end()) return;
  visited_.push_back(Start);
  int n = ReadWord(Start);
  // A larger count is taken as garbage and the directory as empty.
  if (n > 333) n = 0;
  const int64_t size = static_cast<int64_t>(Buffer.size());
  // The entries must fit completely: two entries at position 17 take 2 + 24 bytes and end at 42.
  if (Start < 1 || Start + 2 + 12 * int64_t{n} - 1 > size) {
    if (Owner) Owner->ErrorText = "Illegally sized directory";
    return;
  }
  const auto& exifTable = ExifTagTable();
  const auto& gpsTable = GpsTagTable();
  for (int i = 0; i < n; ++i) {
    const int64_t e = Start + 2 + 12 * int64_t{i};
    const uint16_t tag = ReadWord(e);
    const uint16_t type = ReadWord(e + 2);
    const uint32_t count = ReadLong(e + 4);
    // Multiplied in 64 bits, since a 32-bit count times 8 could wrap to a small number. Zero means
    // an unknown type or no elements.
    const uint64_t byteCount = uint64_t{count} * static_cast<uint64_t>(TiffTypeSize(type));
    if (byteCount == 0) continue;
    // Values of up to four bytes sit in the entry itself, as two 16-bit numbers do; a single
    // rational needs eight and is reached through its offset.
    const int64_t valuePos = byteCount <= 4 ? e + 8 : static_cast<int64_t>(ReadLong(e + 8)) + Base;
    std::string raw;
    // Cut to what the buffer holds. A value lying wholly outside leaves raw empty, and the entry
    // is still processed.
    if (valuePos >= 1 && valuePos <= size)
      raw = Buffer.substr(valuePos - 1, static_cast<size_t>(std::min<uint64_t>(byteCount, size - valuePos + 1)));

    // The row after the searched ones stands in for tags the table lacks. If a tag has several
    // rows, the last one is used.
    const TTagEntry* def = &exifTable[ExifTableRows];  // the default row
    if (DirKind == 2) {
      for (const TTagEntry& row : gpsTable)
        if (row.Tag == tag) def = &row;
    } else {
      for (int r = 0; r < ExifTableRows; ++r)
        if (exifTable[r].Tag == tag) def = &exifTable[r];
    }

    std::string text;
    if (type == 2) {
      // Drops the last byte, which in a TIFF text is the closing NUL.
      text = raw.empty() ? raw : raw.substr(0, raw.size() - 1);
    } else if (type == 7) {
      text = "\"" + raw.substr(0, raw.find('\0')) + "\"";
    } else {
      text = ValueText(raw, type, def->FormatText, def->ValueCodes);
    }
    text = def->Tag != 0 && def->Formatter ? def->Formatter(text) : PrintableText(text);
    // The Exif user comment begins with eight bytes that name its character code; the text follows
    // them.
    if (tag == 0x9286) text = Trim(raw.size() > 8 ? raw.substr(8) : std::string());

    switch (tag) {
      case 0x0100:
      case 0xA002:
        // The position and type of the value are remembered so that PatchDimensions can overwrite
        // it in place. A later directory with the same tag replaces an earlier one's size.
        WidthPos = e + 8, WidthType = type, PixelWidth = RoundToInt(ValueAsFloat(raw, type));
        break;
      case 0x0101:
      case 0xA003:
        HeightPos = e + 8, HeightType = type, PixelHeight = RoundToInt(ValueAsFloat(raw, type));
        break;
      case 0x010F: CameraMake = text.substr(0, 32); break;
      case 0x0110: CameraModel = text.substr(0, 40); break;
      case 0x0132:
      case 0x9003: DateTimeText = text.substr(0, 20); break;
      case 0x9000: ExifVersion = raw.substr(0, 6); break;
      case 0x927C: {
        MakerNoteData = raw;
        MakerNotePos = valuePos;
        TmsInfo reader(IsTiff, this);
        reader.ReadMakerNote(*this);
        break;
      }
    }

    if (tag == 0x014A || tag == 0x8769 || tag == 0xA005 || tag == 0x8825) {
      // For a list of several offsets valuePos is the start of the list, so only the first
      // directory in it is followed.
      const int64_t p = static_cast<int64_t>(ReadLong(valuePos)) + Base;
      if (p != Start || tag == 0x8825) {
        ++depth_;
        try {
          // GPS directories get their own table because their tag numbers are not those of the
          // Exif table.
          ParseDirectory(p, Base, Length, tag == 0x8825 ? 2 : 1);
        } catch (...) {
          // A broken sub-directory leaves its parent's tags.
        }
        // Reached after an exception too, so the depth stays balanced.
        --depth_;
      }
    }

    TTagEntry rec = *def;
    rec.Value = text;
    rec.Raw = raw;
    rec.Size = static_cast<int32_t>(raw.size());
    // An offset near 2^32 does not fit the 32-bit field and is clamped instead of wrapping.
    rec.RawPos = static_cast<int32_t>(std::clamp<int64_t>(valuePos, INT32_MIN, INT32_MAX));
    rec.DataType = type;
    AddTag(rec);
  }
}

// The height comes first in the argument list. The owner's section is changed in place; the
// positions fit it because the parsed buffer was a copy of the same bytes. The tag list and the
// stored pixel sizes keep their old values.
void TImageInfo::PatchDimensions(int NewHeight, int NewWidth) {
  if (PixelWidth <= 0 || PixelHeight <= 0) return;
  if (PixelWidth == NewWidth && PixelHeight == NewHeight) return;
  tSection* s = Owner ? Owner->Exif() : nullptr;
  if (!s) return;
  auto write = [&](int64_t pos, int type, int value) {
    // Only 16-bit and 32-bit fields are written; for other types the width stays 0 and the field
    // is left alone.
    const int width = type == 3 ? 2 : type == 4 ? 4 : 0;
    if (width == 0 || pos < 1 || pos + width - 1 > static_cast<int64_t>(s->Data.size())) return;
    for (int i = 0; i < width; ++i) {
      // The value 640 (0x0280) in a big-endian 16-bit field becomes 02 80, in a little-endian one
      // 80 02.
      const int shift = 8 * (BigEndian ? width - 1 - i : i);
      s->Data[pos - 1 + i] = static_cast<char>((static_cast<uint32_t>(value) >> shift) & 0xFF);
    }
  };
  write(HeightPos, HeightType, NewHeight);
  write(WidthPos, WidthType, NewWidth);
}

void TImageInfo::EstimateFocalLength35() {
  if (TagIndexByName("FocalLengthin35mmFilm") >= 0) return;
  int u = TagValueAsInteger("FocalPlaneResolutionUnit");
  if (u <= 0) u = TagValueAsInteger("ResolutionUnit");
  // Millimetres per resolution unit: 2 is the inch, 3 the centimetre. Without a known unit or a
  // focal length no estimate is made.
  const double f = u == 2 ? 25.4 : u == 3 ? 10 : 0;
  const double l = TagValueAsFloat("FocalLength");
  if (f == 0 || l == 0) return;
  const int xr = TagValueAsInteger("FocalPlaneXResolution");
  const int yr = TagValueAsInteger("FocalPlaneYResolution");
  const double w = xr > 0 ? f * PixelWidth / xr : 0;
  const double h = yr > 0 ? f * PixelHeight / yr : 0;
  if (!(w * h > 0)) return;
  // Pixels divided by resolution give the sensor's size, and 43.27 mm is the diagonal of a 36 x 24
  // frame. A sensor of 22.5 x 15 mm has a diagonal of 27.04, so the ratio is 1.6 and a 50 mm lens
  // counts as 80.
  const double ratio = 43.26661531 / std::sqrt(w * w + h * h);
  const int row = TableIndexByName("FocalLengthIn35mmFilm");
  if (row < 0) return;
  TTagEntry rec = ExifTagTable()[row];
  rec.Value = FormatFloat("%5.2f", l * ratio);
  rec.Raw.clear();
  rec.FormatText = "%s mm";
  rec.DataType = 10;
  AddTag(rec);
}

// ---------------------------------------------------------------- TimgData

TimgData::TimgData(uint8_t buildOption) : BuildOption(buildOption) { Clear(); }
TimgData::~TimgData() = default;

void TimgData::Clear() {
  Sections.clear();
  // The indices point into Sections, so they must be reset along with it; -1 marks a kind that is
  // absent.
  ExifSection = IptcSection = CommentSection = HeaderSection = -1;
  FileName.clear();
  FileDateTime = 0;
  FileSize = 0;
  ErrorText.clear();
  ExifInfo.reset();
  IptcInfo.reset();
  BigEndian = false;
  Buffer.clear();
  IsTiff = false;
}

bool TimgData::HasAnyMetadata() const { return HasExifSection() || HasCommentSection() || HasIptcSection(); }

std::string TimgData::CommentText() const {
  const tSection* s = CommentSec();
  if (!s || s->Size < 2) return {};
  // Section data starts with its two length bytes, which are not part of the text.
  return s->Data.substr(2, static_cast<size_t>(s->Size - 2));
}

void TimgData::SetComment(const std::string& Text) {
  if (CommentSection < 0) {
    Sections.emplace_back();
    CommentSection = SectionCount() - 1;
  }
  // A segment holds at most 65533 payload bytes.
  const std::string t = Text.substr(0, 65533);
  const size_t len = t.size() + 2;
  // The reference is taken after a possible emplace_back, which may move the sections.
  tSection& s = Sections[CommentSection];
  // The length is stored high byte first and counts its own two bytes: "abc" is written as 00 05
  // and the three letters.
  s.Data = std::string{static_cast<char>(len >> 8), static_cast<char>(len & 0xFF)} + t;
  s.Size = static_cast<int32_t>(len);
  s.Marker = 0xFE;
}

// To be parsed, Block must have the form of a JPEG section: two length bytes, the Exif header,
// then the TIFF data. An existing Exif section is replaced.
void TimgData::SetExifBlock(const std::string& Block, bool Parse) {
  if (ExifSection < 0) {
    Sections.emplace_back();
    ExifSection = SectionCount() - 1;
  }
  tSection& s = Sections[ExifSection];
  s.Data = Block;
  s.Size = static_cast<int32_t>(Block.size());
  s.Marker = 0xE1;
  if (Parse) ProcessExifSection();
}

void TimgData::ProcessExifSection() {
  if (!ExifInfo) ExifInfo = std::make_unique<TImageInfo>(this, BuildOption);
  const tSection& s = Sections[ExifSection];
  // The explicit length 5 keeps the NUL in the compared text. Index 2 is where the payload begins,
  // after the length bytes.
  if (s.Data.size() < 7 || s.Data.compare(2, 5, std::string("Exif\0", 5)) != 0) {
    ErrorText = "Incorrect Exif header";
    return;
  }
  const std::string order = s.Data.size() >= 10 ? s.Data.substr(8, 2) : std::string();
  if (order == "II")
    BigEndian = false;
  else if (order == "MM")
    BigEndian = true;
  else {
    ErrorText = "Invalid Exif alignment marker";
    return;
  }
  Buffer = s.Data;
  ExifInfo->Buffer = s.Data;
  ExifInfo->BigEndian = BigEndian;
  ExifInfo->IsTiff = false;
  ExifInfo->TiffBase = 9;
  // The TIFF header starts at position 9, after two length bytes and six header bytes. The first
  // directory's offset stands four bytes into it, at 13; the usual offset 8 leads to 17, which is
  // also used when the offset is 0.
  const uint32_t o = ReadLong(13);
  ExifInfo->ParseDirectory(o == 0 ? 17 : int64_t{o} + 9, 9, s.Size - 6, 1);
  if (!ErrorText.empty()) ExifInfo->EstimateFocalLength35();
}

namespace {

// Byte reads from a stream through a block buffer.
class TByteReader {
 public:
  explicit TByteReader(TStream& s) : s_(s) {}
  int Byte() {
    // Returns -1 once the stream gives no more, so callers can tell the end from a byte of 0xFF.
    if (pos_ == len_ && !Fill()) return -1;
    return buf_[pos_++];
  }
  // Appends count bytes; false when the data ends first.
  bool Bytes(std::string& out, size_t count) {
    while (count > 0) {
      if (pos_ == len_ && !Fill()) return false;
      const size_t n = std::min(count, len_ - pos_);
      out.append(reinterpret_cast<const char*>(buf_ + pos_), n);
      pos_ += n;
      count -= n;
    }
    return true;
  }

 private:
  bool Fill() {
    const int64_t n = s_.Read(buf_, sizeof buf_);
    pos_ = 0;
    len_ = n > 0 ? static_cast<size_t>(n) : 0;
    return len_ > 0;
  }
  TStream& s_;
  uint8_t buf_[16384];
  size_t pos_ = 0, len_ = 0;
};

}  // namespace

static bool WalkJpegSections(TimgData& d, TStream& stream, const std::function<void()>& processExif) {
  TByteReader r(stream);
  // Without the two start bytes this is no JPEG, and the sections already held are left untouched.
  if (r.Byte() != 0xFF || r.Byte() != 0xD8) return false;
  d.Sections.clear();
  while (d.SectionCount() < TimgData::MaxWalkSections) {
    int marker;
    // Takes the 0xFF before a marker along with any number of 0xFF fill bytes.
    do marker = r.Byte();
    while (marker == 0xFF);
    if (marker < 0) break;
    const int hi = r.Byte(), lo = r.Byte();
    if (lo < 0) break;
    const int len = hi << 8 | lo;
    if (len < 2) break;  // a length below 2 cannot be a segment
    tSection s;
    s.Marker = marker;
    s.Size = len;
    // The length bytes stay at the front of the data, so the section can later be written back
    // unchanged behind 0xFF and its marker.
    s.Data = std::string{static_cast<char>(hi), static_cast<char>(lo)};
    if (!r.Bytes(s.Data, static_cast<size_t>(len - 2))) break;
    d.Sections.push_back(std::move(s));
    const int index = d.SectionCount() - 1;
    // Gives up early on files without metadata. The fifth section is not yet assigned a kind at
    // this point, so it does not count.
    if (d.SectionCount() == 5 && !d.HasAnyMetadata()) return false;
    // Compressed pixels follow the start of scan and are not divided into sections of this form.
    if (marker == 0xD9 || marker == 0xDA) break;
    switch (marker) {
      case 0xE0: d.HeaderSection = index; break;
      case 0xE1:
        // Only the first Exif section among the first five is kept. Other sections with this
        // marker are removed again, which leaves the recorded indices valid because the removed
        // one is the last.
        if (d.SectionCount() >= 6 || d.HasExifSection()) {
          d.Sections.pop_back();
        } else {
          d.ExifSection = index;
          processExif();
        }
        break;
      case 0xED:
        if (!d.HasIptcSection()) {
          d.IptcSection = index;
          d.IptcInfo = std::make_unique<TIPTCdata>(&d);
        }
        break;
      case 0xFE: d.CommentSection = index; break;
    }
  }
  return d.HasAnyMetadata();
}

bool TimgData::ReadJpegSections(const std::string& Data) {
  IsTiff = false;
  TBufferStream s(Data.data(), static_cast<int64_t>(Data.size()));
  return WalkJpegSections(*this, s, [this] { ProcessExifSection(); });
}

bool TimgData::ReadTiffData(const std::string& Data) {
  IsTiff = true;
  if (Data.size() < 8) return false;
  const std::string order = Data.substr(0, 2);
  if (order != "II" && order != "MM") return false;
  BigEndian = order == "MM";
  Buffer = Data;
  // The data is the whole file, so the window starts at offset 0; position 5 holds the offset of
  // the first directory.
  return ReadTiffWindow(Data, 0, ReadLong(5));
}

// BigEndian must already be set by the caller. The result is true even if the directory yields no
// tags.
bool TimgData::ReadTiffWindow(const std::string& Window, int64_t WindowStart, int64_t Ifd0) {
  // IFD0 where the header says; 8 when it says nothing usable.
  if (Ifd0 < 8) Ifd0 = 8;
  IsTiff = true;
  Buffer = Window;
  Sections.clear();
  Sections.emplace_back();
  ExifSection = 0;
  tSection& s = Sections[0];
  s.Data = Window;
  s.Size = static_cast<int32_t>(std::min<size_t>(Window.size(), INT32_MAX));
  s.Marker = 0xE1;
  ExifInfo = std::make_unique<TImageInfo>(this, BuildOption);
  ExifInfo->Buffer = Window;
  ExifInfo->BigEndian = BigEndian;
  ExifInfo->IsTiff = true;
  // Buffer position 1 is file offset WindowStart.
  const int64_t base = 1 - WindowStart;
  ExifInfo->TiffBase = base;
  ExifInfo->ParseDirectory(Ifd0 + base, base, static_cast<int64_t>(Window.size()), 1);
  ExifInfo->EstimateFocalLength35();
  return true;
}

bool TimgData::ReadRawFile(const std::filesystem::path& Name) {
  const auto& p = RawMetadataProvider();
  TRawExifInfo info;
  if (!p.ReadRawInfos || !p.ReadRawInfos(Name, info)) return false;
  Sections.clear();
  // A placeholder of six zero bytes, so that ExifSection has a section to point to although no
  // Exif bytes exist.
  Sections.push_back(tSection{std::string(6, '\0'), 0xE1, 6});
  ExifSection = 0;
  ExifInfo = std::make_unique<TImageInfo>(this, BuildOption);
  ExifInfo->BigEndian = false;
  // These entries carry only a name and a text, so they go into the list directly instead of
  // through AddTag.
  auto add = [&](const char* name, const std::string& value) {
    TTagEntry e;
    e.Name = name;
    e.Value = value;
    ExifInfo->Tags.push_back(e);
  };
  const double shutter = info.Shutter;
  // An exposure of 0.004 s gives inv 250, and the texts "0.0040 sec (1/250)" and "1/250 sec".
  const int64_t inv = shutter > 0 ? Round(1.0 / shutter) : 0;
  std::string speed = FormatFloat("%4.4f sec", shutter);
  if (shutter <= 0.5) speed += " (1/" + std::to_string(inv) + ")";
  add("Make", info.Make);
  add("Model", info.Model);
  add("DateTime", info.DateTime);
  add("ISOSpeedRatings", std::to_string(info.Iso));
  add("FocalLength", FormatFloat("%5.2f mm", info.FocalLength));
  add("ExposureTime", "1/" + std::to_string(inv) + " sec");
  add("ApertureValue", FormatFloat("F%0.1f", info.Aperture));
  add("ShutterSpeedValue", speed);
  add("ExifImageWidth", std::to_string(info.Width));
  add("ExifImageLength", std::to_string(info.Height));
  return true;
}

bool TimgData::ReadMetadataFromFile(const std::filesystem::path& Name) {
  Clear();
  struct stat st {};
  // Directories, pipes and devices are refused before anything is opened.
  if (::stat(Name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  FileName = Name;
  FileSize = st.st_size;
  std::tm tm{};
  const time_t mtime = st.st_mtime;
  if (localtime_r(&mtime, &tm))
    FileDateTime = EncodeExifDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // Set in advance so that every early return below leaves a message; success replaces it, along
  // with any text the parsing stored.
  ErrorText = "Not an EXIF file";
  try {
    bool ok = false;
    if (IsJpegFileName(Name)) {
      TFileStream f(Name, fmOpenRead);
      IsTiff = false;
      ok = WalkJpegSections(*this, f, [this] { ProcessExifSection(); });
    } else if (IsTiffFileName(Name)) {
      // The directories lie where the header points, often after the pixel
      // data: small files are read whole, larger ones in a window around
      // IFD0 (file offsets outside it read as missing).
      TFileStream f(Name, fmOpenRead);
      const int64_t size = f.Size();
      std::string head(8, '\0');
      if (size < 8 || f.Read(head.data(), 8) != 8) return false;
      if (head.compare(0, 2, "II") != 0 && head.compare(0, 2, "MM") != 0) return false;
      constexpr int64_t kWhole = 4 << 20;
      if (size <= kWhole) {
        std::string all(static_cast<size_t>(size), '\0');
        f.SetPosition(0);
        f.ReadBuffer(all.data(), size);
        ok = ReadTiffData(all);
      } else {
        BigEndian = head[0] == 'M';
        // ReadLong works on Buffer, so the eight header bytes are placed there just to read the
        // directory offset.
        Buffer = head;
        int64_t ifd0 = ReadLong(5);
        if (ifd0 < 8) ifd0 = 8;
        // The window begins up to 65536 bytes before the directory, as values may be stored ahead
        // of it: a directory at 10000000 gives a start of 9934464. The clamp keeps the start
        // inside the file when the offset is bogus.
        const int64_t start = std::clamp<int64_t>(ifd0 - 65536, 0, size);
        const int64_t len = std::min<int64_t>(size - start, TiffWindow + 65536);
        std::string win(static_cast<size_t>(len), '\0');
        f.SetPosition(start);
        f.ReadBuffer(win.data(), len);
        ok = ReadTiffWindow(win, start, ifd0);
      }
    } else if (IsRawMetadataName(Name)) {
      ok = ReadRawFile(Name);
    }
    if (ok) ErrorText = "<none>";
    return ok;
  } catch (...) {
    // No exception leaves this function; sections and tags gathered before the failure stay in the
    // object.
    ErrorText = "Illegal Exif construction";
    return false;
  }
}

bool TimgData::ReadAndHasMetadata(const std::filesystem::path& Name) {
  return ReadMetadataFromFile(Name) && HasAnyMetadata();
}

// ---------------------------------------------------------------- writing

std::string FixedJfifSegment(int Dpi) {
  const int d = Dpi > 0 ? std::min(Dpi, 65535) : 1;
  std::string s = std::string("\xFF\xE0\x00\x10JFIF\x00\x01\x02", 11);
  s += static_cast<char>(Dpi > 0 ? 1 : 0);
  for (int i = 0; i < 2; ++i) {
    s += static_cast<char>(d >> 8);
    s += static_cast<char>(d & 0xFF);
  }
  s += std::string(2, '\0');
  return s;
}

std::vector<uint8_t> BuildJpegWithMetadata(TimgData& Data, const TJPEGImage& Image, bool PatchDims,
                                           int FixedJfifDpi) {
  const std::vector<uint8_t> encoded = Image.Encode();
  // Changes Data itself, and must happen before its Exif section is copied out below.
  if (PatchDims && Data.ExifInfo) Data.ExifInfo->PatchDimensions(Image.Height(), Image.Width());
  std::vector<uint8_t> out;
  out.reserve(encoded.size() + 70000);
  auto put = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
  auto putSection = [&](const tSection& s) {
    // A segment's length field has 16 bits and counts itself, which sets both limits. A larger
    // section, such as a big TIFF window, is left out.
    if (s.Data.size() < 2 || s.Data.size() > 65535) return;  // not a writable segment
    out.push_back(0xFF);
    out.push_back(static_cast<uint8_t>(s.Marker));
    put(s.Data);
  };
  out.push_back(0xFF);
  out.push_back(0xD8);
  // Exif takes the place of the JFIF header, so just one of the three comes directly after the
  // start marker.
  if (Data.Exif())
    putSection(*Data.Exif());
  else if (Data.Header())
    putSection(*Data.Header());
  else
    put(FixedJfifSegment(FixedJfifDpi));
  if (Data.Iptc()) putSection(*Data.Iptc());
  if (Data.CommentSec()) putSection(*Data.CommentSec());

  size_t pos = 2;
  // Skips the encoder's own header and metadata segments, at most one of each and only in this
  // order, so they do not appear twice. A first segment of length 16 moves pos from 2 to 20. The
  // remainder is copied as encoded.
  for (uint8_t marker : {0xE0, 0xE1, 0xED, 0xFE}) {
    if (pos + 4 <= encoded.size() && encoded[pos] == 0xFF && encoded[pos + 1] == marker) {
      const size_t len = static_cast<size_t>(encoded[pos + 2]) << 8 | encoded[pos + 3];
      if (pos + 2 + len <= encoded.size()) pos += 2 + len;
    }
  }
  if (pos < encoded.size()) out.insert(out.end(), encoded.begin() + static_cast<std::ptrdiff_t>(pos), encoded.end());
  return out;
}

void WriteJpegWithMetadata(TimgData& Data, const TJPEGImage& Image, const std::filesystem::path& FileName,
                           bool PatchDims) {
  // The complete file is built in memory first, so a failure while encoding happens before the
  // target is touched.
  const std::vector<uint8_t> bytes = BuildJpegWithMetadata(Data, Image, PatchDims);
  SaveFileSafely(FileName, [&](TStream& s) { s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); });
}
