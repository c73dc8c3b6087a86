/*
 * Checks the 3 x 3 matrix routines, the affine and projective transformations built on them, and
 * the bitmap drawing that uses both. A transformation gets a source rectangle and a matrix or four
 * corners; PrepareTransform then readies the reverse mapping, which drawing uses to find the
 * source point of each destination pixel. Expected values come from hand calculation, from an
 * older convexity rule kept here for comparison, and from a plain sequential drawing loop. The
 * drawing tests share the program-wide progress state, which the fixture resets around each test
 * and whose reports show whether pixels were resampled or copied.
 */
#include "pixel/Transformation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/scanlines.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// Gives typed access to a row, which relies on TPixel24 taking exactly the 3 bytes of a 24-bit
// pixel.
TPixel24* Row(TBitmap& b, int y) { return reinterpret_cast<TPixel24*>(b.ScanLine(y)); }

// Copies the pixel memory, so a later comparison notices a change in any byte of it rather than at
// chosen points.
std::vector<uint8_t> Bytes(const TBitmap& b) { return {b.Bits(), b.Bits() + b.ImageSize()}; }

constexpr TPixel24 kGrey{50, 60, 70};

// With eps 0 the matrices must be equal, and a NaN on either side fails at any eps.
void ExpectMatrixNear(const TMatrix3& a, const TMatrix3& b, double eps) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], eps) << i << "," << j;
}

// ---- Matrix routines ----------------------------------------------------------------

TEST(TransformMatrix, DeterminantsAndAdjugate) {
  EXPECT_EQ(Det2(3, 4, 5, 6), 3 * 6 - 4 * 5);
  EXPECT_EQ(Det3(2, 0, 1, 1, 3, 2, 1, 1, 1), 2 * (3 - 2) - 0 + 1 * (1 - 3));
  const TMatrix3 m{{{2, -1, 0}, {1, 3, 4}, {5, 0, -2}}};
  const double det = MatrixDeterminant(m);
  // The terms are -12 and -22, so the determinant is -34: being neither 0 nor 1, it makes the
  // adjugate check below meaningful.
  EXPECT_DOUBLE_EQ(det, 2 * (-6 - 0) + 1 * (-2 - 20) + 0);
  // MatrixAdjoint works in place, so it gets a copy and m stays available for the product.
  TMatrix3 adj = m;
  MatrixAdjoint(adj);
  TMatrix3 p;
  MatrixMultiply(m, adj, p);  // adj x m = det x I
  TMatrix3 want = IdentityMatrix;
  MatrixScaleBy(want, det);
  ExpectMatrixNear(p, want, 1e-12);
}

TEST(TransformMatrix, MultiplyPutsTheSecondArgumentOnTheLeft) {
  const TMatrix3 a{{{1, 2, 0}, {0, 1, 0}, {0, 0, 1}}};
  const TMatrix3 b{{{1, 0, 0}, {3, 1, 0}, {0, 0, 1}}};
  TMatrix3 c;
  MatrixMultiply(a, b, c);  // B x A
  // The order shows in the second row: B x A gives 3 * 2 + 1 = 7 in its middle, while A x B would
  // put the 7 at the top left.
  ExpectMatrixNear(c, TMatrix3{{{1, 2, 0}, {3, 7, 0}, {0, 0, 1}}}, 0);
  TMatrix3 alias = b;
  // The result may overwrite an input, so the routine must not read elements it has already
  // replaced.
  MatrixMultiply(a, alias, alias);
  ExpectMatrixNear(alias, c, 0);
  TVector3 v{1, 1, 1};
  VectorTransform(c, v, v);
  // The vector is a row on the left of the matrix: x = 1 + 3 = 4 and y = 2 + 7 = 9. As a column on
  // the right it would give 3 and 10. With rows, the left matrix of a product acts first.
  EXPECT_EQ(v, (TVector3{4, 9, 1}));
}

TEST(TransformMatrix, InvertRegularMatrices) {
  TMatrix3 m{{{2, 0, 0}, {0, 4, 0}, {10, 20, 1}}};
  MatrixInvert(m);
  // The matrix maps x to 2x + 10 and y to 4y + 20, so the inverse halves x and quarters y, with
  // offsets -10 / 2 = -5 and -20 / 4 = -5.
  ExpectMatrixNear(m, TMatrix3{{{0.5, 0, 0}, {0, 0.25, 0}, {-5, -5, 1}}}, 1e-15);
  // |det| exactly 1e-5 is regular, as before.
  TMatrix3 s{{{0.01, 0, 0}, {0, 0.001, 0}, {0, 0, 1}}};
  // 0.01 * 0.001 need not round to exactly 1e-5, so the check allows a relative error of 1e-12.
  ASSERT_GE(std::fabs(MatrixDeterminant(s)), 1e-5 * (1 - 1e-12));
  MatrixInvert(s);
  EXPECT_NEAR(s[0][0], 100, 1e-9);
  EXPECT_NEAR(s[1][1], 1000, 1e-9);
}

