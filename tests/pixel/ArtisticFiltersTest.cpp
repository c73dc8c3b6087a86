#include "pixel/ArtisticFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/core/Clock.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

bool Same(TPixel24 a, TPixel24 b) { return a.B == b.B && a.G == b.G && a.R == b.R; }

// Soft gradients, a few hard-edged blocks and some noise, so that every
// recipe finds edges, dark and bright areas.
TBitmap Picture(int w, int h, uint32_t seed = 3) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = int(rng() % 21) - 10;
      int r = x * 255 / std::max(1, w - 1), g = y * 255 / std::max(1, h - 1), bl = 128;
      if ((x / 25 + y / 25) % 3 == 0) r = g = bl = 10;
      if ((x / 40 + y / 30) % 4 == 1) r = g = bl = 245;
      SetPx(b, x, y,
            {uint8_t(std::clamp(bl + n, 0, 255)), uint8_t(std::clamp(g + n, 0, 255)),
             uint8_t(std::clamp(r + n, 0, 255))});
    }
  return b;
}

bool Equal(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(3 * a.Width())) != 0) return false;
  return true;
}

TRect Whole(const TBitmap& b) { return {0, 0, b.Width(), b.Height()}; }

class ArtisticFiltersTest : public testing::Test {
 protected:
  ArtisticFiltersTest() { ResetFilterProgress(); }
  ~ArtisticFiltersTest() override { ResetFilterProgress(); }
  TScopedFakeClock clock;
};

// ---- MakeEdgeImage ----

TEST_F(ArtisticFiltersTest, EdgeImageLevelAboveNineActsAsNine) {
  const TBitmap src = Picture(60, 40);
  for (bool threshold : {false, true}) {
    TBitmap e12, e9;
    MakeEdgeImage(src, e12, 12, threshold, Whole(src));
    MakeEdgeImage(src, e9, 9, threshold, Whole(src));
    EXPECT_TRUE(Equal(e12, e9)) << threshold;
    TBitmap em, e0;
    MakeEdgeImage(src, em, -4, threshold, Whole(src));
    MakeEdgeImage(src, e0, 0, threshold, Whole(src));
    EXPECT_TRUE(Equal(em, e0)) << threshold;
  }
}

TEST_F(ArtisticFiltersTest, EdgeImageWithThresholdIsBlackAndWhiteElseGrey) {
  const TBitmap src = Picture(60, 40);
  TBitmap bw, grey;
  MakeEdgeImage(src, bw, 7, true, Whole(src));
  MakeEdgeImage(src, grey, 7, false, Whole(src));
  int black = 0, white = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const TPixel24 p = Px(bw, x, y);
      ASSERT_TRUE(Same(p, Grey(0)) || Same(p, Grey(255))) << x << "," << y;
      (p.B == 0 ? black : white)++;
      const TPixel24 g = Px(grey, x, y);
      ASSERT_TRUE(g.B == g.G && g.G == g.R);
    }
  EXPECT_GT(black, 0);  // the blocks have edges
  EXPECT_GT(white, 0);
}

TEST_F(ArtisticFiltersTest, EdgeImageOfAFlatPictureAtLevelNineIsWhite) {
  // The weights sum to 0: a flat area convolves to 0 and inverts to white.
  const TBitmap src = Filled(20, 20, Grey(90));
  TBitmap e;
  MakeEdgeImage(src, e, 9, true, Whole(src));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_TRUE(Same(Px(e, x, y), Grey(255)));
}

// ---- PaintRandomStrokes ----

