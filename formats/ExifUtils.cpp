/*
 * Answers questions about a file's metadata and assembles the bytes of JPEG saves that carry
 * metadata. Exceptions while reading a file do not leave the questions: they end as false, zero or
 * the text built so far. A save has two steps: a JpegWith... routine builds the whole file in
 * memory, then SaveBytes writes it. A new EXIF block is collected by the Add... routines in two
 * entry lists and two data strings shared by the whole unit; MakeExifBlock empties them first and
 * packs them last, so only one block can be under construction at a time.
 */
#include "formats/ExifUtils.h"

#include "formats/TiffUtils.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <ctime>

#include "formats/JpegUtils.h"
#include "formats/dIPTC.h"
#include "pixel/GeometryOps.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"
#include "platform/graphics/JpegImage.h"

double ExifDpi = 72;
int32_t ExifFileDate = -1;
std::string ExifSoftware;
// Filled once, during static initialisation, from the system locale; a later change of locale does
// not reach it unless someone assigns the variable again.
std::string ExifDateTimeFormat = [] {
  const QLocale l = QLocale::system();
  return (l.dateFormat(QLocale::ShortFormat) + " " + l.timeFormat(QLocale::ShortFormat)).toStdString();
}();
TMetadataFoundEvent MetadataHook;

namespace {

// Strips blanks and control characters from both ends. The comparison is unsigned so that UTF-8
// bytes from 0x80 up do not count as negative and get trimmed; a string of nothing but blanks
// gives an empty one.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// One display piece of the camera text: one pair of enclosing quotes
// removed, control characters as blanks, trimmed.
std::string CleanPiece(std::string s) {
  // The size test keeps a lone quote character from being taken for both the opening and the
  // closing one.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  return Trim(s);
}

// The bytes are complete before this is called, so a failure while encoding happens before the
// target is touched.
void SaveBytes(const std::filesystem::path& FileName, const std::vector<uint8_t>& bytes) {
  SaveFileSafely(FileName, [&](TStream& s) { s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); });
}

// The density of the fixed JFIF header: 300 dpi (stamped over by the save's
// own resolution), or no unit when the save has no resolution.
int FixedHeaderDpi() { return ExifDpi > 0 ? 300 : 0; }

// ---- the builder's state
TTagExArray MainTags, ExifTags;
// Values that do not fit into a directory entry, one string per directory. Entries refer to them
// by their position within the string until PackDirectory adds where that string starts in the
// block.
std::string MainData, ExifData;

// Appends an entry with a count of 1 to the chosen directory. The reference points into a vector,
// so it is good only until the next entry is added to the same list.
TTagEx& NewEntry(uint16_t tag, uint16_t type, bool exif) {
  TTagExArray& list = exif ? ExifTags : MainTags;
  list.emplace_back();
  TTagEx& e = list.back();
  e.Tag = tag;
  e.TagType = type;
  e.Count = 1;
  return e;
}

// Puts e.Data where TIFF expects it: up to four bytes go into the entry itself, longer data into
// the directory's data string with its position kept in ValueField. Count is the number of bytes,
// which suits only the one-byte types ASCII and UNDEFINED.
void PlaceBytes(TTagEx& e, bool exif) {
  e.Count = static_cast<int32_t>(e.Data.size());
  if (e.Data.size() <= 4) {
    std::string v = e.Data;
    v.resize(4, '\0');
    // The first byte goes lowest, so that the little-endian PutLE32 writes the bytes back in their
    // own order: "0210" becomes 0x30313230 and lands in the block as 30 32 31 30.
    e.ValueField = static_cast<int32_t>(static_cast<uint8_t>(v[0]) | static_cast<uint8_t>(v[1]) << 8 |
                                        static_cast<uint8_t>(v[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(v[3])) << 24);
    return;
  }
  std::string& area = exif ? ExifData : MainData;
  e.ValueField = static_cast<int32_t>(area.size());
  e.IsOffset = true;
  area += e.Data;
}

// Writes the low 16 bits, low byte first; higher bits are dropped.
void PutLE16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8 & 0xFF);
}

