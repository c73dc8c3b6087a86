// Small 24-bit bitmap fixtures and comparisons shared by the pixel tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

#include "pixel/Pixel24.h"
#include "platform/graphics/Bitmap.h"

namespace test_bitmaps {

inline TPixel24 Px(const TBitmap& b, int x, int y) {
  TPixel24 p;
  std::memcpy(&p, b.ScanLine(y) + 3 * x, 3);
  return p;
}
inline void SetPx(TBitmap& b, int x, int y, TPixel24 p) { std::memcpy(b.ScanLine(y) + 3 * x, &p, 3); }
constexpr TPixel24 Grey(int v) { return {uint8_t(v), uint8_t(v), uint8_t(v)}; }

inline TBitmap Filled(int w, int h, TPixel24 p) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(b, x, y, p);
  return b;
}

// A 24-bit bitmap of one colour (system colours resolved).
inline TBitmap Solid(int w, int h, TColor c) {
  TBitmap b;
  NewBitmap24(b, w, h, c);
  return b;
}

// A 24-bit grey mask whose value at (x, y) is f(x, y), in all three bytes.
inline TBitmap MaskFrom(int w, int h, const std::function<int(int, int)>& f) {
  TBitmap m(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = m.ScanLine(y) + 3 * x;
      p[0] = p[1] = p[2] = uint8_t(f(x, y));
    }
  return m;
}

// One draw per pixel, unpacked as blue in the low byte, then green and red.
inline TBitmap RandomBitmap(int w, int h, std::mt19937& rng) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(b, x, y, UnpackPixel24(uint32_t(rng())));
  return b;
}
inline TBitmap RandomBitmap(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  return RandomBitmap(w, h, rng);
}

// One draw per byte, in row byte order: blue, green, red.
inline TBitmap Noise(int w, int h, uint32_t seed) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int i = 0; i < 3 * w; ++i) row[i] = uint8_t(rng());
  }
  return b;
}

inline ::testing::AssertionResult SamePixels(const TBitmap& actual, const TBitmap& expected) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      const TPixel24 a = Px(actual, x, y), e = Px(expected, x, y);
      if (!(a == e))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << int(a.B) << "," << int(a.G) << ","
               << int(a.R) << ", expected " << int(e.B) << "," << int(e.G) << "," << int(e.R);
    }
  return ::testing::AssertionSuccess();
}

}  // namespace test_bitmaps
