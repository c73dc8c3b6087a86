#include "pixel/Shadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

constexpr TColor kPaper = RGB(1, 2, 3);

TBitmap Filled(int w, int h, TColor c, TPixelFormat f = TPixelFormat::pf24bit) {
  TBitmap b(w, h, f);
  b.Canvas().Brush.Color = c;
  b.Canvas().FillRect(Rect(0, 0, w, h));
  return b;
}

// Per pixel, the strength a shade of white stands for (255 - 255 s div 100
// is one-to-one over 0..100), or -1 where the paper shows.
using Map = std::vector<std::vector<int>>;
Map StrengthMap(const TBitmap& b) {
  Map m(b.Height(), std::vector<int>(b.Width(), -1));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = b.GetPixelColor(x, y);
      if (c == kPaper) continue;
      m[y][x] = -2;  // not a shade of white
      for (int s = 0; s <= 100; ++s)
        if (c == RGB(255 - 255 * s / 100, 255 - 255 * s / 100, 255 - 255 * s / 100)) m[y][x] = s;
    }
  return m;
}

// The canvas shadow of an object on paper, as a strength map.
Map CanvasMap(int w, int h, TRect object, int size, int strength, bool soft) {
  TBitmap b = Filled(w, h, kPaper);
  DrawCanvasShadow(b.Canvas(), object, size, strength, clWhite, soft, false);
  return StrengthMap(b);
}

// Every byte of the bitmap shadow on a flat grey v is v - s v div 100
// within the noise band (s from the map), and exactly v where the map is -1.
void ExpectBitmapMatches(const Map& m, TRect object, int size, int strength, bool soft, int v) {
  const int h = static_cast<int>(m.size()), w = static_cast<int>(m[0].size());
  TBitmap b = Filled(w, h, RGB(v, v, v));
  SetRandSeed(1234);
  DropShadow24(b, object, size, strength, soft, false);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = b.ScanLine(y) + 3 * x;
      for (int k = 0; k < 3; ++k) {
        if (m[y][x] < 0) {
          ASSERT_EQ(p[k], v) << x << "," << y;
        } else {
          const int want = v - m[y][x] * v / 100;
          ASSERT_NEAR(p[k], want, 3) << x << "," << y << " strength " << m[y][x];
        }
      }
    }
}

}  // namespace

TEST(ShadowsTest, HardShadowBandsOfSize5) {
  // Columns Right..Right + 4 from row Top + 5 to Bottom - 1, and rows
  // Bottom..Bottom + 4 from column Left + 5 to Right + 4, clipped.
  const TRect objects[] = {Rect(2, 3, 10, 12), Rect(8, 9, 17, 18), Rect(-4, -6, 5, 4)};
  for (const TRect& o : objects) {
    const Map m = CanvasMap(20, 20, o, 5, 50, false);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool column = x >= o.Right && x <= o.Right + 4 && y >= o.Top + 5 && y < o.Bottom;
        const bool row = y >= o.Bottom && y <= o.Bottom + 4 && x >= o.Left + 5 && x <= o.Right + 4;
        EXPECT_EQ(m[y][x], column || row ? 50 : -1) << o.Left << ": " << x << "," << y;
      }
    ExpectBitmapMatches(m, o, 5, 50, false, 200);
  }
}

TEST(ShadowsTest, SoftRingsFadeOut) {
  // Object (0, 0, 20, 20), Size 4: rings at x = 20..23 down the right side
  // and y = 20..23 along the bottom.
  const struct { int strength; int rings[4]; } cases[] = {
      {50, {40, 30, 20, 10}}, {10, {8, 6, 4, 2}}, {4, {4, 4, 4, 4}}};
  for (const auto& c : cases) {
    const Map m = CanvasMap(30, 30, Rect(0, 0, 20, 20), 4, c.strength, true);
    for (int k = 0; k < 4; ++k) {
      const int s = c.rings[k];
      EXPECT_EQ(m[12][20 + k], s) << c.strength << " ring " << k;
      EXPECT_EQ(m[20 + k][12], s) << c.strength << " ring " << k;
      // The start of each ring fades in at 20, 40, 60, 80 %.
      for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m[4 + i][20 + k], s * (2 * i + 2) / 10);
        EXPECT_EQ(m[20 + k][4 + i], s * (2 * i + 2) / 10);
      }
      EXPECT_EQ(m[3][20 + k], -1);
      EXPECT_EQ(m[20 + k][3], -1);
    }
    EXPECT_EQ(m[12][24], -1);
    EXPECT_EQ(m[24][12], -1);
    ExpectBitmapMatches(m, Rect(0, 0, 20, 20), 4, c.strength, true, 200);
  }
}

TEST(ShadowsTest, SoftCornerFadesBothWays) {
  const Map m = CanvasMap(30, 30, Rect(0, 0, 20, 20), 4, 50, true);
  const int corner[4][4] = {{32, 24, 16, 8}, {24, 18, 12, 6}, {16, 12, 8, 4}, {8, 6, 4, 2}};
  for (int b = 0; b < 4; ++b)
    for (int a = 0; a < 4; ++a) EXPECT_EQ(m[20 + b][20 + a], corner[b][a]) << a << "," << b;
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(m[24][i], -1);
    EXPECT_EQ(m[i][24], -1);
  }
}

