/*
 * Decides pixel by pixel whether a repeating 8 x 8 mask has a line at a given place, and paints
 * the covered pixels of a 24-bit bitmap. The fill asks the coverage test for each clipped pixel,
 * which picks a mask row and then a bit in it.
 */
#include "platform/graphics/Hatch.h"

#include <algorithm>

#include "platform/graphics/Bitmap.h"

namespace {
// One line pixel a row: the diagonals step one column a row.
constexpr uint8_t Rows[HatchStyleCount][8] = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // Solid
    {0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00},  // Horizontal
    {0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08},  // Vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // FDiagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // BDiagonal
    {0x08, 0x08, 0x08, 0xFF, 0x08, 0x08, 0x08, 0x08},  // Cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // DiagCross
};
// The % operator keeps the sign of V, so -3 % 8 is -3; adding 8 gives 5, and the pattern runs on
// unbroken left of and above the origin.
int Mod8(int V) { return ((V % 8) + 8) % 8; }
}  // namespace

uint8_t HatchRow(THatchStyle Style, int Y) {
  const int s = std::clamp(int(Style), 0, HatchStyleCount - 1);
  return Rows[s][Mod8(Y)];
}

bool HatchCovers(THatchStyle Style, int X, int Y, int OriginX, int OriginY) {
  return (HatchRow(Style, Y - OriginY) >> (7 - Mod8(X - OriginX))) & 1;
}

void FillRectHatched(TBitmap& Bitmap, const TRect& Rect, TColor Color, THatchStyle Style) {
  if (Bitmap.Empty() || Bitmap.PixelFormat() != TPixelFormat::pf24bit) return;
  // Clipping moves only the loop bounds: with Rect.Left at -3 the first painted column is 0, which
  // shows mask column 3.
  const int left = std::max(Rect.Left, 0), top = std::max(Rect.Top, 0);
  const int right = std::min(Rect.Right, Bitmap.Width()), bottom = std::min(Rect.Bottom, Bitmap.Height());
  const uint8_t r = Color & 0xFF, g = (Color >> 8) & 0xFF, b = (Color >> 16) & 0xFF;
  for (int y = top; y < bottom; ++y) {
    uint8_t* p = Bitmap.ScanLine(y) + 3 * left;
    for (int x = left; x < right; ++x, p += 3)
      if (HatchCovers(Style, x, y, Rect.Left, Rect.Top)) p[0] = b, p[1] = g, p[2] = r;
  }
  Bitmap.Changed();
}
