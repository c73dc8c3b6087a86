/*
 * Checks the 24-bit stretch routines against three kinds of expectation: pixels worked out by
 * hand, small reference versions of the mapping written out here, and sibling routines whose
 * output must agree byte for byte. Sources are coded by coordinate, flat or seeded noise, so a
 * wrong sample shows up as a wrong colour. Destinations often start as a known grey, which exposes
 * writes outside the rectangle or the clip. The smoothing tests also share global progress state,
 * which a fixture resets around them. The last test compares with an external netpbm program and
 * is skipped when that is not installed.
 */
#include "pixel/StretchCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/scanlines.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/pixel/PpmIo.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// The pointer leads straight into the bitmap, so a write changes the image at once and x has to
// stay below Width().
TPixel24* Row(TBitmap& b, int y) { return reinterpret_cast<TPixel24*>(b.ScanLine(y)); }

// B = column, G = row, R = 7: the source pixel a destination pixel took.
TBitmap Coded(int w, int h) {
  TBitmap b(w, h);
  // Coordinates are stored in one byte, so a source wider or higher than 256 would repeat its
  // codes. The largest one used here is 250 x 200.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Row(b, y)[x] = {uint8_t(x), uint8_t(y), 7};
  return b;
}

// The result is a copy, so a snapshot taken before a call still holds the old bytes after the
// bitmap has been written.
std::vector<uint8_t> Bytes(const TBitmap& b) { return {b.Bits(), b.Bits() + b.ImageSize()}; }

// The three channels differ, so a swapped channel is noticed, and R = 70 cannot be mistaken for
// the R = 7 of a Coded pixel.
constexpr TPixel24 kGrey{50, 60, 70};

// The nearest mapping formula, one pixel at a time, as a reference.
int RefIndex(int d, int dstStart, int dstLen, int srcStart, int srcLen) {
  // The factor is formed first and divided by afterwards. Multiplying by srcLen / dstLen instead
  // could round differently just below a whole number, and truncation would then pick the
  // neighbouring pixel.
  const long double f = static_cast<long double>(dstLen) / srcLen;
  long double s = static_cast<long double>(d - dstStart) / f + srcStart;
  int i = static_cast<int>(s);  // truncation
  // The cap keeps the index inside the source span. For d = 19 and 10 pixels stretched to 20, s is
  // 9.5 and the index 9, so the cap does not act.
  return i > srcStart + srcLen - 1 ? srcStart + srcLen - 1 : i;
}

// ---- Conversion helpers -----------------------------------------------------------

TEST(StretchCopyHelpers, FpuToIntTruncatesAndSaturates) {
  EXPECT_EQ(FpuToInt(2.999L), 2);
  EXPECT_EQ(FpuToInt(-1.5L), -1);
  // Separates truncation from rounding down: floor would give -1 here.
  EXPECT_EQ(FpuToInt(-0.7L), 0);
  // A plain cast of NaN or of an out-of-range value to an integer is undefined in C++, so these
  // results have to come from explicit handling in FpuToInt.
  EXPECT_EQ(FpuToInt(std::numeric_limits<long double>::quiet_NaN()), 0);
  EXPECT_EQ(FpuToInt(1e30L), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(FpuToInt(-1e30L), std::numeric_limits<int32_t>::min());
  // The returned control word has to be handed back to RestoreFpuControl; the rounding checks
  // below look at the state after that pair of calls.
  const TFpuControlWord saved = SetFpuTruncation();
  EXPECT_EQ(FpuToInt(7.9L), 7);
  RestoreFpuControl(saved);
  // Nothing changed the environment: ordinary rounding is still to nearest.
  EXPECT_EQ(std::nearbyint(2.5), 2.0);
  // Needed beside the check of 2.5, which truncation would also turn into 2.0. For 3.5 truncation
  // gives 3.0, while rounding ties to even gives 4.0.
  EXPECT_EQ(std::nearbyint(3.5), 4.0);
}

TEST(StretchCopyHelpers, NearestIndexCapsAtTheLastSourcePixel) {
  EXPECT_EQ(StretchNearestIndex(19, 0, 2.0L, 0, 10), 9);
  EXPECT_EQ(StretchNearestIndex(5, 0, 0.5L, 0, 20), 10);
  // Both starts count: (12 - 10) / 3 + 4 = 4.67, which truncates to 4.
  EXPECT_EQ(StretchNearestIndex(12, 10, 3.0L, 4, 9), 4);
  EXPECT_EQ(StretchNearestIndex(100, 0, 1.0L, 0, 10), 9);  // capped
}

// ---- Nearest core -------------------------------------------------------------------

TEST(StretchCopy24, TenToTwentyDoublesEachSourcePixel) {
  const TBitmap src = Coded(10, 10);
  TBitmap dst(20, 20);
  StretchCopy24(src, {0, 0, 10, 10}, dst, {0, 0, 20, 20}, WholeImageRect);
  EXPECT_EQ(Px(dst, 0, 0).B, 0);
  EXPECT_EQ(Px(dst, 1, 0).B, 0);
  EXPECT_EQ(Px(dst, 18, 0).B, 9);
  EXPECT_EQ(Px(dst, 19, 0).B, 9);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // With factor 2 the position is x / 2.0, so columns 18 and 19 give 9.0 and 9.5 and both take
      // source column 9.
      ASSERT_EQ(Px(dst, x, y).B, x / 2) << x << "," << y;
      ASSERT_EQ(Px(dst, x, y).G, y / 2) << x << "," << y;
    }
}

TEST(StretchCopy24, TwentyToTenTakesEverySecondColumn) {
  const TBitmap src = Coded(20, 20);
  TBitmap dst(10, 10);
  StretchCopy24(src, {0, 0, 20, 20}, dst, {0, 0, 10, 10}, WholeImageRect);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // The factor is 0.5, so x = 9 maps to 18. Nearest sampling drops the odd columns and rows
      // instead of averaging them in.
      ASSERT_EQ(Px(dst, x, y).B, 2 * x);
      ASSERT_EQ(Px(dst, x, y).G, 2 * y);
    }
}

