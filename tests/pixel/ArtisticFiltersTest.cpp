/*
 * Seeded synthetic 24-bit pictures are run through the artistic filters and stroke painters, and
 * the results are compared by exact pixels, by counted strokes or by the passes they announce. The
 * random seed and the filter progress are shared state outside the bitmaps, so a test sets the
 * seed just before a run it wants to repeat, and the fixture resets the progress around each test.
 * One table of recipes with fixed settings serves the progress tests and the smoke test alike. The
 * last part keeps line-by-line stroke routines as a reference, and the library's output must match
 * them byte for byte from the same seed.
 */
#include "pixel/ArtisticFilters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pixel/Convolution.h"
#include "pixel/GreyMask.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PatternOverlays.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Polygon24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/core/Clock.h"
#include "platform/core/Numbers.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

bool Same(TPixel24 a, TPixel24 b) { return a.B == b.B && a.G == b.G && a.R == b.R; }

// Soft gradients, a few hard-edged blocks and some noise, so that every
// recipe finds edges, dark and bright areas.
TBitmap Picture(int w, int h, uint32_t seed = 3) {
  // The same size and seed give the same picture, because std::mt19937 has a prescribed sequence.
  // Tests rely on this when they call Picture twice and expect equal input.
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int n = int(rng() % 21) - 10;
      // The divisors are at least 1, so a picture one pixel wide or high does not divide by zero.
      // At w = 30 the red ramp runs from 0 at x = 0 to 255 at x = 29.
      int r = x * 255 / std::max(1, w - 1), g = y * 255 / std::max(1, h - 1), bl = 128;
      if ((x / 25 + y / 25) % 3 == 0) r = g = bl = 10;
      // This test comes second, so where both patterns meet the bright block wins. With the noise
      // of -10 to 10, dark blocks span 0 to 20 and bright ones 235 to 255 after clamping.
      if ((x / 40 + y / 30) % 4 == 1) r = g = bl = 245;
      SetPx(b, x, y,
            {uint8_t(std::clamp(bl + n, 0, 255)), uint8_t(std::clamp(g + n, 0, 255)),
             uint8_t(std::clamp(r + n, 0, 255))});
    }
  return b;
}

bool Equal(const TBitmap& a, const TBitmap& b) {
  // The sizes must agree before the rows are read, or memcmp could run past the shorter row. Only
  // 3 bytes per pixel are compared, so padding at the end of a row cannot make two pictures
  // differ; both must be 24-bit.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(3 * a.Width())) != 0) return false;
  return true;
}

TRect Whole(const TBitmap& b) { return {0, 0, b.Width(), b.Height()}; }

class ArtisticFiltersTest : public testing::Test {
 protected:
  // The member clock is built before this body runs and destroyed after the destructor's body, so
  // both resets happen while the fake clock exists. The second reset matters because tests install
  // callbacks that refer to their own local variables.
  ArtisticFiltersTest() { ResetFilterProgress(); }
  ~ArtisticFiltersTest() override { ResetFilterProgress(); }
  TScopedFakeClock clock;
};

// ---- MakeEdgeImage ----

TEST_F(ArtisticFiltersTest, EdgeImageLevelAboveNineActsAsNine) {
  const TBitmap src = Picture(60, 40);
  // Both ends of the level range are checked in both output modes: 12 must give the bytes of 9,
  // and -4 those of 0.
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
      // A fatal assertion stops at the first bad pixel, where a plain expectation could print up
      // to 2400 failures for one cause.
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
  // The target starts as a default bitmap: the call has to give it its size, since the loop below
  // reads all 20 x 20 pixels.
  TBitmap e;
  MakeEdgeImage(src, e, 9, true, Whole(src));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_TRUE(Same(Px(e, x, y), Grey(255)));
}

// ---- PaintRandomStrokes ----

