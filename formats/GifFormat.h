// GIF files through the program's registry and dispatcher: the graphic that
// reads .gif files, the open road (frame 0 into the document's bitmap) and
// the save road (a one-frame image filled by the picture's pixel format).
#pragma once

#include "formats/GifImage.h"
#include "formats/registry.h"

// A GIF file as a graphic of the registry; the file hook sees this object
// and reaches the image through Gif.
class TGifGraphic : public TGraphic {
 public:
  // Saving recomputes the header's packed fields, so the image is mutable.
  mutable TGIFImage Gif;
  void LoadFromStream(TStream& Stream) override { Gif.LoadFromStream(Stream); }
  void LoadFromFile(const std::filesystem::path& FileName) override { Gif.LoadFromFile(FileName); }
  void SaveToStream(TStream& Stream) const override { Gif.SaveToStream(Stream); }
  // Frame 0, with its transparent colour made unique (GifFrameToBitmap).
  void AssignToBitmap(TBitmap& Dest) const override;
};

extern const TGraphicClassInfo TGIFImageClass;

// Fills Gif with one frame made from Bitmap the way the save road does (by
// pixel format; a transparent or 32-bit picture keeps its transparency),
// then the interlace flag, the merged colour table and the comment of
// OptionsOE. Bitmap is not changed.
void FillGifForSave(TGIFImage& Gif, const TBitmap& Bitmap);
