/*
 * Checks a drawing canvas pixel by pixel on bitmaps held in memory: line stepping, pens and pen
 * modes, clipping, fills, copies and flood fills. Helpers build a bitmap of one colour or of
 * seeded noise, a test draws through its Canvas(), and the outcome is compared as a text picture,
 * as colours or as raw bytes. Where the expected pixels are too many to write out, they come from
 * a second route, such as LineDDA's points, an unclipped drawing or a copy from a snapshot. Tests
 * share no bitmaps, so they can run in any order. Within a test the order matters, because pen,
 * brush, pen position and clip stay set on the canvas until changed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/platform/CanvasPicture.h"

namespace {

// A bitmap of one colour whose canvas has a black pen and a red brush.
TBitmap Filled(int w, int h, TColor color, TPixelFormat f = TPixelFormat::pf24bit) {
  // The brush serves twice: first to paint the background, then set to red so that later fills
  // show as 'o' in Picture. The red must come after the FillRect.
  TBitmap b(w, h, f);
  TCanvas& c = b.Canvas();
  c.Brush.Color = color;
  c.FillRect(Rect(0, 0, w, h));
  c.Brush.Color = clRed;
  return b;
}
TBitmap White(int w, int h, TPixelFormat f = TPixelFormat::pf24bit) { return Filled(w, h, clWhite, f); }

// Writes random bytes over the full stride of each row, so padding and the alpha bytes of 32-bit
// pixels are random too. mt19937's sequence is fixed by the C++ standard, so a seed gives the same
// bitmap on every platform and a failure can be repeated.
TBitmap Noise(int w, int h, TPixelFormat f, unsigned seed) {
  TBitmap b(w, h, f);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int64_t i = 0; i < b.Stride(); ++i) row[i] = static_cast<uint8_t>(rng());
  }
  return b;
}

// Compares raw bytes, including row padding and alpha, which is stricter than comparing colours.
// The sizes are tested first so that memcmp never reads past the smaller buffer. Format and
// palette are not compared, so callers pass bitmaps of one format.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.ImageSize() == b.ImageSize() &&
         std::memcmp(a.Bits(), b.Bits(), static_cast<size_t>(a.ImageSize())) == 0;
}

// The list is taken by value, so the caller's points stay as they were.
std::vector<TPoint> Shifted(std::vector<TPoint> pts, int dx, int dy) {
  for (TPoint& p : pts) p = Point(p.X + dx, p.Y + dy);
  return pts;
}

// ---------------------------------------------------------------------------
// Line stepping

TEST(CanvasLine, PointListsForEveryOctant) {
  // Offsets are relative to the start point. The start is listed and the end is not, so a line of
  // zero length has no points.
  struct Case {
    int dx, dy;
    std::vector<TPoint> offsets;
  };
  // The coordinate of the longer axis moves one pixel a step and the other is rounded. For (5, 2),
  // steps 1 to 4 give 0.4, 0.8, 1.2 and 1.6, hence y offsets 0, 1, 1, 2. The other octants are the
  // same lists mirrored or with the axes exchanged.
  const Case cases[] = {
      {5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {-2, 5, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}, {-2, 4}}},
      {-5, 2, {{0, 0}, {-1, 0}, {-2, 1}, {-3, 1}, {-4, 2}}},
      {-5, -2, {{0, 0}, {-1, 0}, {-2, -1}, {-3, -1}, {-4, -2}}},
      {-2, -5, {{0, 0}, {0, -1}, {-1, -2}, {-1, -3}, {-2, -4}}},
      {2, -5, {{0, 0}, {0, -1}, {1, -2}, {1, -3}, {2, -4}}},
      {5, -2, {{0, 0}, {1, 0}, {2, -1}, {3, -1}, {4, -2}}},
      // Ties (error exactly half a step) stay on the start's side.
      {4, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {-4, -1, {{0, 0}, {-1, 0}, {-2, 0}, {-3, -1}}},
      {1, 4, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
      {3, 0, {{0, 0}, {1, 0}, {2, 0}}},
      {0, -3, {{0, 0}, {0, -1}, {0, -2}}},
      {3, 3, {{0, 0}, {1, 1}, {2, 2}}},
      {-3, 3, {{0, 0}, {-1, 1}, {-2, 2}}},
      {0, 0, {}},
  };
  // A start away from the origin, with a negative y, shows up any stepping that depends on
  // absolute coordinates.
  const int x0 = 7, y0 = -3;
  for (const Case& c : cases) {
    const auto expected = Shifted(c.offsets, x0, y0);
    EXPECT_EQ(LinePoints(x0, y0, x0 + c.dx, y0 + c.dy), expected) << c.dx << "," << c.dy;
    std::vector<TPoint> plotted;
    // LineDDA must hand its callback the same points, in the same order, as LinePoints returns.
    LineDDA(x0, y0, x0 + c.dx, y0 + c.dy, [&](int x, int y) { plotted.push_back({x, y}); });
    EXPECT_EQ(plotted, expected) << c.dx << "," << c.dy;
  }
}

// With both end points added, a line and its reverse cover the same pixels
// exactly when no step falls on a tie; at a tie each keeps the minor
// coordinate of its own start, so the rule is not symmetric there.
TEST(CanvasLine, ReverseCoversTheSamePixelsUnlessATieOccurs) {
  for (int dx = -7; dx <= 7; ++dx)
    for (int dy = -7; dy <= 7; ++dy) {
      auto fwd = LinePoints(0, 0, dx, dy), rev = LinePoints(dx, dy, 0, 0);
      // Both lists leave out their end, so each gets it back here; otherwise the two sets would
      // differ at the end points in every case but the empty line.
      fwd.push_back({dx, dy});
      rev.push_back({0, 0});
      // std::set needs an ordering, which std::pair supplies.
      auto key = [](TPoint p) { return std::make_pair(p.X, p.Y); };
      std::set<std::pair<int, int>> a, b;
      for (TPoint p : fwd) a.insert(key(p));
      for (TPoint p : rev) b.insert(key(p));
      const int major = std::max(std::abs(dx), std::abs(dy)), minor = std::min(std::abs(dx), std::abs(dy));
      bool tie = false;
      // Step i ties when i * minor / major has a fraction of exactly one half. For (4, 1), step 2
      // gives 4 % 8 == 4, a tie; for (5, 2) no step does. With major 0 the loop does not run, so
      // there is no division by zero.
      for (int i = 1; i < major; ++i) tie |= (2 * i * minor) % (2 * major) == major;
      EXPECT_EQ(a == b, !tie) << dx << "," << dy;
    }
}

// A clipped line starts its error term in closed form at the clip edge: the
// pixels drawn must be exactly the stepped points that fall inside. Slopes
// of 1/2 put a tie on every other step, also where the lines enter.
TEST(CanvasLine, ClippedLinesMatchTheSteppedPoints) {
  // The fifth line shows a tie at the entry: it reaches row 0 at step 991, where x is -493 + 495.5
  // = 2.5, and the start's side makes that 2. The same lines reversed round the other way, so an
  // entry that always rounds down would fail on them.
  const int lines[][4] = {{-5000, -3000, 5000, 3107}, {3, -9000, 9, 7001},   {11, 9, -4001, -2999},
                          {-7, 4, 20, 5},             {-493, -991, 507, 1009}, {507, 1009, -493, -991},
                          {-991, -493, 1009, 507},    {1009, 507, -991, -493}};
  for (const auto& l : lines)
    for (TPenStyle style : {TPenStyle::psSolid, TPenStyle::psDot}) {
      TBitmap b = White(12, 10);
      b.Canvas().Pen.Style = style;
      b.Canvas().MoveTo(l[0], l[1]);
      b.Canvas().LineTo(l[2], l[3]);
      TBitmap expected = White(12, 10);
      // Counts every stepped point from the line's start, also those outside the bitmap. The dots
      // must therefore keep the phase they would have had if the whole line had been drawn: points
      // 0 to 2 on, 3 to 5 off, and so on.
      int n = 0;
      LineDDA(l[0], l[1], l[2], l[3], [&](int x, int y) {
        if (style == TPenStyle::psSolid || n % 6 < 3) expected.SetPixelColor(x, y, clBlack);
        ++n;
      });
      EXPECT_EQ(Picture(b), Picture(expected))
          << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3] << " style " << int(style);
    }
}

// The extents here do not fit in an int: INT_MAX - INT_MIN is 2^32 - 1. Clipping has to use wider
// arithmetic, and a walk over every step would take about four billion of them per line.
TEST(CanvasLine, HugeCoordinatesAreClippedNotWalked) {
  TBitmap b = White(8, 4);
  TCanvas& c = b.Canvas();
  c.MoveTo(INT_MIN, 2);
  c.LineTo(INT_MAX, 2);
  c.MoveTo(5, INT_MAX);
  c.LineTo(5, INT_MIN);
  c.MoveTo(INT_MIN, INT_MIN);  // far away: nothing
  c.LineTo(INT_MIN + 7, INT_MIN + 3);
  EXPECT_EQ(Picture(b),
            "\n.....#.."
            "\n.....#.."
            "\n########"
            "\n.....#..");
  // Half of this width added to a coordinate can also leave the range of int. LineTo omits (4, 1),
  // so the only point is (3, 1), and its square alone must fill the bitmap.
  c.Pen.Width = INT_MAX;  // one point whose square covers the bitmap
  c.Pen.Color = clRed;
  c.MoveTo(3, 1);
  c.LineTo(4, 1);
  EXPECT_EQ(Picture(b), "\noooooooo\noooooooo\noooooooo\noooooooo");
}

TEST(CanvasLine, LineToLeavesOutItsEndAndMovesThePen) {
  TBitmap b = White(12, 7);
  TCanvas& c = b.Canvas();
  c.MoveTo(1, 1);
  c.LineTo(10, 5);
  EXPECT_EQ(c.PenPos(), Point(10, 5));
  // The last pixel is (9, 5): step 8 gives 8 * 4 / 9 = 3.56, rounded to 4 and added to the start
  // row 1. The end (10, 5) stays white although the pen now stands there.
  EXPECT_EQ(Picture(b),
            "\n............"
            "\n.##........."
            "\n...##......."
            "\n.....##....."
            "\n.......##..."
            "\n.........#.."
            "\n............");
}

// Each LineTo leaves out its end, which the next one starts with: xor-drawn
// corners appear once, not twice (which would erase them).
TEST(CanvasLine, ClosedSquareDrawsEachCornerOnce) {
  const char* square =
      "\n......."
      "\n.#####."
      "\n.#...#."
      "\n.#...#."
      "\n.#...#."
      "\n.#####."
      "\n.......";
  TBitmap a = White(7, 7);
  // White xor white gives black, so a pixel drawn once shows as '#' and a pixel drawn twice is '.'
  // again. A corner hit by two sides would be a hole in the picture.
  a.Canvas().Pen.Mode = TPenMode::pmXor;
  a.Canvas().Pen.Color = clWhite;
  a.Canvas().MoveTo(1, 1);
  for (TPoint p : {Point(5, 1), Point(5, 5), Point(1, 5), Point(1, 1)}) a.Canvas().LineTo(p.X, p.Y);
  EXPECT_EQ(Picture(a), square);
  TBitmap b = White(7, 7);
  // The list ends on its first point, so the omitted end has already been drawn as the start of
  // the first side.
  b.Canvas().Polyline({{1, 1}, {5, 1}, {5, 5}, {1, 5}, {1, 1}});
  EXPECT_EQ(Picture(b), square);
  EXPECT_EQ(b.Canvas().PenPos(), Point(0, 0));  // Polyline does not move the pen
}

// ---------------------------------------------------------------------------
// Pens

TEST(CanvasPen, WideLinesSweepASquare) {
  // Each stepped point stands for a 3 x 3 square centred on it. The last point is (8, 5), since
  // step 6 gives 6 * 4 / 7 = 3.43, so the drawing ends at column 9 and row 6.
  TBitmap b = White(12, 8);
  b.Canvas().Pen.Width = 3;
  b.Canvas().MoveTo(2, 2);
  b.Canvas().LineTo(9, 6);
  EXPECT_EQ(Picture(b),
            "\n............"
            "\n.###........"
            "\n.#####......"
            "\n.#######...."
            "\n..########.."
            "\n....######.."
            "\n......####.."
            "\n............");
  // Even widths put the extra pixel left and up.
  TBitmap e = White(6, 5);
  // The single point (3, 3) covers columns 2 to 3 and rows 2 to 3.
  e.Canvas().Pen.Width = 2;
  e.Canvas().MoveTo(3, 3);
  e.Canvas().LineTo(4, 3);
  EXPECT_EQ(Picture(e),
            "\n......"
            "\n......"
            "\n..##.."
            "\n..##.."
            "\n......");
}

// Three lines share one bitmap: a clear pen leaves row 0 alone, a one-pixel dotted pen draws 3 on
// and 3 off in row 1, and a dashed pen of width 2 comes out solid in rows 2 and 3.
TEST(CanvasPen, StylesClearDashesAndWidePatternsSolid) {
  TBitmap b = White(14, 4);
  TCanvas& c = b.Canvas();
  c.Pen.Style = TPenStyle::psClear;
  c.MoveTo(0, 0);
  c.LineTo(14, 0);
  c.Pen.Style = TPenStyle::psDot;
  c.MoveTo(0, 1);
  c.LineTo(14, 1);
  c.Pen.Style = TPenStyle::psDash;
  c.Pen.Width = 2;
  c.MoveTo(1, 3);
  c.LineTo(13, 3);
  EXPECT_EQ(Picture(b),
            "\n.............."
            "\n###...###...##"
            "\n#############."
            "\n#############.");
  // The pattern runs on round a corner of a polyline: 3 on, 3 off.
  TBitmap p = White(6, 6);
  p.Canvas().Pen.Style = TPenStyle::psDot;
  // The first side uses pattern steps 0 to 3, so the corner (4, 0) is step 4 and stays off, and
  // drawing resumes at step 6, which is (4, 2). A pattern restarted at the corner would paint (4,
  // 0) to (4, 2) instead.
  p.Canvas().Polyline({{0, 0}, {4, 0}, {4, 5}});
  EXPECT_EQ(Picture(p),
            "\n###..."
            "\n......"
            "\n....#."
            "\n....#."
            "\n....#."
            "\n......");
}

// The pixel (2, 1) holds a known raw value; a one-pixel line crosses it in
// each mode. Xor-type modes work on the raw value (palette index, 5-5-5 or
// 5-6-5 word, B-G-R bytes) and keep a 32-bit pixel's alpha byte; writing
// modes set it to 0.
TEST(CanvasPen, ModesWorkOnTheRawPixelValue) {
  struct Case {
    TPixelFormat format;
    uint32_t before;  // raw value
    TColor pen;
    // Expected raw value after the line, one member for each pen mode tested.
    uint32_t copy, black, white, xr, notxor, inv;
  };
  // In the 24-bit row the pen is raw 0xFF000F, so xor gives 0x1E140A ^ 0xFF000F = 0xE11405 and
  // not-xor its complement 0x1EEBFA. The 5-6-5 pen is 31 << 11 for red plus 15 >> 3 = 1 for blue,
  // 0xF801. Complements stay within the format's own bits: 15 for 5-5-5, 4 for 16 colours.
  const Case cases[] = {
      {TPixelFormat::pf24bit, 0x1E140A, RGB(255, 0, 15), 0xFF000F, 0, 0xFFFFFF, 0xE11405, 0x1EEBFA, 0xE1EBF5},
      {TPixelFormat::pf32bit, 0x801E140A, RGB(255, 0, 15), 0xFF000F, 0, 0xFFFFFF, 0x80E11405, 0x801EEBFA,
       0x80E1EBF5},
      {TPixelFormat::pf16bit, 0x1234, RGB(255, 0, 15), 0xF801, 0, 0xFFFF, 0xEA35, 0x15CA, 0xEDCB},
      {TPixelFormat::pf15bit, 0x1234, RGB(255, 0, 15), 0x7C01, 0, 0x7FFF, 0x6E35, 0x11CA, 0x6DCB},
      // 16 system colours: red is index 9, white 15.
      {TPixelFormat::pf4bit, 3, clRed, 9, 0, 15, 3 ^ 9, (3 ^ 9) ^ 15, 3 ^ 15},
      {TPixelFormat::pf1bit, 0, clWhite, 1, 0, 1, 1, 0, 1},
      // Halftone cube, blue fastest: (0, 51, 255) is 1 * 6 + 5, white 215.
      {TPixelFormat::pf8bit, 7, RGB(0, 51, 255), 11, 0, 215, 7 ^ 11, (7 ^ 11) ^ 255, 7 ^ 255},
  };
  // Pairs each mode with a pointer to the Case member holding its result, so that one loop body
  // checks them all through c.*field.
  const std::pair<TPenMode, uint32_t Case::*> modes[] = {
      {TPenMode::pmCopy, &Case::copy},    {TPenMode::pmBlack, &Case::black}, {TPenMode::pmWhite, &Case::white},
      {TPenMode::pmXor, &Case::xr},       {TPenMode::pmNotXor, &Case::notxor}, {TPenMode::pmNot, &Case::inv}};
  for (const Case& c : cases) {
    for (const auto& [mode, field] : modes) {
      TBitmap b(4, 3, c.format);
      // Integer division gives 0 for the 1-bit and 4-bit formats. Their pixels share a byte with
      // neighbours, so they are read and written through the index functions instead of as bytes.
      const int bytes = BitsPerPixel(c.format) / 8;
      // Puts the pixel's bytes together with the lowest address as the lowest byte. A 24-bit pixel
      // at x = 2 starts at byte 6 of the row, and bytes 0A 14 1E read as 0x1E140A.
      auto raw = [&]() -> uint32_t {
        if (bytes == 0) return static_cast<uint32_t>(b.GetPixelIndex(2, 1));
        uint32_t v = 0;
        for (int k = 0; k < bytes; ++k) v |= uint32_t(b.ScanLine(1)[2 * bytes + k]) << (8 * k);
        return v;
      };
      if (bytes == 0) {
        b.SetPixelIndex(2, 1, static_cast<int>(c.before));
      } else {
        // Writes the start value straight into the row, so no colour conversion can alter it or
        // clear the alpha byte.
        for (int k = 0; k < bytes; ++k) b.ScanLine(1)[2 * bytes + k] = static_cast<uint8_t>(c.before >> (8 * k));
      }
      TCanvas& cv = b.Canvas();
      cv.Pen.Color = c.pen;
      cv.Pen.Mode = mode;
      cv.MoveTo(2, 1);
      // The end (3, 1) is left out, so exactly the pixel (2, 1) is drawn.
      cv.LineTo(3, 1);
      EXPECT_EQ(raw(), c.*field) << "format " << int(c.format) << " mode " << int(mode);
    }
  }
}

// ---------------------------------------------------------------------------
// Xor drawing: one drawing touches each pixel once (so xor over black equals
// a copy), and two drawings restore the bitmap exactly.

struct TFigure {
  const char* name;
  std::function<void(TCanvas&)> draw;
};

// Many of the figures leave the 40 x 30 bitmap or cross themselves, where overlapping spans, joins
// and borders could hit a pixel twice. Each one that draws with LineTo first calls MoveTo, so a
// second run on the same canvas repeats the first exactly.
std::vector<TFigure> XorFigures() {
  // Returns a setter that holds its width and style by value. The figures capture this lambda by
  // value as well, because they are called after the function has returned; a reference to it
  // would dangle.
  auto pen = [](int w, TPenStyle s = TPenStyle::psSolid) {
    return [w, s](TCanvas& c) {
      c.Pen.Width = w;
      c.Pen.Style = s;
    };
  };
  return {
      {"line", [](TCanvas& c) { c.MoveTo(-3, 2); c.LineTo(37, 27); }},
      {"wide line", [=](TCanvas& c) { pen(4)(c); c.MoveTo(5, 3); c.LineTo(33, 20); }},
      {"wide steep line", [=](TCanvas& c) { pen(5)(c); c.MoveTo(20, -4); c.LineTo(14, 35); }},
      {"dotted polyline", [=](TCanvas& c) { pen(1, TPenStyle::psDashDot)(c); c.Polyline({{1, 1}, {38, 5}, {2, 28}, {30, 28}}); }},
      {"acute polyline", [](TCanvas& c) { c.Polyline({{2, 2}, {38, 10}, {3, 4}, {20, 29}, {20, 0}}); }},
      {"wide polyline", [=](TCanvas& c) { pen(3)(c); c.Polyline({{2, 2}, {38, 10}, {3, 4}, {20, 29}, {20, 0}}); }},
      {"bezier", [=](TCanvas& c) { pen(3)(c); c.PolyBezier({{0, 0}, {60, 5}, {-20, 25}, {39, 29}}); }},
      {"rectangle clear brush", [](TCanvas& c) { c.Brush.Style = TBrushStyle::bsClear; c.Rectangle(3, 4, 30, 20); }},
      {"wide rectangle", [=](TCanvas& c) { pen(3)(c); c.Rectangle(-2, 4, 30, 50); }},
      {"dashed rectangle", [=](TCanvas& c) { pen(1, TPenStyle::psDot)(c); c.Rectangle(3, 4, 30, 20); }},
      {"ellipse", [](TCanvas& c) { c.Ellipse(2, 1, 37, 29); }},
      {"wide ellipse", [=](TCanvas& c) { pen(4)(c); c.Ellipse(-5, 3, 31, 40); }},
      {"round rect", [=](TCanvas& c) { pen(2)(c); c.RoundRect(1, 1, 39, 29, 15, 9); }},
      {"polygon", [=](TCanvas& c) { pen(2)(c); c.Polygon({{20, -3}, {33, 29}, {0, 9}, {39, 9}, {7, 29}}); }},
  };
}

TEST(CanvasXor, OneDrawingTouchesEachPixelOnce) {
  for (const TFigure& f : XorFigures()) {
    // Black is all zero bits, so xor with a colour gives that colour, just as a copy does. A
    // second touch shows up: the same colour twice returns to black, and a white border over a red
    // fill would give cyan in the xor bitmap but white in the copied one.
    TBitmap copied = Filled(40, 30, clBlack), xored = Filled(40, 30, clBlack);
    for (TBitmap* b : {&copied, &xored}) {
      TCanvas& c = b->Canvas();
      c.Pen.Color = clWhite;
      c.Brush.Color = clRed;
      // The mode has to govern the brush fill as well as the outline for the two bitmaps to agree.
      c.Pen.Mode = b == &xored ? TPenMode::pmXor : TPenMode::pmCopy;
      f.draw(c);
    }
    EXPECT_TRUE(SamePixels(copied, xored)) << f.name;
  }
}

// Relies on each mode being its own inverse: v ^ p ^ p == v, and the same holds for not-xor and
// for not. Random alpha bytes and palette indices must come back too, since SamePixels compares
// raw bytes.
TEST(CanvasXor, TwoDrawingsRestoreTheBitmap) {
  const TPixelFormat formats[] = {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf8bit,
                                  TPixelFormat::pf4bit};
  const TPenMode modes[] = {TPenMode::pmXor, TPenMode::pmNotXor, TPenMode::pmNot};
  unsigned seed = 1;
  for (const TFigure& f : XorFigures())
    for (TPixelFormat format : formats)
      for (TPenMode mode : modes) {
        const TBitmap original = Noise(40, 30, format, seed++);
        TBitmap b = original;
        TCanvas& c = b.Canvas();
        c.Pen.Color = RGB(0x5A, 0xC3, 0x2F);
        c.Brush.Color = RGB(0x13, 0x77, 0xE8);
        c.Pen.Mode = mode;
        f.draw(c);
        // Without this check a figure that drew nothing would pass the test below.
        EXPECT_FALSE(SamePixels(b, original)) << f.name;
        f.draw(c);
        EXPECT_TRUE(SamePixels(b, original)) << f.name << " format " << int(format) << " mode " << int(mode);
      }
}

// ---------------------------------------------------------------------------
// Clipping

TEST(CanvasClip, ClipRectIsTheBitmapUnlessSetAndIntersects) {
  TBitmap b = Filled(10, 8, clBlack);
  TCanvas& c = b.Canvas();
  EXPECT_FALSE(c.HasClipRect());
  EXPECT_EQ(c.ClipRect(), Rect(0, 0, 10, 8));
  c.SetClipRect(Rect(-5, 2, 30, 6));
  // The clip is cut to the bitmap: the left edge -5 becomes 0 and the right edge 30 becomes 10.
  EXPECT_EQ(c.ClipRect(), Rect(0, 2, 10, 6));
  c.IntersectClipRect(Rect(4, 0, 8, 5));
  // The larger of the two left and top edges and the smaller of the right and bottom ones: left
  // max(0, 4), top max(2, 0), right min(10, 8), bottom min(6, 5).
  EXPECT_EQ(c.ClipRect(), Rect(4, 2, 8, 5));
  c.IntersectClipRect(Rect(20, 20, 30, 30));
  // An intersection with nothing in common has to stay an empty clip and not fall back to the
  // whole bitmap.
  EXPECT_TRUE(c.ClipRect().IsEmpty());
  c.ClearClipRect();
  EXPECT_EQ(c.ClipRect(), Rect(0, 0, 10, 8));
  c.IntersectClipRect(Rect(1, 1, 3, 3));
  EXPECT_EQ(c.ClipRect(), Rect(1, 1, 3, 3));
  EXPECT_EQ(c.Pixel(2, 2), clBlack);
  // The right edge is exclusive, so x = 3 is outside the clip. Reading there gives clNone although
  // the bitmap itself is black at that pixel.
  EXPECT_EQ(c.Pixel(3, 2), clNone);
  EXPECT_EQ(c.Pixel(-1, 0), clNone);
}

// Every primitive drawn under a clip equals the unclipped drawing inside the
// clip and leaves the outside alone.
TEST(CanvasClip, EveryPrimitiveHonoursTheClip) {
  TBitmap stamp(6, 5);
  stamp.Canvas().Brush.Color = clBlue;
  stamp.Canvas().FillRect(Rect(0, 0, 6, 5));
  // The lambdas that draw the stamp hold it by reference, which works because it outlives the
  // list. The flood fill starts at (6, 4), inside the clip, and the area within the clip is one
  // connected white region; otherwise clipping could rightly cut off parts that an unclipped fill
  // reaches by a detour.
  const std::vector<TFigure> prims = {
      {"LineTo", [](TCanvas& c) { c.MoveTo(0, 0); c.LineTo(13, 11); }},
      {"wide LineTo", [](TCanvas& c) { c.Pen.Width = 3; c.MoveTo(0, 9); c.LineTo(13, 1); }},
      {"dotted Polyline", [](TCanvas& c) { c.Pen.Style = TPenStyle::psDot; c.Polyline({{0, 5}, {11, 2}, {1, 9}}); }},
      {"PolyBezier", [](TCanvas& c) { c.PolyBezier({{0, 0}, {20, 0}, {-5, 10}, {12, 9}}); }},
      {"FillRect", [](TCanvas& c) { c.FillRect(Rect(-3, -3, 30, 30)); }},
      {"FrameRect", [](TCanvas& c) { c.FrameRect(Rect(1, 1, 11, 9)); }},
      {"Rectangle", [](TCanvas& c) { c.Rectangle(1, 1, 11, 9); }},
      {"Ellipse", [](TCanvas& c) { c.Pen.Width = 2; c.Ellipse(0, 0, 12, 10); }},
      {"RoundRect", [](TCanvas& c) { c.RoundRect(0, 0, 12, 10, 6, 6); }},
      {"Polygon", [](TCanvas& c) { c.Polygon({{0, 0}, {11, 4}, {2, 9}}); }},
      {"SetPixel", [](TCanvas& c) { for (int i = 0; i < 12; ++i) c.SetPixel(i, i * 3 % 10, clBlue); }},
      {"CopyRect", [](TCanvas& c) { c.CopyRect(Rect(0, 0, 12, 10), c, Rect(11, 0, -1, 10)); }},
      {"Draw", [&](TCanvas& c) { c.Draw(2, 1, stamp); }},
      {"StretchDraw", [&](TCanvas& c) { c.StretchDraw(Rect(0, 0, 12, 10), stamp); }},
      {"FloodFill", [](TCanvas& c) { c.FloodFill(6, 4, clWhite, TFillStyle::fsSurface); }},
  };
  const TRect clip = Rect(3, 2, 9, 7);
  for (const TFigure& p : prims) {
    TBitmap free = White(12, 10), clipped = White(12, 10);
    // The green row gives the background a second colour. It lies above the clip, which starts at
    // row 2, so it must survive every clipped drawing.
    for (int x = 0; x < 12; ++x) free.SetPixelColor(x, 0, clGreen), clipped.SetPixelColor(x, 0, clGreen);
    p.draw(free.Canvas());
    clipped.Canvas().SetClipRect(clip);
    p.draw(clipped.Canvas());
    // The same background with nothing drawn on it, used as the expected value outside the clip.
    const TBitmap untouched = [] {
      TBitmap u = White(12, 10);
      for (int x = 0; x < 12; ++x) u.SetPixelColor(x, 0, clGreen);
      return u;
    }();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const TColor want = clip.Contains(Point(x, y)) ? free.GetPixelColor(x, y) : untouched.GetPixelColor(x, y);
        EXPECT_EQ(clipped.GetPixelColor(x, y), want) << p.name << " at " << x << "," << y;
      }
  }
}

// ---------------------------------------------------------------------------
// Brush rectangles

TEST(CanvasFill, FillRectIsExclusiveUnnormalisedAndResolvesColours) {
  TBitmap b = White(8, 5);
  TCanvas& c = b.Canvas();
  // Right and bottom are exclusive: this paints columns 1 to 3 of rows 1 and 2.
  c.FillRect(Rect(1, 1, 4, 3));
  c.FillRect(Rect(7, 4, 5, 2));  // inverted: nothing
  // Neither a clNone colour nor a clear style may paint anything. Each gets a fill of the whole
  // bitmap, which would wipe out the picture if it did.
  c.Brush.Color = clNone;
  c.FillRect(Rect(0, 0, 8, 5));
  c.Brush.Color = clBlack;
  c.Brush.Style = TBrushStyle::bsClear;
  c.FillRect(Rect(0, 0, 8, 5));
  c.Brush.Style = TBrushStyle::bsSolid;
  c.FrameRect(Rect(4, 0, 8, 5));
  c.FrameRect(Rect(8, 0, 4, 5));  // inverted: nothing
  EXPECT_EQ(Picture(b),
            "\n....####"
            "\n.ooo#..#"
            "\n.ooo#..#"
            "\n....#..#"
            "\n....####");
  // A system colour is a code and not an RGB value, so the fill has to look it up before it writes
  // pixels.
  c.Brush.Color = clBtnFace;
  // The width and height of this rectangle overflow an int, so it must be clipped before its size
  // is computed.
  c.FillRect(Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
  EXPECT_EQ(b.GetPixelColor(7, 4), GetSysColor(COLOR_BTNFACE));
}

TEST(CanvasFill, FillRectWritesWholeRowsInEveryFormat) {
  for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit, TPixelFormat::pf15bit,
                         TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
    // Column 3 falls inside a byte in the 1-bit and 4-bit formats, and at 1 bit column 36 does
    // too. The fill must mask the bytes at its ends to keep the neighbouring pixels, which random
    // contents make visible.
    TBitmap b = Noise(37, 3, f, 9);
    TBitmap before = b;
    b.Canvas().Brush.Color = clWhite;
    b.Canvas().FillRect(Rect(3, 1, 36, 2));
    for (int x = 0; x < 37; ++x) {
      EXPECT_EQ(b.GetPixelColor(x, 1), x >= 3 && x < 36 ? clWhite : before.GetPixelColor(x, 1)) << int(f) << " " << x;
      EXPECT_EQ(b.GetPixelColor(x, 0), before.GetPixelColor(x, 0));
    }
    if (f == TPixelFormat::pf32bit) {
      EXPECT_EQ(b.ScanLine(1)[4 * 10 + 3], 0);  // alpha cleared
    }
  }
}

TEST(CanvasFill, SetPixelHonoursClipAndClNone) {
  TBitmap b = White(3, 1, TPixelFormat::pf32bit);
  TCanvas& c = b.Canvas();
  // Presets the alpha byte of pixel 0, so that the 0 expected at the end can only come from
  // SetPixel.
  b.ScanLine(0)[3] = 0x77;
  c.SetPixel(0, 0, clRed);
  c.SetPixel(1, 0, clNone);
  c.SetClipRect(Rect(0, 0, 2, 1));
  c.SetPixel(2, 0, clRed);
  c.SetPixel(-1, 0, clRed);
  EXPECT_EQ(Picture(b), "\no..");
  EXPECT_EQ(b.ScanLine(0)[3], 0);
}

// ---------------------------------------------------------------------------
// Copies

// 5 x 3 with every pixel distinct.
TBitmap Numbered(int w, int h, TPixelFormat f = TPixelFormat::pf24bit) {
  // Column and row go into red and green in steps of 10, so the pixels are distinct as long as
  // neither side exceeds 26. The constant blue also sets them apart from black and white.
  TBitmap b(w, h, f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixelColor(x, y, RGB(10 * x, 10 * y, 200));
  return b;
}

// A swapped rectangle starts at its first corner and stops before its second: Rect(4, 0, -1, 3)
// runs over columns 4, 3, 2, 1, 0. Destination column 4 - i thus receives source column i, a
// mirror image. Swapping both rectangles cancels out.
TEST(CanvasCopy, SwappedCornersMirror) {
  struct Case {
    TRect dest, src;
    bool flipX, flipY;
  };
  const Case cases[] = {
      {Rect(4, 0, -1, 3), Rect(0, 0, 5, 3), true, false},
      {Rect(0, 2, 5, -1), Rect(0, 0, 5, 3), false, true},
      {Rect(4, 2, -1, -1), Rect(0, 0, 5, 3), true, true},
      {Rect(0, 0, 5, 3), Rect(4, 2, -1, -1), true, true},
      {Rect(4, 2, -1, -1), Rect(4, 2, -1, -1), false, false},
  };
  TBitmap src = Numbered(5, 3);
  for (const Case& c : cases)
    for (bool inPlace : {false, true}) {
      // For the copy in place the destination starts as a copy of src, which stays unchanged and
      // serves as the reference.
      TBitmap dst = inPlace ? src : TBitmap(5, 3);
      dst.Canvas().CopyRect(c.dest, inPlace ? dst.Canvas() : src.Canvas(), c.src);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
          EXPECT_EQ(dst.GetPixelColor(x, y), src.GetPixelColor(c.flipX ? 4 - x : x, c.flipY ? 2 - y : y))
              << x << "," << y << (inPlace ? " in place" : "");
    }
}

TEST(CanvasCopy, StretchTakesTheNearestPixelByIndexTimesRatio) {
  TBitmap src = Numbered(10, 1);
  TBitmap up(20, 1);
  up.Canvas().CopyRect(Rect(0, 0, 20, 1), src.Canvas(), Rect(0, 0, 10, 1));
  for (int x = 0; x < 20; ++x) EXPECT_EQ(up.GetPixelColor(x, 0), src.GetPixelColor(x / 2, 0)) << x;
  TBitmap down(5, 1);
  down.Canvas().CopyRect(Rect(0, 0, 5, 1), src.Canvas(), Rect(0, 0, 10, 1));
  for (int x = 0; x < 5; ++x) EXPECT_EQ(down.GetPixelColor(x, 0), src.GetPixelColor(2 * x, 0)) << x;
  // 3 -> 7: i * 3 / 7.
  TBitmap odd(7, 1);
  // Destination column i reads source column 2 + i * 3 / 7 in integer division: i = 2 gives 6 / 7
  // = 0 and i = 3 gives 9 / 7 = 1, hence columns 2 and 3.
  odd.Canvas().CopyRect(Rect(0, 0, 7, 1), src.Canvas(), Rect(2, 0, 5, 1));
  const int cols[] = {2, 2, 2, 3, 3, 4, 4};
  for (int x = 0; x < 7; ++x) EXPECT_EQ(odd.GetPixelColor(x, 0), src.GetPixelColor(cols[x], 0)) << x;
}

// Copies within one bitmap behave as if read from a snapshot taken first.
TEST(CanvasCopy, OverlappingSelfCopiesReadASnapshot) {
  // The first two cases move one pixel down-right and up-left, which call for opposite copying
  // orders: going down from the top in the first would overwrite row 1 before it is read for row
  // 2. The others add sideways shifts, stretching, shrinking, mirroring and source parts outside
  // the bitmap.
  const std::pair<TRect, TRect> cases[] = {
      {Rect(1, 1, 21, 13), Rect(0, 0, 20, 12)},   {Rect(0, 0, 20, 12), Rect(1, 1, 21, 13)},
      {Rect(3, 0, 23, 15), Rect(0, 0, 20, 15)},   {Rect(0, 2, 20, 15), Rect(0, 0, 20, 13)},
      {Rect(2, 2, 22, 14), Rect(20, 12, 0, 0)},   {Rect(0, 0, 23, 15), Rect(2, 1, 12, 8)},
      {Rect(5, 4, 9, 7), Rect(0, 0, 23, 15)},     {Rect(22, 0, -1, 15), Rect(0, 0, 23, 15)},
      {Rect(20, 14, 0, 0), Rect(22, 12, 2, -2)},  {Rect(0, 12, 23, -1), Rect(0, 2, 23, 15)},
      {Rect(0, 0, 23, 15), Rect(5, 0, 15, 15)},
  };
  for (TPixelFormat f : {TPixelFormat::pf24bit, TPixelFormat::pf32bit, TPixelFormat::pf8bit, TPixelFormat::pf4bit}) {
    for (const auto& [dest, src] : cases) {
      const TBitmap original = Noise(23, 15, f, 5);
      TBitmap self = original, other = original;
      TBitmap snapshot = original;
      self.Canvas().CopyRect(dest, self.Canvas(), src);
      // Reads from a separate bitmap that nothing writes to, so no overlap can affect the expected
      // result.
      other.Canvas().CopyRect(dest, snapshot.Canvas(), src);
      EXPECT_TRUE(SamePixels(self, other)) << int(f) << " dest " << dest.Left << "," << dest.Top;
    }
    // A transparent bitmap drawn onto itself.
    TBitmap self = Noise(23, 15, f, 6);
    // Transparency is set before the two copies are made, so that all three bitmaps share it. The
    // colour is taken from one of the bitmap's own pixels, so at least that one is skipped.
    self.SetTransparent(true);
    self.SetTransparentColor(self.GetPixelColor(4, 4));
    TBitmap other = self, snapshot = self;
    self.Canvas().Draw(3, 2, self);
    other.Canvas().Draw(3, 2, snapshot);
    EXPECT_TRUE(SamePixels(self, other)) << int(f) << " transparent self-draw";
  }
}

// Both rectangles are 6 x 6, so nothing is scaled and destination x reads source x - 2. Columns
// and rows 0 and 1 have no source pixel and keep their white, while the rest must not shift to
// fill the gap.
TEST(CanvasCopy, SourceOutsideItsBitmapLeavesTheDestination) {
  TBitmap src = Numbered(4, 4);
  TBitmap dst = White(6, 6);
  dst.Canvas().CopyRect(Rect(0, 0, 6, 6), src.Canvas(), Rect(-2, -2, 4, 4));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(dst.GetPixelColor(x, y), x < 2 || y < 2 ? clWhite : src.GetPixelColor(x - 2, y - 2));
}

TEST(CanvasCopy, FormatsConvertThroughColours) {
  TBitmap src24 = Numbered(5, 3);
  TBitmap dst8(5, 3, TPixelFormat::pf8bit);
  dst8.Canvas().CopyRect(Rect(0, 0, 5, 3), src24.Canvas(), Rect(0, 0, 5, 3));
  // The conversion has to choose the nearest entry of the destination's palette, so the index is
  // checked and not the colour.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(dst8.GetPixelIndex(x, y), dst8.Palette().NearestIndex(src24.GetPixelColor(x, y)));

  TBitmap dst32(5, 3, TPixelFormat::pf32bit);
  // Fills the alpha bytes with a value other than 0, so that the check below proves the copy from
  // 24 bits cleared them.
  std::memset(dst32.Bits(), 0xAB, static_cast<size_t>(dst32.ImageSize()));
  dst32.Canvas().CopyRect(Rect(0, 0, 5, 3), src24.Canvas(), Rect(0, 0, 5, 3));
  TBitmap back(5, 3);
  back.Canvas().CopyRect(Rect(0, 0, 5, 3), dst32.Canvas(), Rect(0, 0, 5, 3));
  EXPECT_TRUE(SamePixels(back, src24));
  // Byte 4 * 4 + 3 is the alpha of the pixel (4, 2).
  EXPECT_EQ(dst32.ScanLine(2)[4 * 4 + 3], 0);

  TBitmap from8(5, 3);
  from8.Canvas().CopyRect(Rect(0, 0, 5, 3), dst8.Canvas(), Rect(0, 0, 5, 3));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(from8.GetPixelColor(x, y), dst8.GetPixelColor(x, y));

  // 32 to 32 copies the alpha byte with the pixel.
  TBitmap a32(2, 1, TPixelFormat::pf32bit), b32(2, 1, TPixelFormat::pf32bit);
  // Byte 7 is the alpha of the second pixel, 4 * 1 + 3.
  a32.ScanLine(0)[7] = 0x42;
  b32.Canvas().CopyRect(Rect(0, 0, 2, 1), a32.Canvas(), Rect(0, 0, 2, 1));
  EXPECT_EQ(b32.ScanLine(0)[7], 0x42);
}

TEST(CanvasCopy, DrawSkipsTheTransparentColourAndStretchDrawScales) {
  TBitmap sprite = White(3, 2);
  sprite.SetPixelColor(1, 0, clBlack);
  sprite.SetPixelColor(0, 1, clRed);
  TBitmap b(8, 4);
  b.Canvas().Brush.Color = clBlue;
  b.Canvas().FillRect(Rect(0, 0, 8, 4));
  b.Canvas().Draw(0, 0, sprite);  // opaque
  sprite.SetTransparent(true);
  sprite.SetTransparentColor(clWhite);
  b.Canvas().Draw(4, 0, sprite);
  // Doubles the sprite's width, as destination column i reads source column i * 3 / 6. The black
  // pixel lands on columns 4 and 5 and the red one on 2 and 3; the white ones are skipped here
  // too, leaving blue.
  b.Canvas().StretchDraw(Rect(2, 2, 8, 4), sprite);
  const TColor W = clWhite, K = clBlack, R = clRed, U = clBlue;
  const TColor expected[4][8] = {{W, K, W, U, U, K, U, U},
                                 {R, W, W, U, R, U, U, U},
                                 {U, U, U, U, K, K, U, U},
                                 {U, U, R, R, U, U, U, U}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(b.GetPixelColor(x, y), expected[y][x]) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Flood fill

TEST(CanvasFlood, SurfaceAndBorderFillsAreFourConnected) {
  // A closed black outline over columns and rows 1 to 5, left white inside by the clear brush,
  // beside a blue diagonal through (6, 6), (7, 5) and (8, 4). The solid style has to be restored
  // before returning, because the flood fills paint with this brush.
  auto scene = [] {
    TBitmap b = White(9, 7);
    TCanvas& c = b.Canvas();
    c.Brush.Style = TBrushStyle::bsClear;
    c.Rectangle(1, 1, 6, 6);
    c.Pen.Color = clBlue;
    c.MoveTo(6, 6);  // a diagonal gap: 4-connected fills do not leak through
    c.LineTo(9, 3);
    c.Brush.Style = TBrushStyle::bsSolid;
    return b;
  };
  TBitmap s = scene();
  // A surface fill spreads over pixels equal to the given colour, so it stops at the outline and
  // leaves the rest of the bitmap white.
  s.Canvas().FloodFill(3, 3, clWhite, TFillStyle::fsSurface);
  EXPECT_EQ(Picture(s),
            "\n........."
            "\n.#####..."
            "\n.#ooo#..."
            "\n.#ooo#..."
            "\n.#ooo#..?"
            "\n.#####.?."
            "\n......?..");
  TBitmap r = scene();
  // A border fill stops only at the given colour. Blue is not black, so the diagonal is painted
  // over as well, while the closed outline keeps the inside white.
  r.Canvas().FloodFill(8, 6, clBlack, TFillStyle::fsBorder);  // crosses the blue line's gaps
  EXPECT_EQ(Picture(r),
            "\nooooooooo"
            "\no#####ooo"
            "\no#...#ooo"
            "\no#...#ooo"
            "\no#...#ooo"
            "\no#####ooo"
            "\nooooooooo");
  TBitmap none = scene();
  none.Canvas().FloodFill(3, 3, clBlack, TFillStyle::fsSurface);  // seed does not match
  EXPECT_TRUE(SamePixels(none, scene()));
}

TEST(CanvasFlood, FillsEqualToTheSurfaceOrClippedTerminate) {
  TBitmap b = White(6, 4);
  TCanvas& c = b.Canvas();
  // White painted on white still matches the surface, so a fill that knew its visited pixels only
  // by their changed colour would never end. The border fill below has the same problem, as red is
  // not the border colour either.
  c.Brush.Color = clWhite;
  c.FloodFill(0, 0, clWhite, TFillStyle::fsSurface);  // paints what it spreads over
  c.Brush.Color = clRed;
  c.FloodFill(0, 0, clBlack, TFillStyle::fsBorder);  // keeps matching what it paints
  EXPECT_EQ(Picture(b), "\noooooo\noooooo\noooooo\noooooo");
  TBitmap k = White(6, 4);
  k.Canvas().SetClipRect(Rect(1, 1, 4, 3));
  k.Canvas().FloodFill(2, 2, clWhite, TFillStyle::fsSurface);
  // The seed pixel is white and would match, but it lies outside the clip, so nothing may be
  // painted.
  k.Canvas().FloodFill(0, 0, clWhite, TFillStyle::fsSurface);  // seed outside the clip
  EXPECT_EQ(Picture(k), "\n......\n.ooo..\n.ooo..\n......");
}

TEST(CanvasFlood, LongAndWindingRegionsFillCompletely) {
  // A white corridor one pixel wide and 6000 long between black walls. A fill that recursed once
  // per pixel would need a call depth of 6000 here.
  TBitmap line = Filled(3, 6000, clBlack);
  line.Canvas().Brush.Color = clWhite;
  line.Canvas().FillRect(Rect(1, 0, 2, 6000));
  line.Canvas().Brush.Color = clRed;
  line.Canvas().FloodFill(1, 0, clWhite, TFillStyle::fsSurface);
  // ASSERT stops at the first wrong row, where EXPECT could print thousands of messages.
  for (int y = 0; y < 6000; ++y) ASSERT_EQ(line.GetPixelColor(1, y), clRed) << y;
  EXPECT_EQ(line.GetPixelColor(0, 5999), clBlack);

  // A serpentine corridor: every row a dead end but for one gap.
  const int w = 201, h = 201;
  TBitmap maze = White(w, h);
  TCanvas& c = maze.Canvas();
  for (int y = 1; y < h; y += 2) {
    // The gaps alternate between the ends: y = 1 opens on the right, y = 3 on the left, y = 5 on
    // the right. The fill has to cross each corridor from end to end before it can go down.
    const int gap = (y / 2) % 2 ? 0 : w - 1;
    c.MoveTo(0, y);
    // The omitted end is column w, just outside the bitmap, so the wall spans the full row before
    // SetPixel opens its gap.
    c.LineTo(w, y);
    c.SetPixel(gap, y, clWhite);
  }
  c.FloodFill(w / 2, 0, clWhite, TFillStyle::fsSurface);
  int white = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) white += maze.GetPixelColor(x, y) == clWhite;
  // The walls are black and not counted, so 0 means that every corridor and every gap was reached,
  // down to the last row.
  EXPECT_EQ(white, 0);
}

}  // namespace
