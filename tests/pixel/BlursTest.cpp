#include "pixel/Blurs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/core/FoncUtils.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/PpmIo.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

int Clamp(int64_t v, int lo, int hi) { return int(v < lo ? lo : v > hi ? hi : v); }

// Records the stages the progress protocol sends.
class BlurProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFilterProgress();
    FilterProgressState().InitialDelay = 0;
    FilterProgressState().Interval = 0;
    SetFilterProgressCallback([this](uint8_t stage, int value, int) {
      if (stage != 1) calls.push_back({stage, value});
    });
  }
  void TearDown() override { ResetFilterProgress(); }
  std::vector<std::pair<int, int>> calls;  // stages 0 and 2 only
};

using Begun = std::vector<std::pair<int, int>>;

// ---------------------------------------------------------------------------
// Box blur.

// The mean summed afresh for every pixel from an unchanged copy, columns and
// rows clamped into the rectangle.
TBitmap NaiveBoxBlur(const TBitmap& in, int rx, int ry, TRect r) {
  TBitmap out = in;
  if (!ClipRectToGraphic(r, in)) return out;
  const int64_t count = int64_t(2 * rx + 1) * (2 * ry + 1);
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      int64_t s[3] = {0, 0, 0};
      for (int dy = -ry; dy <= ry; ++dy)
        for (int dx = -rx; dx <= rx; ++dx) {
          const TPixel24 p = Px(in, Clamp(x + dx, r.Left, r.Right - 1), Clamp(y + dy, r.Top, r.Bottom - 1));
          s[0] += p.B;
          s[1] += p.G;
          s[2] += p.R;
        }
      SetPx(out, x, y, {uint8_t(s[0] / count), uint8_t(s[1] / count), uint8_t(s[2] / count)});
    }
  return out;
}

TEST(BoxBlur, SingleWhitePixelSpreads28OverItsSquare) {
  TBitmap b = Filled(7, 7, Grey(0));
  SetPx(b, 3, 3, Grey(255));
  Blur3x3(&b, WholeImageRect);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 7; ++x) {
      const bool inSquare = std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1;
      EXPECT_EQ(Px(b, x, y), Grey(inSquare ? 28 : 0)) << x << "," << y;
    }
}

// The rectangle is the whole image to the blur: a flat rectangle stays flat
// whatever surrounds it, and nothing outside changes.
TEST(BoxBlur, FlatRectStaysFlatAndOutsideIsNeverRead) {
  TBitmap b = RandomBitmap(12, 10, 1);
  const TRect r{3, 2, 9, 8};
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) SetPx(b, x, y, {40, 150, 230});
  const TBitmap before = b;
  BoxBlur(&b, 2, 3, r);
  EXPECT_TRUE(SamePixels(b, before));
}

// Running sums, bands with seams and the three sum widths against the
// definition. The tall cases split into several bands.
TEST(BoxBlur, MatchesTheMeanSummedAfresh) {
  struct Case { int w, h, rx, ry; TRect rect; };
  const Case cases[] = {
      {9, 7, 1, 1, WholeImageRect},   {20, 15, 2, 0, {3, 2, 17, 13}},
      {20, 15, 0, 3, {3, 2, 17, 13}}, {13, 11, 4, 2, {1, 1, 12, 10}},
      {8, 6, 11, 9, WholeImageRect},  {1, 9, 3, 2, WholeImageRect},
      {40, 700, 2, 3, {5, 7, 33, 690}}, {30, 500, 1, 20, WholeImageRect},
      {6, 4, 1100, 1000, WholeImageRect},  // sums beyond 32 bits
  };
  uint32_t seed = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.rx << "," << c.ry);
    const TBitmap src = RandomBitmap(c.w, c.h, seed++);
    TBitmap b = src;
    BoxBlur(&b, c.rx, c.ry, c.rect);
    EXPECT_TRUE(SamePixels(b, NaiveBoxBlur(src, c.rx, c.ry, c.rect)));
  }
}