TEST(StretchCopy24, MatchesTheFormulaForOddRatios) {
  // Source size, destination size, source offset and destination offset, in that order.
  struct TCase { int sw, sh, dw, dh, sl, st, dl, dt; };
  // Covers enlarging, reducing, offset rectangles, a destination that starts left of and above the
  // bitmap, and a last case that enlarges the width while it reduces the height.
  const TCase cases[] = {{7, 5, 23, 17, 0, 0, 0, 0},   {23, 17, 7, 5, 0, 0, 0, 0},
                         {100, 3, 333, 301, 0, 0, 0, 0}, {40, 40, 13, 29, 5, 9, 3, 2},
                         {9, 9, 64, 64, 3, 1, -7, -11},  {250, 200, 999, 3, 0, 0, 0, 0}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh);
    // The source ends exactly where the source rectangle does, so no clipping changes the scale
    // that RefIndex is given.
    const TBitmap src = Coded(c.sl + c.sw, c.st + c.sh);
    TBitmap dst = Filled(std::max(1, c.dl + c.dw), std::max(1, c.dt + c.dh), kGrey);
    const TRect sr{c.sl, c.st, c.sl + c.sw, c.st + c.sh};
    const TRect dr{c.dl, c.dt, c.dl + c.dw, c.dt + c.dh};
    StretchCopy24(src, sr, dst, dr, WholeImageRect);
    for (int y = 0; y < dst.Height(); ++y)
      for (int x = 0; x < dst.Width(); ++x) {
        // With an offset of (3, 2), columns 0 to 2 and rows 0 and 1 lie outside the rectangle and
        // must keep the fill colour.
        if (!dr.Contains({x, y})) {
          ASSERT_EQ(Px(dst, x, y), kGrey) << x << "," << y;
          continue;
        }
        // The distance is measured from the unclipped left edge. With Left = -7 and 9 pixels
        // stretched to 64, x = 0 is 7 pixels into the stretch: 7 / 7.11 + 3 = 3.98, so column 3.
        const int sx = RefIndex(x, dr.Left, c.dw, sr.Left, c.sw);
        const int sy = RefIndex(y, dr.Top, c.dh, sr.Top, c.sh);
        ASSERT_EQ(Px(dst, x, y), Px(src, sx, sy)) << x << "," << y;
      }
  }
}

TEST(StretchCopy24, DstRectPartlyOutsideKeepsItsScale) {
  const TBitmap src = Coded(10, 5);
  TBitmap dst = Filled(10, 10, kGrey);
  // The rectangle is 20 wide although half of it is off the bitmap, so the factor remains 2 and
  // the first visible column takes source column 10 / 2 = 5, not 0.
  StretchCopy24(src, {0, 0, 10, 5}, dst, {-10, 0, 10, 10}, WholeImageRect);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(Px(dst, x, y).B, (x + 10) / 2);
      ASSERT_EQ(Px(dst, x, y).G, y / 2);
    }
}

TEST(StretchCopy24, OnlyTheClipIsWritten) {
  const TBitmap src = Noise(8, 8, 1);
  TBitmap dst = Filled(16, 16, kGrey);
  // Right and bottom edges are exclusive, so this clip covers columns 3 to 8 and rows 4 to 6. The
  // scale still comes from the full rectangle: pixel (3, 4) takes source (1, 2).
  StretchCopy24(src, {0, 0, 8, 8}, dst, {0, 0, 16, 16}, {3, 4, 9, 7});
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 3 && x < 9 && y >= 4 && y < 7;
      ASSERT_EQ(Px(dst, x, y), inside ? Px(src, x / 2, y / 2) : kGrey) << x << "," << y;
    }
}

TEST(StretchCopy24, SrcRectIsClippedToTheSourceBeforeScaling) {
  // SrcRect (0, 0, 20, 10) on a 10 x 10 source is (0, 0, 10, 10): a
  // 20-wide DstRect doubles it.
  const TBitmap src = Coded(10, 10);
  TBitmap dst(20, 10);
  StretchCopy24(src, {0, 0, 20, 10}, dst, {0, 0, 20, 10}, WholeImageRect);
  // Scaling by the unclipped 20-wide rectangle would give factor 1, and x = 4 would then read
  // column 4 instead of 2.
  for (int x = 0; x < 20; ++x) ASSERT_EQ(Px(dst, x, 3).B, x / 2);
}

TEST(StretchCopy24, EqualSizesGiveTheRegionPrimitive) {
  const TBitmap src = Noise(30, 20, 2);
  // Both destinations start from the same noise, so the comparison also covers the pixels that
  // must stay untouched.
  TBitmap a = Noise(40, 40, 3), b = a;
  // Both rectangles are 20 x 16, which makes the factor 1. The clip cuts row 9 at the top and rows
  // 20 to 24 at the bottom, so the clipping of the two routines is compared too.
  StretchCopy24(src, {5, 2, 25, 18}, a, {7, 9, 27, 25}, {0, 10, 40, 20});
  CopyBitmap24Rect(src, {5, 2, 25, 18}, b, 7, 9, {0, 10, 40, 20});
  EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST(StretchCopy24, BadInputWritesNothing) {
  const TBitmap src = Noise(10, 10, 4);
  TBitmap dst = Filled(10, 10, kGrey);
  // One snapshot serves all the calls below, so a failure says that one of them wrote but not
  // which one.
  const auto before = Bytes(dst);
  StretchCopy24(src, {20, 20, 30, 30}, dst, {0, 0, 10, 10}, WholeImageRect);  // src disjoint
  StretchCopy24(src, {0, 0, 10, 10}, dst, {5, 0, 5, 10}, WholeImageRect);     // empty DstRect
  StretchCopy24(src, {0, 0, 10, 10}, dst, {10, 0, 0, 10}, WholeImageRect);    // inverted
  StretchCopy24(src, {0, 0, 10, 10}, dst, {0, 0, 20, 20}, {30, 30, 40, 40});  // clip off Dst
  // This clip lies within the bitmap but beyond the 4 x 4 destination rectangle, so only the
  // intersection of the two is empty.
  StretchCopy24(src, {0, 0, 5, 5}, dst, {0, 0, 4, 4}, {5, 5, 10, 10});        // clip misses
  // An 8-bit source has one byte per pixel and must be refused, since its rows cannot be read as
  // 24-bit pixels.
  TBitmap eight(10, 10, TPixelFormat::pf8bit);
  StretchCopy24(eight, {0, 0, 10, 10}, dst, {0, 0, 20, 20}, WholeImageRect);
  EXPECT_EQ(Bytes(dst), before);
}

TEST(StretchCopy24, SourceThatIsTheDestinationReadsASnapshot) {
  TBitmap b = Noise(20, 20, 5);
  // The reference has to be taken before the call. Writing in place from the top left would
  // replace source pixel (1, 0) by a copy of (0, 0) before destination pixel (2, 0) could read it.
  const TBitmap original = b;
  StretchCopy24(b, {0, 0, 10, 10}, b, {0, 0, 20, 20}, WholeImageRect);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Px(b, x, y), Px(original, x / 2, y / 2));
}

