/*
 * Checks the grey-mask routines against slow versions written straight from their definitions, and
 * against small masks whose results can be worked out by hand. A mask is a 24-bit bitmap whose
 * first byte per pixel carries the value, with 0 selected and 255 unselected. The random tests
 * draw a mask from a fixed seed, run the real routine on a copy, give the untouched mask to the
 * slow version and compare the two with SamePixels. The stair tests use a second full
 * implementation in a nested namespace. Progress state is shared between tests, so the test that
 * changes it resets it before and after.
 */
#include "pixel/GreyMask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

uint8_t V(const TBitmap& b, int x, int y) { return b.ScanLine(y)[3 * x]; }
void SetV(TBitmap& b, int x, int y, uint8_t v) { SetPx(b, x, y, {v, v, v}); }

TBitmap Grey(int w, int h, uint8_t v) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) SetV(b, x, y, v);
  return b;
}

// Rows of text: '#' selected (0), '.' unselected (255), digits d = 25 x d.
TBitmap MaskFrom(std::initializer_list<const char*> rows) {
  // The first row sets the width and every row is read that far, so all rows must be at least as
  // long as the first.
  const int w = int(std::strlen(*rows.begin())), h = int(rows.size());
  TBitmap b = Grey(w, h, 255);
  int y = 0;
  for (const char* r : rows) {
    // Digits give the values in between, from '1' = 25 to '9' = 225; '0' is the same as '#', and
    // no digit reaches 255.
    for (int x = 0; x < w; ++x) SetV(b, x, y, r[x] == '#' ? 0 : r[x] == '.' ? 255 : uint8_t(25 * (r[x] - '0')));
    ++y;
  }
  return b;
}

// Values with special meaning are frequent; the second and third bytes are
// noise (only the first byte is read, writes set all three). Blobs give
// long edges as well as isolated pixels.
TBitmap RandomMask(int w, int h, std::mt19937& rng) {
  // Repeats act as weights: 0 and 255 are three draws in nine each, the other values one in nine.
  static constexpr uint8_t kValues[] = {0, 0, 0, 255, 255, 255, 1, 128, 254};
  TBitmap b(w, h, TPixelFormat::pf24bit);
  // The centre lies inside the bitmap and r is 2 to 7. The test below is a strict less-than, so r
  // = 2 gives a 3 x 3 block: (1, 1) has distance 2 < 4, but (2, 0) has 4.
  const int cx = int(rng() % w), cy = int(rng() % h), r = 2 + int(rng() % 6);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool blob = (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
      // Outside the blob two pixels in three are 255 at once and the rest draw from the table, so
      // 7/9 end up 255, 1/9 are 0 and 1/27 each are 1, 128 and 254.
      const uint8_t v = blob ? 0 : rng() % 3 ? 255 : kValues[rng() % std::size(kValues)];
      SetPx(b, x, y, {v, uint8_t(rng()), uint8_t(rng())});
    }
  return b;
}

// Chosen for 30 x 20 masks: the whole image, an inner rectangle, a single row, a single column,
// one cut at the top left, one cut at the bottom right, and a single pixel.
const TRect kRects[] = {WholeImageRect, {3, 2, 25, 17}, {0, 5, 30, 6}, {12, 0, 13, 20},
                        {-4, -4, 9, 7}, {20, 11, 40, 40}, {7, 7, 8, 8}};

// ---------------------------------------------------------------------------
// The steps straight from their definitions, one pixel or square at a time,
// testing an unchanged copy.

// The value of a 4-connected neighbour, or -1 outside the rectangle.
int Neighbour(const TBitmap& m, const TRect& r, int x, int y) {
  // Pixel values are 0 to 255, so -1 cannot be mistaken for one. Callers decide what outside
  // means: a border that counts as unselected, or nothing at all.
  return PtInRect(r, {x, y}) ? V(m, x, y) : -1;
}

// The test also receives -1 for neighbours outside the rectangle, so every predicate passed in has
// to handle it.
template <class Test>
bool AnyNeighbour(const TBitmap& m, const TRect& r, int x, int y, Test test) {
  const int n[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& d : n)
    if (test(Neighbour(m, r, x + d[0], y + d[1]))) return true;
  return false;
}

// Paints a square of side 2n + 1, clipped to the bitmap but not to the rectangle, so growing and
// shrinking can change pixels outside the rectangle.
void FillSquare(TBitmap& b, int cx, int cy, int n, uint8_t v) {
  for (int y = cy - n; y <= cy + n; ++y)
    for (int x = cx - n; x <= cx + n; ++x)
      if (x >= 0 && y >= 0 && x < b.Width() && y < b.Height()) SetV(b, x, y, v);
}

