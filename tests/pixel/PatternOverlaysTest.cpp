/*
 * Runs the overlay filters on small synthetic bitmaps and checks the resulting pixels one by one.
 * A test builds its bitmaps with Filled or Coordinates, calls a filter, usually with a rect, and
 * reads the result back through At, PaintedInRow, PaintedInColumn or CountNot. The destination
 * starts in one flat colour, so parameters that a filter refuses show up as a count of zero and a
 * spill past the rect as a wrong pixel. The abort test also changes progress state that outlives
 * it, and resets that state itself.
 */
#include "pixel/PatternOverlays.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

TBitmap Filled(int w, int h, TColor c) {
  TBitmap b;
  NewBitmap24(b, w, h, c);
  return b;
}

TColor At(const TBitmap& b, int x, int y) { return b.GetPixelColor(x, y); }

// Columns of row y (or rows of column x) that are not white.
std::vector<int> PaintedInRow(const TBitmap& b, int y) {
  std::vector<int> out;
  for (int x = 0; x < b.Width(); ++x)
    if (At(b, x, y) != clWhite) out.push_back(x);
  return out;
}
std::vector<int> PaintedInColumn(const TBitmap& b, int x) {
  std::vector<int> out;
  for (int y = 0; y < b.Height(); ++y)
    if (At(b, x, y) != clWhite) out.push_back(y);
  return out;
}

// Given the starting colour, zero means that nothing visible was painted. Draw in a different
// colour, or the count misses it.
int CountNot(const TBitmap& b, TColor c) {
  int n = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) n += At(b, x, y) != c;
  return n;
}

// Blue = x, green = y, red 0: each pixel names where it came from.
TBitmap Coordinates(int w, int h) {
  // Keep w and h at 256 or less: a channel holds one byte, so larger coordinates could not be told
  // apart.
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixelColor(x, y, RGB(0, y, x));
  return b;
}

}  // namespace

TEST(PatternOverlaysTest, FitCellCountAddsACellForALargeRemainder) {
  // A cell is added when the remainder is more than half a cell: 100 / 35 leaves 30 and gives 3,
  // while 100 / 40 leaves exactly half a cell and stays at 2. Size 0 gives 0 cells.
  struct Case { int extent, size, count; };
  for (const Case c : {Case{100, 30, 3}, Case{100, 45, 2}, Case{100, 35, 3}, Case{100, 40, 2},
                       Case{100, 50, 2}, Case{100, 0, 0}})
    EXPECT_EQ(FitCellCount(c.extent, c.size), c.count) << c.extent << "/" << c.size;
}

// ---- FilterPuzzle -----------------------------------------------------------

TEST(PatternOverlaysTest, PuzzlePieceCounts) {
  // Row 0 is crossed only by the vertical edges and column 0 only by the
  // horizontal ones, each at a cell boundary.
  struct Case { int size; std::vector<int> boundaries; };
  // Size 30 makes three cells of 33.3, with boundaries rounded to 33 and 67. Size 51 draws
  // nothing, as two such cells do not fit into 100.
  const Case cases[] = {{30, {33, 67}}, {45, {50}}, {51, {}}};
  for (const Case& c : cases) {
    TBitmap b = Filled(100, 100, clWhite);
    FilterPuzzle(b, c.size, clBlack, 1, WholeImageRect);
    EXPECT_EQ(PaintedInRow(b, 0), c.boundaries) << "size " << c.size;
    std::set<int> clusters;
    // An edge may paint several rows near its boundary, so rows are grouped in twenties before
    // counting: 33 falls into group 2 (30 to 49), 67 into group 3 (50 to 69).
    for (int y : PaintedInColumn(b, 0)) clusters.insert((y + 10) / 20);
    EXPECT_EQ(clusters.size(), c.boundaries.size()) << "size " << c.size;
  }
}

TEST(PatternOverlaysTest, PuzzleOutsideItsLimitsDrawsNothing) {
  struct Case { int size, width; };
  for (const Case c : {Case{4, 1}, Case{501, 1}, Case{30, 0}, Case{30, 11}}) {
    // Two cells of 501 need 1002 pixels, so at 1100 a lack of room cannot be what stops that case.
    TBitmap b = Filled(1100, 1100, clWhite);
    FilterPuzzle(b, c.size, clBlack, c.width, WholeImageRect);
    EXPECT_EQ(CountNot(b, clWhite), 0) << c.size << " / " << c.width;
  }
}

TEST(PatternOverlaysTest, PuzzleStaysInItsRectAndRestoresTheClip) {
  TBitmap b = Filled(120, 120, clWhite);
  FilterPuzzle(b, 20, clBlack, 5, Rect(10, 10, 110, 110));
  EXPECT_GT(CountNot(b, clWhite), 0);
  for (int i = 0; i < 120; ++i)
    for (int j : {0, 9, 110, 119}) {
      ASSERT_EQ(At(b, i, j), clWhite);
      ASSERT_EQ(At(b, j, i), clWhite);
    }
  EXPECT_FALSE(b.Canvas().HasClipRect());
}