// Random sizes, rectangles and radii against the sum taken afresh: tall
// rectangles split into bands whose seams and rings the radii stretch.
TEST(BoxBlur, MatchesTheMeanSummedAfreshOnRandomCases) {
  std::mt19937 rng(37);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 16; ++i) {
    const int w = uniform(1, i % 2 ? 24 : 40), h = uniform(1, i % 2 ? 900 : 60);
    const int left = uniform(0, w - 1), top = uniform(0, h - 1);
    const TRect rect{left, top, uniform(left + 1, w), uniform(top + 1, h)};
    const int rx = uniform(0, i % 4 == 3 ? 100 : 12), ry = uniform(i % 3 ? 1 : 0, i % 4 == 1 ? 100 : 30);
    SCOPED_TRACE(testing::Message() << w << "x" << h << " r " << rx << "," << ry);
    const TBitmap src = RandomBitmap(w, h, uint32_t(200 + i));
    TBitmap b = src;
    BoxBlur(&b, rx, ry, rect);
    EXPECT_TRUE(SamePixels(b, NaiveBoxBlur(src, rx, ry, rect)));
  }
}

// Radii far beyond the image weigh the clamped edges by their repeats: on a
// 2 x 1 rect of black and white each pixel gets 127 (255 rx / (2 rx + 1) and
// 255 (rx + 1) / (2 rx + 1), truncated), whatever the sum width.
TEST(BoxBlur, HugeRadiiCountTheRepeatedEdges) {
  for (int r : {3000, 1 << 30}) {
    TBitmap b = Filled(2, 1, Grey(0));
    SetPx(b, 1, 0, Grey(255));
    BoxBlur(&b, r, r, WholeImageRect);
    EXPECT_EQ(Px(b, 0, 0), Grey(127)) << r;
    EXPECT_EQ(Px(b, 1, 0), Grey(127)) << r;
  }
}

TEST_F(BlurProgress, BoxBlurWithNothingToDoSendsNoProgress) {
  TBitmap b = RandomBitmap(5, 5, 3);
  const TBitmap before = b;
  BoxBlur(nullptr, 1, 1, WholeImageRect);
  BoxBlur(&b, 0, 0, WholeImageRect);
  BoxBlur(&b, -2, -1, WholeImageRect);
  BoxBlur(&b, 1, 1, TRect{5, 0, 9, 5});  // outside the bitmap
  BoxBlur(&b, 1, 1, TRect{4, 4, 1, 1});  // reversed: empty, not normalised
  Blur3x3Repeat(&b, 0, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, before));
  EXPECT_TRUE(calls.empty());
  BoxBlur(&b, 1, 0, TRect{1, 1, 4, 3});
  EXPECT_EQ(calls, (Begun{{0, 2}, {2, 0}}));
}

TEST(BoxBlur, OtherFormatsBecome24Bit) {
  TBitmap b(4, 4, TPixelFormat::pf32bit);
  BoxBlur(&b, 1, 1, WholeImageRect);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
}

TEST(BoxBlur, RepeatEqualsRepeatedCalls) {
  const TBitmap src = RandomBitmap(15, 12, 4);
  TBitmap a = src, b = src;
  Blur3x3Repeat(&a, 3, WholeImageRect);
  for (int i = 0; i < 3; ++i) Blur3x3(&b, WholeImageRect);
  EXPECT_TRUE(SamePixels(a, b));
}

// ---------------------------------------------------------------------------
// Zoom, spin and motion blurs.