void PutLE32(std::string& s, uint32_t v) {
  PutLE16(s, v & 0xFFFF);
  PutLE16(s, v >> 16);
}

// Writes one TIFF directory: a two-byte count, 12 bytes per entry and a four-byte link to the next
// directory, thus 6 + 12 x entries in total. The offsets in MakeExifBlock rely on this size.
// Entries keep the order of the list, and TIFF wants them ascending by tag, so they must be added
// that way.
void PackDirectory(std::string& out, const TTagExArray& tags, int32_t areaOffset) {
  PutLE16(out, static_cast<uint32_t>(tags.size()));
  for (const TTagEx& e : tags) {
    PutLE16(out, e.Tag);
    PutLE16(out, e.TagType);
    PutLE32(out, static_cast<uint32_t>(e.Count));
    // Only entries whose data lies outside are shifted by areaOffset; a value held in the entry
    // itself must stay as it is.
    PutLE32(out, static_cast<uint32_t>(e.ValueField + (e.IsOffset ? areaOffset : 0)));
  }
  // A zero link ends the chain: the EXIF directory is reached through tag 34665, not from here.
  PutLE32(out, 0);
}

}  // namespace

// ---------------------------------------------------------------- questions

bool CanHoldMetadata(const std::filesystem::path& FileName) {
  return IsJpegFileName(FileName) || IsTiffFileName(FileName) || IsRawMetadataName(FileName);
}

namespace {

// Shared body of the two probes. A section counts only if it holds at least one tag, and the
// result is true if there is EXIF, IPTC or a non-empty comment.
bool Probe(const std::filesystem::path& FileName, bool& HasExif, bool& HasIptc, std::string& Comment, bool CallHook) {
  HasExif = HasIptc = false;
  Comment.clear();
  try {
    TimgData data(255);
    if (!data.ReadMetadataFromFile(FileName)) return false;
    HasExif = data.HasExifSection() && data.ExifInfo && data.ExifInfo->TagCount() > 0;
    if (data.HasIptcSection() && data.IptcInfo) {
      // The IPTC tags have to be parsed before TagCount is asked, as the answer depends on them.
      data.IptcInfo->ParseOwnerSection();
      HasIptc = data.IptcInfo->TagCount() > 0;
    }
    if (data.HasCommentSection()) Comment = data.CommentText();
    // The hook also runs for a file that was read but has nothing to report. It gets a local
    // object that dies when Probe returns, so it must not keep a reference to it. An exception
    // from the hook is caught below and makes the whole probe answer false.
    if (CallHook && MetadataHook) MetadataHook(FileName, data, HasExif, HasIptc, !Comment.empty());
    return HasExif || HasIptc || !Comment.empty();
  } catch (...) {
    // Results set before the exception are taken back, so that false never comes with half an
    // answer.
    HasExif = HasIptc = false;
    Comment.clear();
    return false;
  }
}

}  // namespace

bool ProbeFileMetadata(const std::filesystem::path& FileName, bool& HasExif, bool& HasIptc, std::string& Comment) {
  return Probe(FileName, HasExif, HasIptc, Comment, true);
}

bool ProbeFileMetadataMarks(const std::filesystem::path& FileName, bool& HasExif, bool& HasIptc,
                            std::string& Comment) {
  return Probe(FileName, HasExif, HasIptc, Comment, false);
}

// Goes through ProbeFileMetadata and therefore triggers MetadataHook as well.
bool FileHasExifOrIptc(const std::filesystem::path& FileName) {
  bool e, i;
  std::string c;
  ProbeFileMetadata(FileName, e, i, c);
  return e || i;
}

// The result covers EXIF and IPTC only: a file with just a comment answers false, yet Comment is
// filled.
bool FileMetadataAndComment(const std::filesystem::path& FileName, std::string& Comment) {
  bool e, i;
  ProbeFileMetadata(FileName, e, i, Comment);
  return e || i;
}

