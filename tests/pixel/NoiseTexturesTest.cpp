#include "pixel/NoiseTextures.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/scanlines.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// Each pixel names its own position (blue = x, green = y), so a scattered
// pixel tells where it was taken from.
TBitmap Coordinates(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(b, x, y, {uint8_t(x), uint8_t(y), 0});
  return b;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(3 * a.Width())) != 0) return false;
  return true;
}

// Every pixel outside Rect equals the original's.
bool OutsideUnchanged(const TBitmap& before, const TBitmap& after, const TRect& r) {
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x)
      if (!r.Contains({x, y}) && !(Px(before, x, y) == Px(after, x, y))) return false;
  return true;
}

// Keeps the program-wide generator's state out of other tests.
class NoiseTexturesSeeded : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = RandSeed();
    SetRandSeed(20240611u);
  }
  void TearDown() override { SetRandSeed(saved_); }

 private:
  uint32_t saved_ = 0;
};

// --- Noise -------------------------------------------------------------------

TEST_F(NoiseTexturesSeeded, ColorNoiseSmallAmounts) {
  // Amount 1 draws Random(1) = 0 and subtracts 0: no change at all.
  const TBitmap source = RandomBitmap(40, 30, 5);
  TBitmap b = source;
  AddColorNoise24(b, 1, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, source));
  AddColorNoise24(b, 0, WholeImageRect);
  AddColorNoise24(b, -5, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, source));

  // Amount 2: Random(2) - 1, each byte moves by -1 or 0, both seen.
  TBitmap g = Filled(50, 40, Grey(100));
  AddColorNoise24(g, 2, WholeImageRect, false);
  int moved = 0, total = 0;
  for (int y = 0; y < 40; ++y)
    for (int i = 0; i < 150; ++i, ++total) {
      const int v = g.ScanLine(y)[i];
      ASSERT_TRUE(v == 99 || v == 100) << v;
      moved += v == 99;
    }
  EXPECT_NEAR(double(moved) / total, 0.5, 0.05);
}

struct TNoiseCase {
  const char* name;
  bool perPixel;  // AddGrayNoise24
  int amount;
};

class NoiseStatistics : public NoiseTexturesSeeded,
                        public ::testing::WithParamInterface<TNoiseCase> {};

// Random(A) - A div 2 spans -A div 2 .. A - 1 - A div 2 with mean
// (A - 1) / 2 - A div 2; grey noise moves the three bytes of a pixel
// together, colour noise each byte on its own.
TEST_P(NoiseStatistics, MeanRangeAndIndependence) {
  const TNoiseCase& c = GetParam();
  const int w = 200, h = 150;
  TBitmap b = Filled(w, h, Grey(128));
  const TRect r{0, 0, w, h};
  if (c.perPixel) AddGrayNoise24(b, c.amount, r, false);
  else AddColorNoise24(b, c.amount, r, false);
  const int lo = -(c.amount / 2), hi = c.amount - 1 - c.amount / 2;
  double sum = 0;
  int minD = INT_MAX, maxD = INT_MIN, equalTriples = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TPixel24 p = Px(b, x, y);
      for (int d : {p.B - 128, p.G - 128, p.R - 128}) {
        sum += d;
        minD = std::min(minD, d);
        maxD = std::max(maxD, d);
      }
      equalTriples += p.B == p.G && p.G == p.R;
    }
  const double n = 3.0 * w * h;
  EXPECT_EQ(minD, lo);
  EXPECT_EQ(maxD, hi);
  EXPECT_NEAR(sum / n, (c.amount - 1) / 2.0 - c.amount / 2, 0.15);
  if (c.perPixel) EXPECT_EQ(equalTriples, w * h);
  else EXPECT_LT(equalTriples, w * h / 10);
}