// ---- FilterTiles -----------------------------------------------------------

TEST(PatternOverlaysTest, TilesWithoutOffsetCopyInPlace) {
  const TBitmap src = Coordinates(40, 30);
  const TRect r = Rect(5, 5, 35, 25);
  for (bool outline : {false, true}) {
    TBitmap dst = Filled(40, 30, clWhite);
    FilterTiles(src, dst, 10, 0, clRed, outline, r);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        TColor expect = clWhite;
        if (r.Contains(Point(x, y))) {
          // Tiles count from the rect's corner, not the image's: x = 14 gives tx = 9, the right
          // edge of the first tile, and x = 15 starts the second.
          const int tx = (x - 5) % 10, ty = (y - 5) % 10;
          const bool edge = tx == 0 || tx == 9 || ty == 0 || ty == 9;
          expect = outline && edge ? clRed : At(src, x, y);
        }
        ASSERT_EQ(At(dst, x, y), expect) << x << "," << y << " outline " << outline;
      }
  }
}

TEST(PatternOverlaysTest, TilesShiftByAtMostHalfTheOffset) {
  const TBitmap src = Coordinates(100, 100);
  for (int maxOffset : {7, 10}) {
    TBitmap dst = Filled(100, 100, clWhite);
    FilterTiles(src, dst, 20, maxOffset, clRed, false, WholeImageRect);
    int filled = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const TColor c = At(dst, x, y);
        // Red is the fill between shifted tiles. Source pixels have red 0, so clRed cannot be one
        // of them and names no source position.
        if (c == clRed) { ++filled; continue; }
        const int sx = GetBValue(c), sy = GetGValue(c);
        // The halving is in integers: an offset of 7 allows a shift of 3, and 10 allows 5.
        ASSERT_LE(std::abs(sx - x), maxOffset / 2) << x << "," << y;
        ASSERT_LE(std::abs(sy - y), maxOffset / 2) << x << "," << y;
      }
    // The loop skips fill pixels, so a result of nothing but fill would pass without this.
    EXPECT_LT(filled, 100 * 100);
  }
}

TEST(PatternOverlaysTest, TilesLimits) {
  const TBitmap src = Coordinates(40, 40);
  struct Case { int size, offset; };
  for (const Case c : {Case{1, 0}, Case{201, 0}, Case{10, -1}, Case{10, 31}}) {
    TBitmap dst = Filled(40, 40, clWhite);
    FilterTiles(src, dst, c.size, c.offset, clRed, true, WholeImageRect);
    EXPECT_EQ(CountNot(dst, clWhite), 0) << c.size << " / " << c.offset;
  }
}

// ---- FilterGrid --------------------------------------------------------------

TEST(PatternOverlaysTest, GridBandsLieBetweenCells) {
  struct Case { int cell, width; bool fit; std::vector<int> columns; };
  // A band starts width / 2 before its boundary: width 2 at 30 paints 29 and 30, width 1 paints 30
  // alone.
  const Case cases[] = {
      {30, 2, false, {29, 30, 59, 60, 89, 90}},  // 119 is beyond 98
      {30, 1, false, {30, 60, 90}},
      {40, 2, false, {39, 40, 79, 80}},
      {40, 2, true, {49, 50}},  // two cells of 50 fit
  };
  for (const Case& c : cases) {
    TBitmap b = Filled(100, 100, clWhite);
    FilterGrid(b, c.cell, clBlack, c.width, false, true, false, c.fit, WholeImageRect);
    EXPECT_EQ(PaintedInRow(b, 0), c.columns) << c.cell << " fit " << c.fit;
    EXPECT_EQ(PaintedInRow(b, 99), c.columns);
    EXPECT_TRUE(PaintedInColumn(b, 5).empty()) << "no horizontal lines asked for";
  }
}

TEST(PatternOverlaysTest, GridHorizontalBorderAndRectOffset) {
  TBitmap b = Filled(120, 120, clWhite);
  FilterGrid(b, 30, clBlack, 2, true, false, true, false, Rect(10, 10, 110, 110));
  // Boundaries count from the rect's top at 10, which puts them at 40, 70 and 100; the border adds
  // two rows just inside each end.
  EXPECT_EQ(PaintedInColumn(b, 50), (std::vector<int>{10, 11, 39, 40, 69, 70, 99, 100, 108, 109}));
  EXPECT_EQ(PaintedInRow(b, 50), (std::vector<int>{10, 11, 108, 109}));  // the border
  EXPECT_TRUE(PaintedInRow(b, 5).empty());
}

