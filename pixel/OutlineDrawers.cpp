/*
 * Draws straight bands, arrows and the outlines of rectangles, ellipses, arcs, rounded rectangles
 * and Bezier chains into a bitmap. Bands and arrows are laid out as corner points in a frame that
 * runs along the line, then turned into screen points and filled as one polygon. The curved
 * outlines are walked in small steps, and points too close to the last drawn one are dropped, so a
 * segment runs from the last kept point to the next. Ellipses and arcs take their minimum step,
 * and rounded rectangles their radius divisor, from the shared Polygon24Settings at each call.
 */
#include "pixel/OutlineDrawers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "pixel/RectUtils.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Points of the line frame: u along the line, v to its left on the screen.
struct TLineFrame {
  double X1, Y1, L, C, S;

  TLineFrame(int x1, int y1, int x2, int y2)
      : X1(x1), Y1(y1), L(std::hypot(double(x2) - x1, double(y2) - y1)) {
    // The y difference is reversed because screen y grows downward, so the angle is
    // counterclockwise as seen. Two equal end points give angle 0 and L = 0, not an error.
    const double a = std::atan2(double(y1) - y2, double(x2) - x1);
    C = std::cos(a);
    S = std::sin(a);
  }
  // For a line from (10, 20) to (30, 20), C = 1 and S = 0, so At(5, 2) is (15, 18): 5 along the
  // line and 2 above it.
  TFloatPoint At(double u, double v) const { return {X1 + u * C - v * S, Y1 - u * S - v * C}; }
};

// The UV corners must follow the contour in order, since they are added to the polygon as listed.
void DrawFramePolygon(TBitmap& Bitmap, const TLineFrame& F,
                      std::initializer_list<std::pair<double, double>> UV, TColor EdgeColor,
                      TColor FillColor, bool Antialiased, const TRect& ClipRect) {
  TPolygon24 p;
  p.Antialiased = Antialiased;
  p.ClipRect = ClipRect;
  for (const auto& [u, v] : UV) p.Add(F.At(u, v));
  p.Draw(Bitmap, EdgeColor, FillColor);
}

// Half widths: h to the left, h' to the right.
void HalfWidths(int Width, double& H, double& H2) {
  // The two halves add up to Width, the odd pixel going to the right: 5 gives 2 and 3, 4 gives 2
  // and 2. The 64-bit sum keeps Width + 1 from overflowing at the largest int.
  H = double(int64_t(Width) / 2);
  H2 = double((int64_t(Width) + 1) / 2);
}

void Segment(TBitmap& Bitmap, TFloatPoint A, TFloatPoint B, TColor Color, const TRect& ClipRect) {
  DrawThinLine(Bitmap, Color, false, A.X, A.Y, B.X, B.Y, 100, ClipRect);
}

// One coordinate moving by MinStep is enough; a point is rejected only when both moved less. With
// MinStep 3, a move of (3, 0) passes and (2, 2) does not.
bool FarEnough(TFloatPoint P, TFloatPoint Last, int MinStep) {
  return !(std::fabs(P.X - Last.X) < MinStep && std::fabs(P.Y - Last.Y) < MinStep);
}

}  // namespace

void DrawThickLine(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor EdgeColor,
                   TColor FillColor, int Width, bool Antialiased, const TRect& ClipRect) {
  if (Width < 1) return;
  // A band one pixel wide has no room for a separate edge, so EdgeColor is ignored here and
  // FillColor draws the line.
  if (Width == 1) {
    if (Antialiased)
      DrawThinLine(Bitmap, FillColor, true, X1, Y1, X2, Y2, 100, ClipRect);
    else
      DrawPixelLine(Bitmap, X1, Y1, X2, Y2, FillColor, true, 100, ClipRect);
    return;
  }
  const TLineFrame f(X1, Y1, X2, Y2);
  double h, h2;
  HalfWidths(Width, h, h2);
  DrawFramePolygon(Bitmap, f, {{0, h}, {f.L, h}, {f.L, -h2}, {0, -h2}}, EdgeColor, FillColor,
                   Antialiased, ClipRect);
}

void DrawArrowLine(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor EdgeColor,
                   TColor FillColor, int Width, int ArrowSize, int ArrowLength, bool Arrow1,
                   bool Arrow2, bool Antialiased, const TRect& ClipRect) {
  if (Arrow1 && Arrow2)
    DrawLineTwoArrows(Bitmap, X1, Y1, X2, Y2, EdgeColor, FillColor, Width, ArrowSize, ArrowLength,
                      Antialiased, ClipRect);
  else if (Arrow1 || Arrow2)
    DrawLineOneArrow(Bitmap, X1, Y1, X2, Y2, EdgeColor, FillColor, Width, ArrowSize, ArrowLength,
                     Antialiased, ClipRect);
  else
    DrawThickLine(Bitmap, X1, Y1, X2, Y2, EdgeColor, FillColor, Width, Antialiased, ClipRect);
}