TEST_F(ArtisticFiltersTest, RandomStrokesWithoutJitterReachExactlyLength) {
  for (bool horizontal : {true, false}) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
      // The single dark pixel sits in the middle with 20 pixels on each side, so a stroke of at
      // most 6, or 7 with its splat, is never cut by the border.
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
      // The drawn length is random, so it is recovered from the leftmost painted pixel and the
      // other limits are checked against it. If nothing was painted, minX is still 99, L becomes
      // -79 and the next assertion fails.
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
        // The far end is only known to be touched, not to be pure red. For L = 6 the line is 16.97
        // long, rounded to 17 steps, so its last point is near (26.02, 13.98) and splats into
        // column 27 and row 13. For L = 4 it is 11.31 long, rounded to 11, and the last point
        // stops short near (23.78, 16.22), within the exact limits.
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
  // Grey 5 lies inside the brightness range 0 to 10 and white lies outside it, so exactly the even
  // rows may start a stroke. An odd row that changed would mean a wrong start or a stroke leaking
  // into its neighbour.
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
  // The background has three different channel values, so no grey stroke can be mistaken for an
  // unpainted pixel.
  TBitmap dst = Filled(1, n, TPixel24{1, 2, 3});
  SetRandSeed(77);
  PaintSourceStrokes(src, dst, 1, 0, step, density, false, 2, Whole(src), false);
  int count = 0;
  // A wrong colour is reported with EXPECT because a fatal assertion needs a function that returns
  // void, and this one returns the count.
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
  // 255 / 33 truncates to 7, hence the grey 7 x 33 = 231 and the chance of one in 33 x 8 x 1 div 3
  // = 88.
  const double white = CountStarts(255, 33, 9, Grey(231)) / 60000.0;
  // The margins are wide for this sample: about 5455 starts are expected on black with 545 allowed
  // either way, and about 682 on white with 136 allowed. The fixed seed makes the counts
  // repeatable.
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
  // The loop calls with step 33, where the mean 116 gives e = 3 and a start has one chance in 33 x
  // 4 x 1 div 3 = 44. With up to 5000 tries a miss is practically ruled out, and the loop ends as
  // soon as the white pixel changes.
  SetRandSeed(1);
  // Step 255: e = 0 and n = 255 x 1 x 10 div 3; draw until the stroke starts.
  for (int i = 0; i < 5000 && Same(Px(dst, 0, 0), Grey(255)); ++i)
    PaintSourceStrokes(src, dst, 1, 0, 33, 9, true, 2, Whole(src), false);
  // Each channel is rounded down by itself to a multiple of 33: 200 gives 6 x 33 = 198, 50 gives
  // 33 and 100 gives 99.
  EXPECT_TRUE(Same(Px(dst, 0, 0), TPixel24{198, 33, 99}));
}

TEST_F(ArtisticFiltersTest, SourceStrokesWithoutAPositiveStepDoNothing) {
  const TBitmap src = Picture(20, 20);
  TBitmap dst = Filled(20, 20, Grey(255));
  // The step is a divisor in the level calculation, so 0 has to be turned away before any pixel is
  // read.
  const TBitmap before = dst;
  for (int step : {0, -3}) PaintSourceStrokes(src, dst, 3, 2, step, 5, false, 0, Whole(src), false);
  EXPECT_TRUE(Equal(dst, before));
}

// ---- FilterColorPencil ----

TBitmap ColorPencil(const TBitmap& work, int amount) {
  TBitmap g = work;
  // Every run starts from the same seed, so two amounts draw the same strokes and their results
  // can be compared pixel by pixel.
  SetRandSeed(4242);
  FilterColorPencil(g, work, amount, Whole(g), false);
  return g;
}

TEST_F(ArtisticFiltersTest, ColorPencilAmountIsClampedAndSetsTheMergeBack) {
  const TBitmap work = Picture(80, 60);
  const TBitmap a20 = ColorPencil(work, 20);  // merge-back 0 %: nothing of Work
  EXPECT_TRUE(Equal(ColorPencil(work, 25), a20));
  EXPECT_TRUE(Equal(ColorPencil(work, 0), ColorPencil(work, 1)));
  // The share of the original merged back is 60 - 3 x amount percent: 57 for amount 1, 3 for
  // amount 19 and 0 for amount 20. The merge is the last step, so the picture at 20 is what the
  // others look like before it, and blending the original into it must reproduce them exactly.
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
  // Reseeding makes the dark and mid levels the only difference between two calls, so equal
  // settings must give equal bytes.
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
  // The order of the two blends matters: 100 goes to about 133 and then 89 for the first pixel,
  // but to about 67 and then 111 for the second. The expected values use the library's own blend,
  // so the rounding agrees at each step.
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
  // Takes the picture to change, an untouched copy of it and the rectangle. Recipes that need no
  // separate source ignore the copy.
  std::function<void(TBitmap&, const TBitmap&, TRect)> Run;
};

