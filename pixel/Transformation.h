// Geometric transformations: 3x3 matrix routines, the
// TTransformation family (affine matrices built by translations, rotations,
// scalings and skews; projective maps of the source rectangle onto a free
// quadrilateral), and TransformBitmap, which paints a 24-bit bitmap through
// any transformation with the samplers of the scanline manager.
//
// Matrices are 3x3 doubles stored row by row (m[row][column]) in the
// row-vector convention: the point (x, y) is the row [x y 1] and its image
// is [x y 1] x M, so
//   x' = x m00 + y m10 + m20,  y' = x m01 + y m11 + m21   (affine)
//   w  = x m02 + y m12 + m22, image (x'/w, y'/w)          (projective)
// Every building operation multiplies the current matrix on the right
// (M := M x T), so operations take effect in the order they are called.
//
// Two faults of the original rules are mended here (see MatrixInvert and
// TProjectiveTransformation::IsConvex):
//  - a matrix counts as singular when its determinant is 0, not finite, or
//    tiny relative to the matrix's own scale, instead of whenever
//    |det| < 1e-5 (a layer scaled to 0.3 % was drawn unscaled);
//  - IsConvex normalises each corner's turn into (-pi, pi], so a
//    quadrilateral turned by more than about 90 degrees is no longer
//    rejected (and reset to its bounds) because of the angle wrap-around.
#pragma once

#include <array>
#include <cstdint>

#include "pixel/scanlines.h"  // TInterpolationKind
#include "platform/core/Types.h"

class TBitmap;

// ---- Matrix routines -------------------------------------------------------

using TMatrix3 = std::array<std::array<double, 3>, 3>;  // m[row][column]
using TVector3 = std::array<double, 3>;

constexpr TMatrix3 IdentityMatrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// A D - B C.
double Det2(double A, double B, double C, double D) noexcept;
// The determinant of the matrix given row by row (a1 a2 a3 / b1 b2 b3 /
// c1 c2 c3), expanded along the first row into 2x2 determinants.
double Det3(double A1, double A2, double A3, double B1, double B2, double B3, double C1,
            double C2, double C3) noexcept;
double MatrixDeterminant(const TMatrix3& M) noexcept;
// M becomes its adjugate (the transposed matrix of signed 2x2 cofactors).
void MatrixAdjoint(TMatrix3& M) noexcept;
// All nine elements times Factor.
void MatrixScaleBy(TMatrix3& M, double Factor) noexcept;

// The relative threshold of MatrixIsSingular.
constexpr double kSingularRelativeEpsilon = 1e-12;
// True when det(M) is 0 or not finite, or when |det| < 1e-5 and also
// |det| < kSingularRelativeEpsilon x the product of the three row norms
// (Hadamard's bound, so the ratio does not depend on the matrix's scale).
// Every matrix with a finite |det| >= 1e-5 is regular, as before.
bool MatrixIsSingular(const TMatrix3& M) noexcept;
// A singular matrix (MatrixIsSingular) becomes the identity; otherwise M
// becomes adjugate(M) scaled by 1 / det. (The old rule took every |det| < 1e-5
// as singular; mended, see above.)
void MatrixInvert(TMatrix3& M) noexcept;
// C := B x A: the second argument on the left (callers pass the new factor
// first: MatrixMultiply(T, M, M) is M := M x T). C may be A or B.
void MatrixMultiply(const TMatrix3& A, const TMatrix3& B, TMatrix3& C) noexcept;
// R := V x M for the row vector V = [x y w]. R may be V.
void VectorTransform(const TMatrix3& M, const TVector3& V, TVector3& R) noexcept;

// ---- Transformations -------------------------------------------------------

// Abstract base. SourceRect's Left/Top and Right/Bottom are corner
// coordinates (Right = Left + width). Prepared tells whether the cached
// matrices are valid; every change clears it, PrepareTransform sets it.
class TTransformation {
 public:
  virtual ~TTransformation() = default;

  TRect SourceRect{};
  bool Prepared = false;

