/*
 * Pins down the pixel-level behaviour of the scan line manager, of the sampler and plotter built
 * on it, of clipped pixel access and of the rounding and kernel helpers beneath them. The tests
 * work on small in-memory bitmaps and compare results with hand-worked tables or with a slower
 * computation on an untouched copy. Noise pictures serve where a pixel read from the wrong place
 * must show up in the result. Rectangles passed in exclude Right and Bottom, while a manager's own
 * bounds include them, so loops over a manager run with <=. Pixels are stored blue, green, red,
 * whereas colours written as 0xRRGGBB hold red in the high byte.
 */
#include "pixel/scanlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// Gives a row as pixels instead of bytes, so an index counts columns; this fits 24-bit bitmaps
// only.
TPixel24* Row(TBitmap& b, int y) { return reinterpret_cast<TPixel24*>(b.ScanLine(y)); }

// Copies the whole image buffer, so comparing two results also catches a stray write outside the
// rectangle being filtered.
std::vector<uint8_t> Bytes(const TBitmap& b) {
  return {b.Bits(), b.Bits() + b.ImageSize()};
}

// --- Manager bounds ----------------------------------------------------------

struct TBoundsCase {
  TRect Rect;
  // Inclusive bounds after clipping. An empty result is 0, 0, -1, -1, so a loop from Top to Bottom
  // does not run at all.
  int Left, Top, Right, Bottom;
  // Counted from column 0 up to and including Right, not from Left: Right = 19 gives 20 x 3 = 60
  // bytes, and an empty manager has 0.
  int64_t RowBytes;
};

TEST(ScanLinesManager, BoundsAndRowBytes) {
  const TBoundsCase cases[] = {
      {WholeImageRect, 0, 0, 99, 49, 300},
      {{10, 10, 20, 20}, 10, 10, 19, 19, 60},      // saves columns 0..19
      {{-5, 40, 3, 200}, 0, 40, 2, 49, 9},         // clipped to the bitmap
      {{99, 49, 100, 50}, 99, 49, 99, 49, 300},    // the last pixel
      {{20, 20, 10, 30}, 0, 0, -1, -1, 0},         // inverted: not normalised
      {{100, 0, 120, 10}, 0, 0, -1, -1, 0},        // beside the bitmap
  };
  TBitmap b(100, 50);
  for (const TBoundsCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Rect.Left << "," << c.Rect.Top << ","
                                    << c.Rect.Right << "," << c.Rect.Bottom);
    TScanLinesManager m(b, c.Rect);
    EXPECT_EQ(m.Left(), c.Left);
    EXPECT_EQ(m.Top(), c.Top);
    EXPECT_EQ(m.Right(), c.Right);
    EXPECT_EQ(m.Bottom(), c.Bottom);
    EXPECT_EQ(m.RowBytes(), c.RowBytes);
    // An empty manager has Bottom = -1, so there is no row to ask for.
    if (!m.IsEmpty()) {
      // Equal pointers show two things: rows are numbered as in the bitmap and start at column 0
      // even when Left is larger, and writes through the manager land in the bitmap itself.
      EXPECT_EQ(static_cast<void*>(m.ScanLine(m.Top())), b.ScanLine(m.Top()));
      EXPECT_EQ(static_cast<void*>(m.ScanLine(m.Bottom())), b.ScanLine(m.Bottom()));
    }
  }
}

TEST(ScanLinesManager, OtherFormatsGiveAnEmptyManager) {
  TBitmap b8(10, 10, TPixelFormat::pf8bit);
  TScanLinesManagerEx m(b8, WholeImageRect);
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.RowBytes(), 0);
  // Nothing is read: edge clamping on an empty manager answers BackColor.
  m.EdgeClamp = true;
  // A kernel with several taps would touch pixels around the point, and here there is no edge
  // pixel that clamping could repeat.
  m.SetInterpolation(ikBicubic);
  TPixel24 p;
  m.Sample(p, 3, 3);
  EXPECT_EQ(p, m.BackColor);
}

// --- The ring of saved rows ---------------------------------------------------

