// Icons: reading and writing .ico files, classifying an icon's colour depth,
// making icons from pictures, and the icon graphic of the registry.
//
// An icon here is a colour bitmap (32-bit after reading: the fourth byte
// holds the file's alpha, 0 for depths without one) and a 1-bit mask of the
// same size (1 = transparent).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "formats/registry.h"
#include "platform/graphics/Bitmap.h"

class TStream;

struct TIcon {
  TBitmap Color;
  TBitmap Mask;  // pf1bit, black (index 0) opaque, white transparent
  int Width() const { return Color.Width(); }
  int Height() const { return Color.Height(); }
};

// "Données invalides !" as an EInvalidGraphic.
[[noreturn]] void RaiseInvalidIconData();

// The largest directory an icon file may hold.
constexpr int MaxIconEntries = 512;

// The first image of an icon file (directory type 1). DIB entries of 1, 4,
// 8, 24 and 32 bits and PNG-compressed entries are read; offsets, sizes and
// counts are checked against the stream. Refused data raises
// "Données invalides !".
TIcon ReadIconHandle(TStream& Stream);
// Depth class: 0 fewer than 16 colours, all standard VGA ones; 1 up to 256
// colours; 2 more, or no opaque pixel; 3 an alpha channel.
int IconDepthClass(const TIcon& Icon);
// The icon into Bitmap: class 3 stays 32-bit; others become 24-bit with the
// masked pixels in KeyColor (Transparent). Answers the class.
int IconToBitmap(const TIcon& Icon, TBitmap& Bitmap);
// A square 32-bit bitmap of Size x Size with an all-opaque mask; nothing
// for any other bitmap.
std::optional<TIcon> IconFrom32(const TBitmap& Bitmap, int Size);
// A Size x Size icon with the picture centred on black; a transparent
// picture's key-colour pixels are masked.
TIcon GraphicToIconHandle(const TBitmap& Graphic, int Size);
// Writes a one-image icon file: class 0 at 4 bits (VGA colours), 1 at 8 bits
// (a colour table of the icon's own colours), 2 at 24 and 3 at 32 bits.
void WriteIconFile(TStream& Stream, const TIcon& Icon, int DepthClass);
// Safe save of WriteIconFile.
void SaveIconToFile(const std::filesystem::path& FileName, const TIcon& Icon, int DepthClass);

// The icon graphic: a bitmap that remembers the depth class it was read
// with, to write the same depth again.
class TIconImage : public TBitmap, public TGraphic {
 public:
  int DepthClass = 1;
  void LoadFromStream(TStream& Stream) override;
  void LoadFromFile(const std::filesystem::path& FileName) override { TGraphic::LoadFromFile(FileName); }
  void SaveToFile(const std::filesystem::path& FileName) const override { TGraphic::SaveToFile(FileName); }
  // N = the larger side: a 32-bit picture must be square ("Données invalides !"
  // otherwise); other pictures are centred on an N x N icon.
  void SaveToStream(TStream& Stream) const override;
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(*this); }
};

extern const TGraphicClassInfo TIconImageClass;
