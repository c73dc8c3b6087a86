#include "pixel/Polygon24.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "PpmIo.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr double kPi = std::numbers::pi;

TBitmap Filled(int w, int h, TColor c) {
  TBitmap b;
  NewBitmap24(b, w, h, c);
  return b;
}
uint8_t V(const TBitmap& b, int x, int y) { return b.ScanLine(y)[3 * x]; }
bool Same(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.ScanLine(y), b.ScanLine(y), size_t(a.Width()) * 3) != 0) return false;
  return true;
}
// What a black blend of Percent makes of a white pixel.
uint8_t OnWhite(int percent) { return uint8_t(255 + percent * (0 - 255) / 100); }

// Rows of the bitmap as text: '#' black, '.' white, '+' anything between.
std::vector<std::string> Picture(const TBitmap& b) {
  std::vector<std::string> rows;
  for (int y = 0; y < b.Height(); ++y) {
    std::string r;
    for (int x = 0; x < b.Width(); ++x) r += V(b, x, y) == 0 ? '#' : V(b, x, y) == 255 ? '.' : '+';
    rows.push_back(r);
  }
  return rows;
}

TFloatPointArray Pts(std::initializer_list<std::pair<double, double>> l) {
  TFloatPointArray a;
  for (auto [x, y] : l) a.push_back({x, y});
  return a;
}

void Fill(TBitmap& b, const TFloatPointArray& p, bool aa = true, bool winding = false) {
  FillPolygon(b, p, clBlack, winding, aa, 100, WholeImageRect);
}

class Polygon24Test : public ::testing::Test {
 protected:
  void SetUp() override { ResetPolygon24Settings(); }
  void TearDown() override { ResetPolygon24Settings(); }
};

// --- Filling ---------------------------------------------------------------