// Fault mended (F7): a small determinant is not singular by itself.
TEST(TransformMatrix, SmallButWellConditionedDeterminantsInvert) {
  for (double k : {1e-3, 3e-3, 1e-4}) {
    TMatrix3 m{{{k, 0, 0}, {0, k, 0}, {0, 0, 1}}};
    // Confirms that each case really lies below an absolute limit of 1e-5: the determinants are k
    // squared, from 1e-8 to 9e-6.
    ASSERT_LT(std::fabs(MatrixDeterminant(m)), 1e-5);
    EXPECT_FALSE(MatrixIsSingular(m)) << k;
    MatrixInvert(m);
    // The tolerance scales with the result: for k = 1e-3 the expected 1000 may be off by 0.001.
    EXPECT_NEAR(m[0][0], 1 / k, 1e-6 / k);
    EXPECT_NEAR(m[1][1], 1 / k, 1e-6 / k);
  }
}

TEST(TransformMatrix, SingularMatricesBecomeTheIdentity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TMatrix3 cases[] = {
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
      {{{0, 0, 0}, {0, 1, 0}, {5, 5, 1}}},                  // Scale(0, 1)
      {{{1, 1, 0}, {1, 1 + 1e-13, 0}, {0, 0, 1}}},          // tiny relative to its scale
      {{{nan, 0, 0}, {0, 1, 0}, {0, 0, 1}}},                // not finite
  };
  for (const TMatrix3& c : cases) {
    // MatrixInvert overwrites its argument, and for a singular one it replaces the whole matrix:
    // the offsets (5, 5) of the second case must vanish too. The NaN case needs care because
    // ordinary comparisons with NaN are false.
    TMatrix3 m = c;
    MatrixInvert(m);
    ExpectMatrixNear(m, IdentityMatrix, 0);
  }
}

TEST(TransformMatrix, RelativeThresholdFollowsTheRowNorms) {
  // Hadamard ratio = |det| / product of the row norms.
  const TMatrix3 justAbove{{{1e-6, 0, 0}, {0, 2e-6, 0}, {0, 0, 1}}};  // ratio 1
  // The determinant is 2e-12, but the row norms multiply to 2e-12 as well, so the size of the
  // numbers cancels out.
  EXPECT_FALSE(MatrixIsSingular(justAbove));
  // About the same determinant (1e-12), rows nearly parallel: ratio 5e-13.
  const TMatrix3 parallel{{{1, 1, 0}, {1, 1 + 1e-12, 0}, {0, 0, 1}}};
  // Makes sure rounding has not turned the determinant into zero, so the verdict below comes from
  // the ratio: both rows have a norm of about 1.414, and 1e-12 / 2 = 5e-13.
  EXPECT_GT(std::fabs(MatrixDeterminant(parallel)), 1e-13);
  EXPECT_TRUE(MatrixIsSingular(parallel));
}

// ---- Affine transformations ---------------------------------------------------------------

TEST(AffineTransformation, RotateNinetyDegrees) {
  TAffineTransformation t;
  t.Rotate(0, 0, 90);
  double x, y;
  t.Transform(1, 0, x, y);
  // Rounded because the cosine of 90 degrees does not come out as an exact zero. With y pointing
  // down, (1, 0) going to (0, -1) is a counterclockwise turn on screen.
  EXPECT_EQ(std::lround(x), 0);
  EXPECT_EQ(std::lround(y), -1);
  t.Transform(0, 1, x, y);
  EXPECT_EQ(std::lround(x), 1);
  EXPECT_EQ(std::lround(y), 0);
}

TEST(AffineTransformation, RotateKeepsTheCentre) {
  for (double angle : {12.5, 90.0, -33.0, 180.0, 271.0}) {
    TAffineTransformation t;
    t.Rotate(7, 11, angle);
    double x, y;
    t.Transform(7, 11, x, y);
    EXPECT_NEAR(x, 7, 1e-12) << angle;
    EXPECT_NEAR(y, 11, 1e-12) << angle;
  }
}

TEST(AffineTransformation, OperationsApplyInCallOrder) {
  TAffineTransformation a;
  a.Scale(2, 3);
  a.TranslateBy(5, 7);
  double x, y;
  a.Transform(1, 1, x, y);
  // Scaling first gives 1 * 2 + 5 = 7 and 1 * 3 + 7 = 10; translating first gives (1 + 5) * 2 = 12
  // and (1 + 7) * 3 = 24.
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 10);
  TAffineTransformation b;
  b.TranslateBy(5, 7);
  b.Scale(2, 3);
  b.Transform(1, 1, x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 24);
}