INSTANTIATE_TEST_SUITE_P(NoiseTextures, NoiseStatistics,
                         ::testing::Values(TNoiseCase{"ColorEven", false, 30},
                                           TNoiseCase{"ColorOdd", false, 7},
                                           TNoiseCase{"GreyEven", true, 30},
                                           TNoiseCase{"GreyOdd", true, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoiseTexturesSeeded, NoiseClampsAndStaysInsideTheRectangle) {
  // Near white a wrap-around would give small values; near black, large ones.
  for (bool perPixel : {false, true}) {
    const TBitmap source = [] {
      TBitmap s = Filled(30, 30, Grey(250));
      for (int y = 15; y < 30; ++y)
        for (int x = 0; x < 30; ++x) SetPx(s, x, y, Grey(4));
      return s;
    }();
    TBitmap b = source;
    const TRect r{3, 4, 25, 28};
    if (perPixel) AddGrayNoise24(b, 40, r, false);
    else AddColorNoise24(b, 40, r, false);
    EXPECT_TRUE(OutsideUnchanged(source, b, r));
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x) {
        const TPixel24 p = Px(b, x, y);
        if (y < 15) EXPECT_GE(std::min({p.B, p.G, p.R}), 230) << x << "," << y;
        else EXPECT_LE(std::max({p.B, p.G, p.R}), 23) << x << "," << y;
      }
  }
}

TEST_F(NoiseTexturesSeeded, NoiseIsRepeatableFromASeedAndReseedsByDefault) {
  const TBitmap source = Filled(64, 64, Grey(128));
  TBitmap a = source, b = source;
  SetRandSeed(77);
  AddColorNoise24(a, 50, WholeImageRect, false);
  SetRandSeed(77);
  AddColorNoise24(b, 50, WholeImageRect, false);
  EXPECT_TRUE(SamePixels(a, b));
  // The default reseeds from the clock: the seed set before has no effect.
  a = source, b = source;
  SetRandSeed(77);
  AddColorNoise24(a, 50, WholeImageRect);
  SetRandSeed(77);
  AddColorNoise24(b, 50, WholeImageRect);
  EXPECT_FALSE(SamePixels(a, b));
}

// --- Dithering ---------------------------------------------------------------

// The error of the one processed pixel (1, 0) of a 3 x 2 rectangle goes to
// (2, 0) x 7/16, (0, 1) x 3/16, (1, 1) x 5/16, (2, 1) x 1/16, truncated
// toward zero; only blue bytes are read and all three are written.
TEST(NoiseTexturesDither, ErrorGoesToTheFourNeighbours) {
  struct {
    int grey;
    int expected[2][3];
  } cases[] = {
      {100, {{100, 0, 143}, {118, 131, 106}}},   // e = 100: 43, 18, 31, 6
      {200, {{200, 255, 176}, {190, 183, 197}}}, // e = -55: -24, -10, -17, -3
      {128, {{128, 255, 73}, {105, 89, 121}}},   // e = -127: -55, -23, -39, -7 (-7.9)
  };
  for (const auto& c : cases) {
    // Green and red differ from blue to show that only blue is read.
    TBitmap b = Filled(5, 4, {uint8_t(c.grey), 7, 250});
    const TRect r{1, 1, 4, 3};
    DitherBlackWhite24(b, r);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const TPixel24 p = Px(b, r.Left + x, r.Top + y);
        if (x == 0 && y == 0) {
          EXPECT_EQ(p, (TPixel24{uint8_t(c.grey), 7, 250})) << "the first column is not processed";
        } else {
          EXPECT_EQ(p, Grey(c.expected[y][x])) << c.grey << " at " << x << "," << y;
        }
      }
    EXPECT_EQ(Px(b, 0, 0), (TPixel24{uint8_t(c.grey), 7, 250}));
    EXPECT_EQ(Px(b, 4, 3), (TPixel24{uint8_t(c.grey), 7, 250}));
  }
}

TEST(NoiseTexturesDither, EdgesKeepTheirValuesAndTheInteriorBecomesBlackOrWhite) {
  // Fewer than 2 rows, or 2 columns: nothing is processed at all.
  for (TRect r : {TRect{0, 0, 20, 1}, TRect{5, 0, 7, 20}}) {
    const TBitmap source = Filled(20, 20, Grey(90));
    TBitmap b = source;
    DitherBlackWhite24(b, r);
    EXPECT_TRUE(SamePixels(b, source));
  }
  // A flat grey of 64 turns about a quarter of the processed pixels white.
  const int w = 120, h = 100;
  TBitmap b = Filled(w, h, Grey(64));
  DitherBlackWhite24(b, WholeImageRect);
  int white = 0, processed = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TPixel24 p = Px(b, x, y);
      ASSERT_TRUE(p.B == p.G && p.G == p.R);
      if (x == 0 || x == w - 1 || y == h - 1) continue;  // only receive error
      ASSERT_TRUE(p.B == 0 || p.B == 255) << x << "," << y;
      white += p.B == 255;
      ++processed;
    }
  EXPECT_NEAR(double(white) / processed, 64.0 / 255, 0.01);
  // The last row only received error: grey values, not thresholded.
  bool greyInLastRow = false;
  for (int x = 0; x < w; ++x) greyInLastRow |= Px(b, x, h - 1).B != 0 && Px(b, x, h - 1).B != 255;
  EXPECT_TRUE(greyInLastRow);
}

// --- Mosaic ------------------------------------------------------------------

TEST(NoiseTexturesPixelate, BlocksAlignOnTheBitmapOrigin) {
  const TBitmap source = Coordinates(20, 12);
  TBitmap b = source;
  const TRect r{5, 2, 14, 12};
  PixelateRect24(b, 4, r);
  EXPECT_TRUE(OutsideUnchanged(source, b, r));
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const TPixel24 p = Px(b, x, y);
      EXPECT_EQ(p.B, x / 4 * 4) << x << "," << y;  // columns 5..7 read column 4
      EXPECT_EQ(p.G, y / 4 * 4) << x << "," << y;  // rows 2..3 read row 0
    }
}

TEST(NoiseTexturesPixelate, BlockSizes) {
  const TBitmap source = RandomBitmap(37, 23, 5);
  for (int n : {0, -3, 1}) {
    TBitmap b = source;
    PixelateRect24(b, n, WholeImageRect);
    EXPECT_TRUE(SamePixels(b, source)) << n;
  }
  TBitmap b = source;
  PixelateRect24(b, 1000, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, Filled(37, 23, Px(source, 0, 0))));
}