// Both straight from their definitions, with the program's IntDistance and a
// cosine and sine for every point.
TBitmap NaiveRadial(const TBitmap& src, const TBitmap& dst, int amount, TRect r, bool spin) {
  TBitmap out = dst;
  ClipRectToGraphic(r, dst);
  const int cx = dst.Width() / 2, cy = dst.Height() / 2;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const int d = IntDistance(x, y, cx, cy);
      const double a = std::atan2(double(y - cy), double(x - cx));
      int64_t s[3] = {0, 0, 0}, n = 0;
      auto take = [&](double px, double py) {
        const int ix = int(std::nearbyint(px)), iy = int(std::nearbyint(py));
        if (ix < r.Left || ix >= r.Right || iy < r.Top || iy >= r.Bottom) return;
        const TPixel24 p = Px(src, ix, iy);
        s[0] += p.B;
        s[1] += p.G;
        s[2] += p.R;
        ++n;
      };
      if (spin) {
        const int64_t deg = int64_t(std::nearbyint(a * 180 / std::numbers::pi));
        for (int64_t t = deg - amount; t <= deg + amount; ++t) {
          const double rad = double(t) * std::numbers::pi / 180;
          take(cx + d * std::cos(rad), cy + d * std::sin(rad));
        }
      } else {
        for (int64_t k = std::max(0, d - amount); k <= d + amount; ++k)
          take(cx + double(k) * std::cos(a), cy + double(k) * std::sin(a));
      }
      if (n) SetPx(out, x, y, {uint8_t(s[0] / n), uint8_t(s[1] / n), uint8_t(s[2] / n)});
    }
  return out;
}

TEST(ZoomAndSpinBlur, MatchTheirDefinitions) {
  const TBitmap src = RandomBitmap(61, 47, 5);
  const TBitmap dst = RandomBitmap(61, 47, 6);
  struct Case { int amount; TRect rect; };
  for (const Case& c : {Case{0, WholeImageRect}, Case{3, WholeImageRect}, Case{7, {4, 9, 50, 40}},
                        Case{200, {30, 20, 40, 30}}}) {
    for (bool spin : {false, true}) {
      SCOPED_TRACE(testing::Message() << (spin ? "spin " : "zoom ") << c.amount);
      TBitmap out = dst;
      (spin ? CircularBlur : RadialBlur)(src, out, c.amount, c.rect);
      EXPECT_TRUE(SamePixels(out, NaiveRadial(src, dst, c.amount, c.rect, spin)));
    }
  }
}

// In a 21 x 21 image (centre (10, 10)) the pixel (6, 0) lies at distance 10
// and its one point at that distance along its own angle rounds to (6, 1).
TEST(ZoomAndSpinBlur, AmountZeroTakesThePixelsOwnPointRounded) {
  const TBitmap src = RandomBitmap(21, 21, 7);
  TBitmap dst = Filled(21, 21, Grey(0));
  CircularBlur(src, dst, 0, WholeImageRect);
  EXPECT_EQ(Px(dst, 6, 0), Px(src, 6, 1));
  EXPECT_EQ(Px(dst, 10, 3), Px(src, 10, 3));  // on an axis: the pixel itself
  // A rectangle of that pixel alone holds none of its points: it is kept.
  dst = Filled(21, 21, Grey(9));
  RadialBlur(src, dst, 0, TRect{6, 0, 7, 1});
  EXPECT_EQ(Px(dst, 6, 0), Grey(9));
}

// Far from the centre the blurs need the true integer distance: with a
// 6000 x 2 image (centre (3000, 1)) the pixel (5990, 1) lies at 2990 and its
// zoom points run along its row.
TEST(ZoomAndSpinBlur, FollowTheTrueRadiusFarFromTheCentre) {
  TBitmap src(6000, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6000; ++x) SetPx(src, x, y, {uint8_t(x), uint8_t(x / 3), uint8_t(50 + 100 * y)});
  const TRect rect{5980, 0, 6000, 2};
  TBitmap dst = Filled(6000, 2, Grey(0));
  RadialBlur(src, dst, 3, rect);
  for (int y = 0; y < 2; ++y) {
    int s[3] = {0, 0, 0};
    for (int x = 5987; x <= 5993; ++x) {
      const TPixel24 p = Px(src, x, y);
      s[0] += p.B;
      s[1] += p.G;
      s[2] += p.R;
    }
    EXPECT_EQ(Px(dst, 5990, y), (TPixel24{uint8_t(s[0] / 7), uint8_t(s[1] / 7), uint8_t(s[2] / 7)})) << y;
  }
  // Spin: one degree away is 52 rows off, so only the pixel's own degree
  // counts, and both rows read row 1 at that distance.
  dst = Filled(6000, 2, Grey(0));
  CircularBlur(src, dst, 5, rect);
  EXPECT_EQ(Px(dst, 5990, 1), Px(src, 5990, 1));
  EXPECT_EQ(Px(dst, 5990, 0), Px(src, 5990, 1));
}