TEST_F(Polygon24Test, IntegerRectangleFillsExactlyItsPixels) {
  // The corners name the corner pixels (3..8 x 2..6 for the first): every
  // pixel at 100 %, nothing outside, with and without supersampling, in both
  // directions of travel, down to two pixels wide or high.
  const TRect rects[] = {Rect(3, 2, 9, 7), Rect(0, 0, 12, 10), Rect(4, 5, 6, 9), Rect(2, 6, 11, 8)};
  for (const bool aa : {true, false})
    for (const bool reversed : {false, true})
      for (const TRect& r : rects) {
        SCOPED_TRACE(testing::Message() << "aa " << aa << " reversed " << reversed << " rect "
                                        << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
        TPolygon24 p;
        p.Antialiased = aa;
        p.AddRect(r);
        TFloatPointArray pts = p.Points().back();
        if (reversed) std::reverse(pts.begin(), pts.end());
        TBitmap b = Filled(12, 10, clWhite);
        Fill(b, pts, aa);
        for (int y = 0; y < 10; ++y)
          for (int x = 0; x < 12; ++x) {
            const bool inside = r.Contains(Point(x, y));
            ASSERT_EQ(V(b, x, y), inside ? 0 : 255) << x << "," << y;
          }
      }
}

TEST_F(Polygon24Test, FractionalEdgesGiveTheirCoverage) {
  // A rectangle with edges between pixel boundaries: the span covers
  // [left, right + 1) and the lower edge counts one row further down, as for
  // inclusive pixel corners.
  struct TCase {
    double l, t, r, b;
    int x, y, percent;
  };
  const TCase cases[] = {
      {2.5, 2, 7.5, 8, 2, 5, 50},  {2.5, 2, 7.5, 8, 8, 5, 50},  {2.5, 2, 7.5, 8, 5, 5, 100},
      {2.25, 2, 7.25, 8, 2, 5, 75}, {2.25, 2, 7.25, 8, 8, 5, 25}, {2.75, 2, 7, 8, 2, 5, 25},
      {2, 2.5, 7, 7.5, 4, 2, 50},  {2, 2.5, 7, 7.5, 4, 8, 50},  {2, 2.25, 7, 7.25, 4, 2, 75},
      {2, 2.5, 7, 7.5, 4, 1, 0},   {2, 2.5, 7, 7.5, 4, 9, 0},   {2.5, 2, 7.5, 8, 9, 5, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.l << " " << c.t << " " << c.r << " " << c.b << " at "
                                    << c.x << "," << c.y);
    TBitmap b = Filled(12, 11, clWhite);
    Fill(b, Pts({{c.l, c.t}, {c.r, c.t}, {c.r, c.b}, {c.l, c.b}}));
    EXPECT_EQ(V(b, c.x, c.y), OnWhite(c.percent));
  }
}

TEST_F(Polygon24Test, LocalTopVertexAddsNoCoverage) {
  // The apex lies in the last sub-row of row 0: its two crossings meet at one
  // column, so row 0 stays untouched while row 1 is covered.
  TBitmap b = Filled(11, 11, clWhite);
  Fill(b, Pts({{5, 0.95}, {10, 10}, {0, 10}}));
  for (int x = 0; x < 11; ++x) EXPECT_EQ(V(b, x, 0), 255) << x;
  EXPECT_LT(V(b, 5, 1), 255);
  // The same without supersampling, apex in row 0.
  b = Filled(11, 11, clWhite);
  Fill(b, Pts({{5, 0}, {10, 10}, {0, 10}}), false);
  for (int x = 0; x < 11; ++x) EXPECT_EQ(V(b, x, 0), 255) << x;
  EXPECT_EQ(V(b, 5, 1), 0);
  // A flat top in that sub-row covers its own columns there, one sub-row of
  // twelve: 8 %.
  b = Filled(11, 11, clWhite);
  Fill(b, Pts({{3, 0.95}, {7, 0.95}, {10, 10}, {0, 10}}));
  for (int x = 0; x < 11; ++x) EXPECT_EQ(V(b, x, 0), x >= 3 && x <= 7 ? OnWhite(8) : 255) << x;
}

TEST_F(Polygon24Test, HorizontalBoundaryEdgesAreCovered) {
  // A notch cut into the top: the tops of both prongs and the bottom are
  // covered, the notch stays open down to its floor at row 5. (Supersampled,
  // the floor lies below the centroid and so counts in the last sub-row of
  // row 5: one twelfth there.)
  for (const bool aa : {false, true}) {
    SCOPED_TRACE(aa);
    TBitmap b = Filled(12, 12, clWhite);
    Fill(b, Pts({{0, 0}, {3, 0}, {3, 5}, {6, 5}, {6, 0}, {9, 0}, {9, 9}, {0, 9}}), aa);
    const std::vector<std::string> expected = {
        "####..####..", "####..####..", "####..####..", "####..####..", "####..####..",
        aa ? "####++####.." : "##########..", "##########..", "##########..", "##########..",
        "##########..", "............", "............"};
    EXPECT_EQ(Picture(b), expected);
    if (aa) {
      EXPECT_EQ(V(b, 4, 5), OnWhite(8));
    }
  }
  // Without supersampling a 2-pixel thick line reaches one pixel to each
  // side whether it runs across or down.
  TBitmap across = Filled(12, 12, clWhite), down = Filled(12, 12, clWhite);
  Fill(across, Pts({{1, 4}, {9, 4}, {9, 6}, {1, 6}}), false);
  Fill(down, Pts({{4, 1}, {6, 1}, {6, 9}, {4, 9}}), false);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(V(across, x, y), V(down, y, x)) << x << "," << y;
  EXPECT_EQ(V(across, 5, 4), 0);
  EXPECT_EQ(V(across, 5, 6), 0);
}

TEST_F(Polygon24Test, WithoutAntialiasingTheFirstRowIsRoundY0) {
  // Round(Y0) with halves to even: 2.5 -> 2, 3.5 -> 4; the antialiased fill
  // starts at Trunc(Y0) with the rows above the edge left out.
  struct TCase {
    double top, bottom;
    int first, last;
  };
  for (const TCase& c : {TCase{2.5, 6.5, 2, 6}, TCase{3.5, 7.5, 4, 8}, TCase{2.4, 6.6, 2, 7}}) {
    SCOPED_TRACE(c.top);
    TBitmap b = Filled(8, 11, clWhite);
    Fill(b, Pts({{1, c.top}, {5, c.top}, {5, c.bottom}, {1, c.bottom}}), false);
    for (int y = 0; y < 11; ++y) EXPECT_EQ(V(b, 3, y), y >= c.first && y <= c.last ? 0 : 255) << y;
  }
  TBitmap b = Filled(8, 11, clWhite);
  Fill(b, Pts({{1, 3.5}, {5, 3.5}, {5, 7}, {1, 7}}), true);
  EXPECT_EQ(V(b, 3, 2), 255);
  EXPECT_EQ(V(b, 3, 3), OnWhite(50));
}

TEST_F(Polygon24Test, FillRules) {
  // Two squares overlapping in 6..9 x 6..9, each traversed either way
  // (clockwise on the screen, or reversed), and a ring of two nested squares.
  const TFloatPointArray a = Pts({{2, 2}, {9, 2}, {9, 9}, {2, 9}});
  const TFloatPointArray aReversed = Pts({{2, 2}, {2, 9}, {9, 9}, {9, 2}});
  const TFloatPointArray same = Pts({{6, 6}, {13, 6}, {13, 13}, {6, 13}});
  const TFloatPointArray reversed = Pts({{6, 6}, {6, 13}, {13, 13}, {13, 6}});
  struct TCase {
    const TFloatPointArray* first;
    const TFloatPointArray* second;
    bool winding;
    bool overlapFilled;
  };
  for (const TCase& c : {TCase{&a, &same, false, false}, TCase{&a, &same, true, true},
                         TCase{&a, &reversed, false, false}, TCase{&a, &reversed, true, false},
                         TCase{&aReversed, &reversed, true, true}, TCase{&aReversed, &same, true, false}}) {
    SCOPED_TRACE(testing::Message() << "winding " << c.winding << " reversed " << (c.first == &aReversed)
                                    << (c.second == &reversed));
    TBitmap b = Filled(16, 16, clWhite);
    FillPolyPolygon(b, {*c.first, *c.second}, clBlack, c.winding, true, 100, WholeImageRect);
    EXPECT_EQ(V(b, 4, 4), 0);
    EXPECT_EQ(V(b, 11, 11), 0);
    EXPECT_EQ(V(b, 7, 7), c.overlapFilled ? 0 : 255);
    EXPECT_EQ(V(b, 4, 11), 255);
  }
  TPolygon24 ring;
  ring.AddRect(Rect(1, 1, 15, 15));
  ring.AddRect(Rect(5, 5, 11, 11));
  TBitmap b = Filled(16, 16, clWhite);
  ring.Fill(b, clBlack);
  EXPECT_EQ(V(b, 2, 2), 0);
  EXPECT_EQ(V(b, 7, 7), 255);  // the hole's interior
  EXPECT_EQ(V(b, 5, 7), 0);    // its boundary pixels belong to the ring
}

TEST_F(Polygon24Test, DegenerateInputDrawsNothing) {
  const TBitmap white = Filled(10, 10, clWhite);
  const TFloatPointArray square = Pts({{2, 2}, {7, 2}, {7, 7}, {2, 7}});
  auto untouched = [&](auto draw) {
    TBitmap b = white;
    draw(b);
    return Same(b, white);
  };
  EXPECT_TRUE(untouched([&](TBitmap& b) { FillPolygon(b, square, clBlack, false, true, 0, WholeImageRect); }));
  EXPECT_TRUE(untouched([&](TBitmap& b) { FillPolygon(b, square, clBlack, false, true, -5, WholeImageRect); }));
  EXPECT_TRUE(untouched([&](TBitmap& b) { Fill(b, Pts({{2, 2}, {7, 7}})); }));
  EXPECT_TRUE(untouched([&](TBitmap& b) { Fill(b, Pts({{0, 3}, {9, 3}, {5, 3}})); }));       // one sub-row
  EXPECT_TRUE(untouched([&](TBitmap& b) { Fill(b, Pts({{0, 3}, {9, 3}, {5, 3}}), false); }));
  EXPECT_TRUE(untouched([&](TBitmap& b) { Fill(b, Pts({{20, 2}, {27, 2}, {27, 7}})); }));    // outside
  EXPECT_TRUE(untouched([&](TBitmap& b) {
    FillPolygon(b, square, clBlack, false, true, 100, Rect(8, 0, 10, 10));  // outside the clip
  }));
  EXPECT_TRUE(untouched([&](TBitmap& b) { FillPolyPolygon(b, {}, clBlack, false, true, 100, WholeImageRect); }));
  EXPECT_TRUE(untouched([&](TBitmap& b) { FillPolyPolygon(b, {{}, {}}, clBlack, false, true, 100, WholeImageRect); }));
  EXPECT_TRUE(untouched([&](TBitmap& b) {
    TPolygon24 p;
    p.AddPoints(square);
    p.Fill(b, clNone);
    p.DrawEdges(b, clNone);
  }));
  TBitmap eight(10, 10, TPixelFormat::pf8bit);
  const TBitmap eightBefore = eight;
  Fill(eight, square);
  EXPECT_EQ(std::memcmp(eight.Bits(), eightBefore.Bits(), size_t(eight.ImageSize())), 0);
}

TEST_F(Polygon24Test, ClipRectLimitsTheFill) {
  TBitmap b = Filled(10, 10, clWhite);
  FillPolygon(b, Pts({{0, 0}, {9, 0}, {9, 9}, {0, 9}}), clBlack, false, true, 100, Rect(7, 3, 2, 6));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(V(b, x, y), x >= 2 && x < 7 && y >= 3 && y < 6 ? 0 : 255) << x << "," << y;
}

TEST_F(Polygon24Test, OpacityAndColour) {
  TBitmap b = Filled(6, 6, clWhite);
  FillPolygon(b, Pts({{1, 1}, {4, 1}, {4, 4}, {1, 4}}), RGB(0, 100, 200), false, true, 50, WholeImageRect);
  const uint8_t* p = b.ScanLine(2) + 3 * 2;
  EXPECT_EQ(p[0], 255 + 50 * (200 - 255) / 100);  // blue
  EXPECT_EQ(p[1], 255 + 50 * (100 - 255) / 100);
  EXPECT_EQ(p[2], 255 + 50 * (0 - 255) / 100);
  EXPECT_EQ(V(b, 0, 0), 255);
}

TEST_F(Polygon24Test, NonFiniteAndFarCoordinates) {
  // A NaN or infinite vertex is left out.
  TBitmap expected = Filled(12, 12, clWhite), b = expected;
  Fill(expected, Pts({{2, 2}, {9, 3}, {8, 9}, {3, 8}}));
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  Fill(b, Pts({{2, 2}, {9, 3}, {nan, 5}, {8, 9}, {inf, -inf}, {3, 8}}));
  EXPECT_TRUE(Same(b, expected));
  // Vertices a long way off: the visible part is right and nothing is spent
  // on the rows and columns outside.
  for (const bool aa : {true, false}) {
    b = Filled(12, 12, clWhite);
    Fill(b, Pts({{-1e15, -1e15}, {1e15, -1e15}, {0, 1e300}}), aa);
    EXPECT_EQ(Picture(b), std::vector<std::string>(12, std::string(12, '#')));
    b = Filled(12, 12, clWhite);
    Fill(b, Pts({{5, -1e12}, {8, -1e12}, {8, 1e12}, {5, 1e12}}), aa);
    EXPECT_EQ(Picture(b), std::vector<std::string>(12, ".....####..."));
  }
}

TEST_F(Polygon24Test, BandsDoNotChangeTheResult) {
  // A star large enough to be split into row bands, against the same fill
  // run whole inside one band (nested calls run inline).
  TFloatPointArray star;
  for (int k = 0; k < 40; ++k) {
    const double r = k % 2 ? 70 : 190, a = 2 * kPi * k / 40 + 0.1;
    star.push_back({160 + r * std::cos(a), 200 + r * std::sin(a) * 1.02});
  }
  for (const bool winding : {false, true}) {
    TBitmap banded = Filled(320, 400, clWhite), whole = banded;
    FillPolygon(banded, star, clBlack, winding, true, 70, WholeImageRect);
    TThreadPool pool(2);
    pool.ParallelRows(0, 2, 1, [&](int y0, int) {
      if (y0 == 0) FillPolygon(whole, star, clBlack, winding, true, 70, WholeImageRect);
    });
    EXPECT_TRUE(Same(banded, whole)) << winding;
  }
}

// --- The coverage model against geometry -----------------------------------
//
// The fill covers, per sub-row sampled at its top, the span from the left
// crossing to one pixel past the right one, with vertices on the 1/12 grid
// and those at or below the centroid moved to the bottom of their pixel row.
// For a convex polygon that is the convex hull of the moved polygon and its
// copy one pixel to the right.

TFloatPointArray Hull(TFloatPointArray p) {
  std::sort(p.begin(), p.end(), [](TFloatPoint a, TFloatPoint b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); });
  auto cross = [](TFloatPoint o, TFloatPoint a, TFloatPoint b) {
    return (a.X - o.X) * (b.Y - o.Y) - (a.Y - o.Y) * (b.X - o.X);
  };
  TFloatPointArray h(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  h.resize(k - 1);
  return h;
}

double Area(const TFloatPointArray& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const TFloatPoint u = p[i], v = p[(i + 1) % p.size()];
    a += u.X * v.Y - v.X * u.Y;
  }
  return std::fabs(a) / 2;
}