  // Slot 0: copies the mapping of a transformation of the same class;
  // false (nothing copied) for another class.
  virtual bool Assign(const TTransformation& Source) = 0;
  // Slot 1: builds the cached matrices when not Prepared.
  virtual void PrepareTransform() = 0;
  // Slot 2: the image of a source point.
  virtual void Transform(int X, int Y, double& TX, double& TY) = 0;
  // Slot 3: the source point of a destination point; valid only after
  // PrepareTransform (it reads the cached matrix and prepares nothing, so
  // it may be called from several threads at once).
  virtual void ReverseTransform(int X, int Y, double& SX, double& SY) const = 0;
  // Slot 4: the bounding rectangle of the transformed source rect.
  virtual void GetTransformedBounds(TRect& Bounds) const = 0;
  // Slot 5: the images of the source rect's corners: top-left, top-right,
  // bottom-right, bottom-left.
  virtual void GetTransformedCorners(std::array<TPoint, 4>& Corners) const = 0;
  // Slot 6: moves the result by whole pixels.
  virtual void Translate(int DX, int DY) = 0;

  // SourceRect := Rect; Prepared := false.
  void SetSourceRect(const TRect& Rect);
  // Translate so that the transformed bounds start at (0, 0).
  void MoveToOrigin();
  // The four transformed corners form an axis-parallel rectangle in corner
  // order (0 and 1 same Y, 3 and 2 same Y, 0 and 3 same X, 1 and 2 same X):
  // translations, scalings, mirrorings and the half turn pass; a quarter
  // turn does not.
  bool IsAxisAligned() const;
  // IsAxisAligned and the transformed bounds have SourceRect's size.
  bool IsAxisAlignedSameSize() const;
};

class TAffineTransformation : public TTransformation {
 public:
  // Forward is the identity.
  TAffineTransformation() { Clear(); }

  TMatrix3 Inverse = IdentityMatrix;  // inverse of Forward while Prepared
  TMatrix3 Forward = IdentityMatrix;  // the mapping

  // Forward := identity.
  void Clear();
  // Forward := Forward x T, T the identity with last row (DX, DY, 1).
  void TranslateBy(double DX, double DY);
  // Rotation by Angle degrees about (CX, CY): x' = x cos a + y sin a,
  // y' = -x sin a + y cos a about the centre; with the y axis down a
  // positive angle turns counter-clockwise on the screen. The translations
  // around it are left out when CX and CY are both 0.
  void Rotate(double CX, double CY, double Angle);
  // Forward := Forward x diag(SX, SY, 1).
  void Scale(double SX, double SY);
  // x' = x + FX y, y' = FY x + y.
  void Skew(double FX, double FY);

  // Copies Forward (not SourceRect) from another affine transformation.
  bool Assign(const TTransformation& Source) override;
  // Inverse := MatrixInvert(Forward).
  void PrepareTransform() override;
  // The affine formula with Forward (no division).
  void Transform(int X, int Y, double& TX, double& TY) override;
  // The affine formula with Inverse.
  void ReverseTransform(int X, int Y, double& SX, double& SY) const override;
  // The four corner points mapped with Forward; min and max of x and of y,
  // each rounded (halves to even).
  void GetTransformedBounds(TRect& Bounds) const override;
  // (Left, Top), (Right, Top), (Right, Bottom), (Left, Bottom) mapped with
  // Forward, each coordinate rounded.
  void GetTransformedCorners(std::array<TPoint, 4>& Corners) const override;
  // TranslateBy(DX, DY).
  void Translate(int DX, int DY) override;
};

class TProjectiveTransformation : public TTransformation {
 public:
  // Corners of the images of the source rect's top-left (0), top-right (1),
  // bottom-right (2) and bottom-left (3); all (0, 0) after creation.
  std::array<int32_t, 4> CornerX{};
  std::array<int32_t, 4> CornerY{};
  bool Inverted = false;             // the reverse mapping is the forward one
  TMatrix3 Forward{};                // source rect -> quadrilateral
  TMatrix3 Reverse{};                // inverse of Forward (Forward when Inverted)

