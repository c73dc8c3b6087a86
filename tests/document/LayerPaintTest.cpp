// The unit routines of layer painting: one layer by its kind, adjustments,
// and the drop shadow (rectangle, blur, grain, silhouette mask, drawing at
// any scale).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <set>

#include "document/model/LayerPaint.h"
#include "pixel/Blurs.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "pixel/TestBitmaps.h"

namespace {

using test_bitmaps::MaskFrom;
using test_bitmaps::Solid;

int M(const TBitmap& m, int x, int y) { return m.ScanLine(y)[3 * x]; }

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x)
      if (a.ScanLine(y)[x] != b.ScanLine(y)[x]) return false;
  return true;
}

TLayerShadow Flat(int dx, int dy, int opacity) {
  TLayerShadow s;
  s.Enabled = 1;
  s.DX = dx;
  s.DY = dy;
  s.Size = 0;
  s.Opacity = opacity;
  s.Colour = clBlack;
  return s;
}

}  // namespace

TEST(LayerPaint, PlainMemberFollowsMaskThenColourKeyThenOpacity) {
  const TBitmap image = Solid(2, 1, RGB(200, 0, 0));
  {
    SCOPED_TRACE("mask: weight (255 - m) x opacity div 100");
    TBitmap dst = Solid(2, 1, RGB(0, 0, 0));
    PaintLayerPlain(image, dst, 0, MaskFrom(2, 1, [](int x, int) { return x == 0 ? 0 : 255; }), 50, WholeImageRect, 0);
    EXPECT_EQ(dst.GetPixelColor(0, 0), RGB(200 * 127 / 255, 0, 0));
    EXPECT_EQ(dst.GetPixelColor(1, 0), RGB(0, 0, 0));
  }
  {
    SCOPED_TRACE("colour key: the transparent colour is left out");
    TBitmap keyed = image;
    keyed.SetPixelColor(1, 0, RGB(1, 2, 3));
    keyed.SetTransparentColor(RGB(1, 2, 3));
    keyed.SetTransparent(true);
    TBitmap dst = Solid(2, 1, RGB(9, 9, 9));
    PaintLayerPlain(keyed, dst, 0, TBitmap(), 100, WholeImageRect, 0);
    EXPECT_EQ(dst.GetPixelColor(0, 0), RGB(200, 0, 0));
    EXPECT_EQ(dst.GetPixelColor(1, 0), RGB(9, 9, 9));
  }
  {
    SCOPED_TRACE("plain: placed at (X, Y) and limited to Rect");
    TBitmap dst = Solid(4, 2, RGB(100, 100, 100));
    PaintLayerPlain(image, dst, 1, TBitmap(), 40, Rect(0, 0, 2, 2), 1);
    EXPECT_EQ(dst.GetPixelColor(1, 1), RGB(100 + 40 * 100 / 100, 100 - 40, 100 - 40));
    EXPECT_EQ(dst.GetPixelColor(2, 1), RGB(100, 100, 100));  // outside Rect
    EXPECT_EQ(dst.GetPixelColor(1, 0), RGB(100, 100, 100));
  }
}

