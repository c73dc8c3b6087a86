// The paint-bucket fill of the fill tool and the region picks of the magic
// wand: from a seed pixel, every 4-connected pixel whose colour lies within a
// tolerance of the seed's colour is painted with a colour at an opacity, or
// recorded in a footprint mask that the caller then uses (pattern fills,
// fills of layers with transparency, selections). The undo region and the
// refresh are the caller's.
#pragma once

#include "platform/core/Types.h"

class TBitmap;

// Results of FloodFillArea.
constexpr int FloodFillDone = 2;      // done, also when there was nothing to fill
constexpr int FloodFillStopped = 1;   // stopped part-way; this fill never stops early
constexpr int FloodFillRefused = -1;  // bad sizes or formats, or no memory for the fill

// Fills from the seed (X, Y) within Rect (reduced to the bitmap).
//
// Opacity <= 0, an empty clip or a seed outside it: FloodFillDone and
// nothing changes. Opacity above 100 counts as 100. A Mask or a Footprint
// that is given (not nullptr, not empty) must be a 24-bit bitmap of the
// Bitmap's size, else FloodFillRefused before anything is touched.
//
// Tolerance 0 or below, Opacity 100 and no Footprint: the canvas's surface
// fill with a solid brush of Color over the seed's exact colour, kept
// within the clip; the Mask is not consulted on this road (only checked).
//
// Otherwise (Tolerance > 0, Opacity below 100, or a Footprint object passed,
// even an empty one) the span fill, on a 24-bit Bitmap only: a pixel joins
// when it lies in the clip, each of its three channels is within |Tolerance|
// of the seed's, and its Mask value (first byte) is below 255. Each pixel
// joins once and is tested in its original colour, so the paint colour never
// takes part in the test. With a given Footprint the Bitmap is left alone:
// the Footprint is first made white all over and the filled pixels become
// black; else the filled pixels are blended toward Color by Opacity percent
// (v + Opacity x (c - v) div 100). The fill keeps its own stack, so a region
// of any size or shape is filled completely.
int FloodFillArea(TBitmap& Bitmap, const TBitmap* Mask, int X, int Y, TColor Color, int Tolerance,
                  int Opacity, TRect Rect, TBitmap* Footprint);
