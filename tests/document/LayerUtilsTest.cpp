// Image-and-mask geometry, mask tests and the colour-bleeding routines.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>

#include "controls/MyMsgDlg.h"
#include "document/model/LayerUtils.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/core/Random.h"

namespace {

TPixel24 Px(const TBitmap& b, int x, int y) {
  return reinterpret_cast<const TPixel24*>(b.ScanLine(y))[x];
}
void SetPx(TBitmap& b, int x, int y, TPixel24 p) { reinterpret_cast<TPixel24*>(b.ScanLine(y))[x] = p; }
void SetMaskValue(TBitmap& m, int x, int y, uint8_t v) { SetPx(m, x, y, {v, v, v}); }

TBitmap Filled(int w, int h, TColor c) {
  TBitmap b;
  NewBitmap24(b, w, h, c);
  return b;
}

TBitmap PatternImage(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(b, x, y, {uint8_t(x), uint8_t(y), 200});
  return b;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!(Px(a, x, y) == Px(b, x, y))) return false;
  return true;
}

class LayerUtilsTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetFilterProgress(); }
};

TEST_F(LayerUtilsTest, EdgeBleedRadius) {
  struct Case {
    int mw, mh, w, h, expected;
  };
  const Case cases[] = {
      {100, 100, 100, 100, 0},  // no change
      {1000, 1000, 10, 10, 77}, // strong reduction: capped
      {100, 100, 50, 50, 2},
      {100, 100, 200, 300, 2},  // enlarging both ways
      {100, 100, 300, 100, 3},  // width alone
      {300, 100, 100, 100, 3},  // an exact inverse, not 3.0000000000000004
      {100, 100, 150, 50, 2},
      {100, 100, 101, 99, 2},   // 100 / 99 rounded up
      {100, 100, 0, 100, 77},   // a side of 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mw << "x" << c.mh << " -> " << c.w << "x" << c.h);
    EXPECT_EQ(EdgeBleedRadius(c.w, c.h, TBitmap(c.mw, c.mh)), c.expected);
  }
  EXPECT_EQ(EdgeBleedRadius(10, 10, TBitmap()), 0);
}

TEST_F(LayerUtilsTest, FlipOrRotateCodes) {
  struct Case {
    int code;
    int w, h;
    TPoint (*from)(int x, int y);  // source pixel of (x, y) in the 3 x 2 source
  };
  const Case cases[] = {
      {0, 3, 2, [](int x, int y) { return TPoint{x, 1 - y}; }},
      {1, 3, 2, [](int x, int y) { return TPoint{2 - x, y}; }},
      {2, 2, 3, [](int x, int y) { return TPoint{y, 1 - x}; }},
      {3, 2, 3, [](int x, int y) { return TPoint{2 - y, x}; }},
      {4, 3, 2, [](int x, int y) { return TPoint{2 - x, 1 - y}; }},
      {5, 3, 2, [](int x, int y) { return TPoint{x, y}; }},
      {-1, 3, 2, [](int x, int y) { return TPoint{x, y}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TBitmap b = PatternImage(3, 2);
    FlipOrRotate(&b, c.code);
    ASSERT_EQ(b.Width(), c.w);
    ASSERT_EQ(b.Height(), c.h);
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        const TPoint s = c.from(x, y);
        EXPECT_EQ(Px(b, x, y), (TPixel24{uint8_t(s.X), uint8_t(s.Y), 200}));
      }
  }
  TBitmap empty;
  FlipOrRotate(&empty, 2);
  EXPECT_TRUE(empty.Empty());
  FlipOrRotate(nullptr, 1);
}

TEST_F(LayerUtilsTest, ExpandBitmapPutsTheOldContentOnWhite) {
  TBitmap b = Filled(10, 10, clRed);
  ExpandBitmap(&b, 20, 20, 5, 5);
  ASSERT_EQ(b.Width(), 20);
  ASSERT_EQ(b.Height(), 20);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
      ASSERT_EQ(Px(b, x, y), inside ? (TPixel24{0, 0, 255}) : (TPixel24{255, 255, 255})) << x << "," << y;
    }

  // Nothing for nil, an empty bitmap or a side below 1.
  ExpandBitmap(nullptr, 5, 5, 0, 0);
  TBitmap empty;
  ExpandBitmap(&empty, 5, 5, 0, 0);
  EXPECT_TRUE(empty.Empty());
  TBitmap small = Filled(3, 3, clRed);
  ExpandBitmap(&small, 0, 5, 0, 0);
  EXPECT_EQ(small.Width(), 3);
}