double Perimeter(const TFloatPointArray& p) {
  double s = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const TFloatPoint u = p[i], v = p[(i + 1) % p.size()];
    s += std::hypot(v.X - u.X, v.Y - u.Y);
  }
  return s;
}

// The covered shape of a convex polygon lying inside the bitmap.
TFloatPointArray CoveredShape(const TFloatPointArray& p) {
  const double cy = FloatPointsCentroid(p).Y;
  const double shift = 1.0 / 24;  // sampled at the top of each sub-row
  TFloatPointArray both;
  for (const TFloatPoint& q : p) {
    const double x = double(Round(12 * q.X)) / 12;
    const double y = (double(Round(12 * q.Y)) + (q.Y >= cy ? 11 : 0)) / 12 + shift;
    both.push_back({x, y});
    both.push_back({x + 1, y});
  }
  return Hull(both);
}

TFloatPointArray RandomConvex(std::mt19937& rng, double cx, double cy, double rMax) {
  std::uniform_real_distribution<double> u(0, 1);
  const int n = 3 + int(rng() % 10);
  std::vector<double> angles(static_cast<size_t>(n));
  for (double& a : angles) a = 2 * kPi * u(rng);
  std::sort(angles.begin(), angles.end());
  const double rx = 3 + (rMax - 3) * u(rng), ry = 3 + (rMax - 3) * u(rng);
  TFloatPointArray p;
  for (double a : angles) p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  return p;
}

