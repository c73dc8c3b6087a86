// Checks and helpers shared by the region blends and layer merges: format
// and coverage tests, placing a rectangle without overflow, copying a region
// that a call both reads and writes, and running rows in bands.
// Internal to the pixel core's blending units.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

namespace region_checks {

inline bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }
inline bool Given(const TBitmap* b) { return b != nullptr && !b->Empty(); }
inline bool Covers(const TBitmap& b, const TRect& r) { return b.Width() >= r.Right && b.Height() >= r.Bottom; }

// The rectangle of size w x h at (x, y), in 64 bits and clamped into the
// 32-bit range, so far placements cannot overflow.
inline TRect PlacedRect(int x, int y, int w, int h) {
  return {x, y, ClampToInt32(int64_t(x) + w), ClampToInt32(int64_t(y) + h)};
}

// A copy of r of a 24-bit bitmap, as a bitmap of r's size.
inline TBitmap CopyRegion(const TBitmap& b, const TRect& r) {
  TBitmap out(r.Width(), r.Height(), TPixelFormat::pf24bit);
  for (int y = 0; y < r.Height(); ++y)
    std::memcpy(out.ScanLine(y), b.ScanLine(r.Top + y) + 3 * int64_t(r.Left), size_t(r.Width()) * 3);
  return out;
}

constexpr int kPixelsPerBand = 1 << 15;

// Rows [y0, y1) through band(yBegin, yEnd): in bands on the pool, or in
// order on this thread when F draws random numbers.
template <class F, class Band>
void RunRows(int y0, int y1, int width, Band&& band) {
  if constexpr (F::Draws) band(y0, y1);
  else ParallelRows(y0, y1, std::max(1, kPixelsPerBand / std::max(1, width)), band);
}

}  // namespace region_checks
