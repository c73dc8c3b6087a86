#include "formats/FormatServices.h"

#include "formats/ColorReduction.h"
#include "pixel/ImageFormatServices.h"

namespace {

class TColorReductionServices final : public TImageFormatServices {
 public:
  TPalette OptimizedPaletteFromBitmap(TBitmap& Bitmap, int Colors, int ColorBits,
                                      bool IncludeSystemColors) override {
    return ::OptimizedPaletteFromBitmap(Bitmap, Colors, ColorBits, IncludeSystemColors);
  }
  std::unique_ptr<TBitmap> QuantizeBitmapColors(TBitmap& Bitmap, uint8_t Mode, uint8_t Dither,
                                                const TPalette* Palette, uint8_t Bits) override {
    return ::QuantizeBitmapColors(Bitmap, static_cast<TReductionMode>(Mode),
                                  static_cast<TDitherKind>(Dither), Palette, Bits);
  }
};

}  // namespace

void InstallImageFormatServices() {
  // Stateless, so one instance serves the whole program.
  static TColorReductionServices services;
  SetImageFormatServices(&services);
}

namespace {
// Whatever links the formats has their colour reducer from the start, so
// that no reduction of the pixel core (the animated GIF's diffused frames
// among them) quietly does nothing for want of a call to install it.
[[maybe_unused]] const bool installedAtStart = (InstallImageFormatServices(), true);
}  // namespace