TEST(NoiseTexturesPixelate, LargeImageInBands) {
  // Tall enough to be split into row bands; blocks straddle the bands.
  const int w = 301, h = 700, n = 7;
  const TBitmap source = RandomBitmap(w, h, 5);
  TBitmap b = source;
  PixelateRect24(b, n, WholeImageRect);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(Px(b, x, y), Px(source, x / n * n, y / n * n)) << x << "," << y;
}

// --- Scatter -----------------------------------------------------------------

// Per mode, for pixels at least r from every edge (no clamping there), the
// offset to the source pixel is one the mode allows, and every dx the mode
// can draw shows up.
TEST_F(NoiseTexturesSeeded, ScatterOffsetsFollowTheMode) {
  const int r = 3;
  const auto within = [](int v, int rr) { return v >= -rr && v <= rr; };
  struct {
    int mode;
    std::function<bool(int, int)> allowed;
    int dxMin, dxMax;
  } modes[] = {
      {1, [&](int dx, int dy) { return within(dx, r) && dy == 0; }, -r, r},
      {2, [&](int dx, int dy) { return dx == 0 && within(dy, r); }, 0, 0},
      {3, [&](int dx, int dy) { return within(dx, r) && dy == -dx; }, -r, r},
      {4, [&](int dx, int dy) { return dx >= 0 && dx <= r && dy >= 0 && dy <= r; }, 0, r},
      {5, [&](int dx, int dy) { return within(dx, r) && dy == dx; }, -r, r},
      {0, [&](int dx, int dy) { return within(dx, r) && within(dy, r); }, -r, r},
      {9, [&](int dx, int dy) { return within(dx, r) && within(dy, r); }, -r, r},
  };
  for (const auto& m : modes) {
    const TBitmap source = Coordinates(80, 70);
    TBitmap b = source;
    const TRect rect{6, 5, 74, 66};
    ScatterPixels24(b, r, m.mode, rect, false);
    EXPECT_TRUE(OutsideUnchanged(source, b, rect)) << m.mode;
    std::set<int> dxs, dys;
    for (int y = rect.Top; y < rect.Bottom; ++y)
      for (int x = rect.Left; x < rect.Right; ++x) {
        const TPixel24 p = Px(b, x, y);
        // Sources never leave the rectangle.
        ASSERT_TRUE(rect.Contains({p.B, p.G})) << m.mode << " at " << x << "," << y;
        if (x - r < rect.Left || x + r >= rect.Right || y - r < rect.Top || y + r >= rect.Bottom)
          continue;
        const int dx = p.B - x, dy = p.G - y;
        ASSERT_TRUE(m.allowed(dx, dy)) << "mode " << m.mode << " at " << x << "," << y
                                       << ": offset " << dx << "," << dy;
        dxs.insert(dx);
        dys.insert(dy);
      }
    EXPECT_EQ(*dxs.begin(), m.dxMin) << m.mode;
    EXPECT_EQ(*dxs.rbegin(), m.dxMax) << m.mode;
    EXPECT_EQ(int(dxs.size()), m.dxMax - m.dxMin + 1) << m.mode;
    if (m.mode != 1) {
      EXPECT_GT(dys.size(), 1u) << m.mode;
    }
  }
}

TEST_F(NoiseTexturesSeeded, ScatterOffsetsAreUniform) {
  const int r = 2, w = 200, h = 200;
  TBitmap b = Coordinates(w, h);
  ScatterPixels24(b, r, 0, WholeImageRect, false);
  int counts[5][5] = {};
  int n = 0;
  for (int y = r; y < h - r; ++y)
    for (int x = r; x < w - r; ++x, ++n) {
      const TPixel24 p = Px(b, x, y);
      ++counts[p.G - y + r][p.B - x + r];
    }
  for (auto& row : counts)
    for (int c : row) EXPECT_NEAR(double(c) / n, 1.0 / 25, 0.006);
}

// Pixels are taken from unchanged values only, also on the last row, where
// the row below is the row being changed: a pixel read after it changed
// would carry an offset of up to 2r.
TEST_F(NoiseTexturesSeeded, ScatterReadsOnlyUnchangedPixels) {
  const int r = 2;
  for (TRect rect : {TRect{0, 0, 200, 1}, TRect{0, 0, 200, 3}, TRect{10, 40, 190, 60}}) {
    for (int mode : {0, 1, 2, 3, 4, 5}) {
      TBitmap b = Coordinates(200, 60);
      ScatterPixels24(b, r, mode, rect, false);
      for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) {
          const TPixel24 p = Px(b, x, y);
          ASSERT_LE(std::abs(p.B - x), r) << "mode " << mode << " at " << x << "," << y;
          ASSERT_LE(std::abs(p.G - y), r) << "mode " << mode << " at " << x << "," << y;
        }
    }
  }
}

TEST_F(NoiseTexturesSeeded, ScatterWithAHugeRadiusStaysInTheRectangle) {
  // Rows above the rectangle read as its top row: with a radius far above
  // the height most sources sit on the first or last row.
  for (int radius : {1000000, INT_MAX}) {
    TBitmap b = Coordinates(30, 20);
    const TRect rect{2, 3, 28, 17};
    ScatterPixels24(b, radius, 0, rect, false);
    int onEdgeRows = 0;
    for (int y = rect.Top; y < rect.Bottom; ++y)
      for (int x = rect.Left; x < rect.Right; ++x) {
        const TPixel24 p = Px(b, x, y);
        ASSERT_TRUE(rect.Contains({p.B, p.G}));
        onEdgeRows += p.G == rect.Top || p.G == rect.Bottom - 1;
      }
    EXPECT_GT(onEdgeRows, rect.Width() * rect.Height() * 9 / 10);
  }
}

