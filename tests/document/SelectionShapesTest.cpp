// Selection shapes: predefined polygons, hit tests, fitting, tracing masks
// into bitmap shapes and back, dashed outlines and the mask-based
// transformations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/selection/selection.h"
#include "pixel/GeometryOps.h"
#include "pixel/Pixel24.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

using Pts = std::vector<TPoint>;

// Tests below assign global settings such as ScreenLineWidth, DashStep and ShapeRoundRectDivisor.
// The reset on both sides keeps those values from reaching another test.
class ShapeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetShapeSettingsForTesting(); }
  void TearDown() override { ResetShapeSettingsForTesting(); }
};

// '#' = selected (0), anything else = 255.
TBitmap MakeMask(const std::vector<std::string>& rows) {
  TBitmap m;
  // The first row sets the width, so there must be at least one row and none may be shorter than
  // the first.
  NewBitmap24(m, static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), clWhite);
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x)
      if (rows[y][x] == '#') m.SetPixelColor(x, y, clBlack);
  return m;
}

// The reverse of MakeMask. Only pure black counts as selected, so a pixel of any other colour
// shows up as '.'.
std::vector<std::string> MaskRows(const TBitmap& m) {
  std::vector<std::string> rows(m.Height(), std::string(m.Width(), '.'));
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x)
      if (m.GetPixelColor(x, y) == clBlack) rows[y][x] = '#';
  return rows;
}

bool SameBitmap(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat())
    return false;
  // Rows are compared over their pixel bytes only, rounded up to whole bytes: 3 pixels of 24 bits
  // take 9. Padding at the end of a scan line is left out, since it holds no pixels.
  const int64_t bytes = (int64_t(a.Width()) * a.BitsPerPixel() + 7) / 8;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(bytes)) != 0) return false;
  return true;
}

// Both bitmaps must have the same size, as the loops follow the first. A pixel drawn in the colour
// it already had is not reported, so tests choose their background with that in mind.
std::set<std::pair<int, int>> ChangedPixels(const TBitmap& before, const TBitmap& after) {
  std::set<std::pair<int, int>> s;
  for (int y = 0; y < before.Height(); ++y)
    for (int x = 0; x < before.Width(); ++x)
      if (before.GetPixelColor(x, y) != after.GetPixelColor(x, y)) s.insert({x, y});
  return s;
}

// The shape filled black (no pen) into a white bitmap of W x H at Rect.
TBitmap FillShape(TShapeManager& m, int W, int H, TRect Rect, TMyShape Shape) {
  TBitmap b;
  NewBitmap24(b, W, H, clWhite);
  b.Canvas().Brush = TBrush{clBlack, TBrushStyle::bsSolid};
  b.Canvas().Pen.Style = TPenStyle::psClear;
  // Mode 0 draws with the canvas's own brush and pen, so both have to be set beforehand.
  m.DrawShape(b, Rect, 0, Shape);
  return b;
}

TShapeManager PolygonManager(const Pts& pts) {
  TShapeManager m;
  TPointsData d;
  d.Points = pts;
  // Fitting scales from the stored bounds, so they must be worked out from the same points before
  // loading.
  PointsBounds(d.Points, d.Bounds);
  m.LoadFromPointsData(d);
  return m;
}

}  // namespace

// ---------------------------------------------------------- geometry

TEST_F(ShapeTest, PredefinedPolygonsFollowTheVertexTable) {
  struct Case {
    TMyShape shape;
    TRect rect;
    Pts expected;
  };
  // The rectangle is 40 x 25 with right and bottom exclusive, so most vertices stop at 49 and 44.
  // The middles are (10 + 50 - 1) div 2 = 29 and (20 + 45 - 1) div 2 = 32. Two vertices differ:
  // the tip of ssTriangle2 lies on 50 itself, and the top of ssLosange at (10 + 50) div 2 = 30.
  const TRect r{10, 20, 50, 45};
  const std::vector<Case> cases = {
      {ssRect, r, {{49, 44}, {49, 20}, {10, 20}, {10, 44}}},
      // e = Round(25 / 6) = 4
      {ssRoundRect, r, {{49, 40}, {49, 24}, {45, 20}, {14, 20}, {10, 24}, {10, 40}, {14, 44}, {45, 44}}},
      {ssTriangle1, r, {{49, 44}, {29, 20}, {10, 44}}},
      {ssTriangle2, r, {{50, 32}, {10, 20}, {10, 44}}},
      {ssTriangle3, r, {{29, 44}, {49, 20}, {10, 20}}},
      {ssTriangle4, r, {{49, 44}, {49, 20}, {10, 32}}},
      {ssLosange, r, {{29, 44}, {49, 32}, {30, 20}, {10, 32}}},
      // Halving truncates toward zero: (-6 + 2 - 1) div 2 = -2, not -3.
      {ssTriangle1, TRect{-6, -3, 2, 4}, {{1, 3}, {-2, -3}, {-6, 3}}},
      {ssLosange, TRect{-6, -5, 1, 2}, {{-3, 1}, {0, -2}, {-2, -5}, {-6, -2}}},
      {ssEllipse, r, {}},
      {ssPolygon, r, {}},
      {ssBitmap, r, {}},
  };
  for (const Case& c : cases) {
    TShapePolygon poly{};
    // Returns the number of vertices filled in; the rest of the array is unused. Ellipse, polygon
    // and bitmap shapes have no fixed vertices and give 0.
    const int n = ShapeToPolygon(c.shape, c.rect, poly);
    EXPECT_EQ(Pts(poly.begin(), poly.begin() + n), c.expected) << "shape " << int(c.shape);
  }
}