// Several filters appear twice, with their options off and on, because options add passes:
// Aquarelle goes from 6 to 8 and Comics from 6 to 9. A step added to or taken from a filter that
// reports progress needs its number changed here.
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
    // The callback holds a reference to this round's vector, so it has to be replaced in the next
    // round before another recipe reports.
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
    // Equal maximum and minimum mean that every report saw the full number: the passes must be
    // announced before the first step reports, and not reset until the last one has.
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
      // The test is for exactly the second report, so the callback throws once and any report made
      // while the stack unwinds gets through.
      if (++calls == 2) throw std::runtime_error("stop");
    });
    const TBitmap copy = Picture(40, 30);
    TBitmap b = copy;
    if (recipe.Passes == 0) continue;
    try {
      recipe.Run(b, copy, Whole(b));
    } catch (const std::runtime_error&) {
    }
    // Two calls prove that the throw took place; without this the reset below could pass on a
    // recipe that was never interrupted.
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
  // The first report carries the number of rows to be painted: 17 for the whole picture here, and
  // 12 - 3 = 9 for the partial rectangle below. The last report has stage 2.
  EXPECT_EQ(calls.front(), std::make_pair(0, 17));
  EXPECT_EQ(calls.back().first, 2);
  calls.clear();
  // Painting from a separate copy keeps source and target apart, so the strokes do not read their
  // own output.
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
  // The rectangles include ones that reach past one corner or every side, and an empty one with
  // equal left and right. The single pixel catches divisions by width - 1 and reads of missing
  // neighbours.
  const std::vector<TFixture> fixtures = {
      {1, 1, {0, 0, 1, 1}},         {2, 2, {0, 0, 2, 2}},        {2, 2, {-3, -3, 9, 9}},
      {30, 20, {-5, -5, 10, 10}},   {30, 20, {20, 12, 45, 33}},  {30, 20, {0, 0, 30, 20}},
      {30, 20, {8, 8, 8, 15}},      {300, 200, {0, 0, 300, 200}}};
  auto recipes = Recipes();
  // The edge image goes to a bitmap of its own and then replaces b, so the checks of size and
  // format apply to it. With the empty rectangle it must therefore equal its source.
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
    // One copy serves all recipes of a fixture and is const, so each starts from the same pixels
    // whatever the one before it did.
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