TEST(PatternOverlaysTest, GridNeedsTwoCellsEachWay) {
  TBitmap b = Filled(100, 60, clWhite);
  FilterGrid(b, 31, clBlack, 2, true, true, true, false, WholeImageRect);  // 60 div 2 < 31
  EXPECT_EQ(CountNot(b, clWhite), 0);
  // Cells of 30 do fit twice into 60, so here the zero width alone keeps the bitmap blank.
  FilterGrid(b, 30, clBlack, 0, true, true, true, false, WholeImageRect);
  EXPECT_EQ(CountNot(b, clWhite), 0);
}

// ---- Cross-stitch, triangles and dots ----------------------------------------

TEST(PatternOverlaysTest, CrossStitchWithoutStrokesIsTheBackColour) {
  const TBitmap src = Coordinates(30, 30);
  TBitmap dst = Filled(30, 30, clWhite);
  FilterCrossStitch(src, dst, clYellow, 5, 3, false, false, Rect(5, 5, 25, 25));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(At(dst, x, y), Rect(5, 5, 25, 25).Contains(Point(x, y)) ? clYellow : clWhite);
}

TEST(PatternOverlaysTest, CrossStitchStrokesTakeTheCellColour) {
  const TBitmap src = Coordinates(20, 20);
  TBitmap dst = Filled(20, 20, clWhite);
  FilterCrossStitch(src, dst, clYellow, 5, 1, true, true, WholeImageRect);
  // Cell (5, 10): backslash (5,10)-(9,14), slash from (10,10) down-left.
  const TColor cell = At(src, 5, 10);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(At(dst, 5 + i, 10 + i), cell) << i;
  // (9, 11) is the slash's first pixel inside this cell, as (10, 10) belongs to the next one; (6,
  // 10) lies on neither stroke.
  EXPECT_EQ(At(dst, 9, 11), cell);
  EXPECT_EQ(At(dst, 6, 10), clYellow);
  EXPECT_FALSE(dst.Canvas().HasClipRect());
}

TEST(PatternOverlaysTest, CrossStitchLimitsAndAbort) {
  const TBitmap src = Coordinates(20, 20);
  struct Case { int cell, pen; };
  for (const Case c : {Case{2, 1}, Case{51, 1}, Case{5, 0}, Case{5, 6}}) {
    TBitmap dst = Filled(20, 20, clWhite);
    FilterCrossStitch(src, dst, clYellow, c.cell, c.pen, true, true, WholeImageRect);
    EXPECT_EQ(CountNot(dst, clWhite), 0) << c.cell << " / " << c.pen;
  }
  ResetFilterProgress();
  FilterProgressState().Aborted = true;
  TBitmap dst = Filled(20, 20, clWhite);
  FilterCrossStitch(src, dst, clYellow, 5, 1, true, true, WholeImageRect);
  // Comes before the expectation because the flag outlives this test and would stop later filters
  // as well.
  ResetFilterProgress();
  EXPECT_EQ(CountNot(dst, clWhite), 0);
}

TEST(PatternOverlaysTest, CrossTrianglesFillHalfCells) {
  const TBitmap src = Filled(20, 20, clRed);
  TBitmap dst = Filled(20, 20, clWhite);
  FilterCrossTriangles(src, dst, clYellow, 10, true, false, WholeImageRect);
  EXPECT_EQ(At(dst, 2, 7), clRed);     // lower left half
  EXPECT_EQ(At(dst, 7, 2), clYellow);  // upper right half
  EXPECT_EQ(At(dst, 0, 0), clYellow);  // the cell's frame row stays background
  // dst is not refilled, so the background must also cover the red triangles of the previous call.
  FilterCrossTriangles(src, dst, clYellow, 10, false, false, WholeImageRect);
  EXPECT_EQ(CountNot(dst, clYellow), 0);
}

TEST(PatternOverlaysTest, DotsOverBackColourOrOverTheImage) {
  const TBitmap src = Filled(40, 40, clRed);
  const TRect r = Rect(5, 5, 35, 35);
  // With clNone the destination shows between the dots, not the source, so the two bitmaps need
  // different colours.
  for (TColor back : {clBlue, clNone}) {
    TBitmap dst = Filled(40, 40, clLime);
    FilterPointsCore(src, dst, 4, 6, back, r);
    int red = 0, under = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x) {
        const TColor c = At(dst, x, y);
        if (!r.Contains(Point(x, y))) { ASSERT_EQ(c, clLime); continue; }
        // Only the pure dot colour or the pure ground is accepted; a blended dot edge counts as a
        // failure.
        if (c == clRed) ++red;
        else if (c == (back == clNone ? clLime : clBlue)) ++under;
        else ADD_FAILURE() << "unexpected colour at " << x << "," << y;
      }
    EXPECT_GT(red, 0);
    EXPECT_GT(under, 0);
  }
  TBitmap same = Filled(40, 40, clLime);
  FilterPoints(same, 4, 0, clBlue, r);  // no step: nothing
  EXPECT_EQ(CountNot(same, clLime), 0);
}