TEST(StretchCopy24, LargeStretchDoesNotDependOnTheBanding) {
  const TBitmap src = Noise(301, 257, 6);
  TBitmap dst(1003, 911);
  StretchCopy24(src, {0, 0, 301, 257}, dst, {0, 0, 1003, 911}, WholeImageRect);
  // Checking each seventh row keeps the test quick and still includes the last one, as 910 = 7 x
  // 130.
  for (int y = 0; y < 911; y += 7)
    for (int x = 0; x < 1003; ++x)
      ASSERT_EQ(Px(dst, x, y), Px(src, RefIndex(x, 0, 1003, 0, 301), RefIndex(y, 0, 911, 0, 257)));
}

// ---- Variants -----------------------------------------------------------------------

TEST(StretchCopy24Opacity, ZeroWritesNothingAndAboveHundredIsAPlainStretch) {
  const TBitmap src = Noise(10, 10, 7);
  TBitmap dst = Filled(20, 20, kGrey);
  const auto before = Bytes(dst);
  StretchCopy24Opacity(src, {0, 0, 10, 10}, dst, {0, 0, 20, 20}, WholeImageRect, 0);
  StretchCopy24Opacity(src, {0, 0, 10, 10}, dst, {0, 0, 20, 20}, WholeImageRect, -5);
  EXPECT_EQ(Bytes(dst), before);
  // dst is still untouched here, so both stretches start from the same background.
  TBitmap plain = dst;
  StretchCopy24Opacity(src, {0, 0, 10, 10}, dst, {0, 0, 20, 20}, WholeImageRect, 150);
  StretchCopy24(src, {0, 0, 10, 10}, plain, {0, 0, 20, 20}, WholeImageRect);
  EXPECT_EQ(Bytes(dst), Bytes(plain));
}

