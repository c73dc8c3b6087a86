// The metadata glue: small questions about a file's metadata (any at all,
// orientation, camera and date), the report of an opened file's metadata to
// the main window, display helpers, and the three ways metadata travels
// into a saved JPEG (the source's sections kept, a comment only, or a new
// minimal EXIF block).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/dEXIF.h"

class TJPEGImage;

// Resolution of the next JPEG save (dots per inch, 0 = none).
extern double ExifDpi;
// DOS date-time for the EXIF date of a new block, -1 for now.
extern int32_t ExifFileDate;
// Text of the Software tag of a new block.
extern std::string ExifSoftware;
// (These three serve the saves, on the interface thread; no reader and no
// probe uses them, so previews decoding on workers never meet them.)
// Display format of EXIF dates: the locale's short date and time, in Qt's
// date-time format syntax.
extern std::string ExifDateTimeFormat;

// FileName, the metadata read (not owned), HasExif, HasIptc, HasComment.
// Called by ProbeFileMetadata on the thread that probes.
using TMetadataFoundEvent =
    std::function<void(const std::filesystem::path& FileName, TimgData& Data, bool HasExif, bool HasIptc, bool HasComment)>;
extern TMetadataFoundEvent MetadataHook;

// ---- questions
bool CanHoldMetadata(const std::filesystem::path& FileName);
bool ProbeFileMetadata(const std::filesystem::path& FileName, bool& HasExif, bool& HasIptc, std::string& Comment);
// The same answers without MetadataHook, for work off the interface thread:
// the hook is the interface thread's, installed and removed around an open.
bool ProbeFileMetadataMarks(const std::filesystem::path& FileName, bool& HasExif, bool& HasIptc,
                            std::string& Comment);
bool FileHasExifOrIptc(const std::filesystem::path& FileName);
bool FileMetadataAndComment(const std::filesystem::path& FileName, std::string& Comment);
int ReadExifOrientation(const std::filesystem::path& FileName);
// Turns Bitmap upright by an EXIF orientation, as opening a file does:
// 3 half a turn, 6 a quarter clockwise, 8 a quarter anticlockwise; the
// mirrored orientations and the others leave it as it is.
class TBitmap;
void ApplyExifOrientation(int Orientation, TBitmap& Bitmap);
void CameraInfoText(const std::filesystem::path& FileName, std::string& Text);
void ExifDateText(const std::string& Text, TimgData* Data, std::string& Result);
std::string SpaceCamelCaseName(const std::string& Name);

// ---- JPEG saving (each writes through a safe save)
void SaveJpegWithComment(const TJPEGImage& Image, const std::filesystem::path& FileName, const std::string& Comment);
void SaveJpegWithSourceMetadata(const TJPEGImage& Image, const std::filesystem::path& FileName,
                                const std::filesystem::path& SourceFile, const std::string& Comment);
void SaveJpegWithNewExif(const TJPEGImage& Image, const std::filesystem::path& FileName, const std::string& Comment);
// The bytes those routines write.
std::vector<uint8_t> JpegWithComment(const TJPEGImage& Image, const std::string& Comment);
std::vector<uint8_t> JpegWithSourceMetadata(const TJPEGImage& Image, const std::filesystem::path& SourceFile,
                                            const std::string& Comment);
std::vector<uint8_t> JpegWithNewExif(const TJPEGImage& Image, const std::string& Comment);

// ---- the minimal EXIF block
// One directory entry before packing.
struct TTagEx {
  uint16_t Tag = 0;
  uint16_t TagType = 0;
  int32_t Value1 = 0;  // the value, or the numerator
  int32_t Value2 = 0;  // the denominator
  std::string Data;    // bytes of ASCII and UNDEFINED values
  bool IsOffset = false;
  int32_t Count = 0;
  int32_t ValueField = 0;
};
using TTagExArray = std::vector<TTagEx>;

void BuildExifBlock(TimgData& Data, const TJPEGImage& Image);
// The block BuildExifBlock attaches, for the given image size.
std::string MakeExifBlock(int Width, int Height);
bool SetExifResolution(TimgData& Data, double Dpi);
bool PatchExifRational(TimgData& Data, const std::string& TagName, int32_t Numerator, int32_t Denominator);

void AddAsciiTag(uint16_t Tag, const std::string& Text, bool Exif);
void AddUndefinedTag(uint16_t Tag, const std::string& Text, bool Exif);
void AddShortTag(uint16_t Tag, int32_t Value, bool Exif);
void AddLongTag(uint16_t Tag, int32_t Value, bool Exif);
void AddRationalTag(uint16_t Tag, int32_t Numerator, int32_t Denominator, bool Exif);
void AddRationalFromFloat(uint16_t Tag, bool Exif, double Value);
void AddDateTag(uint16_t Tag, bool Exif, TExifDateTime DateTime);
// (trunc(v x 1000), 1000) when the fraction is at least 0.001, else (trunc(v), 1).
void RationalFromFloat(double Value, int32_t& Numerator, int32_t& Denominator);
// "yyyy:mm:dd hh:nn:ss" of a DOS date-time (-1: now).
std::string ExifDateStamp(int32_t DosDateTime);
