/*
 * Maps rectangles through affine or projective 3 x 3 matrices and redraws 24-bit bitmaps through
 * them. Points are row vectors, so translation sits in row 2 of a matrix and the perspective terms
 * in column 2. Changing a transformation clears Prepared, and PrepareTransform then rebuilds the
 * reverse matrix that ReverseTransform reads. TransformBitmap walks over the target pixels, maps
 * them back into the source and samples there, which leaves no holes in the result; upright copies
 * go to StretchCopy24 instead.
 */
#include "pixel/Transformation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pixel/CubicSampler.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

// ---- Matrix routines -------------------------------------------------------

double Det2(double A, double B, double C, double D) noexcept { return A * D - B * C; }

double Det3(double A1, double A2, double A3, double B1, double B2, double B3, double C1,
            double C2, double C3) noexcept {
  // Expands along the first row: each factor is multiplied by the minor without its row and
  // column, with alternating signs.
  return A1 * Det2(B2, B3, C2, C3) - A2 * Det2(B1, B3, C1, C3) + A3 * Det2(B1, B2, C1, C2);
}

double MatrixDeterminant(const TMatrix3& M) noexcept {
  return Det3(M[0][0], M[0][1], M[0][2], M[1][0], M[1][1], M[1][2], M[2][0], M[2][1], M[2][2]);
}

void MatrixAdjoint(TMatrix3& M) noexcept {
  // M is overwritten while the minors are still being read, so they come from a copy.
  const TMatrix3 t = M;
  // adj[i][j] = (-1)^(i+j) x the minor of t without row j and column i.
  M[0][0] = Det2(t[1][1], t[1][2], t[2][1], t[2][2]);
  M[0][1] = -Det2(t[0][1], t[0][2], t[2][1], t[2][2]);
  M[0][2] = Det2(t[0][1], t[0][2], t[1][1], t[1][2]);
  M[1][0] = -Det2(t[1][0], t[1][2], t[2][0], t[2][2]);
  M[1][1] = Det2(t[0][0], t[0][2], t[2][0], t[2][2]);
  M[1][2] = -Det2(t[0][0], t[0][2], t[1][0], t[1][2]);
  M[2][0] = Det2(t[1][0], t[1][1], t[2][0], t[2][1]);
  M[2][1] = -Det2(t[0][0], t[0][1], t[2][0], t[2][1]);
  M[2][2] = Det2(t[0][0], t[0][1], t[1][0], t[1][1]);
}

void MatrixScaleBy(TMatrix3& M, double Factor) noexcept {
  for (auto& row : M)
    for (double& v : row) v *= Factor;
}

bool MatrixIsSingular(const TMatrix3& M) noexcept {
  const double det = MatrixDeterminant(M);
  if (!std::isfinite(det) || det == 0) return true;
  const double a = std::fabs(det);
  if (a >= 1e-5) return false;  // as before
  // The product of the row lengths is the largest value |det| can have, so comparing against it
  // ignores plain scaling. A scale of 0.001 on both axes has det 1e-6, but its row lengths also
  // multiply to 1e-6: a ratio of 1, as far from singular as possible.
  double norms = 1;
  for (const auto& row : M)
    norms *= std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
  // Written as a negated >= so that a NaN also counts as singular.
  return !(a >= kSingularRelativeEpsilon * norms);
}

// A singular matrix becomes the identity rather than raising an error, so callers get no sign that
// there was no inverse.
void MatrixInvert(TMatrix3& M) noexcept {
  if (MatrixIsSingular(M)) {
    M = IdentityMatrix;
    return;
  }
  // The determinant has to be taken before MatrixAdjoint replaces M; the inverse is the adjoint
  // divided by it.
  const double det = MatrixDeterminant(M);
  MatrixAdjoint(M);
  MatrixScaleBy(M, 1 / det);
}

void MatrixMultiply(const TMatrix3& A, const TMatrix3& B, TMatrix3& C) noexcept {
  // C receives B times A, so with row vectors B acts on a point first and A second. The local
  // result lets C be the same matrix as A or B, as in the calls that pass Forward twice.
  TMatrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = B[i][0] * A[0][j] + B[i][1] * A[1][j] + B[i][2] * A[2][j];
  C = r;
}

void VectorTransform(const TMatrix3& M, const TVector3& V, TVector3& R) noexcept {
  // Copied so that V and R may be the same vector.
  const TVector3 v = V;
  for (int j = 0; j < 3; ++j) R[j] = v[0] * M[0][j] + v[1] * M[1][j] + v[2] * M[2][j];
}