TEST(MotionBlur, ZeroDegreesBlursColumnsNinetyRows) {
  // Four points at offsets -2 .. 1 steps (whole numbers for an even
  // length): with Angle 90 the step is (-1, ~0), so the points are x + 2 ..
  // x - 1; with Angle 0 it is (0, 1) and they are y - 2 .. y + 1.
  struct Case { double angle; int dx, dy; };
  for (const Case& c : {Case{90, 1, 0}, Case{0, 0, 1}}) {
    TBitmap src = Filled(9, 9, Grey(0));
    SetPx(src, 4, 4, Grey(255));
    TBitmap dst = Filled(9, 9, Grey(7));
    DirectionalBlur(src, dst, 4, WholeImageRect, c.angle);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) {
        // Pixel p takes the centre when centre - p is one of the offsets.
        const int k = c.dx ? 4 - x : 4 - y, other = c.dx ? y - 4 : x - 4;
        const bool hit = other == 0 && (c.dx ? (k >= -1 && k <= 2) : (k >= -2 && k <= 1));
        EXPECT_EQ(Px(dst, x, y), Grey(hit ? 63 : 0)) << c.angle << ": " << x << "," << y;
      }
  }
}

TEST(MotionBlur, SourceMayBeTheDestination) {
  const TBitmap src = RandomBitmap(40, 300, 8);
  TBitmap separate = src, inPlace = src;
  DirectionalBlur(src, separate, 9, {3, 5, 37, 290}, 30);
  DirectionalBlur(inPlace, inPlace, 9, {3, 5, 37, 290}, 30);
  EXPECT_TRUE(SamePixels(inPlace, separate));
  RadialBlur(src, separate, 4, WholeImageRect);
  inPlace = src;
  RadialBlur(inPlace, inPlace, 4, WholeImageRect);
  EXPECT_TRUE(SamePixels(inPlace, separate));
}

TEST_F(BlurProgress, NegativeAmountsAndEmptyLengthsDoNothing) {
  const TBitmap src = RandomBitmap(10, 10, 9);
  TBitmap dst = Filled(10, 10, Grey(3));
  const TBitmap before = dst;
  RadialBlur(src, dst, -1, WholeImageRect);
  CircularBlur(src, dst, -1, WholeImageRect);
  LineBlur(src, dst, 0, 1, 0, WholeImageRect);
  RadialBlur(src, dst, 2, TRect{10, 0, 20, 5});
  EXPECT_TRUE(SamePixels(dst, before));
  EXPECT_TRUE(calls.empty());
  RadialBlur(src, dst, 2, TRect{0, 0, 10, 4});
  EXPECT_EQ(calls, (Begun{{0, 4}, {2, 0}}));
}

// IntDistance without its divisions, across the exact range, the swing
// cases one below a square, and the distances where the twelve steps have
// not settled.
TEST(ZoomAndSpinBlur, FastIntDistanceEqualsIntDistance) {
  std::mt19937 rng(10);
  for (int i = 0; i < 200000; ++i) {
    const int limit = i % 2 ? 40 : 9000;
    const int dx = int(rng() % (2 * limit + 1)) - limit, dy = int(rng() % (2 * limit + 1)) - limit;
    ASSERT_EQ(blur_detail::IntDistanceFast(dx, dy), IntDistance(0, 0, dx, dy)) << dx << "," << dy;
  }
  for (int s = 1; s < 5000; ++s) {  // d = s^2 - 1 from (s - 1, ...) pairs
    const int64_t d = int64_t(s) * s - 1;
    for (int dx = 0; int64_t(dx) * dx <= d; dx += 1 + s / 20) {
      const int64_t rest = d - int64_t(dx) * dx;
      const int64_t dy = int64_t(std::sqrt(double(rest)));
      if (dy * dy != rest) continue;
      ASSERT_EQ(blur_detail::IntDistanceFast(dx, dy), IntDistance(0, 0, dx, int(dy)));
    }
  }
}