TEST(AffineTransformation, SkewAndReverse) {
  TAffineTransformation t;
  t.Skew(0.5, 0.25);
  double x, y;
  t.Transform(4, 8, x, y);
  EXPECT_EQ(x, 4 + 0.5 * 8);
  EXPECT_EQ(y, 0.25 * 4 + 8);
  t.TranslateBy(3, -2);
  EXPECT_FALSE(t.Prepared);
  t.PrepareTransform();
  EXPECT_TRUE(t.Prepared);
  t.Transform(4, 8, x, y);
  double sx, sy;
  // ReverseTransform takes whole destination pixels. The point was chosen to land on (8 + 3, 9 -
  // 2) = (11, 7), so the casts cut nothing off and the way back is exact.
  t.ReverseTransform(int(x), int(y), sx, sy);
  EXPECT_NEAR(sx, 4, 1e-12);
  EXPECT_NEAR(sy, 8, 1e-12);
}

// The old example "determinant 0.000001 reverses to the identity" is
// replaced by the relative test: a uniform shrink to 0.1 % inverts.
TEST(AffineTransformation, StrongShrinkReversesToTheTrueSourcePoint) {
  TAffineTransformation t;
  t.Scale(0.001, 0.001);
  ASSERT_NEAR(MatrixDeterminant(t.Forward), 1e-6, 1e-18);
  t.PrepareTransform();
  double sx, sy;
  t.ReverseTransform(1, 2, sx, sy);
  EXPECT_NEAR(sx, 1000, 1e-9);
  EXPECT_NEAR(sy, 2000, 1e-9);
  // A truly singular one still reverses to the identity.
  TAffineTransformation z;
  // A zero scale folds all x onto one line, so no reverse exists and points must come back
  // unchanged.
  z.Scale(0, 0.5);
  z.PrepareTransform();
  z.ReverseTransform(3, 4, sx, sy);
  EXPECT_EQ(sx, 3);
  EXPECT_EQ(sy, 4);
}

TEST(AffineTransformation, BoundsCornersAndAxisAlignment) {
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 10, 20});
  TRect b;
  std::array<TPoint, 4> c;
  t.Rotate(5, 10, 90);  // quarter turn about the centre
  t.GetTransformedBounds(b);
  // About the centre (5, 10) the 10 x 20 rectangle becomes 20 x 10: x runs from 5 - 10 to 5 + 10,
  // y from 10 - 5 to 10 + 5. A quarter turn swaps the axes and so does not count as axis-aligned.
  EXPECT_EQ(b, (TRect{-5, 5, 15, 15}));
  EXPECT_FALSE(t.IsAxisAligned());
  // Clear resets the matrix but keeps the source rectangle, as the corners below show without
  // setting it again.
  t.Clear();
  t.Rotate(5, 10, 180);
  t.GetTransformedCorners(c);
  // Corners come in the order top left, top right, bottom right, bottom left; the half turn swaps
  // the first with the third.
  EXPECT_EQ(c[0], (TPoint{10, 20}));
  EXPECT_EQ(c[2], (TPoint{0, 0}));
  EXPECT_TRUE(t.IsAxisAligned());
  EXPECT_TRUE(t.IsAxisAlignedSameSize());
  t.Clear();
  t.Scale(2, 1);
  EXPECT_TRUE(t.IsAxisAligned());
  EXPECT_FALSE(t.IsAxisAlignedSameSize());
  t.TranslateBy(-30, 7.5);
  t.MoveToOrigin();
  t.GetTransformedBounds(b);
  // After the scale and shift the picture spans -30 to -10 and 7.5 to 27.5. MoveToOrigin also
  // removes the half pixel, so the height stays 20 rather than growing to 21.
  EXPECT_EQ(b, (TRect{0, 0, 20, 20}));
}

TEST(AffineTransformation, AssignCopiesOnlyTheMatrixOfItsOwnClass) {
  TAffineTransformation a, b;
  a.SetSourceRect({1, 2, 3, 4});
  a.Rotate(0, 0, 30);
  b.SetSourceRect({5, 6, 7, 8});
  b.PrepareTransform();
  EXPECT_TRUE(b.Assign(a));
  EXPECT_EQ(b.Forward, a.Forward);
  EXPECT_EQ(b.SourceRect, (TRect{5, 6, 7, 8}));
  // The reverse prepared earlier belongs to the replaced matrix, so Assign must mark it out of
  // date.
  EXPECT_FALSE(b.Prepared);
  TProjectiveTransformation p;
  EXPECT_FALSE(b.Assign(p));
  EXPECT_FALSE(p.Assign(a));
}

// ---- Projective transformations -------------------------------------------------------------

void SetCorners(TProjectiveTransformation& t, TPoint a, TPoint b, TPoint c, TPoint d) {
  t.SetTopLeft(a);
  t.SetTopRight(b);
  t.SetBottomRight(c);
  t.SetBottomLeft(d);
}