namespace reference {

// The scatter as it was when it ran on one thread with a call per draw.
void Scatter(TBitmap& Bitmap, int Radius, int Mode, TRect Rect) {
  if (Radius <= 0 || !ClipRectToGraphic(Rect, Bitmap)) return;
  // 2r + 1 must fit the generator's range.
  const int r = std::min(Radius, (std::numeric_limits<int32_t>::max() - 1) / 2);
  const int n = 2 * r + 1;

  TScanLinesManager lines(Bitmap, Rect);
  const int top = lines.Top(), bottom = lines.Bottom();
  const int left = lines.Left(), right = lines.Right();
  // An offset of more than height - 1 rows up always lands above the
  // rectangle, on its top row. So the ring needs no more rows than the
  // rectangle has (a huge radius must not allocate radius x row bytes), and
  // such offsets read its oldest buffer, which then holds the top row.
  const int depth = std::min(r, bottom - top);
  lines.AllocRowBuffers(lines.ScanLine(top), depth + 1);

  for (int y = top; y <= bottom; ++y) {
    lines.PushRowBuffer(lines.ScanLine(y));
    TPixel24* out = lines.ScanLine(y);
    for (int x = left; x <= right; ++x) {
      int dx, dy;
      switch (Mode) {
        case 1: dx = Random(n) - r; dy = 0; break;
        case 2: dx = 0; dy = Random(n) - r; break;
        case 3: { const int h = Random(n); dx = h - r; dy = r - h; break; }
        case 4: dx = Random(r + 1); dy = Random(r + 1); break;
        case 5: { const int h = Random(n); dx = h - r; dy = h - r; break; }
        default: dx = Random(n) - r; dy = Random(n) - r; break;
      }
      // Rows at or above y come from the ring of unchanged rows; rows below
      // from the bitmap (not changed yet), clamped to the last row, except on
      // the last row itself, which is being changed and reads its saved copy.
      const TPixel24* src;
      if (dy <= 0) src = lines.RowBuffer(depth + std::max(dy, -depth));
      else if (y == bottom) src = lines.RowBuffer(depth);
      else src = lines.ScanLine(static_cast<int>(std::min<int64_t>(int64_t{y} + dy, bottom)));
      const int64_t sx = std::clamp<int64_t>(int64_t{x} + dx, left, right);
      out[x] = src[sx];
    }
  }
}

}  // namespace reference

// The scatter in bands with its draws inline gives the old bytes and leaves
// the generator where the old one did, for every mode, radii up to beyond
// the rectangle, rectangles cut by the bitmap and pictures tall enough for
// several bands.
TEST_F(NoiseTexturesSeeded, ScatterGivesTheOldBytesAndDraws) {
  std::mt19937 rng(71);
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int run = 0; run < 40; ++run) {
    SCOPED_TRACE(run);
    const int w = whole(1, 300), h = whole(1, 900);
    TBitmap ours(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPx(ours, x, y, {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    TBitmap theirs = ours;
    const int mode = whole(-1, 7);
    const int radius = run % 10 == 9 ? INT_MAX : whole(1, run % 4 ? 4 : 1200);
    const TRect rect = run % 3 ? TRect{0, 0, w, h}
                               : TRect{whole(-20, w / 2), whole(-20, h / 2), whole(w / 2, w + 20), whole(h / 2, h + 20)};
    const uint32_t seed = rng();
    SetRandSeed(seed);
    ScatterPixels24(ours, radius, mode, rect, false);
    const uint32_t after = RandSeed();
    SetRandSeed(seed);
    reference::Scatter(theirs, radius, mode, rect);
    EXPECT_EQ(after, RandSeed());
    ASSERT_TRUE(SamePixels(ours, theirs)) << "mode " << mode << " radius " << radius;
  }
}

// --- Emboss ------------------------------------------------------------------

TEST(NoiseTexturesEmboss, FlatAreaGivesHalfTheColour) {
  for (int direction = 0; direction <= 8; ++direction)
    for (int distance : {1, 3}) {
      TBitmap dst = Filled(12, 10, Grey(0));
      EmbossRect24(Filled(12, 10, Grey(200)), dst, direction, distance, RGB(128, 128, 128),
                   WholeImageRect);
      EXPECT_TRUE(SamePixels(dst, Filled(12, 10, Grey(64)))) << direction;
    }
  // Per channel: (v + c div 2 - v) = c div 2 for red 201, green 100, blue 7.
  TBitmap dst(6, 6);
  EmbossRect24(Filled(6, 6, Grey(90)), dst, 0, 1, RGB(201, 100, 7), WholeImageRect);
  EXPECT_EQ(Px(dst, 2, 2), (TPixel24{3, 50, 100}));
}

// One white pixel P on black: P becomes 255 + 64 (clamped), the pixel whose
// neighbour is P becomes 0 + 64 - 255 (clamped to 0), everything else 64.
TEST(NoiseTexturesEmboss, DirectionsNameTheNeighbour) {
  const int d = 2;
  const struct {
    int direction, dx, dy;
  } table[] = {{0, d, 0},  {1, d, -d}, {2, 0, -d}, {3, -d, d},
               {4, -d, 0}, {5, d, d},  {6, 0, d},  {7, -d, -d}, {-1, -d, -d}};
  for (const auto& t : table) {
    TBitmap src = Filled(11, 11, Grey(0));
    SetPx(src, 5, 5, Grey(255));
    TBitmap dst(11, 11);
    EmbossRect24(src, dst, t.direction, d, RGB(128, 128, 128), WholeImageRect);
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 11; ++x) {
        const int expected = x == 5 && y == 5 ? 255 : x == 5 - t.dx && y == 5 - t.dy ? 0 : 64;
        ASSERT_EQ(Px(dst, x, y), Grey(expected)) << "direction " << t.direction << " at " << x
                                                 << "," << y;
      }
  }
}

TEST(NoiseTexturesEmboss, NeighboursOutsideTheRectangleAreThePixelItself) {
  const TBitmap src = RandomBitmap(16, 12, 5);
  TBitmap dst = Filled(16, 12, Grey(1));
  const TRect r{3, 2, 13, 10};
  EmbossRect24(src, dst, 0, 4, RGB(100, 100, 100), r);
  EXPECT_TRUE(OutsideUnchanged(Filled(16, 12, Grey(1)), dst, r));
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const TPixel24 v = Px(src, x, y);
      if (x + 4 >= r.Right) {
        EXPECT_EQ(Px(dst, x, y), Grey(50)) << x;
      } else {
        const TPixel24 w = Px(src, x + 4, y);
        const auto ch = [](int a, int b) { return uint8_t(std::clamp(a + 50 - b, 0, 255)); };
        EXPECT_EQ(Px(dst, x, y), (TPixel24{ch(v.B, w.B), ch(v.G, w.G), ch(v.R, w.R)}));
      }
    }
}

