/*
 * Checks flips, turns, free rotation, crops, shifts, canvas resizing and borders by comparing
 * result pixels with the source pixels they must come from. A typical test fills a small bitmap
 * from a fixed seed, keeps it as the reference, runs the operation on a copy and works out the
 * expected source coordinate by its own arithmetic. SameColors and MapsAs compare colours rather
 * than raw bytes, so palette and true-colour formats share the same checks. The free rotation
 * tests also record progress reports through a callback owned by their fixture. The last group
 * writes the source to a PPM file, runs ImageMagick or netpbm on it, reads the output back and
 * expects identical pixels.
 */
#include "pixel/GeometryOps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/core/Clock.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/pixel/PpmIo.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// A palette bitmap whose indices are random within the format's range.
TBitmap NoiseIndexed(int w, int h, TPixelFormat f, uint32_t seed = 9) {
  TBitmap b(w, h, f);
  // Formats other than pf1bit and pf4bit fall through to 256 indices, so callers should pass
  // palette formats here and build true-colour images with Noise.
  const int n = f == TPixelFormat::pf1bit ? 2 : f == TPixelFormat::pf4bit ? 16 : 256;
  // The generator is seeded afresh on each call, so the same size, format and seed give the same
  // image and a failure can be repeated.
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixelIndex(x, y, int(rng() % n));
  return b;
}

// Pixel values as colours, so that every format compares alike.
bool SameColors(const TBitmap& a, const TBitmap& b) {
  // The sizes must agree before the loops run, because b is read at coordinates taken from a. Two
  // empty bitmaps compare equal.
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixelColor(x, y) != b.GetPixelColor(x, y)) return false;
  return true;
}

// Dst(x, y) must be Src(map(x, y)) inside R and Src(x, y) outside.
using TMap = std::function<TPoint(int, int)>;
// Walks the size of src alone, so dst must be at least that large and extra pixels in dst go
// unnoticed. Callers pass R already clipped, since map is asked about each point of src that R
// contains and must answer with a point inside src.
bool MapsAs(const TBitmap& src, const TBitmap& dst, const TRect& r, const TMap& map) {
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      const TPoint p = r.Contains({x, y}) ? map(x, y) : TPoint{x, y};
      if (dst.GetPixelColor(x, y) != src.GetPixelColor(p.X, p.Y)) return false;
    }
  return true;
}

// ---------------------------------------------------------------------------
// Flips and half turns.

TEST(Flips, EachRoutineMirrorsItsClippedRectOnly) {
  // Pairs a routine with the formula for the source point of each destination pixel. The formula
  // receives the clipped rect, while the routine gets the raw one.
  struct TOp {
    const char* name;
    void (*fn)(TBitmap&, TRect);
    TPoint (*map)(const TRect&, int, int);
  };
  // Right and Bottom are exclusive, hence the - 1 in the mirrors. With Left 1 and Right 6, column
  // 1 reads 1 + 6 - 1 - 1 = 5 and the middle column 3 reads itself.
  const TOp ops[] = {
      {"horizontal", FlipRectHorizontal, [](const TRect& r, int x, int y) { return TPoint{r.Left + r.Right - 1 - x, y}; }},
      {"vertical", FlipRectVertical, [](const TRect& r, int x, int y) { return TPoint{x, r.Top + r.Bottom - 1 - y}; }},
      {"half turn", RotateRectHalf, [](const TRect& r, int x, int y) {
         return TPoint{r.Left + r.Right - 1 - x, r.Top + r.Bottom - 1 - y}; }},
  };
  // Whole images of odd and even sides, an inner rect, one running off the
  // bitmap (clipped) and a 1-pixel-high strip.
  const TRect rects[] = {WholeImageRect, Rect(1, 1, 6, 4), Rect(3, -2, 20, 3), Rect(0, 2, 7, 3)};
  const TPixelFormat formats[] = {TPixelFormat::pf24bit, TPixelFormat::pf8bit, TPixelFormat::pf4bit,
                                  TPixelFormat::pf1bit, TPixelFormat::pf32bit};
  for (TPixelFormat f : formats)
    for (const TOp& op : ops)
      for (const TRect& rect : rects)
        for (auto [w, h] : {std::pair{7, 5}, {8, 6}, {301, 257}}) {
          if (w > 8 && f != TPixelFormat::pf24bit) continue;  // many row bands
          TBitmap src = f == TPixelFormat::pf24bit || f == TPixelFormat::pf32bit
                            ? Noise(w, h, 5) : NoiseIndexed(w, h, f);
          // The 32-bit source starts as 24-bit noise and is converted before the copy below is
          // taken, so reference and result begin in the same format.
          if (f == TPixelFormat::pf32bit) src.SetPixelFormat(f);
          TBitmap b(src);
          op.fn(b, rect);
          TRect r = rect;
          // The mirror axis follows the clipped rect, not the one passed in. On a 7 x 5 bitmap,
          // (3, -2, 20, 3) becomes (3, 0, 7, 3), so a horizontal flip makes column 3 read column 6
          // and a vertical one makes row 0 read row 2.
          ClipRectToGraphic(r, b);
          EXPECT_EQ(b.PixelFormat(), f);
          EXPECT_TRUE(MapsAs(src, b, r, [&](int x, int y) { return op.map(r, x, y); }))
              << op.name << " format " << int(f) << " " << w << "x" << h << " rect " << rect.Left;
        }
}