// Edge pixels are found in the unchanged input and painted into the copy, so a square already
// painted never creates new edges. All squares carry the same value, which makes their order
// irrelevant.
TBitmap NaiveGrowBy(const TBitmap& in, int n, TRect r, bool shrink) {
  TBitmap out = in;
  if (!ClipRectToGraphic(r, in)) return out;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      // Clamped neighbours: one outside reads as the pixel itself.
      auto clamped = [&](int v) { return v < 0 ? V(in, x, y) : v; };
      bool edge;
      if (shrink) {
        // When shrinking, every pixel on the rectangle's border is an edge whatever its value, so
        // the selection is eaten away from the rectangle's sides too.
        const bool border = x == r.Left || y == r.Top || x == r.Right - 1 || y == r.Bottom - 1;
        edge = border || (V(in, x, y) == 255 &&
                          AnyNeighbour(in, r, x, y, [&](int v) { return clamped(v) < 255; }));
      } else {
        // When growing, the edge is a selected pixel next to an unselected one. An outside
        // neighbour reads as the pixel's own value, which is not 255 here, so the rectangle's
        // border alone makes no edge.
        edge = V(in, x, y) != 255 &&
               AnyNeighbour(in, r, x, y, [&](int v) { return clamped(v) == 255; });
      }
      if (edge) FillSquare(out, x, y, n, shrink ? 255 : 0);
    }
  return out;
}

// Changes only the pixel itself, never a square around it, so nothing outside the rectangle is
// written. It reads the input and writes the copy, or the change would run on across the mask in
// scan order.
TBitmap NaiveStep(const TBitmap& in, TRect r, bool shrink) {
  TBitmap out = in;
  if (!ClipRectToGraphic(r, in)) return out;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      const int v = V(in, x, y);
      // An outside neighbour counts as unselected here, so selected pixels on the rectangle's
      // border are removed.
      if (shrink && v != 255 && AnyNeighbour(in, r, x, y, [](int n) { return n < 0 || n == 255; }))
        SetV(out, x, y, 255);
      // The n >= 0 test keeps -1 from passing as a value below 255; without it, unselected pixels
      // on the border would become selected.
      if (!shrink && v == 255 && AnyNeighbour(in, r, x, y, [](int n) { return n >= 0 && n < 255; }))
        SetV(out, x, y, 0);
    }
  return out;
}

// A 3 x 3 mean over the unchanged input, in which unselected and outside pixels weigh 377 instead
// of 255. Unselected pixels are left as they are, so smoothing never extends the selection.
TBitmap NaiveSmooth(const TBitmap& in, TRect r) {
  TBitmap out = in;
  if (!ClipRectToGraphic(r, in)) return out;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      if (V(in, x, y) == 255) continue;
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int v = Neighbour(in, r, x + dx, y + dy);
          sum += v < 0 || v == 255 ? 377 : v;
        }
      // The limit is needed because the mean can pass 255: seven unselected neighbours around
      // zeros give 7 x 377 / 9 = 293, which would wrap to 37 in a byte. Six give 251, which still
      // counts as selected.
      SetV(out, x, y, uint8_t(std::min(255, sum / 9)));
    }
  return out;
}

// Every edge pixel of the selection stamps a width x width square of the colour. The edge is read
// from the mask and the paint goes to a copy of dst, so the two may be the same bitmap.
TBitmap NaiveStroke(const TBitmap& mask, const TBitmap& dst, TPixel24 c, int width, int level,
                    TRect r) {
  TBitmap out = dst;
  if (width <= 0 || !ClipRectToGraphic(r, mask)) return out;
  // An even width has no centre and leans right and down: width 4 gives h = 1 and covers x - 1 to
  // x + 2.
  const int h = (width - 1) / 2;
  auto inside = [&](int x, int y) { return PtInRect(r, {x, y}) && V(mask, x, y) <= level; };
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      if (!inside(x, y)) continue;
      // inside() is false beyond the rectangle, so a selected pixel on any side of the rectangle
      // is an edge even if the selection goes on outside it.
      const bool interior = x != r.Left && x != r.Right - 1 && inside(x - 1, y) &&
                            inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1);
      if (interior) continue;
      // Unlike FillSquare, the stamp is clipped to the rectangle, and also to dst, which may be
      // smaller than the mask.
      for (int yy = y - h; yy < y - h + width; ++yy)
        for (int xx = x - h; xx < x - h + width; ++xx)
          if (PtInRect(r, {xx, yy}) && xx < dst.Width() && yy < dst.Height()) SetPx(out, xx, yy, c);
    }
  return out;
}

// ---------------------------------------------------------------------------
// Masks from colours.