TEST(ScanLinesManager, RingKeepsTheNewestRowsInOrder) {
  TBitmap b = Noise(4, 6, 1);
  TScanLinesManager m(b, WholeImageRect);
  m.AllocRowBuffers(m.ScanLine(0), 3);
  ASSERT_EQ(m.RowBufferCount(), 3);
  // Allocation fills the ring with the given row. Buffer 0 is left out because the first push
  // drops it before anything reads it.
  for (int i = 1; i < 3; ++i)
    EXPECT_TRUE(std::equal(m.RowBuffer(i), m.RowBuffer(i) + 4, m.ScanLine(0)));
  for (int y = 0; y < 6; ++y) {
    m.PushRowBuffer(m.ScanLine(y));
    for (int i = 0; i < 3; ++i) {
      // The highest index is the newest row. After row 4 the ring holds rows 2, 3, 4; after row 1
      // it holds 0, 0, 1, the first row standing in for those above the top.
      const int row = std::max(y - 2 + i, 0);
      EXPECT_TRUE(std::equal(m.RowBuffer(i), m.RowBuffer(i) + 4, m.ScanLine(row)))
          << "after row " << y << ", buffer " << i;
    }
  }
}

// The box mean of radius r over Rect, read from an unchanged copy with the
// rectangle's border repeated outward.
void BoxFromCopy(const TBitmap& src, TBitmap& dst, const TRect& rect, int r) {
  // The divisor stays the full window size at the borders too, since repeated edge pixels fill the
  // missing places: radius 1 divides by 9 everywhere.
  const int n = (2 * r + 1) * (2 * r + 1);
  for (int y = rect.Top; y < rect.Bottom; ++y)
    for (int x = rect.Left; x < rect.Right; ++x) {
      int s[3] = {0, 0, 0};
      for (int ky = -r; ky <= r; ++ky)
        for (int kx = -r; kx <= r; ++kx) {
          const int yy = std::clamp(y + ky, rect.Top, rect.Bottom - 1);
          const int xx = std::clamp(x + kx, rect.Left, rect.Right - 1);
          const TPixel24 p = reinterpret_cast<const TPixel24*>(src.ScanLine(yy))[xx];
          s[0] += p.B; s[1] += p.G; s[2] += p.R;
        }
      // Integer division drops the fraction. The in-place version must divide the same way, or the
      // byte comparison fails.
      Row(dst, y)[x] = {uint8_t(s[0] / n), uint8_t(s[1] / n), uint8_t(s[2] / n)};
    }
}

// The same filter in place through the ring, as the neighbourhood filters
// use it.
void BoxInPlace(TBitmap& b, const TRect& rect, int r) {
  TScanLinesManager m(b, rect);
  const int n = (2 * r + 1) * (2 * r + 1);
  // The ring needs r + 1 rows: the r rows above, whose bitmap pixels already hold results, and the
  // current one. Filling it with the top row makes the border repeat upward.
  m.AllocRowBuffers(m.ScanLine(m.Top()), r + 1);
  for (int y = m.Top(); y <= m.Bottom(); ++y) {
    // The row must be saved before out is written, because pixels to the right still need the old
    // values of their left neighbours.
    m.PushRowBuffer(m.ScanLine(y));
    std::vector<const TPixel24*> rows;
    for (int k = -r; k <= r; ++k) {
      // Rows up to the current one come from the ring, where k = -r is buffer 0 and k = 0 is
      // buffer r. Rows below are not filtered yet and can be read from the bitmap. On the last row
      // the repeated row is the one being overwritten, so its saved copy is used instead.
      if (k <= 0) rows.push_back(m.RowBuffer(r + k));
      else if (y == m.Bottom()) rows.push_back(m.RowBuffer(r));
      else rows.push_back(m.ScanLine(std::min(y + k, m.Bottom())));
    }
    TPixel24* out = m.ScanLine(y);
    for (int x = m.Left(); x <= m.Right(); ++x) {
      int s[3] = {0, 0, 0};
      for (const TPixel24* row : rows)
        for (int kx = -r; kx <= r; ++kx) {
          // Clamping to the manager's bounds rather than the bitmap's keeps pixels beside the
          // rectangle out of the sum.
          const TPixel24 p = row[std::clamp(x + kx, m.Left(), m.Right())];
          s[0] += p.B; s[1] += p.G; s[2] += p.R;
        }
      out[x] = {uint8_t(s[0] / n), uint8_t(s[1] / n), uint8_t(s[2] / n)};
    }
  }
}