// ---- The strokes against the routines they replaced ----
//
// The source strokes are painted in bands of rows, and a splat rounds
// without the maths library; the bytes must be those of the line-by-line
// routines on one thread, kept here as they were.
namespace reference {

// The thin line: every point splatted with std::floor and std::nearbyint.
void ThinLine(TBitmap& Bitmap, TColor Color, bool IncludeEnd, double X1, double Y1, double X2, double Y2,
              int Opacity, TRect Clip) {
  if (Opacity <= 0 || Bitmap.PixelFormat() != TPixelFormat::pf24bit || Bitmap.Empty() ||
      !ClipRectToGraphic(Clip, Bitmap))
    return;
  // A line with both ends beyond the same side is dropped before any stepping. A line that passes
  // a corner outside can still get through; the range of steps or the test for each pixel deals
  // with it.
  if ((X1 < Clip.Left && X2 < Clip.Left) || (X1 >= Clip.Right && X2 >= Clip.Right) ||
      (Y1 < Clip.Top && Y2 < Clip.Top) || (Y1 >= Clip.Bottom && Y2 >= Clip.Bottom))
    return;
  const double L = std::hypot(X2 - X1, Y2 - Y1);
  if (!std::isfinite(L)) return;
  // The line is walked in steps of one pixel, and both 0 and n are drawn. A length of 5.4 rounds
  // to 5, giving points 0 to 5 with the end and 0 to 4 without it. Requiring n > 0 also keeps L
  // from being zero in the divisions below.
  const int64_t n = Round(L) - (IncludeEnd ? 0 : 1);
  if (n <= 0) return;
  const double DX = X2 - X1, DY = Y2 - Y1;
  // lo and hi bound the step numbers worth drawing, so a line whose ends lie a million pixels away
  // does not walk its whole length.
  double lo = 0, hi = double(n);
  auto limit = [&](double start, double d, double vLo, double vHi) {
    const double u = d / L;
    // A coordinate that never changes cannot be divided by. It either lies within the limits for
    // the whole line or empties the range through hi = -1.
    if (u == 0) {
      if (start < vLo || start >= vHi) hi = -1;
      return;
    }
    // Solves start + i x u for the two limits; a line running backwards gives them in reverse,
    // hence the swap. The 3 spare steps absorb rounding, since blend tests every pixel exactly. A
    // horizontal line from x = -1000 into a clip from 0 to 97 gives 999 and 1097, widened to 996
    // and 1100.
    double a = (vLo - start) / u, b = (vHi - start) / u;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a - 3);
    hi = std::min(hi, b + 3);
  };
  // The lower limits start one pixel early because a point just left of or above the clip still
  // splats into its first column or row.
  limit(X1, DX, Clip.Left - 1.0, double(Clip.Right));
  limit(Y1, DY, Clip.Top - 1.0, double(Clip.Bottom));
  if (!(lo <= hi)) return;
  const int64_t first = std::max<int64_t>(0, Trunc(std::floor(lo)));
  const int64_t last = std::min<int64_t>(n, Trunc(std::ceil(hi)));
  const TPixel24 c = ColorToPixel24(Color);
  auto blend = [&](int64_t x, int64_t y, int pct) {
    if (pct <= 0 || x < Clip.Left || x >= Clip.Right || y < Clip.Top || y >= Clip.Bottom) return;
    BlendPixelPercent(reinterpret_cast<TPixel24*>(Bitmap.ScanLine(int(y)))[x], pct, c);
  };
  for (int64_t i = first; i <= last; ++i) {
    // The product is formed before the division. Using a stored DX / L instead could change the
    // last bits of a position and, through the weights, a byte of the picture.
    const double x = X1 + double(i) * DX / L, y = Y1 + double(i) * DY / L;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const double fx = x - fx0, fy = y - fy0;
    const int64_t ix = int64_t(fx0), iy = int64_t(fy0);
    // Opacity is shared among the four pixels around the point by their overlap. At opacity 100
    // with fx = 0.25 and fy = 0.5 the shares before rounding are 37.5, 12.5, 37.5 and 12.5. A
    // point with whole coordinates gives everything to one pixel, and the zero shares are skipped
    // by blend.
    blend(ix, iy, RoundToInt(Opacity * (1 - fx) * (1 - fy)));
    blend(ix + 1, iy, RoundToInt(Opacity * fx * (1 - fy)));
    blend(ix, iy + 1, RoundToInt(Opacity * (1 - fx) * fy));
    blend(ix + 1, iy + 1, RoundToInt(Opacity * fx * fy));
  }
}

