// The 24-bit working pixel, its blend formulas, and the region routines that
// copy, merge, tile and paint one 24-bit bitmap into another through an
// opacity, a grey mask, an alpha plane or a colour key.
//
// Every routine here works on pf24bit bitmaps only and converts nothing: a
// bitmap of another format makes a routine do nothing (GetBitmapPixel24
// answers black). Masks are 24-bit bitmaps read from their first byte:
// 0 = fully selected, 255 = untouched. Alpha planes read the same way with
// the opposite sense (0 untouched, 255 full effect). A mask that does not
// cover the pixels it would be read at makes the call do nothing.
//
// When a source, mask or pattern is the destination bitmap itself, the
// result is that of working from a snapshot taken before the call, so
// overlapping moves within one bitmap do not smear. Large regions are
// processed in row bands on the shared thread pool; results do not depend
// on the banding.
#pragma once

#include <cstdint>
#include <type_traits>

#include "platform/core/Types.h"

class TBitmap;

// One pixel in row order: blue, green, red.
struct TPixel24 {
  uint8_t B = 0;
  uint8_t G = 0;
  uint8_t R = 0;
  friend constexpr bool operator==(const TPixel24&, const TPixel24&) = default;
};
static_assert(sizeof(TPixel24) == 3, "a row is a plain array of TPixel24");
static_assert(alignof(TPixel24) == 1, "TPixel24 may sit at any byte of a row");
static_assert(std::is_trivially_copyable_v<TPixel24>, "rows are copied with memcpy");

// A packed pixel value: blue in bits 0..7, green 8..15, red 16..23, the top
// byte ignored. This is row byte order, the reverse of TColor.
constexpr uint32_t PackPixel24(TPixel24 P) noexcept {
  return uint32_t(P.B) | uint32_t(P.G) << 8 | uint32_t(P.R) << 16;
}
constexpr TPixel24 UnpackPixel24(uint32_t Value) noexcept {
  return {uint8_t(Value), uint8_t(Value >> 8), uint8_t(Value >> 16)};
}

// The colour (system colours resolved) as a pixel.
void ColorToPixel24(TColor Color, TPixel24& Pixel) noexcept;
TPixel24 ColorToPixel24(TColor Color) noexcept;

// 255 - v for each of the three bytes of Value.
constexpr void InvertPixel24(TPixel24& Pixel, uint32_t Value) noexcept {
  Pixel = UnpackPixel24(~Value);
}

// The pixel at (X, Y); black outside the bitmap or for a bitmap that is not
// 24-bit.
TPixel24 GetBitmapPixel24(const TBitmap& Bitmap, int X, int Y);

// Tolerance <= 0: the three bytes are equal; otherwise each byte differs by
// at most Tolerance.
constexpr bool PixelsWithinTolerance(int Tolerance, uint32_t A, uint32_t B) noexcept {
  if (Tolerance <= 0) return ((A ^ B) & 0xFFFFFF) == 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF);
    if (d > Tolerance || -d > Tolerance) return false;
  }
  return true;
}

// Blend primitives: D moves toward S channel by channel, d + w x (s - d)
// div 100 or div 255, the division truncating toward zero. Weights are
// expected in range (Percent 0..100, Weight 0..255, and a masked Percent of
// at most 100) so every result is a byte; the region routines below clamp
// their opacities to guarantee it.
namespace pixel_detail {
constexpr uint8_t Mix100(uint8_t d, uint8_t s, int w) noexcept {
  return uint8_t(d + w * (s - d) / 100);
}
constexpr uint8_t Mix255(uint8_t d, uint8_t s, int w) noexcept {
  return uint8_t(d + w * (s - d) / 255);
}
constexpr void Mix100(TPixel24& D, const TPixel24& S, int w) noexcept {
  D = {Mix100(D.B, S.B, w), Mix100(D.G, S.G, w), Mix100(D.R, S.R, w)};
}
constexpr void Mix255(TPixel24& D, const TPixel24& S, int w) noexcept {
  D = {Mix255(D.B, S.B, w), Mix255(D.G, S.G, w), Mix255(D.R, S.R, w)};
}
}  // namespace pixel_detail

// Percent >= 100 copies S.
constexpr void BlendPixelPercent(TPixel24& D, int Percent, const TPixel24& S) noexcept {
  if (Percent >= 100) D = S;
  else pixel_detail::Mix100(D, S, Percent);
}

// Weight >= 255 copies S.
constexpr void BlendPixelWeight(TPixel24& D, int Weight, const TPixel24& S) noexcept {
  if (Weight >= 255) D = S;
  else pixel_detail::Mix255(D, S, Weight);
}

// Mask 0 copies S; the weight is 255 - Mask.
constexpr void BlendPixelMasked(TPixel24& D, const TPixel24& S, uint8_t Mask) noexcept {
  if (Mask == 0) D = S;
  else pixel_detail::Mix255(D, S, 255 - Mask);
}

// Weight (255 - Mask) x Percent div 100; Mask 0 at Percent >= 100 copies S.
constexpr void BlendPixelMaskedPercent(TPixel24& D, int Percent, const TPixel24& S,
                                       uint8_t Mask) noexcept {
  if (Mask == 0 && Percent >= 100) D = S;
  else pixel_detail::Mix255(D, S, (255 - Mask) * Percent / 100);
}