TEST(Flips, TwiceRestoresAndHalfTurnIsBothFlips) {
  const TBitmap src = Noise(9, 7, 5);
  TBitmap a(src), b(src), c(src);
  FlipBitmapHorizontal(a);
  FlipBitmapHorizontal(a);
  FlipBitmapVertical(b);
  FlipBitmapVertical(b);
  EXPECT_TRUE(SameColors(a, src));
  EXPECT_TRUE(SameColors(b, src));
  // The double flip has brought a back to the source, so it can serve as the starting point for
  // the half turn made of two flips.
  FlipBitmapHorizontal(a);
  FlipBitmapVertical(a);
  RotateBitmap180(c);
  EXPECT_TRUE(SameColors(a, c));
  RotateBitmap180(c);
  EXPECT_TRUE(SameColors(c, src));
}

// The non-24-bit paths copy through the canvas, which honours its clip.
TEST(Flips, OtherFormatsStayInsideTheCanvasClip) {
  const TBitmap src = NoiseIndexed(8, 6, TPixelFormat::pf8bit);
  TBitmap b(src);
  b.Canvas().SetClipRect(Rect(2, 0, 8, 6));
  FlipBitmapHorizontal(b);
  // The mirror axis is that of the clip, not of the bitmap: column 2 reads column 7 and column 3
  // reads column 6, while columns 0 and 1 keep their values.
  const TRect r = Rect(2, 0, 8, 6);
  EXPECT_TRUE(MapsAs(src, b, r, [&](int x, int y) { return TPoint{r.Left + r.Right - 1 - x, y}; }));
}

// ---------------------------------------------------------------------------
// Quarter turns.

TEST(QuarterTurns, ThreeByTwoTurnsBothWays) {
  // The pixels carry their own coordinates as colour, so the six are all different and a misplaced
  // one cannot go unnoticed.
  TBitmap src(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPx(src, x, y, {uint8_t(x), uint8_t(y), 9});
  src.SetTransparent(true);
  for (bool cw : {true, false}) {
    TBitmap b(src);
    Rotate90(b, cw);
    // The size checks are fatal because the loops below address pixels by the turned dimensions.
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), 3);
    EXPECT_TRUE(b.Transparent());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // Clockwise, source (x, y) lands at (height - 1 - y, x), so (0, 1) goes to (0, 0).
        // Counterclockwise it lands at (y, width - 1 - x), so (2, 0) goes to (0, 0).
        const TPoint d = cw ? TPoint{2 - 1 - y, x} : TPoint{y, 3 - 1 - x};
        EXPECT_EQ(Px(b, d.X, d.Y), Px(src, x, y)) << cw << " " << x << "," << y;
      }
  }
  // Clockwise: the bottom-left pixel comes to the top-left.
  TBitmap b(src);
  Rotate90(b, true);
  EXPECT_EQ(Px(b, 0, 0), Px(src, 0, 1));
}