// The source strokes, each drawn as soon as it is decided.
void SourceStrokes(const TBitmap& Src, TBitmap& Dst, int Length, int Jitter, int Step, int Density, bool ColourMode,
                   int Direction, TRect Rect) {
  if (Step <= 0 || !ClipRectToGraphic(Rect, Src)) return;
  // Density 9 or more gives D = 1, the most strokes; 0 or less gives D = 10, about a tenth as
  // many.
  const int D = 10 - std::clamp(Density, 0, 9);
  for (int y = Rect.Top; y < Rect.Bottom; ++y)
    for (int x = Rect.Left; x < Rect.Right; ++x) {
      // The pixel is read when its turn comes, not beforehand. If source and target are the same
      // bitmap, strokes already painted therefore change the level, the chance and the colour of
      // later pixels.
      const uint8_t* p = Src.ScanLine(y) + 3 * x;
      const int b = p[0], g = p[1], r = p[2];
      const int e = (r + g + b) / 3 / Step;
      if (Random(Step * (e + 1) * D / 3) != 0) continue;
      TColor color;
      if (ColourMode)
        color = TColor(std::min(Step * (r / Step), 255) | (std::min(Step * (g / Step), 255) << 8) |
                       (std::min(Step * (b / Step), 255) << 16));
      else {
        const int v = std::min(255, Step * e);
        color = TColor(v | (v << 8) | (v << 16));
      }
      const int L = Length - Random(Length / 2);
      // These are separate declarations because they are evaluated from left to right; calls to
      // Random placed among the arguments of ThinLine would run in an unspecified order. The
      // sequence of draws is fixed as start, length and then the four offsets, and a pixel that
      // starts no stroke uses up just one draw.
      const int r1 = Random(Jitter), r2 = Random(Jitter), r3 = Random(Jitter), r4 = Random(Jitter);
      // Direction 0 rises to the right, 1 falls to the right, and any other value is horizontal
      // apart from the jitter in y.
      switch (Direction) {
        case 0: ThinLine(Dst, color, true, x - L - r1, y + L + r2, x + L + r3, y - L - r4, 100, Rect); break;
        case 1: ThinLine(Dst, color, true, x - L - r1, y - L + r2, x + L + r3, y + L - r4, 100, Rect); break;
        default: ThinLine(Dst, color, true, x - L - r1, y - r2, x + L + r3, y + r4, 100, Rect); break;
      }
    }
}

}  // namespace reference

TEST_F(ArtisticFiltersTest, ThinLinesAndTheirRowBandsGiveTheOldBytes) {
  std::mt19937 rng(71);
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  TBitmap base = Picture(97, 83, 5);
  // All 4000 lines are drawn over one another on these three pictures, so a wrong byte is likely
  // to be carried along; the assertions after each line name the first one that differs.
  TBitmap ours = base, theirs = base, banded = base;
  for (int i = 0; i < 4000; ++i) {
    // Fractional, whole and half-pixel ends (halves make ties in the
    // weights), some far outside, odd opacities among them.
    double c[4];
    for (double& v : c) {
      switch (whole(0, 3)) {
        case 0: v = real(-30, 130); break;
        case 1: v = whole(-30, 130); break;
        case 2: v = whole(-30, 130) + 0.5; break;
        default: v = real(-1e6, 1e6); break;
      }
    }
    const TColor colour = TColor(rng() & 0xFFFFFF);
    const int opacity = whole(1, 100);
    const bool includeEnd = whole(0, 1);
    // Two lines in three use the whole image. The other clips may stick out of the 97 x 83 picture
    // or be empty or inverted, for example left 50 with right 40.
    const TRect clip = whole(0, 2) ? WholeImageRect : TRect{whole(-5, 50), whole(-5, 40), whole(40, 110), whole(30, 90)};
    DrawThinLine(ours, colour, includeEnd, c[0], c[1], c[2], c[3], opacity, clip);
    reference::ThinLine(theirs, colour, includeEnd, c[0], c[1], c[2], c[3], opacity, clip);
    // The same line in bands of rows, cut anywhere.
    for (int top = -3; top < 90;) {
      // Each band ends where the next begins, so every row from -3 to past the last one, 82, is
      // handed out exactly once. A row painted twice would show at any opacity below 100.
      const int bottom = top + whole(1, 12);
      DrawThinLineRows(banded, colour, includeEnd, c[0], c[1], c[2], c[3], opacity, clip, top, bottom);
      top = bottom;
    }
    ASSERT_TRUE(Equal(ours, theirs)) << "line " << i;
    ASSERT_TRUE(Equal(banded, theirs)) << "line " << i << " in bands";
  }
}