TEST(GreyMaskColor, MaskFromColorAndItsVariants) {
  TBitmap src(4, 1, TPixelFormat::pf24bit);
  SetPx(src, 0, 0, {10, 20, 30});  // B, G, R: the colour RGB(30, 20, 10)
  SetPx(src, 1, 0, {20, 30, 40});  // within 10 of it
  SetPx(src, 2, 0, {21, 20, 30});  // blue 11 away
  SetPx(src, 3, 0, {200, 0, 0});
  const TColor colour = RGB(30, 20, 10);
  // Pixel 1 differs by exactly 10 in every channel and pixel 2 by 11 in blue only, so the
  // tolerance is inclusive and holds per channel.
  struct Case { const char* what; int tolerance; bool clear; int mode; uint8_t expected[4]; };
  // mode 0 MaskFromColor, 1 MaskExcludingColor, 2 ExcludeColorFromMask; the mask starts at 77.
  const Case cases[] = {
      {"exact, clear others", 0, true, 0, {0, 255, 255, 255}},
      {"exact, others kept", 0, false, 0, {0, 77, 77, 77}},
      {"tolerance 10", 10, true, 0, {0, 0, 255, 255}},
      {"negative tolerance", -1, true, 0, {77, 77, 77, 77}},
      {"excluding, clear", 10, true, 1, {255, 255, 0, 0}},
      {"excluding, kept", 10, false, 1, {77, 77, 0, 0}},
      {"exclude from mask", 10, false, 2, {255, 255, 77, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh mask at 77 for each case makes untouched pixels visible. With a negative tolerance
    // all four stay 77 although clear is set.
    TBitmap mask = Grey(4, 1, 77);
    if (c.mode == 0) MaskFromColor(src, mask, colour, c.tolerance, c.clear, WholeImageRect);
    if (c.mode == 1) MaskExcludingColor(src, mask, colour, c.tolerance, c.clear, WholeImageRect);
    if (c.mode == 2) ExcludeColorFromMask(src, mask, colour, c.tolerance, WholeImageRect);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Px(mask, x, 0), (TPixel24{c.expected[x], c.expected[x], c.expected[x]})) << x;
  }
}

TEST(GreyMaskColor, MaskIsSizedToSourceAndRectIsClipped) {
  TBitmap src = Grey(6, 4, 9);
  // Narrower but taller than the source, so resizing has to add columns and drop a row.
  TBitmap mask = Grey(3, 5, 77);
  // Clipped to the 6 x 4 source, the rectangle leaves columns 4 and 5 of rows 1 and 2.
  MaskFromColor(src, mask, RGB(9, 9, 9), 0, false, TRect{4, 1, 50, 3});
  ASSERT_EQ(mask.Width(), 6);
  ASSERT_EQ(mask.Height(), 4);
  EXPECT_EQ(V(mask, 1, 3), 77);  // kept where the old mask overlaps
  EXPECT_EQ(V(mask, 4, 1), 0);
  EXPECT_EQ(V(mask, 5, 2), 0);
  // Both pixels lie in columns the 3-wide mask did not have, so the test asks only that they agree
  // and are not 0, not which value they hold.
  EXPECT_EQ(V(mask, 4, 0), V(mask, 5, 3));  // outside the rect: not set
  EXPECT_NE(V(mask, 4, 0), 0);
}

TEST(GreyMaskColor, IsMaskUniform) {
  TBitmap m = Grey(5, 5, 255);
  EXPECT_TRUE(IsMaskUniform(m, 255, WholeImageRect));
  SetPx(m, 2, 2, {255, 0, 0});  // only the first byte counts
  EXPECT_TRUE(IsMaskUniform(m, 255, WholeImageRect));
  SetV(m, 4, 4, 254);
  EXPECT_FALSE(IsMaskUniform(m, 255, WholeImageRect));
  // Right and Bottom are exclusive, so this rectangle stops at column and row 3 and misses the 254
  // at (4, 4).
  EXPECT_TRUE(IsMaskUniform(m, 255, TRect{0, 0, 4, 4}));
  // Left equals Right, so there is no pixel to contradict the value and any value counts as
  // uniform.
  EXPECT_TRUE(IsMaskUniform(m, 0, TRect{1, 1, 1, 3}));  // empty
  EXPECT_FALSE(IsMaskUniform(m, 0, TRect{1, 1, 2, 3}));
}

// ---------------------------------------------------------------------------
// Smoothing and one-pixel steps.

TEST(GreyMaskSteps, DefinitionEdgeCases) {
  TBitmap isolated = MaskFrom({".....", ".....", "..#..", ".....", "....."});
  SmoothMask24(isolated, WholeImageRect);
  EXPECT_TRUE(IsMaskUniform(isolated, 255, WholeImageRect));  // 8 x 377 / 9 = 335

  TBitmap three = MaskFrom({"#####", "#...#", "#####", "#####", "#####"});
  SmoothMask24(three, WholeImageRect);
  // Only the three pixels above the centre are unselected: 1131 / 9 = 125.67, cut to 125.
  EXPECT_EQ(V(three, 2, 2), 125);  // (6 x 0 + 3 x 377) / 9

  TBitmap single = MaskFrom({".....", ".....", "..#..", ".....", "....."});
  // An amount of 1 reaches only the four direct neighbours and gives a cross, while the amount 2
  // below fills a 5 x 5 square.
  GrowMask24(single, 1, WholeImageRect);
  EXPECT_TRUE(SamePixels(single, MaskFrom({".....", "..#..", ".###.", "..#..", "....."})));

  TBitmap square = MaskFrom({".......", ".......", ".......", "...#...", ".......", ".......", "......."});
  GrowMask24(square, 2, WholeImageRect);
  EXPECT_TRUE(SamePixels(square, MaskFrom({".......", ".#####.", ".#####.", ".#####.", ".#####.",
                                           ".#####.", "......."})));

  TBitmap full = MaskFrom({"#####", "#####", "#####", "#####"});
  // Nothing is unselected in this mask, so the border pixels go only because the outside counts as
  // unselected.
  GrowMask24(full, -1, WholeImageRect);
  EXPECT_TRUE(SamePixels(full, MaskFrom({".....", ".###.", ".###.", "....."})));
  GrowMask24(full, 0, WholeImageRect);
  EXPECT_TRUE(SamePixels(full, MaskFrom({".....", ".###.", ".###.", "....."})));
}

TEST(GreyMaskSteps, MatchDefinitionsOnRandomMasks) {
  // std::mt19937 yields the same sequence for a seed on every platform, so a failure can be
  // repeated.
  std::mt19937 rng(110);
  for (const TRect& r : kRects) {
    SCOPED_TRACE(testing::Message() << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
    const TBitmap src = RandomMask(30, 20, rng);
    TBitmap b = src;
    SmoothMask24(b, r);
    EXPECT_TRUE(SamePixels(b, NaiveSmooth(src, r))) << "smooth";
    b = src;
    GrowMaskStep(b, r);
    EXPECT_TRUE(SamePixels(b, NaiveStep(src, r, false))) << "grow";
    b = src;
    ShrinkMaskStep(b, r);
    EXPECT_TRUE(SamePixels(b, NaiveStep(src, r, true))) << "shrink";
  }
  // Tall enough for several row bands.
  const TBitmap tall = RandomMask(17, 500, rng);
  TBitmap b = tall;
  SmoothMask24(b, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, NaiveSmooth(tall, WholeImageRect)));
  b = tall;
  // The inset rectangle puts its own border next to pixels that must stay untouched, on a mask of
  // many rows.
  ShrinkMaskStep(b, TRect{1, 3, 16, 498});
  EXPECT_TRUE(SamePixels(b, NaiveStep(tall, TRect{1, 3, 16, 498}, true)));
}

// ---------------------------------------------------------------------------
// Steps of N pixels: the running-count dilation against one square per edge
// pixel.

TEST(GreyMaskGrow, GrowAndShrinkByNMatchSquareFills) {
  std::mt19937 rng(1110);
  int run = 0;
  for (const TRect& r : kRects)
    for (const int n : {0, 1, 2, 3, 5, 8}) {
      SCOPED_TRACE(testing::Message() << "N " << n << " rect " << r.Left << "," << r.Top << ","
                                      << r.Right << "," << r.Bottom);
      const TBitmap src = RandomMask(30, 20, rng);
      TBitmap b = src;
      // Grow and shrink take turns. With six values of n per rectangle the parity repeats, so 0, 2
      // and 5 grow and 1, 3 and 8 shrink; adding or removing one value changes that pairing.
      const bool shrink = ++run % 2 == 0;
      if (shrink) ShrinkMaskBy(b, n, r);
      else GrowMaskBy(b, n, r);
      EXPECT_TRUE(SamePixels(b, NaiveGrowBy(src, n, r, shrink))) << (shrink ? "shrink" : "grow");
    }
}

TEST(GreyMaskGrow, BandSeamsAndSquaresBeyondTheRect) {
  std::mt19937 rng(5);
  const TBitmap tall = RandomMask(40, 700, rng);
  for (const int n : {1, 4, 9}) {
    SCOPED_TRACE(n);
    for (const TRect r : {WholeImageRect, TRect{6, 20, 31, 650}}) {
      TBitmap b = tall;
      // n + 1 is at least 2, which keeps clear of the one-pixel step with its different shape.
      GrowMask24(b, n + 1, r);
      EXPECT_TRUE(SamePixels(b, NaiveGrowBy(tall, n + 1, r, false)));
      b = tall;
      GrowMask24(b, -(n + 1), r);
      EXPECT_TRUE(SamePixels(b, NaiveGrowBy(tall, n + 1, r, true)));
    }
  }
  // Squares reach past the rectangle (a pixel whose neighbours all lie
  // outside it has no unselected neighbour, so the rectangle is 3 x 3).
  TBitmap m = Grey(9, 9, 255);
  SetV(m, 4, 4, 0);
  TBitmap alone = m;
  // The selected pixel is the whole rectangle and all its neighbours are outside, so there is no
  // edge and nothing changes.
  GrowMaskBy(alone, 3, TRect{4, 4, 5, 5});
  EXPECT_TRUE(SamePixels(alone, m));
  // The pixel now has unselected neighbours inside the rectangle. Its square runs from 4 - 3 = 1
  // to 4 + 3 = 7, well past the rectangle, and leaves (0, 0) alone.
  GrowMaskBy(m, 3, TRect{3, 3, 6, 6});
  EXPECT_EQ(V(m, 1, 1), 0);
  EXPECT_EQ(V(m, 7, 7), 0);
  EXPECT_EQ(V(m, 0, 0), 255);
  // alone still holds its single selected pixel, as the call above changed nothing.
  GrowMaskBy(alone, 1000000, TRect{3, 3, 6, 6});  // squares are clipped to the bitmap
  EXPECT_TRUE(IsMaskUniform(alone, 0, WholeImageRect));
}

// ---------------------------------------------------------------------------
// Stroking.

TEST(GreyMaskStroke, BandAroundASquare) {
  TBitmap mask = Grey(12, 12, 255);
  for (int y = 3; y < 9; ++y)
    for (int x = 3; x < 9; ++x) SetV(mask, x, y, 0);
  TBitmap dst = Grey(12, 12, 100);
  StrokeMaskEdge(mask, dst, RGB(255, 0, 0), 3, 0, WholeImageRect);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // Signed distance to the square's side columns and rows: x = 2 gives 1, x = 3 gives 0, x = 5
      // gives -2.
      const int dx = std::max(3 - x, x - 8), dy = std::max(3 - y, y - 8);
      const int ring = std::max(dx, dy);  // 0 on the square's edge pixels
      // Width 3 reaches one pixel to each side of the edge, so the band is the edge ring plus one
      // ring outside and one inside.
      const bool inBand = ring >= -1 && ring <= 1;
      EXPECT_EQ(Px(dst, x, y), (inBand ? TPixel24{0, 0, 255} : TPixel24{100, 100, 100})) << x << "," << y;
    }
}