TEST(QuarterTurns, LargeTurnsComposeAndOtherFormatsBecome24Bit) {
  const TBitmap src = Noise(131, 77, 5);  // more than one tile, odd sides
  TBitmap a(src), b(src);
  // The sides alternate between 131 x 77 and 77 x 131, and the fourth turn brings back the first
  // size. SameColors checks that size as well as the pixels.
  for (int i = 0; i < 4; ++i) Rotate90(a, true);
  EXPECT_TRUE(SameColors(a, src));
  Rotate90(b, true);
  Rotate90(b, false);
  EXPECT_TRUE(SameColors(b, src));
  TBitmap twice(src), half(src);
  Rotate90(twice, false);
  Rotate90(twice, false);
  RotateBitmap180(half);
  EXPECT_TRUE(SameColors(twice, half));

  const TBitmap indexed = NoiseIndexed(5, 3, TPixelFormat::pf4bit);
  TBitmap turned;
  // The destination starts as a default bitmap, so the copy has to give it both size and format.
  // The 5 x 3 source becomes 3 x 5, with source (0, 2) at the top left.
  Rotate90Copy(indexed, turned, true);
  EXPECT_EQ(turned.PixelFormat(), TPixelFormat::pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(turned.GetPixelColor(3 - 1 - y, x), indexed.GetPixelColor(x, y));
}

// ---------------------------------------------------------------------------
// Free rotation.

class RotateBitmapTest : public testing::Test {
 protected:
  // Members are built before this body runs, so calls exists when the callback is installed. The
  // callback captures this and must not be invoked once the fixture is gone.
  RotateBitmapTest() {
    ResetFilterProgress();
    SetFilterProgressCallback([this](uint8_t stage, int value, int) { calls.emplace_back(stage, value); });
  }
  // The destructor body runs before the members are destroyed, so calls and clock are still alive
  // during the reset.
  ~RotateBitmapTest() override { ResetFilterProgress(); }
  TScopedFakeClock clock;
  std::vector<std::pair<int, int>> calls;
};

TEST_F(RotateBitmapTest, QuarterTurnSizesCornersAndMapping) {
  TBitmap src = Noise(100, 50, 5);
  src.SetTransparent(true);
  TBitmap grown, same;
  RotateBitmap(src, grown, true, 90, clRed, ikNearest);
  EXPECT_TRUE(grown.Transparent());
  ASSERT_EQ(grown.Width(), 50);
  ASSERT_EQ(grown.Height(), 100);
  // These two checks belong before the second RotateBitmap below, whose own reports would be
  // appended to calls and change its back.
  EXPECT_EQ(calls.front(), std::make_pair(0, 100));
  EXPECT_EQ(calls.back(), std::make_pair(2, 0));
  // The source's top edge comes to the right. Centres are W / 2 and H / 2,
  // not pixel centres, so Dst (i, r) reads Src (r, 50 - i) and column 0
  // falls just outside the source.
  const TPixel24 red = ColorToPixel24(clRed);
  // Columns 1 to 49 read source rows 49 down to 1, so source row 0 has no place in the result.
  for (int r = 0; r < 100; ++r) {
    EXPECT_EQ(Px(grown, 0, r), red);
    for (int i = 1; i < 50; ++i) ASSERT_EQ(Px(grown, i, r), Px(src, r, 50 - i)) << i << "," << r;
  }
  // Without growing, the result stays 100 x 50 while the turned image is only 50 wide. That leaves
  // about 25 columns on either side, corners included, for the background colour.
  RotateBitmap(src, same, false, 90, clRed, ikBicubic);
  ASSERT_EQ(same.Width(), 100);
  ASSERT_EQ(same.Height(), 50);
  for (auto [x, y] : {std::pair{0, 0}, {99, 0}, {0, 49}, {99, 49}}) EXPECT_EQ(Px(same, x, y), red);
}

TEST_F(RotateBitmapTest, NoColourClampsEdgesAndAngleZeroCopies) {
  // Green is 40 in every source pixel, so any blend of source pixels also gives 40 and another
  // value would reveal a foreign colour.
  TBitmap src(20, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) SetPx(src, x, y, {uint8_t(x < 10 ? 0 : 255), 40, 40});
  TBitmap dst;
  // Half the turned side is 10 cos 45 + 10 sin 45 = 14.14, which counts as 14 on either side of
  // the centre.
  RotateBitmap(src, dst, true, 45, clNone, ikBilinear);
  EXPECT_EQ(dst.Width(), 28);  // 14 + 14
  // The corners read the clamped edge, never a background colour.
  EXPECT_EQ(Px(dst, 0, 0).G, 40);
  EXPECT_EQ(Px(dst, 27, 27).G, 40);

  TBitmap copy;
  RotateBitmap(src, copy, true, 0, clRed, ikNearest);
  EXPECT_TRUE(SameColors(copy, src));

  // Emptied so that the check below sees reports from the in-place call alone; at angle 0 there
  // must be none.
  calls.clear();
  TBitmap b(src);
  // Mind the argument order: here the colour comes before the angle, while RotateBitmap takes the
  // angle first.
  RotateBitmapInPlace(b, true, clRed, 0, ikBicubic);
  EXPECT_TRUE(SameColors(b, src));
  EXPECT_TRUE(calls.empty());
  RotateBitmapInPlace(b, true, clRed, 180, ikNearest);
  EXPECT_EQ(b.Width(), 20);
}

TEST_F(RotateBitmapTest, RotatePointFollowsTheRotatedImage) {
  // A lone white pixel lands where RotatePoint says, within a pixel.
  for (double angle : {30.0, 90.0, -45.0, 180.0, 200.0}) {
    TBitmap src(60, 40);
    NewBitmap24(src, 60, 40, clBlack);
    // The centre is (30, 20), so the pixel lies 11 to the right and 11 above it. A quarter turn
    // the wrong way would put it far outside the search window.
    const TPoint p{41, 9};
    SetPx(src, p.X, p.Y, {255, 255, 255});
    TBitmap dst;
    // Nearest sampling copies pixels unblended, so a red value of 255 in dst can come only from
    // the white pixel.
    RotateBitmap(src, dst, true, angle, clBlack, ikNearest);
    TPoint q;
    RotatePoint(p, 60, 40, angle, dst.Width(), dst.Height(), q);
    bool found = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        // The bounds test is needed because RotatePoint may answer with a point just past the last
        // column or row, as the fixed example below does.
        const int x = q.X + dx, y = q.Y + dy;
        if (x >= 0 && y >= 0 && x < dst.Width() && y < dst.Height() && Px(dst, x, y).R == 255) found = true;
      }
    EXPECT_TRUE(found) << angle;
  }
  TPoint q;
  // From the centre (50, 25) the point lies at (-40, -25). A clockwise quarter turn makes that
  // (25, -40), and adding the new centre (25, 50) gives (50, 10), one past the last column of a
  // 50-wide bitmap.
  RotatePoint({10, 0}, 100, 50, 90, 50, 100, q);
  EXPECT_EQ(q, (TPoint{50, 10}));  // the top edge goes to the right
}