TEST(ScanLinesManager, RingInPlaceEqualsFilteringFromACopy) {
  struct TCase {
    int Radius;
    TRect Rect;
  };
  const TCase cases[] = {
      {1, WholeImageRect},  {2, WholeImageRect},
      {1, {3, 2, 12, 9}},   {2, {3, 2, 12, 9}},    // interior: outside is never read
      {1, {0, 5, 17, 11}},  {2, {6, 0, 17, 4}},    // touching edges
      {2, {4, 4, 5, 11}},   {2, {2, 7, 13, 8}},    // one column, one row
      {2, {5, 9, 8, 11}},                          // shorter than the radius
  };
  const TBitmap original = Noise(17, 11, 7);
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius " << c.Radius << " rect " << c.Rect.Left << ","
                                    << c.Rect.Top << "," << c.Rect.Right << ","
                                    << c.Rect.Bottom);
    // Clipping changes the rectangle, so it works on a copy. The reference filter needs the
    // clipped one, since it clamps to it directly; the in-place filter gets the raw one because
    // its manager clips for itself.
    TRect rect = c.Rect;
    ASSERT_TRUE(ClipRectToGraphic(rect, original));
    TBitmap expected = original;
    BoxFromCopy(original, expected, rect, c.Radius);
    TBitmap actual = original;
    BoxInPlace(actual, c.Rect, c.Radius);
    EXPECT_EQ(Bytes(actual), Bytes(expected));
  }
}

TEST(ScanLinesManager, CentredRingHoldsTheUnchangedWindow) {
  const TBitmap original = Noise(6, 12, 3);
  // Radius 0 gives a window of a single row, and radius 7 a window of 15 rows, taller than both
  // rectangles, so it repeats the top and bottom rows at once.
  for (int r : {0, 1, 2, 3, 7}) {
    for (TRect rect : {TRect{0, 0, 6, 12}, TRect{1, 2, 5, 10}}) {
      SCOPED_TRACE(testing::Message() << "radius " << r << " top " << rect.Top);
      TBitmap b = original;
      TScanLinesManager m(b, rect);
      m.AllocCenteredRowBuffers(r);
      ASSERT_EQ(m.RowBufferCount(), 2 * r + 1);
      for (int y = m.Top(); y <= m.Bottom(); ++y) {
        // Rows must be pushed from top to bottom, one at a time. Step y writes no lower than y +
        // r, so row y + 1 + r is still unchanged when the next push needs it.
        m.PushCenteredRowBuffer(y);
        for (int k = -r; k <= r; ++k) {
          const int row = std::clamp(y + k, m.Top(), m.Bottom());
          // Compared with the original picture, since b is being painted over as the loop goes.
          const auto* want = reinterpret_cast<const TPixel24*>(original.ScanLine(row));
          ASSERT_TRUE(std::equal(m.RowBuffer(r + k) + m.Left(),
                                 m.RowBuffer(r + k) + m.Right() + 1, want + m.Left()))
              << "row " << y << ", k " << k;
        }
        // Mask steps write squares reaching r rows down, also into the last
        // row; the window must not see those writes, even where it repeats
        // the last row.
        for (int yy = y; yy <= std::min(y + r, m.Bottom()); ++yy)
          std::fill(m.ScanLine(yy) + m.Left(), m.ScanLine(yy) + m.Right() + 1,
                    TPixel24{1, 2, 3});
      }
    }
  }
}

// --- TDiBitmap ------------------------------------------------------------------

