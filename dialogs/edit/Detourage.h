// The background detection of the optimised cut-out: from the edges of a
// rectangle inward, the first visible pixel of each line gives that line's
// background colour, and every connected pixel within a tolerance of it is
// painted white (transparent) into the output mask. A plain routine; its
// work state is local to each call, so calls may overlap.
#pragma once

#include "platform/core/Types.h"

class TBitmap;

// How deep the span fill nests before a fill stops spreading.
constexpr int CutOutDepthLimit = 3000;

// Source, InputMask and OutputMask are 24-bit bitmaps of one size. Only the
// first byte of an InputMask pixel is read; 255 is never filled and never
// starts a fill. OutputMask gets InputMask, then white on every filled pixel.
// Answers -1 for mismatched sizes (OutputMask untouched), 1 when a fill
// stopped at the depth limit, else 2 (also for an empty rectangle).
int CutOutByTolerance(const TBitmap& Source, const TBitmap& InputMask, int Tolerance, bool Horizontal,
                      bool Vertical, bool Optimise, TRect Rect, TBitmap& OutputMask);
