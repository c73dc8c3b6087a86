// Metadata of JPEG, TIFF and camera RAW files: the JPEG header sections
// (APP0, APP1 with EXIF, APP13 with IPTC, COM), the EXIF directories parsed
// into tag records with display texts, and the writer of JPEG files whose
// header carries kept or new sections. Byte strings are std::string and are
// addressed by 1-based positions, as the tag records store them.
//
// Every offset and count comes from the file: reads past the buffer give 0,
// values are cut at its end, directories that do not fit are refused and the
// nesting of sub-directories is bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TImageInfo;
class TIPTCdata;
class TimgData;
class TJPEGImage;

// Days since 30 December 1899 with the time as the fraction (0 = none).
using TExifDateTime = double;
TExifDateTime EncodeExifDateTime(int year, int month, int day, int hour, int minute, int second);
// Year..second of a date-time (false for 0 or a negative value).
bool DecodeExifDateTime(TExifDateTime value, int& year, int& month, int& day, int& hour,
                        int& minute, int& second);

// Byte-order aware reads over a 1-based byte string.
class tEndInd {
 public:
  std::string Buffer;
  bool BigEndian = false;

  // The 16- or 32-bit value at Pos (1-based); 0 unless every byte lies in
  // the buffer.
  uint16_t ReadWord(int64_t Pos) const;
  uint32_t ReadLong(int64_t Pos) const;
  // Folds a byte string into a signed 32-bit value in the buffer's order.
  int32_t BytesToInteger(const std::string& Bytes) const;
};

// Byte size of a TIFF data type (0 for unknown types).
int TiffTypeSize(int DataType);

// One JPEG header segment: Data starts with the two big-endian length bytes.
struct tSection {
  std::string Data;
  int32_t Marker = 0;
  int32_t Size = 0;
};

using TTagFormatter = std::string (*)(const std::string&);

// One tag record (EXIF, GPS, maker note or IPTC) or one row of a tag table.
struct TTagEntry {
  int32_t Kind = 0;       // 0 EXIF/GPS and table rows, 1 maker-note records
  uint16_t DataType = 0;  // TIFF data type
  uint16_t RecordNo = 0;  // IPTC record (2 or 8), 0 for EXIF
  uint16_t Tag = 0;       // 0 = empty record
  std::string Name;
  std::string Description;
  std::string ValueCodes;  // "value:text" pairs separated by ","
  std::string Value;       // display text
  std::string Raw;         // value bytes as stored
  int32_t RawPos = 0;      // 1-based position of Raw in the owner's buffer
  std::string FormatText;  // "%5.2f mm", "%s sec", ...
  int32_t Size = 0;
  TTagFormatter Formatter = nullptr;
};

// The values of a camera RAW file's information record that its synthetic
// EXIF block lists.
struct TRawExifInfo {
  int Width = 0;
  int Height = 0;
  std::string Make, Model, DateTime;
  int Iso = 0;
  double Shutter = 0;  // seconds
  double Aperture = 0;
  double FocalLength = 0;
};

// The camera RAW unit installs these at start: its extension test and its
// information reader (false when the file cannot be read). Without them no
// name counts as RAW.
struct TRawMetadataProvider {
  std::function<bool(const std::filesystem::path&)> IsRawFileName;
  std::function<bool(const std::filesystem::path&, TRawExifInfo&)> ReadRawInfos;
  std::function<std::string(const std::filesystem::path&)> RawInfosText;
};
void SetRawMetadataProvider(TRawMetadataProvider Provider);
const TRawMetadataProvider& RawMetadataProvider();

// A RAW name by the installed provider.
bool IsRawMetadataName(const std::filesystem::path& FileName);

// ---- tag tables

// The EXIF table's 250 rows followed by the default row ("Unknown").
const std::vector<TTagEntry>& ExifTagTable();
constexpr int ExifTableRows = 250;
const std::vector<TTagEntry>& GpsTagTable();  // 31 rows

// ---- value texts

// The text after "value:" in the codes list ("," + Trim(Value) + ":").
std::string DecodeValueText(const std::string& Codes, const std::string& Value);
// At most 50 characters, each below 32 as ".".
std::string PrintableText(const std::string& Text);
// "n/d" or "w n/d"; any failure gives 0.
double FractionToFloat(const std::string& Text);
// printf-style formatting without the locale (the decimal point is ".").
std::string FormatFloat(const char* Format, double Value);
std::string FormatText(const std::string& Format, const std::string& Text);

// ---- one EXIF block

class TImageInfo : public tEndInd {
 public:
  // Nesting of directories below IFD0 (EXIF, interoperability, GPS, sub
  // images) that is followed; deeper pointers are ignored.
  static constexpr int MaxDirectoryDepth = 4;

  TImageInfo(TimgData* Owner, uint8_t BuildOption);
  virtual ~TImageInfo();

  virtual int TagIndexByName(const std::string& Name) const;
  virtual std::string TagValueByName(const std::string& Name) const;

  TTagEntry TagEntryAt(int Index) const;
  TTagEntry TagEntryByName(const std::string& Name) const;
  double TagValueAsFloat(const std::string& Name) const;
  int TagValueAsInteger(const std::string& Name) const;
  static int TableIndexByName(const std::string& Name);
  static TExifDateTime ExifDateToDateTime(const std::string& Text);
  int AddTag(const TTagEntry& Entry);
  void AddTextTag(const std::string& Name, const std::string& Value, uint16_t DataType);
  int TagCount() const { return static_cast<int>(Tags.size()); }