void ProjectivePoint(const TMatrix3& M, double X, double Y, double& TX, double& TY) noexcept {
  const double w = X * M[0][2] + Y * M[1][2] + M[2][2];
  // With w = 0 the point has no finite image, and this fixed pair is returned instead of dividing
  // by zero. An all-zero matrix ends here for every point.
  if (w == 0) {
    TX = -9999.0;
    TY = -9999.0;
    return;
  }
  const double x = X * M[0][0] + Y * M[1][0] + M[2][0];
  const double y = X * M[0][1] + Y * M[1][1] + M[2][1];
  if (w == 1) {
    TX = x;
    TY = y;
  } else {
    TX = x / w;
    TY = y / w;
  }
}

namespace {

// x' = x m00 + y m10 + m20, y' = x m01 + y m11 + m21.
inline void AffinePoint(const TMatrix3& M, double X, double Y, double& TX, double& TY) noexcept {
  // Column 2 is not read: translation, rotation, scaling and skewing keep it at (0, 0, 1), so w
  // stays 1 and no division is needed.
  TX = X * M[0][0] + Y * M[1][0] + M[2][0];
  TY = X * M[0][1] + Y * M[1][1] + M[2][1];
}

}  // namespace

// ---- TTransformation ---------------------------------------------------------

void TTransformation::SetSourceRect(const TRect& Rect) {
  SourceRect = Rect;
  // The projective matrix is scaled to the size of the source rect, so it has to be rebuilt.
  Prepared = false;
}

void TTransformation::MoveToOrigin() {
  TRect b;
  GetTransformedBounds(b);
  // Bounds starting at (-7, 3) give a shift of (7, -3), which puts their top-left at (0, 0).
  Translate(-b.Left, -b.Top);
}

// Compares the rounded corners, so a tilt too small to move a corner to another pixel still counts
// as aligned. Mirroring and a half turn pass too, while a quarter turn of a non-empty rect fails
// because its top edge becomes vertical.
bool TTransformation::IsAxisAligned() const {
  std::array<TPoint, 4> c;
  GetTransformedCorners(c);
  return c[0].Y == c[1].Y && c[3].Y == c[2].Y && c[0].X == c[3].X && c[1].X == c[2].X;
}

bool TTransformation::IsAxisAlignedSameSize() const {
  if (!IsAxisAligned()) return false;
  TRect b;
  GetTransformedBounds(b);
  // Widened to 64 bits before subtracting, as the distance between two int coordinates may not fit
  // an int.
  return int64_t(b.Right) - b.Left == int64_t(SourceRect.Right) - SourceRect.Left &&
         int64_t(b.Bottom) - b.Top == int64_t(SourceRect.Bottom) - SourceRect.Top;
}

// ---- TAffineTransformation ---------------------------------------------------

void TAffineTransformation::Clear() {
  Forward = IdentityMatrix;
  Prepared = false;
}

void TAffineTransformation::TranslateBy(double DX, double DY) {
  TMatrix3 t = IdentityMatrix;
  t[2][0] = DX;
  t[2][1] = DY;
  // Passing the new step as A puts it after everything already in Forward, and Rotate, Scale and
  // Skew do the same, so call order matters: TranslateBy(5, 0) then Scale(2, 2) sends (0, 0) to
  // (10, 0), the reverse order to (5, 0).
  MatrixMultiply(t, Forward, Forward);
  Prepared = false;
}

void TAffineTransformation::Rotate(double CX, double CY, double Angle) {
  const bool moved = CX != 0 || CY != 0;
  // The matrix below turns about the origin, so the centre is moved there first and back
  // afterwards.
  if (moved) TranslateBy(-CX, -CY);
  const double a = Angle * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  TMatrix3 r = IdentityMatrix;
  // Gives x' = x cos + y sin and y' = -x sin + y cos. At 90 degrees (1, 0) goes to (0, -1), so
  // with y pointing down a positive angle turns counter-clockwise on screen.
  r[0][0] = c;
  r[0][1] = -s;
  r[1][0] = s;
  r[1][1] = c;
  MatrixMultiply(r, Forward, Forward);
  if (moved) TranslateBy(CX, CY);
  Prepared = false;
}

void TAffineTransformation::Scale(double SX, double SY) {
  TMatrix3 s = IdentityMatrix;
  s[0][0] = SX;
  s[1][1] = SY;
  MatrixMultiply(s, Forward, Forward);
  Prepared = false;
}