TEST(StretchCopy24Opacity, BlendsByThePercentage) {
  // The channels are chosen to give a positive, a negative and a zero difference, so the sign
  // handling of the division is covered as well.
  const TBitmap src = Filled(2, 2, {200, 10, 100});
  TBitmap dst = Filled(4, 4, {100, 110, 100});
  StretchCopy24Opacity(src, {0, 0, 2, 2}, dst, {0, 0, 4, 4}, WholeImageRect, 33);
  // d + 33 (s - d) div 100: 100 + 33, 110 - 33, 100 + 0.
  EXPECT_EQ(Px(dst, 3, 3), (TPixel24{133, 77, 100}));
  // Same size: MergeBitmap24.
  TBitmap a = Noise(6, 6, 8), b = a;
  const TBitmap s6 = Noise(6, 6, 9);
  StretchCopy24Opacity(s6, {0, 0, 6, 6}, a, {0, 0, 6, 6}, WholeImageRect, 40);
  MergeBitmap24(s6, {0, 0, 6, 6}, b, 0, 0, WholeImageRect, 40);
  EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST(StretchCopy24Mask, SkipsUnder255CopiesUnder0AndBlendsBetween) {
  const TBitmap src = Filled(2, 1, {250, 250, 250});
  // The mask has the size of the source and is stretched along with it, so each of its two pixels
  // governs a 2 x 2 block of the destination.
  TBitmap mask(2, 1);
  Row(mask, 0)[0] = {255, 0, 0};  // only the first byte counts
  Row(mask, 0)[1] = {0, 255, 255};
  TBitmap dst = Filled(4, 2, {10, 10, 10});
  StretchCopy24Mask(src, {0, 0, 2, 1}, dst, {0, 0, 4, 2}, WholeImageRect, &mask);
  EXPECT_EQ(Px(dst, 0, 0), (TPixel24{10, 10, 10}));
  EXPECT_EQ(Px(dst, 1, 1), (TPixel24{10, 10, 10}));
  EXPECT_EQ(Px(dst, 2, 0), (TPixel24{250, 250, 250}));
  EXPECT_EQ(Px(dst, 3, 1), (TPixel24{250, 250, 250}));
  // The left block was skipped by the first call and still holds 10, so the expected blend starts
  // from 10.
  Row(mask, 0)[0] = {128, 0, 0};
  StretchCopy24Mask(src, {0, 0, 2, 1}, dst, {0, 0, 4, 2}, WholeImageRect, &mask);
  // 10 + 127 x 240 div 255 = 10 + 119.
  EXPECT_EQ(Px(dst, 0, 0), (TPixel24{129, 129, 129}));
}

TEST(StretchCopy24Mask, NoMaskIsAPlainStretchAndAShortMaskDoesNothing) {
  const TBitmap src = Noise(5, 5, 10);
  TBitmap a = Filled(10, 10, kGrey), b = a;
  // A bitmap without any size is passed by pointer here and has to act like a null mask, unlike
  // the mask below, which has pixels but too few.
  const TBitmap empty;
  StretchCopy24Mask(src, {0, 0, 5, 5}, a, {0, 0, 10, 10}, WholeImageRect, nullptr);
  StretchCopy24(src, {0, 0, 5, 5}, b, {0, 0, 10, 10}, WholeImageRect);
  EXPECT_EQ(Bytes(a), Bytes(b));
  TBitmap c = Filled(10, 10, kGrey);
  StretchCopy24Mask(src, {0, 0, 5, 5}, c, {0, 0, 10, 10}, WholeImageRect, &empty);
  EXPECT_EQ(Bytes(c), Bytes(b));
  TBitmap d = Filled(10, 10, kGrey);
  const auto before = Bytes(d);
  // One column narrower than the source. A mask value of 0 means copy, so any write through it
  // would be visible.
  const TBitmap shortMask = Filled(4, 5, {0, 0, 0});
  StretchCopy24Mask(src, {0, 0, 5, 5}, d, {0, 0, 10, 10}, WholeImageRect, &shortMask);
  EXPECT_EQ(Bytes(d), before);
}

TEST(StretchCopy24MaskOpacity, WeightIsOpacityTimesTheMaskComplement) {
  const TBitmap src = Filled(1, 1, {255, 0, 200});
  const TBitmap mask = Filled(1, 1, {51, 51, 51});
  TBitmap dst = Filled(3, 3, {0, 255, 100});
  // The mask value 51 leaves a complement of 204. The three channels then move by +102, -102 and
  // +40.
  StretchCopy24MaskOpacity(src, {0, 0, 1, 1}, dst, {0, 0, 3, 3}, WholeImageRect, 50, &mask);
  // W = 50 x 204 div 100 = 102; d + 102 (s - d) div 255.
  EXPECT_EQ(Px(dst, 1, 1), (TPixel24{102, 153, 140}));
  // Fallbacks: opacity 100 is the mask stretch, no mask the opacity stretch.
  TBitmap a = Filled(3, 3, {0, 255, 100}), b = a;
  // Opacity 120 is used to show that values above 100 are treated as 100.
  StretchCopy24MaskOpacity(src, {0, 0, 1, 1}, a, {0, 0, 3, 3}, WholeImageRect, 120, &mask);
  StretchCopy24Mask(src, {0, 0, 1, 1}, b, {0, 0, 3, 3}, WholeImageRect, &mask);
  EXPECT_EQ(Bytes(a), Bytes(b));
  TBitmap c = Filled(3, 3, {0, 255, 100}), d = c;
  StretchCopy24MaskOpacity(src, {0, 0, 1, 1}, c, {0, 0, 3, 3}, WholeImageRect, 30, nullptr);
  StretchCopy24Opacity(src, {0, 0, 1, 1}, d, {0, 0, 3, 3}, WholeImageRect, 30);
  EXPECT_EQ(Bytes(c), Bytes(d));
  // c already holds the 30 % blend, so this snapshot checks that opacity 0 changes nothing
  // further.
  const auto before = Bytes(c);
  StretchCopy24MaskOpacity(src, {0, 0, 1, 1}, c, {0, 0, 3, 3}, WholeImageRect, 0, &mask);
  EXPECT_EQ(Bytes(c), before);
}

TEST(StretchCopy24KeyColor, ToleranceZeroSkipsOnlyTheExactKey) {
  TBitmap src(3, 1);
  Row(src, 0)[0] = {0, 0, 255};  // clRed as a pixel
  // This pixel and the next differ from the key by 1 in a single channel, one in R and one in B,
  // which puts them just outside tolerance 0 and just inside tolerance 1.
  Row(src, 0)[1] = {0, 0, 254};
  Row(src, 0)[2] = {1, 0, 255};
  TBitmap dst = Filled(6, 1, kGrey);
  // Each source pixel covers two destination columns: 0 and 1 are keyed out, 2 and 3 show the
  // second pixel, 4 and 5 the third.
  StretchCopy24KeyColor(src, {0, 0, 3, 1}, dst, {0, 0, 6, 1}, WholeImageRect, 100, clRed, 0);
  EXPECT_EQ(Px(dst, 0, 0), kGrey);
  EXPECT_EQ(Px(dst, 1, 0), kGrey);
  EXPECT_EQ(Px(dst, 2, 0), (TPixel24{0, 0, 254}));
  EXPECT_EQ(Px(dst, 5, 0), (TPixel24{1, 0, 255}));
  // Tolerance 1 keys all three; a negative tolerance counts as 0.
  TBitmap t = Filled(6, 1, kGrey);
  StretchCopy24KeyColor(src, {0, 0, 3, 1}, t, {0, 0, 6, 1}, WholeImageRect, 100, clRed, 1);
  for (int x = 0; x < 6; ++x) EXPECT_EQ(Px(t, x, 0), kGrey);
  TBitmap n = Filled(6, 1, kGrey);
  StretchCopy24KeyColor(src, {0, 0, 3, 1}, n, {0, 0, 6, 1}, WholeImageRect, 100, clRed, -4);
  EXPECT_EQ(Bytes(n), Bytes(dst));
}

TEST(StretchCopy24KeyColor, ClNoneBlendsEveryPixel) {
  const TBitmap src = Noise(4, 4, 11);
  TBitmap a = Filled(8, 8, kGrey), b = a;
  // The tolerance of 10 is passed on purpose: with clNone there is no key for it to widen.
  StretchCopy24KeyColor(src, {0, 0, 4, 4}, a, {0, 0, 8, 8}, WholeImageRect, 60, clNone, 10);
  StretchCopy24Opacity(src, {0, 0, 4, 4}, b, {0, 0, 8, 8}, WholeImageRect, 60);
  EXPECT_EQ(Bytes(a), Bytes(b));
  // A keyed blend at 50 %: (50 - 200) x 50 div 100 = -75.
  const TBitmap one = Filled(1, 1, {200, 200, 200});
  TBitmap d = Filled(2, 2, kGrey);
  // The source is far from black, so no pixel is keyed and the whole area is blended: 50, 60 and
  // 70 move halfway towards 200.
  StretchCopy24KeyColor(one, {0, 0, 1, 1}, d, {0, 0, 2, 2}, WholeImageRect, 50, clBlack, 0);
  EXPECT_EQ(Px(d, 1, 1), (TPixel24{125, 130, 135}));
}

TEST(StretchPaintTransparentArea, PaintsWhereTheSourceIsTheTransparentColour) {
  TBitmap src = Filled(2, 2, {1, 2, 3});
  Row(src, 0)[1] = {0, 255, 0};  // clLime
  src.SetTransparentColor(clLime);
  TBitmap dst = Filled(4, 4, kGrey);
  const auto before = Bytes(dst);
  // The transparent colour is set but the Transparent flag is not, and the colour alone must not
  // cause painting.
  StretchPaintTransparentArea(src, {0, 0, 2, 2}, dst, {0, 0, 4, 4}, WholeImageRect, clBlue);
  EXPECT_EQ(Bytes(dst), before);  // not Transparent: nothing
  src.SetTransparent(true);
  StretchPaintTransparentArea(src, {0, 0, 2, 2}, dst, {0, 0, 4, 4}, WholeImageRect, clBlue);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // The key pixel is source (1, 0), which doubles to columns 2 and 3 of rows 0 and 1.
      // Elsewhere the grey stays, because the routine paints the given colour and does not copy
      // the source.
      const bool key = x >= 2 && y < 2;
      ASSERT_EQ(Px(dst, x, y), key ? (TPixel24{255, 0, 0}) : kGrey) << x << "," << y;
    }
}