TEST(DiBitmap, WritesOnlyInsideTheClipRect) {
  struct TCase {
    int X, Y;
    bool Written;
  };
  const TCase cases[] = {{2, 1, true},  {7, 5, true},  {8, 3, false},  // Right excluded
                         {1, 3, false}, {4, 6, false}, {4, 0, false},
                         {-1, -1, false}};
  TBitmap b = Filled(10, 8, {0, 0, 0});
  TDiBitmap d(b, {2, 1, 8, 6});
  EXPECT_EQ(d.ClipRect, (TRect{2, 1, 8, 6}));
  for (const TCase& c : cases) {
    d.SetPixel(c.X, c.Y, 0x112233);
    // The negative case only checks that SetPixel copes with such a point; there is no pixel there
    // to read back.
    if (c.X >= 0 && c.Y >= 0) {
      const TPixel24 want = c.Written ? TPixel24{0x33, 0x22, 0x11} : TPixel24{0, 0, 0};
      EXPECT_EQ(Px(b, c.X, c.Y), want) << c.X << "," << c.Y;
    }
  }
  // Works on the pixel the first case wrote: 0x112233 xor 0xFF00FF = 0xEE22CC.
  d.XorPixel(2, 1, 0xFF00FF);
  EXPECT_EQ(Px(b, 2, 1), (TPixel24{0xCC, 0x22, 0xEE}));
  d.XorPixel(8, 1, 0xFFFFFF);
  EXPECT_EQ(Px(b, 8, 1), (TPixel24{0, 0, 0}));
  // Column 3 starts 3 x 3 = 9 bytes into the row.
  EXPECT_EQ(d.PixelPtr(3, 4), b.ScanLine(4) + 9);

  d.SetClipRect({-5, -5, 100, 3});
  EXPECT_EQ(d.ClipRect, (TRect{0, 0, 10, 3}));
  d.SetClipRect({5, 5, 2, 2});  // inverted: empty, nothing written
  d.SetPixel(3, 3, 0xFFFFFF);
  EXPECT_EQ(Px(b, 3, 3), (TPixel24{0, 0, 0}));
}

// --- Numbers --------------------------------------------------------------------

TEST(ScanMan, RoundToByte) {
  // Anything above 254 becomes 255, so 254.2 goes up although plain rounding would give 254. Below
  // that, halves go to the even neighbour, and NaN gives 0.
  const std::pair<double, int> cases[] = {
      {254.2, 255}, {-0.4, 0}, {0, 0},       {0.5, 0},     {1.5, 2},
      {2.5, 2},     {253.5, 254}, {254, 254}, {300, 255},  {1e300, 255},
      {std::numeric_limits<double>::quiet_NaN(), 0}, {-1e300, 0}};
  for (auto [x, want] : cases) EXPECT_EQ(RoundToByte(x), want) << x;
  // The rule itself on a fine grid, halves and quarters included.
  for (int k = -2048; k <= 256 * 1024; ++k) {
    // Dividing by 1024 is exact in binary, so the halves on the grid are true halves. The range
    // runs from -2 to 256, past both ends of a byte.
    const double x = k / 1024.0;
    const int want = x <= 0 ? 0 : x > 254 ? 255 : static_cast<int>(Round(x));
    ASSERT_EQ(RoundToByte(x), want) << x;
  }
}

TEST(ScanMan, KernelsAtTheirKnots) {
  struct TCase {
    double (*K)(double);
    double At0, At1, At2;
  };
  // Values at distances 0, 1 and 2. Mitchell's 8/9 + 2 x 1/18 = 1, so a sample on a pixel keeps a
  // flat area's brightness but mixes in the neighbours.
  const TCase cases[] = {{BicubicKernel, 1, 0, 0},
                         {MitchellKernel, 8.0 / 9, 1.0 / 18, 0},
                         {LagrangeKernel, 1, 0, 0}};
  for (const TCase& c : cases) {
    EXPECT_NEAR(c.K(0), c.At0, 1e-15);
    EXPECT_NEAR(c.K(1), c.At1, 1e-15);
    EXPECT_NEAR(c.K(std::nextafter(1.0, 0.0)), c.At1, 1e-12);  // both pieces meet
    EXPECT_NEAR(c.K(2), c.At2, 1e-14);
  }
}

