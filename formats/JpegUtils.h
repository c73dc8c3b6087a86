// The JPEG image class of the formats layer: quick thumbnail loading that
// still reports the file's full size, and saving with kept or new EXIF/IPTC
// metadata, a comment and a JFIF resolution. Also the small routines that
// read the size and resolution of a JPEG file and patch its resolution.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/registry.h"
#include "platform/graphics/JpegImage.h"

// Target size of thumbnail loading, in pixels.
constexpr int JpegPreviewSize = 150;

// The mask list of the JPEG class in the format registry.
extern const char* const JpegMaskList;

// The registry's graphic class of the JPEG extensions (jfif, jpg, jpe, jpeg).
extern const TGraphicClassInfo TJPEGImageClass;

class TJpegImage2 : public TJPEGImage, public TGraphic {
 public:
  bool ThumbnailMode = false;
  int FileWidth = 0, FileHeight = 0;
  bool KeepExif = false;
  bool NewExif = false;
  std::filesystem::path SourceFile;
  std::string Comment;
  double Dpi = 0;

  void LoadFromFile(const std::filesystem::path& FileName) override;
  void LoadFromStream(TStream& Stream) override { TJPEGImage::LoadFromStream(Stream); }
  // The plain encoder's file (no metadata).
  void SaveToStream(TStream& Stream) const override { TJPEGImage::SaveToStream(Stream); }
  void SaveToFile(const std::filesystem::path& FileName) const override { TJPEGImage::SaveToFile(FileName); }
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(Bitmap()); }
  void LoadThumbnail(const std::filesystem::path& FileName);
  // The same on JPEG data in memory (an embedded preview, a RAW thumbnail).
  void LoadThumbnail(const uint8_t* Data, size_t Size);
  // Keeps the source's metadata, writes a new minimal EXIF block or only a
  // comment, stamps the resolution, and writes the file through a safe save.
  void SaveWithMetadata(const std::filesystem::path& FileName);
  // The bytes SaveWithMetadata writes.
  std::vector<uint8_t> EncodeWithMetadata();
};

// The lower-cased extension occurs in the JPEG mask list (so ".jp" counts);
// no extension is not JPEG.
bool IsJpegFileName(const std::filesystem::path& FileName);
// Width and height from the first baseline frame header (FF C0); both 0
// when the file is missing or has none.
void ReadJpegSize(const std::filesystem::path& FileName, int& Width, int& Height);
// The same from a stream's position.
void ReadJpegSize(TStream& Stream, int& Width, int& Height);
// 0 full, 1 half, 2 quarter, 3 eighth.
int JpegScaleFor(int Width, int Height, int Target);
// Resolution of the JFIF header (units 1 dpi, 2 dots per cm), or of the
// EXIF block when it comes first; 0 when unknown.
double ReadJpegDpi(const std::filesystem::path& FileName);
double ReadExifDpi(const std::filesystem::path& FileName);
// Stamps dpi into a file beginning with a JFIF header; false otherwise.
bool WriteJpegDpi(const std::filesystem::path& FileName, double Dpi);
// The same on JPEG data in memory.
bool WriteJpegDpi(std::vector<uint8_t>& Data, double Dpi);