void ApplyExifOrientation(int Orientation, TBitmap& Bitmap) {
  switch (Orientation) {
    case 3:
      // Half a turn is made of two quarter turns.
      Rotate90(Bitmap, true);
      Rotate90(Bitmap, true);
      break;
    case 6: Rotate90(Bitmap, true); break;
    case 8: Rotate90(Bitmap, false); break;
    default: break;
  }
}

// Gives the orientation number, or 0 when there is none or reading fails; ApplyExifOrientation
// leaves the bitmap alone for 0.
int ReadExifOrientation(const std::filesystem::path& FileName) {
  try {
    TimgData data;
    if (!data.ReadMetadataFromFile(FileName) || !data.HasExifSection() || !data.ExifInfo) return 0;
    const int i = data.ExifInfo->TagIndexByName("Orientation");
    if (i < 0) return 0;
    const std::string& raw = data.ExifInfo->Tags[i].Raw;
    // The value is a two-byte number in the block's own byte order and its meaningful values fit
    // the low byte. Orientation 6 is 00 06 in a big-endian block, so byte 1 is taken, and 06 00 in
    // a little-endian one, so byte 0.
    const size_t low = data.ExifInfo->BigEndian ? 1 : 0;
    return raw.size() > low ? static_cast<uint8_t>(raw[low]) : 0;
  } catch (...) {
    return 0;
  }
}

// Collects make, model and date as pieces separated by carriage returns. Raw files take their text
// from the installed provider instead and stay empty without one.
void CameraInfoText(const std::filesystem::path& FileName, std::string& Text) {
  Text.clear();
  if (IsRawMetadataName(FileName)) {
    const auto& p = RawMetadataProvider();
    if (p.RawInfosText) {
      try {
        Text = p.RawInfosText(FileName);
      } catch (...) {
      }
    }
    return;
  }
  std::vector<std::string> pieces;
  auto join = [&] {
    Text.clear();
    for (const std::string& p : pieces) {
      if (!Text.empty()) Text += '\r';
      Text += p;
    }
  };
  try {
    TimgData data;
    if (!data.ReadMetadataFromFile(FileName) || !data.HasExifSection() || !data.ExifInfo) return;
    const TImageInfo& info = *data.ExifInfo;
    auto add = [&](const std::string& s) {
      const std::string c = CleanPiece(s);
      if (!c.empty()) pieces.push_back(c);
      // Text is rebuilt after each piece, so an exception in a later step leaves the earlier
      // pieces in place.
      join();
    };
    if (!info.CameraMake.empty() || !info.CameraModel.empty()) {
      add(info.CameraMake);
      add(info.CameraModel);
    } else {
      // Software stands in only when both make and model are missing.
      add(info.TagValueByName("Software"));
    }
    std::string date;
    ExifDateText(info.DateTimeText, &data, date);
    add(date);
  } catch (...) {
    // Keeps what was built.
  }
}

// Formats an EXIF date for display by ExifDateTimeFormat. Result stays empty for an empty text or
// one that does not decode, and CameraInfoText then drops the piece.
void ExifDateText(const std::string& Text, TimgData*, std::string& Result) {
  Result.clear();
  if (Text.empty()) return;
  int y, mo, d, h, mi, s;
  if (!DecodeExifDateTime(TImageInfo::ExifDateToDateTime(Text), y, mo, d, h, mi, s)) return;
  const QDateTime dt(QDate(y, mo, d), QTime(h, mi, s));
  Result = dt.toString(QString::fromStdString(ExifDateTimeFormat)).toStdString();
}

// Puts a blank before a capital that follows a character other than a capital: "DateTimeOriginal"
// becomes "Date Time Original". Runs of capitals stay together, so "ISOSpeed" and "XResolution"
// are unchanged.
std::string SpaceCamelCaseName(const std::string& Name) {
  if (Name.empty()) return Name;
  std::string out(1, Name[0]);
  bool afterCapital = true;
  for (size_t i = 1; i < Name.size(); ++i) {
    const char c = Name[i];
    if (c >= 'A' && c <= 'Z') {
      if (!afterCapital) out += ' ';
      out += c;
      afterCapital = true;
    } else {
      out += c;
      afterCapital = false;
    }
  }
  return out;
}