void TAffineTransformation::Skew(double FX, double FY) {
  TMatrix3 s = IdentityMatrix;
  // FX shifts x in proportion to y, and FY shifts y in proportion to x: Skew(0.5, 0) sends (0, 10)
  // to (5, 10).
  s[1][0] = FX;
  s[0][1] = FY;
  MatrixMultiply(s, Forward, Forward);
  Prepared = false;
}

// Takes over only the matrix; SourceRect stays as it was. A source of another kind changes nothing
// and answers false.
bool TAffineTransformation::Assign(const TTransformation& Source) {
  const auto* a = dynamic_cast<const TAffineTransformation*>(&Source);
  if (!a) return false;
  Forward = a->Forward;
  Prepared = false;
  return true;
}

void TAffineTransformation::PrepareTransform() {
  if (Prepared) return;
  Inverse = Forward;
  MatrixInvert(Inverse);
  Prepared = true;
}

void TAffineTransformation::Transform(int X, int Y, double& TX, double& TY) {
  AffinePoint(Forward, X, Y, TX, TY);
}

// Being const, it cannot prepare by itself: PrepareTransform has to run after the last change, or
// Inverse still belongs to an older Forward.
void TAffineTransformation::ReverseTransform(int X, int Y, double& SX, double& SY) const {
  AffinePoint(Inverse, X, Y, SX, SY);
}

void TAffineTransformation::GetTransformedBounds(TRect& Bounds) const {
  const TRect& r = SourceRect;
  const double px[4] = {double(r.Left), double(r.Right), double(r.Left), double(r.Right)};
  const double py[4] = {double(r.Top), double(r.Top), double(r.Bottom), double(r.Bottom)};
  double x[4], y[4];
  for (int i = 0; i < 4; ++i) AffinePoint(Forward, px[i], py[i], x[i], y[i]);
  // After a rotation any corner can be the outermost, so the extremes are taken over all four and
  // only then rounded. A 10 x 10 rect at the origin turned by 45 degrees gives (0, -7, 14, 7).
  Bounds.Left = RoundToInt(*std::min_element(x, x + 4));
  Bounds.Right = RoundToInt(*std::max_element(x, x + 4));
  Bounds.Top = RoundToInt(*std::min_element(y, y + 4));
  Bounds.Bottom = RoundToInt(*std::max_element(y, y + 4));
}

void TAffineTransformation::GetTransformedCorners(std::array<TPoint, 4>& Corners) const {
  const TRect& r = SourceRect;
  // Clockwise from the top left, the order in which IsAxisAligned pairs the corners and the
  // projective class stores its own.
  const int px[4] = {r.Left, r.Right, r.Right, r.Left};
  const int py[4] = {r.Top, r.Top, r.Bottom, r.Bottom};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    AffinePoint(Forward, px[i], py[i], x, y);
    Corners[size_t(i)] = {RoundToInt(x), RoundToInt(y)};
  }
}

void TAffineTransformation::Translate(int DX, int DY) { TranslateBy(DX, DY); }

// ---- TProjectiveTransformation -----------------------------------------------

void TProjectiveTransformation::SetCorner(int I, TPoint P) {
  CornerX[size_t(I)] = P.X;
  CornerY[size_t(I)] = P.Y;
  Prepared = false;
}

void TProjectiveTransformation::SetInverted(bool Value) {
  if (Value == Inverted) return;
  Inverted = Value;
  Prepared = false;
}

bool TProjectiveTransformation::IsConvex() const {
  double a[4];
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) & 3;
    // Direction of the edge from corner k to the next, with y negated so that angles grow
    // counter-clockwise on screen.
    a[k] = std::atan2(double(CornerY[size_t(k)]) - CornerY[size_t(n)],
                      double(CornerX[size_t(n)]) - CornerX[size_t(k)]);
  }
  constexpr double pi = std::numbers::pi;
  for (int k = 0; k < 4; ++k) {
    // The clockwise turn at the corner between two edges, brought back into (-pi, pi] below. For
    // an upright rectangle the second turn is -pi/2 - pi = -3 pi/2, which becomes pi/2 like the
    // others.
    double t = a[k] - a[(k + 1) & 3];  // in (-2 pi, 2 pi)
    if (t > pi) t -= 2 * pi;
    else if (t <= -pi) t += 2 * pi;
    // Each turn must be at least 0.2 radians, about 11.5 degrees, so nearly flat corners, dents
    // and corners listed counter-clockwise are all rejected.
    if (t < 0.2) return false;
  }
  return true;
}