// The old IsConvex rule, step by step, to compare with the mended one.
bool OldIsConvex(const TProjectiveTransformation& t, bool* wraps = nullptr) {
  const auto& X = t.CornerX;
  const auto& Y = t.CornerY;
  // Each angle is the direction of one side, with y negated because rows count downward. The
  // differences are the turns at the corners, and each must be at least 0.2 radians, about 11.5
  // degrees.
  const double a0 = std::atan2(double(Y[0] - Y[1]), double(X[1] - X[0]));
  const double a1 = std::atan2(double(Y[1] - Y[2]), double(X[2] - X[1]));
  const double a2 = std::atan2(double(Y[2] - Y[3]), double(X[3] - X[2]));
  const double a3 = std::atan2(double(Y[3] - Y[0]), double(X[0] - X[3]));
  const double d[4] = {a0 - a1, a1 - a2, a2 - a3, a3 - a0};
  if (wraps) {
    *wraps = false;
    // Directions jump by a full turn at pi, so a difference outside (-pi, pi] is not the true
    // turn. Such quads are reported, because the two rules may disagree on them.
    for (double v : d)
      if (v > std::numbers::pi || v <= -std::numbers::pi) *wraps = true;
  }
  const double lo = -3.3415926535897932;
  // The middle two differences may fall below lo, which lets a full-turn jump pass there but not
  // in the first or last. An upright rectangle needs this: its second difference is -pi/2 - pi,
  // about -4.71.
  return !(d[0] < 0.2 || (lo < d[1] && d[1] < 0.2) || (lo < d[2] && d[2] < 0.2) || d[3] < 0.2);
}

TEST(ProjectiveTransformation, TheClassicConvexityExamples) {
  struct TCase { TPoint c[4]; bool convex; const char* what; };
  // The "too flat corner" case sits just under the limit: its sides rise and fall by 1 in 10, a
  // turn of 2 * atan(0.1), about 0.199.
  const TCase cases[] = {
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, "rectangle in order"},
      {{{0, 0}, {10, 0}, {0, 10}, {10, 10}}, false, "crossed"},
      {{{10, 0}, {0, 0}, {0, 10}, {10, 10}}, false, "mirrored"},
      {{{0, 0}, {10, 0}, {20, 0}, {5, 0}}, false, "flat"},
      {{{0, 0}, {10, -1}, {20, 0}, {10, 10}}, false, "too flat corner"},
      {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}, false, "concave"},
      {{{2, 0}, {12, 3}, {9, 14}, {-1, 11}}, true, "slightly rotated"},
  };
  for (const TCase& c : cases) {
    TProjectiveTransformation t;
    SetCorners(t, c.c[0], c.c[1], c.c[2], c.c[3]);
    EXPECT_EQ(t.IsConvex(), c.convex) << c.what;
    EXPECT_EQ(OldIsConvex(t), c.convex) << c.what;
  }
}

// Fault mended (F6): quads turned by more than about 90 degrees.
TEST(ProjectiveTransformation, RotatedQuadsAreConvexAtAnyAngle) {
  for (int deg = 0; deg < 360; deg += 5) {
    const double a = deg * std::numbers::pi / 180;
    TProjectiveTransformation t;
    for (int k = 0; k < 4; ++k) {
      const double x = (k == 1 || k == 2) ? 40 : -40, y = k >= 2 ? 25 : -25;
      // Turns an 80 x 50 rectangle about (100, 100). Rounding to whole pixels bends the corners
      // slightly, but they stay near 90 degrees, far from the 0.2 radian limit.
      t.CornerX[size_t(k)] = int(std::lround(100 + x * std::cos(a) + y * std::sin(a)));
      t.CornerY[size_t(k)] = int(std::lround(100 - x * std::sin(a) + y * std::cos(a)));
    }
    EXPECT_TRUE(t.IsConvex()) << deg;
  }
  // The half turn: the old rule rejected it.
  TProjectiveTransformation h;
  SetCorners(h, {10, 10}, {0, 10}, {0, 0}, {10, 0});
  // Here the directions are pi, pi/2, 0 and -pi/2, so the jump falls in the last difference, -3/2
  // pi, where the old rule makes no allowance.
  EXPECT_FALSE(OldIsConvex(h));
  EXPECT_TRUE(h.IsConvex());
  h.SetSourceRect({0, 0, 10, 10});
  h.PrepareTransform();
  EXPECT_EQ(h.GetTopLeft(), (TPoint{10, 10}));  // not reset to the bounds
  double x, y;
  h.Transform(0, 0, x, y);
  EXPECT_NEAR(x, 10, 1e-9);
  EXPECT_NEAR(y, 10, 1e-9);
  h.Transform(3, 4, x, y);
  // The half turn maps (x, y) to (10 - x, 10 - y), so (3, 4) goes to (7, 6).
  EXPECT_NEAR(x, 7, 1e-9);
  EXPECT_NEAR(y, 6, 1e-9);
}

