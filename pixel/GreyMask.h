// Operations on grey masks: 24-bit bitmaps whose value per pixel is read from
// its first byte and written to all three, 0 for selected or opaque and 255
// for unselected or transparent. Masks are built from a colour, tested,
// smoothed, grown, shrunk, antialiased, combined, and their edge is stroked
// into an image.
//
// Shared rules: the rectangle is clipped with ClipRectToGraphic and an empty
// result does nothing; every write sets all three bytes; a pixel counts as
// selected when its value is not 255 unless a routine says otherwise. All
// bitmaps must be 24-bit: a bitmap of another format makes a routine do
// nothing (IsMaskUniform then answers true).
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// Mask is sized to Src (its content kept where the two overlap); in Rect
// (clipped to Src) the pixels of Src within Tolerance of Color
// (ColorsWithinTolerance) set the mask to 0, and with ClearOthers the other
// pixels set it to 255. Nothing when Tolerance < 0.
void MaskFromColor(const TBitmap& Src, TBitmap& Mask, TColor Color, int Tolerance,
                   bool ClearOthers, TRect Rect);
// The test reversed: pixels not within Tolerance set 0, and with ClearOthers
// the matching ones set 255.
void MaskExcludingColor(const TBitmap& Src, TBitmap& Mask, TColor Color, int Tolerance,
                        bool ClearOthers, TRect Rect);
// Mask sized to Src; matching pixels set 255, the others keep their value.
void ExcludeColorFromMask(const TBitmap& Src, TBitmap& Mask, TColor Color, int Tolerance,
                          TRect Rect);

// Every mask value in Rect equals Value; true for an empty rectangle.
bool IsMaskUniform(const TBitmap& Mask, uint8_t Value, TRect Rect);

// Every pixel other than 255 becomes min(255, (its 3 x 3 neighbourhood sum)
// / 9), where neighbours outside the rectangle and neighbours of 255 count
// as 377: the selection's edge fades out. Values are read unchanged.
void SmoothMask24(TBitmap& Mask, TRect Rect);

// Pixels = 0: nothing; 1: GrowMaskStep; above 1: GrowMaskBy(Pixels); -1:
// ShrinkMaskStep; below -1: ShrinkMaskBy(-Pixels).
void GrowMask24(TBitmap& Mask, int Pixels, TRect Rect);

// One-pixel steps on 4-connected neighbours, tested on unchanged values.
// Every pixel of 255 with a neighbour below 255 becomes 0; neighbours
// outside the rectangle are read as the nearest pixel inside it.
void GrowMaskStep(TBitmap& Mask, TRect Rect);
// Every pixel other than 255 with a neighbour of 255 becomes 255; neighbours
// outside the rectangle count as 255, so the selection also recedes from the
// rectangle's border.
void ShrinkMaskStep(TBitmap& Mask, TRect Rect);

// Steps of N pixels (N >= 0). The edge pixels are found on unchanged values
// with 4-connected neighbours read as the nearest pixel inside the
// rectangle; then the square of side 2N + 1 centred on each is filled, the
// squares clipped to the bitmap (not the rectangle), so they reach up to N
// pixels beyond it.
// Edge pixels: pixels other than 255 with a neighbour of 255; filled with 0.
void GrowMaskBy(TBitmap& Mask, int N, TRect Rect);
// Edge pixels: every pixel on the rectangle's border, and pixels of 255 with
// a neighbour below 255; filled with 255.
void ShrinkMaskBy(TBitmap& Mask, int N, TRect Rect);

// Draws the outline of the area whose mask value is at most Level into Dst.
// An inside pixel is an edge pixel unless it lies off the rectangle's border
// and its four neighbours are inside. Each edge pixel paints Color into the
// Width x Width square whose top-left is (x - h, y - h), h = (Width - 1) / 2,
// intersected with the rectangle (and with Dst). The mask is only read; the
// edge is found before anything is painted. Nothing when Width <= 0.
void StrokeMaskEdge(const TBitmap& Mask, TBitmap& Dst, TColor Color, int Width, uint8_t Level,
                    TRect Rect);

// Rect clipped to Dst and intersected with Src placed at (X, Y): where the
// Dst value is below the Src value at (x - X, y - Y), Dst takes the Src
// pixel. The larger value wins, which intersects the selected areas.
void MaxMergeMask24(const TBitmap& Src, TBitmap& Dst, int X, int Y, TRect Rect);
// The same with Src repeated over the plane, its pixel (0, 0) at
// (OriginX, OriginY), as TileBitmap24 lays it.
void MaxMergeMaskTiled24(const TBitmap& Src, TBitmap& Dst, int OriginX, int OriginY,
                         TRect Rect);

// Softens the stair steps of a black-and-white mask (0 black, anything else
// not black): runs of fewer than MaxRun non-black pixels beside a black
// step are ramped from dark to light, first along rows, then along columns.
// MaxRun < 0 means 99999. Ramps only lower values and read the mask as
// earlier ramps left it. Reports progress (width + height units).
void AntialiasMaskStairs(TBitmap& Mask, TRect Rect, int MaxRun);