TEST(ShadowsTest, SizeAboveFourStartsWithFullRings) {
  // Size 6: two full-strength rings, without a fading corner, then four
  // fading ones.
  const Map m = CanvasMap(30, 30, Rect(0, 0, 20, 20), 6, 50, true);
  const int along[6] = {50, 50, 40, 30, 20, 10};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(m[12][20 + k], along[k]) << k;
    EXPECT_EQ(m[20 + k][12], along[k]) << k;
  }
  EXPECT_EQ(m[20][20], 50);  // the full rings run to their corners
  EXPECT_EQ(m[21][21], 50);
  EXPECT_EQ(m[21][20], 50);
  EXPECT_EQ(m[20][21], 50);
  EXPECT_EQ(m[22][22], 32);  // the first fading ring's corner at 80 %
  EXPECT_EQ(m[6][20], 10);   // rings start at Top + Size and fade in
  EXPECT_EQ(m[5][20], -1);
  ExpectBitmapMatches(m, Rect(0, 0, 20, 20), 6, 50, true, 200);
}

TEST(ShadowsTest, FullRingsNeverFadeOnLargeImages) {
  // A full ring has no fading corner wherever it lies, also past 9999
  // pixels. On a 1-bit canvas at strength 100 every full-ring pixel is black.
  TBitmap b = Filled(10020, 10020, clWhite, TPixelFormat::pf1bit);
  CanvasSoftShadow(b.Canvas(), Rect(9000, 9000, 10005, 10005), 6, 100, clWhite);
  for (int x = 9004; x <= 10005; ++x) ASSERT_EQ(b.GetPixelColor(x, 10005), clBlack) << x;
  for (int y = 9004; y < 10005; ++y) ASSERT_EQ(b.GetPixelColor(10005, y), clBlack) << y;
}

TEST(ShadowsTest, DropShadowGuards) {
  const struct { const char* name; TRect r; int size, strength; } cases[] = {
      {"right at the width", Rect(2, 2, 10, 5), 2, 50},
      {"bottom at the height", Rect(2, 2, 5, 10), 2, 50},
      {"empty", Rect(2, 2, 2, 5), 2, 50},
      {"size 0", Rect(2, 2, 5, 5), 0, 50},
      {"strength 0", Rect(2, 2, 5, 5), 2, 0},
      {"strength 101", Rect(2, 2, 5, 5), 2, 101},
  };
  for (const auto& c : cases)
    for (bool soft : {false, true}) {
      TBitmap b = Filled(10, 10, RGB(200, 200, 200));
      const TBitmap before = b;
      DropShadow24(b, c.r, c.size, c.strength, soft, false);
      for (int y = 0; y < 10; ++y)
        ASSERT_TRUE(std::equal(b.ScanLine(y), b.ScanLine(y) + 30, before.ScanLine(y))) << c.name;
    }
  // One pixel inside is enough.
  TBitmap b = Filled(10, 10, RGB(200, 200, 200));
  DropShadow24(b, Rect(2, 2, 9, 9), 2, 50, false, false);
  EXPECT_LT(GetRValue(b.GetPixelColor(9, 5)), 110);
}

TEST(ShadowsTest, DarkenBandNoiseAndClipping) {
  SetRandSeed(77);
  TBitmap b = Filled(40, 30, RGB(100, 100, 100));
  DarkenBand24(b, -5, -5, 45, 20, 50);  // clipped to the bitmap
  int lo = 255, hi = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 120; ++x) {
      lo = std::min<int>(lo, b.ScanLine(y)[x]);
      hi = std::max<int>(hi, b.ScanLine(y)[x]);
    }
  EXPECT_EQ(lo, 47);  // 50 - 3
  EXPECT_EQ(hi, 53);  // 50 + 3
  for (int y = 20; y < 30; ++y) EXPECT_EQ(b.GetPixelColor(7, y), RGB(100, 100, 100));

  // Strength 100 leaves 0..3; strength 0 on white stays clamped at 255 - 3..255.
  TBitmap w = Filled(20, 20, clWhite);
  DarkenBand24(w, 0, 0, 20, 10, 100);
  DarkenBand24(w, 0, 10, 20, 20, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      const int v = w.ScanLine(y)[x];
      if (y < 10) ASSERT_LE(v, 3);
      else ASSERT_GE(v, 252);
    }
}

TEST(ShadowsTest, CanvasShadesAndCorners) {
  EXPECT_EQ(CanvasMap(20, 20, Rect(0, 0, 10, 10), 3, 50, false)[5][11], 50);
  TBitmap b = Filled(20, 20, kPaper);
  DrawCanvasShadow(b.Canvas(), Rect(2, 2, 10, 10), 3, 50, clWhite, false, true);
  EXPECT_EQ(b.GetPixelColor(11, 6), RGB(128, 128, 128));  // 255 + 50 (0 - 255) div 100
  // The corner squares of side Size take the colour itself.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(b.GetPixelColor(10 + i, 2 + j), clWhite);
      EXPECT_EQ(b.GetPixelColor(2 + i, 10 + j), clWhite);
    }
  EXPECT_EQ(b.GetPixelColor(10, 5), RGB(128, 128, 128));
  TBitmap black = Filled(20, 20, kPaper);
  DrawCanvasShadow(black.Canvas(), Rect(2, 2, 10, 10), 3, 100, RGB(90, 160, 250), false, false);
  EXPECT_EQ(black.GetPixelColor(10, 12), clBlack);
  // The canvas clips: a shadow past every edge is harmless.
  TBitmap small = Filled(4, 4, kPaper);
  DrawCanvasShadow(small.Canvas(), Rect(0, 0, 4, 4), 1000, 60, clWhite, true, true);
  EXPECT_EQ(small.GetPixelColor(3, 3), kPaper);
  // Guards.
  for (int strength : {0, 101}) {
    TBitmap g = Filled(20, 20, kPaper);
    DrawCanvasShadow(g.Canvas(), Rect(2, 2, 10, 10), 3, strength, clWhite, false, true);
    EXPECT_EQ(g.GetPixelColor(11, 6), kPaper);
    EXPECT_EQ(g.GetPixelColor(10, 2), kPaper);
  }
}