TEST_F(LayerUtilsTest, MaskTests) {
  TBitmap mask = Filled(3, 2, clBlack);
  EXPECT_TRUE(IsMaskOpaque(mask));
  EXPECT_TRUE(IsMaskOpaque(TBitmap()));
  SetMaskValue(mask, 2, 1, 255);
  SetMaskValue(mask, 1, 1, 1);
  EXPECT_FALSE(IsMaskOpaque(mask));
  EXPECT_TRUE(IsMaskTransparentAt(mask, 2, 1));
  EXPECT_FALSE(IsMaskTransparentAt(mask, 1, 1));
  EXPECT_FALSE(IsMaskTransparentAt(mask, 3, 1));
  EXPECT_FALSE(IsMaskTransparentAt(mask, -1, 0));
  EXPECT_FALSE(IsMaskTransparentAt(TBitmap(), 0, 0));
  EXPECT_EQ(MaskValueAt(mask, 1, 1), 1);
  EXPECT_EQ(MaskValueAt(mask, 5, 5), 255);

  TBitmap image = PatternImage(3, 2);
  WhitenTransparentPixels(image, mask);
  EXPECT_EQ(Px(image, 2, 1), (TPixel24{255, 255, 255}));
  EXPECT_EQ(Px(image, 1, 1), (TPixel24{1, 1, 200}));
}

TEST_F(LayerUtilsTest, CropImageAndMaskToContent) {
  TBitmap image = PatternImage(8, 6);
  TPoint offset{10, 10};
  // No mask, an all-white mask, content that fills the mask: nothing.
  TBitmap none;
  CropImageAndMaskToContent(image, none, offset);
  TBitmap white = Filled(8, 6, clWhite);
  CropImageAndMaskToContent(image, white, offset);
  TBitmap full = Filled(8, 6, clWhite);
  SetMaskValue(full, 0, 0, 0);
  SetMaskValue(full, 7, 5, 0);
  CropImageAndMaskToContent(image, full, offset);
  EXPECT_EQ(offset, (TPoint{10, 10}));
  EXPECT_EQ(image.Width(), 8);
  EXPECT_EQ(full.Width(), 8);

  TBitmap mask = Filled(8, 6, clWhite);
  SetMaskValue(mask, 3, 1, 200);
  SetMaskValue(mask, 5, 4, 0);
  CropImageAndMaskToContent(image, mask, offset);
  EXPECT_EQ(offset, (TPoint{13, 11}));
  ASSERT_EQ(image.Width(), 3);
  ASSERT_EQ(image.Height(), 4);
  EXPECT_EQ(mask.Width(), 3);
  EXPECT_EQ(mask.Height(), 4);
  EXPECT_EQ(Px(image, 0, 0), (TPixel24{3, 1, 200}));
  EXPECT_EQ(Px(mask, 2, 3).B, 0);
}