TEST(NoiseTexturesEmboss, InPlaceEqualsFromACopyAndSizesMustMatch) {
  const TBitmap src = RandomBitmap(40, 300, 5);
  for (int direction : {0, 3, 5, 7}) {
    const TRect r{4, 3, 37, 290};
    TBitmap expected = src;
    EmbossRect24(src, expected, direction, 2, RGB(150, 150, 150), r);
    TBitmap b = src;
    EmbossRect24(b, b, direction, 2, RGB(150, 150, 150), r);
    EXPECT_TRUE(SamePixels(b, expected)) << direction;
  }
  TBitmap dst = Filled(40, 299, Grey(9));
  EmbossRect24(src, dst, 0, 1, clGray, WholeImageRect);
  EXPECT_TRUE(SamePixels(dst, Filled(40, 299, Grey(9))));
}

// --- Textures ----------------------------------------------------------------

TEST(NoiseTexturesBlackWhite, DarkensUnderDarkAndBrightensUnderLight) {
  const struct {
    TPixel24 texel;
    int percent, v, expected;
  } table[] = {
      {Grey(255), 50, 200, 255},   // 300 clamped
      {Grey(255), 50, 100, 150},   // multiplies by 1.5, not toward white
      {Grey(0), 50, 200, 100},
      {Grey(0), 50, 1, 1},         // 1 - 50 x 1 div 100 = 1 - 0
      {{5, 5, 5}, 50, 100, 50},    // sum 15: dark
      {{5, 5, 6}, 50, 100, 100},   // sum 16: stays
      {{250, 250, 249}, 50, 100, 100},  // sum 749: stays
      {{250, 250, 250}, 50, 100, 150},  // sum 750: light
      {Grey(255), 150, 100, 200},  // capped at 100
      {Grey(0), 150, 100, 0},
      {Grey(255), 0, 100, 100},    // nothing
  };
  for (const auto& t : table) {
    TBitmap dst = Filled(3, 3, Grey(t.v));
    ApplyBlackWhiteTexture(Filled(2, 2, t.texel), dst, WholeImageRect, t.percent);
    EXPECT_TRUE(SamePixels(dst, Filled(3, 3, Grey(t.expected))))
        << int(t.texel.B) << "," << int(t.texel.G) << "," << int(t.texel.R) << " at "
        << t.percent << "%: " << t.v << " -> " << int(Px(dst, 1, 1).B);
  }
}