TEST_F(Polygon24Test, CoverageSumMatchesTheArea) {
  // Sum of coverage = area of the covered shape within one perimeter x 1/12.
  std::mt19937 rng(2024);
  for (int i = 0; i < 40; ++i) {
    const TFloatPointArray p = RandomConvex(rng, 30.3, 29.7, 20);
    TBitmap b = Filled(60, 60, clBlack);
    FillPolygon(b, p, clWhite, i % 2 == 1, true, 100, WholeImageRect);
    double sum = 0;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 60; ++x) sum += V(b, x, y) / 255.0;
    const TFloatPointArray shape = CoveredShape(p);
    EXPECT_NEAR(sum, Area(shape), Perimeter(shape) / 12) << "polygon " << i << " of " << p.size();
  }
}

bool HaveCairo() {
  return std::system("/usr/bin/python3 -c 'import cairo' >/dev/null 2>&1") == 0;
}

constexpr const char* kCairoScript = R"(import sys, cairo
out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
c = [float(v) for v in sys.argv[4:]]
s = cairo.ImageSurface(cairo.FORMAT_RGB24, w, h)
g = cairo.Context(s)
g.set_source_rgb(1, 1, 1)
g.paint()
g.set_source_rgb(0, 0, 0)
g.set_antialias(cairo.ANTIALIAS_GRAY)
g.move_to(c[0], c[1])
for i in range(2, len(c), 2):
    g.line_to(c[i], c[i + 1])
g.close_path()
g.fill()
s.flush()
d, stride = bytes(s.get_data()), s.get_stride()
rows = bytearray()
for y in range(h):
    for x in range(w):
        p = y * stride + 4 * x
        rows += bytes((d[p + 2], d[p + 1], d[p]))
open(out, 'wb').write(b'P6\n%d %d\n255\n' % (w, h) + bytes(rows))
)";

TEST_F(Polygon24Test, CairoCrossCheck) {
  if (!HaveCairo()) GTEST_SKIP() << "pycairo for /usr/bin/python3 is not installed (python3-cairo)";
  const auto dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "polygon";
  std::filesystem::create_directories(dir);
  const auto script = dir / "fill.py";
  std::ofstream(script) << kCairoScript;
  TPolygon24 ellipse;
  ellipse.AddEllipse(Rect(5, 7, 38, 30));
  std::mt19937 rng(99);
  const std::vector<TFloatPointArray> polygons = {
      Pts({{4.3, 3.7}, {36.1, 12.2}, {14.6, 33.9}}),
      Pts({{10.2, 2.4}, {30.7, 4.1}, {38.3, 17.6}, {29.2, 35.3}, {8.9, 33.1}, {2.6, 16.4}}),
      Pts({{3.1, 20.05}, {37.9, 17.4}, {36.2, 22.7}}),
      ellipse.Points().back(),
      RandomConvex(rng, 20.4, 19.6, 17),
      RandomConvex(rng, 19.8, 20.3, 17)};
  int index = 0;
  for (const TFloatPointArray& p : polygons) {
    SCOPED_TRACE(index);
    const auto out = dir / ("cairo-" + std::to_string(index++) + ".ppm");
    std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + out.string() + "' 42 40";
    char buf[64];
    for (const TFloatPoint& q : CoveredShape(p)) {
      std::snprintf(buf, sizeof buf, " %.17g %.17g", q.X, q.Y);
      cmd += buf;
    }
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    TBitmap expected;
    ASSERT_TRUE(ReadPpm(out, expected));
    TBitmap b = Filled(42, 40, clWhite);
    Fill(b, p);
    int edgePixels = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 42; ++x) {
        const int e = V(expected, x, y), g = V(b, x, y);
        bool deep = e == 0 || e == 255;
        for (int dy = -1; dy <= 1 && deep; ++dy)
          for (int dx = -1; dx <= 1 && deep; ++dx) {
            const int xx = std::clamp(x + dx, 0, 41), yy = std::clamp(y + dy, 0, 39);
            deep = V(expected, xx, yy) == e;
          }
        if (deep) {
          ASSERT_EQ(g, e) << "inside or outside pixel " << x << "," << y;
        } else {
          ++edgePixels;
          ASSERT_NEAR(g, e, 26) << "edge pixel " << x << "," << y;
        }
      }
    EXPECT_GT(edgePixels, 20);
  }
}

// --- Shapes and contours ---------------------------------------------------

TEST_F(Polygon24Test, ContourInvariants) {
  TPolygon24 p;
  ASSERT_EQ(p.Points().size(), 1u);
  p.NewLine();  // the last contour is empty: no new one
  EXPECT_EQ(p.Points().size(), 1u);
  p.Add({1, 2});
  const TPoint ints[] = {{3, 4}, {5, 6}, {7, 8}};
  p.AddIntPoints(ints, 2);
  p.AddPointsCount(Pts({{9, 9}, {10, 10}}), 5);  // at most all of them
  EXPECT_EQ(p.Points()[0], Pts({{1, 2}, {3, 4}, {5, 6}, {9, 9}, {10, 10}}));
  p.BuildNormals();
  EXPECT_FALSE(p.Normals().empty());
  p.NewLine();
  EXPECT_TRUE(p.Normals().empty());
  EXPECT_EQ(p.Points().size(), 2u);
  p.Clear();
  EXPECT_EQ(p.Points().size(), 1u);
  EXPECT_TRUE(p.Points()[0].empty());
}