// ---------------------------------------------------------------------------
// Gaussian blur.

TEST(GaussianBlur, ClampSumToByteTruncates) {
  const std::pair<double, int> cases[] = {{254.999, 254}, {255.0, 255}, {254.0, 254},
                                          {300, 255},     {0.99, 0},     {-0.5, 0},
                                          {-1e300, 0},    {127.5, 127},
                                          {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (auto [sum, expected] : cases) EXPECT_EQ(ClampSumToByte(sum), expected) << sum;
}

TEST(GaussianBlur, KernelsAreNormalisedAndCut) {
  for (double radius : {1.0, 1.0001, 2.5, 6.0, 20.0, 37.0}) {
    TGaussianKernel k;
    BuildGaussianKernel(k, radius, 255, 1);
    SCOPED_TRACE(radius);
    ASSERT_GE(k.Size, 1);
    ASSERT_LT(k.Size, 99);
    double sum = 0;
    for (int b = -k.Size; b <= k.Size; ++b) {
      sum += k[b];
      EXPECT_EQ(k[b], k[-b]);
    }
    EXPECT_NEAR(sum, 1, 1e-6);
    // The weights beyond Size keep their first normalisation: their pairs,
    // added from the outside in, reach 1/510 only with the last one.
    double tail = 0;
    for (int j = 100; j > k.Size + 1; --j) tail += 2 * double(k[j]);
    EXPECT_LT(tail, 1.0 / 510);
    EXPECT_GE(tail + 2 * double(k[k.Size + 1]), 1.0 / 510);
  }
}

TEST(GaussianBlur, RadiusOneIsPrebuiltAndNearbyRadiiAreBuilt) {
  TGaussianKernel scratch;
  for (double r : {1.0, 2.0, 3.0, 6.0}) EXPECT_NE(&GaussianKernelFor(r, scratch), &scratch) << r;
  const TGaussianKernel& one = GaussianKernelFor(1, scratch);
  TGaussianKernel built;
  BuildGaussianKernel(built, 1, 255, 1);
  EXPECT_EQ(std::memcmp(&one, &built, sizeof built), 0);
  const TGaussianKernel& near = GaussianKernelFor(1.0001, scratch);
  EXPECT_EQ(&near, &scratch);
  EXPECT_NE(near[1], one[1]);
}

// The blur straight from its definition: each row and then each column
// through a buffer, taps in kernel order, indices clamped.
TBitmap NaiveGaussian(const TBitmap& in, TRect r, double radius, bool mask) {
  TBitmap out = in;
  if (!ClipRectToGraphic(r, in)) return out;
  TGaussianKernel k;
  BuildGaussianKernel(k, radius, 255, 1);
  const double slack = GaussianSumSlack(k);
  const int channels = mask ? 1 : 3;
  auto blur = [&](std::vector<uint8_t>& line, int n) {
    std::vector<uint8_t> res(line.size());
    for (int a = 0; a < n; ++a)
      for (int c = 0; c < channels; ++c) {
        double sum = 0;
        for (int b = -k.Size; b <= k.Size; ++b)
          sum += k[b] * double(line[size_t(Clamp(a - b, 0, n - 1) * 3 + c)]);
        uint8_t v = ClampSumToByte(sum + slack);
        if (mask) {
          v = v > 250 ? 255 : v;
          res[size_t(a * 3)] = res[size_t(a * 3 + 1)] = res[size_t(a * 3 + 2)] = v;
        } else {
          res[size_t(a * 3 + c)] = v;
        }
      }
    line = res;
  };
  for (int y = r.Top; y < r.Bottom; ++y) {
    std::vector<uint8_t> line(out.ScanLine(y) + 3 * r.Left, out.ScanLine(y) + 3 * r.Right);
    blur(line, r.Width());
    std::copy(line.begin(), line.end(), out.ScanLine(y) + 3 * r.Left);
  }
  for (int x = r.Left; x < r.Right; ++x) {
    std::vector<uint8_t> line(size_t(r.Height()) * 3);
    for (int y = r.Top; y < r.Bottom; ++y) std::memcpy(&line[size_t(y - r.Top) * 3], out.ScanLine(y) + 3 * x, 3);
    blur(line, r.Height());
    for (int y = r.Top; y < r.Bottom; ++y) std::memcpy(out.ScanLine(y) + 3 * x, &line[size_t(y - r.Top) * 3], 3);
  }
  return out;
}

// Row bands, column strips and the vectorised tap loops against the
// definition, on rectangles large enough to split.
TEST(GaussianBlur, MatchesItsDefinition) {
  struct Case { int w, h; double radius; TRect rect; };
  const Case cases[] = {{30, 20, 1, WholeImageRect},          {30, 20, 1.0001, {2, 3, 27, 19}},
                        {300, 210, 2.5, {7, 4, 291, 207}},     {64, 48, 6, WholeImageRect},
                        {70, 300, 20, {0, 10, 70, 290}},       {5, 3, 40, WholeImageRect},
                        {1, 50, 3, WholeImageRect},            {50, 1, 3, WholeImageRect}};
  uint32_t seed = 20;
  for (const Case& c : cases)
    for (bool mask : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " radius " << c.radius << (mask ? " mask" : ""));
      const TBitmap src = RandomBitmap(c.w, c.h, seed++);
      TBitmap b = src;
      (mask ? GaussianBlurMask : GaussianBlur)(&b, c.rect, c.radius);
      EXPECT_TRUE(SamePixels(b, NaiveGaussian(src, c.rect, c.radius, mask)));
    }
}

// Random sizes, rectangles and radii (whole and fractional, up to the
// capped kernels) against the definition, in colour and as masks; a few
// pictures are near-flat, where the sums sit close to whole levels.
TEST(GaussianBlur, MatchesItsDefinitionOnRandomCases) {
  std::mt19937 rng(36);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < 24; ++i) {
    const int w = uniform(1, 160), h = uniform(1, 120);
    const int left = uniform(0, w - 1), top = uniform(0, h - 1);
    const TRect rect{left, top, uniform(left + 1, w), uniform(top + 1, h)};
    const double radius = i % 3 == 0 ? uniform(1, 60) : uniform(100, 6000) / 100.0;
    const bool mask = i % 2 == 1;
    SCOPED_TRACE(testing::Message() << w << "x" << h << " radius " << radius << (mask ? " mask" : ""));
    TBitmap src = RandomBitmap(w, h, uint32_t(100 + i));
    if (i % 4 == 2)  // near-flat: 200 +- 1
      for (int y = 0; y < h; ++y)
        for (int k = 0; k < 3 * w; ++k) src.ScanLine(y)[k] = uint8_t(199 + src.ScanLine(y)[k] % 3);
    TBitmap b = src;
    (mask ? GaussianBlurMask : GaussianBlur)(&b, rect, radius);
    EXPECT_TRUE(SamePixels(b, NaiveGaussian(src, rect, radius, mask)));
  }
}