TEST(GreyMaskStroke, MatchesSquareFills) {
  std::mt19937 rng(42);
  // Stored as B, G, R, so this is the same colour as RGB(3, 2, 1) in the calls.
  const TPixel24 c{1, 2, 3};
  int run = 0;
  for (const TRect& r : kRects)
    for (const int width : {1, 2, 3, 4, 7}) {
      // At level 128 the mask values 0, 1 and 128 count as inside, at level 0 only 0. Five widths
      // against a cycle of three move the level to other widths from one rectangle to the next.
      const uint8_t level = run++ % 3 == 0 ? 128 : 0;
      SCOPED_TRACE(testing::Message() << "width " << width << " level " << int(level) << " rect "
                                      << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
      const TBitmap mask = RandomMask(30, 20, rng);
      const TBitmap dst = RandomMask(30, 20, rng);
      TBitmap b = dst;
      StrokeMaskEdge(mask, b, RGB(3, 2, 1), width, level, r);
      EXPECT_TRUE(SamePixels(b, NaiveStroke(mask, dst, c, width, level, r)));
    }
  // Into the mask itself, on a tall mask: the edge is the one from before.
  const TBitmap tall = RandomMask(25, 600, rng);
  TBitmap self = tall;
  // The paint has first byte 1, above level 0. A routine that read the mask after painting would
  // take painted pixels for unselected and find false edges beside them.
  StrokeMaskEdge(self, self, RGB(3, 2, 1), 4, 0, WholeImageRect);
  EXPECT_TRUE(SamePixels(self, NaiveStroke(tall, tall, c, 4, 0, WholeImageRect)));
  // A smaller destination is painted where it exists.
  TBitmap small = Grey(10, 8, 9);
  StrokeMaskEdge(tall, small, RGB(3, 2, 1), 3, 0, WholeImageRect);
  TBitmap expected = Grey(10, 8, 9);
  // Stroked at full size and then cropped, because an edge pixel just outside the small bitmap can
  // still paint into it: one at x = 10 reaches x = 9.
  const TBitmap full = NaiveStroke(tall, Grey(25, 600, 9), c, 3, 0, WholeImageRect);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) SetPx(expected, x, y, Px(full, x, y));
  EXPECT_TRUE(SamePixels(small, expected));
  TBitmap none = small;
  // At level 255 every mask pixel counts as inside, so only the zero width keeps the picture
  // unchanged.
  StrokeMaskEdge(tall, none, clBlack, 0, 255, WholeImageRect);
  EXPECT_TRUE(SamePixels(none, small));
}