  void SetTopLeft(TPoint P) { SetCorner(0, P); }
  void SetTopRight(TPoint P) { SetCorner(1, P); }
  void SetBottomRight(TPoint P) { SetCorner(2, P); }
  void SetBottomLeft(TPoint P) { SetCorner(3, P); }
  TPoint GetTopLeft() const { return {CornerX[0], CornerY[0]}; }
  TPoint GetTopRight() const { return {CornerX[1], CornerY[1]}; }
  TPoint GetBottomRight() const { return {CornerX[2], CornerY[2]}; }
  TPoint GetBottomLeft() const { return {CornerX[3], CornerY[3]}; }
  // Stores a changed value and clears Prepared.
  void SetInverted(bool Value);

  // Whether the quadrilateral 0-1-2-3 turns clockwise on the screen by at
  // least 0.2 radian at every corner. The edge directions are
  // ak = ArcTan2(Y(k) - Y(k+1), X(k+1) - X(k)) (y negated: a y-up plane);
  // each turn ak - a(k+1) is normalised into (-pi, pi] and the answer is
  // false when any turn is below 0.2. Mirrored, crossed, too flat and
  // concave quadrilaterals fail; a convex one passes at any rotation.
  // Mended: the old rule compared the raw differences (only the two middle ones
  // allowed the wrap-around), which rejected quads turned by more than about
  // 90 degrees and accepted some concave ones; for every quad whose four raw
  // differences lie in (-pi, pi] the answer is the old rule's.
  bool IsConvex() const;
  // Corners := the corners of GetTransformedBounds, in order.
  void ResetCornersToBounds();

  // Copies the eight corner coordinates (not SourceRect, not Inverted).
  bool Assign(const TTransformation& Source) override;
  // Non-convex corners are reset to their bounds first; then Forward :=
  // T x S x Q (to the rect's origin, into the unit square, onto the quad) and
  // Reverse := Forward inverted (or Forward itself when Inverted).
  // SourceRect must have a positive width and height.
  void PrepareTransform() override;
  // With Forward; prepares first when not Prepared (Forward is built there).
  // w = 0 gives (-9999, -9999); w = 1 no division.
  void Transform(int X, int Y, double& TX, double& TY) override;
  // With Reverse, the same rules.
  void ReverseTransform(int X, int Y, double& SX, double& SY) const override;
  // Min and max of the corner coordinates.
  void GetTransformedBounds(TRect& Bounds) const override;
  // The stored corners in order 0..3.
  void GetTransformedCorners(std::array<TPoint, 4>& Corners) const override;
  // Adds DX to every CornerX and DY to every CornerY.
  void Translate(int DX, int DY) override;

 private:
  void SetCorner(int I, TPoint P);
};

// The projective formula with matrix M: w = 0 gives (-9999, -9999), w = 1
// no division, otherwise the sums divided by w.
void ProjectivePoint(const TMatrix3& M, double X, double Y, double& TX, double& TY) noexcept;

// ---- Bitmap rendering --------------------------------------------------------

// Paints Src (pf24bit) through Transformation into Dst (pf24bit) within the
// transformed bounds clipped to Dst:
//  - fast path: when corner 0 is the bounds' top-left and either
//    IsAxisAlignedSameSize holds or Interpolation is 0 and IsAxisAligned
//    holds, StretchCopy24 from SourceRect onto the unclipped bounds, limited
//    to the clipped ones;
//  - otherwise progress stage 0 with the clipped height (false: nothing),
//    PrepareTransform, and for every destination pixel (x, y) the source
//    point ReverseTransform(x, y); where the sampler's inside test for
//    Interpolation accepts it, the sample is written to Dst. BackColor
//    clNone clamps samples at the source edges; any other BackColor makes
//    the destination pixel's current colour the background of its sample.
//    Stage 1 per row, stage 2 at the end.
// Nothing when a bitmap is not pf24bit or empty, or the bounds miss Dst.
// Rows run in bands on the shared thread pool (each pixel's arithmetic is
// that of the sequential loop; when Src is Dst the rows run in order).
void TransformBitmap(const TBitmap& Src, TBitmap& Dst, TTransformation& Transformation,
                     TInterpolationKind Interpolation, TColor BackColor);