// The ring rule: for d = -r .. r the first visible of top, bottom, left and
// right, the last hit winning.
TEST_F(LayerUtilsTest, BleedIntoTransparentPixelsTakesTheLastHitOnTheRing) {
  struct Visible {
    int x, y;
    uint8_t tag;
  };
  struct Case {
    const char* what;
    std::vector<Visible> visible;
    uint8_t expected;  // tag the centre takes; 0 = unchanged
  };
  // Centre (3, 3), radius 1.
  const Case cases[] = {
      {"nothing on the ring", {{0, 0, 9}}, 0},
      {"one hit", {{2, 2, 1}}, 1},
      {"a later d wins", {{2, 2, 1}, {4, 3, 2}}, 2},
      {"top before bottom at one d", {{4, 2, 3}, {4, 4, 4}}, 3},
      {"bottom before left at d = 1", {{4, 4, 4}, {2, 4, 5}}, 4},
      {"left before right at d = 0", {{2, 3, 6}, {4, 3, 7}}, 6},
      {"the last d beats an earlier top", {{2, 2, 1}, {2, 4, 5}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap image = Filled(7, 7, clBlack);
    TBitmap mask = Filled(7, 7, clWhite);
    for (const Visible& v : c.visible) {
      SetMaskValue(mask, v.x, v.y, 0);
      SetPx(image, v.x, v.y, {v.tag, 0, 0});
    }
    BleedIntoTransparentPixels(image, mask, 1, WholeImageRect);
    EXPECT_EQ(Px(image, 3, 3).B, c.expected);
  }
}

TEST_F(LayerUtilsTest, BleedIntoTransparentPixelsEdgeRules) {
  // A visible column at x = 0 and hidden pixels right of it.
  TBitmap image = Filled(6, 3, clBlack);
  TBitmap mask = Filled(6, 3, clWhite);
  for (int y = 0; y < 3; ++y) {
    SetMaskValue(mask, 0, y, 254);  // visible, however faintly
    SetPx(image, 0, y, {uint8_t(10 + y), 0, 0});
  }
  for (int y = 0; y < 3; ++y) SetPx(image, 3, y, {0, 77, 0});

  TBitmap before(image);
  BleedIntoTransparentPixels(image, mask, 0, WholeImageRect);
  BleedIntoTransparentPixels(image, mask, -3, WholeImageRect);
  EXPECT_TRUE(SamePixels(image, before));

  BleedIntoTransparentPixels(image, mask, 1, WholeImageRect);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(Px(image, 0, y).B, 10 + y);  // sources never change
  // Column 1 takes the last hit on its ring: the row below, or at the
  // bottom row (whose row below is outside the mask) its own row.
  EXPECT_EQ(Px(image, 1, 0).B, 11);
  EXPECT_EQ(Px(image, 1, 1).B, 12);
  EXPECT_EQ(Px(image, 1, 2).B, 12);
  // Filled pixels do not feed their neighbours within one call.
  EXPECT_EQ(Px(image, 2, 1), (TPixel24{0, 0, 0}));
  EXPECT_EQ(Px(image, 3, 1), (TPixel24{0, 77, 0}));

  // Only Rect is filled; without a mask nothing is hidden.
  TBitmap image2 = Filled(6, 3, clBlack);
  for (int y = 0; y < 3; ++y) SetPx(image2, 0, y, {50, 0, 0});
  BleedIntoTransparentPixels(image2, mask, 1, TRect{1, 1, 2, 2});
  EXPECT_EQ(Px(image2, 1, 1).B, 50);
  EXPECT_EQ(Px(image2, 1, 0).B, 0);
  TBitmap image3(image2);
  BleedIntoTransparentPixels(image3, TBitmap(), 2, WholeImageRect);
  EXPECT_TRUE(SamePixels(image3, image2));
}

// The literal order of the rule, pixel by pixel, against the routine's
// banded search on a larger random mask.
TEST_F(LayerUtilsTest, BleedIntoTransparentPixelsMatchesTheLiteralRule) {
  const int W = 97, H = 83, R = 3;
  SetRandSeed(12345);
  TBitmap image(W, H), mask(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      SetPx(image, x, y, {uint8_t(Random(256)), uint8_t(Random(256)), uint8_t(Random(256))});
      SetMaskValue(mask, x, y, Random(10) == 0 ? uint8_t(Random(255)) : 255);
    }
  TBitmap expected(image);
  const auto visible = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < W && y < H && Px(mask, x, y).B != 255;
  };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (visible(x, y)) continue;
      for (int d = -R; d <= R; ++d) {
        const TPoint ring[4] = {{x + d, y - R}, {x + d, y + R}, {x - R, y + d}, {x + R, y + d}};
        for (const TPoint& p : ring)
          if (visible(p.X, p.Y)) {
            SetPx(expected, x, y, Px(image, p.X, p.Y));
            break;
          }
      }
    }
  BleedIntoTransparentPixels(image, mask, R, WholeImageRect);
  EXPECT_TRUE(SamePixels(image, expected));
}

