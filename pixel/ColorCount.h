// Colour counts: how many colours a pixel format holds, which format suits a
// colour count, the distinct colours of a 24-bit bitmap, and the in-place
// reduction of a 24-bit bitmap to few colours (the palette is chosen here;
// matching and dithering are the image-format layer's quantizer).
#pragma once

#include <cstdint>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

// 2 for 1 bit, 16 for 4 bits, 256 for 8 bits, 16777216 for any other format.
int PixelFormatColorCount(TPixelFormat PixelFormat) noexcept;
// 1 bit for 1..2, 4 bits for 3..16, 8 bits for 17..256, 24 bits otherwise
// (0 and negative counts included).
TPixelFormat PixelFormatForColorCount(int Count) noexcept;

// The number of distinct pixel values of a 24-bit bitmap; 0 for any other
// format.
int CountColors24(const TBitmap& Bitmap);
// The same count for a 24- or 32-bit bitmap (alpha not counted), read only
// as far as needed: the exact count when it is at most Limit, else Limit + 1
// (a photograph stops after its first rows). 0 for any other format.
int CountColorsUpTo(const TBitmap& Bitmap, int Limit);

// Flag bits of ReduceColorCount24.
namespace ReduceFlags {
constexpr uint8_t Dither = 1;         // Floyd-Steinberg instead of the nearest colour
constexpr uint8_t CallerPalette = 2;  // the Palette argument
constexpr uint8_t Halftone = 4;       // the halftone palette; with KeepTwoFree an
                                      // optimised palette with the system colours
constexpr uint8_t SystemColors = 8;   // the 20 static system colours
constexpr uint8_t Grey = 16;          // the four greys
constexpr uint8_t WebSafe = 32;       // the 6 x 6 x 6 web colours
constexpr uint8_t KeepTwoFree = 64;   // at most 254 distinct colours (GIF transparency)
}  // namespace ReduceFlags

// Reduces Bitmap in place to Colors (1..256) colours or fewer through the
// installed image-format services; the bitmap stays 24-bit and keeps its
// other properties. A quantized palette has 2^Bits colours (10 colours ask
// for up to 16). Nothing happens for a missing or empty bitmap, Colors
// outside 1..256, no installed services, or when the quantizer gives no
// picture (an unusable palette).
void ReduceColorCount24(TBitmap* Bitmap, int Colors, uint8_t Flags, const TPalette* Palette);

// The colour of one entry; clNone without a palette, for an empty one or an
// index outside it.
TColor PaletteEntryColor(const TPalette* Palette, int Index) noexcept;
// Sets one entry; false under the same conditions.
bool SetPaletteEntryColor(TPalette* Palette, int Index, TColor Color) noexcept;
// Resizes to Count entries (new ones black); false without a palette or for
// Count outside 0..256.
bool ResizePalette(TPalette* Palette, int Count);