TEST_F(Polygon24Test, ShapeBuilders) {
  struct TCase {
    const char* name;
    void (*build)(TPolygon24&);
    int points;  // of the last contour; -1: more than 4
  };
  const TCase cases[] = {
      {"rect", [](TPolygon24& p) { p.AddRect(Rect(1, 2, 5, 9)); }, 4},
      {"ellipse 2 wide", [](TPolygon24& p) { p.AddEllipse(Rect(0, 0, 2, 10)); }, 4},
      {"ellipse 2 high", [](TPolygon24& p) { p.AddEllipse(Rect(0, 0, 10, 2)); }, 4},
      {"ellipse 5 x 5", [](TPolygon24& p) { p.AddEllipse(Rect(0, 0, 5, 5)); }, -1},
      {"round rect min 5 (r = 1)", [](TPolygon24& p) { p.AddRoundRect(Rect(0, 0, 5, 30)); }, 4},
      {"round rect min 6 (r = 1.5 -> 2)", [](TPolygon24& p) { p.AddRoundRect(Rect(0, 0, 30, 6)); }, -1},
      {"arc radius 1", [](TPolygon24& p) { p.AddArc(4, 5, 1, 0, kPi); }, 1},
      {"bezier 1 point", [](TPolygon24& p) { p.AddBezier(Pts({{3, 4}})); }, 1},
      {"bezier 2 points", [](TPolygon24& p) { p.AddBezier(Pts({{0, 0}, {9, 9}})); }, 0},
      {"bezier 3 points", [](TPolygon24& p) { p.AddBezier(Pts({{0, 0}, {9, 9}, {0, 9}})); }, 0},
      {"bezier 5 points", [](TPolygon24& p) { p.AddBezier(Pts({{0, 0}, {9, 9}, {0, 9}, {5, 5}, {1, 1}})); }, 0},
      {"bezier 6 points", [](TPolygon24& p) { p.AddBezier(Pts({{0, 0}, {9, 9}, {0, 9}, {5, 5}, {1, 1}, {2, 2}})); }, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPolygon24 p;
    c.build(p);
    const TFloatPointArray& last = p.Points().back();
    if (c.points < 0) EXPECT_GT(last.size(), 4u);
    else EXPECT_EQ(last.size(), size_t(c.points));
  }
  TPolygon24 r;
  r.AddRect(Rect(1, 2, 5, 9));
  EXPECT_EQ(r.Points().back(), Pts({{1, 2}, {4, 2}, {4, 8}, {1, 8}}));
  TPolygon24 small;
  small.AddRoundRect(Rect(1, 2, 6, 20));  // min 5: r = Round(1.25) = 1
  EXPECT_EQ(small.Points().back(), Pts({{1, 2}, {5, 2}, {5, 19}, {1, 19}}));
  TPolygon24 arc;
  arc.AddArc(4, 5, 1, 0, kPi);
  EXPECT_EQ(arc.Points().back(), Pts({{4, 5}}));
}

TEST_F(Polygon24Test, EllipseArcAndBezierPoints) {
  // Ellipse: N = Trunc(max radius + 4) rounded up to even, counter-clockwise
  // on screen from the rightmost point, points closer than the min step
  // dropped.
  TPolygon24 e;
  e.AddEllipse(Rect(0, 0, 21, 11));  // centre (10, 5), radii 10 and 5: N = 14
  const TFloatPointArray& pe = e.Points().back();
  ASSERT_EQ(pe.size(), 14u);
  EXPECT_EQ(pe[0], (TFloatPoint{20, 5}));
  EXPECT_NEAR(pe[1].X, 10 + 10 * std::cos(2 * kPi / 14), 1e-12);
  EXPECT_LT(pe[1].Y, 5);  // upward on the screen first
  for (const TFloatPoint& q : pe) EXPECT_NEAR(std::pow((q.X - 10) / 10, 2) + std::pow((q.Y - 5) / 5, 2), 1, 1e-9);
  // A larger min step thins the points out.
  Polygon24Settings().PolygonMinStep = 4;
  TPolygon24 coarse;
  coarse.AddEllipse(Rect(0, 0, 21, 11));
  EXPECT_LT(coarse.Points().back().size(), pe.size());
  ResetPolygon24Settings();

  // Arc: radius 6 gives N = 10 steps per turn; a quarter turn appends the
  // start, Count - 1 = 1 intermediate point and the end.
  TPolygon24 a;
  a.AddArc(10, 10, 6, 0, kPi / 2);
  const TFloatPointArray& pa = a.Points().back();
  ASSERT_EQ(pa.size(), 3u);
  EXPECT_EQ(pa[0], (TFloatPoint{16, 10}));
  EXPECT_NEAR(pa[1].X, 10 + 6 * std::cos(2 * kPi / 10), 1e-12);
  EXPECT_NEAR(pa[2].X, 10, 1e-12);
  EXPECT_NEAR(pa[2].Y, 4, 1e-12);

  // Bezier: steps = (sum of the three leg lengths) div 8; a straight cubic
  // with legs 10, 20 and 10 takes 5 steps and ends on its last point.
  TPolygon24 b;
  b.AddBezier(Pts({{0, 0}, {10, 0}, {30, 0}, {40, 0}}));
  const TFloatPointArray& pb = b.Points().back();
  ASSERT_EQ(pb.size(), 6u);
  EXPECT_EQ(pb.front(), (TFloatPoint{0, 0}));
  EXPECT_EQ(pb.back(), (TFloatPoint{40, 0}));
  const TFloatPoint mid = BezierPoint({0, 0}, {10, 0}, {30, 0}, {40, 0}, 0.5);
  EXPECT_DOUBLE_EQ(mid.X, 20);
}

TEST_F(Polygon24Test, CurvesFromFarCoordinatesStayBounded) {
  // Sizes a hostile file can give: every curve stops at MaxCurvePoints
  // points instead of asking for gigabytes.
  TPolygon24 e;
  e.AddEllipse(Rect(-2000000000, -2000000000, 2000000000, 2000000000));
  EXPECT_LE(int64_t(e.Points().back().size()), MaxCurvePoints);
  EXPECT_GT(int64_t(e.Points().back().size()), MaxCurvePoints / 2);
  TPolygon24 b;
  b.AddBezier(Pts({{-1e12, 0}, {0, 1e12}, {1e12, 0}, {0, -1e12}}));
  EXPECT_LE(int64_t(b.Points().back().size()), MaxCurvePoints + 1);
  TPolygon24 a;
  a.AddArc(0, 0, 2000000000, 0, 1e9);
  EXPECT_LE(int64_t(a.Points().back().size()), MaxCurvePoints + 1);
}

TEST_F(Polygon24Test, RoundRectFollowsTheDivisor) {
  // min 12: divisor 4 (the start value) -> r = 3, divisor 2 -> r = 6; each
  // arc starts on its side, r from the corner.
  EXPECT_EQ(Polygon24Settings().RoundRectDivisor, 4);
  for (const int divisor : {4, 3, 2}) {
    Polygon24Settings().RoundRectDivisor = divisor;
    const int r = RoundToInt(12.0 / divisor);
    TPolygon24 p;
    p.AddRoundRect(Rect(0, 0, 20, 12));
    const TFloatPointArray& q = p.Points().back();
    ASSERT_FALSE(q.empty());
    EXPECT_NEAR(q.front().X, r, 1e-9) << divisor;  // top of the first arc: (Left + r, Top)
    EXPECT_NEAR(q.front().Y, 0, 1e-9) << divisor;
  }
}

TEST_F(Polygon24Test, BoundsAndCentroid) {
  double a, b, c, d;
  FloatPointsBounds({}, a, b, c, d);
  EXPECT_EQ(a, 9999999.0);
  EXPECT_EQ(d, -9999999.0);
  PolyPointsBounds({Pts({{1, 5}}), {}, Pts({{-2, 7}, {4, 3}})}, a, b, c, d);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 4);
  EXPECT_EQ(d, 7);
  EXPECT_EQ(FloatPointsCentroid({}), (TFloatPoint{0, 0}));
  EXPECT_EQ(FloatPointsCentroid(Pts({{0, 0}, {4, 2}})), (TFloatPoint{2, 1}));
}

