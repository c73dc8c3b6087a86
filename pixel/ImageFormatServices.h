// What the pixel core uses of the image-format layer: its colour quantizer.
// Declared here so the pixel core does not depend on the formats; the
// formats layer installs the implementation at start-up and tests install a
// fake. While none is installed the callers do nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

class TImageFormatServices {
 public:
  virtual ~TImageFormatServices() = default;

  // A palette of at most Colors colours quantized from Bitmap's pixels with
  // ColorBits bits per channel, with the static system colours among them
  // when IncludeSystemColors is set. Bitmap is switched to 24 bits.
  virtual TPalette OptimizedPaletteFromBitmap(TBitmap& Bitmap, int Colors, int ColorBits,
                                              bool IncludeSystemColors) = 0;

  // A new 8-bit paletted bitmap of Bitmap's pixels mapped to the palette of
  // Mode (0 none, 1 system 20, 2 halftone, 3 four greys, 4 black and white,
  // 5 grey ramp, 6 web, 7 2^Bits quantized colours, 8 optimised with the
  // system colours, 9 a copy of Palette), Dither 0 nearest colour or 1
  // Floyd-Steinberg. An empty bitmap when the mode cannot be served.
  virtual std::unique_ptr<TBitmap> QuantizeBitmapColors(TBitmap& Bitmap, uint8_t Mode,
                                                        uint8_t Dither, const TPalette* Palette,
                                                        uint8_t Bits) = 0;
};

// The installed implementation; nullptr removes it. Answers the previous one.
TImageFormatServices* SetImageFormatServices(TImageFormatServices* Services);
TImageFormatServices* ImageFormatServices();
