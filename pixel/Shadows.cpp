/*
 * Splits a drop shadow into half-open bands and passes each to a callable, so one geometry serves
 * both 24-bit bitmaps and canvases. DropShadow24 and DrawCanvasShadow check their arguments,
 * offset the object rectangle by Size and choose the hard or soft shape. The shape code works out
 * 64-bit edges, which BitmapBand or CanvasBand narrows before calling DarkenBand24 or
 * FillShadowRect. Bitmap bands modify the pixels already there and draw noise from the shared
 * random generator, so both the order of the bands and any overlap affect the result.
 */
#include "pixel/Shadows.h"

#include <algorithm>
#include <cstdint>

#include "pixel/ColorUtils.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// Ring and band coordinates are kept in 64 bits: a shadow may reach far
// past the bitmap (R + Size), and only the clip decides what is drawn.
using i64 = int64_t;

// Saturates instead of wrapping, so an edge pushed past INT_MAX stays at the far right and does
// not turn negative.
int ToInt(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

// The strength of the i-th fading pixel (i = 0..3: 20, 40, 60, 80 %).
int FadeStrength(int s, int i) { return static_cast<int>(i64{s} * (2 * i + 2) / 10); }

// The geometry shared by both families. Band(x1, y1, x2, y2, strength)
// darkens or shades a band, right and bottom exclusive.
template <class Band>
void HardShadow(Band&& band, TRect r, int size, int strength) {
  const i64 L = r.Left, T = r.Top, R = r.Right, B = r.Bottom;
  // The corner square belongs to this band alone; the second band stops at B, since an overlap
  // would darken bitmap pixels twice. For (14, 14, 30, 30) and size 4 the bands are (14, 30, 34,
  // 34) and (30, 14, 34, 30).
  band(L, B, R + size, B + size, strength);
  band(R, T, R + size, B, strength);
}

template <class Band>
void ShadowRing(Band&& band, i64 L, i64 T, i64 R, i64 B, int s, i64 cornerX, i64 cornerY) {
  auto pixel = [&](i64 x, i64 y, int i) { band(x, y, x + 1, y + 1, FadeStrength(s, i)); };
  const bool fades = !(R < cornerX || B < cornerY);
  // Without this reset a ring given NoShadowCorner would run its straight bands out to INT_MAX.
  if (!fades) {
    cornerX = R + 1;  // the bottom row runs to the corner (R, B)
    cornerY = B;
  }
  for (int i = 0; i < 4; ++i) pixel(L + i, B, i);
  band(L + 4, B, cornerX, B + 1, s);
  for (int i = 0; i < 4; ++i) pixel(R, T + i, i);
  band(R, T + 4, R + 1, cornerY, s);
  if (!fades) return;
  // In the fourth fading ring R is cornerX + 3, so the row ends at 80, 60, 40 and 20 %. The column
  // stops before B because the row owns the corner pixel, which leaves it 80, 60 and 40 %.
  for (int k = 0; k < 4 && cornerX + k <= R; ++k) pixel(cornerX + k, B, 3 - k);
  for (int k = 0; k < 4 && cornerY + k < B; ++k) pixel(R, cornerY + k, 3 - k);
}

// Every pixel of a ring lies in its bottom row or its right column, and each
// ring lies one further out, so once both are at or past (limitX, limitY)
// nothing more can be drawn.
template <class Band>
void SoftShadow(Band&& band, TRect r, int size, int strength, i64 limitX, i64 limitY) {
  const i64 L = r.Left, T = r.Top;
  i64 R = r.Right, B = r.Bottom;
  if (size > 4) {
    for (int k = 0; k < size - 4; ++k) {
      // Returning also skips the fading rings, which lie further out still.
      if (R >= limitX && B >= limitY) return;
      ShadowRing(band, L, T, R, B, strength, NoShadowCorner, NoShadowCorner);
      ++R;
      ++B;
    }
    size = 4;
  }
  // Taken after the full-strength rings and then held fixed, so each later ring extends one pixel
  // further past it.
  const i64 cornerX = R, cornerY = B;
  if (size < 1) return;
  int s = strength;
  for (int k = 0; k < size; ++k) {
    // The step is taken from the original strength: 60 with size 4 gives 48, 36, 24, 12, and with
    // size 2 gives 40, 20. Below size + 1 the step is 0 and the rings do not weaken.
    s -= strength / (size + 1);
    if (s <= 0) break;
    ShadowRing(band, L, T, R, B, s, cornerX, cornerY);
    ++R;
    ++B;
  }
}

struct BitmapBand {
  TBitmap& bitmap;
  void operator()(i64 x1, i64 y1, i64 x2, i64 y2, int strength) const {
    DarkenBand24(bitmap, ToInt(x1), ToInt(y1), ToInt(x2), ToInt(y2), strength);
  }
};

struct CanvasBand {
  TCanvas& canvas;
  TColor color;
  void operator()(i64 x1, i64 y1, i64 x2, i64 y2, int strength) const {
    FillShadowRect(canvas, ToInt(x1), ToInt(y1), ToInt(x2), ToInt(y2), strength, color);
  }
};

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

TRect ShadowRectOf(const TRect& r, int size) {
  return {ToInt(i64{r.Left} + size), ToInt(i64{r.Top} + size), r.Right, r.Bottom};
}

}  // namespace

