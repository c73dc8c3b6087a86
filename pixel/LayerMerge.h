// Layer blending: merging paint into a layer pixel that has its own mask.
// The layer keeps its transparency consistent: the new alpha is the union of
// the layer's alpha and the paint's weight, a + m - a x m / 255, and the
// colour moves toward the paint in proportion. Painting tools, fills,
// gradients and layer merges go through here; the blend modes of layer
// composition belong to this unit as well.
//
// Masks are 24-bit grey bitmaps read from their first byte (0 opaque, 255
// transparent; alpha = 255 - mask); a mask value written goes to all three
// bytes. All arithmetic is integer, and division truncates toward zero.
// The Normal merges keep no state between calls, so any thread may run them;
// the merges through a blend mode read the current mode (BlendModes.h) and
// belong to the UI thread.
#pragma once

#include <cstdint>

#include "pixel/Pixel24.h"
#include "platform/core/Types.h"

class TBitmap;

// Merges paint C of weight A (0..255; above counts as 255, 0 or below does
// nothing) into the layer pixel D whose mask value is M:
//  - a transparent pixel (M = 255) takes C and the mask 255 - A;
//  - an opaque pixel (M = 0) moves toward C by A / 255 (BlendPixelWeight);
//  - full paint (A = 255) makes the pixel C and opaque;
//  - otherwise the alpha becomes c = A + alpha - alpha x A div 255 and the
//    colour moves toward C by (A x 255 div c) / 255.
constexpr void MergePixelIntoLayer(TPixel24& D, uint8_t& M, int A, const TPixel24& C) noexcept {
  if (A <= 0) return;
  if (A > 255) A = 255;
  const int alpha = 255 - M;
  if (alpha == 0) {
    D = C;
    M = uint8_t(255 - A);
  } else if (alpha == 255) {
    BlendPixelWeight(D, A, C);
  } else if (A == 255) {
    D = C;
    M = 0;
  } else {
    int c = A + alpha - alpha * A / 255;
    c = c < 0 ? 0 : c > 255 ? 255 : c;
    M = uint8_t(255 - c);
    if (c > 0) BlendPixelWeight(D, A * 255 / c, C);
  }
}

// MergePixelIntoLayer on a pixel of a layer mask bitmap: the mask value is
// read from MaskPixel's first byte and, when it changes, written to all
// three; an opaque pixel blends by A and keeps its mask bytes as they are.
inline void MergePixelIntoMaskedLayer(TPixel24& D, uint8_t* MaskPixel, int A, const TPixel24& C) noexcept {
  if (A <= 0) return;
  uint8_t m = MaskPixel[0];
  if (m == 0) {
    BlendPixelWeight(D, A, C);
    return;
  }
  MergePixelIntoLayer(D, m, A, C);
  MaskPixel[0] = MaskPixel[1] = MaskPixel[2] = m;
}

// Paints Src's SrcRect into the layer Dst and its mask DstMask with the
// source placed at (X, Y), within DstRect, at Opacity percent (0 or below:
// nothing; above 100 counts as 100). SrcRect is clipped to Src; DstRect is
// clipped to Dst and to the clipped source's size placed at (X, Y), and each
// destination pixel (x, y) takes the source pixel (x - X + SrcRect.Left,
// y - Y + SrcRect.Top). The weight is w0 = Opacity x 255 div 100, times
// (255 - source mask value) div 255 with a source mask (read at the source
// position; it has the source's size). Every pixel then gets
// MergePixelIntoLayer with that weight; without a layer mask (nullptr or
// empty) the layer counts as opaque everywhere and no mask changes.
//
// Src and Dst must be 24-bit, and so must the masks given; a mask that does
// not cover the pixels it would be read or written at makes the call do
// nothing. A source or source mask that is also Dst or DstMask is read as it
// was before the call.
void MergeBitmapIntoLayer(const TBitmap& Src, const TBitmap* SrcMask, TRect SrcRect, TBitmap& Dst,
                          TBitmap* DstMask, int X, int Y, TRect DstRect, int Opacity);

