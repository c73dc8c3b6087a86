// Drop shadows below and to the right of a rectangular object.
//
// Two families share one geometry. The bitmap family darkens the pixels of a
// 24-bit working bitmap, with a little noise (-3..3 per byte) so the shadow
// blends into photographs; a bitmap of another format is left alone. The
// canvas family paints solid shades of a background colour (the colour moved
// toward black by the strength) and relies on the canvas to clip.
//
// Geometry. The object rectangle has Right and Bottom exclusive. The shadow
// rectangle is the object rectangle with Left and Top moved Size pixels
// right and down, Right and Bottom unchanged; the shadow lies in the row at
// Bottom and below and in the column at Right and to the right of it.
//  - Hard: an L-shaped band of one strength, the rows Bottom..Bottom+Size-1
//    of the shadow rectangle's columns Left..Right+Size-1, and the columns
//    Right..Right+Size-1 of its rows Top..Bottom-1.
//  - Soft: rings, each one pixel further out. A ring is its rectangle's
//    bottom row (Left..Right, the corner (Right, Bottom) included) and right
//    column (Top..Bottom-1). Its first four pixels on each side fade in at
//    20, 40, 60 and 80 % of the ring's strength. Beyond 4, the extra Size-4
//    rings come first, at full strength; then up to four rings fade out
//    (strength s, s - s div 5, ... for Size 4), and their outer ends past
//    the corner the first fading ring reached fade at 80, 60, 40, 20 %.
// A pixel "at p %" of strength s is darkened (or shaded) by s * p div 100.
#pragma once

#include <climits>

#include "platform/core/Types.h"

class TBitmap;
class TCanvas;

// The corner value of a ring that does not fade at its outer end: every
// ring rectangle lies left of and above it.
constexpr int NoShadowCorner = INT_MAX;

// --- Bitmap family ---------------------------------------------------------

// The drop shadow of Rect, Size pixels wide, darkening by Strength %.
// Nothing when Rect is empty, Size <= 0, Strength is outside 1..100, or the
// object does not end at least one pixel inside the bitmap (Rect.Right >=
// Width or Rect.Bottom >= Height). The program-wide random generator is
// reseeded from the clock first; with ReseedFromClock = false it is used as
// it stands, which repeats after SetRandSeed.
void DropShadow24(TBitmap& Bitmap, TRect Rect, int Size, int Strength, bool Soft,
                  bool ReseedFromClock = true);

// Every byte v of rows Y1..Y2-1, columns X1..X2-1 (clipped to the bitmap)
// becomes v - Strength * v div 100 + Random(7) - 3, clamped into 0..255.
// The noise is drawn byte by byte in memory order, rows top to bottom.
void DarkenBand24(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, int Strength);

// The hard shadow of a shadow rectangle (L, T, R, B): the bands
// (L, B, R + Size, B + Size) and (R, T, R + Size, B).
void HardShadow24(TBitmap& Bitmap, TRect ShadowRect, int Size, int Strength);

// One ring of ShadowRect at Strength. The ring fades at its outer ends past
// (CornerX, CornerY) when its rectangle reaches that corner (Right >=
// CornerX and Bottom >= CornerY); otherwise it runs at full strength to the
// corner (Right, Bottom).
void ShadowRing24(TBitmap& Bitmap, TRect ShadowRect, int Strength, int CornerX, int CornerY);

// The soft shadow of a shadow rectangle: the rings described above.
void SoftShadow24(TBitmap& Bitmap, TRect ShadowRect, int Size, int Strength);

// --- Canvas family ---------------------------------------------------------

// The drop shadow of Rect on Canvas in shades of Color. Nothing when Rect is
// empty, Size <= 0 or Strength is outside 1..100. With FillCorners the two
// Size x Size squares beside the shadow's start, at (Rect.Right, Rect.Top)
// and (Rect.Left, Rect.Bottom), are filled with Color itself, clearing what
// lay behind the offset shadow's corners. Leaves the brush solid.
void DrawCanvasShadow(TCanvas& Canvas, TRect Rect, int Size, int Strength, TColor Color, bool Soft,
                      bool FillCorners);

// Fills (X1, Y1, X2, Y2) with a solid brush of BlendColor (Color, black,
// Strength): Color moved toward black by Strength % (Color itself for a
// strength outside 1..100).
void FillShadowRect(TCanvas& Canvas, int X1, int Y1, int X2, int Y2, int Strength, TColor Color);

// The canvas twins of HardShadow24, ShadowRing24 and SoftShadow24: the same
// bands and pixels, each filled by FillShadowRect at the strength the bitmap
// routine would darken it by.
void CanvasHardShadow(TCanvas& Canvas, TRect ShadowRect, int Size, int Strength, TColor Color);
void CanvasShadowRing(TCanvas& Canvas, TRect ShadowRect, int Strength, int CornerX, int CornerY,
                      TColor Color);
void CanvasSoftShadow(TCanvas& Canvas, TRect ShadowRect, int Size, int Strength, TColor Color);