// ---- Smoothing variants ---------------------------------------------------------------

class StretchProgress : public testing::Test {
 protected:
  // Progress settings are global, so the state is reset before it is configured. A delay and
  // interval of zero keep timing from holding back calls. The callback captures this fixture, so
  // it must be gone before the fixture is destroyed; TearDown resets the state for that.
  void SetUp() override {
    ResetFilterProgress();
    FilterProgressState().InitialDelay = 0;
    FilterProgressState().Interval = 0;
    SetFilterProgressCallback([this](uint8_t stage, int value, int) { calls.push_back({stage, value}); });
  }
  void TearDown() override { ResetFilterProgress(); }
  // Stage and value of each progress call in order of arrival; the third argument is dropped.
  std::vector<std::pair<int, int>> calls;
};

TEST_F(StretchProgress, BilinearBlendsTheTwoByTwoAtTheTruncatedPosition) {
  TBitmap src(2, 1);
  Row(src, 0)[0] = {0, 0, 0};
  Row(src, 0)[1] = {255, 100, 1};
  TBitmap dst(4, 1);
  // Positions are x / 2 without a half-pixel shift: 0, 0.5, 1 and 1.5. Column 1 is therefore an
  // even mix, and column 2 is exactly the second source pixel.
  StretchCopy24Bilinear(src, {0, 0, 2, 1}, dst, {0, 0, 4, 1}, WholeImageRect);
  EXPECT_EQ(Px(dst, 0, 0), (TPixel24{0, 0, 0}));
  EXPECT_EQ(Px(dst, 1, 0), (TPixel24{128, 50, 0}));  // 127.5 -> 128, 0.5 -> 0 (even)
  EXPECT_EQ(Px(dst, 2, 0), (TPixel24{255, 100, 1}));
  EXPECT_EQ(Px(dst, 3, 0), (TPixel24{255, 100, 1}));  // x1 capped at the last column
  ASSERT_FALSE(calls.empty());
  // The opening call carries the number of rows to be written, here 1, and the closing call is
  // stage 2 with value 0.
  EXPECT_EQ(calls.front(), (std::pair{0, 1}));
  EXPECT_EQ(calls.back(), (std::pair{2, 0}));
}

TEST_F(StretchProgress, BilinearMatchesTheFormula) {
  const TBitmap src = Noise(37, 29, 12);
  TBitmap dst(101, 64);
  StretchCopy24Bilinear(src, {3, 2, 37, 29}, dst, {-5, 1, 101, 64}, WholeImageRect);
  // The destination rectangle is 106 x 63 with its hidden left part included, and the source
  // rectangle is 34 x 27.
  const long double fx = (101.0L + 5) / 34, fy = 63.0L / 27;
  for (int y = 1; y < 64; ++y)
    for (int x = 0; x < 101; ++x) {
      const long double sx = (x + 5) / fx + 3, sy = (y - 1) / fy + 2;
      // 36 and 28 are the last column and row of the source rectangle. The neighbour is capped the
      // same way, so at the edge both samples are the same pixel.
      int x0 = std::min(int(sx), 36), y0 = std::min(int(sy), 28);
      const int x1 = std::min(x0 + 1, 36), y1 = std::min(y0 + 1, 28);
      TPixel24 want;
      // The blend itself comes from the library's BilinearMix, so this test pins the positions and
      // the choice of neighbours; the arithmetic is covered by the hand-worked case above.
      BilinearMix(want, PackPixel24(Px(src, x0, y0)), PackPixel24(Px(src, x1, y0)),
                  PackPixel24(Px(src, x0, y1)), PackPixel24(Px(src, x1, y1)),
                  double(sx - x0), double(sy - y0));
      ASSERT_EQ(Px(dst, x, y), want) << x << "," << y;
    }
}

TEST_F(StretchProgress, BicubicSamplesTheExactPositionWithClampedEdges) {
  const TBitmap src = Noise(31, 17, 13);
  TBitmap dst(70, 50);
  const TRect sr{4, 3, 31, 17};
  // The clip starts at row 5, so the loop below does too, and the opening progress value is 50 - 5
  // = 45 rows.
  StretchCopy24Bicubic(src, sr, dst, {0, 0, 70, 50}, {0, 5, 70, 50});
  TScanLinesManagerEx ref(src, sr);
  // The sampler reads pixels around the position, and near the border some of them fall outside
  // the rectangle. The expected values hold only with clamping switched on.
  ref.EdgeClamp = true;
  ref.SetInterpolation(ikBicubic);
  const long double fx = 70.0L / 27, fy = 50.0L / 14;
  for (int y = 5; y < 50; ++y)
    for (int x = 0; x < 70; ++x) {
      TPixel24 want;
      // The position stays in long double until the call; narrowing it earlier could change the
      // fraction and so a rounded channel.
      ref.Sample(want, double(x / fx + 4), double(y / fy + 3));
      ASSERT_EQ(Px(dst, x, y), want) << x << "," << y;
    }
  EXPECT_EQ(calls.front(), (std::pair{0, 45}));
  EXPECT_EQ(calls.back(), (std::pair{2, 0}));
}