// ---------------------------------------------------------------- saving

std::vector<uint8_t> JpegWithComment(const TJPEGImage& Image, const std::string& Comment) {
  // Without a comment there is no metadata to insert, so the plain encoding is enough.
  if (Comment.empty()) return Image.Encode();
  TimgData data;
  data.SetComment(Comment);
  return BuildJpegWithMetadata(data, Image, false, FixedHeaderDpi());
}

std::vector<uint8_t> JpegWithSourceMetadata(const TJPEGImage& Image, const std::filesystem::path& SourceFile,
                                            const std::string& Comment) {
  TimgData data;
  // The source is read before anything is written: it may be the target.
  if (IsJpegFileName(SourceFile) && data.ReadAndHasMetadata(SourceFile)) {
    // A given comment is set over the source's; an empty one leaves the source's comment in place.
    if (!Comment.empty()) data.SetComment(Comment);
    // The kept block describes the source, so its resolution is brought in line with this save.
    if (data.HasExifSection()) SetExifResolution(data, ExifDpi);
    return BuildJpegWithMetadata(data, Image, true, FixedHeaderDpi());
  }
  // Other source formats, and JPEG files without metadata, pass on nothing but the comment given
  // here.
  return JpegWithComment(Image, Comment);
}

std::vector<uint8_t> JpegWithNewExif(const TJPEGImage& Image, const std::string& Comment) {
  TimgData data;
  if (!Comment.empty()) data.SetComment(Comment);
  BuildExifBlock(data, Image);
  return BuildJpegWithMetadata(data, Image, false, FixedHeaderDpi());
}

void SaveJpegWithComment(const TJPEGImage& Image, const std::filesystem::path& FileName, const std::string& Comment) {
  SaveBytes(FileName, JpegWithComment(Image, Comment));
}

// The source is fully read and the result built before SaveBytes runs, which is what allows
// FileName and SourceFile to be the same file.
void SaveJpegWithSourceMetadata(const TJPEGImage& Image, const std::filesystem::path& FileName,
                                const std::filesystem::path& SourceFile, const std::string& Comment) {
  SaveBytes(FileName, JpegWithSourceMetadata(Image, SourceFile, Comment));
}

void SaveJpegWithNewExif(const TJPEGImage& Image, const std::filesystem::path& FileName, const std::string& Comment) {
  SaveBytes(FileName, JpegWithNewExif(Image, Comment));
}

// ---------------------------------------------------------------- EXIF block

void RationalFromFloat(double Value, int32_t& Numerator, int32_t& Denominator) {
  // Three decimals are kept by cutting, not rounding: 118.1102 gives 118110/1000, while 72 gives
  // 72/1.
  if (Value - std::trunc(Value) >= 0.001) {
    Numerator = static_cast<int32_t>(Trunc(Value * 1000));
    Denominator = 1000;
  } else {
    Numerator = static_cast<int32_t>(Trunc(Value));
    Denominator = 1;
  }
}

// Type 3 is SHORT. In little-endian order its two bytes come first in the four-byte value field,
// so the masked value can be written as a 32-bit number.
void AddShortTag(uint16_t Tag, int32_t Value, bool Exif) {
  TTagEx& e = NewEntry(Tag, 3, Exif);
  e.Value1 = Value;
  e.ValueField = Value & 0xFFFF;
}

void AddLongTag(uint16_t Tag, int32_t Value, bool Exif) {
  TTagEx& e = NewEntry(Tag, 4, Exif);
  e.Value1 = e.ValueField = Value;
}

// Type 5 is RATIONAL: eight bytes, too long for the entry, so they always go to the data string.
// The position is taken before the bytes are appended.
void AddRationalTag(uint16_t Tag, int32_t Numerator, int32_t Denominator, bool Exif) {
  TTagEx& e = NewEntry(Tag, 5, Exif);
  e.Value1 = Numerator;
  e.Value2 = Denominator;
  std::string& area = Exif ? ExifData : MainData;
  e.ValueField = static_cast<int32_t>(area.size());
  e.IsOffset = true;
  PutLE32(area, static_cast<uint32_t>(Numerator));
  PutLE32(area, static_cast<uint32_t>(Denominator));
}

