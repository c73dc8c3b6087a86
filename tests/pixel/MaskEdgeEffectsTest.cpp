#include "pixel/MaskEdgeEffects.h"

#include <gtest/gtest.h>

#include "pixel/Blurs.h"
#include "pixel/GreyMask.h"
#include "pixel/NoiseTextures.h"
#include "pixel/RectUtils.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// A black disc with a ragged edge on white, touching nothing: every effect
// has stairs to soften and room to shrink.
TBitmap Disc() {
  return MaskFrom(64, 48, [](int x, int y) {
    const int dx = x - 30, dy = y - 22;
    const int r2 = 17 * 17 + ((x * 7 + y * 3) % 5) * 9;
    return dx * dx + dy * dy <= r2 ? 0 : 255;
  });
}

uint8_t V(const TBitmap& b, int x, int y) { return b.ScanLine(y)[3 * x]; }

}  // namespace

// Each effect is its routines in order on the whole mask; the diffusion's
// random draws repeat from the same seed.
TEST(MaskEdgeEffects, EachEffectIsItsRoutinesInOrder) {
  struct Case {
    int index;
    void (*reference)(TBitmap&);
  };
  const Case cases[] = {
      {0, [](TBitmap&) {}},
      {1, [](TBitmap& m) { GrowMask24(m, -1, WholeImageRect); AntialiasMaskStairs(m, WholeImageRect, 33); }},
      {2, [](TBitmap& m) { GrowMask24(m, -1, WholeImageRect); GaussianBlurMask(&m, WholeImageRect, 1.0); }},
      {3, [](TBitmap& m) { GrowMask24(m, -6, WholeImageRect); GaussianBlurMask(&m, WholeImageRect, 3.0); }},
      {4, [](TBitmap& m) {
         GrowMask24(m, -4, WholeImageRect);
         ScatterPixels24(m, 4, 0, WholeImageRect, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TBitmap expected = Disc();
    SetRandSeed(1234);
    c.reference(expected);
    TBitmap actual = Disc();
    SetRandSeed(1234);
    ApplyMaskEdgeEffect(actual, c.index, false);
    EXPECT_TRUE(SamePixels(actual, expected));
    TBitmap viaEnum = Disc();
    SetRandSeed(1234);
    ApplyMaskEdgeEffect(viaEnum, TMaskEdgeEffect(c.index), false);
    EXPECT_TRUE(SamePixels(viaEnum, expected));
  }
}

// What the user sees: the black area keeps its centre, its border recedes
// by the effect's width and (but for "Aucun") turns soft; an index outside
// the list leaves the mask alone.
TEST(MaskEdgeEffects, ShrinkTheBlackAreaAndSoftenItsBorder) {
  const TBitmap original = Disc();
  for (int index = 1; index <= 4; ++index) {
    SCOPED_TRACE(index);
    TBitmap m = Disc();
    SetRandSeed(7);
    ApplyMaskEdgeEffect(m, index, false);
    EXPECT_EQ(V(m, 30, 22), 0);    // the centre stays black
    EXPECT_EQ(V(m, 2, 2), 255);    // far outside stays white
    int black = 0, originalBlack = 0, grey = 0;
    for (int y = 0; y < m.Height(); ++y)
      for (int x = 0; x < m.Width(); ++x) {
        black += V(m, x, y) == 0;
        originalBlack += V(original, x, y) == 0;
        grey += V(m, x, y) != 0 && V(m, x, y) != 255;
        // nothing outside the colour's area becomes black
        if (V(original, x, y) == 255 && index != 4) EXPECT_NE(V(m, x, y), 0) << x << "," << y;
      }
    EXPECT_LT(black, originalBlack);
    if (index != 4) EXPECT_GT(grey, 0);  // diffusion scatters black and white only
  }
  for (int index : {-1, 5, 99}) {
    TBitmap m = Disc();
    ApplyMaskEdgeEffect(m, index, false);
    EXPECT_TRUE(SamePixels(m, original)) << index;
  }
}