TEST(NoiseTexturesBlackWhite, TilesFromTheClippedRectangle) {
  // A 2 x 2 checker of black and white: the image pixel at (x, y) is
  // darkened when (x - Left + y - Top) is even.
  TBitmap tex = Filled(2, 2, Grey(0));
  SetPx(tex, 1, 0, Grey(255));
  SetPx(tex, 0, 1, Grey(255));
  for (TRect r : {TRect{3, 1, 9, 6}, TRect{-5, -3, 4, 4}}) {
    TBitmap dst = Filled(10, 8, Grey(100));
    ApplyBlackWhiteTexture(tex, dst, r, 20);
    TRect c = r;
    ClipRectToGraphic(c, dst);
    EXPECT_TRUE(OutsideUnchanged(Filled(10, 8, Grey(100)), dst, c));
    for (int y = c.Top; y < c.Bottom; ++y)
      for (int x = c.Left; x < c.Right; ++x)
        EXPECT_EQ(Px(dst, x, y).B, (x - c.Left + y - c.Top) % 2 == 0 ? 80 : 120) << x << "," << y;
  }
  // The texture as its own destination reads its values from before the
  // call: (2, 0) reads texel (1, 0), white until (1, 0) was darkened.
  TBitmap self = Filled(4, 1, Grey(255));
  SetPx(self, 0, 0, Grey(0));
  ApplyBlackWhiteTexture(self, self, TRect{1, 0, 4, 1}, 100);
  EXPECT_EQ(Px(self, 1, 0), Grey(0));
  EXPECT_EQ(Px(self, 2, 0), Grey(255));
  EXPECT_EQ(Px(self, 3, 0), Grey(255));
}

// k = min(Strength, 100) x (t - 128) div 128 with t the texel's channel mean.
TEST(NoiseTexturesRelief, StrengthFromTheTextureGrey) {
  const struct {
    TPixel24 texel;
    int strength, v, expected;
  } table[] = {
      {Grey(129), 100, 100, 100},  // k = 0
      {Grey(130), 100, 100, 100},  // k = 1
      {Grey(131), 100, 100, 103},  // k = 2: 100 + 2 x 155 div 100
      {Grey(126), 100, 100, 100},  // k = -1 (truncated toward zero)
      {Grey(125), 100, 100, 98},   // k = -2
      {Grey(255), 100, 100, 253},  // k = 99
      {Grey(0), 100, 100, 0},      // k = -100
      {Grey(0), 300, 100, 0},      // capped
      {Grey(255), 300, 100, 253},  // capped (k = 297 would give white)
      {Grey(255), 50, 100, 175},   // k = 49: 100 + 75
      {{0, 0, 255}, 100, 90, 61},  // t = 85, k = -33: 90 - 29
      {{131, 131, 132}, 100, 0, 5},   // t = 131, k = 2: 0 + 510 div 100
      {Grey(255), 0, 100, 100},    // nothing
  };
  for (const auto& t : table) {
    TBitmap dst = Filled(3, 2, Grey(t.v));
    ApplyTextureRelief(Filled(1, 1, t.texel), dst, 0, 0, WholeImageRect, t.strength);
    EXPECT_TRUE(SamePixels(dst, Filled(3, 2, Grey(t.expected))))
        << int(t.texel.B) << "," << int(t.texel.R) << " strength " << t.strength << ": "
        << int(Px(dst, 0, 0).B);
  }
}

// A texture whose columns (rows) have greys that each give a different k,
// so the texture column read at every pixel can be told from the result.
TBitmap ReliefRamp(int w, int h, bool alongRows) {
  TBitmap t(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(t, x, y, Grey(255 - 20 * (alongRows ? y : x)));
  return t;
}
int ReliefOfTexel(int i) {  // image 0 under texel column i of ReliefRamp
  const int k = 100 * (255 - 20 * i - 128) / 128;
  return k >= 2 ? k * 255 / 100 : 0;
}

TEST(NoiseTexturesRelief, OriginPlacesTheTexture) {
  // Texel (0, 0) lies at (Left + OriginX, Top + OriginY) and repeats both
  // ways: column (x - Left - OriginX) mod W, taken non-negative.
  for (int origin : {0, 1, 4, -2, -7}) {
    TBitmap dst = Filled(12, 9, Grey(0));
    const TRect r{2, 1, 11, 9};
    ApplyTextureRelief(ReliefRamp(3, 1, false), dst, origin, 5, r, 100);
    TBitmap dstRows = Filled(12, 9, Grey(0));
    ApplyTextureRelief(ReliefRamp(1, 3, true), dstRows, 5, origin, r, 100);
    const auto texel = [&](int i) { return ((i - origin) % 3 + 3) % 3; };
    for (int i = 0; i < r.Width(); ++i)
      EXPECT_EQ(Px(dst, r.Left + i, 4).B, ReliefOfTexel(texel(i))) << origin << " column " << i;
    for (int j = 0; j < r.Height(); ++j)
      EXPECT_EQ(Px(dstRows, 4, r.Top + j).B, ReliefOfTexel(texel(j))) << origin << " row " << j;
    EXPECT_EQ(Px(dst, 1, 4).B, 0);
  }
}

TEST(NoiseTexturesRelief, ScaledTextureRoundsHalvesToEven) {
  // Scale 2: image column i reads texel Round(i / 2): 0 0 1 2 2 2 3 4 4 4.
  const int expected[] = {0, 0, 1, 2, 2, 2, 3, 4, 4, 4};
  TBitmap dst = Filled(10, 10, Grey(0));
  const TRect r{0, 0, 10, 10};
  ApplyTextureReliefScaled(ReliefRamp(5, 1, false), dst, r, 2.0, 100);
  TBitmap dstRows = Filled(10, 10, Grey(0));
  ApplyTextureReliefScaled(ReliefRamp(1, 5, true), dstRows, r, 2.0, 100);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Px(dst, i, 3).B, ReliefOfTexel(expected[i] % 5)) << i;
    EXPECT_EQ(Px(dstRows, 3, i).B, ReliefOfTexel(expected[i] % 5)) << i;
  }
  // Anchored at the rectangle's top-left; a scale below 1 skips texels and
  // wraps: Round(i / 0.5) mod 5 = 2i mod 5.
  TBitmap small = Filled(12, 3, Grey(0));
  ApplyTextureReliefScaled(ReliefRamp(5, 1, false), small, TRect{4, 0, 12, 3}, 0.5, 100);
  for (int x = 4; x < 12; ++x) EXPECT_EQ(Px(small, x, 1).B, ReliefOfTexel(2 * (x - 4) % 5)) << x;
  EXPECT_EQ(Px(small, 3, 1).B, 0);
  // A scale that is not a finite positive number does nothing.
  for (double s : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    TBitmap b = Filled(4, 4, Grey(0));
    ApplyTextureReliefScaled(Filled(2, 2, Grey(255)), b, WholeImageRect, s, 100);
    EXPECT_TRUE(SamePixels(b, Filled(4, 4, Grey(0)))) << s;
  }
  // A tiny scale reads texels far away without overflowing.
  TBitmap tiny = Filled(4, 4, Grey(0));
  ApplyTextureReliefScaled(ReliefRamp(5, 5, false), tiny, WholeImageRect, 1e-300, 100);
}