void DrawLineOneArrow(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor EdgeColor,
                      TColor FillColor, int Width, int ArrowSize, int ArrowLength,
                      bool Antialiased, const TRect& ClipRect) {
  if (Width < 1) return;
  const TLineFrame f(X1, Y1, X2, Y2);
  const double a = ArrowLength, s = ArrowSize;
  // The head must be shorter than the line or its base would fall at or behind the start; such a
  // line, or one without a positive ArrowSize, becomes a plain band.
  if (!(ArrowSize > 0 && a < f.L)) {
    DrawThickLine(Bitmap, X1, Y1, X2, Y2, EdgeColor, FillColor, Width, Antialiased, ClipRect);
    return;
  }
  double h, h2;
  HalfWidths(Width, h, h2);
  const double L = f.L;
  // The contour starts at the tip, which lies on (X2, Y2). With L = 50, Width 4, ArrowSize 3 and
  // ArrowLength 10, the head's base is at u = 40 and spans v = 5 to -5, while the shaft spans 2 to
  // -2.
  DrawFramePolygon(Bitmap, f,
                   {{L, 0}, {L - a, h + s}, {L - a, h}, {0, h}, {0, -h2}, {L - a, -h2},
                    {L - a, -(h2 + s)}},
                   EdgeColor, FillColor, Antialiased, ClipRect);
}

void DrawLineTwoArrows(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor EdgeColor,
                       TColor FillColor, int Width, int ArrowSize, int ArrowLength,
                       bool Antialiased, const TRect& ClipRect) {
  if (Width < 1) return;
  const TLineFrame f(X1, Y1, X2, Y2);
  const double a = ArrowLength, s = ArrowSize;
  // Both heads have to fit with some shaft between them, hence twice the length; a is a double, so
  // doubling it cannot overflow.
  if (!(ArrowSize > 0 && 2 * a < f.L)) {
    DrawThickLine(Bitmap, X1, Y1, X2, Y2, EdgeColor, FillColor, Width, Antialiased, ClipRect);
    return;
  }
  double h, h2;
  HalfWidths(Width, h, h2);
  const double L = f.L;
  DrawFramePolygon(Bitmap, f,
                   {{L, 0}, {L - a, h + s}, {L - a, h}, {a, h}, {a, h + s}, {0, 0},
                    {a, -(h2 + s)}, {a, -h2}, {L - a, -h2}, {L - a, -(h2 + s)}},
                   EdgeColor, FillColor, Antialiased, ClipRect);
}

void DrawRectOutline(TBitmap& Bitmap, const TRect& Rect, TColor Color, const TRect& ClipRect) {
  const int l = Rect.Left, t = Rect.Top, r = Rect.Right, b = Rect.Bottom;
  // Right and Bottom are exclusive, so the last column and row are one less. Subtracting in 64
  // bits and clamping avoids wrapping at the smallest int.
  const int r1 = ClampToInt32(int64_t(r) - 1), b1 = ClampToInt32(int64_t(b) - 1);
  DrawPixelLine(Bitmap, l, t, r, t, Color, false, 100, ClipRect);
  DrawPixelLine(Bitmap, r1, t, r1, b1, Color, false, 100, ClipRect);
  DrawPixelLine(Bitmap, r1, b1, l, b1, Color, false, 100, ClipRect);
  DrawPixelLine(Bitmap, l, b1, l, t, Color, false, 100, ClipRect);
}

void DrawEllipseOutline(TBitmap& Bitmap, const TRect& Rect, TColor Color, const TRect& ClipRect) {
  // With a side of 2 or less there is no curve to show, so the rectangle stands in for the
  // ellipse.
  if (RectWidth(Rect) <= 2 || RectHeight(Rect) <= 2) {
    DrawRectOutline(Bitmap, Rect, Color, ClipRect);
    return;
  }
  const int minStep = Polygon24Settings().PolygonMinStep;
  // The curve passes through the last included column and row: Left 0 and Right 11 give right =
  // 10, cx = 5 and rx = 5.
  const double right = Rect.Right - 1.0, bottom = Rect.Bottom - 1.0;
  const double cx = (Rect.Left + right) / 2, cy = (Rect.Top + bottom) / 2;
  const double rx = (right - Rect.Left) / 2, ry = (bottom - Rect.Top) / 2;
  // The point count grows with the larger radius and is made even, so that half the steps land on
  // the leftmost point: a radius of 5 gives 9, then 10. The cap comes last.
  int64_t n = Trunc(std::max(rx, ry) + 4);
  if (n % 2 != 0) ++n;
  n = std::min(n, MaxCurvePoints);
  const TFloatPoint start{cx + rx, cy};
  TFloatPoint last = start;
  for (int64_t k = 1; k <= n; ++k) {
    const double a = 2 * kPi * double(k) / double(n);
    const TFloatPoint q{cx + rx * std::cos(a), cy - ry * std::sin(a)};
    if (!FarEnough(q, last, minStep)) continue;
    Segment(Bitmap, last, q, Color, ClipRect);
    last = q;
  }
  // The final steps may have been skipped as too close, so the gap back to the start is closed
  // here.
  if (!(last == start)) Segment(Bitmap, last, start, Color, ClipRect);
}

