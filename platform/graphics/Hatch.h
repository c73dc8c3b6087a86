// The hatch patterns of our brushes: 8 x 8 masks of lines, repeated from a
// brush origin. A hatched fill paints only the line pixels in its colour;
// the pixels between the lines keep theirs.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// The brush styles of a fill, in the order fill dialogs list them.
enum class THatchStyle : uint8_t {
  Solid,       // every pixel
  Horizontal,  // a horizontal line every 8 rows
  Vertical,    // a vertical line every 8 columns
  FDiagonal,   // "\" lines, falling left to right
  BDiagonal,   // "/" lines, rising left to right
  Cross,       // horizontal and vertical
  DiagCross,   // both diagonals
};
constexpr int HatchStyleCount = 7;

// Row Y (0..7) of Style's mask, bit 7 the leftmost column; Solid answers
// every bit.
uint8_t HatchRow(THatchStyle Style, int Y);
// Whether the pixel (X, Y) of a fill whose brush origin is (OriginX,
// OriginY) is a line pixel.
bool HatchCovers(THatchStyle Style, int X, int Y, int OriginX, int OriginY);

// Rect (clipped to the 24-bit Bitmap) with Color by Style, the brush origin
// at the rectangle's top-left as given (before clipping).
void FillRectHatched(TBitmap& Bitmap, const TRect& Rect, TColor Color, THatchStyle Style);