// ---------------------------------------------------------------------------
// Crop, shifts, canvas size, borders.

TEST(CropAndCopy, ClippedRectKeepsFormatPaletteAndTransparency) {
  for (TPixelFormat f : {TPixelFormat::pf24bit, TPixelFormat::pf8bit, TPixelFormat::pf1bit}) {
    TBitmap src = f == TPixelFormat::pf24bit ? Noise(10, 8, 5) : NoiseIndexed(10, 8, f);
    src.SetTransparentColor(clLime);
    src.SetTransparent(true);
    // The second rect runs off the 10 x 8 bitmap and clips to (6, 5, 10, 8). The third is the
    // first with its corners exchanged, and CropBitmap must treat it as ClipRectToGraphic does.
    for (TRect r : {Rect(2, 1, 7, 5), Rect(6, 5, 20, 30), Rect(7, 5, 2, 1)}) {
      TBitmap b(src);
      CropBitmap(b, r);
      TRect c = r;
      ClipRectToGraphic(c, src);
      ASSERT_EQ(b.Width(), c.Width());
      ASSERT_EQ(b.Height(), c.Height());
      EXPECT_EQ(b.PixelFormat(), f);
      EXPECT_TRUE(b.Transparent());
      EXPECT_EQ(b.TransparentColor(), clLime);
      if (f != TPixelFormat::pf24bit) {
        EXPECT_EQ(b.Palette(), src.Palette());
      }
      for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
          ASSERT_EQ(b.GetPixelColor(x, y), src.GetPixelColor(x + c.Left, y + c.Top));
    }
    TBitmap b(src);
    CropBitmap(b, Rect(20, 20, 30, 30));  // nothing left: unchanged
    EXPECT_TRUE(SameColors(b, src));
  }
}