// Angles are in radians and run counterclockwise on the screen. If EndAngle is not above
// StartAngle the loop does not run, and at most one straight segment joins the two end points.
void DrawArcOutline(TBitmap& Bitmap, int CX, int CY, int Radius, double StartAngle,
                    double EndAngle, TColor Color, const TRect& ClipRect) {
  const int minStep = Polygon24Settings().PolygonMinStep;
  const double r = Radius;
  int64_t n = int64_t(Radius) + 4;
  if (n % 2 != 0) ++n;
  const double step = 2 * kPi / double(n);
  // Only whole steps are counted: Radius 10 gives n = 14, and a quarter turn is 3.5 steps, so 3
  // are walked and the segment after the loop covers the rest up to the exact EndAngle.
  const int64_t count =
      std::min(Trunc((EndAngle - StartAngle) * double(n) / (2 * kPi)), MaxCurvePoints);
  TFloatPoint last{CX + r * std::cos(StartAngle), CY - r * std::sin(StartAngle)};
  for (int64_t k = 1; k <= count; ++k) {
    const double a = StartAngle + double(k) * step;
    const TFloatPoint q{CX + r * std::cos(a), CY - r * std::sin(a)};
    if (!FarEnough(q, last, minStep)) continue;
    Segment(Bitmap, last, q, Color, ClipRect);
    last = q;
  }
  const TFloatPoint end{CX + r * std::cos(EndAngle), CY - r * std::sin(EndAngle)};
  if (!(end == last)) Segment(Bitmap, last, end, Color, ClipRect);
}

void DrawRoundRectOutline(TBitmap& Bitmap, const TRect& Rect, TColor Color, const TRect& ClipRect) {
  const int r = RoundToInt(double(std::min(RectWidth(Rect), RectHeight(Rect))) /
                           Polygon24Settings().RoundRectDivisor);
  // A radius this small would not show as a rounding, so the corners stay square.
  if (r <= 1) {
    DrawRectOutline(Bitmap, Rect, Color, ClipRect);
    return;
  }
  // Widened to 64 bits so that the corner sums below cannot overflow; c brings the arc centres
  // back into int range.
  const int64_t l = Rect.Left, t = Rect.Top, rt = Rect.Right, b = Rect.Bottom;
  auto c = [](int64_t v) { return ClampToInt32(v); };
  auto line = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    DrawThinLine(Bitmap, Color, false, double(x1), double(y1), double(x2), double(y2), 100,
                 ClipRect);
  };
  // The outline runs counterclockwise from the top of the top-left corner, arcs and sides
  // alternating. The right and bottom centres are one less because those edges are exclusive: with
  // rt = 40 and r = 4 the centre is at 35 and the arc reaches column 39.
  DrawArcOutline(Bitmap, c(l + r), c(t + r), r, kPi / 2, kPi, Color, ClipRect);
  line(l, t + r, l, b - r);
  DrawArcOutline(Bitmap, c(l + r), c(b - r - 1), r, kPi, 3 * kPi / 2, Color, ClipRect);
  line(l + r, b - 1, rt - r, b - 1);
  DrawArcOutline(Bitmap, c(rt - r - 1), c(b - r - 1), r, 3 * kPi / 2, 2 * kPi, Color, ClipRect);
  line(rt - 1, b - r, rt - 1, t + r);
  DrawArcOutline(Bitmap, c(rt - r - 1), c(t + r), r, 0, kPi / 2, Color, ClipRect);
  line(rt - r, t, l + r, t);
}

void DrawBezierOutline(TBitmap& Bitmap, std::span<const TFloatPoint> Points, TColor Color,
                       const TRect& ClipRect) {
  // Four points make the first curve and every further three add one that starts at the previous
  // end, so 7 points give two curves. Leftover points that do not complete a curve are ignored.
  if (Points.size() < 4) return;
  auto d = [](TFloatPoint a, TFloatPoint b) {
    return int64_t(IntDistance(RoundToInt(a.X), RoundToInt(a.Y), RoundToInt(b.X), RoundToInt(b.Y)));
  };
  TFloatPoint last = Points[0];
  for (size_t i = 3; i < Points.size(); i += 3) {
    const TFloatPoint q0 = Points[i - 3], q1 = Points[i - 2], q2 = Points[i - 1], q3 = Points[i];
    // About one step per 8 pixels of the control polygon's length, so a length of 100 gives 12.
    // The lower bound of 1 keeps the division below valid and makes even a tiny curve evaluate its
    // end point.
    const int64_t steps = std::clamp<int64_t>((d(q0, q1) + d(q1, q2) + d(q2, q3)) / 8, 1, MaxCurvePoints);
    for (int64_t t = 1; t <= steps; ++t) {
      const TFloatPoint b = BezierPoint(q0, q1, q2, q3, double(t) / double(steps));
      // Points in the same whole pixel as the last drawn one add nothing. Since last carries over
      // from curve to curve, the chain stays joined even when a curve's end was skipped.
      if (Trunc(b.X) == Trunc(last.X) && Trunc(b.Y) == Trunc(last.Y)) continue;
      Segment(Bitmap, last, b, Color, ClipRect);
      last = b;
    }
  }
}
