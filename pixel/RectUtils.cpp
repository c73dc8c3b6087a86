/*
 * Integer rectangle helpers that clip to a bitmap, measure, shape a dragged rectangle, and align
 * or keep rectangles and points inside bounds. Right and bottom edges are exclusive, so the last
 * pixel inside is Right - 1. The functions share no state; they return a result or change the
 * argument passed by reference.
 */
#include "pixel/RectUtils.h"

#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

// Edge arithmetic in 64 bits so extreme coordinates saturate instead of
// overflowing.
int32_t Add(int32_t a, int64_t b) noexcept { return ClampToInt32(int64_t(a) + b); }

}  // namespace

TRect GraphicRect(const TBitmap& Graphic) {
  return {0, 0, Graphic.Width(), Graphic.Height()};
}

bool ClipRectToGraphic(TRect& R, const TBitmap& Graphic) {
  // Normalizing first lets a rectangle dragged backwards clip like any other.
  return IntersectRect(R, NormalizeRect(R), GraphicRect(Graphic));
}

int32_t RectWidth(const TRect& R) noexcept {
  const int64_t w = int64_t(R.Right) - R.Left;
  // Backwards edges still give a positive size, and a span of 4294967295 saturates at 2147483647.
  return ClampToInt32(w < 0 ? -w : w);
}

int32_t RectHeight(const TRect& R) noexcept {
  const int64_t h = int64_t(R.Bottom) - R.Top;
  return ClampToInt32(h < 0 ? -h : h);
}

TRect SquareRectFromDrag(const TRect& R, bool KeepLeft, bool KeepTop) {
  TRect r = NormalizeRect(R);
  const int32_t w = r.Right - r.Left;
  const int32_t h = r.Bottom - r.Top;
  // The longer side shrinks to the shorter: 10 x 6 at (0, 0) becomes 0..6 across with KeepLeft,
  // 4..10 without.
  if (h < w) {
    if (KeepLeft) r.Right = r.Left + h;
    else r.Left = r.Right - h;
  } else {
    if (KeepTop) r.Bottom = r.Top + w;
    else r.Top = r.Bottom - w;
  }
  return r;
}

TRect AspectRectFromDrag(const TRect& R, bool KeepLeft, bool KeepTop, double Ratio) {
  int32_t w = R.Right - R.Left;
  int32_t h = R.Bottom - R.Top;
  // c is the height that suits the width. With Ratio 2, 100 x 80 gives c = 50 and becomes 100 x
  // 50, while 100 x 30 becomes 60 x 30.
  const double c = w / Ratio;
  if (h >= c) h = RoundToInt(c);
  else w = RoundToInt(h * Ratio);
  TRect r = R;
  if (KeepLeft) r.Right = Add(r.Left, w);
  else r.Left = Add(r.Right, -int64_t(w));
  if (KeepTop) r.Bottom = Add(r.Top, h);
  else r.Top = Add(r.Bottom, -int64_t(h));
  return r;
}

TRect ApplyAspectRatio(const TRect& R, bool ByHeight, double Ratio) {
  TRect r = R;
  // Left and Top stay put: height 50 at Ratio 1.5 gives width 75.
  if (ByHeight) r.Right = Add(r.Left, RoundToInt(Ratio * (r.Bottom - r.Top)));
  else r.Bottom = Add(r.Top, RoundToInt((r.Right - r.Left) / Ratio));
  return r;
}

void AlignRectInRect(TRect& R, const TRect& Container, uint8_t Code) {
  const int32_t w = R.Right - R.Left;
  const int32_t h = R.Bottom - R.Top;
  const TRect& c = Container;
  const int32_t left = c.Left, centreX = c.Left + (c.Right - c.Left - w) / 2,
                right = c.Right - w;
  const int32_t top = c.Top, centreY = c.Top + (c.Bottom - c.Top - h) / 2,
                bottom = c.Bottom - h;
  int32_t x = R.Left, y = R.Top;
  if (Code <= 8) {
    // Codes 0 to 8 number a 3 x 3 grid row by row: 5 gives column 2, row 1, the middle of the
    // right edge. Codes 9 and 10 centre one axis only, and higher ones move nothing.
    const int col = Code % 3, row = Code / 3;
    x = col == 0 ? left : col == 1 ? centreX : right;
    y = row == 0 ? top : row == 1 ? centreY : bottom;
  } else if (Code == 9) {
    x = centreX;
  } else if (Code == 10) {
    y = centreY;
  }
  R = {x, y, x + w, y + h};
}

void EnforceMinRectSize(TRect& R, int32_t MinWidth, int32_t MinHeight, bool MoveRight,
                        bool MoveBottom) {
  if (R.Right - R.Left < MinWidth) {
    if (MoveRight) R.Right = R.Left + MinWidth;
    else R.Left = R.Right - MinWidth;
  }
  if (R.Bottom - R.Top < MinHeight) {
    if (MoveBottom) R.Bottom = R.Top + MinHeight;
    else R.Top = R.Bottom - MinHeight;
  }
}

void KeepRectInBounds(TRect& R, const TRect& Bounds, bool Clip) {
  // Left and top are corrected last, so they win when the rectangle is too big: 20..140 in 0..100
  // moves to -20..100, then 0..120, and Clip cuts it to 0..100.
  if (R.Right > Bounds.Right) OffsetRect(R, Bounds.Right - R.Right, 0);
  if (R.Bottom > Bounds.Bottom) OffsetRect(R, 0, Bounds.Bottom - R.Bottom);
  if (R.Left < Bounds.Left) OffsetRect(R, Bounds.Left - R.Left, 0);
  if (R.Top < Bounds.Top) OffsetRect(R, 0, Bounds.Top - R.Top);
  if (Clip) IntersectRect(R, R, Bounds);
}

void ClampPointToRect(TPoint& P, const TRect& Bounds) {
  if (P.X < Bounds.Left) P.X = Bounds.Left;
  else if (P.X >= Bounds.Right) P.X = Bounds.Right - 1;
  if (P.Y < Bounds.Top) P.Y = Bounds.Top;
  else if (P.Y >= Bounds.Bottom) P.Y = Bounds.Bottom - 1;
}

void ExtendRectToPoint(TRect& R, TPoint P) {
  // The edge goes one past the point so that its pixel lies inside: 5..5 with X = 5 becomes 5..6.
  if (P.X < R.Left) R.Left = P.X;
  else if (P.X >= R.Right) R.Right = P.X + 1;
  if (P.Y < R.Top) R.Top = P.Y;
  else if (P.Y >= R.Bottom) R.Bottom = P.Y + 1;
}