TEST_F(Polygon24Test, Normals) {
  TPolygon24 p;
  p.Closed = false;
  p.AddPoints(Pts({{0, 0}, {0, 0}, {4, 0}, {4, 3}}));
  p.NewLine();
  p.Add({7, 7});  // one point: a zero normal
  p.BuildNormals();
  const TPolyPoints& n = p.Normals();
  ASSERT_EQ(n.size(), 2u);
  // Going right the left-hand normal points up on the screen; the repeated
  // first point takes the first real normal, the open end repeats its
  // predecessor's.
  EXPECT_EQ(n[0], Pts({{0, -1}, {0, -1}, {1, 0}, {1, 0}}));
  EXPECT_EQ(n[1], Pts({{0, 0}}));
  p.Closed = true;
  p.Add({8, 8});  // any change empties the cache
  EXPECT_TRUE(p.Normals().empty());
}

TEST_F(Polygon24Test, GrowMitersAndBevels) {
  TPolygon24 sq;
  sq.AddRect(Rect(10, 10, 21, 21));  // corners (10,10) .. (20,20), clockwise on screen
  sq.NewLine();                      // an empty contour, kept by a copy
  const TPolygon24 copy = sq.Grow(0, 0.5);
  EXPECT_EQ(copy.Points(), sq.Points());
  // Right angles: u = Delta = Limit at sharpness 0 -> two bevel points per
  // corner; any sharpness above 0 mitres them.
  const TPolygon24 bevel = sq.Grow(2, 0);
  ASSERT_EQ(bevel.Points().size(), 1u);
  EXPECT_EQ(bevel.Points()[0].size(), 8u);
  const TPolygon24 miter = sq.Grow(2, 0.5);
  ASSERT_EQ(miter.Points().size(), 1u);
  EXPECT_EQ(miter.Points()[0], Pts({{8, 8}, {22, 8}, {22, 22}, {8, 22}}));
  // Sharpness is clamped into [0, 0.99].
  EXPECT_EQ(sq.Grow(2, 5).Points(), sq.Grow(2, 0.99).Points());
  EXPECT_EQ(sq.Grow(2, -1).Points(), sq.Grow(2, 0).Points());
  // A shrinking Delta on a spike whose normals are opposite: no NaN point.
  TPolygon24 spike;
  spike.AddPoints(Pts({{0, 0}, {10, 0}, {0, 0.0}}));
  const TPolygon24 shrunk = spike.Grow(-1, 0.5);
  ASSERT_EQ(shrunk.Points().size(), 1u);
  for (const TFloatPoint& q : shrunk.Points()[0]) EXPECT_TRUE(std::isfinite(q.X) && std::isfinite(q.Y));
  // The result keeps the flags, not the clip or opacities.
  sq.Antialiased = false;
  sq.Winding = true;
  sq.FillOpacity = 40;
  sq.ClipRect = Rect(0, 0, 5, 5);
  const TPolygon24 g = sq.Grow(1, 0);
  EXPECT_FALSE(g.Antialiased);
  EXPECT_TRUE(g.Winding);
  EXPECT_EQ(g.FillOpacity, 100);
  EXPECT_EQ(g.ClipRect, WholeImageRect);
}

TEST_F(Polygon24Test, OutlineAndStroke) {
  TPolygon24 p;
  p.AddPoints(Pts({{0, 0}, {5, 0}, {5, 5}}));
  p.EdgeOpacity = 60;
  p.ClipRect = Rect(1, 1, 50, 50);
  const TPolygon24 closed = p.Outline();
  EXPECT_EQ(closed.Points(), (TPolyPoints{Pts({{0, 0}, {5, 0}, {5, 5}}), Pts({{5, 5}, {5, 0}, {0, 0}})}));
  EXPECT_EQ(closed.FillOpacity, 60);
  EXPECT_EQ(closed.ClipRect, p.ClipRect);
  p.Closed = false;
  EXPECT_EQ(p.Outline().Points(), (TPolyPoints{Pts({{0, 0}, {5, 0}, {5, 5}, {5, 5}, {5, 0}, {0, 0}})}));
  // Width 0 or 1: the plain outline, winding as it was.
  for (const int w : {0, 1}) {
    const TPolygon24 s = p.StrokeOutline(w);
    EXPECT_EQ(s.Points(), p.Outline().Points());
    EXPECT_FALSE(s.Winding);
  }
  const TPolygon24 s = p.StrokeOutline(4);
  EXPECT_TRUE(s.Winding);
  EXPECT_EQ(s.FillOpacity, 60);
  EXPECT_EQ(s.ClipRect, p.ClipRect);
}

TEST_F(Polygon24Test, StrokeFillsABandAlongTheContour) {
  // A closed square stroked 4 wide: 2 pixels each side of its edges, the
  // middle left alone.
  TPolygon24 sq;
  sq.AddRect(Rect(10, 10, 31, 31));  // edges on 10 and 30
  const TPolygon24 stroke = sq.StrokeOutline(4);
  TBitmap b = Filled(41, 41, clWhite);
  stroke.Fill(b, clBlack);
  EXPECT_EQ(V(b, 20, 20), 255);
  EXPECT_EQ(V(b, 20, 14), 255);
  for (const int y : {9, 10, 11}) EXPECT_EQ(V(b, 20, y), 0) << y;
  for (const int x : {29, 30, 31}) EXPECT_EQ(V(b, x, 20), 0) << x;
  EXPECT_EQ(V(b, 20, 5), 255);
  EXPECT_EQ(V(b, 36, 20), 255);
}