TEST(Shifts, OffsetWithAndWithoutWrap) {
  struct TCase { int dx, dy; };
  // The last two shifts exceed the 24 x 12 bitmap: without wrap they must change nothing, with
  // wrap they act as 1 column and, for -20 rows, as 4 rows down.
  const TCase cases[] = {{10, 0}, {-3, 0}, {0, 4}, {0, -2}, {5, -3}, {-7, 6}, {25, 0}, {0, -20}};
  for (TPixelFormat f : {TPixelFormat::pf24bit, TPixelFormat::pf8bit, TPixelFormat::pf4bit})
    for (const TCase& c : cases) {
      const int W = 24, H = 12;
      const TBitmap src = f == TPixelFormat::pf24bit ? Noise(W, H, 5) : NoiseIndexed(W, H, f);
      TBitmap moved(src), wrapped(src);
      OffsetBitmap(moved, c.dx, c.dy, false);
      OffsetBitmap(wrapped, c.dx, c.dy, true);
      // Horizontal first, then vertical: a pixel that stays covered comes
      // from (x - dx, y - dy); an uncovered one keeps the value it had
      // after the horizontal step.
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int sx = x - c.dx, sy = y - c.dy;
          // With dx = 10, column 12 reads column 2, while column 5 would need column -5 and keeps
          // its own value.
          const int hx = (c.dx != 0 && std::abs(c.dx) < W && sx >= 0 && sx < W) ? sx : x;
          const bool movesY = c.dy != 0 && std::abs(c.dy) < H && sy >= 0 && sy < H;
          const int srcY = movesY ? sy : y;
          ASSERT_EQ(moved.GetPixelColor(x, y), src.GetPixelColor(hx, srcY))
              << int(f) << " " << c.dx << "," << c.dy << " at " << x << "," << y;
          // PositiveMod brings negative coordinates back into range: for dx = 10, column 3 gives
          // -7 and reads column 17.
          ASSERT_EQ(wrapped.GetPixelColor(x, y),
                    src.GetPixelColor(PositiveMod(sx, W), PositiveMod(sy, H)));
        }
    }
}

TEST(Shifts, WrapShiftsReduceWholeTurnsFirst) {
  const TBitmap src = Noise(13, 9, 5);
  for (TPixelFormat f : {TPixelFormat::pf24bit, TPixelFormat::pf1bit})
    for (int d : {13, 26, 16, -16, -13, -40, 2000000003}) {
      const TBitmap s = f == TPixelFormat::pf24bit ? src : NoiseIndexed(13, 9, f);
      TBitmap h(s), v(s), hRef(s), vRef(s);
      WrapShiftHorizontal(h, d);
      // The reference shift is the remainder, which keeps its sign in C++: -16 gives -3. The huge
      // value leaves 1 for 13 columns and 5 for 9 rows.
      WrapShiftHorizontal(hRef, d % 13);
      WrapShiftVertical(v, d);
      WrapShiftVertical(vRef, d % 9);
      EXPECT_TRUE(SameColors(h, hRef)) << d;
      EXPECT_TRUE(SameColors(v, vRef)) << d;
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(h.GetPixelColor(x, 4), s.GetPixelColor(PositiveMod(x - d % 13, 13), 4)) << d;
    }
}

