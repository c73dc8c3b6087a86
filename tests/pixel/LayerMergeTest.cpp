/*
 * Checks how paint and whole bitmaps are merged into a layer whose optional mask holds
 * transparency, with 255 fully transparent and 0 opaque. The single-pixel test pins the arithmetic
 * with fixed cases. The first bitmap test then predicts its pixels with the same single-pixel
 * routines, so its result means something only while those cases hold. The remaining tests cover
 * opacity limits, masks that are too small, and a layer used as its own source.
 */
#include "pixel/LayerMerge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// One draw per pixel, as a grey.
TBitmap GreyNoise(int w, int h, uint32_t seed) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(b, x, y, Grey(uint8_t(rng())));
  return b;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  // Sizes are compared first because the loop reads both bitmaps with the bounds of the first.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!(Px(a, x, y) == Px(b, x, y))) return false;
  return true;
}

TEST(MergePixelIntoLayer, AlphaUnionAndColourShare) {
  const TPixel24 d{200, 100, 0}, c{0, 200, 255};
  // Expected colours go through BlendPixelWeight, so a case pins the weight and not the rounding
  // of the blend. Mask 127 means layer alpha 128; with paint 128 the union is 128 + 128 - 128 x
  // 128 / 255, about 192, and the paint's share is 128 x 255 / 192 = 170.
  auto weighted = [&](int w) {
    TPixel24 p = d;
    BlendPixelWeight(p, w, c);
    return p;
  };
  const struct {
    const char* Name;
    uint8_t Mask;
    int A;
    TPixel24 Pixel;
    uint8_t NewMask;
  } cases[] = {
      {"transparent pixel takes the paint", 255, 128, c, 127},
      {"half and half: alpha 192, weight 170", 127, 128, weighted(170), 63},
      {"full paint on a partly transparent pixel", 100, 255, c, 0},
      {"weight above 255 counts as 255", 100, 400, c, 0},
      {"opaque pixel blends by the weight", 0, 77, weighted(77), 0},
      {"no weight", 100, 0, d, 100},
      {"negative weight", 255, -40, d, 255},
  };
  for (const auto& k : cases) {
    TPixel24 p = d;
    uint8_t m = k.Mask;
    MergePixelIntoLayer(p, m, k.A, c);
    EXPECT_EQ(p, k.Pixel) << k.Name;
    EXPECT_EQ(int(m), int(k.NewMask)) << k.Name;
  }
}

TEST(MergeBitmapIntoLayer, PlacesClipsAndWeighs) {
  const TBitmap src = Noise(6, 5, 1), srcMask = GreyNoise(6, 5, 2);
  const TBitmap dst0 = Noise(9, 7, 3), dstMask0 = GreyNoise(9, 7, 4);
  // Source rect (1, 1, 8, 5) clips to (1, 1, 6, 5); placed at (-1, 3) and
  // limited to DstRect (0, 0, 9, 6): destination x 0..3, y 3..5.
  const TRect srcRect{1, 1, 8, 5}, dstRect{0, 0, 9, 6};
  // The corner of the source rectangle, (1, 1), lands on (X, Y), so source column 1 falls at -1
  // and is cut, and column 2 is the first one visible.
  const int X = -1, Y = 3, opacity = 60;
  for (const bool withSrcMask : {false, true})
    for (const bool withDstMask : {false, true}) {
      SCOPED_TRACE(testing::Message() << withSrcMask << withDstMask);
      TBitmap dst = dst0, dstMask = dstMask0;
      MergeBitmapIntoLayer(src, withSrcMask ? &srcMask : nullptr, srcRect, dst, withDstMask ? &dstMask : nullptr,
                           X, Y, dstRect, opacity);
      // The loop covers the whole destination, so a write outside the merged area fails as well.
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
          TPixel24 e = Px(dst0, x, y);
          uint8_t m = Px(dstMask0, x, y).B;
          if (x <= 3 && y >= 3 && y <= 5) {
            const int sx = x - X + 1, sy = y - Y + 1;
            // Opacity 60 gives 153. A source mask value of 100 then leaves 153 x 155 / 255 = 93.
            const int w0 = opacity * 255 / 100;
            const int w = withSrcMask ? w0 * (255 - Px(srcMask, sx, sy).B) / 255 : w0;
            if (withDstMask) MergePixelIntoLayer(e, m, w, Px(src, sx, sy));
            else BlendPixelWeight(e, w, Px(src, sx, sy));
          }
          EXPECT_EQ(Px(dst, x, y), e) << x << "," << y;
          EXPECT_EQ(Px(dstMask, x, y), Grey(m)) << x << "," << y;
        }
    }
}