TEST(LayerPaint, AdjustmentIsScaledByOpacity) {
  struct Case {
    const char* name;
    TLayerAdjustment adj;
    int opacity;
    std::function<void(TBitmap&)> expected;
  };
  auto adj = [](int b, int c, int s, int h, double g) {
    TLayerAdjustment a;
    a.Brightness = int16_t(b);
    a.Contrast = int16_t(c);
    a.Saturation = int16_t(s);
    a.Hue = int16_t(h);
    a.Gamma = g;
    return a;
  };
  const Case cases[] = {
      {"brightness 50 at 50 % is 25", adj(50, 0, 0, 0, 1.0), 50,
       [](TBitmap& b) { BrightnessRect24(b, 25, WholeImageRect); }},
      {"contrast -30 at 70 % is -21", adj(0, -30, 0, 0, 1.0), 70,
       [](TBitmap& b) { ContrastRect24(b, -21, WholeImageRect); }},
      {"gamma 1.5 at 50 % is 1.25", adj(0, 0, 0, 0, 1.5), 50,
       [](TBitmap& b) { GammaRect24(b, WholeImageRect, 1.25); }},
      {"all four in order, then gamma", adj(20, 10, -40, 90, 0.5), 50, [](TBitmap& b) {
         BrightnessRect24(b, 10, WholeImageRect);
         ContrastRect24(b, 5, WholeImageRect);
         SaturationRect24(b, -20, WholeImageRect);
         HueShiftRect24(b, 45, WholeImageRect);
         GammaRect24(b, WholeImageRect, 0.75);
       }},
  };
  const TBitmap source = Solid(3, 2, RGB(100, 150, 200));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap got = source, want = source;
    ApplyAdjustment(got, c.adj, c.opacity, WholeImageRect);
    c.expected(want);
    EXPECT_TRUE(SamePixels(got, want));
  }
  // Hand values: 100 + 25 x 155 div 100, and Trunc(255 x (v / 255)^(1 / 1.25)).
  TBitmap b = source;
  ApplyAdjustment(b, adj(50, 0, 0, 0, 1.0), 50, WholeImageRect);
  EXPECT_EQ(b.GetPixelColor(0, 0), RGB(138, 176, 213));
  b = source;
  ApplyAdjustment(b, adj(0, 0, 0, 0, 1.5), 50, WholeImageRect);
  EXPECT_EQ(b.GetPixelColor(0, 0), RGB(120, 166, 209));
  b = source;
  ApplyAdjustment(b, adj(0, 0, 0, 0, 1.0), 100, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, source)) << "gamma 1.0 changes nothing";
}

TEST(LayerPaint, AdjustmentKeepsToItsRectangle) {
  TBitmap b = Solid(4, 1, RGB(100, 100, 100));
  TLayerAdjustment a;
  a.Brightness = 100;
  ApplyAdjustment(b, a, 100, Rect(1, 0, 2, 1));
  EXPECT_EQ(b.GetPixelColor(0, 0), RGB(100, 100, 100));
  EXPECT_EQ(b.GetPixelColor(1, 0), RGB(255, 255, 255));
  EXPECT_EQ(b.GetPixelColor(2, 0), RGB(100, 100, 100));
}

TEST(LayerPaint, ColourLayerInvertPushesAway) {
  TBitmap b = Solid(2, 2, RGB(100, 150, 200));
  PaintColorLayer(b, RGB(120, 100, 0), 40, 0, true, WholeImageRect);
  // v - 40 x (c - v) div 100, clamped.
  EXPECT_EQ(b.GetPixelColor(1, 1), RGB(92, 170, 255));
  b = Solid(2, 2, RGB(100, 150, 200));
  PaintColorLayer(b, RGB(120, 100, 0), 40, 0, false, WholeImageRect);
  EXPECT_EQ(b.GetPixelColor(1, 1), RGB(108, 130, 120));
}

TEST(ShadowRect, GrowsBySizeThenMoves) {
  struct Case {
    TRect layer;
    int dx, dy, size;
    TRect expected;
  };
  const Case cases[] = {
      {Rect(10, 20, 30, 40), 7, 7, 6, Rect(11, 21, 43, 53)},
      {Rect(0, 0, 5, 5), -3, 2, 0, Rect(-3, 2, 2, 7)},
      {Rect(0, 0, 5, 5), 0, 0, -2, Rect(2, 2, 3, 3)},
      {Rect(0, 0, 5, 5), INT_MAX, INT_MIN, INT_MAX, Rect(0, INT_MIN, INT_MAX, 4)},  // saturated, no overflow
  };
  for (const Case& c : cases) {
    TLayerShadow s;
    s.DX = c.dx;
    s.DY = c.dy;
    s.Size = c.size;
    EXPECT_EQ(ShadowRect(c.layer, s), c.expected);
  }
}