TEST_F(Polygon24Test, DrawFillsThenEdges) {
  TPolygon24 p;
  p.AddRect(Rect(2, 2, 9, 9));
  p.Antialiased = false;
  TBitmap both = Filled(12, 12, clWhite);
  p.Draw(both, clRed, clBlack);
  EXPECT_EQ(both.GetPixelColor(2, 2), clRed);   // the edge over the fill
  EXPECT_EQ(both.GetPixelColor(5, 5), clBlack);
  TBitmap same = Filled(12, 12, clWhite), fillOnly = same;
  p.Draw(same, clBlack, clBlack);
  p.Fill(fillOnly, clBlack);
  EXPECT_TRUE(Same(same, fillOnly));
  TBitmap edges = Filled(12, 12, clWhite);
  p.Draw(edges, clBlack, clNone);
  EXPECT_EQ(V(edges, 2, 5), 0);
  EXPECT_EQ(V(edges, 5, 5), 255);
}

// --- Lines -----------------------------------------------------------------

std::vector<TPoint> Plotted(const TBitmap& b) {
  std::vector<TPoint> p;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      if (V(b, x, y) != 255) p.push_back(Point(x, y));
  return p;
}

TEST_F(Polygon24Test, PixelLineSteps) {
  struct TCase {
    int x1, y1, x2, y2;
    bool includeEnd;
    std::vector<TPoint> expected;  // in row order
  };
  const TCase cases[] = {
      {0, 0, 5, 2, true, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
      {0, 0, 5, 2, false, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {5, 2, 0, 0, false, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 1}}},  // not the reverse pixels
      {1, 1, 1, 1, true, {{1, 1}}},
      {1, 1, 1, 1, false, {}},
      {2, 5, 2, 2, false, {{2, 3}, {2, 4}, {2, 5}}},
      {0, 0, 2, 2, true, {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2 << " end " << c.includeEnd);
    TBitmap b = Filled(7, 7, clWhite);
    DrawPixelLine(b, c.x1, c.y1, c.x2, c.y2, clBlack, c.includeEnd, 100, WholeImageRect);
    std::vector<TPoint> expected = c.expected;
    std::sort(expected.begin(), expected.end(), [](TPoint a, TPoint b) { return a.Y < b.Y || (a.Y == b.Y && a.X < b.X); });
    EXPECT_EQ(Plotted(b), expected);
  }
}

TEST_F(Polygon24Test, ClippedLinesMatchTheFullLine) {
  // A line drawn through a narrow clip gives there exactly what the whole
  // line gives, also when its ends lie far outside the bitmap.
  const TRect clip = Rect(1500, 0, 1600, 12);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    TBitmap full = Filled(4000, 12, clWhite), part = full;
    auto draw = [&](TBitmap& b, const TRect& r) {
      if (kind == 0) DrawPixelLine(b, 0, 1, 3999, 10, clBlack, true, 60, r);
      if (kind == 1) DrawPixelLine(b, 3999, 0, 0, 11, clBlack, false, 60, r);
      if (kind == 2) DrawThinLine(b, clBlack, true, 0.3, 1.7, 3999.2, 9.4, 60, r);
    };
    draw(full, WholeImageRect);
    draw(part, clip);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 4000; ++x)
        ASSERT_EQ(V(part, x, y), clip.Contains(Point(x, y)) ? V(full, x, y) : 255) << x << "," << y;
  }
  // Ends very far away cost nothing and still draw the visible part: one
  // pixel per row or column, the minor step taken half-way.
  TBitmap steep = Filled(4000, 12, clWhite);
  DrawPixelLine(steep, 1550, -2000000000, 1551, 2000000000, clBlack, true, 100, WholeImageRect);
  EXPECT_EQ(V(steep, 1550, 0), 0);
  for (int y = 1; y < 12; ++y) EXPECT_EQ(V(steep, 1551, y), 0) << y;
  EXPECT_EQ(Plotted(steep).size(), 12u);
  TBitmap flat = Filled(4000, 12, clWhite);
  DrawPixelLine(flat, -2000000000, 3, 2000000000, 8, clBlack, true, 100, WholeImageRect);
  EXPECT_EQ(Plotted(flat).size(), 4000u);
  TBitmap b = Filled(20, 10, clWhite);
  DrawThinLine(b, clBlack, true, -1e15, 4, 1e15, 4, 100, WholeImageRect);
  for (int x = 0; x < 20; ++x) EXPECT_LT(V(b, x, 4), 128) << x;  // points 1e15 out carry rounding
  DrawThinLine(b, clBlack, true, 0, 0, std::numeric_limits<double>::infinity(), 9, 100, WholeImageRect);
  DrawThinLine(b, clBlack, true, std::nan(""), 0, 5, 5, 100, WholeImageRect);
  EXPECT_EQ(V(b, 2, 8), 255);
}

