/*
 * Draws figures on small white bitmaps and checks them against text pictures or a slower
 * pixel-by-pixel restatement of the rules. White hands each test a bitmap whose canvas brush is
 * already red; the test draws through that canvas and reads the result back with Picture or
 * GetPixelColor. In the pictures '#' is the black pen, 'o' the red brush and '.' the white ground.
 * InEllipse and InRoundRect state the shape rules for the sweep over box and pen sizes, and the
 * closing tests use empty boxes and coordinates at the limits of int.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/platform/CanvasPicture.h"

namespace {

// The order of the two brush colours matters: white paints the ground, then red stays selected, so
// whatever a later figure fills stands out from pixels it never touched. Pen settings are left at
// their defaults.
TBitmap White(int w, int h) {
  TBitmap b(w, h);
  TCanvas& c = b.Canvas();
  c.Brush.Color = clWhite;
  c.FillRect(Rect(0, 0, w, h));
  c.Brush.Color = clRed;
  return b;
}

// ---------------------------------------------------------------------------
// Golden figures

TEST(CanvasFigure, RectanglesFrameInsideTheirBox) {
  TBitmap b = White(12, 10);
  // Right and bottom are exclusive once the corners are sorted: the frame covers columns 1 to 10
  // and rows 1 to 8.
  b.Canvas().Rectangle(11, 9, 1, 1);  // corners in any order
  EXPECT_EQ(Picture(b),
            "\n............"
            "\n.##########."
            "\n.#oooooooo#."
            "\n.#oooooooo#."
            "\n.#oooooooo#."
            "\n.#oooooooo#."
            "\n.#oooooooo#."
            "\n.#oooooooo#."
            "\n.##########."
            "\n............");
  TBitmap w = White(12, 10);
  // A wide pen grows inwards and never leaves the box. Of the 10 x 8 box, 3 pixels go on every
  // side, which leaves a 4 x 2 interior at columns 4 to 7, rows 4 and 5.
  w.Canvas().Pen.Width = 3;
  w.Canvas().Rectangle(1, 1, 11, 9);
  EXPECT_EQ(Picture(w),
            "\n............"
            "\n.##########."
            "\n.##########."
            "\n.##########."
            "\n.###oooo###."
            "\n.###oooo###."
            "\n.##########."
            "\n.##########."
            "\n.##########."
            "\n............");
  // No pen: the brush fills the whole box. A clear brush keeps the inside.
  TBitmap n = White(6, 4);
  n.Canvas().Pen.Style = TPenStyle::psClear;
  n.Canvas().Rectangle(1, 1, 5, 3);
  n.Canvas().Pen.Style = TPenStyle::psSolid;
  // The second rectangle surrounds the first, so the red pixels survive only if a clear brush
  // really writes nothing inside the frame.
  n.Canvas().Brush.Style = TBrushStyle::bsClear;
  n.Canvas().Rectangle(0, 0, 6, 4);
  EXPECT_EQ(Picture(n), "\n######\n#oooo#\n#oooo#\n######");
}

// Odd and even sizes are both covered because their centres differ: an odd side has one middle row
// or column, an even side has two. The 3 x 10 case shows the flat sides this gives in a narrow
// box.
TEST(CanvasFigure, SmallEllipsesTouchTheirBoxSymmetrically) {
  struct Case {
    TRect box;
    int w, h;
    const char* picture;
  };
  const Case cases[] = {
      {Rect(0, 0, 1, 1), 1, 1, "\n#"},
      {Rect(0, 0, 2, 2), 2, 2, "\n##\n##"},
      {Rect(0, 0, 3, 3), 3, 3, "\n.#.\n#o#\n.#."},
      {Rect(0, 0, 5, 5), 5, 5, "\n.###.\n#ooo#\n#ooo#\n#ooo#\n.###."},
      {Rect(0, 0, 8, 8), 8, 8,
       "\n...##..."
       "\n.##oo##."
       "\n.#oooo#."
       "\n#oooooo#"
       "\n#oooooo#"
       "\n.#oooo#."
       "\n.##oo##."
       "\n...##..."},
      {Rect(0, 0, 12, 7), 12, 7,
       "\n....####...."
       "\n.###oooo###."
       "\n.#oooooooo#."
       "\n#oooooooooo#"
       "\n.#oooooooo#."
       "\n.###oooo###."
       "\n....####...."},
      {Rect(0, 0, 3, 10), 3, 10,
       "\n.#.\n.#.\n#o#\n#o#\n#o#\n#o#\n#o#\n#o#\n.#.\n.#."},
  };
  for (const Case& c : cases) {
    TBitmap b = White(c.w, c.h);
    b.Canvas().Ellipse(c.box);
    EXPECT_EQ(Picture(b), c.picture) << c.w << "x" << c.h;
  }
}

TEST(CanvasFigure, WideEllipseAndRoundRect) {
  TBitmap e = White(12, 10);
  e.Canvas().Pen.Width = 2;
  e.Canvas().Ellipse(0, 0, 12, 10);
  EXPECT_EQ(Picture(e),
            "\n....####...."
            "\n..########.."
            "\n.####oo####."
            "\n###oooooo###"
            "\n##oooooooo##"
            "\n##oooooooo##"
            "\n###oooooo###"
            "\n.####oo####."
            "\n..########.."
            "\n....####....");
  TBitmap r = White(12, 10);
  // The last two arguments are the full width and height of the corner ellipse, not radii: 6 x 4
  // rounds 3 columns and 2 rows at each corner.
  r.Canvas().RoundRect(0, 0, 12, 10, 6, 4);
  EXPECT_EQ(Picture(r),
            "\n..########.."
            "\n##oooooooo##"
            "\n#oooooooooo#"
            "\n#oooooooooo#"
            "\n#oooooooooo#"
            "\n#oooooooooo#"
            "\n#oooooooooo#"
            "\n#oooooooooo#"
            "\n##oooooooo##"
            "\n..########..");
}

TEST(CanvasFigure, PolygonsFillEvenOddAndMeetTheirOutline) {
  TBitmap t = White(12, 10);
  t.Canvas().Polygon({{1, 1}, {10, 3}, {3, 8}});
  EXPECT_EQ(Picture(t),
            "\n............"
            "\n.###........"
            "\n.#oo####...."
            "\n..#ooooo###."
            "\n..#ooooo##.."
            "\n..#oooo#...."
            "\n..#ooo#....."
            "\n...###......"
            "\n...#........"
            "\n............");
  // The pentagram's middle is crossed twice: left empty.
  TBitmap s = White(13, 13);
  // Without a pen only the fill rule shows, so an outline cannot hide a wrongly filled pixel.
  s.Canvas().Pen.Style = TPenStyle::psClear;
  s.Canvas().Polygon({{6, 0}, {10, 12}, {0, 4}, {12, 4}, {2, 12}});
  EXPECT_EQ(Picture(s),
            "\n............."
            "\n......o......"
            "\n......o......"
            "\n.....oo......"
            "\nooooo...oooo."
            "\n..ooo...ooo.."
            "\n...o....oo..."
            "\n............."
            "\n....o..oo...."
            "\n...ooo.oo...."
            "\n...oo...oo..."
            "\n...o.....o..."
            "\n.............");
  // Axis-aligned edges: left and top in, right and bottom out.
  TBitmap r = White(6, 5);
  r.Canvas().Pen.Style = TPenStyle::psClear;
  // The corner points span 1 to 5 and 1 to 4, yet only columns 1 to 4 and rows 1 to 3 are filled.
  // Polygons sharing such an edge therefore neither overlap nor leave a gap.
  r.Canvas().Polygon({{1, 1}, {5, 1}, {5, 4}, {1, 4}});
  EXPECT_EQ(Picture(r), "\n......\n.oooo.\n.oooo.\n.oooo.\n......");
}

TEST(CanvasFigure, PolygonListsCloseThemselvesAndTwoPointsMakeALine) {
  TBitmap open = White(12, 10), closed = White(12, 10);
  open.Canvas().Polygon({{1, 1}, {10, 3}, {3, 8}});
  closed.Canvas().Polygon({{1, 1}, {10, 3}, {3, 8}, {1, 1}});
  EXPECT_EQ(Picture(open), Picture(closed));
  TBitmap two = White(6, 4);
  // White xor white gives black, and a second pass would turn the pixel white again, so a line
  // drawn twice would vanish from the picture. Both end points are drawn, while the single-point
  // polygon below leaves no mark.
  two.Canvas().Pen.Mode = TPenMode::pmXor;  // there and back, each pixel once
  two.Canvas().Pen.Color = clWhite;
  two.Canvas().Polygon({{0, 1}, {5, 2}});
  two.Canvas().Polygon({{3, 3}});
  EXPECT_EQ(Picture(two), "\n......\n###...\n...###\n......");
}

// ---------------------------------------------------------------------------
// The outline and fill rules against a pixel-by-pixel statement of them.

// Ellipse in a W x H box: pixel centres inside the ellipse with semi-axes
// (W - 1/2) / 2, (H - 1/2) / 2; middle rows and middle columns kept.
bool InEllipse(int64_t W, int64_t H, int64_t c, int64_t r) {
  // Everything is scaled to stay in integers: X and Y are twice the distance from the box centre,
  // A and B four times the semi-axes. The test x²/a² + y²/b² <= 1 then becomes the last line. In a
  // 5 x 5 box, pixel (1, 0) has X = -2, Y = -4, A = B = 9 and gives 6480 <= 6561, inside; pixel
  // (0, 0) gives 10368, outside.
  const int64_t X = 2 * c + 1 - W, Y = 2 * r + 1 - H, A = 2 * W - 1, B = 2 * H - 1;
  // Middle rows and columns pass whatever the other coordinate is, so callers must have checked
  // that the pixel lies in the box.
  if (std::llabs(Y) <= ((H & 1) ? 0 : 1) || std::llabs(X) <= ((W & 1) ? 0 : 1)) return true;
  return 4 * X * X * B * B + 4 * Y * Y * A * A <= A * A * B * B;
}

// Expects corner sizes no larger than the box, since it does not clamp them. A zero corner size
// means a plain rectangle.
bool InRoundRect(int64_t W, int64_t H, int64_t cw, int64_t ch, int64_t c, int64_t r) {
  if (cw == 0 || ch == 0) return true;
  // Columns are mirrored onto the left half, so one comparison serves both sides. Rows near the
  // bottom map to the ellipse's lower rows: with H = 10 and ch = 4, row 9 becomes rr = 3, while
  // rows 2 to 7 are straight sides.
  const int64_t cc = std::min(c, W - 1 - c);
  int64_t rr;
  if (r < ch / 2) rr = r;
  else if (r >= H - ch / 2) rr = r - (H - ch);
  else return true;
  return cc >= cw / 2 || InEllipse(cw, ch, cc, rr);
}

enum Kind { kRect, kEllipse, kRound };

// Models the outline as a square pen moved along the border of a shape shrunk by pw - 1, and
// compares every pixel, margins included, so drawing outside the box also fails.
TEST(CanvasFigure, OutlinesAreTheInsetShapesBorderSweptByThePen) {
  for (int kind : {kRect, kEllipse, kRound})
    for (int W = 1; W <= 13; ++W)
      for (int H = 1; H <= 13; ++H)
        for (int pw = 1; pw <= 5; ++pw) {
          // For these sizes cw never exceeds W and ch never exceeds H, which InRoundRect relies
          // on. W = 1 gives cw = 0, the square-cornered case.
          const int cw = W * 2 / 3, ch = H / 2 + 1;  // corner sizes for rounded rectangles
          const int L = 2, T = 1;
          TBitmap b = White(W + 4, H + 2);
          TCanvas& cv = b.Canvas();
          cv.Pen.Width = pw;
          if (kind == kRect) cv.Rectangle(L, T, L + W, T + H);
          else if (kind == kEllipse) cv.Ellipse(L, T, L + W, T + H);
          else cv.RoundRect(L, T, L + W, T + H, cw, ch);

          // The pen reaches lo pixels left and up of its point and hi pixels right and down. For
          // pw = 4 that is 2 and 1, so even widths lean to the top left. Shifting the inner shape
          // by lo makes the swept outline end exactly at the box edges.
          const int lo = pw / 2, hi = pw - 1 - lo;
          const int iw = W - (pw - 1), ih = H - (pw - 1);
          // The bounds check has to come first, because the shape functions accept positions
          // beyond the box. Corner sizes shrunk below zero become 0, a square corner.
          auto inShape = [&](int bw, int bh, int kcw, int kch, int c, int r) {
            if (c < 0 || r < 0 || c >= bw || r >= bh) return false;
            if (kind == kRect) return true;
            if (kind == kEllipse) return InEllipse(bw, bh, c, r);
            return InRoundRect(bw, bh, std::max(0, kcw), std::max(0, kch), c, r);
          };
          auto inInner = [&](int x, int y) {
            return inShape(iw, ih, cw - (pw - 1), ch - (pw - 1), x - L - lo, y - T - lo);
          };
          // A border pixel is inside the inner shape with at least one of its four direct
          // neighbours outside; diagonal neighbours do not count.
          auto onBorder = [&](int x, int y) {
            return inInner(x, y) &&
                   !(inInner(x - 1, y) && inInner(x + 1, y) && inInner(x, y - 1) && inInner(x, y + 1));
          };
          for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) {
              bool pen = false;
              // The pen is too wide to leave an inner shape, so the full original shape is painted
              // in pen colour.
              if (iw < 1 || ih < 1) {
                pen = inShape(W, H, cw, ch, x - L, y - T);
              } else {
                // The ranges are the pen's reach reversed: they search for a border point whose
                // pen would cover this pixel, hence -hi to lo and not -lo to hi.
                for (int dy = -hi; dy <= lo && !pen; ++dy)
                  for (int dx = -hi; dx <= lo && !pen; ++dx) pen = onBorder(x + dx, y + dy);
              }
              // Pen wins over brush, since the swept outline also covers part of the inner shape.
              const TColor want = pen ? clBlack : iw >= 1 && ih >= 1 && inInner(x, y) ? clRed : clWhite;
              ASSERT_EQ(b.GetPixelColor(x, y), want)
                  << "kind " << kind << " box " << W << "x" << H << " pen " << pw << " at " << x << "," << y
                  << Picture(b);
            }
        }
}

TEST(CanvasFigure, RoundRectCornersClampToTheBox) {
  for (int W = 1; W <= 9; ++W)
    for (int H = 1; H <= 9; ++H)
      for (int pw : {1, 2, 3}) {
        // Figures 0 and 1 must match because oversized corners shrink to the box and form an
        // ellipse; 2 and 3 because zero or negative corners give a plain rectangle.
        auto draw = [&](int figure) {
          TBitmap b = White(W + 2, H + 2);
          b.Canvas().Pen.Width = pw;
          if (figure == 0) b.Canvas().RoundRect(1, 1, W + 1, H + 1, INT_MAX, 1000);
          if (figure == 1) b.Canvas().Ellipse(1, 1, W + 1, H + 1);
          if (figure == 2) b.Canvas().RoundRect(1, 1, W + 1, H + 1, 0, -5);
          if (figure == 3) b.Canvas().Rectangle(1, 1, W + 1, H + 1);
          return Picture(b);
        };
        EXPECT_EQ(draw(0), draw(1)) << W << "x" << H << " pen " << pw;
        EXPECT_EQ(draw(2), draw(3)) << W << "x" << H << " pen " << pw;
      }
}

// ---------------------------------------------------------------------------
// Degenerate and huge figures

TEST(CanvasFigure, DegenerateBoxesAndPensWiderThanTheBox) {
  TBitmap b = White(6, 5);
  TCanvas& c = b.Canvas();
  // Boxes with no width or no height draw nothing, not even an outline.
  c.Ellipse(3, 0, 3, 5);
  c.Rectangle(0, 2, 6, 2);
  c.RoundRect(1, 1, 1, 1, 3, 3);
  c.Polygon({});
  EXPECT_EQ(Picture(b), Picture(White(6, 5)));
  // Shrinking the 3 x 3 box by 4 leaves nothing, so the ellipse itself is filled with the pen, and
  // the pen does not spill past it.
  c.Pen.Width = 5;
  c.Ellipse(1, 1, 4, 4);  // the pen covers the whole (3 x 3) shape
  EXPECT_EQ(Picture(b), "\n......\n..#...\n.###..\n..#...\n......");
}

TEST(CanvasFigure, HugeFiguresDrawOnlyTheirVisiblePart) {
  // The 8 x 4 view lies deep inside these figures, far from any edge, so only brush colour is
  // expected.
  const std::string inside = "\noooooooo\noooooooo\noooooooo\noooooooo";
  auto draw = [](const std::function<void(TCanvas&)>& f) {
    TBitmap b = White(8, 4);
    f(b.Canvas());
    return Picture(b);
  };
  // The width here is 2^32 - 1, more than an int can hold.
  EXPECT_EQ(draw([](TCanvas& c) { c.Rectangle(INT_MIN, INT_MIN, INT_MAX, INT_MAX); }), inside);
  EXPECT_EQ(draw([](TCanvas& c) { c.Ellipse(-2000000000, -2000000000, 2000000000, 2000000000); }), inside);
  EXPECT_EQ(draw([](TCanvas& c) { c.RoundRect(INT_MIN, -1000000, INT_MAX, 1000000, INT_MAX, INT_MAX); }), inside);
  EXPECT_EQ(draw([](TCanvas& c) { c.Polygon({{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}}); }), inside);
  // A pen of INT_MAX leaves no interior, and the 28 x 24 ellipse covers the whole view, so every
  // pixel is pen colour.
  EXPECT_EQ(draw([](TCanvas& c) { c.Pen.Width = INT_MAX; c.Ellipse(-10, -10, 18, 14); }),
            std::string("\n########\n########\n########\n########"));
  // A box wider than 2^30 pixels and 4 rows high: outline rows top and
  // bottom, brush between, near its middle.
  EXPECT_EQ(draw([](TCanvas& c) { c.Ellipse(INT_MIN, 0, INT_MAX, 4); }),
            std::string("\n########\noooooooo\noooooooo\n########"));
}

}  // namespace