TEST(ScanMan, BilinearMix) {
  TPixel24 p;
  // The colours are top left, top right, bottom left and bottom right, followed by the x and y
  // fractions. Fractions of 0 or 1 must return one corner exactly.
  BilinearMix(p, 0x000010, 0x000020, 0x000030, 0x0000FF, 0, 0);
  EXPECT_EQ(p.B, 0x10);
  BilinearMix(p, 0x000010, 0x000020, 0x000030, 0x0000FF, 1, 0);
  EXPECT_EQ(p.B, 0x20);
  BilinearMix(p, 0x000010, 0x000020, 0x000030, 0x0000FF, 0, 1);
  EXPECT_EQ(p.B, 0x30);
  // (0 + 255 + 0 + 0) / 4 = 63.75 -> 64; channels stay apart.
  BilinearMix(p, 0x000000, 0xFF0000, 0x000000, 0x0000FF, 0.5, 0.5);
  EXPECT_EQ(p, (TPixel24{64, 0, 64}));
  // 127.5 goes to the even 128.
  BilinearMix(p, 0, 0x00FF00, 0, 0x00FF00, 0.5, 0.25);
  EXPECT_EQ(p.G, 128);
}

// --- Samplers -------------------------------------------------------------------

// Row 0 holds column index x in blue, so a sample shows which column it read.
TBitmap ColumnBitmap(int w, int h) {
  TBitmap b(w, h);
  // Green holds the row number, so a pixel identifies both of its coordinates as long as they stay
  // below 256.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Row(b, y)[x] = {uint8_t(x), uint8_t(y), 7};
  return b;
}

TEST(ScanLinesManagerEx, NearestRoundsHalvesToEven) {
  TBitmap b = ColumnBitmap(20, 5);
  TScanLinesManagerEx m(b, WholeImageRect);
  // -0.5 rounds to column 0 and so still counts as inside, while 18.6 reaches the last column.
  const std::pair<double, int> cases[] = {{9.5, 10}, {10.5, 10}, {8.5, 8}, {9.49, 9},
                                          {-0.5, 0}, {18.6, 19}};
  for (auto [x, col] : cases) {
    TPixel24 p;
    m.Sample(p, x, 0);
    EXPECT_EQ(p.B, col) << x;
  }
}

TEST(ScanLinesManagerEx, BilinearAtTheEdgeMeetsBackColorOrTheEdge) {
  TBitmap b = Filled(10, 6, {100, 100, 100});
  TScanLinesManagerEx m(b, {2, 1, 8, 5});
  m.SetInterpolation(ikBilinear);
  m.BackColor = {255, 0, 40};
  TPixel24 p;
  // Right() is 7, so the point lies midway between columns 7 and 8. Column 8 exists in the bitmap
  // and is also 100, but it is outside the rectangle and must count as BackColor: green (100 + 0)
  // / 2 = 50, red (100 + 40) / 2 = 70.
  m.Sample(p, m.Right() + 0.5, m.Top());
  EXPECT_EQ(p, (TPixel24{178, 50, 70}));  // half and half, 177.5 -> 178
  m.EdgeClamp = true;
  m.Sample(p, m.Right() + 0.5, m.Top());
  EXPECT_EQ(p, (TPixel24{100, 100, 100}));
}

TEST(ScanLinesManagerEx, InterpolatingKernelsKeepPixelsAtIntegerPoints) {
  TBitmap b = Noise(12, 10, 11);
  TScanLinesManagerEx m(b, WholeImageRect);
  m.EdgeClamp = true;
  // Mitchell is missing because its weight at distance 0 is 8/9, not 1, so it does not return the
  // pixel itself.
  for (TInterpolationKind kind : {ikBilinear, ikBicubic, ikLagrange}) {
    m.SetInterpolation(kind);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        TPixel24 p;
        m.Sample(p, x, y);
        ASSERT_EQ(p, Px(b, x, y)) << int(kind) << " at " << x << "," << y;
      }
  }
}

TEST(ScanLinesManagerEx, MitchellSpreadsAPointByItsWeights) {
  TBitmap b = Filled(9, 9, {0, 0, 0});
  // A lone white pixel on black makes a sample equal 255 times the product of its x and y weights.
  Row(b, 4)[4] = {255, 255, 255};
  TScanLinesManagerEx m(b, WholeImageRect);
  m.SetInterpolation(ikMitchell);
  struct TCase {
    double X, Y;
    int Want;
  };
  const TCase cases[] = {
      {4, 4, 201},    // 255 x (8/9)^2 = 201.48
      {5, 4, 13},     // 255 x 8/9 x 1/18 = 12.59
      {5, 5, 1},      // 255 / 324 = 0.79
      {6, 4, 0},      // distance 2
  };
  for (const TCase& c : cases) {
    TPixel24 p;
    m.Sample(p, c.X, c.Y);
    EXPECT_EQ(p.G, c.Want) << c.X << "," << c.Y;
  }
}