void AddRationalFromFloat(uint16_t Tag, bool Exif, double Value) {
  int32_t n, d;
  RationalFromFloat(Value, n, d);
  AddRationalTag(Tag, n, d, Exif);
}

void AddAsciiTag(uint16_t Tag, const std::string& Text, bool Exif) {
  TTagEx& e = NewEntry(Tag, 2, Exif);
  // ASCII values end with a NUL that belongs to the count, so "abc" has a count of 4 and still
  // fits into the entry.
  e.Data = Text + '\0';
  PlaceBytes(e, Exif);
}

// Type 7 has no terminator; its count is exactly the length of Text.
void AddUndefinedTag(uint16_t Tag, const std::string& Text, bool Exif) {
  TTagEx& e = NewEntry(Tag, 7, Exif);
  e.Data = Text;
  PlaceBytes(e, Exif);
}

void AddDateTag(uint16_t Tag, bool Exif, TExifDateTime DateTime) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  DecodeExifDateTime(DateTime, y, mo, d, h, mi, s);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  AddAsciiTag(Tag, buf, Exif);
}

// Unpacks a DOS stamp: the high word holds 7 bits of years since 1980, 4 of month and 5 of day,
// the low word hours, minutes and halved seconds. A date word of (44 << 9) + (5 << 5) + 17 reads
// as 2024:05:17. Any negative value takes the current local time.
std::string ExifDateStamp(int32_t DosDateTime) {
  int y, mo, d, h, mi, s;
  if (DosDateTime >= 0) {
    const uint32_t v = static_cast<uint32_t>(DosDateTime);
    const uint32_t date = v >> 16, time = v & 0xFFFF;
    y = static_cast<int>((date >> 9) + 1980), mo = static_cast<int>(date >> 5 & 15), d = static_cast<int>(date & 31);
    h = static_cast<int>(time >> 11), mi = static_cast<int>(time >> 5 & 63), s = static_cast<int>((time & 31) * 2);
  } else {
    const time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    y = tm.tm_year + 1900, mo = tm.tm_mon + 1, d = tm.tm_mday, h = tm.tm_hour, mi = tm.tm_min, s = tm.tm_sec;
  }
  char buf[32];
  // The remainders hold every field to its width, so the text is 19 characters long.
  std::snprintf(buf, sizeof buf, "%04d:%02d:%02d %02d:%02d:%02d", y % 10000, mo % 100, d % 100, h % 100, mi % 100,
                s % 100);
  return buf;
}