TEST(ProjectiveTransformation, MendedConvexityAgreesWithTheOldRuleWhenNothingWraps) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> coord(-50, 50);
  int agreeing = 0;
  for (int i = 0; i < 200000; ++i) {
    TProjectiveTransformation t;
    for (int k = 0; k < 4; ++k) {
      t.CornerX[size_t(k)] = coord(rng);
      t.CornerY[size_t(k)] = coord(rng);
    }
    bool wraps;
    const bool old = OldIsConvex(t, &wraps);
    if (wraps) continue;
    ASSERT_EQ(t.IsConvex(), old) << t.CornerX[0] << "," << t.CornerY[0] << " " << t.CornerX[1]
                                  << "," << t.CornerY[1] << " " << t.CornerX[2] << ","
                                  << t.CornerY[2] << " " << t.CornerX[3] << "," << t.CornerY[3];
    ++agreeing;
  }
  // Keeps the test from passing emptily if nearly all random quads were skipped for wrapping.
  EXPECT_GT(agreeing, 10000);
}

TEST(ProjectiveTransformation, CrossedCornersAreResetAtPreparation) {
  TProjectiveTransformation t;
  SetCorners(t, {0, 0}, {10, 0}, {0, 10}, {10, 10});
  EXPECT_FALSE(t.IsConvex());
  t.SetSourceRect({0, 0, 10, 10});
  // Preparation replaces corners that are not convex: the getters below return the upright
  // rectangle in proper order, so the caller's crossed corners are gone afterwards.
  t.PrepareTransform();
  EXPECT_EQ(t.GetTopLeft(), (TPoint{0, 0}));
  EXPECT_EQ(t.GetTopRight(), (TPoint{10, 0}));
  EXPECT_EQ(t.GetBottomRight(), (TPoint{10, 10}));
  EXPECT_EQ(t.GetBottomLeft(), (TPoint{0, 10}));
}

TEST(ProjectiveTransformation, SourceRectCornersMapEveryPointToItself) {
  TProjectiveTransformation t;
  t.SetSourceRect({3, 5, 43, 35});
  SetCorners(t, {3, 5}, {43, 5}, {43, 35}, {3, 35});
  EXPECT_TRUE(t.IsAxisAlignedSameSize());
  t.PrepareTransform();
  // The last point lies outside the source rectangle: the mapping is defined beyond the corners
  // too.
  for (auto [x, y] : {std::pair{3, 5}, {10, 20}, {43, 35}, {-7, 100}}) {
    double tx, ty, sx, sy;
    t.Transform(x, y, tx, ty);
    t.ReverseTransform(x, y, sx, sy);
    EXPECT_NEAR(tx, x, 1e-9);
    EXPECT_NEAR(ty, y, 1e-9);
    EXPECT_NEAR(sx, x, 1e-9);
    EXPECT_NEAR(sy, y, 1e-9);
  }
}

TEST(ProjectiveTransformation, TrapezoidMapsCornersAndWZeroGivesMinus9999) {
  TProjectiveTransformation t;
  t.SetSourceRect({0, 0, 4, 4});
  SetCorners(t, {0, 0}, {8, 0}, {6, 4}, {2, 4});
  t.PrepareTransform();
  // The top side is 8 wide and the bottom 4, so w must grow from 1 to 8 / 4 = 2 over 4 rows, which
  // is 0.25 per row.
  EXPECT_DOUBLE_EQ(t.Forward[1][2], 0.25);  // h = 1 over the height 4
  double x, y;
  t.Transform(4, 4, x, y);
  EXPECT_NEAR(x, 6, 1e-12);
  EXPECT_NEAR(y, 4, 1e-12);
  t.Transform(0, 4, x, y);
  EXPECT_NEAR(x, 2, 1e-12);
  EXPECT_NEAR(y, 4, 1e-12);
  t.Transform(0, -4, x, y);  // w = -4 x 0.25 + 1 = 0
  // A point with w = 0 has no finite image, and a fixed marker is returned instead of dividing.
  EXPECT_EQ(x, -9999.0);
  EXPECT_EQ(y, -9999.0);
  double sx, sy;
  t.ReverseTransform(6, 4, sx, sy);
  EXPECT_NEAR(sx, 4, 1e-12);
  EXPECT_NEAR(sy, 4, 1e-12);
  // Inverted: the reverse mapping is the forward one.
  t.SetInverted(true);
  EXPECT_FALSE(t.Prepared);
  t.PrepareTransform();
  // Inverting swaps the two mappings, so the reverse now takes (4, 4) to (6, 4), as Transform did
  // above. SetInverted cleared Prepared, hence the second PrepareTransform.
  t.ReverseTransform(4, 4, sx, sy);
  EXPECT_NEAR(sx, 6, 1e-12);
  EXPECT_NEAR(sy, 4, 1e-12);
}

