/*
 * Checks the 24-bit blend, placement, tiling and set-up routines against hand-worked tables and
 * against a slow per-pixel model. Mix, MixPx, MaskedPercent and Keyed hold the model's arithmetic,
 * RefPlaced and RefTiled its geometry; a test runs the routine on one copy of a bitmap, the model
 * on another, and compares the two with SamePixels. The model needs snapshots as input, because it
 * writes pixel by pixel and would read its own output if source and destination were one bitmap.
 * Masks are inverted, with 0 for full paint and 255 for none, while alpha runs the other way.
 */
#include "pixel/Pixel24.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// ---------------------------------------------------------------------------
// Fixtures and an independent per-pixel model of the routines.

constexpr TPixel24 kBlack{0, 0, 0}, kWhite{255, 255, 255};

// Mask values favour the ones with special meaning; only the first byte
// counts, the other two are noise.
TBitmap RandomMask(int w, int h, std::mt19937& rng) {
  // 0 and 255 are listed twice, so full paint and no paint come up more often than the partial
  // weights next to them.
  static constexpr uint8_t kSpecial[] = {0, 0, 1, 127, 128, 254, 255, 255};
  TBitmap b = RandomBitmap(w, h, rng);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (rng() % 2) b.ScanLine(y)[3 * x] = kSpecial[rng() % std::size(kSpecial)];
  return b;
}

::testing::AssertionResult SamePixels(const TBitmap& actual, const TBitmap& expected) {
  // The sizes must agree before the loop, which reads expected at actual's coordinates. Row
  // padding and pixel format are not compared here.
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height())
    return ::testing::AssertionFailure() << "sizes differ";
  for (int y = 0; y < actual.Height(); ++y)
    for (int x = 0; x < actual.Width(); ++x) {
      const TPixel24 a = Px(actual, x, y), e = Px(expected, x, y);
      if (!(a == e))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << int(a.B) << "," << int(a.G) << ","
               << int(a.R) << " instead of " << int(e.B) << "," << int(e.G) << "," << int(e.R);
    }
  return ::testing::AssertionSuccess();
}

// The formulas, written out independently of the library.
uint8_t Mix(int d, int s, int w, int divisor) { return uint8_t(d + w * (s - d) / divisor); }
void MixPx(TPixel24& d, TPixel24 s, int w, int divisor) {
  d = {Mix(d.B, s.B, w, divisor), Mix(d.G, s.G, w, divisor), Mix(d.R, s.R, w, divisor)};
}
// Mask and percent are folded into one weight out of 255, truncated before the blend: mask 0 at
// 50% gives 255 * 50 / 100 = 127. Callers cap percent at 100; at 150% a mask of 1 would give a
// weight of 381 and overshoot the source.
void MaskedPercent(TPixel24& d, int percent, TPixel24 s, int m) {
  if (m == 0 && percent >= 100) d = s;
  else MixPx(d, s, (255 - m) * percent / 100, 255);
}
// Each channel is tested by itself, not as a sum of distances. A negative tolerance matches
// nothing, not even the key, since a distance is at least 0.
bool Keyed(TPixel24 s, TPixel24 k, int tol) {
  return std::abs(s.B - k.B) <= tol && std::abs(s.G - k.G) <= tol && std::abs(s.R - k.R) <= tol;
}

// Placement straight from its definition, reading source and mask from
// snapshots: fn(D, s, m, column and row within the final destination rect).
using TPlacedFn = std::function<void(TPixel24&, TPixel24, int, int, int)>;
void RefPlaced(const TBitmap& src, TRect srcRect, TBitmap& dst, int X, int Y, TRect dstRect,
               const TBitmap* mask, const TPlacedFn& fn) {
  // Clipping the source first makes (X, Y) the place of the clipped corner: for a rect that starts
  // at -10, source column 0 lands at X and not at X + 10. The rects are copies, so the caller's
  // stay unclipped.
  if (!ClipRectToGraphic(srcRect, src) || !ClipRectToGraphic(dstRect, dst)) return;
  const TRect placed{X, Y, X + srcRect.Width(), Y + srcRect.Height()};
  if (!IntersectRect(dstRect, dstRect, placed)) return;
  for (int y = dstRect.Top; y < dstRect.Bottom; ++y)
    for (int x = dstRect.Left; x < dstRect.Right; ++x) {
      // The mask is read at source coordinates, whereas the column and row passed to fn count from
      // the corner of the painted rect, which is where a pattern is anchored.
      const int sx = x - X + srcRect.Left, sy = y - Y + srcRect.Top;
      TPixel24 d = Px(dst, x, y);
      fn(d, Px(src, sx, sy), mask ? Px(*mask, sx, sy).B : 0, x - dstRect.Left, y - dstRect.Top);
      SetPx(dst, x, y, d);
    }
}

// Tiling straight from its definition: fn(D, p, mask at the same cell).
using TTiledFn = std::function<void(TPixel24&, TPixel24, int)>;
void RefTiled(const TBitmap& pattern, TBitmap& dst, int ox, int oy, TRect rect,
              const TBitmap* mask, const TTiledFn& fn) {
  if (!ClipRectToGraphic(rect, dst)) return;
  const int w = pattern.Width(), h = pattern.Height();
  for (int y = rect.Top; y < rect.Bottom; ++y)
    for (int x = rect.Left; x < rect.Right; ++x) {
      // A C++ remainder takes the sign of the dividend, hence the second step: x = 0 with origin 1
      // and width 4 gives -1, then 3. The pattern needs at least one pixel each way, or this
      // divides by zero.
      const int c = ((x - ox) % w + w) % w, r = ((y - oy) % h + h) % h;
      TPixel24 d = Px(dst, x, y);
      fn(d, Px(pattern, c, r), mask ? Px(*mask, c, r).B : 0);
      SetPx(dst, x, y, d);
    }
}

// ---------------------------------------------------------------------------
// Single pixels.

TEST(Pixel24Test, PackedValuesHoldBlueLow) {
  // TPixel24 lists blue first, so {1, 2, 3} packs to 0x030201 with red on top. Unpacking drops the
  // fourth byte, here 0xAB.
  EXPECT_EQ(PackPixel24({1, 2, 3}), 0x030201u);
  EXPECT_EQ(UnpackPixel24(0xAB030201u), (TPixel24{1, 2, 3}));
  EXPECT_EQ(ColorToPixel24(RGB(10, 20, 30)), (TPixel24{30, 20, 10}));
  EXPECT_EQ(ColorToPixel24(clHighlight), (TPixel24{0xFF, 0x99, 0x33}));  // #3399FF
  TPixel24 p;
  InvertPixel24(p, 0xFF102030u);
  EXPECT_EQ(p, (TPixel24{0xCF, 0xDF, 0xEF}));
}