// ---------------------------------------------------------------------------
// Merging.

TEST(GreyMaskMerge, LargerValueWins) {
  TBitmap dst = MaskFrom({"#.5#", "##9#", "####"});
  TBitmap src(2, 2, TPixelFormat::pf24bit);
  SetPx(src, 0, 0, {100, 1, 2});
  SetPx(src, 1, 0, {10, 3, 4});
  SetPx(src, 0, 1, {255, 5, 6});
  SetPx(src, 1, 1, {0, 7, 8});
  MaxMergeMask24(src, dst, 1, 1, WholeImageRect);
  EXPECT_EQ(Px(dst, 1, 1), (TPixel24{100, 1, 2}));  // 0 < 100: the Src pixel, all three bytes
  EXPECT_EQ(V(dst, 2, 1), 225);                     // 225 > 10 stays
  EXPECT_EQ(Px(dst, 1, 2), (TPixel24{255, 5, 6}));
  EXPECT_EQ(V(dst, 2, 2), 0);
  EXPECT_EQ(V(dst, 0, 0), 0);  // outside the placed source

  // Tiled from an origin: Src (0, 0) lands on (1, 0), (3, 0), ... and repeats left of it.
  TBitmap tiled = Grey(5, 2, 0);
  TBitmap pattern(2, 1, TPixelFormat::pf24bit);
  SetV(pattern, 0, 0, 50);
  SetV(pattern, 1, 0, 60);
  // The source column is (x - 1) modulo 2 taken as non-negative, so x = 0 gives column 1, the 60.
  // The pattern is one row high, so the origin -7 changes nothing vertically, and the rectangle
  // admits only row 1.
  MaxMergeMaskTiled24(pattern, tiled, 1, -7, TRect{0, 1, 5, 2});
  const uint8_t row[5] = {60, 50, 60, 50, 60};
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(V(tiled, x, 1), row[x]) << x;
    EXPECT_EQ(V(tiled, x, 0), 0);
  }
  // Into itself: the values from before the call, not the ones just merged.
  TBitmap rising = MaskFrom({"3210"});
  // The values 75, 50, 25, 0 are merged with themselves moved one to the right. Reading values
  // already merged would carry the 75 through the whole row and give 3333.
  MaxMergeMask24(rising, rising, 1, 0, WholeImageRect);
  EXPECT_TRUE(SamePixels(rising, MaskFrom({"3321"})));
}