// The literal rule again where most hidden pixels are far from any visible
// one (the routine skips those without a search): small visible blobs and a
// visible band on a hidden field, masks larger and smaller than the image
// (outside the mask is hidden, outside the image reads its edge), a
// sub-rectangle, and radii small and large, over images tall enough to be
// split into bands.
TEST_F(LayerUtilsTest, BleedIntoTransparentPixelsMatchesTheLiteralRuleOnSparseMasks) {
  struct Case {
    const char* what;
    int imageW, imageH, maskW, maskH, radius;
    TRect rect;
  };
  const Case cases[] = {
      {"same size, radius 1", 173, 161, 173, 161, 1, WholeImageRect},
      {"same size, radius 2", 173, 161, 173, 161, 2, WholeImageRect},
      {"same size, radius 9", 173, 161, 173, 161, 9, WholeImageRect},
      {"mask narrower and shorter", 173, 161, 150, 120, 3, WholeImageRect},
      {"mask wider and taller", 140, 130, 173, 161, 4, WholeImageRect},
      {"a sub-rectangle", 173, 161, 173, 161, 2, TRect{20, 30, 150, 140}},
      {"radius over half the picture", 60, 50, 60, 50, 30, WholeImageRect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetRandSeed(777);
    TBitmap image(c.imageW, c.imageH);
    for (int y = 0; y < c.imageH; ++y)
      for (int x = 0; x < c.imageW; ++x)
        SetPx(image, x, y, {uint8_t(Random(256)), uint8_t(Random(256)), uint8_t(Random(256))});
    TBitmap mask = Filled(c.maskW, c.maskH, clWhite);
    for (int k = 0; k < 12; ++k) {
      const int bx = Random(c.maskW), by = Random(c.maskH), bw = 1 + Random(4), bh = 1 + Random(4);
      for (int y = by; y < std::min(c.maskH, by + bh); ++y)
        for (int x = bx; x < std::min(c.maskW, bx + bw); ++x) SetMaskValue(mask, x, y, uint8_t(Random(255)));
    }
    for (int y = c.maskH / 2; y < c.maskH / 2 + 3; ++y)
      for (int x = 0; x < c.maskW; ++x) SetMaskValue(mask, x, y, 0);

    TBitmap expected(image);
    const int R = c.radius;
    const auto visible = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < c.maskW && y < c.maskH && Px(mask, x, y).B != 255;
    };
    const auto source = [&](int x, int y) {
      return Px(image, std::clamp(x, 0, c.imageW - 1), std::clamp(y, 0, c.imageH - 1));
    };
    TRect area = c.rect;
    ASSERT_TRUE(ClipRectToGraphic(area, image));
    int filled = 0;
    for (int y = area.Top; y < area.Bottom; ++y)
      for (int x = area.Left; x < area.Right; ++x) {
        if (visible(x, y)) continue;
        bool hit = false;
        for (int d = -R; d <= R; ++d) {
          const TPoint ring[4] = {{x + d, y - R}, {x + d, y + R}, {x - R, y + d}, {x + R, y + d}};
          for (const TPoint& p : ring)
            if (visible(p.X, p.Y)) {
              SetPx(expected, x, y, source(p.X, p.Y));
              hit = true;
              break;
            }
        }
        filled += hit;
      }
    ASSERT_GT(filled, 0);
    BleedIntoTransparentPixels(image, mask, R, c.rect);
    EXPECT_TRUE(SamePixels(image, expected));
  }
}

TEST_F(LayerUtilsTest, BleedIntoKeyColorMovesOnePixelPerPass) {
  const TColor key = 0xDCEDCE;
  const TPixel24 k = ColorToPixel24(key);
  // A key band 8 wide between a red column and a blue one.
  TBitmap b = Filled(10, 3, key);
  for (int y = 0; y < 3; ++y) {
    SetPx(b, 0, y, {0, 0, 255});
    SetPx(b, 9, y, {255, 0, 0});
  }
  BleedIntoKeyColor(b, 3, key, WholeImageRect);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x) {
      const TPixel24 want = x <= 3 ? TPixel24{0, 0, 255} : x >= 6 ? TPixel24{255, 0, 0} : k;
      EXPECT_EQ(Px(b, x, y), want) << x << "," << y;
    }

  // Key colour with nothing else round it stays.
  TBitmap all = Filled(5, 5, key);
  BleedIntoKeyColor(all, 4, key, WholeImageRect);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(all, x, y), k);

  // Passes of 0 or below do nothing.
  TBitmap c = Filled(3, 1, key);
  SetPx(c, 0, 0, {1, 2, 3});
  BleedIntoKeyColor(c, 0, key, WholeImageRect);
  EXPECT_EQ(Px(c, 1, 0), k);
}