void TProjectiveTransformation::ResetCornersToBounds() {
  TRect b;
  GetTransformedBounds(b);
  CornerX = {b.Left, b.Right, b.Right, b.Left};
  CornerY = {b.Top, b.Top, b.Bottom, b.Bottom};
  Prepared = false;
}

// Copies the corners only; SourceRect and Inverted keep their values.
bool TProjectiveTransformation::Assign(const TTransformation& Source) {
  const auto* p = dynamic_cast<const TProjectiveTransformation*>(&Source);
  if (!p) return false;
  CornerX = p->CornerX;
  CornerY = p->CornerY;
  Prepared = false;
  return true;
}

void TProjectiveTransformation::PrepareTransform() {
  if (Prepared) return;
  // An unsuitable quadrilateral is replaced by its bounding rectangle. This overwrites the stored
  // corners, so GetTransformedCorners may answer differently afterwards.
  if (!IsConvex()) ResetCornersToBounds();

  // Held in 64 bits because the sums and products of corner differences below can outgrow an int.
  const int64_t X0 = CornerX[0], X1 = CornerX[1], X2 = CornerX[2], X3 = CornerX[3];
  const int64_t Y0 = CornerY[0], Y1 = CornerY[1], Y2 = CornerY[2], Y3 = CornerY[3];
  // Both are 0 exactly when the corners form a parallelogram; then no perspective is needed and
  // the affine form of q is enough.
  const int64_t px = X0 - X1 + X2 - X3, py = Y0 - Y1 + Y2 - Y3;
  TMatrix3 q{};
  if (px == 0 && py == 0) {
    q[0][0] = double(X1 - X0);
    q[1][0] = double(X2 - X1);
    q[2][0] = double(X0);
    q[0][1] = double(Y1 - Y0);
    q[1][1] = double(Y2 - Y1);
    q[2][1] = double(Y0);
    q[2][2] = 1;
  } else {
    // Solves for the perspective terms g and h of the matrix that takes the unit square to the
    // corners. For (0, 0), (100, 0), (75, 50), (25, 50), px is -50, py is 0 and d is -2500, which
    // gives g = 0 and h = 1. The point (1, 1) then becomes (150, 100) with w = 2, that is (75,
    // 50), the third corner.
    const int64_t dx1 = X1 - X2, dx2 = X3 - X2, dy1 = Y1 - Y2, dy2 = Y3 - Y2;
    const int64_t d = dx1 * dy2 - dx2 * dy1;
    if (d != 0) {
      const double g = double(px * dy2 - py * dx2) / double(d);
      const double h = double(dx1 * py - dy1 * px) / double(d);
      q[0][0] = double(X1) * g + double(X1 - X0);
      q[1][0] = double(X3) * h + double(X3 - X0);
      q[2][0] = double(X0);
      q[0][1] = double(Y1) * g + double(Y1 - Y0);
      q[1][1] = double(Y3) * h + double(Y3 - Y0);
      q[2][1] = double(Y0);
      q[0][2] = g;
      q[1][2] = h;
      q[2][2] = 1;
    }  // else all nine elements stay 0
  }

  const int64_t w = int64_t(SourceRect.Right) - SourceRect.Left;
  const int64_t h = int64_t(SourceRect.Bottom) - SourceRect.Top;
  if (w > 0 && h > 0) {
    TMatrix3 t = IdentityMatrix, s = IdentityMatrix, ts;
    // Brings the source rect to the unit square that q starts from: with a 200 x 100 rect at (10,
    // 20), the point (110, 70) becomes (0.5, 0.5).
    t[2][0] = -double(SourceRect.Left);
    t[2][1] = -double(SourceRect.Top);
    s[0][0] = 1.0 / double(w);
    s[1][1] = 1.0 / double(h);
    MatrixMultiply(s, t, ts);       // T x S
    MatrixMultiply(q, ts, Forward);  // (T x S) x Q
  } else {
    // A transformation needs a positive size; an empty source rect maps nowhere
    // (as a degenerate quadrilateral does) instead of dividing by zero.
    Forward = TMatrix3{};
  }
  Reverse = Forward;
  // With Inverted set, target pixels go through Forward itself to find their source, so the
  // picture is mapped the opposite way.
  if (!Inverted) MatrixInvert(Reverse);
  Prepared = true;
}