// Weight Alpha x Percent div 100; Alpha 255 at Percent >= 100 copies S.
constexpr void BlendPixelAlphaPercent(TPixel24& D, int Percent, const TPixel24& S,
                                      uint8_t Alpha) noexcept {
  if (Alpha == 255 && Percent >= 100) D = S;
  else pixel_detail::Mix255(D, S, Alpha * Percent / 100);
}

// D is left alone when every channel of S lies within Tolerance of Key (a
// negative tolerance keys out nothing); otherwise as BlendPixelPercent's
// formula, also at 100.
constexpr void BlendPixelPercentKeyed(TPixel24& D, int Percent, int Tolerance,
                                      const TPixel24& S, const TPixel24& Key) noexcept {
  const int db = S.B - Key.B, dg = S.G - Key.G, dr = S.R - Key.R;
  const bool keyed = (db < 0 ? -db : db) <= Tolerance && (dg < 0 ? -dg : dg) <= Tolerance &&
                     (dr < 0 ? -dr : dr) <= Tolerance;
  if (!keyed) pixel_detail::Mix100(D, S, Percent);
}

// Placed region routines. SrcRect is clipped to Src; DstRect is clipped to
// Dst and to the clipped source's size placed with its top-left at (X, Y);
// each destination pixel (x, y) then takes the source pixel
// (x - X + SrcRect.Left, y - Y + SrcRect.Top), and a mask is read at the
// same coordinates as the source. An empty rectangle does nothing.

// D := s.
void CopyBitmap24Rect(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                      TRect DstRect);
// The whole of Src at (0, 0).
void CopyBitmap24Whole(const TBitmap& Src, TBitmap& Dst);
// The whole of Src with its top-left at (X, Y) (negative values allowed).
void CopyBitmap24At(const TBitmap& Src, TBitmap& Dst, int X, int Y);
// Percent >= 100 copies, <= 0 does nothing, otherwise BlendPixelPercent.
void MergeBitmap24(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                   TRect DstRect, int Percent);
// BlendPixelMasked through Mask (aligned with Src); no mask or an empty one
// copies.
void CopyBitmap24Masked(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                        TRect DstRect, const TBitmap* Mask);
// BlendPixelMaskedPercent at min(Percent, 100) through Mask (aligned with
// Src); no mask or an empty one is MergeBitmap24.
void MergeBitmap24Masked(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                         TRect DstRect, int Percent, const TBitmap* Mask);
// BlendPixelPercentKeyed at min(Percent, 100): source pixels within
// Tolerance of KeyColor leave the destination alone. KeyColor = clNone is
// MergeBitmap24.
void MergeBitmap24ColorKey(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y,
                           TRect DstRect, int Percent, TColor KeyColor, int Tolerance);

// Paint routines: the placed source is the mask or alpha plane itself.

// BlendPixelMaskedPercent of Color at min(Percent, 100) through Mask.
void PaintColorThroughMask(const TBitmap& Mask, TRect SrcRect, TBitmap& Dst, int X, int Y,
                           TRect DstRect, TColor Color, int Percent);
// As PaintColorThroughMask with the pixels of Pattern, tiled from the
// top-left of the final destination rectangle.
void PaintPatternThroughMask(const TBitmap& Mask, TRect SrcRect, TBitmap& Dst, int X, int Y,
                             TRect DstRect, const TBitmap& Pattern, int Percent);
// D := Color where Low <= mask value <= High.
void PaintColorWhereMaskInRange(const TBitmap& Mask, TRect SrcRect, TBitmap& Dst, int X,
                                int Y, TRect DstRect, TColor Color, int Low, int High);
// BlendPixelAlphaPercent of Color at min(Percent, 100) through Alpha.
void PaintColorThroughAlpha(const TBitmap& Alpha, TRect SrcRect, TBitmap& Dst, int X, int Y,
                            TRect DstRect, TColor Color, int Percent);

// Tiled region routines: Rect is clipped to Dst; Pattern repeats over the
// whole plane with its pixel (0, 0) at (OriginX, OriginY). A pattern mask
// tiles with the pattern and must be at least the pattern's size.

// D := p.
void TileBitmap24(const TBitmap& Pattern, TBitmap& Dst, int OriginX, int OriginY, TRect Rect);
// Percent >= 100 tiles, <= 0 does nothing, otherwise BlendPixelPercent.
void MergeTileBitmap24(const TBitmap& Pattern, TBitmap& Dst, int OriginX, int OriginY,
                       TRect Rect, int Percent);
// BlendPixelMaskedPercent at min(Percent, 100); no mask or an empty one is
// MergeTileBitmap24.
void MergeTileBitmap24Masked(const TBitmap& Pattern, TBitmap& Dst, int OriginX, int OriginY,
                             TRect Rect, int Percent, const TBitmap* PatternMask);
// BlendPixelPercentKeyed at min(Percent, 100) with a tolerance of at least 0
// (a negative one keys the exact colour); KeyColor = clNone is
// MergeTileBitmap24.
void MergeTileBitmap24ColorKey(const TBitmap& Pattern, TBitmap& Dst, int OriginX, int OriginY,
                               TRect Rect, int Percent, TColor KeyColor, int Tolerance);

// Dst becomes a 24-bit copy of Src (pixels, transparent colour and flag),
// reusing Dst's buffer when it is already 24-bit and of Src's size. Nothing
// when Src is not 24-bit.
void AssignBitmap24(const TBitmap& Src, TBitmap& Dst);
// Bitmap becomes a non-transparent 24-bit Width x Height bitmap filled with
// Color (0 x 0 gives an empty one).
void NewBitmap24(TBitmap& Bitmap, int Width, int Height, TColor Color);