void DarkenBand24(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int Strength) {
  if (!Is24(Bitmap)) return;
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, Bitmap.Width());
  Y2 = std::min(Y2, Bitmap.Height());
  // An empty band leaves before any Random call, so it does not shift the noise of later bands.
  if (X2 <= X1 || Y2 <= Y1) return;
  const i64 s = Strength;
  for (int y = Y1; y < Y2; ++y) {
    uint8_t* p = Bitmap.ScanLine(y) + 3 * static_cast<int64_t>(X1);
    uint8_t* const end = p + 3 * static_cast<int64_t>(X2 - X1);
    for (; p < end; ++p) {
      // For v = 200 and s = 50 the result is 97 to 103.
      const i64 v = *p;
      *p = static_cast<uint8_t>(std::clamp<i64>(v - s * v / 100 + Random(7) - 3, 0, 255));
    }
  }
}

void HardShadow24(TBitmap& Bitmap, TRect ShadowRect, int Size, int Strength) {
  HardShadow(BitmapBand{Bitmap}, ShadowRect, Size, Strength);
}

void ShadowRing24(TBitmap& Bitmap, TRect ShadowRect, int Strength, int CornerX, int CornerY) {
  ShadowRing(BitmapBand{Bitmap}, ShadowRect.Left, ShadowRect.Top, ShadowRect.Right,
             ShadowRect.Bottom, Strength, CornerX, CornerY);
}

void SoftShadow24(TBitmap& Bitmap, TRect ShadowRect, int Size, int Strength) {
  SoftShadow(BitmapBand{Bitmap}, ShadowRect, Size, Strength, Bitmap.Width(), Bitmap.Height());
}

void DropShadow24(TBitmap& Bitmap, TRect Rect, int Size, int Strength, bool Soft,
                  bool ReseedFromClock) {
  if (!Is24(Bitmap) || Rect.IsEmpty() || Size <= 0 || Strength <= 0 || Strength > 100) return;
  // The object must end at least one pixel inside the bitmap.
  if (Rect.Right >= Bitmap.Width() || Rect.Bottom >= Bitmap.Height()) return;
  const TRect shadow = ShadowRectOf(Rect, Size);
  // Runs after the checks, so a rejected call leaves the generator's state alone.
  if (ReseedFromClock) Randomize();
  if (Soft) SoftShadow24(Bitmap, shadow, Size, Strength);
  else HardShadow24(Bitmap, shadow, Size, Strength);
}

void FillShadowRect(TCanvas& Canvas, int X1, int Y1, int X2, int Y2, int Strength, TColor Color) {
  Canvas.Brush.Style = TBrushStyle::bsSolid;
  // The shade depends on Color, not on what the canvas holds, so repeated fills do not accumulate.
  Canvas.Brush.Color = BlendColor(Color, clBlack, Strength);
  Canvas.FillRect(Rect(X1, Y1, X2, Y2));
}

void CanvasHardShadow(TCanvas& Canvas, TRect ShadowRect, int Size, int Strength, TColor Color) {
  HardShadow(CanvasBand{Canvas, Color}, ShadowRect, Size, Strength);
}

void CanvasShadowRing(TCanvas& Canvas, TRect ShadowRect, int Strength, int CornerX, int CornerY,
                      TColor Color) {
  ShadowRing(CanvasBand{Canvas, Color}, ShadowRect.Left, ShadowRect.Top, ShadowRect.Right,
             ShadowRect.Bottom, Strength, CornerX, CornerY);
}

void CanvasSoftShadow(TCanvas& Canvas, TRect ShadowRect, int Size, int Strength, TColor Color) {
  const TRect clip = Canvas.ClipRect();
  SoftShadow(CanvasBand{Canvas, Color}, ShadowRect, Size, Strength, clip.Right, clip.Bottom);
}

void DrawCanvasShadow(TCanvas& Canvas, TRect Rect, int Size, int Strength, TColor Color, bool Soft,
                      bool FillCorners) {
  if (Rect.IsEmpty() || Size <= 0 || Strength <= 0 || Strength > 100) return;
  const TRect shadow = ShadowRectOf(Rect, Size);
  if (Soft) CanvasSoftShadow(Canvas, shadow, Size, Strength, Color);
  else CanvasHardShadow(Canvas, shadow, Size, Strength, Color);
  if (FillCorners) {
    Canvas.Brush.Style = TBrushStyle::bsSolid;
    Canvas.Brush.Color = Color;
    // The parameter Rect hides the function of that name, hence the :: prefix. For object (10, 10,
    // 30, 30) and Size 4 this fills (30, 10, 34, 14), ending at the row where the shadow's right
    // column starts.
    Canvas.FillRect(::Rect(Rect.Right, Rect.Top, ToInt(i64{Rect.Right} + Size),
                           ToInt(i64{Rect.Top} + Size)));
    Canvas.FillRect(::Rect(Rect.Left, Rect.Bottom, ToInt(i64{Rect.Left} + Size),
                           ToInt(i64{Rect.Bottom} + Size)));
  }
}