void TProjectiveTransformation::Transform(int X, int Y, double& TX, double& TY) {
  if (!Prepared) PrepareTransform();
  ProjectivePoint(Forward, X, Y, TX, TY);
}

// Unlike Transform, it does not prepare on demand, so PrepareTransform has to come first.
void TProjectiveTransformation::ReverseTransform(int X, int Y, double& SX, double& SY) const {
  ProjectivePoint(Reverse, X, Y, SX, SY);
}

void TProjectiveTransformation::GetTransformedBounds(TRect& Bounds) const {
  // Read from the corners and not from the matrix, so no preparation is needed.
  Bounds.Left = *std::min_element(CornerX.begin(), CornerX.end());
  Bounds.Right = *std::max_element(CornerX.begin(), CornerX.end());
  Bounds.Top = *std::min_element(CornerY.begin(), CornerY.end());
  Bounds.Bottom = *std::max_element(CornerY.begin(), CornerY.end());
}

void TProjectiveTransformation::GetTransformedCorners(std::array<TPoint, 4>& Corners) const {
  for (size_t i = 0; i < 4; ++i) Corners[i] = {CornerX[i], CornerY[i]};
}

void TProjectiveTransformation::Translate(int DX, int DY) {
  for (auto& x : CornerX) x += DX;
  for (auto& y : CornerY) y += DY;
  Prepared = false;
}

// ---- TransformBitmap ---------------------------------------------------------

namespace {

bool Is24(const TBitmap& b) {
  return b.PixelFormat() == TPixelFormat::pf24bit && !b.Empty();
}

// Rows [y0, y1) of R: Map(x, y, sx, sy) is the reverse mapping, Sample the
// sampler of the chosen kind on a manager of the band's own.
template <class Map>
struct TRowRenderer {
  const TBitmap& Src;
  TBitmap& Dst;
  const TRect& R;
  Map map;
  TInterpolationKind kind;
  bool clamp;

  template <class Sample>
  void Rows(int y0, int y1, TScanLinesManagerEx& m, Sample sample) const {
    for (int y = y0; y < y1; ++y) {
      TPixel24* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y));
      for (int x = R.Left; x < R.Right; ++x) {
        double sx, sy;
        map(x, y, sx, sy);
        // Pixels that map outside the source are skipped and keep what Dst already held.
        if (!m.IsInside(kind, sx, sy)) continue;
        // The target's old colour serves as the sampler's background for this pixel. It has to be
        // taken before the sampler overwrites d[x].
        if (!clamp) m.BackColor = d[x];
        sample(m, d[x], sx, sy);
      }
    }
  }

  // The cubic kinds on clamped edges, from a separate source: the points of a row that fall inside
  // go through the run sampler together, then to their pixels.
  void CubicRuns(int y0, int y1, const TScanLinesManagerEx& m) const {
    const size_t width = static_cast<size_t>(R.Right - R.Left);
    std::vector<double> xs(width), ys(width);
    std::vector<int> columns(width);
    std::vector<TPixel24> samples(width);
    for (int y = y0; y < y1; ++y) {
      TPixel24* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y));
      size_t n = 0;
      for (int x = R.Left; x < R.Right; ++x) {
        double sx, sy;
        map(x, y, sx, sy);
        if (!m.IsInside(kind, sx, sy)) continue;
        xs[n] = sx;
        ys[n] = sy;
        // Points inside are packed without gaps, so columns records which target pixel each one
        // belongs to.
        columns[n++] = x;
      }
      SampleCubicRun(m, kind, xs.data(), ys.data(), static_cast<int>(n), samples.data());
      for (size_t i = 0; i < n; ++i) d[columns[i]] = samples[i];
    }
  }

  void operator()(int y0, int y1) const {
    // Each band builds its own manager because Rows changes its BackColor from pixel to pixel,
    // which bands running at once could not share.
    TScanLinesManagerEx m(Src, WholeImageRect);
    m.EdgeClamp = clamp;
    m.SetInterpolation(kind);
    // In place, a sample may read a pixel written earlier in its own row:
    // that keeps the pixel-by-pixel loop.
    if (clamp && &Src != &Dst && IsCubicKind(m.Interpolation())) return CubicRuns(y0, y1, m);
    // Choosing once per band gives each kind its own Rows loop, with no test of the kind for the
    // sampler inside it.
    switch (kind) {  // as SetInterpolation chose
      case ikNearest:
        return Rows(y0, y1, m, [](const TScanLinesManagerEx& s, TPixel24& p, double x,
                                  double y) { s.SampleNearest(p, x, y); });
      case ikBicubic:
        return Rows(y0, y1, m, [](const TScanLinesManagerEx& s, TPixel24& p, double x,
                                  double y) { s.SampleCubic(p, x, y, [](double t) { return BicubicKernel(t); }); });
      case ikMitchell:
        return Rows(y0, y1, m, [](const TScanLinesManagerEx& s, TPixel24& p, double x,
                                  double y) { s.SampleCubic(p, x, y, [](double t) { return MitchellKernel(t); }); });
      case ikLagrange:
        return Rows(y0, y1, m, [](const TScanLinesManagerEx& s, TPixel24& p, double x,
                                  double y) { s.SampleCubic(p, x, y, [](double t) { return LagrangeKernel(t); }); });
      default:
        return Rows(y0, y1, m, [](const TScanLinesManagerEx& s, TPixel24& p, double x,
                                  double y) { s.SampleBilinear(p, x, y); });
    }
  }
};