TEST_F(ShapeTest, RoundRectCornerRoundsHalvesToEven) {
  // e = Round(side / (divisor * 1.5)) with divisor 4: 3/6, 9/6, 15/6.
  for (auto [side, e] : std::vector<std::pair<int, int>>{{3, 0}, {9, 2}, {15, 2}, {21, 4}}) {
    TShapePolygon poly{};
    ShapeToPolygon(ssRoundRect, TRect{0, 0, 100, side}, poly);
    // Vertex 1 lies e below the top edge at 0, so its y is e itself. The quotients 0.5, 1.5, 2.5
    // and 3.5 round to 0, 2, 2 and 4.
    EXPECT_EQ(poly[1].Y, e) << side;
  }
  // The divisor times 1.5 is now 3, so a height of 9 gives a corner of exactly 3.
  ShapeRoundRectDivisor = 2;  // 9 / 3
  TShapePolygon poly{};
  ShapeToPolygon(ssRoundRect, TRect{0, 0, 100, 9}, poly);
  EXPECT_EQ(poly[1].Y, 3);
}

TEST_F(ShapeTest, LineWidthBandLiesBelowARightwardLine) {
  struct Case {
    TRect line;
    int width;
    Pts expected;
  };
  // One side of the band lies width div 2 off the line and the other side takes the rest: width 3
  // splits into 1 and 2, width 1 into 0 and 1. The last line has direction (3, 4) and length 5, so
  // one unit across it is (0.8, -0.6), and (5.8, 4.4) rounds to (6, 4).
  const std::vector<Case> cases = {
      {{0, 0, 10, 0}, 1, {{0, 0}, {10, 0}, {10, 1}, {0, 1}}},
      {{0, 0, 10, 0}, 3, {{0, -1}, {10, -1}, {10, 2}, {0, 2}}},
      // Downwards: the band's second axis points left.
      {{0, 0, 0, 10}, 3, {{1, 0}, {1, 10}, {-2, 10}, {-2, 0}}},
      {{5, 5, 8, 9}, 2, {{6, 4}, {9, 8}, {7, 10}, {4, 6}}},
  };
  for (const Case& c : cases) {
    // The width is not a parameter: LineWidthPolygon reads this global setting.
    ScreenLineWidth = c.width;
    TShapePolygon poly{};
    ASSERT_EQ(LineWidthPolygon(c.line, poly), 4);
    EXPECT_EQ(Pts(poly.begin(), poly.begin() + 4), c.expected);
  }
}

TEST_F(ShapeTest, PointInPolygonUsesTheEvenOddRuleWithLeftEdgesInside) {
  // Left and top edges belong to the polygon, right and bottom ones do not. Polygons that share an
  // edge therefore never both claim a point on it.
  const Pts square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_TRUE(PointInPolygon({0, 5}, square));    // left edge
  EXPECT_FALSE(PointInPolygon({10, 5}, square));  // right edge
  EXPECT_TRUE(PointInPolygon({5, 0}, square));    // top edge
  EXPECT_FALSE(PointInPolygon({5, 10}, square));  // bottom edge
  EXPECT_FALSE(PointInPolygon({-1, 5}, square));
  const Pts two{{0, 0}, {10, 10}};
  // Two points enclose no area, so even a point on the line between them is outside.
  EXPECT_FALSE(PointInPolygon({5, 5}, two));
  // A U shape: the notch is outside.
  const Pts u{{0, 0}, {3, 0}, {3, 6}, {6, 6}, {6, 0}, {9, 0}, {9, 9}, {0, 9}};
  EXPECT_FALSE(PointInPolygon({4, 3}, u));
  EXPECT_TRUE(PointInPolygon({1, 3}, u));
  EXPECT_TRUE(PointInPolygon({4, 7}, u));
  // Huge coordinates do not overflow the edge arithmetic.
  const Pts big{{-2000000000, -2000000000}, {2000000000, -2000000000}, {0, 2000000000}};
  // Differences between these vertices reach 4000000000, above the 32-bit maximum of 2147483647,
  // so the arithmetic needs a wider type.
  EXPECT_TRUE(PointInPolygon({0, 0}, big));
}

TEST_F(ShapeTest, HitTestByKind) {
  // Without any stored points: the kinds tested here are decided from the rectangle alone, even
  // ssPolyline.
  TShapeManager m;
  struct Case {
    TMyShape shape;
    TRect rect;
    TPoint p;
    bool hit;
  };
  // The last pixels are 20 and 10, which gives a centre of (10, 5) and half axes of 10 and 5. At
  // (0, 5) the ellipse sum is exactly 1, still a hit; at (0, 0) it is 1 + 1 = 2, a miss.
  const TRect r{0, 0, 21, 11};
  const std::vector<Case> cases = {
      {ssRect, r, {0, 0}, true},
      {ssRect, r, {21, 5}, false},  // outside the rectangle
      {ssLine, r, {20, 0}, true},
      {ssPolyline, r, {20, 0}, true},
      {ssEllipse, r, {10, 5}, true},
      {ssEllipse, r, {0, 0}, false},
      {ssEllipse, r, {0, 5}, true},   // on the ellipse (a = 10, b = 5)
      {ssEllipse, r, {10, 0}, true},
      {ssEllipse, TRect{0, 0, 1, 9}, {0, 0}, true},  // a = 0 cannot be tested: a hit
      {ssRoundRect, r, {0, 0}, false},  // cut corner of the octagon
      {ssRoundRect, r, {5, 5}, true},
      {ssTriangle1, r, {10, 3}, true},
      {ssTriangle1, r, {1, 1}, false},
      {ssTriangle3, r, {1, 1}, true},
      {ssTriangle3, r, {1, 9}, false},
      {ssLosange, r, {10, 5}, true},
      {ssLosange, r, {1, 1}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(m.HitTest(c.rect, c.p, c.shape), c.hit)
        << "shape " << int(c.shape) << " at " << c.p.X << "," << c.p.Y;
}

TEST_F(ShapeTest, HitTestOfPolygonFitsItsPointsToTheRectangle) {
  TShapeManager m = PolygonManager({{0, 0}, {10, 0}, {0, 10}});  // a right triangle
  // The triangle is stretched to 20 x 20, so its slanted side is x + y = 20. The first point sums
  // to 17 and is inside, the second to 30 and is outside.
  EXPECT_TRUE(m.HitTest(TRect{0, 0, 21, 21}, {2, 15}, ssPolygon));
  EXPECT_FALSE(m.HitTest(TRect{0, 0, 21, 21}, {15, 15}, ssPolygon));
  // The hit test fits the live points as a side effect. The rectangle kept for them ends at the
  // last pixel, 20, not at 21.
  EXPECT_EQ(m.LiveRect, (TRect{0, 0, 20, 20}));
}

// ---------------------------------------------------------- fitting

TEST_F(ShapeTest, FitToRectMovesSameSizesAndRescalesOthers) {
  TShapeManager m = PolygonManager({{0, 0}, {10, 0}, {5, 13}});
  ASSERT_EQ(m.Bounds, (TRect{0, 0, 10, 13}));
  // Twice the stored size of 10 x 13, so every coordinate doubles.
  m.FitToRect(TRect{0, 0, 20, 26});
  EXPECT_EQ(m.LivePoints, (Pts{{0, 0}, {20, 0}, {10, 26}}));
  m.FitToRect(TRect{5, 7, 25, 33});  // same size elsewhere: moved only
  EXPECT_EQ(m.LivePoints, (Pts{{5, 7}, {25, 7}, {15, 33}}));
  // The height of 39 is three times 13. The third point becomes 5 + 1 = 6 across and 13 * 3 + 1 =
  // 40 down.
  m.FitToRect(TRect{1, 1, 11, 40});  // the stored width: x copied, y scaled by 3
  EXPECT_EQ(m.LivePoints, (Pts{{1, 1}, {11, 1}, {6, 40}}));
  // While points are being collected, the live ones are the user's unfinished drawing, so fitting
  // must not touch them. The rectangle of the previous call stays.
  m.Collecting = true;
  m.FitToRect(TRect{0, 0, 5, 5});
  EXPECT_EQ(m.LiveRect, (TRect{1, 1, 11, 40}));
}

TEST_F(ShapeTest, ScalePointsRoundsHalvesToEven) {
  TShapeManager m = PolygonManager({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
  m.ScalePoints(10, 2);  // x 2.5 per unit, y 0.5 per unit
  // Across, 2.5 rounds to 2 and 7.5 to 8; down, 0.5 rounds to 0 and 1.5 to 2. Rounding halves
  // upwards would give 3 and 1 for the first halves.
  EXPECT_EQ(m.LivePoints, (Pts{{0, 0}, {2, 0}, {5, 1}, {8, 2}, {10, 2}}));
}

TEST_F(ShapeTest, ScalePointsOnAnAxisWithoutExtentGivesZero) {
  // All points share one x (a vertical lasso at high zoom) or one y.
  TShapeManager vertical;
  vertical.LoadFromPointsData(TPointsData{{{0, 0}, {0, 5}, {0, 9}}, TRect{0, 0, 0, 9}});
  // The width of the bounds is 0, so a scale factor across would divide by zero. Down, the factor
  // is 18 / 9 = 2.
  vertical.ScalePoints(20, 18);
  EXPECT_EQ(vertical.LivePoints, (Pts{{0, 0}, {0, 10}, {0, 18}}));

  TShapeManager flat;
  flat.LoadFromPointsData(TPointsData{{{0, 0}, {4, 0}, {8, 0}}, TRect{0, 0, 8, 0}});
  flat.FitToRect(TRect{10, 10, 26, 30});
  // Down, every scaled value is 0 and only the offset of 10 remains, so the line lies on the
  // rectangle's top edge and ignores its height of 20.
  EXPECT_EQ(flat.LivePoints, (Pts{{10, 10}, {18, 10}, {26, 10}}));
}

TEST_F(ShapeTest, CollectedPointsBecomeTheStoredShape) {
  TShapeManager m;
  m.StartPoints({10, 10});
  EXPECT_TRUE(m.Collecting);
  // The answer is the new point's index, or -1 when it is left out. From (10, 10) this one is 2
  // and 1 away.
  EXPECT_EQ(m.AddPoint({12, 11}), -1);  // closer than 3 on both axes
  EXPECT_EQ(m.AddPoint({12, 13}), 1);   // 3 away on one axis is enough
  EXPECT_EQ(m.AddPoint({30, 10}), 2);
  EXPECT_EQ(m.AddPoint({20, 30}), 3);
  // Removes (20, 30) and returns the bounds of the three points left, so the bottom falls back to
  // 13.
  EXPECT_EQ(m.DropLastPoint(), (TRect{10, 10, 30, 13}));
  m.AddPoint({20, 30});
  EXPECT_EQ(m.FirstPoint(), (TPoint{10, 10}));
  EXPECT_EQ(m.LastPoint(), (TPoint{20, 30}));
  EXPECT_EQ(m.PointCount(), 4);

  // FinishPoints ends the collecting and changes the stored points, so a second manager is used to
  // finish the same drawing at another zoom.
  TShapeManager zoomed;
  zoomed.Assign(m);
  zoomed.LivePoints = m.LivePoints;
  zoomed.FinishPoints(2.0);
  // The offsets are halved for the zoom of 2. The second point's offset of (2, 3) comes out as (1,
  // 1), so the odd half is dropped.
  EXPECT_EQ(zoomed.Points, (Pts{{0, 0}, {1, 1}, {10, 0}, {5, 10}}));
  EXPECT_EQ(zoomed.Bounds, (TRect{0, 0, 10, 10}));

  m.FinishPoints(1.0);
  EXPECT_FALSE(m.Collecting);
  EXPECT_EQ(m.Points, (Pts{{0, 0}, {2, 3}, {20, 0}, {10, 20}}));
  EXPECT_EQ(m.Bounds, (TRect{0, 0, 20, 20}));
  // The stored points start at the origin, but the live rectangle keeps the place where the shape
  // was drawn.
  EXPECT_EQ(m.LiveRect, (TRect{10, 10, 30, 30}));
  EXPECT_EQ(m.GetPoint(3), (TPoint{10, 20}));
  // An index outside the list answers (0, 0). The first stored point has the same value here, so
  // callers cannot recognise a bad index by the result.
  EXPECT_EQ(m.GetPoint(4), (TPoint{0, 0}));
  EXPECT_EQ(m.GetPoint(-1), (TPoint{0, 0}));
}

// ---------------------------------------------------------- tracing

TEST_F(ShapeTest, SinglePixelTracesToOnePointWithAllFlags) {
  std::vector<std::string> rows(10, std::string(8, '.'));
  rows[6][4] = '#';
  const TBitmap mask = MakeMask(rows);
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
  // The rectangle's right and bottom are exclusive, giving one pixel a size of 1 x 1, whereas
  // Bounds are inclusive and come out as all zeros.
  EXPECT_EQ(r, (TRect{4, 6, 5, 7}));
  EXPECT_EQ(m.Points, (Pts{{0, 0}}));
  // The sum of 1, 2, 4 and 8, one flag for each open side.
  EXPECT_EQ(m.EdgeFlags, (TShapeByteArray{15}));
  EXPECT_EQ(m.Bounds, (TRect{0, 0, 0, 0}));
}

TEST_F(ShapeTest, TracingKeepsEdgePixelsRowByRowWithTheirFlags) {
  const TBitmap mask = MakeMask({
      "###.",
      "####",
      "###.",
  });
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
  EXPECT_EQ(r, (TRect{0, 0, 4, 3}));
  // (1, 1) and (2, 1) have all four neighbours inside and are not stored.
  const Pts pts{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}};
  // The flags mark the sides without a selected neighbour: 1 left, 2 top, 4 right, 8 bottom. The
  // bitmap's border counts as open. The pixel at (3, 1) has a neighbour on its left only, hence 2
  // | 4 | 8. Flags and points correspond by index.
  const TShapeByteArray flags{1 | 2, 2, 2 | 4, 1, 2 | 4 | 8, 1 | 8, 8, 4 | 8};
  EXPECT_EQ(m.Points, pts);
  EXPECT_EQ(m.EdgeFlags, flags);
}

TEST_F(ShapeTest, TracingNothingLeavesAnEmptyShape) {
  TShapeManager m = PolygonManager({{0, 0}, {4, 4}, {0, 4}});
  TBitmap white;
  NewBitmap24(white, 5, 5, clWhite);
  TRect r{1, 2, 3, 4};
  // White is 255, above the threshold of 254, so no pixel is inside. The polygon stored before is
  // dropped all the same.
  EXPECT_FALSE(m.SetFromMask(&white, 254, r));
  // This rectangle, with right and bottom below left and top, stands for an empty result.
  EXPECT_EQ(r, (TRect{0, 0, -1, -1}));
  EXPECT_TRUE(m.Points.empty());
  // An 8-bit mask is refused, as is a null pointer; both answer false and no exception is thrown.
  TBitmap eight(4, 4, TPixelFormat::pf8bit);
  EXPECT_FALSE(m.SetFromMask(&eight, 128, r));
  EXPECT_FALSE(m.SetFromMask(nullptr, 128, r));
  EXPECT_EQ(r, (TRect{0, 0, -1, -1}));
}

TEST_F(ShapeTest, ThresholdDecidesWhichPixelsAreInside) {
  TBitmap mask;
  NewBitmap24(mask, 3, 1, clWhite);
  mask.SetPixelColor(0, 0, RGB(128, 128, 128));
  mask.SetPixelColor(1, 0, RGB(254, 254, 254));
  // A pixel is inside when its value is at or below the threshold: 128 passes at 128, while 254
  // passes only in the second call. The white pixel stays outside both times.
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
  EXPECT_EQ(r, (TRect{0, 0, 1, 1}));
  ASSERT_TRUE(m.SetFromMask(&mask, 254, r));
  EXPECT_EQ(r, (TRect{0, 0, 2, 1}));
}

namespace {
// In order: a single pixel, a ring inside a ring, loose pixels that often touch only at corners,
// and a frame around one pixel. Other tests pick entries by index, so new masks belong at the end.
const std::vector<std::vector<std::string>> TraceMasks = {
    {"#"},
    {
        ".........",
        ".#######.",
        ".#.....#.",
        ".#.###.#.",
        ".#.#.#.#.",
        ".#.###.#.",
        ".#######.",
    },
    {
        "##.#.##..#",
        "#..#..####",
        "..........",
        "#.#.#.#.#.",
        ".#.#.#.#.#",
    },
    {
        "#####",
        "#...#",
        "#.#.#",
        "#...#",
        "#####",
    },
};
}  // namespace

TEST_F(ShapeTest, TracedShapeFillsBackToTheSameMask) {
  for (const auto& rows : TraceMasks) {
    const TBitmap mask = MakeMask(rows);
    TShapeManager m;
    TRect r;
    ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
    // Filling at the traced rectangle puts the shape back where it was in the mask, so the holes,
    // the islands and the surroundings can all be compared.
    const TBitmap filled = FillShape(m, mask.Width(), mask.Height(), r, ssBitmap);
    EXPECT_EQ(MaskRows(filled), rows);
    // Twice the size: every pixel becomes a 2 x 2 block.
    TRect big{r.Left * 2, r.Top * 2, r.Right * 2, r.Bottom * 2};
    const TBitmap filled2 = FillShape(m, mask.Width() * 2, mask.Height() * 2, big, ssBitmap);
    for (int y = 0; y < filled2.Height(); ++y)
      for (int x = 0; x < filled2.Width(); ++x)
        ASSERT_EQ(filled2.GetPixelColor(x, y) == clBlack, rows[y / 2][x / 2] == '#')
            << x << "," << y;
    // The hit test agrees with the fill (in the traced rectangle's frame).
    const TRect local{0, 0, r.Width(), r.Height()};
    for (int y = 0; y < r.Height(); ++y)
      for (int x = 0; x < r.Width(); ++x)
        ASSERT_EQ(m.HitTest(local, {x, y}, ssBitmap), rows[y + r.Top][x + r.Left] == '#');
  }
}

// ---------------------------------------------------------- outlines

TEST_F(ShapeTest, AntsOfABitmapShapeRunAsDiagonalStripesOverItsEdgePixels) {
  const TBitmap mask = MakeMask(TraceMasks[1]);
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
  // The phase from which the stripes start; mode 4 below draws with it and does not advance it.
  m.DashOffset = 3;
  TBitmap before;
  // Grey differs from both stripe colours, so every pixel drawn counts as changed.
  NewBitmap24(before, 12, 10, clGray);
  TBitmap b = before;
  // Moves the rectangle without resizing it, so each stored point still covers exactly one pixel.
  OffsetRect(r, 2, 1);
  m.DrawShape(b, r, 4, ssBitmap);
  std::set<std::pair<int, int>> expected;
  for (size_t i = 0; i < m.Points.size(); ++i) {
    const TPoint p = m.Points[i];
    expected.insert({p.X + r.Left, p.Y + r.Top});
    // The stripe depends on the position within the shape, not within the bitmap. With the offset
    // of 3, point (0, 0) gives 3 and is black, and (1, 0) gives 4 and is white.
    const TColor c = ((p.X + p.Y + 3) % 8) > 3 ? clWhite : clBlack;
    EXPECT_EQ(b.GetPixelColor(p.X + r.Left, p.Y + r.Top), c);
  }
  EXPECT_EQ(ChangedPixels(before, b), expected);
}

TEST_F(ShapeTest, MagnifiedBitmapOutlineFollowsThePixelEdges) {
  const TBitmap mask = MakeMask({"###", "###", "###"});
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
  TBitmap before;
  NewBitmap24(before, 8, 8, clGray);
  TBitmap b = before;
  m.DrawShape(b, TRect{1, 1, 7, 7}, 4, ssBitmap);  // 2 x 2 per pixel
  // The 3 x 3 mask covers 6 x 6 pixels here. The expected outline is its outermost ring, one pixel
  // wide even though each mask pixel is two wide, which makes 36 - 16 = 20 pixels.
  std::set<std::pair<int, int>> ring;
  for (int y = 1; y < 7; ++y)
    for (int x = 1; x < 7; ++x)
      if (x == 1 || x == 6 || y == 1 || y == 6) ring.insert({x, y});
  EXPECT_EQ(ChangedPixels(before, b), ring);
}

TEST_F(ShapeTest, ReducedBitmapOutlineWritesEachPixelOnce) {
  const TBitmap mask = MakeMask({"####", "####", "####", "####"});
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
  TBitmap before;
  NewBitmap24(before, 4, 4, clGray);
  TBitmap b = before;
  // Half size: twelve edge points fall on four pixels; each is xored once.
  m.DrawShape(b, TRect{0, 0, 2, 2}, 2, ssBitmap);
  // A second xor with the same value would restore the grey, so pixels shared by several edge
  // points have to be written only once.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(b.GetPixelColor(x, y), clGray ^ 0xFFD8CE);
  EXPECT_EQ(ChangedPixels(before, b).size(), 4u);
}

TEST_F(ShapeTest, ThickPenOutlinesEveryEdgeAsABand) {
  const TBitmap mask = MakeMask({"#"});
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
  TBitmap b;
  NewBitmap24(b, 9, 9, clWhite);
  // With no fill, the red can only come from the pen. The four bands are wide enough to cover the
  // middle pixel as well.
  b.Canvas().Brush.Style = TBrushStyle::bsClear;
  b.Canvas().Pen = TPen{clRed, 3, TPenStyle::psSolid, TPenMode::pmCopy};
  m.DrawShape(b, TRect{4, 4, 5, 5}, 0, ssBitmap);
  // One pixel at (4, 4) with a 3-pixel pen: the square (3, 3)-(6, 6).
  std::set<std::pair<int, int>> red;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      if (b.GetPixelColor(x, y) == clRed) red.insert({x, y});
  std::set<std::pair<int, int>> square;
  for (int y = 3; y < 6; ++y)
    for (int x = 3; x < 6; ++x) square.insert({x, y});
  EXPECT_EQ(red, square);
}

TEST_F(ShapeTest, XorOutlinesDrawnTwiceRestoreThePixels) {
  const TBitmap mask = MakeMask(TraceMasks[2]);
  std::vector<std::pair<TMyShape, TShapeManager>> shapes;
  // These kinds need no stored points, so empty managers will do; the polygon, polyline and bitmap
  // shapes below bring their own.
  for (TMyShape s : {ssRect, ssEllipse, ssRoundRect, ssLine, ssLineWidth, ssTriangle1,
                     ssTriangle2, ssLosange})
    shapes.emplace_back(s, TShapeManager());
  shapes.emplace_back(ssPolygon, PolygonManager({{0, 0}, {40, 5}, {20, 30}, {3, 25}}));
  shapes.emplace_back(ssPolyline, PolygonManager({{0, 0}, {40, 5}, {20, 30}, {3, 25}}));
  TShapeManager bitmapShape;
  TRect traced;
  ASSERT_TRUE(bitmapShape.SetFromMask(&mask, 128, traced));
  shapes.emplace_back(ssBitmap, bitmapShape);
  // Read when ssLineWidth is drawn, so it must be set before the loops.
  ScreenLineWidth = 4;

  for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf8bit}) {
    TBitmap before(64, 48, format);
    // A different colour in nearly every place, so a pixel that is not restored shows up. The
    // largest values are 63 * 4 = 252, 47 * 5 = 235 and 63 * 3 = 189, all within a byte.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) before.SetPixelColor(x, y, RGB(x * 4, y * 5, (x ^ y) * 3));
    for (auto& [shape, m] : shapes) {
      for (int mode : {1, 2}) {
        // A bitmap target limited by ClipRect, and a canvas with its clip.
        TBitmap b = before;
        // Smaller than the shape's rectangle, so the drawing really has to be cut off. Drawing
        // twice restores the pixels only if both passes are clipped alike.
        m.ClipRect = TRect{0, 0, 40, 30};
        m.DrawShape(b, TRect{2, 1, 60, 45}, mode, shape);
        // Without this check, a call that draws nothing would pass the restore test.
        EXPECT_FALSE(SameBitmap(before, b)) << int(shape) << " mode " << mode;
        for (auto [x, y] : ChangedPixels(before, b))
          ASSERT_TRUE(m.ClipRect.Contains({x, y})) << int(shape);
        m.DrawShape(b, TRect{2, 1, 60, 45}, mode, shape);
        EXPECT_TRUE(SameBitmap(before, b)) << int(shape) << " mode " << mode;

        TBitmap c = before;
        c.Canvas().SetClipRect(TRect{0, 0, 30, 48});
        m.DrawShape(c.Canvas(), TRect{2, 1, 60, 45}, mode, shape);
        // The canvas clip spans the full height of 48, so only x needs checking.
        for (auto [x, y] : ChangedPixels(before, c)) ASSERT_LT(x, 30) << int(shape);
        m.DrawShape(c.Canvas(), TRect{2, 1, 60, 45}, mode, shape);
        EXPECT_TRUE(SameBitmap(before, c)) << int(shape) << " canvas mode " << mode;
      }
    }
  }
}

TEST_F(ShapeTest, EachAntsStepMovesThePatternByDashStep) {
  TShapeManager m;
  m.SetAntsColors(clRed, clBlue);
  // Reads the pattern from the first 16 pixels. Anything that is not red counts as blue, including
  // a pixel left undrawn.
  auto colours = [](const TBitmap& b) {
    std::string s;
    for (int x = 0; x < 16; ++x) s += b.GetPixelColor(x, 0) == clRed ? 'r' : 'b';
    return s;
  };
  TBitmap b;
  NewBitmap24(b, 20, 1, clWhite);
  // Mode 4 draws with the current offset and leaves it alone, while mode 3 first adds DashStep and
  // then draws.
  m.DrawShape(b, TRect{0, 0, 16, 0}, 4, ssLine);
  EXPECT_EQ(colours(b), "rrrrbbbbrrrrbbbb");
  EXPECT_EQ(m.DashOffset, 0);
  m.DrawShape(b, TRect{0, 0, 16, 0}, 3, ssLine);
  EXPECT_EQ(m.DashOffset, 2);
  // With offset 2 the first pixels have phases 2 and 3, so two reds remain before the four blues.
  EXPECT_EQ(colours(b), "rrbbbbrrrrbbbbrr");
  DashStep = 3;
  m.DrawShape(b, TRect{0, 0, 16, 0}, 3, ssLine);
  EXPECT_EQ(m.DashOffset, 5);
  EXPECT_EQ(colours(b), "bbbrrrrbbbbrrrrb");
  // Three more steps of 3 take the offset from 5 to 14, which wraps to 14 - 8 = 6.
  for (int i = 0; i < 3; ++i) m.DrawShape(b, TRect{0, 0, 16, 0}, 3, ssLine);
  EXPECT_EQ(m.DashOffset, 6);  // wraps at 8
}

TEST_F(ShapeTest, DashCounterRunsOnAcrossTheLinesOfOneDrawing) {
  TBitmap b;
  NewBitmap24(b, 12, 12, clWhite);
  TPixelDrawing d;
  b.Canvas().Pen.Mode = TPenMode::pmCopy;
  BeginPixelDrawing(d, b, TRect{0, 0, 12, 12});
  // The colours are set between beginning the drawing and the first dash, and apply to everything
  // drawn until it ends.
  d.Color1 = clRed;
  d.Color2 = clBlue;
  const Pts corners{{0, 0}, {6, 0}, {6, 3}};
  // The last argument closes the line, adding the segment from (6, 3) back to (0, 0).
  DashPolyline(d, corners.data(), 3, true);
  EndPixelDrawing(d);
  // The pixels of each segment in LineDDA's order, colours by the running
  // counter: 6 + 3 + 6 pixels.
  std::vector<TPoint> order;
  for (size_t i = 0; i < 3; ++i) {
    const TPoint a = corners[i], z = corners[(i + 1) % 3];
    // LinePoints leaves out the end point of each segment, so a corner is listed once, as the
    // start of the next.
    for (TPoint p : LinePoints(a.X, a.Y, z.X, z.Y)) order.push_back(p);
  }
  ASSERT_EQ(order.size(), 15u);
  // The counter moves on by one for each pixel and does not restart at a corner: the second
  // segment begins at 6, in the middle of a blue dash.
  EXPECT_EQ(d.Counter, 15u);
  for (size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(b.GetPixelColor(order[i].X, order[i].Y), (i % 8) > 3 ? clBlue : clRed) << i;
}

TEST_F(ShapeTest, QuarterArcRunsFromItsStartPointToItsEndPoint) {
  TBitmap b;
  NewBitmap24(b, 20, 20, clWhite);
  TPixelDrawing d;
  BeginPixelDrawing(d, b, TRect{0, 0, 20, 20});
  // One colour for both dashes, so that only the path of the arc is tested.
  d.Color1 = d.Color2 = clBlack;
  // r = 4: 8 steps per circle, 2 per quarter, 45 degrees each:
  // (10, 6) -> (7, 7) -> (6, 10), the end point left out.
  DashQuarterArc(d, 10, 10, 4, 0);
  EndPixelDrawing(d);
  // At 45 degrees the offset is 4 * 0.707 = 2.83 both ways, and 10 - 2.83 = 7.17 rounds to 7. The
  // point (7, 7) comes from the second line, as each line omits its end.
  std::set<std::pair<int, int>> expected;
  for (TPoint p : LinePoints(10, 6, 7, 7)) expected.insert({p.X, p.Y});
  for (TPoint p : LinePoints(7, 7, 6, 10)) expected.insert({p.X, p.Y});
  TBitmap white;
  NewBitmap24(white, 20, 20, clWhite);
  EXPECT_EQ(ChangedPixels(white, b), expected);
}

TEST_F(ShapeTest, DashedEllipseAndRoundRectStayInTheirBox) {
  TShapeManager m;
  for (TMyShape shape : {ssEllipse, ssRoundRect}) {
    TBitmap white;
    NewBitmap24(white, 30, 30, clWhite);
    TBitmap b = white;
    const TRect box{3, 4, 25, 19};
    m.DrawShape(b, box, 4, shape);
    // Start values outside the 30 x 30 bitmap, so the first changed pixel replaces them all. White
    // dashes on white go unnoticed, so the extremes must be reached by black ones.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (auto [x, y] : ChangedPixels(white, b)) {
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    EXPECT_EQ(minX, box.Left) << int(shape);
    // The box excludes its right and bottom, so the outermost pixels are at 24 and 18.
    EXPECT_EQ(maxX, box.Right - 1) << int(shape);
    EXPECT_EQ(minY, box.Top) << int(shape);
    EXPECT_EQ(maxY, box.Bottom - 1) << int(shape);
  }
  // A corner radius of 1 or less draws the rectangle's dashed polygon.
  TBitmap a, r;
  NewBitmap24(a, 10, 10, clWhite);
  r = a;
  m.DrawShape(a, TRect{1, 1, 7, 5}, 4, ssRoundRect);
  m.DrawShape(r, TRect{1, 1, 7, 5}, 4, ssRect);
  EXPECT_TRUE(SameBitmap(a, r));
}

// ---------------------------------------------------------- transformations

TEST_F(ShapeTest, FlipRotateMovesPolygonPoints) {
  struct Case {
    int code;
    Pts expected;
    TRect bounds;
  };
  // Code 0 turns y into 13 - y, code 1 turns x into 10 - x, and code 4 does both. Code 2 is a
  // clockwise quarter turn, (x, y) to (13 - y, x), so (5, 13) becomes (0, 5). Code 3 is the
  // opposite turn, (y, 10 - x). The quarter turns swap the width and height of the bounds.
  const std::vector<Case> cases = {
      {0, {{0, 13}, {10, 13}, {5, 0}}, {0, 0, 10, 13}},
      {1, {{10, 0}, {0, 0}, {5, 13}}, {0, 0, 10, 13}},
      {2, {{13, 0}, {13, 10}, {0, 5}}, {0, 0, 13, 10}},
      {3, {{0, 10}, {0, 0}, {13, 5}}, {0, 0, 13, 10}},
      {4, {{10, 13}, {0, 13}, {5, 0}}, {0, 0, 10, 13}},
  };
  for (const Case& c : cases) {
    TShapeManager m = PolygonManager({{0, 0}, {10, 0}, {5, 13}});
    // Gives the manager a live rectangle, so that the check below can see it being cleared. The
    // live points no longer match once the stored ones have moved.
    m.FitToRect(TRect{0, 0, 20, 20});
    EXPECT_TRUE(m.FlipRotate(c.code));
    EXPECT_EQ(m.Points, c.expected) << c.code;
    EXPECT_EQ(m.Bounds, c.bounds) << c.code;
    EXPECT_EQ(m.LiveRect, (TRect{})) << c.code;
  }
  // With no points there is nothing to transform, and the answer is false.
  TShapeManager empty;
  EXPECT_FALSE(empty.FlipRotate(0));
}

TEST_F(ShapeTest, FlipRotateOfABitmapShapeTransformsItsMask) {
  const std::vector<std::string> rows{
      "###.",
      "#...",
      "#.##",
  };
  const TBitmap mask = MakeMask(rows);
  for (int code = 0; code <= 4; ++code) {
    TShapeManager m;
    TRect r;
    ASSERT_TRUE(m.SetFromMask(&mask, 128, r));
    ASSERT_TRUE(m.FlipRotate(code));
    // The expected result comes from transforming the mask bitmap directly, independently of the
    // shape's own path through tracing.
    TBitmap expected = mask;
    switch (code) {
      case 0: FlipBitmapVertical(expected); break;
      case 1: FlipBitmapHorizontal(expected); break;
      case 2: Rotate90(expected, true); break;
      case 3: Rotate90(expected, false); break;
      default: RotateBitmap180(expected); break;
    }
    // Bounds are inclusive, so 1 is added on both axes to get the drawing rectangle. It can start
    // at the origin because the mask has selected pixels along all four borders.
    const TRect place{0, 0, m.Bounds.Right + 1, m.Bounds.Bottom + 1};
    const TBitmap filled = FillShape(m, expected.Width(), expected.Height(), place, ssBitmap);
    EXPECT_EQ(MaskRows(filled), MaskRows(expected)) << code;
  }
}

TEST_F(ShapeTest, GrowAndShrinkGoThroughTheMask) {
  const TBitmap block = MakeMask({"###", "###", "###"});
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&block, 128, r));
  ASSERT_TRUE(m.GrowShape(1, r));
  // One pixel more on each side makes 3 + 2 = 5. The corners stay open, as they touch the block
  // only diagonally.
  EXPECT_EQ(r, (TRect{0, 0, 5, 5}));
  EXPECT_EQ(MaskRows(FillShape(m, 5, 5, r, ssBitmap)),
            (std::vector<std::string>{".###.", "#####", "#####", "#####", ".###."}));

  ASSERT_TRUE(m.GrowShape(-1, r));
  // The rectangle is given relative to the shape before the call: the 3 x 3 block sits one pixel
  // inside the former 5 x 5.
  EXPECT_EQ(r, (TRect{1, 1, 4, 4}));
  // Nine pixels less the middle one, which has all four neighbours.
  EXPECT_EQ(m.Points.size(), 8u);

  // Shrinking everything away leaves the shape as it was and says so.
  const TShapeManager kept = m;
  EXPECT_FALSE(m.GrowShape(-2, r));
  EXPECT_EQ(r, (TRect{0, 0, -1, -1}));
  EXPECT_EQ(m.Points, kept.Points);
  EXPECT_EQ(m.EdgeFlags, kept.EdgeFlags);
  // A growth of 0 changes nothing and also answers false.
  EXPECT_FALSE(m.GrowShape(0, r));
}

TEST_F(ShapeTest, ResizeShapeResamplesTheMask) {
  const TBitmap block = MakeMask({"##", "##"});
  TShapeManager m;
  TRect r;
  ASSERT_TRUE(m.SetFromMask(&block, 128, r));
  ASSERT_TRUE(m.ResizeShape(7, 5, r));
  EXPECT_EQ(r, (TRect{0, 0, 7, 5}));
  // The inclusive bounds of a 7 x 5 shape end at 6 and 4. The refused calls that follow must leave
  // exactly these values.
  EXPECT_EQ(m.Bounds, (TRect{0, 0, 6, 4}));
  EXPECT_FALSE(m.ResizeShape(0, 5, r));
  EXPECT_FALSE(m.ResizeShape(5, -1, r));
  EXPECT_EQ(m.Bounds, (TRect{0, 0, 6, 4}));
  // A mask over the size cap is refused, not allocated.
  EXPECT_FALSE(m.ResizeShape(1 << 20, 1 << 20, r));
  EXPECT_EQ(m.Bounds, (TRect{0, 0, 6, 4}));
}

TEST_F(ShapeTest, TransformationsOfShapesTooLargeForAMaskAreRefused) {
  TShapeManager m;
  TPointsDataEx d;
  // Only two points, but a mask has to cover everything between them: 1 << 20 pixels in each
  // direction.
  d.Points = {{0, 0}, {(1 << 20) - 1, (1 << 20) - 1}};
  // These points carry flags, one each, unlike the polygons above that FlipRotate could simply
  // move point by point.
  d.EdgeFlags = {15, 15};
  d.Bounds = TRect{0, 0, (1 << 20) - 1, (1 << 20) - 1};
  m.LoadFromPointsData(d);
  TRect r;
  EXPECT_FALSE(m.FlipRotate(2));
  EXPECT_FALSE(m.GrowShape(3, r));
  // A refusal leaves the stored points as they were, so the shape stays usable.
  EXPECT_EQ(m.Points, d.Points);
}