TEST(ProjectiveTransformation, StrongShrinkOfALargeSourceStillInverts) {
  // 6000 x 4000 onto a 12 x 8 quad: det of Forward about 4e-6.
  TProjectiveTransformation t;
  t.SetSourceRect({0, 0, 6000, 4000});
  SetCorners(t, {100, 50}, {112, 50}, {112, 58}, {100, 58});
  t.PrepareTransform();
  ASSERT_LT(std::fabs(MatrixDeterminant(t.Forward)), 1e-5);
  double sx, sy;
  t.ReverseTransform(106, 54, sx, sy);
  // Both axes shrink by 0.002, and 0.002 squared is 4e-6. The centre of the quad must lead back to
  // the centre of the source.
  EXPECT_NEAR(sx, 3000, 1e-6);
  EXPECT_NEAR(sy, 2000, 1e-6);
}

TEST(ProjectiveTransformation, DegenerateQuadAndEmptySource) {
  TProjectiveTransformation t;  // every corner (0, 0)
  t.SetSourceRect({0, 0, 10, 10});
  t.PrepareTransform();
  double x, y;
  t.ReverseTransform(5, 5, x, y);  // singular reverse: identity
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
  TProjectiveTransformation e;
  SetCorners(e, {0, 0}, {10, 0}, {10, 10}, {0, 10});
  e.SetSourceRect({0, 0, 0, 10});
  e.PrepareTransform();
  e.Transform(1, 1, x, y);
  // A source of width 0 cannot be mapped, and Transform then gives the same marker as for w = 0.
  EXPECT_EQ(x, -9999.0);
  EXPECT_EQ(y, -9999.0);
}

TEST(ProjectiveTransformation, TranslateAssignAndBounds) {
  TProjectiveTransformation t, u;
  SetCorners(t, {1, 2}, {11, 0}, {13, 9}, {-1, 8});
  t.Translate(5, -2);
  TRect b;
  t.GetTransformedBounds(b);
  // The shifted corners are (6, 0), (16, -2), (18, 7) and (4, 6); their extremes form the bounds.
  EXPECT_EQ(b, (TRect{4, -2, 18, 7}));
  u.SetSourceRect({0, 0, 3, 3});
  u.SetInverted(true);
  EXPECT_TRUE(u.Assign(t));
  EXPECT_EQ(u.CornerX, t.CornerX);
  EXPECT_EQ(u.CornerY, t.CornerY);
  // Assign takes over the corners and leaves the target's own inversion flag and source rectangle
  // alone.
  EXPECT_TRUE(u.Inverted);
  EXPECT_EQ(u.SourceRect, (TRect{0, 0, 3, 3}));
  u.MoveToOrigin();
  u.GetTransformedBounds(b);
  EXPECT_EQ(b, (TRect{0, 0, 14, 9}));
}

// ---- TransformBitmap -------------------------------------------------------------------------

class TransformBitmapTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetFilterProgress();
    // Without a delay or interval no report is held back, so an empty list means that no progress
    // was sent.
    FilterProgressState().InitialDelay = 0;
    FilterProgressState().Interval = 0;
    SetFilterProgressCallback([this](uint8_t stage, int value, int) { calls.push_back({stage, value}); });
  }
  // The callback holds the address of this fixture, so the shared state must be reset before the
  // fixture is destroyed.
  void TearDown() override { ResetFilterProgress(); }
  std::vector<std::pair<int, int>> calls;
};

// The plain loop, sequential, with one sampler whose background is set per
// pixel: the reference for the banded implementation.
void ReferenceRender(const TBitmap& src, TBitmap& dst, TTransformation& t,
                     TInterpolationKind kind, TColor back) {
  TRect r;
  t.GetTransformedBounds(r);
  if (!ClipRectToGraphic(r, dst)) return;
  t.PrepareTransform();
  TScanLinesManagerEx m(src, WholeImageRect);
  // Without a back colour, samples at the rim repeat the edge pixels; with one, they blend with a
  // background.
  m.EdgeClamp = back == clNone;
  m.SetInterpolation(kind);
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x) {
      double sx, sy;
      t.ReverseTransform(x, y, sx, sy);
      // Pixels whose source point falls outside keep their old value.
      if (!m.IsInside(kind, sx, sy)) continue;
      TPixel24& d = Row(dst, y)[x];
      // The back colour merely switches blending on: the colour blended in is the destination's
      // own pixel. It must be taken before Sample writes its result to the same place.
      if (back != clNone) m.BackColor = d;
      m.Sample(d, sx, sy);
    }
}