// ---- Merges through the current blend mode and negative merges ----------
// (declared here, built with the blend modes; see BlendModes.h)
//
// Unlike the merges above, these read the current blend function of
// BlendModes.h or select one (SelectBlendMode), which is unit-level state:
// UI thread only. Region merges clip like MergeBitmapIntoLayer, take the
// base weight w0 = min(Opacity, 100) x 255 div 100, and treat a layer
// without a mask (nullptr or empty) as opaque everywhere: each pixel then
// gets the opaque-pixel rule of its pixel merge and no mask changes.

// MergePixelIntoLayer with the current blend function f(C, D): a
// transparent pixel still takes C itself; an opaque one mixes toward the
// blend result by A / 255 (BlendModePixelAlpha); A = 255 makes it the
// result and opaque; otherwise the alpha union as above and a mix by
// (A x 255 div c) / 255.
void MergePixelIntoLayerBlend(TPixel24& D, uint8_t& M, int A, const TPixel24& C);
// Pushes away from the blend result; A < 0 (below -255 counts as -255; 0 or
// above does nothing). A transparent pixel never changes; an opaque one is
// extrapolated by A / 255; A = -255 extrapolates fully and makes the pixel
// opaque; otherwise c = A + alpha - alpha x A div 255 (lower than alpha),
// clamped to 0..255, is the new alpha and the weight is A x 255 div c.
void MergePixelIntoLayerNegative(TPixel24& D, uint8_t& M, int A, const TPixel24& C);

// Mode 0 is MergeBitmapIntoLayer; others select Mode and merge each source
// pixel with MergePixelIntoLayerBlend.
void MergeBitmapIntoLayerBlend(const TBitmap& Src, const TBitmap* SrcMask, TRect SrcRect, int Mode,
                               TBitmap& Dst, TBitmap* DstMask, int X, int Y, TRect DstRect,
                               int Opacity);
// Colour painted through the grey Stamp placed at (X, Y): w = w0 x (255 -
// stamp value) div 255, times (255 - Pattern value) div 255 with a Pattern,
// which tiles from the bitmap's origin (destination x mod its width, y mod
// its height). Normal mode (MergePixelIntoLayer).
void MergeColorThroughMaskIntoLayer(const TBitmap& Stamp, TColor Colour, TRect StampRect, TBitmap& Dst,
                                    TBitmap* DstMask, int X, int Y, TRect DstRect, int Opacity,
                                    const TBitmap* Pattern);
// Colour over Rect (clipped to Dst) at w0; Opacity 0 does nothing and a
// negative one is MergeColorRectIntoLayerNegative.
void MergeColorRectIntoLayer(TColor Colour, TBitmap& Dst, TBitmap* DstMask, int Opacity, TRect Rect);
// Mode 0 is MergeColorRectIntoLayer, a negative Opacity
// MergeColorRectIntoLayerNegativeBlend; otherwise MergePixelIntoLayerBlend
// through Mode at w0.
void MergeColorRectIntoLayerBlend(TColor Colour, int Mode, TBitmap& Dst, int Opacity, TRect Rect,
                                  TBitmap* DstMask);
// Selects "Normal" and pushes away from Colour by d = max(Opacity, -100) x
// 255 div 100 (MergePixelIntoLayerNegative); Opacity 0 or above does
// nothing.
void MergeColorRectIntoLayerNegative(TColor Colour, TBitmap& Dst, TBitmap* DstMask, int Opacity,
                                     TRect Rect);
// As MergeColorRectIntoLayerNegative through Mode.
void MergeColorRectIntoLayerNegativeBlend(TColor Colour, int Mode, TBitmap& Dst, TBitmap* DstMask,
                                          int Opacity, TRect Rect);
// The pattern tiled with its pixel (0, 0) at (OriginX, OriginY) over DstRect
// (clipped to Dst): w = w0 x (255 - PatternMask value) div 255 (the mask
// tiles with the pattern and must cover it), times (255 - SecondMask value)
// div 255 with a SecondMask, which tiles from the bitmap's origin. Normal
// mode (MergePixelIntoLayer).
void MergePatternIntoLayer(const TBitmap& PatternImage, const TBitmap* PatternMask, TBitmap& Dst,
                           TBitmap* DstMask, int OriginX, int OriginY, TRect DstRect, int Opacity,
                           const TBitmap* SecondMask);