TEST(CanvasSize, AnchorsPlaceAndCut) {
  // Anchors 0 to 8 run row by row from the top left, so 2 is the top right and 6 the bottom left.
  // Codes 9, 10 and 11 land where 1, 3 and 0 do.
  struct TCase { uint8_t anchor; int x, y; };
  // A 10 x 6 image in 15 x 9: free space 5 x 3; centring gives 2 and 1.
  const TCase grow[] = {{0, 0, 0}, {1, 2, 0}, {2, 5, 0}, {3, 0, 1}, {4, 2, 1}, {5, 5, 1},
                        {6, 0, 3}, {7, 2, 3}, {8, 5, 3}, {9, 2, 0}, {10, 0, 1}, {11, 0, 0}};
  for (TPixelFormat f : {TPixelFormat::pf24bit, TPixelFormat::pf8bit})
    for (const TCase& c : grow) {
      TBitmap src = f == TPixelFormat::pf24bit ? Noise(10, 6, 5) : NoiseIndexed(10, 6, f), dst;
      TRect placed;
      ResizeCanvas(src, dst, 15, 9, clBlue, c.anchor, placed);
      EXPECT_EQ(placed, Rect(c.x, c.y, c.x + 10, c.y + 6)) << int(c.anchor);
      ASSERT_EQ(dst.Width(), 15);
      EXPECT_EQ(dst.PixelFormat(), f);
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 15; ++x) {
          const bool inside = placed.Contains({x, y});
          ASSERT_EQ(dst.GetPixelColor(x, y), inside ? src.GetPixelColor(x - c.x, y - c.y) : clBlue)
              << int(f) << " anchor " << int(c.anchor) << " at " << x << "," << y;
        }
    }
  // Width 10 to 5 at the centre: x = (5 - 10) div 2 = -2, 2 columns cut on
  // the left and 3 on the right.
  TBitmap src = Noise(10, 4, 5), dst;
  TRect placed;
  ResizeCanvas(src, dst, 5, 4, clWhite, 4, placed);
  // The rect is reported unclipped: it keeps the full source width of 10 and a negative Left
  // although the destination has just 5 columns.
  EXPECT_EQ(placed, Rect(-2, 0, 8, 4));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(dst, x, 1), Px(src, x + 2, 1));

  // Non-positive sizes change nothing.
  TBitmap keep = Noise(3, 3, 5), before(keep);
  ResizeCanvas(src, keep, 0, 7, clWhite, 4, placed);
  // The variable still held (-2, 0, 8, 4) from the call above, so a refused resize must actively
  // clear it.
  EXPECT_EQ(placed, TRect{});
  EXPECT_TRUE(SameColors(keep, before));
  ResizeCanvasInPlace(keep, 5, -1, clWhite, 4, placed);
  EXPECT_TRUE(SameColors(keep, before));
}

TEST(CanvasSize, PatternBackgroundIsTiledFromTheOrigin) {
  const TBitmap src = Noise(4, 3, 5), pattern = Noise(3, 2, 77);
  TBitmap dst;
  TRect placed;
  // Anchor 8 puts the 4 x 3 image at (9 - 4, 7 - 3) = (5, 4). The pattern is indexed by
  // destination coordinates, so its phase does not depend on where the image lands.
  ResizeCanvas24(src, dst, 9, 7, clRed, 8, &pattern, nullptr, placed);
  EXPECT_EQ(placed, Rect(5, 4, 9, 7));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x)
      ASSERT_EQ(Px(dst, x, y), placed.Contains({x, y}) ? Px(src, x - 5, y - 4) : Px(pattern, x % 3, y % 2));
  // Without a pattern the colour fills the free space. The image now covers (0, 0, 4, 3), so (5,
  // 4) is background.
  ResizeCanvas24(src, dst, 6, 5, clRed, 0, nullptr, nullptr, placed);
  EXPECT_EQ(Px(dst, 5, 4), ColorToPixel24(clRed));
}

TEST(Borders, OutsideGrowsInsidePaintsTheFrame) {
  const TBitmap src = Noise(10, 10, 5);
  TBitmap out(src), in(src);
  AddBorder(out, 5, clYellow, true);
  ASSERT_EQ(out.Width(), 20);
  ASSERT_EQ(out.Height(), 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool image = x >= 5 && x < 15 && y >= 5 && y < 15;
      ASSERT_EQ(out.GetPixelColor(x, y), image ? src.GetPixelColor(x - 5, y - 5) : clYellow);
    }
  AddBorder(in, 2, clYellow, false);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool frame = x < 2 || y < 2 || x >= 8 || y >= 8;
      ASSERT_EQ(in.GetPixelColor(x, y), frame ? clYellow : src.GetPixelColor(x, y));
    }
  TBitmap zero(src);
  AddBorder(zero, 0, clYellow, true);
  AddBorder(zero, -3, clYellow, true);
  EXPECT_TRUE(SameColors(zero, src));

  // The pattern frame: bands of 2 inside (1, 1, 9, 8), tiled from (0, 0).
  const TBitmap pattern = Noise(4, 4, 3);
  TBitmap framed(src);
  FillRectFramePattern(framed, Rect(1, 1, 9, 8), 2, pattern, nullptr);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inRect = x >= 1 && x < 9 && y >= 1 && y < 8;
      // The band covers columns 1, 2, 7 and 8 and rows 1, 2, 6 and 7 of the rect, leaving columns
      // 3 to 6 of rows 3 to 5 untouched.
      const bool band = inRect && (x < 3 || x >= 7 || y < 3 || y >= 6);
      ASSERT_EQ(Px(framed, x, y), band ? Px(pattern, x % 4, y % 4) : Px(src, x, y)) << x << "," << y;
    }
}