// ---------------------------------------------------------------------------
// Stair antialiasing.

// One stair step: row 1 is black at x = 0, then `run` non-black pixels, then
// black to the end; row 0 is white and row 2 black, so the run is ramped
// leftward from the black pixel after it against row 2.
TBitmap Stair(int run) {
  // The run ends at x = run, and three black pixels follow, so the black pixel the ramp starts
  // from is not in the last column, where neither scan direction begins a ramp.
  const int w = run + 4;
  TBitmap m = Grey(w, 3, 255);
  for (int x = 0; x < w; ++x) {
    SetV(m, x, 2, 0);
    if (x == 0 || x > run) SetV(m, x, 1, 0);
  }
  return m;
}

// Swaps rows and columns, so one set of expected ramps serves both the row pass and the column
// pass.
TBitmap Transposed(const TBitmap& b) {
  TBitmap t(b.Height(), b.Width(), TPixelFormat::pf24bit);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) SetPx(t, y, x, Px(b, x, y));
  return t;
}

TEST(GreyMaskStairs, RampValues) {
  struct Case { int run, maxRun; std::vector<uint8_t> ramp; };  // from the black pixel outward
  const Case cases[] = {
      {3, -1, {64, 128, 192}},  // Round(64.25), Round(128.0), Round(191.75)
      {3, 4, {64, 128, 192}},
      {3, 3, {255, 255, 255}},  // runs of MaxRun or more stay
      {2, -1, {86, 170}},       // 85.5 and 170.5 round to even
      {1, 0, {255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "run " << c.run << " MaxRun " << c.maxRun);
    for (const bool vertical : {false, true}) {
      TBitmap m = vertical ? Transposed(Stair(c.run)) : Stair(c.run);
      AntialiasMaskStairs(m, WholeImageRect, c.maxRun);
      const TBitmap out = vertical ? Transposed(m) : m;
      // k counts outward from the black pixel at x = run + 1, so k = 1 is the run's last pixel and
      // k = run is x = 1.
      for (int k = 1; k <= c.run; ++k) EXPECT_EQ(V(out, c.run + 1 - k, 1), c.ramp[size_t(k - 1)]) << k;
      EXPECT_EQ(V(out, 0, 1), 0);
      EXPECT_EQ(V(out, 1, 0), 255);
    }
  }
}

TEST(GreyMaskStairs, StepsAccumulateAndLowerValuesOnly) {
  // 255 / 21 added seven times is 84.99999999999999, so the 7th value is 85
  // where the product 7 x 255 / 21 + 0.5 would round to 86.
  TBitmap m = Stair(20);
  // The ramp would give Round(36.43 + 0.5) = 37 here, and a ramp only ever darkens.
  SetV(m, 21 - 3, 1, 10);  // darker than its ramp value: kept
  AntialiasMaskStairs(m, WholeImageRect, -1);
  EXPECT_EQ(V(m, 21 - 7, 1), 85);
  EXPECT_EQ(V(m, 21 - 3, 1), 10);
  EXPECT_EQ(V(m, 21 - 1, 1), 13);  // Round(12.14 + 0.5)
  // Long runs are ramped when MaxRun is "unlimited".
  TBitmap longRun = Stair(300);
  AntialiasMaskStairs(longRun, WholeImageRect, -1);
  EXPECT_EQ(V(longRun, 1, 1), 255);  // Round(300 x 255 / 301 + 0.5) = 255
  // x = 151 is k = 150 of the 300: 150 x 255 / 301 + 0.5 = 127.58, rounded to 128.
  EXPECT_EQ(V(longRun, 151, 1), 128);
}

// The stair antialiasing as it was on one thread, each ramp written as it
// was found.
namespace reference {

inline void SetValue(uint8_t* p, uint8_t v) { p[0] = p[1] = p[2] = v; }
inline bool Black(const uint8_t* p) { return p[0] == 0; }

// Writes n values rising away from the black pixel. Each is at least 1, since acc + 0.5 is above
// one half, so a ramp never turns a pixel black and never changes what later Black tests see.
template <class At>
void WriteRamp(int n, At at) {
  const double step = 255.0 / (n + 1);
  double acc = 0;
  for (int k = 1; k <= n; ++k) {
    // The step has to be added up, not multiplied by k: the accumulated rounding error decides
    // some of the bytes.
    acc += step;
    uint8_t* p = at(k);
    const int64_t v = Round(acc + 0.5);
    // Taking the minimum lets ramps overlap in any order with the same result. All three bytes are
    // written even when the old value wins, so the second and third become equal to the first.
    SetValue(p, uint8_t(std::min<int64_t>(p[0], v)));
  }
}

// Counts the run and ramps it only if it is shorter than maxRun. counts is asked about pixels up
// to limit only, so nothing outside the rectangle is read; a run cut off by the rectangle's edge
// is still ramped.
template <class Counts, class At>
void Ramp(int limit, int maxRun, Counts counts, At at) {
  int n = 0;
  while (n < maxRun && n < limit && counts(n + 1)) ++n;
  if (n == 0 || n >= maxRun) return;
  WriteRamp(n, at);
}

void Stairs(TBitmap& Mask, TRect Rect, int MaxRun) {
  if (!ClipRectToGraphic(Rect, Mask)) return;
  if (MaxRun < 0) MaxRun = 99999;
  // R and B are the last column and row inside the rectangle, not one past it as in Rect.
  const int L = Rect.Left, T = Rect.Top, R = Rect.Right - 1, B = Rect.Bottom - 1;
  const int height = Rect.Height();
  std::vector<uint8_t*> rows(static_cast<size_t>(height));
  for (int y = T; y <= B; ++y) rows[size_t(y - T)] = Mask.ScanLine(y);
  auto at = [&](int x, int y) { return rows[size_t(y - T)] + size_t(x) * 3; };

  for (int y = T; y <= B; ++y) {
    // Ramps start only at black pixels with a column on both sides, so a rectangle less than three
    // columns wide gets nothing from the row pass.
    for (int x = L + 1; x <= R - 1; ++x) {
      if (!Black(at(x, y))) continue;
      for (int dir = -1; dir <= 1; dir += 2) {
        if (Black(at(x + dir, y))) continue;
        const int limit = dir < 0 ? x - L : R - x;  // pixels up to the rectangle's edge
        // The run may lie against black in the row above or below. Both are tried, and if both
        // fit, the darker value stays.
        for (int a = y - 1; a <= y + 1; a += 2) {
          if (a < T || a > B) continue;
          Ramp(limit, MaxRun,
               [&](int k) { return !Black(at(x + dir * k, y)) && Black(at(x + dir * k, a)); },
               [&](int k) { return at(x + dir * k, y); });
        }
      }
    }
  }

  // The same with rows and columns exchanged. It runs on the output of the row pass, which has
  // left the set of black pixels unchanged.
  for (int x = L; x <= R; ++x) {
    for (int y = T + 1; y <= B - 1; ++y) {
      if (!Black(at(x, y))) continue;
      for (int dir = -1; dir <= 1; dir += 2) {
        if (Black(at(x, y + dir))) continue;
        const int limit = dir < 0 ? y - T : B - y;
        for (int a = x - 1; a <= x + 1; a += 2) {
          if (a < L || a > R) continue;
          Ramp(limit, MaxRun,
               [&](int k) { return !Black(at(x, y + dir * k)) && Black(at(a, y + dir * k)); },
               [&](int k) { return at(x, y + dir * k); });
        }
      }
    }
  }
}

}  // namespace reference

// In bands, with the ramps from a table, the bytes are the old ones: random
// masks of black and other values (channels apart, so what a ramp writes
// shows), runs up to past the table, rectangles cut by the bitmap.
TEST(GreyMaskStairs, BandsGiveTheOldBytes) {
  std::mt19937 rng(33);
  // The standard leaves the algorithm of uniform_int_distribution to the library, so these masks
  // can differ between standard libraries even with the same seed.
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int run = 0; run < 30; ++run) {
    SCOPED_TRACE(run);
    const int w = whole(1, 420), h = whole(1, 700);
    const int blackShare = whole(5, 95);
    TBitmap ours(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
      uint8_t* p = ours.ScanLine(y);
      // Blobs along the rows, so runs of every length turn up.
      bool isBlack = false;
      for (int x = 0; x < w; ++x, p += 3) {
        // The colour is drawn anew for 30 pixels in 100 on odd runs and 4 in 100 on even ones, so
        // even runs have the long stretches, about 25 pixels between draws.
        if (whole(0, 99) < (run % 2 ? 30 : 4)) isBlack = whole(0, 99) < blackShare;
        p[0] = isBlack ? 0 : uint8_t(whole(1, 255));
        p[1] = uint8_t(rng());
        p[2] = uint8_t(rng());
      }
    }
    TBitmap theirs = ours;
    const int maxRun = std::array<int, 8>{-1, 0, 1, 2, 33, 33, 256, 300}[size_t(run % 8)];
    // Every third run uses a random rectangle that may stick out by up to 20 pixels. Left and Top
    // never pass the middle and Right and Bottom never fall short of it, so it can be empty but
    // not inverted.
    const TRect rect = run % 3 ? TRect{0, 0, w, h}
                               : TRect{whole(-20, w / 2), whole(-20, h / 2), whole(w / 2, w + 20), whole(h / 2, h + 20)};
    AntialiasMaskStairs(ours, rect, maxRun);
    reference::Stairs(theirs, rect, maxRun);
    ASSERT_TRUE(SamePixels(ours, theirs)) << "MaxRun " << maxRun;
  }
}