// Every half-width the kernels take (2 to 99 taps a side), one radius
// each, in colour and as a mask, on random pictures wide enough for the
// loops' whole blocks and their tails, against the definition.
TEST(GaussianBlur, MatchesItsDefinitionForEveryKernelWidth) {
  std::map<int, double> radiusOfSize;
  for (double radius = 1; radius <= 80; radius += 0.05) {
    TGaussianKernel k;
    BuildGaussianKernel(k, radius, 255, 1);
    radiusOfSize.emplace(k.Size, radius);
  }
  // From radius 1 (the smallest the blur takes) to the cap, none missing.
  TGaussianKernel widest;
  BuildGaussianKernel(widest, 300, 255, 1);
  ASSERT_EQ(radiusOfSize.rbegin()->first, widest.Size);
  ASSERT_EQ(radiusOfSize.size(), size_t(widest.Size - radiusOfSize.begin()->first + 1));
  for (const auto& [size, radius] : radiusOfSize) {
    const bool mask = size % 2 == 0;
    const int w = 37 + size % 29, h = 23 + size % 17;
    SCOPED_TRACE(testing::Message() << "half-width " << size << ", radius " << radius << (mask ? " mask" : ""));
    const TBitmap src = RandomBitmap(w, h, uint32_t(700 + size));
    TBitmap b = src;
    const TRect rect{size % 3, size % 5, w - size % 4, h};
    (mask ? GaussianBlurMask : GaussianBlur)(&b, rect, radius);
    ASSERT_TRUE(SamePixels(b, NaiveGaussian(src, rect, radius, mask)));
  }
}