TEST(Pixel24Test, PixelsWithinTolerance) {
  // Tolerance 3 accepts three channels that are each off by 3 (0x132333), yet refuses a single
  // channel off by 4, whether it is red or green going up or blue going down. The limit thus holds
  // per channel and in both directions.
  struct Case {
    int tolerance;
    uint32_t a, b;
    bool expected;
  } cases[] = {
      {0, 0x102030, 0x102030, true},   {0, 0x102030, 0x102031, false},
      {-5, 0x102030, 0x102030, true},  {-5, 0x102030, 0x102031, false},  // <= 0 is exact
      {0, 0xFF102030, 0x00102030, true},                                 // top byte ignored
      {3, 0x102030, 0x132333, true},   {3, 0x102030, 0x142030, false},
      {3, 0x102030, 0x102430, false},  {3, 0x102030, 0x10202C, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PixelsWithinTolerance(c.tolerance, c.a, c.b), c.expected)
        << std::hex << c.a << " " << c.b << std::dec << " tol " << c.tolerance;
}

TEST(Pixel24Test, GetBitmapPixel24IsBlackOutside) {
  TBitmap b = Filled(4, 3, {1, 2, 3});
  SetPx(b, 3, 2, {7, 8, 9});
  EXPECT_EQ(GetBitmapPixel24(b, 3, 2), (TPixel24{7, 8, 9}));
  EXPECT_EQ(GetBitmapPixel24(b, 0, 0), (TPixel24{1, 2, 3}));
  for (auto [x, y] : {std::pair{4, 0}, {-1, 0}, {0, 3}, {0, -1}})
    EXPECT_EQ(GetBitmapPixel24(b, x, y), kBlack) << x << "," << y;
  // After the switch to 32 bits the same coordinate, still in range, reads as black like a
  // position outside: the 24-bit format is a precondition for reading at all.
  b.SetPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(GetBitmapPixel24(b, 3, 2), kBlack);
}

TEST(Pixel24Test, BlendPrimitives) {
  // From d0 to s0 blue rises by 255, green falls by 50 and red falls by 255, so one blend shows
  // truncation both ways: at 33% the steps are 84, -16 and -84, giving {84, 84, 171}.
  const TPixel24 d0{0, 100, 255}, s0{255, 50, 0};
  // Percent counts out of 100; plain weights, masks and alpha count out of 255. Mask 128 therefore
  // leaves a weight of 127, and alpha 128 at 50% gives 64. In the keyed calls the tolerance comes
  // before source and key, and -1 matches nothing, so even a pixel equal to the key is blended.
  struct Case {
    const char* name;
    std::function<void(TPixel24&)> blend;
    TPixel24 from, expected;
  } cases[] = {
      {"percent 50 up", [](TPixel24& d) { BlendPixelPercent(d, 50, kWhite); }, kBlack, Grey(127)},
      {"percent 50 down", [](TPixel24& d) { BlendPixelPercent(d, 50, kBlack); }, kWhite, Grey(128)},
      {"percent 101", [&](TPixel24& d) { BlendPixelPercent(d, 101, s0); }, d0, s0},
      {"percent 0", [&](TPixel24& d) { BlendPixelPercent(d, 0, s0); }, d0, d0},
      {"percent 33", [&](TPixel24& d) { BlendPixelPercent(d, 33, s0); }, d0, {84, 84, 171}},
      {"weight 128", [](TPixel24& d) { BlendPixelWeight(d, 128, kWhite); }, kBlack, Grey(128)},
      {"weight 254", [](TPixel24& d) { BlendPixelWeight(d, 254, kWhite); }, kBlack, Grey(254)},
      {"weight 300", [&](TPixel24& d) { BlendPixelWeight(d, 300, s0); }, d0, s0},
      {"masked 128", [](TPixel24& d) { BlendPixelMasked(d, kWhite, 128); }, kBlack, Grey(127)},
      {"masked 0", [&](TPixel24& d) { BlendPixelMasked(d, s0, 0); }, d0, s0},
      {"masked 255", [&](TPixel24& d) { BlendPixelMasked(d, s0, 255); }, d0, d0},
      {"masked% 1/100", [](TPixel24& d) { BlendPixelMaskedPercent(d, 100, kWhite, 1); }, kBlack,
       Grey(254)},
      {"masked% 0/50", [](TPixel24& d) { BlendPixelMaskedPercent(d, 50, kWhite, 0); }, kBlack,
       Grey(127)},
      {"masked% 0/100", [&](TPixel24& d) { BlendPixelMaskedPercent(d, 100, s0, 0); }, d0, s0},
      {"alpha% 255/100", [&](TPixel24& d) { BlendPixelAlphaPercent(d, 100, s0, 255); }, d0, s0},
      {"alpha% 128/50", [](TPixel24& d) { BlendPixelAlphaPercent(d, 50, kWhite, 128); }, kBlack,
       Grey(64)},
      {"alpha% 0/100", [&](TPixel24& d) { BlendPixelAlphaPercent(d, 100, s0, 0); }, d0, d0},
      {"keyed tol 0 equal",
       [&](TPixel24& d) { BlendPixelPercentKeyed(d, 100, 0, s0, s0); }, d0, d0},
      {"keyed tol 0 off by one",
       [&](TPixel24& d) { BlendPixelPercentKeyed(d, 100, 0, s0, {254, 50, 0}); }, d0, s0},
      {"keyed tol -1 equal",
       [&](TPixel24& d) { BlendPixelPercentKeyed(d, 50, -1, kWhite, kWhite); }, kBlack, Grey(127)},
      {"keyed tol 5 within",
       [&](TPixel24& d) { BlendPixelPercentKeyed(d, 100, 5, s0, {250, 55, 5}); }, d0, d0},
  };
  for (const auto& c : cases) {
    TPixel24 d = c.from;
    c.blend(d);
    EXPECT_EQ(d, c.expected) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Placement.

TBitmap Numbered(int w, int h) {
  // Red is 200 throughout, so a copied pixel cannot be taken for the black background, not even
  // the one from (0, 0).
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetPx(b, x, y, {uint8_t(x), uint8_t(y), 200});
  return b;
}

TEST(Pixel24Test, PlacementUsesTheClippedSourceCorner) {
  const TBitmap src = Numbered(60, 60);
  TBitmap dst = Filled(100, 100, kBlack);
  // The source rect is cut to {0, 0, 50, 50} and that corner goes to (20, 30), so the copy ends at
  // (69, 79) and column 70 stays black.
  CopyBitmap24Rect(src, {-10, -10, 50, 50}, dst, 20, 30, WholeImageRect);
  EXPECT_EQ(Px(dst, 20, 30), Px(src, 0, 0));  // not at (30, 40)
  EXPECT_EQ(Px(dst, 69, 79), Px(src, 49, 49));
  EXPECT_EQ(Px(dst, 70, 79), kBlack);
  EXPECT_EQ(Px(dst, 19, 30), kBlack);

  TBitmap at = Filled(30, 30, kBlack);
  // A negative position cuts off the first 5 source columns: destination column 0 shows source
  // column 5, and column 29 shows 34.
  CopyBitmap24At(src, at, -5, 0);
  EXPECT_EQ(Px(at, 0, 0), Px(src, 5, 0));
  EXPECT_EQ(Px(at, 29, 29), Px(src, 34, 29));

  // DstRect limits the pixels but not where the source lands.
  TBitmap limited = Filled(10, 10, kBlack);
  // Only (5, 5) to (6, 6) may be painted. The source still starts at (2, 2), so its pixel (3, 3)
  // is the one that appears at (5, 5).
  CopyBitmap24Rect(src, WholeImageRect, limited, 2, 2, {5, 5, 7, 7});
  TBitmap expected = Filled(10, 10, kBlack);
  for (int y = 5; y < 7; ++y)
    for (int x = 5; x < 7; ++x) SetPx(expected, x, y, Px(src, x - 2, y - 2));
  EXPECT_TRUE(SamePixels(limited, expected));

  TBitmap whole = Filled(70, 50, kBlack);
  // A 60 x 60 source over a 70 x 50 destination overlaps up to column 59 and row 49, and columns
  // from 60 on keep their colour.
  CopyBitmap24Whole(src, whole);
  EXPECT_EQ(Px(whole, 59, 49), Px(src, 59, 49));
  EXPECT_EQ(Px(whole, 60, 0), kBlack);
}

TEST(Pixel24Test, MovesWithinOneBitmapActAsFromASnapshot) {
  std::mt19937 rng(7);
  const TBitmap original = RandomBitmap(13, 7, rng);
  const TBitmap mask = RandomMask(13, 7, rng);
  // Both signs on both axes matter, because an overlapping move must not overwrite pixels it has
  // yet to read: without a copy, a shift right or down needs the opposite order from a shift left
  // or up.
  for (auto [dx, dy] : {std::pair{3, 2}, {-3, -2}, {4, 0}, {-4, 0}, {0, 3}, {0, -3}, {2, -1},
                        {-2, 1}, {0, 0}}) {
    const std::string where = std::to_string(dx) + "," + std::to_string(dy);
    TBitmap b = original, expected = original;
    CopyBitmap24At(b, b, dx, dy);
    RefPlaced(original, WholeImageRect, expected, dx, dy, WholeImageRect, nullptr,
              [](TPixel24& d, TPixel24 s, int, int, int) { d = s; });
    EXPECT_TRUE(SamePixels(b, expected)) << "copy " << where;

    b = original, expected = original;
    MergeBitmap24(b, WholeImageRect, b, dx, dy, WholeImageRect, 40);
    RefPlaced(original, WholeImageRect, expected, dx, dy, WholeImageRect, nullptr,
              [](TPixel24& d, TPixel24 s, int, int, int) { MixPx(d, s, 40, 100); });
    EXPECT_TRUE(SamePixels(b, expected)) << "merge " << where;

    // The destination as its own mask, read before it is painted.
    b = original, expected = original;
    // The random mask bitmap is the colour source here, and b is destination and mask in one. The
    // weight at a pixel depends on the blue bytes b held before the call, so the model reads them
    // from original.
    MergeBitmap24Masked(mask, WholeImageRect, b, dx, dy, WholeImageRect, 100, &b);
    RefPlaced(mask, WholeImageRect, expected, dx, dy, WholeImageRect, &original,
              [](TPixel24& d, TPixel24 s, int m, int, int) { MaskedPercent(d, 100, s, m); });
    EXPECT_TRUE(SamePixels(b, expected)) << "mask is dst " << where;

    // The destination tiled over part of itself, and as its own pattern mask.
    const TRect part{4, 3, 13, 7};
    // The pattern is the whole 13 x 7 bitmap and part lies inside it, so a pattern cell can be
    // painted over before a later pixel needs it.
    b = original, expected = original;
    TileBitmap24(b, b, dx, dy, part);
    RefTiled(original, expected, dx, dy, part, nullptr,
             [](TPixel24& d, TPixel24 p, int) { d = p; });
    EXPECT_TRUE(SamePixels(b, expected)) << "tile is dst " << where;

    b = original, expected = original;
    MergeTileBitmap24Masked(mask, b, dx, dy, part, 100, &b);
    RefTiled(mask, expected, dx, dy, part, &original,
             [](TPixel24& d, TPixel24 p, int m) { MaskedPercent(d, 100, p, m); });
    EXPECT_TRUE(SamePixels(b, expected)) << "pattern mask is dst " << where;
  }
}

// ---------------------------------------------------------------------------
// Region routines: the cases the definitions single out.

TEST(Pixel24Test, MergeBitmap24Percent) {
  const TBitmap white = Filled(5, 4, kWhite);
  const TBitmap src = Numbered(5, 4);
  // Truncation shows near the ends: 1% of 255 gives 2 and 99% gives 252. From 100 up the source
  // replaces the destination, and from 0 down nothing changes.
  struct Case {
    int percent;
    TPixel24 expected;  // of white over black
  } cases[] = {{50, Grey(127)}, {1, Grey(2)}, {99, Grey(252)}, {100, kWhite}, {101, kWhite},
               {0, kBlack},     {-5, kBlack}};
  for (const auto& c : cases) {
    TBitmap dst = Filled(5, 4, kBlack);
    MergeBitmap24(white, WholeImageRect, dst, 0, 0, WholeImageRect, c.percent);
    EXPECT_TRUE(SamePixels(dst, Filled(5, 4, c.expected))) << c.percent << "%";
  }
  TBitmap over = Filled(5, 4, kBlack);
  MergeBitmap24(src, WholeImageRect, over, 0, 0, WholeImageRect, 101);
  EXPECT_TRUE(SamePixels(over, src));
}

TEST(Pixel24Test, MaskedCopiesAndMerges) {
  const TBitmap white = Filled(6, 2, kWhite);
  struct Case {
    const char* name;
    int maskValue;  // -1: no mask, -2: an empty mask
    int percent;    // -100: CopyBitmap24Masked
    TPixel24 expected;
  } cases[] = {
      {"copy mask 0", 0, -100, kWhite},          {"copy mask 128", 128, -100, Grey(127)},
      {"copy mask 255", 255, -100, kBlack},      {"copy no mask", -1, -100, kWhite},
      {"copy empty mask", -2, -100, kWhite},     {"merge mask 0", 0, 100, kWhite},
      {"merge mask 1", 1, 100, Grey(254)},       {"merge mask 1 at 150%", 1, 150, Grey(254)},
      {"merge mask 0 at 50%", 0, 50, Grey(127)}, {"merge mask 255", 255, 100, kBlack},
      {"merge mask 0 at 0%", 0, 0, kBlack},      {"merge no mask 50%", -1, 50, Grey(127)},
      {"merge empty mask 101%", -2, 101, kWhite},
  };
  for (const auto& c : cases) {
    TBitmap dst = Filled(6, 2, kBlack);
    // For -1 a mask is still built, from the byte value 255, but not passed on. An empty mask acts
    // like none. Percent is capped at 100, so mask 1 gives 254 at 150% just as it does at 100%.
    TBitmap mask = c.maskValue == -2 ? TBitmap() : Filled(6, 2, Grey(uint8_t(c.maskValue)));
    const TBitmap* m = c.maskValue == -1 ? nullptr : &mask;
    if (c.percent == -100) CopyBitmap24Masked(white, WholeImageRect, dst, 0, 0, WholeImageRect, m);
    else MergeBitmap24Masked(white, WholeImageRect, dst, 0, 0, WholeImageRect, c.percent, m);
    EXPECT_TRUE(SamePixels(dst, Filled(6, 2, c.expected))) << c.name;
  }
}

TEST(Pixel24Test, MasksThatCannotBeReadDoNothing) {
  const TBitmap white = Filled(6, 4, kWhite);
  // The mask is addressed in source coordinates, so the far edge of the source rect decides, not
  // its size. Columns 2 to 5 need a mask 6 wide although the rect is only 4 wide, and rows 1 to 3
  // need 4 rows.
  struct Case {
    const char* name;
    TBitmap mask;
    TRect srcRect;
  } cases[] = {
      {"narrower", Filled(5, 4, kBlack), WholeImageRect},
      {"shorter", Filled(6, 3, kBlack), WholeImageRect},
      {"too narrow for the columns read", Filled(5, 4, kBlack), {2, 0, 6, 4}},
      {"too short for the rows read", Filled(6, 3, kBlack), {0, 1, 6, 4}},
      {"not 24-bit", TBitmap(6, 4, TPixelFormat::pf8bit), WholeImageRect},
  };
  for (const auto& c : cases) {
    TBitmap dst = Filled(6, 4, kBlack);
    // Both routines run on the same dst. The black masks would mean full paint, so if either
    // routine used one of them, white would be left behind.
    CopyBitmap24Masked(white, c.srcRect, dst, 0, 0, WholeImageRect, &c.mask);
    MergeBitmap24Masked(white, c.srcRect, dst, 0, 0, WholeImageRect, 100, &c.mask);
    EXPECT_TRUE(SamePixels(dst, Filled(6, 4, kBlack))) << c.name;
  }
  // A narrow mask is enough when only its part is read.
  const TBitmap narrow = Filled(3, 4, kBlack);
  TBitmap dst = Filled(6, 4, kBlack);
  // Source columns 0 to 2 are read, which the mask just covers, and land on columns 1 to 3; column
  // 4 is the first one past them.
  CopyBitmap24Masked(white, {0, 0, 3, 4}, dst, 1, 0, WholeImageRect, &narrow);
  EXPECT_EQ(Px(dst, 1, 0), kWhite);
  EXPECT_EQ(Px(dst, 4, 0), kBlack);
}

TEST(Pixel24Test, ColorKeyTolerance) {
  // Source: the key, the key off by one in red, and another colour.
  const TColor key = RGB(100, 150, 200);
  TBitmap src(3, 1, TPixelFormat::pf24bit);
  // The key in blue-first order. The next pixel differs from it by 1 in red, so tolerance 0 paints
  // that pixel and tolerance 1 keys it out.
  SetPx(src, 0, 0, {200, 150, 100});
  SetPx(src, 1, 0, {200, 150, 101});
  SetPx(src, 2, 0, {0, 0, 0});
  const TBitmap dst0 = Filled(3, 1, Grey(50));
  struct Case {
    int tolerance;
    bool tiled;
    bool changed[3];
  } cases[] = {
      {0, false, {false, true, true}},   {1, false, {false, false, true}},
      {-1, false, {true, true, true}},   // passed on: nothing keyed
      {0, true, {false, true, true}},    {-1, true, {false, true, true}},  // taken as 0
  };
  for (const auto& c : cases) {
    TBitmap dst = dst0;
    if (c.tiled) MergeTileBitmap24ColorKey(src, dst, 0, 0, WholeImageRect, 100, key, c.tolerance);
    else MergeBitmap24ColorKey(src, WholeImageRect, dst, 0, 0, WholeImageRect, 100, key,
                               c.tolerance);
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(Px(dst, x, 0), c.changed[x] ? Px(src, x, 0) : Grey(50))
          << (c.tiled ? "tiled" : "placed") << " tol " << c.tolerance << " x " << x;
  }
  // clNone keys nothing out: a plain merge.
  TBitmap dst = dst0;
  // A tolerance of 255 would match any colour if clNone were compared like a key, so the full copy
  // shows that clNone switches keying off.
  MergeBitmap24ColorKey(src, WholeImageRect, dst, 0, 0, WholeImageRect, 100, clNone, 255);
  EXPECT_TRUE(SamePixels(dst, src));
  dst = dst0;
  MergeTileBitmap24ColorKey(src, dst, 0, 0, WholeImageRect, 100, clNone, 255);
  EXPECT_TRUE(SamePixels(dst, src));
}

TEST(Pixel24Test, TilingStartsAtTheOrigin) {
  TBitmap pattern(4, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) SetPx(pattern, x, y, {uint8_t(x), uint8_t(y), 9});
  struct Case {
    // The origin is where pattern cell (0, 0) lies, so destination 0 shows the cell at minus the
    // origin, modulo the pattern size: origin 1 gives column 3 of 4, -9 gives 1, and 100003, which
    // is 3 modulo 4, gives 1.
    int ox, oy;
    int col0, row0;  // pattern cell at destination (0, 0)
  } cases[] = {{-1, 0, 1, 0}, {0, 0, 0, 0}, {1, 1, 3, 1}, {-9, -3, 1, 1}, {100003, 0, 1, 0}};
  for (const auto& c : cases) {
    TBitmap dst = Filled(9, 5, kBlack);
    TileBitmap24(pattern, dst, c.ox, c.oy, WholeImageRect);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x)
        ASSERT_EQ(Px(dst, x, y), Px(pattern, (c.col0 + x) % 4, (c.row0 + y) % 2))
            << "origin " << c.ox << "," << c.oy << " at " << x << "," << y;
  }
}

TEST(Pixel24Test, PaintPatternThroughMaskAnchorsOnThePaintedRect) {
  TBitmap pattern(3, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPx(pattern, x, y, {uint8_t(10 * x), uint8_t(10 * y), 7});
  const TBitmap mask = Filled(8, 8, kBlack);
  TBitmap dst = Filled(12, 12, kWhite);
  // The mask lands at (2, 3), the destination rect starts at (4, 4).
  PaintPatternThroughMask(mask, WholeImageRect, dst, 2, 3, {4, 4, 12, 12}, pattern, 100);
  // The mask covers (2, 3) to (9, 10), and the destination rect cuts that to (4, 4) to (9, 10).
  // Pattern cell (0, 0) belongs at (4, 4); counted from the mask's corner, cell (2, 1) would be
  // there instead.
  TBitmap expected = Filled(12, 12, kWhite);
  for (int y = 4; y < 11; ++y)
    for (int x = 4; x < 10; ++x) SetPx(expected, x, y, Px(pattern, (x - 4) % 3, (y - 4) % 2));
  EXPECT_TRUE(SamePixels(dst, expected));
}

TEST(Pixel24Test, PaintColorRoutines) {
  TBitmap plane(5, 1, TPixelFormat::pf24bit);
  // One row serves both as mask and as alpha. The 77s in the other two channels would change the
  // results if a routine read the wrong byte.
  const uint8_t values[5] = {0, 1, 128, 254, 255};
  for (int x = 0; x < 5; ++x) SetPx(plane, x, 0, {values[x], 77, 77});
  const TColor red = RGB(255, 0, 0);
  const TPixel24 r = ColorToPixel24(red);
  const TPixel24 k = kBlack;
  const TRect all = WholeImageRect;
  // Red paint on black shows the weight directly in the third byte: masks 1, 128 and 254 leave
  // 254, 127 and 1. Alpha at 50% truncates, so 1 gives 0, while 254 and 255 both give 127. The
  // range includes both of its ends.
  struct Case {
    const char* name;
    std::function<void(TBitmap&)> paint;
    TPixel24 expected[5];
  } cases[] = {
      {"mask 100%",
       [&](TBitmap& d) { PaintColorThroughMask(plane, all, d, 0, 0, all, red, 100); },
       {r, {0, 0, 254}, {0, 0, 127}, {0, 0, 1}, k}},
      {"mask 200% = 100%",
       [&](TBitmap& d) { PaintColorThroughMask(plane, all, d, 0, 0, all, red, 200); },
       {r, {0, 0, 254}, {0, 0, 127}, {0, 0, 1}, k}},
      {"mask 0%",
       [&](TBitmap& d) { PaintColorThroughMask(plane, all, d, 0, 0, all, red, 0); },
       {k, k, k, k, k}},
      {"alpha 100%",
       [&](TBitmap& d) { PaintColorThroughAlpha(plane, all, d, 0, 0, all, red, 100); },
       {k, {0, 0, 1}, {0, 0, 128}, {0, 0, 254}, r}},
      {"alpha 50%",
       [&](TBitmap& d) { PaintColorThroughAlpha(plane, all, d, 0, 0, all, red, 50); },
       {k, k, {0, 0, 64}, {0, 0, 127}, {0, 0, 127}}},
      {"alpha -1%",
       [&](TBitmap& d) { PaintColorThroughAlpha(plane, all, d, 0, 0, all, red, -1); },
       {k, k, k, k, k}},
      {"range 1..254",
       [&](TBitmap& d) { PaintColorWhereMaskInRange(plane, all, d, 0, 0, all, red, 1, 254); },
       {k, r, r, r, k}},
      {"range 128..128",
       [&](TBitmap& d) { PaintColorWhereMaskInRange(plane, all, d, 0, 0, all, red, 128, 128); },
       {k, k, r, k, k}},
      {"range low > high",
       [&](TBitmap& d) { PaintColorWhereMaskInRange(plane, all, d, 0, 0, all, red, 200, 100); },
       {k, k, k, k, k}},
  };
  for (const auto& c : cases) {
    TBitmap dst = Filled(5, 1, kBlack);
    c.paint(dst);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(dst, x, 0), c.expected[x]) << c.name << " x " << x;
  }
}

// Routines given a bitmap that is not 24-bit leave everything alone.
TEST(Pixel24Test, OtherPixelFormatsAreLeftAlone) {
  const TBitmap good = Filled(4, 4, kWhite);
  for (TPixelFormat format : {TPixelFormat::pf8bit, TPixelFormat::pf32bit, TPixelFormat::pf1bit}) {
    TBitmap other(4, 4, format);
    // The whole buffer is compared with this copy byte for byte, because SamePixels assumes 24-bit
    // pixels.
    const TBitmap otherBefore = other;
    TBitmap dst = Filled(4, 4, kBlack);
    const TRect w = WholeImageRect;
    // Each call in this group gets other in one role, as source, mask or pattern. They share dst,
    // which is checked once after the last of them.
    CopyBitmap24Rect(other, w, dst, 0, 0, w);
    MergeBitmap24(other, w, dst, 0, 0, w, 50);
    MergeBitmap24ColorKey(other, w, dst, 0, 0, w, 50, clRed, 0);
    CopyBitmap24Masked(good, w, dst, 0, 0, w, &other);
    PaintColorThroughMask(other, w, dst, 0, 0, w, clRed, 100);
    PaintPatternThroughMask(good, w, dst, 0, 0, w, other, 100);
    PaintColorWhereMaskInRange(other, w, dst, 0, 0, w, clRed, 0, 255);
    PaintColorThroughAlpha(other, w, dst, 0, 0, w, clRed, 100);
    TileBitmap24(other, dst, 0, 0, w);
    MergeTileBitmap24(other, dst, 0, 0, w, 50);
    MergeTileBitmap24Masked(good, dst, 0, 0, w, 50, &other);
    MergeTileBitmap24ColorKey(other, dst, 0, 0, w, 50, clRed, 0);
    EXPECT_TRUE(SamePixels(dst, Filled(4, 4, kBlack))) << "source format " << int(format);

    CopyBitmap24Rect(good, w, other, 0, 0, w);
    MergeBitmap24Masked(good, w, other, 0, 0, w, 50, &good);
    PaintColorThroughMask(good, w, other, 0, 0, w, clRed, 100);
    TileBitmap24(good, other, 0, 0, w);
    // AssignBitmap24 takes its source first, so other is read here and not written. An effect
    // would show in dst, which is compared after the buffer check.
    AssignBitmap24(other, dst);
    EXPECT_EQ(std::memcmp(other.Bits(), otherBefore.Bits(), size_t(other.ImageSize())), 0)
        << "destination format " << int(format);
    EXPECT_TRUE(SamePixels(dst, Filled(4, 4, kBlack)));
  }
  // An empty pattern cannot be tiled.
  TBitmap dst = Filled(4, 4, kBlack);
  // A pattern of 0 x 0 has no cell to wrap to, so both routines have to give up before they take a
  // remainder by its size.
  TileBitmap24(TBitmap(), dst, 0, 0, WholeImageRect);
  PaintPatternThroughMask(good, WholeImageRect, dst, 0, 0, WholeImageRect, TBitmap(), 100);
  EXPECT_TRUE(SamePixels(dst, Filled(4, 4, kBlack)));
}

// ---------------------------------------------------------------------------
// Bitmap set-up.

TEST(Pixel24Test, NewBitmap24) {
  // Size, format and transparency all start out different from the wanted result, so a step that
  // was left out cannot go unnoticed.
  TBitmap b(3, 3, TPixelFormat::pf8bit);
  b.SetTransparent(true);
  NewBitmap24(b, 4, 2, RGB(1, 2, 3));
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_FALSE(b.Transparent());
  EXPECT_TRUE(SamePixels(b, Filled(4, 2, {3, 2, 1})));

  NewBitmap24(b, 2, 2, clHighlight);
  EXPECT_TRUE(SamePixels(b, Filled(2, 2, {0xFF, 0x99, 0x33})));

  // 0 x 0 is accepted: the bitmap ends up empty but still gets the 24-bit format.
  NewBitmap24(b, 0, 0, clWhite);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
}

// Photo-sized bitmaps are filled on the pool over an unzeroed buffer: the
// bytes (row padding included), the format, the flags and the change
// notices must be those of the plain SetSize fill, on a fresh bitmap and on
// one that held other pixels.
TEST(Pixel24Test, NewBitmap24LargeMatchesPlainFill) {
  struct Case {
    int w, h;
    TColor colour;
  };
  // 1025 x 1023 is one pixel less than 1024 x 1024, so the areas include two neighbours as well as
  // larger ones. Rows of 1025 and 1201 pixels take 3075 and 3603 bytes, which are not multiples of
  // 4, so with rows aligned to 4 bytes they end in padding; the other two widths do not.
  for (const Case c : {Case{1025, 1023, RGB(10, 200, 30)}, Case{2000, 1000, clWhite}, Case{1201, 900, clHighlight},
                       Case{1024, 1024, clBlack}}) {
    for (int reuse = 0; reuse < 2; ++reuse) {
      SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + (reuse ? ", reused" : ", fresh"));
      // Called once for each of the two bitmaps, so both begin in the same state; the constant
      // seed makes the reused pixels identical.
      const auto start = [&] {
        TBitmap b = reuse ? RandomBitmap(c.w / 2, c.h, 5u) : TBitmap();
        if (reuse) b.SetTransparent(true);
        return b;
      };
      // The steps of the plain fill, one by one.
      TBitmap expected = start();
      int expectedChanges = 0;
      // Attached only after start() has returned, so notices from building the fixture are not
      // counted.
      expected.OnChange = [&](TBitmap&) { ++expectedChanges; };
      expected.Clear();
      expected.SetTransparent(false);
      expected.SetPixelFormat(TPixelFormat::pf24bit);
      // Must come before SetSize, which fills the new area with the brush colour. Keep the order
      // of these steps, as their number of notices is what NewBitmap24 is held to.
      expected.Canvas().Brush.Color = c.colour;
      expected.SetSize(c.w, c.h);

      TBitmap b = start();
      int changes = 0;
      b.OnChange = [&](TBitmap&) { ++changes; };
      NewBitmap24(b, c.w, c.h, c.colour);
      EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
      EXPECT_FALSE(b.Transparent());
      ASSERT_EQ(b.Width(), c.w);
      ASSERT_EQ(b.Height(), c.h);
      // Stride and image size are asserted before the memcmp, which reads b.ImageSize() bytes from
      // both buffers and would run past the end of a smaller one.
      ASSERT_EQ(b.Stride(), expected.Stride());
      ASSERT_EQ(b.ImageSize(), expected.ImageSize());
      EXPECT_EQ(std::memcmp(b.Bits(), expected.Bits(), size_t(b.ImageSize())), 0);
      EXPECT_EQ(changes, expectedChanges);
    }
  }
}

TEST(Pixel24Test, AssignBitmap24CopiesPixelsAndTransparency) {
  std::mt19937 rng(3);
  TBitmap src = RandomBitmap(7, 5, rng);
  src.SetTransparentColor(RGB(9, 8, 7));
  src.SetTransparent(true);
  struct Case {
    const char* name;
    TBitmap dst;
  } cases[] = {
      {"same size", Filled(7, 5, kBlack)},
      {"other size", Filled(2, 9, kBlack)},
      {"other format", TBitmap(7, 5, TPixelFormat::pf8bit)},
      {"empty", TBitmap()},
  };
  for (auto& c : cases) {
    AssignBitmap24(src, c.dst);
    EXPECT_EQ(c.dst.PixelFormat(), TPixelFormat::pf24bit) << c.name;
    EXPECT_TRUE(SamePixels(c.dst, src)) << c.name;
    EXPECT_TRUE(c.dst.Transparent()) << c.name;
    EXPECT_EQ(c.dst.TransparentColor(), RGB(9, 8, 7)) << c.name;
  }
  // The automatic key colour stays automatic; an opaque source clears the flag.
  TBitmap autoSrc = Filled(2, 2, {1, 2, 3});
  // dst starts with an explicit key colour and the flag on, the opposite of the source in both, so
  // neither expected value can be left over from dst itself.
  TBitmap dst = Filled(2, 2, kBlack);
  dst.SetTransparentColor(clRed);
  dst.SetTransparent(true);
  AssignBitmap24(autoSrc, dst);
  EXPECT_TRUE(dst.TransparentColorIsAuto());
  EXPECT_FALSE(dst.Transparent());
}

// ---------------------------------------------------------------------------
// Every region routine against the per-pixel model, over random fixtures,
// placements and parameters (including a source or mask that is the
// destination itself). This pins the fast row paths to the formulas.

TEST(Pixel24Test, RegionRoutinesMatchThePerPixelDefinition) {
  // Each draw depends on the ones before it, so adding, removing or moving an rng() call changes
  // the data of everything that follows. The seed and the trial number in a failure message lead
  // back to the same case only while that sequence stays as it is.
  std::mt19937 rng(20240611);
  // Both ends are included: coord(-3, 3) yields one of 7 values. hi must not be below lo, or the
  // modulus becomes 0 or wraps to a huge number.
  auto coord = [&](int lo, int hi) { return lo + int(rng() % unsigned(hi - lo + 1)); };
  auto pick = [&](std::initializer_list<int> values) {
    return *(values.begin() + rng() % values.size());
  };
  int W = 13;  // the fixture width; every other trial is wide enough for whole 16-pixel blocks
  // Reads W by reference, so W has to be set before the first rect of a trial is drawn. Values
  // reach past the bitmap on both sides, so clipped and empty rects come up too.
  auto rect = [&]() -> TRect {
    if (rng() % 3 == 0) return WholeImageRect;
    return {coord(-3, W + 2), coord(-3, 9), coord(-3, W + 2), coord(-3, 9)};  // may be reversed
  };
  // run(dst, src, mask) may get the destination itself as src or mask;
  // ref(dst, src, mask) always gets snapshots.
  using TFn = std::function<void(TBitmap&, const TBitmap&, const TBitmap&)>;
  struct Routine {
    const char* name;
    TFn run, ref;
  };

  int compared = 0, changed = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // 45 pixels are two blocks of 16 with 13 left over, while 13 alone stays below one block.
    W = trial % 2 ? 45 : 13;
    TBitmap src = RandomBitmap(W, 7, rng);
    TBitmap pattern = RandomBitmap(coord(1, 6), coord(1, 4), rng);
    const TBitmap mask = RandomMask(W, 7, rng);
    const TBitmap patternMask = RandomMask(pattern.Width(), pattern.Height(), rng);
    const TBitmap dst0 = RandomBitmap(W, 7, rng);
    // The key colour and its near neighbours are common in the sources.
    const TPixel24 key = Px(src, coord(0, W - 1), coord(0, 6));
    for (int i = 0; i < 25; ++i) {
      // One channel moves by at most 3. Tolerance 2 therefore keys out some of these neighbours
      // and lets others through, 0 takes only the exact colour, and 40 takes them all.
      TPixel24 near = key;
      uint8_t& channel = rng() % 3 == 0 ? near.B : rng() % 2 ? near.G : near.R;
      channel = uint8_t(std::clamp(channel + coord(-3, 3), 0, 255));
      SetPx(src, coord(0, W - 1), coord(0, 6), near);
      SetPx(pattern, coord(0, pattern.Width() - 1), coord(0, pattern.Height() - 1), near);
    }
    const TColor keyColor = rng() % 8 == 0 ? clNone : RGB(key.R, key.G, key.B);
    const TRect srcRect = rect(), dstRect = rect();
    // X can run from 6 columns before the left edge to 3 before the right one, so either side of
    // the source may be cut off. Y does the same for the rows.
    const int X = coord(-6, W - 3), Y = coord(-4, 6);
    const int percent = pick({-5, 0, 1, 37, 50, 99, 100, 101, 250});
    // The cap keeps a blend from passing the source colour. The raw percent stays in use for the
    // tests that tell no effect, at 0 and below, from full effect.
    const int pc = std::min(percent, 100);
    const int tolerance = pick({-3, 0, 2, 40});
    const int low = coord(0, 255), high = coord(0, 255);
    const TColor color = RGB(coord(0, 255), coord(0, 255), coord(0, 255));
    const TPixel24 c = ColorToPixel24(color);

    // The plain merge, also what the keyed and masked variants fall back to.
    auto merge = [&](TPixel24& D, TPixel24 S) {
      if (percent >= 100) D = S;
      else if (percent > 0) MixPx(D, S, percent, 100);
    };
    auto keyed = [&](TPixel24& D, TPixel24 S, int tol) {
      // clNone goes to the plain merge. Otherwise the capped percent is enough even for a full
      // copy: at 100, D + 100 * (S - D) / 100 is exactly S.
      if (keyColor == clNone) merge(D, S);
      else if (percent > 0 && !Keyed(S, key, tol)) MixPx(D, S, pc, 100);
    };
    auto placed = [&](const TPlacedFn& fn, bool masked) {
      // fn is copied into the returned lambda, because the parameter may refer to a temporary that
      // is gone when the model runs. The rest is captured by reference and lives until the trial
      // ends.
      return [&, fn, masked](TBitmap& d, const TBitmap& s, const TBitmap& m) {
        RefPlaced(s, srcRect, d, X, Y, dstRect, masked ? &m : nullptr, fn);
      };
    };
    auto painted = [&](const TPlacedFn& fn) {
      return [&, fn](TBitmap& d, const TBitmap&, const TBitmap& m) {
        // The mask is passed as source and as mask: these routines have no other source, so
        // srcRect is clipped against the mask, and the formulas ignore S.
        RefPlaced(m, srcRect, d, X, Y, dstRect, &m, fn);
      };
    };
    auto tiled = [&](const TTiledFn& fn, bool masked) {
      // The source and mask handed in are ignored in favour of pattern and patternMask, so the
      // alias modes make no difference to the tiled entries.
      return [&, fn, masked](TBitmap& d, const TBitmap&, const TBitmap&) {
        RefTiled(pattern, d, X, Y, dstRect, masked ? &patternMask : nullptr, fn);
      };
    };

    // Each entry pairs a library call with its formula. The geometry wrappers call the formula for
    // each pixel in range, so it has to carry the routine's special cases itself, such as leaving
    // D alone at percent 0 or mask 255.
    const Routine routines[] = {
        {"CopyBitmap24Rect",
         [&](TBitmap& d, const TBitmap& s, const TBitmap&) {
           CopyBitmap24Rect(s, srcRect, d, X, Y, dstRect);
         },
         placed([](TPixel24& D, TPixel24 S, int, int, int) { D = S; }, false)},
        {"MergeBitmap24",
         [&](TBitmap& d, const TBitmap& s, const TBitmap&) {
           MergeBitmap24(s, srcRect, d, X, Y, dstRect, percent);
         },
         placed([&](TPixel24& D, TPixel24 S, int, int, int) { merge(D, S); }, false)},
        {"CopyBitmap24Masked",
         [&](TBitmap& d, const TBitmap& s, const TBitmap& m) {
           CopyBitmap24Masked(s, srcRect, d, X, Y, dstRect, &m);
         },
         placed([](TPixel24& D, TPixel24 S, int M, int, int) {
           if (M == 0) D = S;
           else if (M != 255) MixPx(D, S, 255 - M, 255);
         }, true)},
        {"MergeBitmap24Masked",
         [&](TBitmap& d, const TBitmap& s, const TBitmap& m) {
           MergeBitmap24Masked(s, srcRect, d, X, Y, dstRect, percent, &m);
         },
         placed([&](TPixel24& D, TPixel24 S, int M, int, int) {
           if (percent >= 1 && M != 255) MaskedPercent(D, pc, S, M);
         }, true)},
        {"MergeBitmap24ColorKey",
         [&](TBitmap& d, const TBitmap& s, const TBitmap&) {
           MergeBitmap24ColorKey(s, srcRect, d, X, Y, dstRect, percent, keyColor, tolerance);
         },
         placed([&](TPixel24& D, TPixel24 S, int, int, int) { keyed(D, S, tolerance); }, false)},
        {"PaintColorThroughMask",
         [&](TBitmap& d, const TBitmap&, const TBitmap& m) {
           PaintColorThroughMask(m, srcRect, d, X, Y, dstRect, color, percent);
         },
         painted([&](TPixel24& D, TPixel24, int M, int, int) {
           if (percent > 0 && M != 255) MaskedPercent(D, pc, c, M);
         })},
        {"PaintPatternThroughMask",
         [&](TBitmap& d, const TBitmap&, const TBitmap& m) {
           PaintPatternThroughMask(m, srcRect, d, X, Y, dstRect, pattern, percent);
         },
         painted([&](TPixel24& D, TPixel24, int M, int col, int row) {
           // col and row count from the corner of the painted rect after clipping, so the pattern
           // starts there and not at the mask's own corner.
           const TPixel24 p = Px(pattern, col % pattern.Width(), row % pattern.Height());
           if (percent > 0 && M != 255) MaskedPercent(D, pc, p, M);
         })},
        {"PaintColorWhereMaskInRange",
         [&](TBitmap& d, const TBitmap&, const TBitmap& m) {
           PaintColorWhereMaskInRange(m, srcRect, d, X, Y, dstRect, color, low, high);
         },
         painted([&](TPixel24& D, TPixel24, int M, int, int) {
           // low and high are drawn independently, so low may exceed high; no value fits then and
           // nothing is painted.
           if (low <= M && M <= high) D = c;
         })},
        {"PaintColorThroughAlpha",
         [&](TBitmap& d, const TBitmap&, const TBitmap& m) {
           PaintColorThroughAlpha(m, srcRect, d, X, Y, dstRect, color, percent);
         },
         painted([&](TPixel24& D, TPixel24, int A, int, int) {
           // Alpha 0 leaves the pixel alone. Otherwise the weight is A * pc / 100, truncated
           // before the blend: alpha 255 at 37% gives 94.
           if (percent <= 0 || A == 0) return;
           if (A == 255 && pc >= 100) D = c;
           else MixPx(D, c, A * pc / 100, 255);
         })},
        {"TileBitmap24",
         [&](TBitmap& d, const TBitmap&, const TBitmap&) {
           TileBitmap24(pattern, d, X, Y, dstRect);
         },
         tiled([](TPixel24& D, TPixel24 P, int) { D = P; }, false)},
        {"MergeTileBitmap24",
         [&](TBitmap& d, const TBitmap&, const TBitmap&) {
           MergeTileBitmap24(pattern, d, X, Y, dstRect, percent);
         },
         tiled([&](TPixel24& D, TPixel24 P, int) { merge(D, P); }, false)},
        {"MergeTileBitmap24Masked",
         [&](TBitmap& d, const TBitmap&, const TBitmap&) {
           MergeTileBitmap24Masked(pattern, d, X, Y, dstRect, percent, &patternMask);
         },
         tiled([&](TPixel24& D, TPixel24 P, int M) {
           if (percent > 0) MaskedPercent(D, pc, P, M);
         }, true)},
        {"MergeTileBitmap24ColorKey",
         [&](TBitmap& d, const TBitmap&, const TBitmap&) {
           MergeTileBitmap24ColorKey(pattern, d, X, Y, dstRect, percent, keyColor, tolerance);
         },
         tiled([&](TPixel24& D, TPixel24 P, int) { keyed(D, P, std::max(tolerance, 0)); }, false)},
    };

    // 0: separate bitmaps; 1: the source is the destination; 2: the mask is.
    for (int alias = 0; alias < 3; ++alias)
      for (const Routine& r : routines) {
        TBitmap actual = dst0, expected = dst0;
        // References, not copies: in alias modes 1 and 2 the routine really reads and writes one
        // bitmap, while the model below gets the untouched dst0 in its place.
        const TBitmap& s = alias == 1 ? actual : src;
        const TBitmap& m = alias == 2 ? actual : mask;
        r.run(actual, s, m);
        r.ref(expected, alias == 1 ? dst0 : src, alias == 2 ? dst0 : mask);
        ASSERT_TRUE(SamePixels(actual, expected))
            << r.name << " trial " << trial << " alias " << alias << " src " << srcRect.Left
            << "," << srcRect.Top << "," << srcRect.Right << "," << srcRect.Bottom << " at " << X
            << "," << Y << " dst " << dstRect.Left << "," << dstRect.Top << "," << dstRect.Right
            << "," << dstRect.Bottom << " percent " << percent << " tol " << tolerance;
        ++compared;
        // Two untouched bitmaps also compare equal, so runs with a visible effect are counted
        // apart. 300 trials, 3 alias modes and 13 routines make 11,700 comparisons, of which more
        // than 3,900 must change something.
        if (!SamePixels(actual, dst0)) ++changed;
      }
  }
  // The random placements must mostly reach some pixels to prove anything.
  EXPECT_GT(changed, compared / 3) << changed << " of " << compared;
}