TEST_F(ArtisticFiltersTest, RandomStrokesWithoutJitterReachExactlyLength) {
  for (bool horizontal : {true, false}) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
      TBitmap b = Filled(41, 41, Grey(255));
      SetPx(b, 20, 20, Grey(0));
      SetRandSeed(seed);
      // Red has brightness 85: no painted pixel starts another stroke.
      PaintRandomStrokes(b, 6, 1, 0, 0, 10, clRed, horizontal, Whole(b), false);
      int minX = 99, maxX = -1, minY = 99, maxY = -1;
      for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x)
          if (!Same(Px(b, x, y), Grey(255))) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
          }
      const int L = 20 - minX;
      ASSERT_GE(L, 6 - 2) << seed;  // Length - Random(Length div 2)
      ASSERT_LE(L, 6) << seed;
      const TPixel24 red{0, 0, 255};
      if (horizontal) {
        EXPECT_EQ(maxX, 20 + L);
        EXPECT_EQ(minY, 20);
        EXPECT_EQ(maxY, 20);
        for (int x = 20 - L; x <= 20 + L; ++x) EXPECT_TRUE(Same(Px(b, x, 20), red)) << x;
      } else {
        // The start point lies on a pixel; the thin line puts its last point
        // Round(length) steps of one pixel along, so it may splat a little
        // past the end point (x + L, y - L).
        EXPECT_EQ(maxY, 20 + L);
        EXPECT_TRUE(Same(Px(b, 20 - L, 20 + L), red));
        EXPECT_FALSE(Same(Px(b, 20 + L, 20 - L), Grey(255)));
        EXPECT_GE(maxX, 20 + L);
        EXPECT_LE(maxX, 20 + L + 1);
        EXPECT_LE(minY, 20 - L);
        EXPECT_GE(minY, 20 - L - 1);
      }
    }
  }
}

TEST_F(ArtisticFiltersTest, RandomStrokesWithChanceOneStartAtEveryPixelInRange) {
  // A 1-pixel-wide column: each horizontal stroke is clipped to its own pixel.
  TBitmap b = Filled(1, 50, Grey(255));
  for (int y = 0; y < 50; y += 2) SetPx(b, 0, y, Grey(5));
  SetRandSeed(9);
  PaintRandomStrokes(b, 3, 1, 0, 0, 10, clBlue, true, Whole(b), false);
  for (int y = 0; y < 50; ++y)
    EXPECT_TRUE(Same(Px(b, 0, y), y % 2 ? Grey(255) : TPixel24{255, 0, 0})) << y;
}

// ---- PaintSourceStrokes ----

// Counts the strokes started on a 1 x N source: horizontal strokes are
// clipped to the one column, so each marks exactly its own pixel.
int CountStarts(int srcGrey, int step, int density, TPixel24 expected) {
  const int n = 60000;
  const TBitmap src = Filled(1, n, Grey(srcGrey));
  TBitmap dst = Filled(1, n, TPixel24{1, 2, 3});
  SetRandSeed(77);
  PaintSourceStrokes(src, dst, 1, 0, step, density, false, 2, Whole(src), false);
  int count = 0;
  for (int y = 0; y < n; ++y) {
    const TPixel24 p = Px(dst, 0, y);
    if (Same(p, TPixel24{1, 2, 3})) continue;
    EXPECT_TRUE(Same(p, expected));
    ++count;
  }
  return count;
}

TEST_F(ArtisticFiltersTest, SourceStrokesStartOnBlackOneInElevenOnWhiteOneInEightyEight) {
  // Black: e = 0, n = 33 x 1 x 1 div 3 = 11; white: e = 7, n = 88, grey 231.
  const double black = CountStarts(0, 33, 9, Grey(0)) / 60000.0;
  const double white = CountStarts(255, 33, 9, Grey(231)) / 60000.0;
  EXPECT_NEAR(black, 1.0 / 11, 0.1 / 11);
  EXPECT_NEAR(white, 1.0 / 88, 0.2 / 88);
  // Density above 9 acts as 9.
  EXPECT_EQ(CountStarts(0, 33, 12, Grey(0)), CountStarts(0, 33, 9, Grey(0)));
  // Density 0: D = 10, n = 110 on black.
  EXPECT_NEAR(CountStarts(0, 33, 0, Grey(0)) / 60000.0, 1.0 / 110, 0.25 / 110);
}

TEST_F(ArtisticFiltersTest, SourceStrokesColourModeBringsChannelsDownToTheStep) {
  const TBitmap src = Filled(1, 1, TPixel24{200, 50, 100});  // B, G, R
  TBitmap dst = Filled(1, 1, Grey(255));
  SetRandSeed(1);
  // Step 255: e = 0 and n = 255 x 1 x 10 div 3; draw until the stroke starts.
  for (int i = 0; i < 5000 && Same(Px(dst, 0, 0), Grey(255)); ++i)
    PaintSourceStrokes(src, dst, 1, 0, 33, 9, true, 2, Whole(src), false);
  EXPECT_TRUE(Same(Px(dst, 0, 0), TPixel24{198, 33, 99}));
}

