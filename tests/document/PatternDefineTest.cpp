// The fill pattern taken from the active layer and its selection.
#include <gtest/gtest.h>

#include "SelMaskFixture.h"
#include "document/tools/Pattern.h"

using selmasktest::Grey;

namespace {

class DefinePattern : public selmasktest::SelMaskTest {
 protected:
  void TearDown() override {
    GlobalPattern().Clear();
    SelMaskTest::TearDown();
  }
};

}  // namespace

TEST_F(DefinePattern, TheSelectionAndTheLayerAlphaMakeThePatternMask) {
  // The upper layer (at (30, 20)) tells its own coordinates; its right half
  // is transparent.
  view->Document().SetCurrentLayerIndex(1);
  TBitmap& image = Layer(1).Image;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 120; ++x) test_bitmaps::SetPx(image, x, y, TPixel24{uint8_t(x), uint8_t(y), 7});
  Layer(1).Mask = test_bitmaps::MaskFrom(120, 100, [](int x, int) { return x < 60 ? 0 : 255; });

  Select(ssEllipse, TRect{40, 30, 130, 110});  // layer (10, 10, 100, 90)
  DefinePatternFromSelection();
  const TPattern32& p = GlobalPattern();
  ASSERT_EQ(p.Image.Width(), 90);
  ASSERT_EQ(p.Image.Height(), 80);
  EXPECT_EQ(test_bitmaps::Px(p.Image, 0, 0).B, 10);
  EXPECT_EQ(test_bitmaps::Px(p.Image, 5, 7).G, 17);
  ASSERT_EQ(p.Mask.Width(), 90);
  EXPECT_EQ(Grey(p.Mask, 20, 40), 0);    // inside the ellipse, opaque
  EXPECT_EQ(Grey(p.Mask, 70, 40), 255);  // inside, transparent layer
  EXPECT_EQ(Grey(p.Mask, 1, 1), 255);    // outside the ellipse

  // A plain rectangle: the layer's alpha there; without alpha no mask.
  Select(ssRect, TRect{40, 30, 130, 110});
  sel->SetShape(ssRect);
  DefinePatternFromSelection();
  ASSERT_EQ(p.Mask.Width(), 90);
  EXPECT_EQ(Grey(p.Mask, 1, 1), 0);
  EXPECT_EQ(Grey(p.Mask, 60, 1), 255);
  Layer(1).Mask = TBitmap();
  DefinePatternFromSelection();
  EXPECT_FALSE(p.IsEmpty());
  EXPECT_TRUE(p.IsMaskEmpty());
  // No selection: the whole layer.
  sel->Hide();
  DefinePatternFromSelection();
  EXPECT_EQ(p.Image.Width(), 120);
  EXPECT_EQ(p.Image.Height(), 100);
}
