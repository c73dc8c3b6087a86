#include "pixel/Distortions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/scanlines.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FoncUtils.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

constexpr TPixel24 kRed{0, 0, 255};
constexpr TPixel24 kWhite{255, 255, 255};

// Each pixel's own colour, so that a sampled pixel tells where it came from.
TBitmap CoordinateBitmap(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(b, x, y, {uint8_t(x), uint8_t(y), 77});
  return b;
}

::testing::AssertionResult SamePixels(const TBitmap& actual, const TBitmap& expected) {
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return ::testing::AssertionFailure() << "sizes differ: " << actual.Width() << "x" << actual.Height()
                                         << " vs " << expected.Width() << "x" << expected.Height();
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

class DistortionProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFilterProgress();
    SetFilterProgressCallback([this](uint8_t stage, int value, int) {
      if (stage != 1) calls.push_back({stage, value});
    });
  }
  void TearDown() override { ResetFilterProgress(); }
  std::vector<std::pair<int, int>> calls;  // stages 0 and 2 only
};

// ---------------------------------------------------------------------------
// Trapezoid and skew.

TEST_F(DistortionProgress, TrapezoidWithAllScalesOneDoesNothing) {
  const TBitmap src = RandomBitmap(10, 8, 1);
  TBitmap dst = Filled(10, 8, Grey(5));
  FilterTrapezoid(src, dst, clRed, 1, 1, 1, 1, WholeImageRect, ikBicubic);
  EXPECT_TRUE(SamePixels(dst, Filled(10, 8, Grey(5))));
  EXPECT_TRUE(calls.empty());
}

// TopScale 0.5: the top row is the source row squeezed into the middle half
// (every second pixel with nearest sampling), the background on both sides;
// the rows below widen linearly back to the full row.
TEST(FilterTrapezoid, TopScaleHalfNarrowsTheTopRowToTheMiddleHalf) {
  const TBitmap src = CoordinateBitmap(100, 10);
  TBitmap dst = Filled(100, 10, Grey(0));
  FilterTrapezoid(src, dst, clRed, 1, 0.5, 1, 1, WholeImageRect, ikNearest);
  for (int x = 0; x < 100; ++x) {
    const TPixel24 expected = x < 25 || x >= 75 ? kRed : Px(src, 2 * (x - 25), 0);
    EXPECT_EQ(Px(dst, x, 0), expected) << x;
  }
  // Row 5 is 0.75 wide: pixels 12 .. 87 hold the image.
  EXPECT_EQ(Px(dst, 12, 5), kRed);
  EXPECT_EQ(Px(dst, 13, 5).G, 5);
  EXPECT_EQ(Px(dst, 87, 5).G, 5);
  EXPECT_EQ(Px(dst, 88, 5), kRed);
}

TEST(FilterSkew, HalfFactorWidensTo150AndShiftsTheBottomRowBy50) {
  const TBitmap src = CoordinateBitmap(100, 100);
  TBitmap dst;
  FilterSkew(src, dst, clRed, 0.5, 0, ikNearest);
  ASSERT_EQ(dst.Width(), 150);
  ASSERT_EQ(dst.Height(), 100);
  for (int i = 0; i < 150; ++i) {
    EXPECT_EQ(Px(dst, i, 0), i < 100 ? Px(src, i, 0) : kRed) << i;
    EXPECT_EQ(Px(dst, i, 99), i >= 50 ? Px(src, i - 50, 99) : kRed) << i;
  }
  // Negative: the upper rows move instead.
  FilterSkew(src, dst, clRed, -0.5, 0, ikNearest);
  ASSERT_EQ(dst.Width(), 150);
  EXPECT_EQ(Px(dst, 50, 0), Px(src, 0, 0));
  EXPECT_EQ(Px(dst, 0, 99), Px(src, 0, 99));
  // FactorY: right-hand columns move down.
  FilterSkew(src, dst, clRed, 0, 0.2, ikNearest);
  ASSERT_EQ(dst.Width(), 100);
  ASSERT_EQ(dst.Height(), 120);
  EXPECT_EQ(Px(dst, 0, 0), Px(src, 0, 0));
  EXPECT_EQ(Px(dst, 99, 20), Px(src, 99, 0));
  EXPECT_EQ(Px(dst, 99, 0), kRed);
}