TEST_F(StretchProgress, SmoothingVariantsKeepFlatAreasAndCopyEqualSizes) {
  // Weights that sum to one leave a flat colour unchanged. The 255 channel would show a sum that
  // falls short, and the others a sum that is too large.
  const TBitmap flat = Filled(9, 7, {17, 128, 255});
  for (int kind = 0; kind < 2; ++kind) {
    TBitmap dst(40, 33);
    if (kind == 0) StretchCopy24Bilinear(flat, {0, 0, 9, 7}, dst, {0, 0, 40, 33}, WholeImageRect);
    else StretchCopy24Bicubic(flat, {0, 0, 9, 7}, dst, {0, 0, 40, 33}, WholeImageRect);
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(Px(dst, x, y), (TPixel24{17, 128, 255}));
  }
  const TBitmap src = Noise(12, 12, 14);
  TBitmap a(12, 12), b(12, 12), c(12, 12);
  // The stretches above have reported progress, so the list is emptied before checking that the
  // equal-size copies report none.
  calls.clear();
  StretchCopy24Bilinear(src, {0, 0, 12, 12}, a, {0, 0, 12, 12}, WholeImageRect);
  StretchCopy24Bicubic(src, {0, 0, 12, 12}, b, {0, 0, 12, 12}, WholeImageRect);
  CopyBitmap24Rect(src, {0, 0, 12, 12}, c, 0, 0, WholeImageRect);
  EXPECT_EQ(Bytes(a), Bytes(c));
  EXPECT_EQ(Bytes(b), Bytes(c));
  EXPECT_TRUE(calls.empty());  // the shortcut sends no progress
}

TEST_F(StretchProgress, EmptyClipSendsNothingAndAbortWritesNothing) {
  const TBitmap src = Noise(5, 5, 15);
  TBitmap dst = Filled(20, 20, kGrey);
  const auto before = Bytes(dst);
  // The clip meets the 10 x 10 rectangle only at its corner. As right and bottom are exclusive,
  // the intersection is empty.
  StretchCopy24Bilinear(src, {0, 0, 5, 5}, dst, {0, 0, 10, 10}, {10, 10, 20, 20});
  StretchCopy24Bicubic(src, {0, 0, 5, 5}, dst, {0, 0, 10, 10}, {10, 10, 20, 20});
  EXPECT_TRUE(calls.empty());
  // The flag is set before the calls and must still be set for the second one, so a stretch may
  // not clear it on entry.
  FilterProgressState().Aborted = true;
  StretchCopy24Bilinear(src, {0, 0, 5, 5}, dst, {0, 0, 20, 20}, WholeImageRect);
  StretchCopy24Bicubic(src, {0, 0, 5, 5}, dst, {0, 0, 20, 20}, WholeImageRect);
  EXPECT_EQ(Bytes(dst), before);
}

// ---- Halftone-style stretch ---------------------------------------------------------------

TEST(StretchCopyHalftone, FourToOneReductionIsTheBlockAverage) {
  const TBitmap src = Noise(40, 24, 16);
  TBitmap dst(10, 6);
  StretchCopyHalftone(src, {0, 0, 40, 24}, dst, {0, 0, 10, 6}, WholeImageRect);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      int sum[3] = {0, 0, 0};
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const TPixel24 p = Px(src, 4 * x + i, 4 * y + j);
          sum[0] += p.B; sum[1] += p.G; sum[2] += p.R;
        }
      // The two passes round at 1/256 of a level: within one level of the
      // exact mean, and exact when the mean is away from a half.
      const TPixel24 got = Px(dst, x, y);
      const int g[3] = {got.B, got.G, got.R};
      for (int k = 0; k < 3; ++k) {
        const double mean = sum[k] / 16.0;
        // Half a level is the final rounding. The extra 1/64, or 4/256, leaves room for the
        // rounding of the intermediate values between the two passes.
        ASSERT_LE(std::fabs(g[k] - mean), 0.5 + 1.0 / 64) << x << "," << y << " ch " << k;
      }
    }
}