TEST_F(ArtisticFiltersTest, SourceStrokesWithoutAPositiveStepDoNothing) {
  const TBitmap src = Picture(20, 20);
  TBitmap dst = Filled(20, 20, Grey(255));
  const TBitmap before = dst;
  for (int step : {0, -3}) PaintSourceStrokes(src, dst, 3, 2, step, 5, false, 0, Whole(src), false);
  EXPECT_TRUE(Equal(dst, before));
}

// ---- FilterColorPencil ----

TBitmap ColorPencil(const TBitmap& work, int amount) {
  TBitmap g = work;
  SetRandSeed(4242);
  FilterColorPencil(g, work, amount, Whole(g), false);
  return g;
}

TEST_F(ArtisticFiltersTest, ColorPencilAmountIsClampedAndSetsTheMergeBack) {
  const TBitmap work = Picture(80, 60);
  const TBitmap a20 = ColorPencil(work, 20);  // merge-back 0 %: nothing of Work
  EXPECT_TRUE(Equal(ColorPencil(work, 25), a20));
  EXPECT_TRUE(Equal(ColorPencil(work, 0), ColorPencil(work, 1)));
  for (auto [amount, percent] : {std::pair{1, 57}, {19, 3}}) {
    const TBitmap a = ColorPencil(work, amount);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x) {
        TPixel24 expected = Px(a20, x, y);
        BlendPixelPercent(expected, percent, Px(work, x, y));
        ASSERT_TRUE(Same(Px(a, x, y), expected)) << amount << " at " << x << "," << y;
      }
  }
}

// ---- FilterComics ----

TBitmap Comics(const TBitmap& src, int dark, int mid) {
  TBitmap g = src;
  SetRandSeed(99);
  FilterComics(g, dark, mid, false, true, Whole(g), false);
  return g;
}

TEST_F(ArtisticFiltersTest, ComicsMidLevelBelowDarkLevelUsesDarkLevel) {
  const TBitmap src = Picture(120, 90);
  const TBitmap same = Comics(src, 120, 120);
  EXPECT_TRUE(Equal(Comics(src, 120, 40), same));
  EXPECT_TRUE(Equal(Comics(src, 120, 0), same));
  EXPECT_FALSE(Equal(Comics(src, 120, 220), same));  // a higher mid level draws more
}

// ---- other exact points ----

TEST_F(ArtisticFiltersTest, UnsharpMaskWithoutRadiusOrAmountDoesNothing) {
  const TBitmap src = Picture(30, 20);
  for (auto [radius, amount] : {std::pair{0, 100}, {2, 0}, {-1, 50}}) {
    TBitmap b = src;
    FilterUnsharpMask(b, radius, amount, 0, true, Whole(b), true);
    EXPECT_TRUE(Equal(b, src));
  }
}

TEST_F(ArtisticFiltersTest, FragmentBlendsShiftedCopies) {
  TBitmap copy = Filled(20, 20, Grey(0));
  SetPx(copy, 10, 10, Grey(200));
  TBitmap g = Filled(20, 20, Grey(100));
  FilterFragment(g, copy, Whole(g));
  // (6, 6) reads the copy's (10, 10) in the first merge, (2, 2) in the second.
  TPixel24 first = Grey(100), second = Grey(100);
  BlendPixelPercent(first, 33, Grey(200));
  BlendPixelPercent(first, 33, Grey(0));
  BlendPixelPercent(second, 33, Grey(0));
  BlendPixelPercent(second, 33, Grey(200));
  EXPECT_TRUE(Same(Px(g, 6, 6), first));
  EXPECT_TRUE(Same(Px(g, 2, 2), second));
}

// ---- pass counts ----

struct TRecipe {
  std::string Name;
  int Passes;  // announced; 1 for recipes that count none, 0 when nothing reports
  std::function<void(TBitmap&, const TBitmap&, TRect)> Run;
};