TEST(ShadowBlur, SizeChoosesTheBlur) {
  const TBitmap source = MaskFrom(12, 12, [](int x, int y) { return (x > 3 && x < 8 && y > 3 && y < 8) ? 0 : 255; });
  struct Case {
    int size;
    std::function<void(TBitmap&)> expected;
  };
  const Case cases[] = {
      {0, [](TBitmap&) {}},
      {-3, [](TBitmap&) {}},
      {1, [](TBitmap& m) { Blur3x3(&m, WholeImageRect); }},
      {4, [](TBitmap& m) { GaussianBlurMask(&m, WholeImageRect, 2); }},
      {5, [](TBitmap& m) { GaussianBlurMask(&m, WholeImageRect, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TBitmap got = source, want = source;
    ShadowBlur(got, c.size, WholeImageRect);
    c.expected(want);
    EXPECT_TRUE(SamePixels(got, want));
  }
}

TEST(MaskGrain, IsAFixedUniformGrainThatLeavesTheGeneratorAlone) {
  const TBitmap source = MaskFrom(64, 64, [](int x, int) { return x < 8 ? 255 : 128; });
  SetRandSeed(12345);
  TBitmap a = source, b = source;
  MaskGrain(a, 133, WholeImageRect);
  MaskGrain(b, 133, WholeImageRect);
  EXPECT_EQ(RandSeed(), 12345u) << "the program's generator is not drawn from or re-seeded";
  EXPECT_TRUE(SamePixels(a, b)) << "every call gives the same grain";

  std::set<int> seen;
  int64_t sum = 0, count = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int v = M(a, x, y);
      EXPECT_EQ(a.ScanLine(y)[3 * x + 1], v);
      EXPECT_EQ(a.ScanLine(y)[3 * x + 2], v);
      if (x < 8) {
        ASSERT_EQ(v, 255) << "fully transparent pixels get no grain";
        continue;
      }
      ASSERT_GE(v, 128 - 66);
      ASSERT_LE(v, 128 + 66);
      seen.insert(v);
      sum += v - 128;
      ++count;
    }
  // 3584 draws from the 133 values -66..66: every value shows, and the mean
  // stays near 0 (its standard error is about 0.65).
  EXPECT_EQ(seen.size(), 133u);
  EXPECT_LT(std::abs(double(sum) / double(count)), 3.0);

  // Limited to Rect; Amount 0 or below does nothing.
  TBitmap c = source;
  MaskGrain(c, 133, Rect(8, 0, 9, 1));
  EXPECT_EQ(M(c, 8, 0), M(a, 8, 0));
  EXPECT_EQ(M(c, 9, 0), 128);
  TBitmap d = source;
  MaskGrain(d, 0, WholeImageRect);
  MaskGrain(d, -5, WholeImageRect);
  EXPECT_TRUE(SamePixels(d, source));
}

TEST(BuildShadowMask, SilhouetteAtSizeWithTheLayerKnockedOut) {
  // A 4 x 2 layer: left half opaque, right half half-transparent.
  const TBitmap layerMask = MaskFrom(4, 2, [](int x, int) { return x < 2 ? 0 : 128; });
  TLayerShadow s = Flat(2, 1, 80);
  TBitmap shadow;
  BuildShadowMask(layerMask, shadow, 4, 2, s);  // Size 0: the layer's own size
  ASSERT_EQ(shadow.Width(), 4);
  ASSERT_EQ(shadow.Height(), 2);
  // Silhouette = the layer mask; the layer lies at (-2, -1) of the shadow,
  // so its row 1, columns 2 and 3 (l = 128) cover shadow row 0, columns 0
  // and 1. The knock-out brightens by the layer's alpha:
  // t + (255 - l) x (255 - t) div 255 = 0 + 127.
  const int expected[2][4] = {{127, 127, 128, 128}, {0, 0, 128, 128}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(M(shadow, x, y), expected[y][x]) << x << "," << y;

  // Size 3 puts the silhouette at (3, 3) of a mask 2 x 3 larger.
  s.Size = 3;
  s.DX = s.DY = 0;
  BuildShadowMask(MaskFrom(4, 2, [](int, int) { return 0; }), shadow, 10, 8, s);
  EXPECT_EQ(shadow.Width(), 10);
  EXPECT_EQ(M(shadow, 3, 3), 255) << "knocked out under the opaque layer";
  EXPECT_LT(M(shadow, 2, 3), 255) << "the blurred edge shows around it";
  EXPECT_EQ(M(shadow, 0, 0), 255);
}

TEST(BuildShadowMask, EmptyLayerMaskIsAnOpaqueSilhouette) {
  // A mask-less 3 x 2 layer casts the shadow of its whole rectangle.
  TLayerShadow s = Flat(1, 0, 80);
  TBitmap shadow, explicitMask;
  BuildShadowMask(TBitmap(), shadow, 3, 2, s);
  BuildShadowMask(MaskFrom(3, 2, [](int, int) { return 0; }), explicitMask, 3, 2, s);
  EXPECT_TRUE(SamePixels(shadow, explicitMask));
  // Column 0 lies under the layer (knocked out), columns 1 and 2 are shadow.
  EXPECT_EQ(M(shadow, 0, 0), 255);
  EXPECT_EQ(M(shadow, 1, 0), 255);
  EXPECT_EQ(M(shadow, 2, 1), 0);

  // The same with a blur and grain.
  s.Size = 4;
  s.Diffusion = 1;
  BuildShadowMask(TBitmap(), shadow, 3 + 8, 2 + 8, s);
  BuildShadowMask(MaskFrom(3, 2, [](int, int) { return 0; }), explicitMask, 3 + 8, 2 + 8, s);
  EXPECT_TRUE(SamePixels(shadow, explicitMask));
}

TEST(PaintShadowThroughMask, WeighsTheShadowByTheLayerTransparency) {
  // T (2 x 1): 0 and 100. The layer covers column 1 only, its mask 51 there.
  const TBitmap t = MaskFrom(2, 1, [](int x, int) { return x == 0 ? 0 : 100; });
  const TBitmap layerMask = MaskFrom(1, 1, [](int, int) { return 51; });
  TBitmap dst = Solid(2, 1, RGB(200, 200, 200));
  PaintShadowThroughMask(t, dst, layerMask, 40, clBlack, WholeImageRect, Rect(0, 0, 2, 1), Rect(1, 0, 2, 1));
  // Outside the layer: e = 255, weight 40. Inside: e = 51 x 155 div 255 = 31,
  // weight 40 x 31 div 255 = 4.
  EXPECT_EQ(dst.GetPixelColor(0, 0), RGB(200 - 80, 200 - 80, 200 - 80));
  EXPECT_EQ(dst.GetPixelColor(1, 0), RGB(200 - 8, 200 - 8, 200 - 8));

  // An empty layer mask hides the shadow under the whole layer.
  dst = Solid(2, 1, RGB(200, 200, 200));
  PaintShadowThroughMask(t, dst, TBitmap(), 40, clBlack, WholeImageRect, Rect(0, 0, 2, 1), Rect(1, 0, 2, 1));
  EXPECT_EQ(dst.GetPixelColor(1, 0), RGB(200, 200, 200));

  // T shown twice as large: nearest neighbour.
  dst = Solid(4, 1, RGB(200, 200, 200));
  PaintShadowThroughMask(t, dst, TBitmap(), 100, RGB(0, 0, 100), WholeImageRect, Rect(0, 0, 4, 1), TRect{});
  EXPECT_EQ(dst.GetPixelColor(1, 0), RGB(0, 0, 100));
  // t = 100: weight 100 x 155 div 255 = 60.
  EXPECT_EQ(dst.GetPixelColor(2, 0), RGB(80, 80, 140));
}

TEST(DrawShadowScaled, ZoomedOutBuildsTheShadowAtDisplayScale) {
  // An 8 x 8 mask-less layer at the origin with a flat shadow moved by
  // (4, 4), shown at half size: the layer covers (0, 0, 4, 4) of the buffer
  // and its shadow (2, 2, 6, 6), all of it but the layer's own corner.
  TBitmap dst = Solid(8, 8, clWhite);
  const TLayerShadow s = Flat(4, 4, 100);
  DrawShadowScaled(TBitmap(), dst, Rect(0, 0, 8, 8), s, 100, Rect(0, 0, 8, 8), Rect(0, 0, 16, 16),
                   Rect(2, 2, 6, 6), Rect(4, 4, 12, 12), Rect(0, 0, 4, 4));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inShadow = x >= 2 && x < 6 && y >= 2 && y < 6;
      const bool underLayer = x < 4 && y < 4;
      EXPECT_EQ(dst.GetPixelColor(x, y), inShadow && !underLayer ? clBlack : clWhite) << x << "," << y;
    }
}

TEST(DrawShadowScaled, ZoomedInIsTheScaleOnePicturePixelDoubled) {
  const TBitmap layerMask = MaskFrom(3, 3, [](int x, int y) { return (x + 2 * y) * 30; });
  const TLayerShadow s = Flat(1, 2, 70);
  // Scale 1: layer at (1, 1), shadow at (2, 3, 5, 6).
  TBitmap one = Solid(7, 7, RGB(10, 200, 90));
  DrawShadowScaled(layerMask, one, Rect(1, 1, 4, 4), s, 90, Rect(0, 0, 7, 7), Rect(0, 0, 7, 7), Rect(2, 3, 5, 6),
                   Rect(2, 3, 5, 6), Rect(1, 1, 4, 4));
  TBitmap two = Solid(14, 14, RGB(10, 200, 90));
  DrawShadowScaled(layerMask, two, Rect(1, 1, 4, 4), s, 90, Rect(0, 0, 14, 14), Rect(0, 0, 7, 7),
                   Rect(4, 6, 10, 12), Rect(2, 3, 5, 6), Rect(2, 2, 8, 8));
  bool changed = false;
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) {
      ASSERT_EQ(two.GetPixelColor(x, y), one.GetPixelColor(x / 2, y / 2)) << x << "," << y;
      changed |= one.GetPixelColor(x / 2, y / 2) != RGB(10, 200, 90);
    }
  EXPECT_TRUE(changed);
}

TEST(DrawShadowScaled, PartialRepaintsMatchTheWholeShadow) {
  // A soft, grainy shadow: every repainted rectangle must show the pixels
  // the whole shadow has there, or repaints leave seams and flicker. The
  // work area reaches Size beyond the clip, so the rectangle's pixels far
  // enough from its edges are those of the whole shadow.
  TLayerShadow s = Flat(3, 3, 100);
  s.Size = 1;  // a 3 x 3 mean: it reaches one pixel, as far as the work area grows
  s.Diffusion = 1;
  const TBitmap layerMask = MaskFrom(10, 10, [](int x, int y) { return (x * y) % 3 == 0 ? 0 : 200; });
  const TRect layer = Rect(4, 4, 14, 14), shadow = ShadowRect(layer, s);
  TBitmap whole = Solid(24, 24, clWhite);
  DrawShadowScaled(layerMask, whole, layer, s, 100, Rect(0, 0, 24, 24), Rect(0, 0, 24, 24), shadow, shadow, layer);
  TBitmap part = Solid(24, 24, clWhite);
  const TRect clip = Rect(9, 8, 15, 13);
  DrawShadowScaled(layerMask, part, layer, s, 100, clip, clip, shadow, shadow, layer);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      ASSERT_EQ(part.GetPixelColor(x, y), clip.Contains({x, y}) ? whole.GetPixelColor(x, y) : clWhite)
          << x << "," << y;
}

TEST(DrawShadowScaled, ScaleOneMatchesTheBuiltShadowMask) {
  // The screen (drawn directly) and a save or copy (the shadow layer of
  // BuildShadowMask) must show the same grain. Outside the layer the drawn
  // shadow at 100 % is exactly 255 - t of the built mask. Size 250 blurs
  // further than the Gaussian reaches (100 taps): the part of the shadow a
  // repaint builds stops there and still gives the same pixels.
  for (int size : {4, 250}) {
    SCOPED_TRACE(size);
    TLayerShadow s = Flat(5, 4, 100);
    s.Size = size;
    s.Diffusion = 1;
    const int side = size < 10 ? 6 : 300;
    const TBitmap layerMask = MaskFrom(side, side, [](int x, int) { return x % 7 * 40; });
    const TRect layer = Rect(0, 0, side, side), shadow = ShadowRect(layer, s);
    TBitmap built;
    BuildShadowMask(layerMask, built, shadow.Width(), shadow.Height(), s);
    TBitmap drawn = Solid(shadow.Right, shadow.Bottom, clWhite);
    DrawShadowScaled(layerMask, drawn, layer, s, 100, GraphicRect(drawn), GraphicRect(drawn), shadow, shadow, layer);
    int grainy = 0;
    for (int y = std::max(0, shadow.Top); y < shadow.Bottom; ++y)
      for (int x = std::max(0, shadow.Left); x < shadow.Right; ++x) {
        if (layer.Contains({x, y})) continue;
        const int t = M(built, x - shadow.Left, y - shadow.Top);
        const int w = 100 * (255 - t) / 255;
        const int v = 255 + w * (0 - 255) / 100;
        ASSERT_EQ(drawn.GetPixelColor(x, y), RGB(v, v, v)) << x << "," << y;
        grainy += t != 255 && t != 0;
      }
    EXPECT_GT(grainy, 20);
  }
}

TEST(DrawShadowScaled, AbsurdSizesFromAFileDrawWithoutHugeBuffers) {
  // Only the repainted part is built, and no further than the blur reaches.
  TLayerShadow s = Flat(INT_MAX, -7, 100);
  s.Size = 1000000000;
  TBitmap dst = Solid(16, 16, clWhite);
  const TRect layer = Rect(2, 2, 10, 10), shadow = ShadowRect(layer, s);
  EXPECT_NO_THROW(DrawShadowScaled(TBitmap(), dst, layer, s, 100, GraphicRect(dst), GraphicRect(dst), shadow, shadow,
                                   layer));
  s.DX = 3;
  EXPECT_NO_THROW(DrawShadowScaled(TBitmap(), dst, layer, s, 100, GraphicRect(dst), GraphicRect(dst), shadow, shadow,
                                   layer));
}

TEST(DrawShadowScaled, NothingForEmptyRectanglesOrOpacityZero) {
  const TLayerShadow s = Flat(1, 1, 100);
  const TBitmap before = Solid(6, 6, clWhite);
  TBitmap dst = before;
  const TRect r = Rect(0, 0, 3, 3), sr = Rect(1, 1, 4, 4);
  DrawShadowScaled(TBitmap(), dst, r, s, 0, GraphicRect(dst), GraphicRect(dst), sr, sr, r);
  DrawShadowScaled(TBitmap(), dst, r, s, 100, Rect(10, 10, 20, 20), GraphicRect(dst), sr, sr, r);
  DrawShadowScaled(TBitmap(), dst, r, s, 100, GraphicRect(dst), GraphicRect(dst), sr, sr, TRect{});
  DrawShadowScaled(TBitmap(), dst, r, s, 100, GraphicRect(dst), GraphicRect(dst), TRect{}, sr, r);
  EXPECT_TRUE(SamePixels(dst, before));
}