TEST(StretchCopyHalftone, FlatStaysFlatAndEqualSizesCopyExactly) {
  const TBitmap flat = Filled(33, 21, {3, 128, 254});
  // A reduction, the equal size, an enlargement, and a case that shrinks the width while it
  // stretches the height. All start at 0, so Right and Bottom are also the bitmap size.
  for (TRect d : {TRect{0, 0, 7, 5}, TRect{0, 0, 33, 21}, TRect{0, 0, 100, 77}, TRect{0, 0, 10, 60}}) {
    TBitmap dst(d.Right, d.Bottom);
    StretchCopyHalftone(flat, {0, 0, 33, 21}, dst, d, WholeImageRect);
    for (int y = 0; y < d.Bottom; ++y)
      for (int x = 0; x < d.Right; ++x) ASSERT_EQ(Px(dst, x, y), (TPixel24{3, 128, 254}));
  }
  const TBitmap src = Noise(25, 19, 17);
  // Nothing is filled in here, so the byte comparison counts on two new bitmaps of one size
  // starting with equal contents.
  TBitmap a(30, 30), b(30, 30);
  StretchCopyHalftone(src, {0, 0, 25, 19}, a, {2, 3, 27, 22}, WholeImageRect);
  CopyBitmap24Rect(src, {0, 0, 25, 19}, b, 2, 3, WholeImageRect);
  EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST(StretchCopyHalftone, EnlargingInterpolatesBetweenCentres) {
  TBitmap src(2, 1);
  Row(src, 0)[0] = {0, 0, 0};
  Row(src, 0)[1] = {200, 200, 200};
  TBitmap dst(4, 1);
  StretchCopyHalftone(src, {0, 0, 2, 1}, dst, {0, 0, 4, 1}, WholeImageRect);
  // Centres 0.5, 1.5, 2.5, 3.5 map to -0.25 (clamped 0), 0.25, 0.75, 1.25 (1).
  EXPECT_EQ(Px(dst, 0, 0).B, 0);
  // 200 x 0.25 = 50. The bilinear variant, which maps without the half-pixel shift, would sit at
  // 0.5 here and give 100.
  EXPECT_EQ(Px(dst, 1, 0).B, 50);
  EXPECT_EQ(Px(dst, 2, 0).B, 150);
  EXPECT_EQ(Px(dst, 3, 0).B, 200);
}

TEST(StretchCopyHalftone, LeavesTheCanvasClipAsItWas) {
  const TBitmap src = Noise(16, 16, 18);
  TBitmap dst = Filled(8, 8, kGrey);
  StretchCopyHalftone(src, {0, 0, 16, 16}, dst, {0, 0, 8, 8}, {1, 1, 5, 5});
  EXPECT_FALSE(dst.Canvas().HasClipRect());  // mended: DstClip does not stay behind
  EXPECT_EQ(dst.Canvas().ClipRect(), (TRect{0, 0, 8, 8}));
  EXPECT_EQ(Px(dst, 0, 0), kGrey);
  EXPECT_NE(Px(dst, 1, 1), kGrey);
  // Later canvas drawing is not clipped by the halftone call.
  dst.Canvas().Brush.Color = clRed;
  dst.Canvas().FillRect({0, 0, 8, 8});
  EXPECT_EQ(Px(dst, 7, 7), (TPixel24{0, 0, 255}));

  // A clip the canvas already has limits the writes and stays unchanged.
  TBitmap clipped = Filled(8, 8, kGrey);
  clipped.Canvas().SetClipRect({4, 0, 8, 8});
  // The two clips {4, 0, 8, 8} and {2, 2, 6, 6} leave columns 4 and 5 of rows 2 to 5.
  StretchCopyHalftone(src, {0, 0, 16, 16}, clipped, {0, 0, 8, 8}, {2, 2, 6, 6});
  EXPECT_TRUE(clipped.Canvas().HasClipRect());
  EXPECT_EQ(clipped.Canvas().ClipRect(), (TRect{4, 0, 8, 8}));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool written = x >= 4 && x < 6 && y >= 2 && y < 6;
      if (!written) {
        ASSERT_EQ(Px(clipped, x, y), kGrey) << x << "," << y;
      }
    }
  TBitmap full(8, 8);
  StretchCopyHalftone(src, {0, 0, 16, 16}, full, {0, 0, 8, 8}, WholeImageRect);
  // Pixel (5, 3) lies inside both clips and must equal the unclipped result, so clipping may not
  // shift the sampling.
  EXPECT_EQ(Px(clipped, 5, 3), Px(full, 5, 3));
}

// The halftone stretch from its definition, one destination pixel at a
// time: per axis the covered source pixels (or the two centres around the
// mapped one) with weights in 1/16384 that sum to one, the rounding rest on
// the largest; rows first into 1/256 levels, then columns, each rounded.
struct TRefTaps {
  std::vector<std::pair<int, int>> Taps;  // source index, weight
};
// i counts from the start of the destination rectangle and must be below dstLen. Equal lengths
// take the enlarging branch, where the position is exactly i and a single tap with full weight
// remains.
TRefTaps RefTaps(int64_t i, int64_t dstLen, int srcStart, int64_t srcLen) {
  std::vector<std::pair<int, double>> w;
  if (dstLen < srcLen) {
    // The destination pixel is mapped to the source span a to b. For 10 pixels reduced to 4, scale
    // is 2.5 and pixel 1 spans 2.5 to 5: half of pixel 2 and all of 3 and 4, with weights 0.2, 0.4
    // and 0.4.
    const double scale = double(srcLen) / double(dstLen), a = double(i) * scale, b = double(i + 1) * scale;
    // b can round to slightly above srcLen for the last pixel, so the end is capped. The start is
    // then held below the end, which leaves at least one pixel to look at.
    const int64_t j1 = std::min<int64_t>(int64_t(std::ceil(b)), srcLen);
    const int64_t j0 = std::min<int64_t>(int64_t(std::floor(a)), j1 - 1);
    for (int64_t j = j0; j < j1; ++j) {
      const double cover = std::min(b, double(j + 1)) - std::max(a, double(j));
      if (cover > 0) w.emplace_back(int(srcStart + j), cover / scale);
    }
  } else {
    // Centres are mapped to centres, and the clamp makes positions before the first or after the
    // last centre take the edge pixel.
    const double s = std::clamp((double(i) + 0.5) * double(srcLen) / double(dstLen) - 0.5, 0.0, double(srcLen - 1));
    const int64_t j0 = int64_t(std::floor(s));
    const double f = s - double(j0);
    w.emplace_back(int(srcStart + j0), 1 - f);
    if (f > 0 && j0 + 1 < srcLen) w.emplace_back(int(srcStart + j0 + 1), f);
  }
  TRefTaps t;
  int sum = 0;
  size_t largest = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    t.Taps.emplace_back(w[k].first, int(std::lround(w[k].second * 16384)));
    sum += t.Taps.back().second;
    if (w[k].second > w[largest].second) largest = k;
  }
  // Rounded weights may miss the total: three weights of 1/3 become 5461 each, 16383 together, so
  // the first of them gets the missing 1. Without this, flat areas would drift.
  t.Taps[largest].second += 16384 - sum;
  return t;
}