TEST_F(Polygon24Test, ThinLineLengthThresholds) {
  // N = Round(L) - 1 without the end point, Round(L) with it (halves to
  // even): nothing below 1.5 pixels, or at 0.5 pixels or less.
  struct TCase {
    double length;
    bool includeEnd;
    bool draws;
  };
  for (const TCase& c : {TCase{1.4, false, false}, TCase{1.5, false, true}, TCase{2.5, false, true},
                         TCase{0.5, true, false}, TCase{0.51, true, true}, TCase{0, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.length << " end " << c.includeEnd);
    TBitmap b = Filled(8, 8, clWhite);
    DrawThinLine(b, clBlack, c.includeEnd, 2, 3, 2 + c.length, 3, 100, WholeImageRect);
    EXPECT_EQ(!Plotted(b).empty(), c.draws);
  }
}

TEST_F(Polygon24Test, ThinLineSplats) {
  // Points one pixel apart, each shared bilinearly between four pixels.
  TBitmap b = Filled(8, 8, clWhite);
  DrawThinLine(b, clBlack, true, 1.25, 2.5, 1.25, 3.5, 100, WholeImageRect);  // points (1.25, 2.5), (1.25, 3.5)
  EXPECT_EQ(V(b, 1, 2), OnWhite(RoundToInt(100 * 0.75 * 0.5)));
  EXPECT_EQ(V(b, 2, 2), OnWhite(RoundToInt(100 * 0.25 * 0.5)));
  EXPECT_EQ(V(b, 1, 4), OnWhite(RoundToInt(100 * 0.75 * 0.5)));
  // Row 3 gets its share from both points, one blend after the other.
  const int first = RoundToInt(100 * 0.75 * 0.5);
  EXPECT_EQ(V(b, 1, 3), uint8_t(OnWhite(first) + first * (0 - OnWhite(first)) / 100));
  // Just left of column 0 a point keeps its share of column 0.
  b = Filled(8, 8, clWhite);
  DrawThinLine(b, clBlack, true, -0.5, 2, 4.5, 2, 100, WholeImageRect);
  EXPECT_EQ(V(b, 0, 2), uint8_t(OnWhite(50) + 50 * (0 - OnWhite(50)) / 100));
  EXPECT_EQ(V(b, 1, 2), V(b, 0, 2));
}

TEST_F(Polygon24Test, DashPhaseCarriesAcrossCalls) {
  // psDash draws while the phase is below 4. A line of 3 points (phases 0,
  // 1, 2) leaves the phase at 3, so the next line draws one point, skips 4,
  // draws 4, skips 4...
  TBitmap b = Filled(40, 6, clWhite);
  DrawStyledLine(b, clBlack, 100, 0, 1, 2, 1, TPenStyle::psDash, WholeImageRect);
  EXPECT_EQ(Polygon24Settings().LineDashPhase, 3);
  DrawStyledLine(b, clBlack, 100, 0, 3, 20, 3, TPenStyle::psDash, WholeImageRect);
  std::string row;
  for (int x = 0; x <= 20; ++x) row += V(b, x, 3) == 0 ? '#' : '.';
  EXPECT_EQ(row, "#....####....####....");
  EXPECT_EQ(Polygon24Settings().LineDashPhase, (3 + 21) % 8);
  // A clip hides points but they still count.
  Polygon24Settings().LineDashPhase = 0;
  DrawStyledLine(b, clBlack, 100, 0, 5, 20, 5, TPenStyle::psDot, Rect(10, 0, 12, 6));
  EXPECT_EQ(Polygon24Settings().LineDashPhase, 21 % 8);
  EXPECT_EQ(V(b, 10, 5), 0);
  EXPECT_EQ(V(b, 11, 5), 255);
  // A clear pen draws nothing and still advances.
  const TBitmap before = b;
  DrawStyledLine(b, clBlack, 100, 0, 0, 5, 0, TPenStyle::psClear, WholeImageRect);
  EXPECT_TRUE(Same(b, before));
  EXPECT_EQ(Polygon24Settings().LineDashPhase, (21 + 6) % 8);
}

TEST_F(Polygon24Test, PolylineDrawsEveryPixelOnce) {
  // Segments leave out their end points, so the vertices of a closed
  // outline are blended once: every touched pixel at exactly 50 %.
  for (const bool aa : {false, true}) {
    TBitmap b = Filled(12, 12, clWhite);
    DrawPolyline(b, Pts({{1, 1}, {9, 1}, {9, 9}, {1, 9}}), clBlack, true, aa, 50, WholeImageRect);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool onEdge = (x == 1 || x == 9 || y == 1 || y == 9) && x >= 1 && x <= 9 && y >= 1 && y <= 9;
        ASSERT_EQ(V(b, x, y), onEdge ? OnWhite(50) : 255) << aa << " " << x << "," << y;
      }
  }
  TBitmap open = Filled(12, 12, clWhite);
  DrawPolyline(open, Pts({{1, 1}, {9, 1}, {9, 9}}), clBlack, false, false, 100, WholeImageRect);
  EXPECT_EQ(V(open, 9, 9), 255);  // the last end point is left out
  EXPECT_EQ(V(open, 5, 5), 255);  // no closing segment
  EXPECT_EQ(V(open, 9, 8), 0);
}

TEST_F(Polygon24Test, WindowsOfADrawingGetTheWholeDrawingsBytes) {
  // Random contours (curves, star points, fractional vertices, some beyond
  // the picture) filled and outlined over the whole picture, then drawn a
  // window at a time into a small bitmap standing at the window's corner:
  // the window's bytes must be the whole drawing's, and nothing else of the
  // small bitmap is touched. Windows touch every side, and some lie just
  // right of or below the shape, where only the pixel past its last
  // crossing or an outline's splat reaches.
  std::mt19937 rng(60);
  std::uniform_real_distribution<double> u(0, 1);
  constexpr int W = 300, H = 220;
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    TPolygon24 p;
    const double cx = -40 + 380 * u(rng), cy = -30 + 280 * u(rng);
    const double rx = 3 + 160 * u(rng), ry = 3 + 120 * u(rng);
    const int n = 3 + int(rng() % 60);
    for (int k = 0; k < n; ++k) {
      const double a = 2 * kPi * k / n, r = round % 3 == 0 && k % 2 ? 0.45 : 1;
      p.Add({cx + r * rx * std::cos(a), cy + r * ry * std::sin(a)});
    }
    if (round % 2) p.AddEllipse(Rect(150, 20, 291, 201));
    if (round % 4 == 2) p.AddPoints(Pts({{10.5, 200.25}, {1e9, 210.75}, {-5, 180}}));
    p.Winding = round % 4 == 1;
    p.Antialiased = round % 5 != 4;
    p.Closed = round % 7 != 3;
    p.FillOpacity = 80;
    p.EdgeOpacity = 70;
    if (round == 5) p.ClipRect = Rect(40, 30, 250, 190);
    const TColor fill = round == 6 ? clNone : clBlack, edge = round == 8 ? clNone : clGray;
    TBitmap whole = Filled(W, H, clWhite);
    p.Fill(whole, fill);
    p.DrawEdges(whole, edge);
    const TPolygonWindows windows(p, fill, edge, W, H);
    for (int w = 0; w < 40; ++w) {
      const int left = int(rng() % W) - 2, top = int(rng() % H) - 2;
      const TRect window{left, top, left + 1 + int(rng() % 70), top + 1 + int(rng() % 70)};
      const TPoint origin{left - 3, top - 1};
      TBitmap part = Filled(window.Width() + 5, window.Height() + 2, clWhite);
      windows.Draw(part, window, origin);
      for (int y = 0; y < part.Height(); ++y)
        for (int x = 0; x < part.Width(); ++x) {
          const int wx = x + origin.X, wy = y + origin.Y;
          const bool inside = window.Contains(Point(wx, wy)) && wx >= 0 && wy >= 0 && wx < W && wy < H;
          ASSERT_EQ(V(part, x, y), inside ? V(whole, wx, wy) : 255)
              << "window " << window.Left << "," << window.Top << " pixel " << wx << "," << wy;
        }
    }
  }
}

}  // namespace