template <class Map>
void RenderAll(const TBitmap& Src, TBitmap& Dst, const TRect& R, Map map,
               TInterpolationKind kind, bool clamp, TFilterProgressScope& progress) {
  const TRowRenderer<Map> band{Src, Dst, R, map, kind, clamp};
  if (&Src == &Dst) {
    // The sampler reads pixels this loop has already written: keep the
    // sequential order of the rows.
    for (int y = R.Top; y < R.Bottom; ++y) {
      // A false answer ends the render and leaves the remaining rows untouched.
      if (!progress.Step(y - R.Top)) return;
      band(y, y + 1);
    }
    return;
  }
  // With separate bitmaps a target row depends only on Src and on its own old pixels, so the bands
  // may run in any order.
  ParallelRows(R.Top, R.Bottom, 8, band, [&](int rowsDone) { return progress.Step(rowsDone); });
}

}  // namespace

void TransformBitmap(const TBitmap& Src, TBitmap& Dst, TTransformation& Transformation,
                     TInterpolationKind Interpolation, TColor BackColor) {
  if (!Is24(Src) || !Is24(Dst)) return;
  TRect bounds;
  Transformation.GetTransformedBounds(bounds);
  // R is cut to what is visible in Dst, while bounds stays whole because the stretch needs the
  // full target to keep its scale.
  TRect R = bounds;
  if (!ClipRectToGraphic(R, Dst)) return;

  std::array<TPoint, 4> corners;
  Transformation.GetTransformedCorners(corners);
  // Requiring corner 0 at the top left rules out mirrored and half-turned results, which also
  // count as aligned. Equal size is a plain copy for any kind; a scaled one qualifies only for
  // ikNearest, as the other kinds need their samplers.
  if (corners[0] == bounds.TopLeft() &&
      (Transformation.IsAxisAlignedSameSize() ||
       (Interpolation == ikNearest && Transformation.IsAxisAligned()))) {
    StretchCopy24(Src, Transformation.SourceRect, Dst, bounds, R);
    return;
  }

  TFilterProgressScope progress(R.Height());
  if (!progress) return;
  // Has to precede the copies of Inverse and Reverse below and the rendering, since
  // ReverseTransform cannot prepare by itself.
  Transformation.PrepareTransform();
  // Only the test against clNone counts: any other BackColor blends the edges with the pixels
  // already in Dst.
  const bool clamp = BackColor == clNone;

  if (const auto* a = dynamic_cast<const TAffineTransformation*>(&Transformation)) {
    // The lambda holds its own copy of the matrix, which spares a virtual call per pixel; kinds
    // other than these two go through ReverseTransform at the end.
    const TMatrix3 m = a->Inverse;
    RenderAll(Src, Dst, R,
              [m](int x, int y, double& sx, double& sy) { AffinePoint(m, x, y, sx, sy); },
              Interpolation, clamp, progress);
  } else if (const auto* p = dynamic_cast<const TProjectiveTransformation*>(&Transformation)) {
    const TMatrix3 m = p->Reverse;
    RenderAll(Src, Dst, R,
              [m](int x, int y, double& sx, double& sy) { ProjectivePoint(m, x, y, sx, sy); },
              Interpolation, clamp, progress);
  } else {
    const TTransformation& t = Transformation;
    RenderAll(Src, Dst, R,
              [&t](int x, int y, double& sx, double& sy) { t.ReverseTransform(x, y, sx, sy); },
              Interpolation, clamp, progress);
  }
}