std::vector<TRecipe> Recipes() {
  return {
      {"SharperEdges", 3, [](TBitmap& b, const TBitmap& c, TRect r) { FilterSharperEdges(b, c, r); }},
      {"InnerBlur", 3, [](TBitmap& b, const TBitmap& c, TRect r) { FilterInnerBlur(b, c, r); }},
      {"UnsharpMask", 2, [](TBitmap& b, const TBitmap&, TRect r) { FilterUnsharpMask(b, 2, 120, 0, true, r, true); }},
      {"UnsharpMaskNoPreBlur", 1, [](TBitmap& b, const TBitmap&, TRect r) { FilterUnsharpMask(b, 2, 120, 3, false, r, true); }},
      {"BlackOutlines", 2, [](TBitmap& b, const TBitmap&, TRect r) { FilterBlackOutlines(b, 7, r, true); }},
      {"BlackOutlinesOnePass", 1, [](TBitmap& b, const TBitmap&, TRect r) { FilterBlackOutlines(b, 40, r, false); }},
      {"WhiteChalk", 3, [](TBitmap& b, const TBitmap&, TRect r) { FilterWhiteChalk(b, r); }},
      {"ColorOutlines", 2, [](TBitmap& b, const TBitmap& c, TRect r) { FilterColorOutlines(b, c, r); }},
      {"MistWhite", 1, [](TBitmap& b, const TBitmap&, TRect r) { FilterMist(b, clWhite, 40, r); }},
      {"MistBlack", 1, [](TBitmap& b, const TBitmap&, TRect r) { FilterMist(b, clBlack, 40, r); }},
      {"Fragment", 0, [](TBitmap& b, const TBitmap& c, TRect r) { FilterFragment(b, c, r); }},
      {"OldPhoto", 2, [](TBitmap& b, const TBitmap&, TRect r) { FilterOldPhoto(b, r); }},
      {"Glass", 2, [](TBitmap& b, const TBitmap& c, TRect r) { FilterGlass(b, c, 7, r); }},
      {"InkedOutlines", 1, [](TBitmap& b, const TBitmap&, TRect r) { FilterInkedOutlines(b, r); }},
      {"Photocopy", 1, [](TBitmap& b, const TBitmap&, TRect r) { FilterPhotocopy(b, r); }},
      {"EmbossedPaper", 2, [](TBitmap& b, const TBitmap&, TRect r) { FilterEmbossedPaper(b, r); }},
      {"Smudge", 2, [](TBitmap& b, const TBitmap&, TRect r) { FilterSmudge(b, 5, r); }},
      {"Crystal", 1, [](TBitmap& b, const TBitmap&, TRect r) { FilterCrystal(b, 6, r); }},
      {"Knife", 4, [](TBitmap& b, const TBitmap&, TRect r) { FilterKnife(b, 5, r); }},
      {"OilPaint", 4, [](TBitmap& b, const TBitmap&, TRect r) { FilterOilPaint(b, 5, r); }},
      {"Aquarelle", 6, [](TBitmap& b, const TBitmap&, TRect r) { FilterAquarelle(b, 4, false, false, r); }},
      {"AquarelleEdges", 8, [](TBitmap& b, const TBitmap&, TRect r) { FilterAquarelle(b, 4, true, true, r); }},
      {"IndiaInk", 5, [](TBitmap& b, const TBitmap&, TRect r) { FilterIndiaInk(b, 7, 100, r); }},
      {"Charcoal", 4, [](TBitmap& b, const TBitmap&, TRect r) { FilterCharcoal(b, 90, 200, false, false, r); }},
      {"CharcoalTinted", 4, [](TBitmap& b, const TBitmap&, TRect r) { FilterCharcoal(b, 90, 200, true, true, r); }},
      {"BlackPencil", 3, [](TBitmap& b, const TBitmap& c, TRect r) { FilterBlackPencil(b, c, 6, 5, false, r); }},
      {"BlackPencilEdges", 5, [](TBitmap& b, const TBitmap& c, TRect r) { FilterBlackPencil(b, c, 6, 9, true, r); }},
      {"ColorPencil", 6, [](TBitmap& b, const TBitmap& c, TRect r) { FilterColorPencil(b, c, 10, r); }},
      {"Pastels", 3, [](TBitmap& b, const TBitmap&, TRect r) { FilterPastels(b, 6, false, false, r); }},
      {"PastelsAll", 6, [](TBitmap& b, const TBitmap&, TRect r) { FilterPastels(b, 6, true, true, r); }},
      {"Comics", 6, [](TBitmap& b, const TBitmap&, TRect r) { FilterComics(b, 60, 120, false, false, r); }},
      {"ComicsAll", 9, [](TBitmap& b, const TBitmap&, TRect r) { FilterComics(b, 60, 120, true, true, r); }},
  };
}