TEST(Borders, TileBitBltCutsTheLastColumnAndRow) {
  TBitmap tile = Noise(10, 10, 21), dst(40, 40);
  NewBitmap24(dst, 40, 40, clBlack);
  // The tiling starts at the area's own corner (3, 4), unlike the pattern frame above. The 25 x 25
  // area holds two whole tiles each way and half of a third, so its last pixel (27, 28) reads tile
  // pixel (4, 4).
  TileBitBlt(dst.Canvas(), 3, 4, 25, 25, tile.Canvas(), 10, 10);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool area = x >= 3 && x < 28 && y >= 4 && y < 29;
      ASSERT_EQ(Px(dst, x, y), area ? Px(tile, (x - 3) % 10, (y - 4) % 10) : TPixel24{}) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------
// Exact cross-checks with ImageMagick and netpbm.

bool RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Gives each test the same source image on disk and runs a tool over it. The output file is reused
// by every conversion, so each result is read into a bitmap before the next command.
class GeometryCrossCheck : public testing::Test {
 protected:
  // One folder per test: CTest runs the tests of this suite in parallel.
  std::filesystem::path dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "geometry" /
                              testing::UnitTest::GetInstance()->current_test_info()->name();
  TBitmap src = Noise(37, 23, 123);

  void SetUp() override {
    std::filesystem::create_directories(dir);
    // A fatal failure in SetUp keeps the test body from running without an input file.
    ASSERT_TRUE(WritePpm(In(), src));
  }
  std::filesystem::path In() const { return dir / "in.ppm"; }
  std::filesystem::path Out() const { return dir / "out.ppm"; }
  // Runs "<tool> in <args> out" (ImageMagick) or "<tool> <args> in > out" (netpbm).
  TBitmap Convert(const std::string& args) {
    TBitmap b;
    // The exit status is checked besides the file, since out.ppm may still hold the image of an
    // earlier case when the tool fails.
    EXPECT_TRUE(RunQuiet("/usr/bin/convert '" + In().string() + "' " + args + " '" + Out().string() + "'")) << args;
    EXPECT_TRUE(ReadPpm(Out(), b)) << args;
    return b;
  }
  TBitmap Netpbm(const std::string& cmd) {
    TBitmap b;
    // These tools write the image to standard output, so RunQuiet cannot be used: its own
    // redirection to /dev/null would come later and win.
    const std::string line = cmd + " '" + In().string() + "' > '" + Out().string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(line.c_str()), 0) << cmd;
    EXPECT_TRUE(ReadPpm(Out(), b)) << cmd;
    return b;
  }
};

// The two argument strings must describe the same turn as op, each in the terms of its tool.
// ImageMagick counts clockwise, so its 270 degrees pairs with a counterclockwise quarter turn.
struct TGeometryCase {
  const char* convertArgs;
  const char* pamflipArgs;
  void (*op)(TBitmap&);
};
const TGeometryCase kTurns[] = {
    {"-flip", "-tb", [](TBitmap& b) { FlipBitmapVertical(b); }},
    {"-flop", "-lr", [](TBitmap& b) { FlipBitmapHorizontal(b); }},
    {"-rotate 90", "-cw", [](TBitmap& b) { Rotate90(b, true); }},
    {"-rotate 180", "-r180", [](TBitmap& b) { RotateBitmap180(b); }},
    {"-rotate 270", "-ccw", [](TBitmap& b) { Rotate90(b, false); }},
};