// --- Plasma clouds -----------------------------------------------------------

TEST_F(NoiseTexturesSeeded, PlasmaGridValues) {
  auto grid = std::make_unique<TPlasmaGrid>();
  for (int run = 0; run < 3; ++run) {
    BuildPlasmaGrid(*grid);
    std::set<int> distinct;
    double sum = 0;
    for (int gy = 0; gy < 256; ++gy)
      for (int gx = 0; gx < 256; ++gx) {
        const int m = grid->At(gx, gy);
        const bool corner = (gx == 0 || gx == 255) && (gy == 0 || gy == 255);
        if (corner) ASSERT_LE(m, 191);  // Random(192)
        else ASSERT_TRUE(m >= 1 && m <= 192) << gx << "," << gy << ": " << m;
        distinct.insert(m);
        sum += m;
      }
    EXPECT_GT(distinct.size(), 60u);
    // Clouds: neighbouring cells are close far more often than random values.
    int close = 0;
    for (int gy = 0; gy < 256; ++gy)
      for (int gx = 0; gx < 255; ++gx)
        close += std::abs(grid->At(gx, gy) - grid->At(gx + 1, gy)) <= 8;
    EXPECT_GT(close, 256 * 255 / 2);
  }
}

// With Color1 = (192, 192, 192) and Color2 = black a pixel shows m itself.
constexpr TColor kShowM = RGB(192, 192, 192);

TEST(NoiseTexturesPlasma, GridIsStretchedByTwoAndMirrored) {
  auto grid = std::make_unique<TPlasmaGrid>();
  for (int gy = 0; gy < 256; ++gy)
    for (int gx = 0; gx < 256; ++gx) grid->At(gx, gy) = uint8_t(gx);
  const int w = 1100;
  TBitmap b(w, 2);
  PaintPlasmaGrid24(b, *grid, kShowM, clBlack, WholeImageRect);
  const auto m = [&](int x) { return int(Px(b, x, 1).B); };
  // The index advances at even columns (0 gives 1), turns at 255 and at 0.
  const struct {
    int x, gx;
  } points[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {508, 255}, {509, 255}, {510, 254},
                {511, 254}, {1018, 0}, {1019, 0}, {1020, 1}};
  for (const auto& p : points) EXPECT_EQ(m(p.x), p.gx) << p.x;
  for (int j = 1; j <= 508; ++j) ASSERT_EQ(m(509 + j), m(508 - j)) << j;
  for (int x = 1; x < w; ++x) ASSERT_LE(std::abs(m(x) - m(x - 1)), 1) << x;
  EXPECT_EQ(Px(b, 7, 0), Px(b, 7, 1));

  // Rows the same way, by absolute row number: a first row that is odd uses
  // grid row 0, an even one grid row 1.
  for (int gy = 0; gy < 256; ++gy)
    for (int gx = 0; gx < 256; ++gx) grid->At(gx, gy) = uint8_t(gy);
  TBitmap t(3, 1030);
  PaintPlasmaGrid24(t, *grid, kShowM, clBlack, TRect{0, 1, 3, 1030});
  EXPECT_EQ(Px(t, 0, 1).B, 0);
  EXPECT_EQ(Px(t, 0, 2).B, 1);
  EXPECT_EQ(Px(t, 0, 3).B, 1);
  EXPECT_EQ(Px(t, 0, 510).B, 255);  // 254 even rows from row 2
  EXPECT_EQ(Px(t, 0, 512).B, 254);
  EXPECT_EQ(Px(t, 0, 1020).B, 0);
  EXPECT_EQ(Px(t, 0, 1022).B, 1);
  TBitmap even(3, 4);
  PaintPlasmaGrid24(even, *grid, kShowM, clBlack, TRect{0, 2, 3, 4});
  EXPECT_EQ(Px(even, 1, 2).B, 1);
  EXPECT_EQ(Px(even, 1, 3).B, 1);
}