TEST_F(TransformBitmapTest, RotationMatchesTheSequentialLoopForEveryKind) {
  const TBitmap src = Noise(120, 90, 1);
  for (TInterpolationKind kind : {0, 1, 2, 3, 4, 9}) {
    for (TColor back : {clNone, clWhite}) {
      SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " back " << back);
      TAffineTransformation t;
      t.SetSourceRect({0, 0, 120, 90});
      t.Rotate(60, 45, 12.5);
      t.TranslateBy(10, 20);
      // Both start from the same noise, so pixels that the drawing should leave alone are compared
      // as well.
      TBitmap a = Noise(150, 140, 2), b = a;
      TransformBitmap(src, a, t, kind, back);
      TAffineTransformation u;
      // Assign copies the matrix but not the source rectangle, so that is set separately. Using a
      // second object keeps the reference independent of what TransformBitmap prepared in t.
      u.SetSourceRect(t.SourceRect);
      u.Assign(t);
      ReferenceRender(src, b, u, kind, back);
      ASSERT_EQ(Bytes(a), Bytes(b));
    }
  }
}

TEST_F(TransformBitmapTest, ProjectiveMatchesTheSequentialLoop) {
  const TBitmap src = Noise(64, 48, 3);
  TProjectiveTransformation t;
  t.SetSourceRect({0, 0, 64, 48});
  SetCorners(t, {5, 3}, {90, 12}, {80, 70}, {-4, 60});
  TBitmap a = Filled(100, 80, kGrey), b = a;
  TransformBitmap(src, a, t, ikBicubic, clNone);
  TProjectiveTransformation u;
  u.SetSourceRect(t.SourceRect);
  u.Assign(t);
  ReferenceRender(src, b, u, ikBicubic, clNone);
  EXPECT_EQ(Bytes(a), Bytes(b));
  // The first report carries the number of rows to draw, 70 - 3 = 67.
  EXPECT_EQ(calls.front(), (std::pair{0, 67}));  // bounds (-4, 3, 90, 70) within Dst
  EXPECT_EQ(calls.back(), (std::pair{2, 0}));
}

TEST_F(TransformBitmapTest, BoundsOutsideDstChangeNothingAndSendNoProgress) {
  const TBitmap src = Noise(10, 10, 4);
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 10, 10});
  t.Rotate(5, 5, 30);
  t.TranslateBy(500, 0);
  TBitmap dst = Filled(20, 20, kGrey);
  const auto before = Bytes(dst);
  TransformBitmap(src, dst, t, ikBicubic, clNone);
  EXPECT_EQ(Bytes(dst), before);
  EXPECT_TRUE(calls.empty());
}

TEST_F(TransformBitmapTest, TranslationPartlyOutsideCopiesTheVisiblePartUnscaled) {
  const TBitmap src = Noise(10, 10, 5);
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 10, 10});
  t.TranslateBy(-3, 14);
  TBitmap dst = Filled(20, 20, kGrey);
  TransformBitmap(src, dst, t, ikBicubic, clNone);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      // Source columns 3 to 9 land on 0 to 6, and source rows 0 to 5 on 14 to 19; the rest is cut
      // off.
      const bool inside = x < 7 && y >= 14;
      ASSERT_EQ(Px(dst, x, y), inside ? Px(src, x + 3, y - 14) : kGrey) << x << "," << y;
    }
  EXPECT_TRUE(calls.empty());  // the fast path: no resampling, no progress
}

TEST_F(TransformBitmapTest, NearestAxisAlignedScaleIsTheStretchCopy) {
  const TBitmap src = Noise(10, 8, 6);
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 10, 8});
  t.Scale(3, 2);
  t.TranslateBy(1, 2);
  TBitmap a = Filled(40, 30, kGrey), b = a;
  TransformBitmap(src, a, t, ikNearest, clNone);
  // The target is the scaled rectangle after the shift: right 10 * 3 + 1 = 31, bottom 8 * 2 + 2 =
  // 18.
  StretchCopy24(src, {0, 0, 10, 8}, b, {1, 2, 31, 18}, {1, 2, 31, 18});
  EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST_F(TransformBitmapTest, MirrorTakesTheGeneralPath) {
  const TBitmap src = Noise(10, 6, 7);
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 10, 6});
  t.Scale(-1, 1);
  t.TranslateBy(10, 0);
  // A mirrored picture also passes the same-size test, so that test alone must not select the
  // plain copy, which would lose the mirroring.
  ASSERT_TRUE(t.IsAxisAlignedSameSize());
  TBitmap dst = Filled(10, 6, kGrey);
  TransformBitmap(src, dst, t, ikNearest, clNone);
  ASSERT_FALSE(calls.empty());  // resampled
  // x' = 10 - x: destination column x reads source column 10 - x; column 0
  // would read column 10, which is outside, and keeps its pixel.
  for (int y = 0; y < 6; ++y) {
    EXPECT_EQ(Px(dst, 0, y), kGrey);
    for (int x = 1; x < 10; ++x) ASSERT_EQ(Px(dst, x, y), Px(src, 10 - x, y)) << x << "," << y;
  }
}