// Large regions run in row bands on the thread pool; each band must find its
// own source, mask and pattern rows.
TEST(Pixel24Test, BandedRegionsMatchThePerPixelDefinition) {
  std::mt19937 rng(99);
  const TBitmap src = RandomBitmap(300, 900, rng), mask = RandomMask(300, 900, rng);
  const TBitmap pattern = RandomBitmap(7, 5, rng), dst0 = RandomBitmap(300, 900, rng);
  // Placed at (-7, 13), this rect loses its first 7 columns, so destination pixel (0, 13) reads
  // source and mask at (12, 20). Source and destination rows thus differ by 7, and a band that
  // mixed them up would show.
  const TRect srcRect{5, 20, 290, 880};

  TBitmap actual = dst0, expected = dst0;
  MergeBitmap24Masked(src, srcRect, actual, -7, 13, WholeImageRect, 60, &mask);
  RefPlaced(src, srcRect, expected, -7, 13, WholeImageRect, &mask,
            [](TPixel24& d, TPixel24 s, int m, int, int) {
              if (m != 255) MaskedPercent(d, 60, s, m);
            });
  EXPECT_TRUE(SamePixels(actual, expected)) << "placed";

  actual = dst0, expected = dst0;
  // With the origin at (-3, 2) and the rect starting at row 11, the first painted pixel takes
  // pattern cell (3, 4). A band has to work out its pattern row from the destination row and the
  // origin, not from its own top.
  TileBitmap24(pattern, actual, -3, 2, {0, 11, 300, 900});
  RefTiled(pattern, expected, -3, 2, {0, 11, 300, 900}, nullptr,
           [](TPixel24& d, TPixel24 p, int) { d = p; });
  EXPECT_TRUE(SamePixels(actual, expected)) << "tiled";
}

