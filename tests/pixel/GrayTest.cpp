// The grey value of the pixel filters: the integer path must give exactly the
// extended-precision result, including the pixels that come out one lower.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "pixel/Gray.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

namespace {

// Every pure grey through GrayscaleRect24: these 21 levels come out one
// lower, all others (0 and 255 among them) unchanged. IEEE double gives a
// different set, so this also catches a double evaluation.
TEST(GrayTest, PureGreysThroughGrayscaleRect) {
  const std::set<int> lower = {15,  30,  51,  55,  59,  60,  97,  102, 110, 118, 120,
                               189, 194, 199, 204, 215, 220, 236, 240, 241, 245};
  TBitmap bmp(256, 1);
  uint8_t* row = bmp.ScanLine(0);
  for (int v = 0; v < 256; ++v) row[3 * v] = row[3 * v + 1] = row[3 * v + 2] = uint8_t(v);
  GrayscaleRect24(bmp, WholeImageRect);
  for (int v = 0; v < 256; ++v) {
    const int expected = lower.count(v) ? v - 1 : v;
    EXPECT_EQ(row[3 * v], expected) << "grey " << v;
    EXPECT_EQ(row[3 * v + 1], expected) << "grey " << v;
    EXPECT_EQ(row[3 * v + 2], expected) << "grey " << v;
  }
}

// Only pixels with 11 B + 59 G + 30 R a multiple of 100 can differ from the
// integer quotient; all of them are checked, plus a lattice of the others.
TEST(GrayTest, IntegerPathMatchesExtendedOnCriticalAndSampledPixels) {
  const uint32_t* correction = GrayCorrectionTable();
  int lowered = 0;
  for (int b = 0; b < 256; ++b)
    for (int g = 0; g < 256; ++g)
      for (int r = 0; r < 256; ++r) {
        const bool onMultiple = (11 * b + 59 * g + 30 * r) % 100 == 0;
        if (!onMultiple && (b % 7 || g % 5 || r % 3)) continue;
        const uint8_t ref = PixelGrayExtended(uint8_t(b), uint8_t(g), uint8_t(r));
        ASSERT_EQ(PixelGray(uint8_t(b), uint8_t(g), uint8_t(r), correction), ref)
            << "B " << b << " G " << g << " R " << r;
        if (onMultiple) lowered += ref != (11 * b + 59 * g + 30 * r) / 100;
      }
  // The correction is really exercised (about one critical pixel in nine).
  EXPECT_GT(lowered, 10000);
}

// Every colour once, through the scalar routine and through the vectorised
// row path of GrayscaleRect24 (rows of 4096 are whole chunks).
TEST(GrayTest, SlowIntegerPathsMatchExtendedOnEveryColour) {
  const uint32_t* correction = GrayCorrectionTable();
  TBitmap bmp(4096, 4096);
  for (int y = 0; y < 4096; ++y) {
    uint8_t* row = bmp.ScanLine(y);
    for (int x = 0; x < 4096; ++x) {
      const uint32_t c = uint32_t(y) << 12 | uint32_t(x);
      row[3 * x] = uint8_t(c), row[3 * x + 1] = uint8_t(c >> 8), row[3 * x + 2] = uint8_t(c >> 16);
    }
  }
  TBitmap grey = bmp;
  GrayscaleRect24(grey, WholeImageRect);
  for (int y = 0; y < 4096; ++y)
    for (int x = 0; x < 4096; ++x) {
      const uint8_t* p = bmp.ScanLine(y) + 3 * x;
      const uint8_t ref = PixelGrayExtended(p[0], p[1], p[2]);
      ASSERT_EQ(PixelGray(p[0], p[1], p[2], correction), ref)
          << "B " << int(p[0]) << " G " << int(p[1]) << " R " << int(p[2]);
      ASSERT_EQ(grey.ScanLine(y)[3 * x], ref)
          << "B " << int(p[0]) << " G " << int(p[1]) << " R " << int(p[2]);
    }
}

}  // namespace
