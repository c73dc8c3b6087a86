// A recording stand-in for the image-format services. Installs itself for
// its lifetime. The quantizer answers an 8-bit bitmap of the source's size
// whose every pixel is ResultColor, or an empty bitmap where the real one
// has no palette to work with (mode 9 without a palette).
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "pixel/ImageFormatServices.h"

class TFakeImageFormats : public TImageFormatServices {
 public:
  struct TQuantizeCall {
    uint8_t Mode = 0;
    uint8_t Dither = 0;
    uint8_t Bits = 0;
    std::optional<TPalette> Palette;  // a copy of what was passed
  };
  struct TOptimizeCall {
    int Colors = 0;
    int ColorBits = 0;
    bool IncludeSystemColors = false;
  };

  TFakeImageFormats() : previous_(SetImageFormatServices(this)) {}
  ~TFakeImageFormats() override { SetImageFormatServices(previous_); }
  TFakeImageFormats(const TFakeImageFormats&) = delete;
  TFakeImageFormats& operator=(const TFakeImageFormats&) = delete;

  // Entry i of an optimised palette: (i, 100, 200); 256 entries with the
  // system colours, Colors entries without.
  static TRGBQuad OptimizedEntry(int i) { return RGBQuad(i, 100, 200); }

  TPalette OptimizedPaletteFromBitmap(TBitmap&, int Colors, int ColorBits,
                                      bool IncludeSystemColors) override {
    Optimizations.push_back({Colors, ColorBits, IncludeSystemColors});
    std::vector<TRGBQuad> e;
    for (int i = 0; i < (IncludeSystemColors ? 256 : Colors); ++i) e.push_back(OptimizedEntry(i));
    return TPalette(std::move(e));
  }

  std::unique_ptr<TBitmap> QuantizeBitmapColors(TBitmap& Bitmap, uint8_t Mode, uint8_t Dither,
                                                const TPalette* Palette, uint8_t Bits) override {
    TQuantizeCall call{Mode, Dither, Bits, std::nullopt};
    if (Palette) call.Palette = *Palette;
    Quantizations.push_back(call);
    auto result = std::make_unique<TBitmap>();
    if (Mode == 9 && !Palette) return result;
    *result = TBitmap(Bitmap.Width(), Bitmap.Height(), TPixelFormat::pf8bit);
    result->SetPalette(TPalette({ColorToQuad(ResultColor)}));
    for (int y = 0; y < result->Height(); ++y)
      std::fill_n(result->ScanLine(y), result->Width(), uint8_t(0));
    return result;
  }

  TColor ResultColor = RGB(12, 34, 56);
  std::vector<TQuantizeCall> Quantizations;
  std::vector<TOptimizeCall> Optimizations;

 private:
  TImageFormatServices* previous_;
};