TEST(NoiseTexturesPlasma, ColoursBetweenColor2AndColor1) {
  // c2 + m x (c1 - c2) div 192, truncated toward zero in both directions.
  const struct {
    int m;
    TColor c1, c2;
    TPixel24 expected;
  } table[] = {
      {192, RGB(10, 20, 30), RGB(200, 100, 0), {30, 20, 10}},
      {0, RGB(10, 20, 30), RGB(200, 100, 0), {0, 100, 200}},
      {96, clWhite, clBlack, Grey(127)},
      {96, clBlack, clWhite, Grey(128)},  // 255 - 127
      {1, clWhite, clBlack, Grey(1)},
      {1, clBlack, clWhite, Grey(254)},
  };
  for (const auto& t : table) {
    TPlasmaGrid grid;
    for (auto& row : grid.Cells) row.fill(uint8_t(t.m));
    TBitmap b(5, 5);
    PaintPlasmaGrid24(b, grid, t.c1, t.c2, TRect{1, 1, 4, 4});
    EXPECT_EQ(Px(b, 2, 2), t.expected) << t.m;
  }
}

TEST_F(NoiseTexturesSeeded, PlasmaCloudsFillTheRectangleOnly) {
  const TBitmap source = Filled(600, 40, Grey(3));
  TBitmap b = source;
  const TRect r{5, 3, 590, 37};
  PlasmaClouds24(b, RGB(200, 50, 0), RGB(0, 150, 255), r, false);
  EXPECT_TRUE(OutsideUnchanged(source, b, r));
  std::set<int> reds;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const TPixel24 p = Px(b, x, y);
      ASSERT_LE(p.R, 200);
      ASSERT_GE(p.G, 50);
      ASSERT_LE(p.G, 150);
      ASSERT_LE(p.B, 255);
      reds.insert(p.R);
    }
  EXPECT_GT(reds.size(), 20u);
}

// --- Every routine on tiny and edge-touching rectangles ----------------------

TEST_F(NoiseTexturesSeeded, TinyAndEdgeRectanglesAndOtherFormats) {
  const TBitmap texture = RandomBitmap(3, 2, 9);
  const std::vector<std::pair<const char*, std::function<void(TBitmap&, TRect)>>> routines = {
      {"colour noise", [](TBitmap& b, TRect r) { AddColorNoise24(b, 20, r, false); }},
      {"grey noise", [](TBitmap& b, TRect r) { AddGrayNoise24(b, 20, r, false); }},
      {"dither", [](TBitmap& b, TRect r) { DitherBlackWhite24(b, r); }},
      {"pixelate", [](TBitmap& b, TRect r) { PixelateRect24(b, 3, r); }},
      {"scatter", [](TBitmap& b, TRect r) { ScatterPixels24(b, 4, 0, r, false); }},
      {"scatter 4", [](TBitmap& b, TRect r) { ScatterPixels24(b, 4, 4, r, false); }},
      {"emboss", [](TBitmap& b, TRect r) {
         const TBitmap src = b;
         EmbossRect24(src, b, 7, 3, clGray, r);
         EmbossRect24(b, b, 5, 100, clGray, r);
       }},
      {"black-white", [&](TBitmap& b, TRect r) { ApplyBlackWhiteTexture(texture, b, r, 40); }},
      {"relief", [&](TBitmap& b, TRect r) { ApplyTextureRelief(texture, b, -99, 77, r, 80); }},
      {"relief scaled",
       [&](TBitmap& b, TRect r) { ApplyTextureReliefScaled(texture, b, r, 0.3, 80); }},
      {"clouds", [](TBitmap& b, TRect r) { PlasmaClouds24(b, clWhite, clNavy, r, false); }},
  };
  const TRect rects[] = {WholeImageRect,        TRect{-5, -5, 1, 1}, TRect{1, 1, 2, 2},
                         TRect{-3, 2, 100, 4},  TRect{5, 5, 3, 3},   TRect{0, 0, 0, 0},
                         TRect{50, 50, 60, 60}};
  for (const auto& [name, run] : routines) {
    for (int side : {1, 2, 7}) {
      for (const TRect& r : rects) {
        TBitmap b = RandomBitmap(side, side, 5);
        run(b, r);
        EXPECT_EQ(b.Width(), side);
      }
    }
    // Not a 24-bit bitmap: nothing happens.
    TBitmap grey8(6, 6, TPixelFormat::pf8bit);
    std::memset(grey8.Bits(), 77, size_t(grey8.ImageSize()));
    run(grey8, WholeImageRect);
    for (int64_t i = 0; i < grey8.ImageSize(); ++i) ASSERT_EQ(grey8.Bits()[i], 77) << name;
  }
  // Empty or non-24-bit textures and sources do nothing.
  TBitmap b = Filled(4, 4, Grey(100));
  const TBitmap empty;
  const TBitmap pal(4, 4, TPixelFormat::pf8bit);
  ApplyBlackWhiteTexture(empty, b, WholeImageRect, 50);
  ApplyTextureRelief(empty, b, 0, 0, WholeImageRect, 50);
  ApplyTextureReliefScaled(pal, b, WholeImageRect, 1.0, 50);
  EmbossRect24(pal, b, 0, 1, clGray, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, Filled(4, 4, Grey(100))));
}

}  // namespace