TEST(MergeBitmapIntoLayer, OpacityAndRefusals) {
  const TBitmap src = Noise(4, 4, 5), dst0 = Noise(4, 4, 6);
  TBitmap dst = dst0;
  MergeBitmapIntoLayer(src, nullptr, WholeImageRect, dst, nullptr, 0, 0, WholeImageRect, 0);
  EXPECT_TRUE(SamePixels(dst, dst0));
  MergeBitmapIntoLayer(src, nullptr, WholeImageRect, dst, nullptr, 0, 0, WholeImageRect, 250);
  EXPECT_TRUE(SamePixels(dst, src));  // above 100 counts as 100: weight 255 copies

  // Masks that do not cover what would be read or written: nothing.
  const TBitmap smallMask = Filled(3, 4, Grey(0));
  TBitmap smallDstMask = Filled(4, 3, Grey(255));
  // The previous merge left dst equal to src, which would hide a wrongly accepted merge.
  dst = dst0;
  // The mask has no column 3. Its value 0 means full weight, so any pixel merged here would show.
  MergeBitmapIntoLayer(src, &smallMask, WholeImageRect, dst, nullptr, 0, 0, WholeImageRect, 100);
  EXPECT_TRUE(SamePixels(dst, dst0));
  // Here the destination mask lacks row 3; neither the layer nor the mask may be partly written.
  MergeBitmapIntoLayer(src, nullptr, WholeImageRect, dst, &smallDstMask, 0, 0, WholeImageRect, 100);
  EXPECT_TRUE(SamePixels(dst, dst0));
  EXPECT_TRUE(SamePixels(smallDstMask, Filled(4, 3, Grey(255))));
  // ... unless the part read lies inside it.
  MergeBitmapIntoLayer(src, &smallMask, {0, 0, 3, 4}, dst, nullptr, 0, 0, WholeImageRect, 100);
  EXPECT_EQ(Px(dst, 2, 3), Px(src, 2, 3));
  EXPECT_EQ(Px(dst, 3, 3), Px(dst0, 3, 3));
}

TEST(MergeBitmapIntoLayer, OverlappingMoveWithinOneLayer) {
  // Shifting a layer onto itself reads the layer as it was.
  const TBitmap layer0 = Noise(12, 9, 7), mask0 = GreyNoise(12, 9, 8);
  TBitmap layer = layer0, mask = mask0;
  // Source and destination are the same objects, so a plain in-place pass could read pixels it had
  // already changed. The expected result comes from separate copies.
  MergeBitmapIntoLayer(layer, &mask, WholeImageRect, layer, &mask, 2, 1, WholeImageRect, 70);
  TBitmap e = layer0, em = mask0;
  const TBitmap srcCopy = layer0, maskCopy = mask0;
  MergeBitmapIntoLayer(srcCopy, &maskCopy, WholeImageRect, e, &em, 2, 1, WholeImageRect, 70);
  EXPECT_TRUE(SamePixels(layer, e));
  EXPECT_TRUE(SamePixels(mask, em));
  // Without this check, a merge that did nothing in both calls would pass.
  EXPECT_FALSE(SamePixels(layer, layer0));
}

}  // namespace