  void ParseDirectory(int64_t Start, int64_t Base, int64_t Length, int DirKind);
  void ParseMakerNoteDirectory(const std::string& Data, const std::vector<TTagEntry>& Table,
                               int64_t Start, int64_t BaseShift, int64_t FallbackBase);
  std::string ValueText(const std::string& Raw, int DataType, const std::string& FormatText,
                        const std::string& ValueCodes) const;
  double ValueAsFloat(const std::string& Raw, int DataType) const;
  void PatchDimensions(int NewHeight, int NewWidth);
  void EstimateFocalLength35();

  TimgData* Owner;
  uint8_t BuildOption;
  bool IsTiff = false;
  std::vector<TTagEntry> Tags;
  std::string ExifVersion;
  std::string CameraMake;
  std::string CameraModel;
  std::string DateTimeText;
  int PixelWidth = 0, PixelHeight = 0;
  int64_t WidthPos = 0, HeightPos = 0;  // value fields of the dimension entries
  int WidthType = 0, HeightType = 0;    // their data types
  std::string MakerNoteData;
  int64_t MakerNotePos = 0;
  // Buffer position of the TIFF header (9 in a JPEG's APP1 data).
  int64_t TiffBase = 9;

 private:
  int depth_ = 0;
  std::vector<int64_t> visited_;  // directory starts already parsed
};

// ---- the metadata of one file

class TimgData : public tEndInd {
 public:
  // The walk keeps at most this many sections.
  static constexpr int MaxWalkSections = 20;
  // Bytes of a TIFF file read for its directories.
  static constexpr int64_t TiffWindow = 256000;

  explicit TimgData(uint8_t BuildOption = 255);
  ~TimgData();
  TimgData(const TimgData&) = delete;
  TimgData& operator=(const TimgData&) = delete;

  void Clear();
  bool ReadMetadataFromFile(const std::filesystem::path& FileName);
  bool ReadAndHasMetadata(const std::filesystem::path& FileName);
  bool HasAnyMetadata() const;
  bool HasExifSection() const { return ExifSection >= 0; }
  bool HasIptcSection() const { return IptcSection >= 0; }
  bool HasCommentSection() const { return CommentSection >= 0; }
  std::string CommentText() const;
  void SetComment(const std::string& Text);
  void SetExifBlock(const std::string& Block, bool Parse);

  // Walks the header sections of JPEG data in memory (the file reader's
  // JPEG road); true when metadata was found.
  bool ReadJpegSections(const std::string& Data);
  // Reads the directories of TIFF data in memory (the TIFF road).
  bool ReadTiffData(const std::string& Data);

  tSection* Section(int Index) { return Index >= 0 ? &Sections[Index] : nullptr; }
  const tSection* Section(int Index) const { return Index >= 0 ? &Sections[Index] : nullptr; }
  tSection* Exif() { return Section(ExifSection); }
  const tSection* Exif() const { return Section(ExifSection); }
  const tSection* Iptc() const { return Section(IptcSection); }
  const tSection* CommentSec() const { return Section(CommentSection); }
  const tSection* Header() const { return Section(HeaderSection); }

  // Sections found; the walk stops at 20, SetComment and SetExifBlock may
  // add one more each.
  std::vector<tSection> Sections;
  int SectionCount() const { return static_cast<int>(Sections.size()); }
  int ExifSection = -1, IptcSection = -1, CommentSection = -1, HeaderSection = -1;
  std::filesystem::path FileName;
  TExifDateTime FileDateTime = 0;
  int64_t FileSize = 0;
  std::string ErrorText;
  std::unique_ptr<TImageInfo> ExifInfo;
  std::unique_ptr<TIPTCdata> IptcInfo;
  uint8_t BuildOption;
  bool IsTiff = false;

 private:
  void ProcessExifSection();
  bool ReadRawFile(const std::filesystem::path& FileName);
  bool ReadTiffWindow(const std::string& Window, int64_t WindowStart, int64_t Ifd0);
};

// The JPEG data of Image with Data's sections in its header: SOI, the EXIF
// section (else the header section, else a fixed JFIF header), the IPTC
// section, the comment section, then the encoded image without its own
// APP0, APP1, APP13 and COM segments. With PatchDims the kept EXIF block's
// pixel dimensions follow the image. FixedJfifDpi is the density of the fixed
// header: positive for dots per inch, 0 for no unit and a 1:1 aspect.
std::vector<uint8_t> BuildJpegWithMetadata(TimgData& Data, const TJPEGImage& Image, bool PatchDims,
                                           int FixedJfifDpi = 300);
// Writes that data to FileName through a safe save (the old file stays
// whole when encoding or writing fails).
void WriteJpegWithMetadata(TimgData& Data, const TJPEGImage& Image,
                           const std::filesystem::path& FileName, bool PatchDims);

// The 18-byte fixed JFIF segment (FF E0 ... ) for a density in dpi (0: no
// unit, 1:1).
std::string FixedJfifSegment(int Dpi);