TEST_F(ArtisticFiltersTest, RecipesAnnounceTheirPassesAndResetThemToOne) {
  for (const TRecipe& recipe : Recipes()) {
    SCOPED_TRACE(recipe.Name);
    ResetFilterProgress();
    std::vector<int> seen;
    SetFilterProgressCallback(
        [&seen](uint8_t, int, int) { seen.push_back(FilterProgressState().Passes); });
    const TBitmap copy = Picture(40, 30);
    TBitmap b = copy;
    recipe.Run(b, copy, Whole(b));
    if (recipe.Passes == 0) {  // made of steps that report nothing
      EXPECT_TRUE(seen.empty());
      EXPECT_EQ(FilterProgressState().Passes, 1);
      continue;
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), recipe.Passes);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), recipe.Passes);
    EXPECT_EQ(FilterProgressState().Passes, 1);
  }
}

TEST_F(ArtisticFiltersTest, PassesAreResetWhenAStepThrows) {
  for (const TRecipe& recipe : Recipes()) {
    SCOPED_TRACE(recipe.Name);
    ResetFilterProgress();
    int calls = 0;
    SetFilterProgressCallback([&calls](uint8_t, int, int) {
      if (++calls == 2) throw std::runtime_error("stop");
    });
    const TBitmap copy = Picture(40, 30);
    TBitmap b = copy;
    if (recipe.Passes == 0) continue;
    try {
      recipe.Run(b, copy, Whole(b));
    } catch (const std::runtime_error&) {
    }
    EXPECT_GE(calls, 2);
    EXPECT_EQ(FilterProgressState().Passes, 1);
  }
}

TEST_F(ArtisticFiltersTest, StrokePaintersReportProgressByRows) {
  std::vector<std::pair<int, int>> calls;
  SetFilterProgressCallback(
      [&calls](uint8_t stage, int value, int) { calls.emplace_back(stage, value); });
  TBitmap b = Picture(30, 17);
  PaintRandomStrokes(b, 4, 5, 1, 0, 255, clBlack, false, Whole(b), false);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(0, 17));
  EXPECT_EQ(calls.back().first, 2);
  calls.clear();
  const TBitmap src = b;
  PaintSourceStrokes(src, b, 4, 1, 33, 5, true, 1, TRect{0, 3, 30, 12}, false);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(0, 9));
  EXPECT_EQ(calls.back().first, 2);
}

// ---- smoke table ----

TEST_F(ArtisticFiltersTest, EveryRecipeRunsOnSmallEdgeTouchingAndLargeFixtures) {
  struct TFixture {
    int W, H;
    TRect R;
  };
  const std::vector<TFixture> fixtures = {
      {1, 1, {0, 0, 1, 1}},         {2, 2, {0, 0, 2, 2}},        {2, 2, {-3, -3, 9, 9}},
      {30, 20, {-5, -5, 10, 10}},   {30, 20, {20, 12, 45, 33}},  {30, 20, {0, 0, 30, 20}},
      {30, 20, {8, 8, 8, 15}},      {300, 200, {0, 0, 300, 200}}};
  auto recipes = Recipes();
  recipes.push_back({"MakeEdgeImage", 1, [](TBitmap& b, const TBitmap& c, TRect r) {
                       TBitmap e;
                       MakeEdgeImage(c, e, 7, true, r);
                       b = e;
                     }});
  recipes.push_back({"RandomStrokes", 1, [](TBitmap& b, const TBitmap&, TRect r) {
                       PaintRandomStrokes(b, 9, 3, 2, 0, 200, clBlack, false, r);
                     }});
  recipes.push_back({"SourceStrokes", 1, [](TBitmap& b, const TBitmap& c, TRect r) {
                       PaintSourceStrokes(c, b, 9, 3, 12, 7, true, 0, r);
                     }});
  for (const TFixture& f : fixtures) {
    const TBitmap copy = Picture(f.W, f.H);
    for (const TRecipe& recipe : recipes) {
      SCOPED_TRACE(recipe.Name + " " + std::to_string(f.W) + "x" + std::to_string(f.H));
      TBitmap b = copy;
      recipe.Run(b, copy, f.R);
      EXPECT_EQ(b.Width(), f.W);
      EXPECT_EQ(b.Height(), f.H);
      EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
      EXPECT_EQ(FilterProgressState().Passes, 1);
      if (f.R.Left == f.R.Right) {  // empty rectangle
        EXPECT_TRUE(Equal(b, copy));
      }
    }
  }
}

}  // namespace