TEST(GreyMaskStairs, ProgressCoversRowsThenColumns) {
  ResetFilterProgress();
  // Both are zero so that a run on this tiny mask reports progress at all.
  FilterProgressState().InitialDelay = 0;
  FilterProgressState().Interval = 0;
  std::vector<std::pair<int, int>> calls;
  SetFilterProgressCallback([&](uint8_t stage, int value, int) { calls.push_back({stage, value}); });
  TBitmap m = Stair(3);
  AntialiasMaskStairs(m, WholeImageRect, -1);
  ASSERT_FALSE(calls.empty());
  // Stair(3) is 7 wide and 3 high, so the first report carries the sum of columns and rows, 10.
  EXPECT_EQ(calls.front(), (std::pair<int, int>{0, 7 + 3}));
  EXPECT_EQ(calls.back(), (std::pair<int, int>{2, 0}));
  calls.clear();
  // Set before the call, so the mask must come back without a single ramp written.
  FilterProgressState().Aborted = true;
  TBitmap n = Stair(3);
  AntialiasMaskStairs(n, WholeImageRect, -1);
  EXPECT_TRUE(SamePixels(n, Stair(3)));
  // The state outlives this test; an abort flag left set would reach the filters of later tests.
  ResetFilterProgress();
}

}  // namespace