// Both factors 0 copy; so does a result one pixel high or wide, where the
// shear has no rows (or columns) to spread over.
TEST(FilterSkew, NoShearCopiesTheSource) {
  struct Case { int w, h; double fx, fy; };
  for (const Case& c : {Case{7, 5, 0, 0}, Case{9, 1, 0.7, 0}, Case{1, 9, 0, -0.6}, Case{1, 1, 0.4, 0.4}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.fx << "," << c.fy);
    const TBitmap src = RandomBitmap(c.w, c.h, 2);
    TBitmap dst = Filled(3, 3, Grey(1));
    FilterSkew(src, dst, clRed, c.fx, c.fy, ikBicubic);
    EXPECT_TRUE(SamePixels(dst, src));
    TBitmap b = src;
    FilterSkewInPlace(b, clRed, ikBicubic, c.fx, c.fy);
    EXPECT_TRUE(SamePixels(b, src));
  }
}

TEST(FilterSkew, AResultOverTheSizeCapIsRefusedBeforeDstChanges) {
  const TBitmap src = RandomBitmap(20, 10, 16);
  TBitmap b = src;
  EXPECT_THROW(FilterSkewInPlace(b, clRed, ikNearest, 1e12, 0), EOutOfResources);
  EXPECT_TRUE(SamePixels(b, src));
}

TEST(FilterSkew, InPlaceEqualsFromACopy) {
  const TBitmap src = RandomBitmap(40, 30, 3);
  TBitmap dst, b = src;
  FilterSkew(src, dst, clNone, 0.3, -0.2, ikBicubic);
  FilterSkewInPlace(b, clNone, ikBicubic, 0.3, -0.2);
  EXPECT_TRUE(SamePixels(b, dst));
  b = src;
  FilterSkew(b, b, clNone, 0.3, -0.2, ikBicubic);
  EXPECT_TRUE(SamePixels(b, dst));
}

// ---------------------------------------------------------------------------
// Ellipse, twirl, lens.

TEST(FilterEllipse, CornersOutsideTheEllipseTakeTheBackground) {
  const TBitmap src = CoordinateBitmap(31, 21);
  TBitmap dst = Filled(31, 21, Grey(0));
  FilterEllipse(src, dst, clRed, WholeImageRect, ikNearest);
  for (auto [x, y] : {std::pair{0, 0}, {30, 0}, {0, 20}, {30, 20}, {2, 2}, {28, 18}})
    EXPECT_EQ(Px(dst, x, y), kRed) << x << "," << y;
  EXPECT_EQ(Px(dst, 15, 10), Px(src, 15, 10));
  // Each row of the ellipse spans the whole source row.
  EXPECT_EQ(Px(dst, 2, 10).B, 2);  // within the bounds shrunk by 2
  EXPECT_EQ(Px(dst, 28, 10).B, 28);
}

TEST(FilterTwirl, AngleZeroReproducesTheRect) {
  const TBitmap src = RandomBitmap(50, 240, 4);
  for (TInterpolationKind kind : {ikNearest, ikBilinear, ikBicubic, ikLagrange})
    for (TColor back : {clNone, clRed}) {
      TBitmap dst = RandomBitmap(50, 240, 5);
      TBitmap expected = dst;
      const TRect rect{3, 7, 44, 230};
      for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) SetPx(expected, x, y, Px(src, x, y));
      FilterTwirl(src, dst, back, 0, rect, kind);
      EXPECT_TRUE(SamePixels(dst, expected)) << int(kind);
    }
}

TEST_F(DistortionProgress, TwirlOfASinglePixelDoesNothing) {
  const TBitmap src = RandomBitmap(5, 5, 6);
  TBitmap dst = Filled(5, 5, Grey(2));
  FilterTwirl(src, dst, clRed, 3, TRect{2, 2, 3, 3}, ikBicubic);
  EXPECT_TRUE(SamePixels(dst, Filled(5, 5, Grey(2))));
  EXPECT_TRUE(calls.empty());
}

TEST(FilterTwirl, TurnsAboutAFixedCentreAndMayRunInPlace) {
  const TBitmap src = RandomBitmap(41, 300, 7);
  TBitmap dst = src;
  FilterTwirl(src, dst, clNone, 2, WholeImageRect, ikBicubic);
  EXPECT_EQ(Px(dst, 20, 150), Px(src, 20, 150));
  EXPECT_FALSE(SamePixels(dst, src));
  TBitmap b = src;
  FilterTwirl(b, b, clNone, 2, WholeImageRect, ikBicubic);
  EXPECT_TRUE(SamePixels(b, dst));
}

