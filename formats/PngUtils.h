// TPngImage: the bitmap through which the program reads and writes PNG
// files. A file with a real alpha channel opens as a 32-bit bitmap, any
// other as 24 bits (a key colour stays the bitmap's transparent colour).
// Saving adds the comment and the resolution and applies the options that
// the file hook or batch processing set.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/pngimage.h"
#include "formats/registry.h"
#include "platform/graphics/Bitmap.h"

class TPngImage : public TBitmap, public TGraphic {
 public:
  // Pixel-format code of the file after a load: 1, 2, 3 for 1, 4, 8 bits,
  // 6 for 24 bits, 7 for 32 bits with alpha.
  uint8_t ColorClass = 0;
  double Dpi = 0;  // resolution to write; 0 = none
  std::string Comment;
  uint8_t Interlace = 0;  // 0 none, 1 Adam7
  // Saves that no hook configures (batch scans, exports) still compress:
  // level 9 with the writer choosing each row's filter. The main window's
  // hook sets its own values.
  uint8_t DeflateLevel = 9;
  TPngFilterSet FilterSet = PngAllFilters;

  void LoadFromStream(TStream& Stream) override;
  void LoadFromFile(const std::filesystem::path& FileName) override;
  void SaveToStream(TStream& Stream) const override { WriteBitmap(*this, Stream); }
  // Writes Source with this object's comment, resolution and options (the
  // dispatcher's writer: no copy of the picture).
  void WriteBitmap(const TBitmap& Source, TStream& Stream) const;
  void SaveToFile(const std::filesystem::path& FileName) const override;
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(*this); }
};

extern const TGraphicClassInfo TPngImageClass;

// The ColorClass of the last load.
extern thread_local uint8_t LastPngPixelFormat;

bool IsPngFileName(const std::string& FileName);
// The pHYs resolution in dots per inch; 0 without one, for a unit other
// than the metre, and for files that are not PNG files.
double ReadPngDpi(const std::string& FileName);
// The text of the first "tEXt" chunk with the keyword "Comment" before the
// image data; '' without one.
void ReadPngComment(const std::string& FileName, std::string& Comment);

// A PNG object with an alpha channel from a 32-bit bitmap: colour from the
// first three bytes of each pixel, alpha from the fourth.
void BitmapToAlphaPng(const TBitmap& Bitmap, TPNGObject& Png);