// Builds a little-endian block of two directories, laid out as length, "Exif" mark, TIFF header,
// main directory, its data, EXIF directory, its data. Tags are added in ascending order.
std::string MakeExifBlock(int Width, int Height) {
  MainTags.clear();
  ExifTags.clear();
  MainData.clear();
  ExifData.clear();
  // A new block without a resolution still says 72 dpi, the EXIF default.
  const double dpi = ExifDpi > 0 ? ExifDpi : 72;
  AddShortTag(274, 1, false);
  AddRationalFromFloat(282, false, dpi);
  AddRationalFromFloat(283, false, dpi);
  AddShortTag(296, 2, false);
  if (!ExifSoftware.empty()) AddAsciiTag(305, ExifSoftware, false);
  AddAsciiTag(306, ExifDateStamp(ExifFileDate), false);
  // Must remain the last main tag, because its value is filled in through MainTags.back().
  AddLongTag(34665, 0, false);  // set below, once the sizes are known
  AddUndefinedTag(36864, "0210", true);
  // SHORT holds every size up to 65535; LONG beyond.
  if (Width > 65535) AddLongTag(40962, Width, true); else AddShortTag(40962, Width, true);
  if (Height > 65535) AddLongTag(40963, Height, true); else AddShortTag(40963, Height, true);

  const int32_t m = static_cast<int32_t>(MainTags.size()), e = static_cast<int32_t>(ExifTags.size());
  const int32_t dm = static_cast<int32_t>(MainData.size()), de = static_cast<int32_t>(ExifData.size());
  // Offsets count from the TIFF header, which is 8 bytes long and preceded by 8 bytes they leave
  // out. Without software text there are m = 6 and e = 3 entries, dm = 36 (two rationals and a
  // 20-byte date) and de = 0. This puts mainArea at 86, exifDir at 122 and exifArea at 164, with a
  // length of 172.
  const int32_t mainArea = 14 + 12 * m;
  const int32_t exifDir = mainArea + dm;
  const int32_t exifArea = 20 + 12 * m + dm + 12 * e;
  MainTags.back().Value1 = MainTags.back().ValueField = exifDir;
  const int32_t length = 28 + 12 * m + dm + 12 * e + de;

  std::string b;
  // The length is big-endian, as in every JPEG segment, and includes its own two bytes; the
  // numbers after it are little-endian.
  b += static_cast<char>(length >> 8 & 0xFF);
  b += static_cast<char>(length & 0xFF);
  // The explicit size is needed to keep the two NUL bytes, at which a plain literal would end.
  b += std::string("Exif\0\0", 6);
  b += "II";
  PutLE16(b, 42);
  PutLE32(b, 8);
  PackDirectory(b, MainTags, mainArea);
  b += MainData;
  PackDirectory(b, ExifTags, exifArea);
  b += ExifData;
  return b;
}

void BuildExifBlock(TimgData& Data, const TJPEGImage& Image) {
  Data.SetExifBlock(MakeExifBlock(Image.Width(), Image.Height()), false);
}

// Overwrites a rational inside the raw EXIF bytes without moving anything, so all offsets in the
// block remain valid. Only the raw section is written here, not the parsed entry in ExifInfo.
// False means that nothing was changed.
bool PatchExifRational(TimgData& Data, const std::string& TagName, int32_t Numerator, int32_t Denominator) {
  if (!Data.ExifInfo || !Data.Exif()) return false;
  const TTagEntry e = Data.ExifInfo->TagEntryByName(TagName);
  // Only a rational's own 8 bytes are overwritten.
  if (e.Tag == 0 || (e.DataType != 5 && e.DataType != 10) || e.Raw.size() < 8) return false;
  std::string& d = Data.Exif()->Data;
  // RawPos counts from 1, so the eight bytes end at index RawPos + 6: position 1 in an 8-byte
  // block just fits.
  if (e.RawPos < 1 || static_cast<size_t>(e.RawPos) + 7 > d.size()) return false;
  const bool be = Data.ExifInfo->BigEndian;
  auto put = [&](size_t pos, uint32_t v) {
    // Follows the block's byte order: 72 is written as 00 00 00 48 if big-endian, else as 48 00 00
    // 00.
    for (int i = 0; i < 4; ++i) d[pos - 1 + i] = static_cast<char>(v >> (8 * (be ? 3 - i : i)) & 0xFF);
  };
  put(static_cast<size_t>(e.RawPos), static_cast<uint32_t>(Numerator));
  put(static_cast<size_t>(e.RawPos) + 4, static_cast<uint32_t>(Denominator));
  return true;
}

bool SetExifResolution(TimgData& Data, double Dpi) {
  // No resolution: the kept block keeps its own.
  if (!(Dpi > 0) || !Data.ExifInfo) return false;
  // A block in centimetres gets pixels per centimetre.
  const double value = Data.ExifInfo->TagValueByName("ResolutionUnit") == "Centimeter" ? Dpi / 2.54 : Dpi;
  int32_t n, d;
  RationalFromFloat(value, n, d);
  // True needs both tags. If XResolution cannot be patched, YResolution is not tried; if only
  // YResolution fails, the new XResolution stays.
  return PatchExifRational(Data, "XResolution", n, d) && PatchExifRational(Data, "YResolution", n, d);
}