// The lens circle has the radius min(W, H) x Strength about the centre; the
// centre pixel of an even rect samples exactly itself.
TEST(FilterLens, KeepsTheCentreAndTreatsTheOutsideByBackground) {
  const TBitmap src = RandomBitmap(40, 30, 8);
  const TRect rect{4, 2, 36, 26};  // 32 x 24, centre pixel (20, 14)
  const double R = 24 * 0.4;
  for (TColor back : {clNone, clWhite}) {
    const TBitmap before = RandomBitmap(40, 30, 9);
    TBitmap dst = before;
    FilterLens(src, dst, back, 0.4, rect, ikBicubic);
    EXPECT_EQ(Px(dst, 20, 14), Px(src, 20, 14));
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inRect = x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom;
        const double d = std::hypot(x - 20.0, y - 14.0);
        if (!inRect) {
          EXPECT_EQ(Px(dst, x, y), Px(before, x, y));
        } else if (d >= R) {
          EXPECT_EQ(Px(dst, x, y), back == clNone ? Px(before, x, y) : kWhite) << x << "," << y;
        }
      }
  }
}

// ---------------------------------------------------------------------------
// Ripple and reflection.

// Rows of one colour each: a horizontal ripple can only move pixels along
// their row, so every written pixel keeps its row's colour; the pixels whose
// source point falls beyond the image keep their old value.
TEST(FilterRipple, HorizontalMovesAlongRowsAndSkipsPointsOutside) {
  TBitmap src(20, 12, TPixelFormat::pf24bit);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) SetPx(src, x, y, {uint8_t(10 + 20 * y), 200, 100});
  TBitmap dst = Filled(20, 12, Grey(0));
  // Column 19 lies half a wave from the left: its source is 19 + 5, outside.
  FilterRipple(src, dst, 38, 5, false, WholeImageRect);
  for (int y = 0; y < 12; ++y) {
    EXPECT_EQ(Px(dst, 0, y), Px(src, 0, y));
    EXPECT_EQ(Px(dst, 19, y), Grey(0));
    for (int x = 0; x < 20; ++x)
      if (!(Px(dst, x, y) == Grey(0))) {
        EXPECT_EQ(Px(dst, x, y), Px(src, 0, y)) << x << "," << y;
      }
  }
  // Vertical on columns of one colour.
  TBitmap cols(12, 20, TPixelFormat::pf24bit);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 12; ++x) SetPx(cols, x, y, {uint8_t(10 + 20 * x), 50, 100});
  dst = Filled(12, 20, Grey(0));
  FilterRipple(cols, dst, 38, 5, true, WholeImageRect);
  for (int x = 0; x < 12; ++x) {
    EXPECT_EQ(Px(dst, x, 0), Px(cols, x, 0));
    EXPECT_EQ(Px(dst, x, 19), Grey(0));
  }
}

TEST(FilterRipple, InPlaceEqualsFromACopy) {
  const TBitmap src = RandomBitmap(60, 200, 10);
  TBitmap dst = src, b = src;
  FilterRipple(src, dst, 9, 3, false, TRect{5, 5, 55, 190});
  FilterRippleInPlace(b, 9, 3, false, TRect{5, 5, 55, 190});
  EXPECT_TRUE(SamePixels(b, dst));
}

// In a 20-row rect the last row's source row lies 3.9 rows below it: the
// background colour alone.
TEST(FilterReflection, RowsReachingBelowTheSourceReadTheColour) {
  const TBitmap src = RandomBitmap(16, 20, 11);
  TBitmap dst = Filled(16, 20, Grey(0));
  FilterReflection(src, dst, 0, 1, clRed, WholeImageRect);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(Px(dst, x, 19), kRed) << x;
  EXPECT_NE(Px(dst, 5, 0), kRed);
}

// Degenerate wave lengths would divide by zero: nothing at all.
TEST_F(DistortionProgress, ZeroWavelengthOrPeriodDoesNothing) {
  const TBitmap src = RandomBitmap(8, 8, 12);
  TBitmap dst = Filled(8, 8, Grey(4));
  FilterRipple(src, dst, 0, 5, false, WholeImageRect);
  FilterRipple(src, dst, 0, 5, true, WholeImageRect);
  FilterRippleInPlace(dst, 0, 5, true, WholeImageRect);
  FilterReflection(src, dst, 3, 0, clRed, WholeImageRect);
  EXPECT_TRUE(SamePixels(dst, Filled(8, 8, Grey(4))));
  EXPECT_TRUE(calls.empty());
}

// ---------------------------------------------------------------------------
// Brush distortions.

enum class TBrush { Bulge, SwirlCw, SwirlCcw, PinchOut, PinchIn };

void RunBrush(TBrush brush, TBitmap& b, TRect rect, double strength) {
  switch (brush) {
    case TBrush::Bulge: BrushBulge(b, rect, strength); break;
    case TBrush::SwirlCw: BrushSwirl(b, true, rect, strength); break;
    case TBrush::SwirlCcw: BrushSwirl(b, false, rect, strength); break;
    case TBrush::PinchOut: BrushPinch(b, true, rect, strength); break;
    case TBrush::PinchIn: BrushPinch(b, false, rect, strength); break;
  }
}