// The kernels GaussianBlur builds all take the paired sums (their products
// with bytes add up exactly in any order); a kernel with a weight too fine
// for that, or lopsided, is summed in kernel order.
TEST(GaussianBlur, KernelsOfEveryRadiusSumExactly) {
  for (double radius = 1; radius <= 300; radius += radius < 20 ? 0.05 : 0.75) {
    TGaussianKernel k;
    BuildGaussianKernel(k, radius, 255, 1);
    ASSERT_TRUE(blur_detail::KernelSumsAreExact(k)) << radius;
  }
  TGaussianKernel k;
  BuildGaussianKernel(k, 3, 255, 1);
  TGaussianKernel fine = k;
  fine[-fine.Size] = fine[fine.Size] = 1e-9f;
  EXPECT_FALSE(blur_detail::KernelSumsAreExact(fine));
  TGaussianKernel lopsided = k;
  lopsided[1] = std::nextafter(lopsided[1], 1.0f);
  EXPECT_FALSE(blur_detail::KernelSumsAreExact(lopsided));
}

// The integer tap loops of the AVX2 and baseline forms take the kernels of
// every radius (else the exactness tests would only see the double loops
// there): one group of taps where the weights span few enough binades, two
// for the wider ones (radii 6 and 20 of the tests above among them); a
// kernel that is not exact stays with the doubles.
TEST(GaussianBlur, KernelsOfEveryRadiusFitTheIntegerLoops) {
  int seen[3] = {};
  for (double radius = 1; radius <= 300; radius += radius < 20 ? 0.05 : 0.75) {
    TGaussianKernel k;
    BuildGaussianKernel(k, radius, 255, 1);
    const int groups = blur_detail::IntegerTapGroups(k);
    ASSERT_GE(groups, 1) << radius;
    ++seen[groups];
  }
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
  const struct {
    double radius;
    int groups;
  } cases[] = {{1, 1}, {2, 1}, {2.5, 1}, {6, 2}, {20, 2}};
  for (const auto& c : cases) {
    TGaussianKernel k;
    BuildGaussianKernel(k, c.radius, 255, 1);
    EXPECT_EQ(blur_detail::IntegerTapGroups(k), c.groups) << c.radius;
  }
  TGaussianKernel fine;
  BuildGaussianKernel(fine, 3, 255, 1);
  fine[-fine.Size] = fine[fine.Size] = 1e-9f;
  EXPECT_EQ(blur_detail::IntegerTapGroups(fine), 0);
}

// With the weights in single precision, about half of the radii have
// weights adding up to just under 1; the sums over a flat area then
// truncate one level down per pass. The slack keeps every flat area flat.
TEST(GaussianBlur, FlatAreasStayFlatForEveryRadius) {
  std::vector<double> radii;
  for (int r = 1; r <= 100; ++r) radii.push_back(r);
  for (double r : {1.5, 2.7, 4.25, 13.3, 37.9, 99.5}) radii.push_back(r);
  for (double radius : radii) {
    // 86 colours whose channels cover every value 0..255.
    for (int v = 0; v < 86; ++v) {
      const TPixel24 colour{uint8_t(v), uint8_t(v + 85), uint8_t(v + 170)};
      TBitmap b = Filled(3, 2, colour);
      GaussianBlur(&b, WholeImageRect, radius);
      ASSERT_TRUE(SamePixels(b, Filled(3, 2, colour))) << "radius " << radius;
    }
    for (int v = 0; v <= 255; v += v < 245 ? 7 : 1) {
      TBitmap m = Filled(2, 3, Grey(v));
      GaussianBlurMask(&m, WholeImageRect, radius);
      ASSERT_TRUE(SamePixels(m, Filled(2, 3, Grey(v > 250 ? 255 : v)))) << "radius " << radius << " mask " << v;
    }
  }
}

