// Rectangle and point arithmetic shared by every image operation: clipping
// to a bitmap, normalising, constraining drags, aligning and containing.
// Rectangles exclude their right column and bottom row.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"  // TRect, TPoint, TFloatPoint, TFloatPointArray

class TBitmap;

// Passed where an operation covers the whole bitmap; ClipRectToGraphic
// reduces it to the bitmap's bounds.
constexpr TRect WholeImageRect{-99999, -99999, 99999, 99999};

constexpr TFloatPoint FloatPoint(double X, double Y) noexcept { return {X, Y}; }
constexpr TFloatPoint PointToFloatPoint(TPoint P) noexcept {
  return {static_cast<double>(P.X), static_cast<double>(P.Y)};
}

// (0, 0, Width, Height).
TRect GraphicRect(const TBitmap& Graphic);

// R becomes NormalizeRect(R) intersected with the graphic's bounds, or
// (0, 0, 0, 0) when nothing is left. Answers whether R is non-empty.
bool ClipRectToGraphic(TRect& R, const TBitmap& Graphic);

// Absolute extents, so reversed drag rectangles measure the same.
int32_t RectWidth(const TRect& R) noexcept;
int32_t RectHeight(const TRect& R) noexcept;

// A click that did not drag: both corners equal.
constexpr bool IsPointRect(const TRect& R) noexcept {
  return R.Left == R.Right && R.Top == R.Bottom;
}

constexpr TRect RectFromCorners(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) noexcept {
  return {X1 < X2 ? X1 : X2, Y1 < Y2 ? Y1 : Y2, X1 > X2 ? X1 : X2, Y1 > Y2 ? Y1 : Y2};
}
constexpr TRect NormalizeRect(const TRect& R) noexcept {
  return RectFromCorners(R.Left, R.Top, R.Right, R.Bottom);
}

// R (normalised first) cut to a square of its shorter side; the flags say
// which edges stay where they are (else the right or bottom edge stays).
TRect SquareRectFromDrag(const TRect& R, bool KeepLeft, bool KeepTop);

// R cut to the width / height ratio Ratio, keeping the side that already
// fits; the flags choose the fixed edges as for SquareRectFromDrag.
TRect AspectRectFromDrag(const TRect& R, bool KeepLeft, bool KeepTop, double Ratio);

// ByHeight: the width follows the height (Right moves); otherwise the
// height follows the width (Bottom moves). Ratio is width / height.
TRect ApplyAspectRatio(const TRect& R, bool ByHeight, double Ratio);

// Moves R (size kept) inside Container. Codes 0..8 are the 3 x 3 grid read
// row by row (0 top-left, 4 centre, 8 bottom-right), 9 centres horizontally
// only, 10 vertically only, 11 and above leave R where it is.
void AlignRectInRect(TRect& R, const TRect& Container, uint8_t Code);

// Grows R to at least MinWidth x MinHeight, moving Right (else Left) and
// Bottom (else Top).
void EnforceMinRectSize(TRect& R, int32_t MinWidth, int32_t MinHeight, bool MoveRight,
                        bool MoveBottom);

// Shifts R (size kept) into Bounds: right and bottom first, then left and
// top, so a rectangle larger than Bounds ends on its left and top edges.
// With Clip, R is then intersected with Bounds.
void KeepRectInBounds(TRect& R, const TRect& Bounds, bool Clip);

// Moves P onto the nearest pixel of Bounds (Right and Bottom exclusive).
void ClampPointToRect(TPoint& P, const TRect& Bounds);

// Grows R just enough that the pixel P lies inside it.
void ExtendRectToPoint(TRect& R, TPoint P);