// Whether the pixel lies at or beyond the brush's radius of effect M.
bool BeyondM(TBrush brush, const TRect& r, int x, int y) {
  if (brush == TBrush::Bulge) {
    const int w = r.Width(), h = r.Height(), m = std::min(w, h) / 2 - 2;
    return std::hypot((x - r.Left) - w / 2.0, (y - r.Top) - h / 2.0) >= m;
  }
  const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  return IntDistance(x, y, cx, cy) >= std::min(cx - r.Left, cy - r.Top) - 2;
}

TEST(BrushDistortions, LeaveEveryPixelAtOrBeyondTheirRadiusUntouched) {
  const TBitmap src = RandomBitmap(60, 60, 13);
  const TRect rects[] = {{10, 10, 41, 41}, {5, 8, 45, 38}, {0, 0, 20, 20}, {45, 40, 75, 70}};
  for (TBrush brush : {TBrush::Bulge, TBrush::SwirlCw, TBrush::SwirlCcw, TBrush::PinchOut, TBrush::PinchIn})
    for (TRect rect : rects)
      for (double strength : {0.3, 1.0, 2.0}) {
        SCOPED_TRACE(testing::Message() << "brush " << int(brush) << " rect " << rect.Left << ","
                                        << rect.Top << " strength " << strength);
        TBitmap b = src;
        RunBrush(brush, b, rect, strength);
        ClipRectToGraphic(rect, b);
        int changed = 0;
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 60; ++x) {
            const bool same = Px(b, x, y) == Px(src, x, y);
            if (!rect.Contains({x, y}) || BeyondM(brush, rect, x, y)) ASSERT_TRUE(same) << x << "," << y;
            else changed += !same;
          }
        EXPECT_GT(changed, 0);
      }
}

// The bulge straight from its definition over a copy of the whole bitmap;
// the call counter picks Lagrange on odd counts and bicubic on even ones.
TBitmap NaiveBulge(const TBitmap& in, TRect r, double strength, TInterpolationKind kind) {
  TBitmap out = in;
  ClipRectToGraphic(r, in);
  TScanLinesManagerEx s(in, r);
  s.SetInterpolation(kind);
  const int W = r.Width(), H = r.Height();
  const double HX = W / 2.0, HY = H / 2.0, K = std::min(W, H) * 1.33;
  const int M = std::min(W, H) / 2 - 2;
  const double S = std::min(strength, 1.0) * 0.17;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const double dx = (x - r.Left) - HX, dy = (y - r.Top) - HY, d = std::sqrt(dx * dx + dy * dy);
      if (d >= M) continue;
      TPixel24 p;
      if (d < 0.03) {
        s.Sampler(p, HX + r.Left, HY + r.Top);
      } else {
        const double B = (M - d) / M, C = (1 / (1 - d / K) - 1) * (K / 2) * 1.33;
        const double lx = HX + dx * C / d + r.Left, ly = HY + dy * C / d + r.Top;
        s.Sampler(p, x + (lx - x) * B * S, y + (ly - y) * B * S);
      }
      SetPx(out, x, y, p);
    }
  return out;
}

TEST(BrushDistortions, BulgeMatchesItsDefinitionAndAlternatesKinds) {
  const TBitmap src = RandomBitmap(200, 150, 14);
  const TRect rect{120, 30, 200, 110};
  SetBrushDistortionCallCount(0);
  for (TInterpolationKind kind : {ikLagrange, ikBicubic, ikLagrange}) {
    TBitmap b = src;
    BrushBulge(b, rect, 0.8);
    EXPECT_TRUE(SamePixels(b, NaiveBulge(src, rect, 0.8, kind))) << int(kind);
  }
  EXPECT_EQ(BrushDistortionCallCount(), 3);
}

// A brush square one pixel wide has no half-size: the pinch changes nothing
// (its factor would be infinite), though the call still counts.
TEST(BrushDistortions, DegenerateSquaresChangeNothing) {
  const TBitmap src = RandomBitmap(10, 10, 15);
  SetBrushDistortionCallCount(5);
  TBitmap b = src;
  BrushPinch(b, true, TRect{4, 0, 5, 10}, 1);
  BrushPinch(b, false, TRect{0, 4, 10, 5}, 1);
  BrushSwirl(b, true, TRect{4, 4, 5, 5}, 1);
  BrushBulge(b, TRect{4, 4, 6, 6}, 1);
  EXPECT_TRUE(SamePixels(b, src));
  EXPECT_EQ(BrushDistortionCallCount(), 9);
  BrushBulge(b, TRect{20, 20, 30, 30}, 1);  // outside: not even counted
  EXPECT_EQ(BrushDistortionCallCount(), 9);
}

}  // namespace