// Every (d, s, weight) combination through the row kernels: each output
// byte equals d + w x (s - d) div N.
TEST(Pixel24Test, RowBlendsAreExactForEveryByteAndWeight) {
  TBitmap src(256, 256, TPixelFormat::pf24bit), dst0(256, 256, TPixelFormat::pf24bit);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // x, 255 - x and x ^ 0x5A are each one-to-one, so in every channel a row runs through all
      // 256 source values while y runs through the destination values. Each channel thus meets all
      // 65,536 pairs.
      SetPx(src, x, y, {uint8_t(x), uint8_t(255 - x), uint8_t(x ^ 0x5A)});
      SetPx(dst0, x, y, {uint8_t(y), uint8_t(y), uint8_t(255 - y)});
    }
  // Compares raw bytes, as the formula is the same for the three channels and needs no split into
  // pixels. The limit of 256 * 3 leaves out any padding at the end of a row.
  auto check = [&](const TBitmap& out, int w, int divisor, const char* what) {
    for (int y = 0; y < 256; ++y) {
      const uint8_t* o = out.ScanLine(y);
      const uint8_t* s = src.ScanLine(y);
      const uint8_t* d = dst0.ScanLine(y);
      for (int i = 0; i < 256 * 3; ++i)
        if (o[i] != Mix(d[i], s[i], w, divisor))
          return ::testing::AssertionFailure()
                 << what << " weight " << w << ": d " << int(d[i]) << " s " << int(s[i]) << " gave "
                 << int(o[i]);
    }
    return ::testing::AssertionSuccess();
  };
  TBitmap mask(256, 256, TPixelFormat::pf24bit);
  for (int m = 0; m < 256; ++m) {
    TBitmap out = dst0;
    // Sets every byte to m, and with it the first byte of each pixel, which is the one that
    // counts. Over the loop the weight 255 - m runs from 255, a full copy, down to 0.
    std::memset(mask.Bits(), m, size_t(mask.ImageSize()));
    CopyBitmap24Masked(src, WholeImageRect, out, 0, 0, WholeImageRect, &mask);
    ASSERT_TRUE(check(out, 255 - m, 255, "masked"));
  }
  // Only the partial percentages are run here; 0 would leave the destination alone and 100 would
  // copy the source. The keyed loop below includes 100, where the formula yields the source value.
  for (int p = 1; p < 100; ++p) {
    TBitmap out = dst0;
    MergeBitmap24(src, WholeImageRect, out, 0, 0, WholeImageRect, p);
    ASSERT_TRUE(check(out, p, 100, "percent"));
  }
  for (int p = 1; p <= 100; ++p) {  // per-byte percent weights, nothing keyed
    TBitmap out = dst0;
    // Tolerance -1 matches no pixel, so the black key takes nothing out and each byte has to
    // follow the formula.
    MergeBitmap24ColorKey(src, WholeImageRect, out, 0, 0, WholeImageRect, p, clBlack, -1);
    ASSERT_TRUE(check(out, p, 100, "keyed"));
  }
}

}  // namespace
