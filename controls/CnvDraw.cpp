/*
 * Paints decorations as tiled copies, single pixels and solid strips. The band fills cut their
 * rectangle to the clip rectangle with ClippedPart, then colour each remaining row with Step and
 * paint it with FillRow. Only the range of rows is cut: the colour of a row still depends on its
 * place in the band, so a partial repaint joins its surroundings without a seam.
 */
#include "controls/CnvDraw.h"

#include <algorithm>

#include "pixel/ColorUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

bool ThemedSeparators = true;

namespace {

// Channel d of n between two resolved colours, truncated as integer division.
TColor Step(TColor c1, TColor c2, int d, int n) {
  // Division truncates toward zero, so rising and falling channels both lag toward c1: from 200 to
  // 100, step 3 of 8 adds -300 / 8 = -37 and gives 163. Callers make sure that n is not zero.
  auto ch = [&](int a, int b) { return a + d * (b - a) / n; };
  return RGB(ch(GetRValue(c1), GetRValue(c2)), ch(GetGValue(c1), GetGValue(c2)),
             ch(GetBValue(c1), GetBValue(c2)));
}

void FillRow(TCanvas& canvas, int left, int right, int y, TColor color) {
  canvas.Brush.Color = color;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.FillRect(Rect(left, y, right, y + 1));
}

bool ClippedPart(TCanvas& canvas, const TRect& r, TRect& part) {
  return IntersectRect(part, r, canvas.ClipRect());
}

}  // namespace

void TileBitmap(TCanvas& Canvas, const TRect& R, const TBitmap& Bitmap) {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  // A zero w or h would also keep the loops below from advancing.
  if (w <= 0 || h <= 0 || R.IsEmpty()) return;
  // CopyRect only reads the source.
  TCanvas source(const_cast<TBitmap&>(Bitmap));
  for (int y = R.Top; y < R.Bottom; y += h)
    for (int x = R.Left; x < R.Right; x += w) {
      // A width of 70 with a 32-pixel tile is copied as 32, 32 and 6.
      const int cw = std::min(w, R.Right - x), chgt = std::min(h, R.Bottom - y);
      Canvas.CopyRect(Rect(x, y, x + cw, y + chgt), source, Rect(0, 0, cw, chgt));
    }
}

void DrawSeparatorLine(TCanvas& Canvas, TColor Color, int Y, int Width) {
  if (!ThemedSeparators || Color == clNone) {
    FillRow(Canvas, 0, Width, Y, clBtnShadow);
    FillRow(Canvas, 0, Width, Y + 1, clBtnHighlight);
  } else {
    FillRow(Canvas, 0, Width, Y, Color);
  }
}

void DrawGripDot(TCanvas& Canvas, TColor Color, int X, int Y) {
  const TColor light = BlendColor(Color, clWhite, 69);
  const TColor dark1 = BlendColor(Color, clBlack, 12);
  const TColor dark2 = BlendColor(Color, clBlack, 37);
  Canvas.SetPixel(X, Y, dark1);
  Canvas.SetPixel(X + 1, Y, dark2);
  Canvas.SetPixel(X, Y + 1, dark2);
  Canvas.SetPixel(X + 1, Y + 1, dark1);
  Canvas.SetPixel(X + 2, Y + 1, light);
  Canvas.SetPixel(X + 1, Y + 2, light);
  Canvas.SetPixel(X + 2, Y + 2, light);
}

void DrawGripDots(TCanvas& Canvas, TColor Color, int X, int Top, int Height) {
  TRect part;
  if (!ClippedPart(Canvas, Rect(X, Top, X + 3, Top + Height), part)) return;
  // The strict test keeps a free row under the last dot: Height 7 holds one dot, Height 8 two.
  // Counting starts at Top whatever the clip, so the dots never shift between repaints.
  for (int y = Top; y + 3 < Top + Height; y += 4) DrawGripDot(Canvas, Color, X, y);
}

void FillGradientRect(TCanvas& Canvas, const TRect& R, TColor Color1, TColor Color2,
                      bool Horizontal) {
  // System colours are indices, not channel values, so they must be resolved before Step splits
  // them.
  const TColor c1 = ColorToRGB(Color1), c2 = ColorToRGB(Color2);
  const int n = Horizontal ? R.Width() : R.Height();
  if (R.IsEmpty()) return;
  Canvas.Brush.Style = TBrushStyle::bsSolid;
  for (int d = 0; d < n; ++d) {
    Canvas.Brush.Color = Step(c1, c2, d, n);
    if (Horizontal) Canvas.FillRect(Rect(R.Left + d, R.Top, R.Left + d + 1, R.Bottom));
    else Canvas.FillRect(Rect(R.Left, R.Top + d, R.Right, R.Top + d + 1));
  }
}

void FillBandGradient(TCanvas& Canvas, TColor Color, const TRect& R, int Period, int Phase) {
  TRect part;
  if (Period <= 0 || !ClippedPart(Canvas, R, part)) return;
  const TColor c1 = ColorToRGB(BlendColor(Color, clBlack, 7));
  const TColor c2 = ColorToRGB(BlendColor(Color, clWhite, 37));
  for (int y = part.Top; y < part.Bottom; ++y) {
    // Counted from R.Top, not part.Top: with Period 8, Phase 3 and R.Top 10, row 17 has k = 10 % 8
    // = 2 wherever the clip begins.
    const int k = (Phase + y - R.Top) % Period;
    FillRow(Canvas, part.Left, part.Right, y, Step(c1, c2, k, Period));
  }
}

void FillGlassBand(TCanvas& Canvas, TColor Color, const TRect& R, int Height, int Offset) {
  TRect part;
  if (Height <= 0 || !ClippedPart(Canvas, R, part)) return;
  // Aligned with R.Top, so a repaint of a lower part finds the same band.
  const int start = Height * (R.Top / Height) - Offset % Height;
  // An odd Height gives its extra row to the lower half: for Height 25, R.Top 30 and Offset 0,
  // start is 25, middle 37, and the halves have 12 and 13 rows.
  const int half = Height / 2, middle = start + half;
  const int end = std::min(start + Height, part.Bottom);
  const TColor color = ColorToRGB(Color);
  // Height 1 has no upper half, and Step would divide by zero.
  if (half > 0) {
    const TColor top = ColorToRGB(BlendColor(Color, clWhite, 67));
    for (int y = part.Top; y < std::min(middle, end); ++y)
      FillRow(Canvas, part.Left, part.Right, y, Step(top, color, y - start, half));
  }
  const TColor low1 = ColorToRGB(BlendColor(Color, clBlack, 33));
  const TColor low2 = ColorToRGB(BlendColor(Color, clWhite, 12));
  for (int y = std::max(part.Top, middle); y < end; ++y)
    FillRow(Canvas, part.Left, part.Right, y, Step(low1, low2, y - middle, Height - half));
}

void FillGlassBands(TCanvas& Canvas, TColor Color, const TRect& R, int RowHeight) {
  TRect part;
  if (!ClippedPart(Canvas, R, part)) return;
  if (part.Top < RowHeight) FillGlassBand(Canvas, Color, part, RowHeight, 0);
  if (part.Bottom > RowHeight) {
    // FillGlassBand finds its band from the top it is given. Left at 10 with RowHeight 25, it
    // would paint the first band again instead of starting at 25.
    part.Top = RowHeight;
    FillGlassBand(Canvas, Color, part, RowHeight, 0);
  }
}