TEST_F(ArtisticFiltersTest, SourceStrokesInBandsGiveTheOldBytesAndDraws) {
  std::mt19937 rng(12);
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int run = 0; run < 24; ++run) {
    SCOPED_TRACE(run);
    // Tall enough for several chunks of rows and several bands.
    const TBitmap src = Picture(whole(40, 160), whole(300, 700), uint32_t(run));
    TBitmap ours = Picture(src.Width(), src.Height(), uint32_t(run + 100)), theirs = ours;
    // The ranges deliberately pass the useful limits: negative lengths, densities of -1 and 10,
    // and a direction of 3, which falls under horizontal.
    const int length = whole(-6, 40), jitter = whole(0, 6), step = whole(1, 40), density = whole(-1, 10);
    const bool colour = whole(0, 1);
    const int direction = whole(0, 3);
    const TRect rect = run % 3 ? Whole(src) : TRect{whole(-10, 30), whole(-10, 90), whole(20, 170), whole(150, 720)};
    SetRandSeed(uint32_t(run) * 7919u);
    PaintSourceStrokes(src, ours, length, jitter, step, density, colour, direction, rect, false);
    // The seed left behind is compared as well as the picture. Banding must not change how many
    // draws are made, or whatever uses the generator next would give other results.
    const uint32_t after = RandSeed();
    SetRandSeed(uint32_t(run) * 7919u);
    reference::SourceStrokes(src, theirs, length, jitter, step, density, colour, direction, rect);
    EXPECT_EQ(after, RandSeed());
    ASSERT_TRUE(Equal(ours, theirs));
  }
  // Strokes into their own source read what they painted: drawn one by one.
  TBitmap ours = Picture(120, 400, 9), theirs = ours;
  SetRandSeed(5);
  PaintSourceStrokes(ours, ours, 12, 4, 12, 7, true, 1, Whole(ours), false);
  SetRandSeed(5);
  reference::SourceStrokes(theirs, theirs, 12, 4, 12, 7, true, 1, Whole(theirs));
  EXPECT_TRUE(Equal(ours, theirs));
}

// The whole colour-pencil recipe against its steps with the old strokes.
TEST_F(ArtisticFiltersTest, ColorPencilGivesTheOldBytes) {
  // The lowest and highest amounts run on the whole picture, the highest with nothing merged back;
  // 7 runs on a rectangle inside it.
  for (int amount : {1, 7, 20}) {
    SCOPED_TRACE(amount);
    const TBitmap work = Picture(310, 620, uint32_t(amount));
    const TRect rect = amount == 7 ? TRect{13, 40, 290, 600} : Whole(work);
    TBitmap ours = work, theirs = work;
    SetRandSeed(31);
    FilterColorPencil(ours, work, amount, rect, false);

    SetRandSeed(31);
    const int length = std::max(3, theirs.Height() / 100);
    TBitmap E;
    // The edges are taken before the picture is lightened and covered with the grid, and the mask
    // is kept until the strokes are done.
    MakeEdgeImage(theirs, E, 7, true, rect);
    AntialiasMaskStairs(E, rect, 33);
    BlendRectWithColor24(theirs, clWhite, 33, rect);
    FilterGrid(theirs, 5, clWhite, 1, false, true, true, false, rect);
    ScatterPixels24(theirs, 1, 4, rect, false);
    ApplyKernel3x3(&theirs, KernelSoften, 100, rect);
    // The strokes take their colours from the untouched work, not from the lightened picture they
    // are painted on. The three directions must keep this order, since they share one sequence of
    // random draws and paint over each other.
    reference::SourceStrokes(work, theirs, length, 4, 12, 7, true, 0, rect);
    reference::SourceStrokes(work, theirs, length, 4, 12, 7, true, 1, rect);
    // Density 3 makes the horizontal strokes sparser: at level 0 a pixel starts one time in 12 x 7
    // div 3 = 28, against one in 4 for the diagonals.
    reference::SourceStrokes(work, theirs, length, 4, 12, 3, true, 2, rect);
    PaintColorThroughMask(E, WholeImageRect, theirs, 0, 0, rect, TColor(0x330000), 37);
    SaturationRect24(theirs, 77, rect);
    // The shares merged back are 57, 39 and 0 percent for the three amounts.
    MergeBitmap24(work, WholeImageRect, theirs, 0, 0, rect, 60 - 3 * amount);
    EXPECT_TRUE(Equal(ours, theirs));
  }
}
