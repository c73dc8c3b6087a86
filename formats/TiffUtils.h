// TIFF files through libtiff: the TIFF image class, which reads the first
// image of a file as RGBA (keeping alpha only where it is used) and writes
// one image as bilevel, palette, RGB or RGBA with a chosen compression, and
// the resolution read without decoding the image.
//
// libtiff never prints or aborts here: its errors and warnings go to
// handlers of our own, and a failing call raises ETiffError with the
// library's first error text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "formats/registry.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

class TStream;

class ETiffError : public EInvalidGraphic {
  using EInvalidGraphic::EInvalidGraphic;
};

// The codes of TTiffImage::Compression.
enum TTiffCompression : uint8_t {
  tcNone = 0,
  tcLZW = 1,
  tcPackBits = 2,
  tcCCITTGroup4 = 3,
  tcJPEG = 4,
};

class TTiffImage : public TBitmap, public TGraphic {
 public:
  TTiffImage() = default;

  // After a load, the file's colour depth as a pixel-format code: 1 (1 bit),
  // 2 (4 bits), 3 (8 bits), 6 (24 bits) or 7 (32 bits with alpha).
  uint8_t ColorClass = 0;
  // The file's Orientation tag (1 when absent), 0 before a load. Kept for
  // callers; the pixels come as libtiff's RGBA reader orients them.
  uint16_t Orientation = 0;
  // The compression code used when AutoCompression is off (TTiffCompression).
  uint8_t Compression = tcNone;
  uint16_t JpegQuality = 90;
  // PackBits for 1-bit bitmaps, LZW for the others.
  bool AutoCompression = true;
  // The resolution to write in dots per inch; 0 writes none.
  double Dpi = 0;

  // The first image of the file. The result is 24-bit, or 32-bit when some
  // pixel has an alpha other than 255. A failed load leaves the bitmap empty
  // and raises ETiffError (or EOutOfResources for a size over the cap).
  void LoadFromFile(const std::filesystem::path& FileName) override;
  void LoadFromStream(TStream& Stream) override;

  // Writes the bitmap by its pixel format: 1 bit bilevel, 4 and 8 bits
  // palette, 32 bits RGBA, anything else RGB (15- and 16-bit bitmaps are
  // widened to 24 bits first). The file is written beside the target and
  // renamed over it, so a failed save leaves the old file whole.
  void SaveToFile(const std::filesystem::path& FileName) const override;
  // The same into a stream (which must be readable and seekable).
  void SaveToStream(TStream& Stream) const override;
  // Writes Source with this object's options, as SaveToStream writes the
  // object's own pixels.
  void WriteBitmap(const TBitmap& Source, TStream& Stream) const;
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(*this); }
};

// The class the registry knows for tiff, tif, fax, tf8 and btf.
extern const TGraphicClassInfo TTiffImageClass;

// The ColorClass of the last load (read by the open dialog's preview).
extern thread_local uint8_t LastTiffColorClass;
// The text of the Software tag of written files; none when empty.
extern std::string TiffSoftware;

// The lower-cased extension is ".tif", ".tiff" or ".fax".
bool IsTiffFileName(const std::filesystem::path& FileName);

// The file's resolution in dots per inch (centimetre values are converted);
// both 0 when the file cannot be opened or lacks either resolution tag.
void ReadTiffResolution(const std::filesystem::path& FileName, double& DpiX, double& DpiY);
// The horizontal value of ReadTiffResolution.
double TiffDpi(const std::filesystem::path& FileName);