TEST_F(TransformBitmapTest, BackColourBlendsTheBorderWithTheDestination) {
  const TBitmap src = Filled(4, 4, {200, 200, 200});
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 4, 4});
  t.Rotate(2, 2, 45);
  TBitmap withBack = Filled(8, 8, {0, 0, 0}), clamped = withBack;
  TransformBitmap(src, withBack, t, ikBilinear, clWhite);
  TransformBitmap(src, clamped, t, ikBilinear, clNone);
  // Inside, both are the flat colour; at the rim the background is the old
  // black pixel (darker), not white and not the clamped edge.
  EXPECT_EQ(Px(withBack, 2, 2), (TPixel24{200, 200, 200}));
  bool darker = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Blending in white would make a pixel brighter than the clamped one and fail here.
      ASSERT_LE(Px(withBack, x, y).B, Px(clamped, x, y).B);
      // Being above 0 separates a blended rim pixel from an untouched one, which is still black.
      darker |= Px(withBack, x, y).B < Px(clamped, x, y).B && Px(withBack, x, y).B > 0;
    }
  EXPECT_TRUE(darker);
}

TEST_F(TransformBitmapTest, StrongShrinkIsDrawnScaled) {
  // 1000 x 1000: left half black, right half white. Scaled to 0.3 % it is a
  // 3 x 3 picture; with the old absolute threshold it was the unscaled top-left
  // corner (all black).
  TBitmap src = Filled(1000, 1000, {0, 0, 0});
  for (int y = 0; y < 1000; ++y)
    for (int x = 500; x < 1000; ++x) Row(src, y)[x] = {255, 255, 255};
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 1000, 1000});
  // The determinant is 0.003 squared, 9e-6, just below the old limit of 1e-5.
  t.Scale(0.003, 0.003);
  t.Rotate(0, 0, 1);
  TBitmap dst = Filled(3, 3, kGrey);
  TransformBitmap(src, dst, t, ikBilinear, clNone);  // bilinear: the general path
  ASSERT_FALSE(calls.empty());
  t.PrepareTransform();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) {
      double sx, sy;
      t.ReverseTransform(x, y, sx, sy);
      // More than a pixel outside the source nothing is drawn. Destination (0, 1) is such a point:
      // the one-degree turn takes it back to x of about -5.8.
      if (sx < -1 || sy < -1 || sx > 1000 || sy > 1000) {
        EXPECT_EQ(Px(dst, x, y), kGrey);
        continue;
      }
      if (sx >= 499 && sx < 500) continue;  // mixes the two halves
      const TPixel24 want = sx >= 500 ? TPixel24{255, 255, 255} : TPixel24{0, 0, 0};
      EXPECT_EQ(Px(dst, x, y), want) << x << "," << y << " from " << sx << "," << sy;
    }
  EXPECT_EQ(Px(dst, 2, 0), (TPixel24{255, 255, 255}));  // about (667, 0): white
}

TEST_F(TransformBitmapTest, SourceThatIsTheDestinationRunsInOrder) {
  TBitmap a = Noise(40, 40, 8);
  // Copied before the drawing, because a is overwritten. When source and destination are one
  // bitmap, the result can depend on the order of writing, so the expected picture comes from the
  // reference loop run in place, row by row from the left.
  TBitmap b = a;
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 40, 40});
  t.Rotate(20, 20, 30);
  TransformBitmap(a, a, t, ikBicubic, clNone);
  TAffineTransformation u;
  u.SetSourceRect(t.SourceRect);
  u.Assign(t);
  ReferenceRender(b, b, u, ikBicubic, clNone);
  EXPECT_EQ(Bytes(a), Bytes(b));
}

TEST_F(TransformBitmapTest, AbortedChangesNothing) {
  const TBitmap src = Noise(20, 20, 9);
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 20, 20});
  t.Rotate(10, 10, 20);
  TBitmap dst = Filled(20, 20, kGrey);
  const auto before = Bytes(dst);
  FilterProgressState().Aborted = true;
  TransformBitmap(src, dst, t, ikBilinear, clNone);
  EXPECT_EQ(Bytes(dst), before);
  TBitmap eight(20, 20, TPixelFormat::pf8bit);
  // Clears the abort first, so the unchanged destination after the next call is due to the 8-bit
  // source alone.
  FilterProgressState().Aborted = false;
  TransformBitmap(eight, dst, t, ikBilinear, clNone);
  EXPECT_EQ(Bytes(dst), before);
}

}  // namespace