// Every tap outside the rectangle must read the nearest edge pixel: a
// rectangle inside a bitmap whose border repeats its edge pixels samples the
// same as that padded bitmap, inside, near and beyond the edges.
TEST(ScanLinesManagerEx, EdgeClampEqualsAPaddedBitmapForEveryKind) {
  // The padding must hold all taps of the reference. At x = -2.5 a kernel of reach 2 uses columns
  // -4 to -1, and near x = 8.5 columns 7 to 10, exactly what pad = 4 provides around w = 7.
  // Widening the sampled range needs more padding.
  const int w = 7, h = 5, pad = 4;
  TBitmap inner = Noise(w, h, 5);
  TBitmap padded(w + 2 * pad, h + 2 * pad);
  for (int y = 0; y < h + 2 * pad; ++y)
    for (int x = 0; x < w + 2 * pad; ++x)
      Row(padded, y)[x] = Px(inner, std::clamp(x - pad, 0, w - 1), std::clamp(y - pad, 0, h - 1));
  // The inner bitmap placed inside a noisy one at the same offset (halves
  // round to even, so the offsets must agree): outside pixels must not leak.
  TBitmap host = Noise(w + 2 * pad, h + 2 * pad, 9);
  for (int y = 0; y < h; ++y) std::copy_n(Row(inner, y), w, Row(host, y + pad) + pad);

  TScanLinesManagerEx clamped(host, {pad, pad, pad + w, pad + h});
  clamped.EdgeClamp = true;
  TScanLinesManagerEx reference(padded, WholeImageRect);
  for (TInterpolationKind kind = 0; kind <= 5; ++kind) {
    clamped.SetInterpolation(kind);
    reference.SetInterpolation(kind);
    for (double y = -2.5; y <= h + 1.5; y += 0.375)  // exact steps
      for (double x = -2.5; x <= w + 1.5; x += 0.3125) {
        TPixel24 a, e;
        clamped.Sample(a, x + pad, y + pad);
        reference.Sample(e, x + pad, y + pad);
        ASSERT_EQ(a, e) << "kind " << int(kind) << " at " << x << "," << y;
      }
  }
}

TEST(ScanLinesManagerEx, FarAndInvalidPointsGiveBackColor) {
  TBitmap b = Noise(8, 8, 2);
  TScanLinesManagerEx m(b, WholeImageRect);
  m.BackColor = {10, 128, 250};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Such values do not fit an int, and NaN fails ordinary comparisons, so they have to be sorted
  // out before any conversion to a pixel index.
  const std::pair<double, double> points[] = {{-50, 3}, {3, 1e300}, {-1e300, -1e300},
                                              {nan, 2}, {2, nan}, {1e9, 1e9}};
  for (TInterpolationKind kind = 0; kind <= 4; ++kind) {
    m.SetInterpolation(kind);
    for (auto [x, y] : points) {
      TPixel24 p;
      m.Sample(p, x, y);
      EXPECT_EQ(p, m.BackColor) << int(kind) << " at " << x << "," << y;
    }
  }
}

TEST(ScanLinesManagerEx, IsInsideMargins) {
  TBitmap b(30, 20);
  TScanLinesManagerEx m(b, {5, 4, 15, 12});  // bounds 5..14, 4..11
  struct TCase {
    TInterpolationKind Kind;
    double X, Y;
    bool Inside;
  };
  // The bounds widen by 0, 1 or 2 pixels depending on the kind, limits included. For kind 2, x may
  // reach 14 + 2 = 16; for kind 1, y = 12.01 is just past 11 + 1. Kind 0 rejects 14.5 even though
  // rounding to even would give column 14.
  const TCase cases[] = {
      {2, 16, 4, true},    {0, 14.5, 4, false}, {0, 14, 11, true},  {0, 5, 3.99, false},
      {1, 4, 3, true},     {1, 3.99, 4, false}, {1, 15, 12.01, false},
      {3, 3, 13, true},    {4, 2.99, 4, false}, {9, 16, 13, true},   // kinds above 1: 2
  };
  for (const TCase& c : cases)
    EXPECT_EQ(m.IsInside(c.Kind, c.X, c.Y), c.Inside)
        << int(c.Kind) << " at " << c.X << "," << c.Y;
}

TEST(ScanLinesManagerEx, UnknownKindsSampleAndPlotBilinearly) {
  TBitmap b = Noise(6, 6, 4);
  TScanLinesManagerEx m(b, WholeImageRect);
  TPixel24 bilinear, other;
  m.SetInterpolation(ikBilinear);
  m.Sample(bilinear, 2.3, 3.6);
  m.SetInterpolation(9);
  m.Sample(other, 2.3, 3.6);
  EXPECT_EQ(other, bilinear);
  m.Plotter(1.5, 1.5, {0, 0, 0});  // reaches four pixels, not one
  int changed = 0;
  // The same arguments must rebuild the same noise, which serves as the picture before plotting.
  const TBitmap before = Noise(6, 6, 4);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x)
      changed += !(Px(b, x, y) == reinterpret_cast<const TPixel24*>(before.ScanLine(y))[x]);
  EXPECT_EQ(changed, 4);
}

TEST(ScanLinesManagerEx, Plotters) {
  TBitmap b = Filled(10, 6, {0, 0, 0});
  TScanLinesManagerEx m(b, {0, 0, 6, 6});  // column 6 and beyond outside
  const TPixel24 white{255, 255, 255};

  m.Opacity = 50;
  // 255 x 50 div 100 = 127, the fraction dropped.
  m.Plotter(2.5, 3, white);  // nearest: column 2 (even)
  EXPECT_EQ(Px(b, 2, 3), (TPixel24{127, 127, 127}));
  EXPECT_EQ(Px(b, 3, 3), (TPixel24{0, 0, 0}));
  m.Plotter(5.5, 1, white);  // rounds to 6: outside, nothing
  EXPECT_EQ(Px(b, 6, 1), (TPixel24{0, 0, 0}));

  m.SetInterpolation(ikBilinear);
  m.Opacity = 100;
  // Weights Round(37.5) = 38, Round(12.5) = 12: 255 x 38 div 100 = 96.
  m.Plotter(1.25, 0.5, white);
  EXPECT_EQ(Px(b, 1, 0).B, 96);
  // The far column has weight 0.25 x 0.5 = 12.5 %, rounded to the even 12: 255 x 12 div 100 = 30.
  EXPECT_EQ(Px(b, 2, 0).B, 30);
  EXPECT_EQ(Px(b, 1, 1).B, 96);
  EXPECT_EQ(Px(b, 2, 1).B, 30);
  m.Opacity = 50;  // w x Opacity div 100: 38 x 50 div 100 = 19
  m.Plotter(3.25, 4.5, white);
  // The weight is rounded to a whole percent before opacity scales it, so 19 % gives 255 x 19 div
  // 100 = 48.
  EXPECT_EQ(Px(b, 3, 4).B, 48);
  // At the right edge only the inside column is written.
  // 50 x 50 div 100 = 25 %.
  m.Plotter(5.5, 2, white);
  EXPECT_EQ(Px(b, 5, 2).B, 63);
  EXPECT_EQ(Px(b, 6, 2).B, 0);
}

TEST(ScanLinesManagerEx, PixelAccessAndEdge) {
  TBitmap b = ColumnBitmap(8, 8);
  TScanLinesManagerEx m(b, {2, 2, 6, 6});
  EXPECT_EQ(m.GetPixel(3, 4), Px(b, 3, 4));
  m.SetPixel(3, 4, 0x0A0B0C);
  EXPECT_EQ(Px(b, 3, 4), (TPixel24{0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(m.PixelAtOrEdge(0, 0), m.BackColor);
  m.EdgeClamp = true;
  // Each coordinate is clamped on its own to the bounds 2..5, so (0, 7) reads the corner (2, 5),
  // while (9, 3) keeps its row.
  EXPECT_EQ(m.PixelAtOrEdge(0, 7), Px(b, 2, 5));
  EXPECT_EQ(m.PixelAtOrEdge(9, 3), Px(b, 5, 3));
}

}  // namespace
