/*
 * Compares rectangle helpers with tables of results worked out by hand. Left and Top belong to a
 * rectangle while Right and Bottom lie just past it, and many expected values depend on that.
 * Helpers that change their argument get a copy of the table entry, so a failure message can still
 * print the original input. The cases concentrate on reversed corners, empty results, halves in
 * rounding and rectangles larger than their container.
 */
#include "pixel/RectUtils.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/graphics/Bitmap.h"

// The two operators stand outside the unnamed namespace so that googletest's templates can find
// them by argument-dependent lookup for global types. Mismatches then print as coordinates.
static std::ostream& operator<<(std::ostream& os, const TRect& r) {
  return os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
static std::ostream& operator<<(std::ostream& os, const TPoint& p) {
  return os << "(" << p.X << ", " << p.Y << ")";
}

namespace {

TEST(RectUtilsTest, ClipRectToGraphicNormalisesAndIntersects) {
  const TBitmap bmp(640, 480);
  struct Case {
    TRect in;
    TRect out;
    bool nonEmpty;
  } cases[] = {
      {WholeImageRect, {0, 0, 640, 480}, true},
      {{700, 10, 800, 20}, {0, 0, 0, 0}, false},   // beyond the right edge
      {{50, 40, 10, 5}, {10, 5, 50, 40}, true},    // reversed corners
      {{-5, 470, 3, 490}, {0, 470, 3, 480}, true},
      {{10, 10, 10, 20}, {0, 0, 0, 0}, false},     // no width
  };
  for (const auto& c : cases) {
    TRect r = c.in;
    EXPECT_EQ(ClipRectToGraphic(r, bmp), c.nonEmpty) << c.in;
    EXPECT_EQ(r, c.out) << c.in;
  }
  // With an empty bitmap nothing can remain, so the result is false and an all-zero rectangle, as
  // in the other empty cases.
  TRect r = WholeImageRect;
  EXPECT_FALSE(ClipRectToGraphic(r, TBitmap()));
  EXPECT_EQ(r, TRect{});
}

TEST(RectUtilsTest, MeasuresAndCornersIgnoreOrientation) {
  const TRect reversed{50, 40, 10, 5};
  EXPECT_EQ(RectWidth(reversed), 40);
  EXPECT_EQ(RectHeight(reversed), 35);
  EXPECT_EQ(NormalizeRect(reversed), (TRect{10, 5, 50, 40}));
  // The corners may come in any order; each axis is sorted by itself and nothing is added to the
  // larger value.
  EXPECT_EQ(RectFromCorners(3, 9, -2, 1), (TRect{-2, 1, 3, 9}));
  EXPECT_TRUE(IsPointRect({7, 8, 7, 8}));
  EXPECT_FALSE(IsPointRect({7, 8, 8, 8}));
  EXPECT_EQ(PointToFloatPoint({-3, 4}), FloatPoint(-3.0, 4.0));
}

// The shorter side sets the size and only the flag of the longer axis matters. For 30 x 10 the
// side is 10: keeping the left gives 10 to 20, keeping the right gives 30 to 40.
TEST(RectUtilsTest, SquareRectFromDragCutsTheLongerSide) {
  struct Case {
    TRect in;
    bool keepLeft, keepTop;
    TRect out;
  } cases[] = {
      {{10, 20, 40, 30}, true, true, {10, 20, 20, 30}},    // wide: width cut, left kept
      {{10, 20, 40, 30}, false, true, {30, 20, 40, 30}},   // wide: right kept
      {{10, 20, 15, 50}, true, true, {10, 20, 15, 25}},    // tall: height cut, top kept
      {{10, 20, 15, 50}, true, false, {10, 45, 15, 50}},   // tall: bottom kept
      {{0, 0, 8, 8}, false, false, {0, 0, 8, 8}},          // already square
      {{40, 30, 10, 20}, true, true, {10, 20, 20, 30}},    // normalised first
  };
  for (const auto& c : cases)
    EXPECT_EQ(SquareRectFromDrag(c.in, c.keepLeft, c.keepTop), c.out) << c.in;
}

// The ratio is width over height. At 2.0 a width of 100 needs a height of 50, which fits, so the
// height is cut. At 0.5 it would need 200, so the width becomes 100 * 0.5 = 50. Halves round to
// the even number.
TEST(RectUtilsTest, AspectRectFromDragKeepsTheFittingSide) {
  struct Case {
    TRect in;
    bool keepLeft, keepTop;
    double ratio;
    TRect out;
  } cases[] = {
      {{0, 0, 100, 100}, true, true, 2.0, {0, 0, 100, 50}},      // height cut
      {{0, 0, 100, 100}, true, false, 2.0, {0, 50, 100, 100}},
      {{0, 0, 100, 100}, true, true, 0.5, {0, 0, 50, 100}},      // width cut
      {{0, 0, 100, 100}, false, true, 0.5, {50, 0, 100, 100}},
      {{0, 0, 5, 10}, true, true, 2.0, {0, 0, 5, 2}},            // Round(2.5) = 2
      {{0, 0, 7, 10}, true, true, 2.0, {0, 0, 7, 4}},            // Round(3.5) = 4
  };
  for (const auto& c : cases)
    EXPECT_EQ(AspectRectFromDrag(c.in, c.keepLeft, c.keepTop, c.ratio), c.out)
        << c.in << " ratio " << c.ratio;
}

// With true the width follows from the height and Right moves, 5 * 2.5 = 12.5 giving 12; with
// false the height is width / ratio and Bottom moves. Left and Top stay.
TEST(RectUtilsTest, ApplyAspectRatioMovesOneEdge) {
  EXPECT_EQ(ApplyAspectRatio({3, 4, 13, 9}, true, 2.5), (TRect{3, 4, 15, 9}));   // 12.5 -> 12
  EXPECT_EQ(ApplyAspectRatio({3, 4, 13, 9}, true, 1.5), (TRect{3, 4, 11, 9}));   // 7.5 -> 8
  EXPECT_EQ(ApplyAspectRatio({0, 1, 10, 20}, false, 4.0), (TRect{0, 1, 10, 3})); // 2.5 -> 2
}

TEST(RectUtilsTest, AlignRectInRectByEveryCode) {
  // R is 10 x 6; the container is 31 x 21 at (100, 200).
  const TRect container{100, 200, 131, 221};
  const TRect start{3, 4, 13, 10};
  const int cx = 110, rx = 121, cy = 207, by = 215;  // (31 - 10) div 2, (21 - 6) div 2
  // Codes 0 to 8 walk a 3 x 3 grid row by row. Code 9 centres horizontally only and keeps Top at
  // 4, code 10 centres vertically only and keeps Left at 3, and 11 and 12 move nothing.
  const TPoint expected[13] = {{100, 200}, {cx, 200}, {rx, 200}, {100, cy}, {cx, cy},
                               {rx, cy},   {100, by}, {cx, by},  {rx, by},  {cx, 4},
                               {3, cy},    {3, 4},    {3, 4}};
  for (int code = 0; code <= 12; ++code) {
    TRect r = start;
    AlignRectInRect(r, container, static_cast<uint8_t>(code));
    const TPoint p = expected[code];
    EXPECT_EQ(r, (TRect{p.X, p.Y, p.X + 10, p.Y + 6})) << "code " << code;
  }
  // A container smaller than R: (5 - 10) div 2 truncates to -2.
  TRect r{0, 0, 10, 10};
  AlignRectInRect(r, {0, 0, 5, 5}, 4);
  EXPECT_EQ(r, (TRect{-2, -2, 8, 8}));
}

// The minimum is 5 x 4, and each flag picks the edge that gives way: Right = 10 + 5 or Left = 12 -
// 5. A reversed width counts as -5 and is not normalised first.
TEST(RectUtilsTest, EnforceMinRectSize) {
  struct Case {
    TRect in;
    bool moveRight, moveBottom;
    TRect out;
  } cases[] = {
      {{10, 10, 12, 11}, true, true, {10, 10, 15, 14}},
      {{10, 10, 12, 11}, false, false, {7, 7, 12, 11}},
      {{10, 10, 30, 30}, false, false, {10, 10, 30, 30}},  // big enough
      {{10, 10, 5, 30}, true, true, {10, 10, 15, 30}},     // reversed width is too small
  };
  for (const auto& c : cases) {
    TRect r = c.in;
    EnforceMinRectSize(r, 5, 4, c.moveRight, c.moveBottom);
    EXPECT_EQ(r, c.out) << c.in;
  }
}

// Right and bottom are corrected before left and top, which decides the oversized case: 50 to 200
// first shifts to -50 to 100, then to 0 to 150. Clipping afterwards cuts it at 100.
TEST(RectUtilsTest, KeepRectInBoundsShiftsThenClips) {
  const TRect bounds{0, 0, 100, 50};
  struct Case {
    TRect in;
    bool clip;
    TRect out;
  } cases[] = {
      {{90, 45, 110, 60}, false, {80, 35, 100, 50}},   // pushed left and up
      {{-10, -5, 10, 5}, false, {0, 0, 20, 10}},       // pushed right and down
      {{20, 10, 30, 20}, false, {20, 10, 30, 20}},     // inside
      {{50, 40, 200, 90}, false, {0, 0, 150, 50}},     // larger: ends on left and top
      {{50, 40, 200, 90}, true, {0, 0, 100, 50}},
  };
  for (const auto& c : cases) {
    TRect r = c.in;
    KeepRectInBounds(r, bounds, c.clip);
    EXPECT_EQ(r, c.out) << c.in;
  }
}

// The largest coordinates allowed are Right - 1 and Bottom - 1, so x = 30 becomes 29.
TEST(RectUtilsTest, ClampPointToRect) {
  const TRect b{10, 20, 30, 40};
  struct Case {
    TPoint in, out;
  } cases[] = {{{5, 25}, {10, 25}}, {{30, 25}, {29, 25}}, {{15, 19}, {15, 20}},
               {{15, 40}, {15, 39}}, {{29, 39}, {29, 39}}, {{-1, 99}, {10, 39}}};
  for (const auto& c : cases) {
    TPoint p = c.in;
    ClampPointToRect(p, b);
    EXPECT_EQ(p, c.out) << c.in;
  }
}

// The point must end up inside, so the far edges go one past it: y = 45 gives Bottom 46, while y =
// 10 gives Top 10.
TEST(RectUtilsTest, ExtendRectToPoint) {
  const TRect r0{10, 20, 30, 40};
  struct Case {
    TPoint p;
    TRect out;
  } cases[] = {
      {{5, 25}, {5, 20, 30, 40}},    // left of it: Left only
      {{30, 25}, {10, 20, 31, 40}},  // on Right: Right = X + 1
      {{29, 39}, {10, 20, 30, 40}},  // inside
      {{15, 10}, {10, 10, 30, 40}},
      {{15, 45}, {10, 20, 30, 46}},
  };
  for (const auto& c : cases) {
    TRect r = r0;
    ExtendRectToPoint(r, c.p);
    EXPECT_EQ(r, c.out) << c.p;
  }
}

}  // namespace