TEST_F(LayerUtilsTest, BleedIntoKeyColorPassNeighbourOrderAndRectEdges) {
  const TColor key = clWhite;
  const TPixel24 k{255, 255, 255};
  const TPixel24 A{1, 0, 0}, B{2, 0, 0}, C{3, 0, 0}, D{4, 0, 0};
  struct Case {
    const char* what;
    TPixel24 above, below, left, right;
    TPixel24 expected;
  };
  const Case cases[] = {
      {"above first", A, B, C, D, A},
      {"then below", k, B, C, D, B},
      {"then left", k, k, C, D, C},
      {"then right", k, k, k, D, D},
      {"none", k, k, k, k, k},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap b = Filled(3, 3, key);
    SetPx(b, 1, 0, c.above);
    SetPx(b, 1, 2, c.below);
    SetPx(b, 0, 1, c.left);
    SetPx(b, 2, 1, c.right);
    BleedIntoKeyColorPass(b, key, WholeImageRect);
    EXPECT_EQ(Px(b, 1, 1), c.expected);
  }

  // Values before the pass count: a pixel filled in this pass does not feed
  // the one below it, and neighbours outside Rect are not used.
  TBitmap col = Filled(2, 3, key);
  SetPx(col, 0, 0, A);
  BleedIntoKeyColorPass(col, key, WholeImageRect);
  EXPECT_EQ(Px(col, 0, 1), A);
  EXPECT_EQ(Px(col, 1, 0), A);
  EXPECT_EQ(Px(col, 0, 2), k);
  EXPECT_EQ(Px(col, 1, 1), k);

  TBitmap edge = Filled(3, 1, key);
  SetPx(edge, 0, 0, A);
  BleedIntoKeyColorPass(edge, key, TRect{1, 0, 3, 1});
  EXPECT_EQ(Px(edge, 1, 0), k);
}

TEST_F(LayerUtilsTest, ResizeImageAndMaskKeepsThePairTogether) {
  // An all-opaque mask becomes an all-opaque mask of the new size.
  TBitmap image = PatternImage(20, 10);
  TBitmap mask = Filled(20, 10, clBlack);
  ResizeImageAndMask(7, 13, 5, image, mask);
  ASSERT_EQ(image.Width(), 7);
  ASSERT_EQ(image.Height(), 13);
  ASSERT_EQ(mask.Width(), 7);
  ASSERT_EQ(mask.Height(), 13);
  EXPECT_TRUE(IsMaskOpaque(mask));

  // Without a mask the image alone is resized.
  TBitmap image2 = PatternImage(20, 10);
  TBitmap none;
  ResizeLayerBitmaps(10, 5, image2, none);
  EXPECT_EQ(image2.Width(), 10);
  EXPECT_TRUE(none.Empty());

  // Filter 0: nearest for both.
  TBitmap image3 = PatternImage(4, 4);
  TBitmap mask3 = Filled(4, 4, clWhite);
  SetMaskValue(mask3, 0, 0, 0);
  ResizeImageAndMask(8, 8, 0, image3, mask3);
  ASSERT_EQ(mask3.Width(), 8);
  EXPECT_EQ(Px(mask3, 1, 1).B, 0);
  EXPECT_EQ(Px(mask3, 2, 2).B, 255);
  EXPECT_EQ(Px(image3, 1, 1), (TPixel24{0, 0, 200}));
  EXPECT_EQ(FilterProgressState().Passes, 1);

  // Hidden pixels took their visible neighbours' colour before resampling,
  // so the green behind the mask does not bleed into the visible edge.
  TBitmap image4 = Filled(8, 8, clGreen);
  TBitmap mask4 = Filled(8, 8, clWhite);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) {
      SetPx(image4, x, y, {0, 0, 255});
      SetMaskValue(mask4, x, y, 0);
    }
  ResizeImageAndMask(16, 16, 1, image4, mask4);  // a triangle: one pixel of reach
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (Px(mask4, x, y).B < 255) {
        ASSERT_EQ(Px(image4, x, y).G, 0) << x << "," << y;
      }

  // Refused: an empty image, a side below 1, an unknown filter.
  for (const auto& [w, h, filter] : {std::tuple{0, 5, 5}, {5, -1, 5}, {5, 5, 7}, {5, 5, -1}}) {
    TBitmap i = PatternImage(4, 4), m = Filled(4, 4, clWhite);
    ResizeImageAndMask(w, h, filter, i, m);
    EXPECT_EQ(i.Width(), 4);
    EXPECT_EQ(m.Width(), 4);
  }
  TBitmap emptyImage, someMask = Filled(4, 4, clBlack);
  ResizeImageAndMask(8, 8, 5, emptyImage, someMask);
  EXPECT_TRUE(emptyImage.Empty());
  EXPECT_EQ(someMask.Width(), 4);
}

TEST_F(LayerUtilsTest, ShowInvalidDataFileMessageShowsTheErrorBox) {
  QString text;
  int runs = 0;
  const TMessageBoxRunner previous = SetMessageBoxRunner([&](TMsgDlgForm& form) {
    ++runs;
    text = form.LblMsg->text();
    return mrOk;
  });
  ShowInvalidDataFileMessage();
  SetMessageBoxRunner(previous);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(text, QString::fromUtf8("Fichier de données invalide !"));
}

}  // namespace
