// BMP files through the program's registry and dispatcher: the bitmap class
// that reads .bmp, .rle and .dib, and the BMP writer with its resolution.
#pragma once

#include "formats/registry.h"
#include "platform/graphics/Bitmap.h"

class TStream;

// A BMP picture as a graphic of the registry.
class TBmpGraphic : public TGraphic {
 public:
  TBitmap Bitmap;
  // A cut RLE file keeps the rows it holds, and says so.
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) const override { Bitmap.SaveToStream(Stream); }
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(Bitmap); }
};

extern const TGraphicClassInfo TBitmapClass;

// What the file hook sees when the caller's own bitmap writes itself.
class TBitmapGraphicRef : public TPersistent {
 public:
  explicit TBitmapGraphicRef(TBitmap& Bitmap) : Bitmap(Bitmap) {}
  TBitmap& Bitmap;
};

// Writes trunc(Dpi x 100 / 2.54) pixels per metre into both resolution
// fields of a BMP file's information header (the full 32-bit fields, so
// scans above 1664 dpi keep their resolution). False when the stream is not
// a BMP with a 40-byte or larger header.
bool PatchBmpResolution(TStream& Stream, double Dpi);