TPixel24 RefHalftonePixel(const TBitmap& src, TRect s, TRect d, int x, int y) {
  // Taps are computed from the unclipped rectangle, so the caller must pass x and y that lie
  // inside d.
  const TRefTaps cx = RefTaps(x - d.Left, d.Width(), s.Left, s.Width());
  const TRefTaps cy = RefTaps(y - d.Top, d.Height(), s.Top, s.Height());
  int out[3];
  for (int c = 0; c < 3; ++c) {
    int64_t v = 0;
    for (const auto& [sy, wy] : cy.Taps) {
      int64_t h = 0;
      for (const auto& [sx, wx] : cx.Taps) h += int64_t(wx) * src.ScanLine(sy)[3 * sx + c];
      // h is in 1/16384 of a level. Adding 32 and shifting by 6 rounds it to 1/256, the precision
      // kept between the passes.
      v += int64_t(wy) * ((h + 32) >> 6);
    }
    // v now carries 8 + 14 fraction bits, hence the shift by 22 with half of that added first. A
    // flat 254 gives 65024 after the rows and returns to exactly 254.
    out[c] = int(std::clamp<int64_t>((v + (int64_t(1) << 21)) >> 22, 0, 255));
  }
  return {uint8_t(out[0]), uint8_t(out[1]), uint8_t(out[2])};
}

// Reductions up to 23 times (taps over more than eight pixels),
// enlargements and equal sizes, with offset rectangles and clips, against
// the definition: the vectorised rows on every instruction set give its
// bytes.
TEST(StretchCopyHalftone, MatchesItsDefinitionOnRandomCases) {
  // The seed is fixed, but the standard leaves the algorithm of uniform_int_distribution open, so
  // another standard library may draw other cases. The trace below prints the sizes for that
  // reason.
  std::mt19937 rng(73);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 40; ++i) {
    const int sw = uniform(1, 230), sh = uniform(1, 120);
    const TBitmap src = Noise(sw, sh, uint32_t(200 + i));
    const int sl = uniform(0, sw - 1), st = uniform(0, sh - 1);
    // The lower bounds sl + 1 and st + 1 keep the rectangle at least one pixel in each direction.
    const TRect s{sl, st, uniform(sl + 1, sw), uniform(st + 1, sh)};
    // Every fourth case draws a free width of up to three times the source; the others divide it
    // by 1 to 23. Heights switch on every fifth case, so the axes can shrink and grow
    // independently.
    const int dw = i % 4 == 0 ? uniform(1, 3 * s.Width()) : std::max(1, s.Width() / uniform(1, 23));
    const int dh = i % 5 == 0 ? uniform(1, 2 * s.Height()) : std::max(1, s.Height() / uniform(1, 9));
    const TRect d{uniform(-3, 5), uniform(-3, 5), 0, 0};
    const TRect dr{d.Left, d.Top, d.Left + dw, d.Top + dh};
    // The rectangle can end at or before 0, for example Left = -3 with a width of 1, so the bitmap
    // size is held to at least 1.
    TBitmap dst = Filled(std::max(1, dr.Right + uniform(0, 4)), std::max(1, dr.Bottom + uniform(0, 4)), kGrey);
    const TBitmap before = dst;
    // On a very small bitmap this clip can be empty or inverted. No pixel then counts as inside,
    // and the whole bitmap must stay as it was.
    const TRect clip{uniform(0, 3), uniform(0, 3), dst.Width() - uniform(0, 2), dst.Height() - uniform(0, 2)};
    SCOPED_TRACE(testing::Message() << "case " << i << ": " << s.Width() << "x" << s.Height() << " to " << dw << "x"
                                    << dh);
    StretchCopyHalftone(src, s, dst, dr, clip);
    for (int y = 0; y < dst.Height(); ++y)
      for (int x = 0; x < dst.Width(); ++x) {
        // The writable area is the intersection of bitmap, rectangle and clip. The clip never
        // reaches past the bitmap's right or bottom edge, so only 0 has to be added as a bound.
        const bool inside = x >= std::max({0, dr.Left, clip.Left}) && x < std::min(dr.Right, clip.Right) &&
                            y >= std::max({0, dr.Top, clip.Top}) && y < std::min(dr.Bottom, clip.Bottom);
        ASSERT_EQ(Px(dst, x, y), inside ? RefHalftonePixel(src, s, dr, x, y) : Px(before, x, y)) << x << "," << y;
      }
  }
}

// ---- Cross-check against netpbm ---------------------------------------------------------------

bool HaveTool(const char* name) {
  // std::system runs the line in a shell, where command -v exits with 0 if the name is found; its
  // output is discarded.
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(StretchCopy24CrossCheck, IntegerEnlargementEqualsPamenlarge) {
  if (!HaveTool("pamenlarge")) GTEST_SKIP() << "netpbm (pamenlarge) is not installed";
  const std::filesystem::path dir = BRW_TEST_OUTPUT_DIR;
  const TBitmap src = Noise(37, 23, 19);
  const auto in = dir / "stretch_src.ppm";
  ASSERT_TRUE(WritePpm(in, src));
  struct TScale { int x, y; };
  // With whole-number scales the truncated position repeats each source pixel exactly: at scale 3,
  // columns 0 to 2 take pixel 0 and 3 to 5 take pixel 1. Unequal pairs would reveal swapped axes.
  for (TScale s : {TScale{2, 2}, TScale{3, 3}, TScale{7, 7}, TScale{4, 3}, TScale{1, 5}}) {
    SCOPED_TRACE(testing::Message() << s.x << " x " << s.y);
    const auto out = dir / ("stretch_pamenlarge_" + std::to_string(s.x) + "_" +
                            std::to_string(s.y) + ".ppm");
    // The paths are put in single quotes so that a directory name with spaces reaches the shell as
    // one word.
    const std::string cmd = "pamenlarge -xscale " + std::to_string(s.x) + " -yscale " +
                            std::to_string(s.y) + " '" + in.string() + "' > '" + out.string() +
                            "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    TBitmap want;
    ASSERT_TRUE(ReadPpm(out, want));
    TBitmap got(37 * s.x, 23 * s.y);
    StretchCopy24(src, {0, 0, 37, 23}, got, {0, 0, 37 * s.x, 23 * s.y}, WholeImageRect);
    // Sizes are asserted first, so a differently shaped image ends the test here instead of
    // showing up as a long byte mismatch.
    ASSERT_EQ(want.Width(), got.Width());
    ASSERT_EQ(want.Height(), got.Height());
    EXPECT_EQ(Bytes(got), Bytes(want));
  }
}

}  // namespace