// No kernel is shared between calls: blurs with different radii on two
// threads give what they give one after the other.
TEST(GaussianBlur, CallsWithDifferentRadiiMayRunAtTheSameTime) {
  ResetFilterProgress();
  FilterProgressState().Disabled = true;  // the protocol itself is for one thread
  const TBitmap src = RandomBitmap(90, 70, 40);
  const double radii[2] = {2.5, 7.5};
  TBitmap expected[2] = {src, src};
  for (int i = 0; i < 2; ++i) GaussianBlur(&expected[i], WholeImageRect, radii[i]);
  bool same[2] = {true, true};
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < 40; ++n) {
        TBitmap b = src;
        GaussianBlur(&b, WholeImageRect, radii[i]);
        same[i] = same[i] && SamePixels(b, expected[i]);
      }
    });
  for (std::thread& t : threads) t.join();
  ResetFilterProgress();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}

TEST(GaussianBlur, MaskReadsItsFirstByteAndLiftsValuesAbove250) {
  TBitmap m(4, 4, TPixelFormat::pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) SetPx(m, x, y, {uint8_t(x < 2 ? 251 : 254), 0, 77});
  GaussianBlurMask(&m, WholeImageRect, 1);
  EXPECT_TRUE(SamePixels(m, Filled(4, 4, Grey(255))));
}

TEST_F(BlurProgress, GaussianBelowRadiusOneDoesNothing) {
  TBitmap b = RandomBitmap(8, 6, 30);
  const TBitmap before = b;
  for (double r : {0.5, 0.0, -3.0, 0.9999, std::numeric_limits<double>::quiet_NaN()}) {
    GaussianBlur(&b, WholeImageRect, r);
    GaussianBlurMask(&b, WholeImageRect, r);
  }
  GaussianBlur(nullptr, WholeImageRect, 2);
  GaussianBlur(&b, TRect{3, 3, 3, 5}, 2);
  TBitmap other(8, 6, TPixelFormat::pf8bit);
  GaussianBlur(&other, WholeImageRect, 2);
  EXPECT_TRUE(SamePixels(b, before));
  EXPECT_TRUE(calls.empty());
  GaussianBlur(&b, TRect{1, 1, 6, 4}, 2);
  EXPECT_EQ(calls, (Begun{{0, 8}, {2, 0}}));  // width + height
}

// ImageMagick's Gaussian (sigma = Radius, edges repeated) within 2 levels on
// smooth content: the kernel's cut tails and the truncation of each pass
// account for the rest.
TEST(GaussianBlur, AgreesWithImageMagick) {
  if (!std::filesystem::exists("/usr/bin/convert"))
    GTEST_SKIP() << "ImageMagick /usr/bin/convert is not installed";
  const std::filesystem::path dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "gaussian";
  std::filesystem::create_directories(dir);
  TBitmap src(64, 48, TPixelFormat::pf24bit);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      SetPx(src, x, y,
            {uint8_t(4 * x), uint8_t(5 * y), uint8_t(128 + 100 * std::sin(x / 7.0) * std::cos(y / 5.0))});
  ASSERT_TRUE(WritePpm(dir / "in.ppm", src));
  for (double radius : {1.0, 2.5, 5.0}) {
    SCOPED_TRACE(radius);
    const std::filesystem::path out = dir / ("out" + std::to_string(int(radius * 10)) + ".ppm");
    const std::string cmd = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert '" + (dir / "in.ppm").string() +
                            "' -virtual-pixel edge -gaussian-blur 0x" + std::to_string(radius) +
                            " -depth 8 '" + out.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    TBitmap expected;
    ASSERT_TRUE(ReadPpm(out, expected));
    TBitmap b = src;
    GaussianBlur(&b, WholeImageRect, radius);
    int worst = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const TPixel24 p = Px(b, x, y), e = Px(expected, x, y);
        worst = std::max({worst, std::abs(p.B - e.B), std::abs(p.G - e.G), std::abs(p.R - e.R)});
      }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace
