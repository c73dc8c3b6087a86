#include "pixel/OutlineDrawers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr double kPi = std::numbers::pi;

TBitmap White(int w, int h) {
  TBitmap b;
  NewBitmap24(b, w, h, clWhite);
  return b;
}
uint8_t V(const TBitmap& b, int x, int y) { return b.ScanLine(y)[3 * x]; }
bool Same(const TBitmap& a, const TBitmap& b) {
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
  return a.Width() == b.Width() && a.Height() == b.Height();
}
bool Blank(const TBitmap& b) { return Same(b, White(b.Width(), b.Height())); }
std::vector<TPoint> Touched(const TBitmap& b) {
  std::vector<TPoint> p;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (V(b, x, y) != 255) p.push_back(Point(x, y));
  return p;
}
std::vector<std::string> Picture(const TBitmap& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.Height(); ++y) {
    std::string r;
    for (int x = 0; x < b.Width(); ++x) r += V(b, x, y) == 255 ? '.' : '#';
    rows.push_back(r);
  }
  return rows;
}

class OutlineTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetPolygon24Settings(); }
  void TearDown() override { ResetPolygon24Settings(); }
};

TEST_F(OutlineTest, ThickLineWidthsAndSides) {
  // h = Width div 2 to the left of travel, h' = (Width + 1) div 2 to the
  // right; on the screen the left of a line going right is up. The corners
  // fall on whole pixels, so the band is exact.
  struct TCase {
    int x1, y1, x2, y2, width;
    TRect band;  // the pixels covered
  };
  const TCase cases[] = {
      {2, 6, 12, 6, 2, Rect(2, 5, 13, 8)},    // 1 up, 1 down
      {2, 6, 12, 6, 3, Rect(2, 5, 13, 9)},    // right: 1 up (left), 2 down (right)
      {12, 6, 2, 6, 3, Rect(2, 4, 13, 8)},    // left: 1 down (left), 2 up (right)
      {6, 2, 6, 12, 3, Rect(4, 2, 8, 13)},    // down: 1 toward +x (left), 2 toward -x
      {6, 12, 6, 2, 4, Rect(4, 2, 9, 13)},    // up: 2 and 2
  };
  for (const bool aa : {true, false})
    for (const TCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2
                                      << " width " << c.width << " aa " << aa);
      TBitmap b = White(16, 16);
      DrawThickLine(b, c.x1, c.y1, c.x2, c.y2, clBlack, clBlack, c.width, aa, WholeImageRect);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(V(b, x, y), c.band.Contains(Point(x, y)) ? 0 : 255) << x << "," << y;
    }
}

TEST_F(OutlineTest, ThinAndMissingWidths) {
  // Width 1: a thin line in FillColor with its end point, EdgeColor unused.
  for (const bool aa : {true, false}) {
    TBitmap b = White(12, 6);
    DrawThickLine(b, 1, 2, 9, 2, clBlue, clRed, 1, aa, WholeImageRect);
    for (int x = 1; x <= 9; ++x) EXPECT_EQ(b.GetPixelColor(x, 2), clRed) << x;
    EXPECT_EQ(Touched(b).size(), 9u);
  }
  for (const int w : {0, -3}) {
    TBitmap b = White(12, 6);
    DrawThickLine(b, 1, 2, 9, 2, clBlack, clBlack, w, true, WholeImageRect);
    DrawArrowLine(b, 1, 2, 9, 2, clBlack, clBlack, w, 3, 2, true, true, true, WholeImageRect);
    DrawArrowLine(b, 1, 2, 9, 2, clBlack, clBlack, w, 3, 2, true, false, true, WholeImageRect);
    EXPECT_TRUE(Blank(b)) << w;
  }
  TBitmap b = White(12, 6);
  DrawThickLine(b, 1, 2, 9, 2, clBlack, clBlack, 4, true, Rect(20, 20, 30, 30));
  EXPECT_TRUE(Blank(b));
}

TEST_F(OutlineTest, TwoColourLine) {
  TBitmap b = White(20, 12);
  DrawThickLine(b, 3, 5, 16, 5, clRed, clBlack, 4, false, WholeImageRect);
  EXPECT_EQ(b.GetPixelColor(3, 3), clRed);     // a corner of the edge
  EXPECT_EQ(b.GetPixelColor(9, 3), clRed);     // the upper side
  EXPECT_EQ(b.GetPixelColor(9, 5), clBlack);   // the inside
  EXPECT_EQ(b.GetPixelColor(9, 8), clWhite);
}

TEST_F(OutlineTest, OneArrowHeadSitsAtTheEndPoint) {
  // Either flag alone draws the same: one head whose tip is (X2, Y2).
  TBitmap one = White(60, 30), other = White(60, 30);
  DrawArrowLine(one, 8, 15, 50, 15, clBlack, clBlack, 4, 5, 12, true, false, true, WholeImageRect);
  DrawArrowLine(other, 8, 15, 50, 15, clBlack, clBlack, 4, 5, 12, false, true, true, WholeImageRect);
  EXPECT_TRUE(Same(one, other));
  // The head's base 12 pixels before the tip reaches h + S = 7 above the line
  // (its corner in row 8); the shaft elsewhere keeps to h = 2 (rows from 13).
  EXPECT_LT(V(one, 38, 8), 128);
  EXPECT_EQ(V(one, 38, 7), 255);
  EXPECT_LT(V(one, 50, 15), 255);  // the tip
  EXPECT_EQ(V(one, 51, 15), 255);
  EXPECT_EQ(V(one, 12, 12), 255);
  EXPECT_EQ(V(one, 12, 13), 0);
  // Drawn the other way the head moves to the other end: column by column
  // the mirror image (about column 29). Not byte for byte: rounding noise of
  // the turned frame moves the tip across the centroid's height, which puts
  // it at the top instead of the bottom of its row.
  TBitmap reversed = White(60, 30);
  DrawArrowLine(reversed, 50, 15, 8, 15, clBlack, clBlack, 4, 5, 12, true, false, true, WholeImageRect);
  auto height = [](const TBitmap& b, int x) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y) n += V(b, x, y) < 128;
    return n;
  };
  for (int x = 0; x < 59; ++x) EXPECT_NEAR(height(reversed, 58 - x), height(one, x), 1) << x;
  EXPECT_EQ(height(one, 38), 15);  // rows 8..22: S + h each side, inclusive
  EXPECT_EQ(height(one, 20), 5);
}

TEST_F(OutlineTest, TwoArrowHeads) {
  TBitmap b = White(60, 30);
  DrawArrowLine(b, 8, 15, 50, 15, clBlack, clBlack, 4, 5, 12, true, true, true, WholeImageRect);
  EXPECT_LT(V(b, 38, 8), 128);  // head at (X2, Y2)
  EXPECT_LT(V(b, 20, 8), 128);  // and at (X1, Y1)
  EXPECT_EQ(V(b, 29, 12), 255);
  EXPECT_EQ(V(b, 29, 13), 0);
  EXPECT_LT(V(b, 8, 15), 255);  // the second tip
  EXPECT_EQ(V(b, 7, 15), 255);
}

TEST_F(OutlineTest, ArrowsThatDoNotFitGiveTheThickLine) {
  struct TCase {
    int x2, arrowSize, arrowLength;
    bool both;
  };
  // L = 20: one head needs A < 20, two need 2A < 20; a size of 0 draws none.
  for (const TCase& c : {TCase{30, 5, 20, false}, TCase{30, 5, 10, true}, TCase{30, 0, 4, false},
                         TCase{30, -2, 4, true}}) {
    SCOPED_TRACE(testing::Message() << c.arrowSize << " " << c.arrowLength << " both " << c.both);
    TBitmap arrow = White(40, 30), thick = White(40, 30);
    DrawArrowLine(arrow, 10, 15, c.x2, 15, clBlack, clBlack, 4, c.arrowSize, c.arrowLength, true,
                  c.both, true, WholeImageRect);
    DrawThickLine(thick, 10, 15, c.x2, 15, clBlack, clBlack, 4, true, WholeImageRect);
    EXPECT_TRUE(Same(arrow, thick));
  }
  // Just fitting: a head is drawn.
  TBitmap arrow = White(40, 30), thick = White(40, 30);
  DrawArrowLine(arrow, 10, 15, 30, 15, clBlack, clBlack, 4, 5, 9, true, true, true, WholeImageRect);
  DrawThickLine(thick, 10, 15, 30, 15, clBlack, clBlack, 4, true, WholeImageRect);
  EXPECT_FALSE(Same(arrow, thick));
}

TEST_F(OutlineTest, RectOutline) {
  TBitmap b = White(8, 7);
  DrawRectOutline(b, Rect(1, 1, 7, 5), clBlack, WholeImageRect);
  EXPECT_EQ(Picture(b), (std::vector<std::string>{"........", ".######.", ".#....#.", ".#....#.",
                                                   ".######.", "........", "........"}));
  b = White(8, 7);
  DrawRectOutline(b, Rect(3, 3, 4, 4), clBlack, WholeImageRect);
  EXPECT_EQ(Touched(b), (std::vector<TPoint>{{3, 3}}));
  b = White(8, 7);
  DrawRectOutline(b, Rect(1, 1, 7, 5), clBlack, Rect(0, 0, 4, 3));
  EXPECT_EQ(Picture(b), (std::vector<std::string>{"........", ".###....", ".#......", "........",
                                                   "........", "........", "........"}));
}

// Every touched pixel lies within Tolerance of the curve and every curve
// point has a touched pixel near it (a splat reaches the pixel below and
// right of its point, whose centre may lie 2 pixels away).
void ExpectOnCurve(const TBitmap& b, auto point, int samples, double tolerance) {
  const std::vector<TPoint> touched = Touched(b);
  ASSERT_FALSE(touched.empty());
  std::vector<TFloatPoint> curve;
  for (int i = 0; i <= 4 * samples; ++i) curve.push_back(point(double(i) / (4 * samples)));
  for (const TPoint p : touched) {
    double best = 1e9;
    for (const TFloatPoint q : curve) best = std::min(best, std::hypot(p.X + 0.5 - q.X, p.Y + 0.5 - q.Y));
    EXPECT_LT(best, tolerance) << p.X << "," << p.Y;
  }
  for (int i = 0; i <= samples; ++i) {
    const TFloatPoint q = point(double(i) / samples);
    double best = 1e9;
    for (const TPoint p : touched) best = std::min(best, std::hypot(p.X + 0.5 - q.X, p.Y + 0.5 - q.Y));
    EXPECT_LT(best, tolerance) << "curve point " << q.X << "," << q.Y;
  }
}

TEST_F(OutlineTest, EllipseOutline) {
  TBitmap b = White(40, 30);
  DrawEllipseOutline(b, Rect(4, 3, 35, 26), clBlack, WholeImageRect);  // centre (19, 14), radii 15, 11
  ExpectOnCurve(b, [](double t) { return TFloatPoint{19 + 15 * std::cos(2 * kPi * t), 14 + 11 * std::sin(2 * kPi * t)}; },
                64, 2.2);
  EXPECT_EQ(V(b, 19, 14), 255);
  // A 3 x 3 box: a closed loop around its centre pixel.
  b = White(7, 7);
  DrawEllipseOutline(b, Rect(2, 2, 5, 5), clBlack, WholeImageRect);
  for (const TPoint p : {Point(3, 2), Point(4, 3), Point(3, 4), Point(2, 3)})
    EXPECT_LT(V(b, p.X, p.Y), 255) << p.X << "," << p.Y;
  for (const TPoint p : Touched(b)) EXPECT_TRUE(p.X >= 1 && p.X <= 5 && p.Y >= 1 && p.Y <= 5);
  // Two pixels wide: the rectangle outline.
  TBitmap e = White(8, 8), r = White(8, 8);
  DrawEllipseOutline(e, Rect(2, 1, 4, 6), clBlack, WholeImageRect);
  DrawRectOutline(r, Rect(2, 1, 4, 6), clBlack, WholeImageRect);
  EXPECT_TRUE(Same(e, r));
}

TEST_F(OutlineTest, ArcOutline) {
  // Radius 20: N = 24 steps of 15 degrees; 0 to 40 degrees joins the steps
  // at 15 and 30 degrees, then the end point.
  TBitmap b = White(40, 40);
  DrawArcOutline(b, 10, 30, 20, 0, 40 * kPi / 180, clBlack, WholeImageRect);
  ExpectOnCurve(b, [](double t) {
    const double a = t * 40 * kPi / 180;
    return TFloatPoint{10 + 20 * std::cos(a), 30 - 20 * std::sin(a)};
  }, 16, 2.2);
  EXPECT_LT(V(b, 30, 30), 255);  // the start (30, 30)
}

TEST_F(OutlineTest, RoundRectOutline) {
  // min 20 / 4: r = 5; straight sides between the corner arcs, the corners
  // themselves left out.
  TBitmap b = White(34, 24);
  DrawRoundRectOutline(b, Rect(2, 2, 32, 22), clBlack, WholeImageRect);
  EXPECT_EQ(V(b, 17, 2), 0);
  EXPECT_EQ(V(b, 17, 21), 0);
  EXPECT_EQ(V(b, 2, 12), 0);
  EXPECT_EQ(V(b, 31, 12), 0);
  EXPECT_EQ(V(b, 2, 2), 255);
  EXPECT_EQ(V(b, 31, 21), 255);
  EXPECT_LT(V(b, 4, 3), 255);  // on the top-left arc
  EXPECT_EQ(V(b, 17, 12), 255);
  // Radius 1 or less: the rectangle outline (min 5 / 4 rounds to 1; with the
  // divisor at 2 the same box gets arcs).
  TBitmap rr = White(12, 12), rect = White(12, 12);
  DrawRoundRectOutline(rr, Rect(1, 1, 6, 11), clBlack, WholeImageRect);
  DrawRectOutline(rect, Rect(1, 1, 6, 11), clBlack, WholeImageRect);
  EXPECT_TRUE(Same(rr, rect));
  Polygon24Settings().RoundRectDivisor = 2;
  rr = White(12, 12);
  DrawRoundRectOutline(rr, Rect(1, 1, 6, 11), clBlack, WholeImageRect);
  EXPECT_FALSE(Same(rr, rect));
}

TEST_F(OutlineTest, BezierOutlineSegments) {
  const TFloatPointArray four = {{2, 20}, {10, 2}, {30, 2}, {38, 20}};
  TBitmap b4 = White(42, 24);
  DrawBezierOutline(b4, four, clBlack, WholeImageRect);
  ExpectOnCurve(b4, [&](double t) { return BezierPoint(four[0], four[1], four[2], four[3], t); }, 32, 2.2);
  // Trailing points after the last whole segment are ignored.
  for (const size_t extra : {1u, 2u}) {
    TFloatPointArray more = four;
    for (size_t i = 0; i < extra; ++i) more.push_back({5.0 + double(i), 5});
    TBitmap b = White(42, 24);
    DrawBezierOutline(b, more, clBlack, WholeImageRect);
    EXPECT_TRUE(Same(b, b4)) << extra;
  }
  // Fewer than four points: nothing.
  for (const size_t n : {0u, 1u, 2u, 3u}) {
    TBitmap b = White(42, 24);
    DrawBezierOutline(b, std::span<const TFloatPoint>(four.data(), n), clBlack, WholeImageRect);
    EXPECT_TRUE(Blank(b)) << n;
  }
  // Seven points: two segments joined at the fourth point.
  const TFloatPointArray seven = {{2, 20}, {10, 2}, {30, 2}, {38, 20}, {38, 22}, {20, 23}, {4, 22}};
  TBitmap b7 = White(42, 24);
  DrawBezierOutline(b7, seven, clBlack, WholeImageRect);
  for (const TPoint p : Touched(b4))
    if (std::hypot(p.X - 38, p.Y - 20) > 3) {
      EXPECT_EQ(V(b7, p.X, p.Y), V(b4, p.X, p.Y)) << p.X << "," << p.Y;
    }
  EXPECT_LT(V(b7, 20, 22), 255);
}

}  // namespace
