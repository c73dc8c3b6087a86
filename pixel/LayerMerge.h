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
// Nothing here keeps state between calls, so any thread may merge.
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

// MergePixelIntoLayer with the current blend function.
void MergePixelIntoLayerBlend(TPixel24& D, uint8_t& M, int A, const TPixel24& C);
// Pushes away from the blend result; A < 0 (below -255 counts as -255).
void MergePixelIntoLayerNegative(TPixel24& D, uint8_t& M, int A, const TPixel24& C);

void MergeBitmapIntoLayerBlend(const TBitmap& Src, const TBitmap* SrcMask, TRect SrcRect, int Mode,
                               TBitmap& Dst, TBitmap* DstMask, int X, int Y, TRect DstRect,
                               int Opacity);
void MergeColorThroughMaskIntoLayer(const TBitmap& Stamp, TColor Colour, TRect StampRect, TBitmap& Dst,
                                    TBitmap* DstMask, int X, int Y, TRect DstRect, int Opacity,
                                    const TBitmap* Pattern);
void MergeColorRectIntoLayer(TColor Colour, TBitmap& Dst, TBitmap* DstMask, int Opacity, TRect Rect);
void MergeColorRectIntoLayerBlend(TColor Colour, int Mode, TBitmap& Dst, int Opacity, TRect Rect,
                                  TBitmap* DstMask);
void MergeColorRectIntoLayerNegative(TColor Colour, TBitmap& Dst, TBitmap* DstMask, int Opacity,
                                     TRect Rect);
void MergeColorRectIntoLayerNegativeBlend(TColor Colour, int Mode, TBitmap& Dst, TBitmap* DstMask,
                                          int Opacity, TRect Rect);
void MergePatternIntoLayer(const TBitmap& PatternImage, const TBitmap* PatternMask, TBitmap& Dst,
                           TBitmap* DstMask, int OriginX, int OriginY, TRect DstRect, int Opacity,
                           const TBitmap* SecondMask);