TEST_F(GeometryCrossCheck, FlipsAndTurnsMatchImageMagickAndPamflip) {
  const bool im = std::filesystem::exists("/usr/bin/convert"),
             pam = std::filesystem::exists("/usr/bin/pamflip");
  // The test is skipped when both tools are missing; with one installed, the comparison still runs
  // against that one.
  if (!im && !pam) GTEST_SKIP() << "neither ImageMagick /usr/bin/convert nor netpbm /usr/bin/pamflip is installed";
  for (const TGeometryCase& c : kTurns) {
    TBitmap ours(src);
    c.op(ours);
    if (im) {
      EXPECT_TRUE(SameColors(ours, Convert(c.convertArgs))) << c.convertArgs;
    }
    if (pam) {
      EXPECT_TRUE(SameColors(ours, Netpbm(std::string("/usr/bin/pamflip ") + c.pamflipArgs))) << c.pamflipArgs;
    }
  }
}

TEST_F(GeometryCrossCheck, CropMatchesImageMagickAndPamcut) {
  const bool im = std::filesystem::exists("/usr/bin/convert"),
             pam = std::filesystem::exists("/usr/bin/pamcut");
  if (!im && !pam) GTEST_SKIP() << "neither ImageMagick /usr/bin/convert nor netpbm /usr/bin/pamcut is installed";
  for (TRect r : {Rect(3, 2, 20, 17), Rect(0, 0, 37, 1), Rect(30, 10, 37, 23)}) {
    TBitmap ours(src);
    CropBitmap(ours, r);
    // ImageMagick geometry is width x height + left + top: Rect(3, 2, 20, 17) becomes 17x15+3+2.
    // The +repage option below drops the page offset that -crop leaves behind.
    const std::string geometry = std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "+" +
                                 std::to_string(r.Left) + "+" + std::to_string(r.Top);
    if (im) {
      EXPECT_TRUE(SameColors(ours, Convert("-crop " + geometry + " +repage"))) << geometry;
    }
    if (pam) {
      EXPECT_TRUE(SameColors(ours, Netpbm("/usr/bin/pamcut -left " + std::to_string(r.Left) + " -top " +
                                          std::to_string(r.Top) + " -width " + std::to_string(r.Width()) +
                                          " -height " + std::to_string(r.Height()))))
          << geometry;
    }
  }
}

TEST_F(GeometryCrossCheck, WrapShiftMatchesImageMagickRoll) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick /usr/bin/convert is not installed";
  for (auto [dx, dy] : {std::pair{10, 0}, {-7, 3}, {0, -5}, {45, 30}, {-80, -47}}) {
    TBitmap ours(src);
    OffsetBitmap(ours, dx, dy, true);
    // Each number needs an explicit sign, zero included, so (0, -5) becomes +0-5. Shifts beyond
    // the 37 x 23 image must wrap alike: (45, 30) amounts to (8, 7).
    const std::string roll = std::string(dx < 0 ? "-" : "+") + std::to_string(std::abs(dx)) +
                             (dy < 0 ? "-" : "+") + std::to_string(std::abs(dy));
    EXPECT_TRUE(SameColors(ours, Convert("-roll " + roll))) << roll;
  }
}

TEST_F(GeometryCrossCheck, CanvasCornersMatchImageMagickExtent) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick /usr/bin/convert is not installed";
  struct TCase { uint8_t anchor; const char* gravity; int w, h; };
  // Corners in any size; the centre codes where the difference is even, since
  // ImageMagick rounds an odd half differently.
  const TCase cases[] = {{0, "NorthWest", 50, 30}, {2, "NorthEast", 50, 30}, {6, "SouthWest", 50, 30},
                         {8, "SouthEast", 50, 30}, {0, "NorthWest", 20, 11}, {8, "SouthEast", 20, 11},
                         {2, "NorthEast", 44, 9},  {4, "Center", 41, 31},   {4, "Center", 17, 9},
                         {1, "North", 45, 25},     {5, "East", 51, 27},     {7, "South", 17, 31}};
  for (const TCase& c : cases) {
    TBitmap ours;
    TRect placed;
    ResizeCanvas(src, ours, c.w, c.h, RGB(10, 200, 30), c.anchor, placed);
    // The hex colour is RGB(10, 200, 30) from the call above, so the two must change together.
    // Anchor 4 at 41 x 31 leaves 4 columns and 8 rows free and puts the image at (2, 4).
    const std::string args = std::string("-background '#0AC81E' -gravity ") + c.gravity + " -extent " +
                             std::to_string(c.w) + "x" + std::to_string(c.h);
    EXPECT_TRUE(SameColors(ours, Convert(args))) << args;
  }
}

}  // namespace
