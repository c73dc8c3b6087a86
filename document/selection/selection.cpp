// Selection shapes: the manager's data, point collection, fitting and the
// geometry of the predefined kinds and their hit tests. Drawing is in
// ShapeDraw.cpp, tracing and the mask-based transformations in
// ShapeTrace.cpp, the selection file in SelectionFile.cpp.
#include "document/selection/selection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/Numbers.h"
#include "pixel/RectUtils.h"

std::atomic<int> ShapeRoundRectDivisor{4};
int DashStep = 2;
int MinPointDistance = 3;
int ScreenLineWidth = 1;
bool ShowFileErrors = true;

// The start values are repeated here by hand, so a changed initialiser above has to be changed
// here too, or a reset leaves a different state from program start.
void ResetShapeSettingsForTesting() {
  ShapeRoundRectDivisor = 4;
  DashStep = 2;
  MinPointDistance = 3;
  ScreenLineWidth = 1;
  ShowFileErrors = true;
}

namespace {

// The order is fixed by index: SetAntsColors overwrites entry 2, so the ants must stay last.
constexpr std::array<TShapeStyle, 3> DefaultStyles{{
    {TPenMode::pmXor, 0xFFD8CE, 0x000000},  // dragging: xor dashes (colour 0 leaves pixels)
    {TPenMode::pmXor, 0xFFD8CE, 0xFFD8CE},  // lines, paths and frames: solid xor
    {TPenMode::pmCopy, 0x000000, 0xFFFFFF},  // the marching ants
}};

// Coordinates are kept in 32 bits; arithmetic on them goes through 64 bits.
int32_t Clamp32(int64_t v) { return ClampToInt32(v); }

}  // namespace

// ---------------------------------------------------------- plain routines

void PointsBounds(std::span<const TPoint> Points, TRect& Rect) {
  // Right and Bottom are the largest coordinates themselves, not one past them: the single point
  // (5, 7) gives (5, 7, 5, 7), of width 0. The rectangles given to ShapeToPolygon are exclusive
  // instead, which is why polygon callers subtract 1 before fitting.
  if (Points.empty()) {
    Rect = TRect{};
    return;
  }
  TRect r{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  for (const TPoint& p : Points) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  Rect = r;
}

void OffsetPoints(std::span<TPoint> Points, int DX, int DY) {
  for (TPoint& p : Points) {
    p.X = Clamp32(int64_t(p.X) + DX);
    p.Y = Clamp32(int64_t(p.Y) + DY);
  }
}

// Counts the edges crossed by a ray from P; each crossing toggles the answer. j trails i by one
// and starts at High, which brings in the closing edge from the last point to the first.
bool PointInPolygon(TPoint P, const TPoint* Points, int High) {
  if (Points == nullptr || High < 2) return false;
  bool inside = false;
  int j = High;
  for (int i = 0; i <= High; j = i++) {
    const int64_t xi = Points[i].X, yi = Points[i].Y;
    const int64_t xj = Points[j].X, yj = Points[j].Y;
    // One end of the y range is included and the other is not, so a ray through a vertex joining
    // two edges does not count it twice, and a horizontal edge never counts.
    if (!((yi <= P.Y && P.Y < yj) || (yj <= P.Y && P.Y < yi))) continue;
    // P.X < (xj - xi) (P.Y - yi) / (yj - yi) + xi, compared exactly: the
    // edge's own x at P.Y decides, so a point on a left edge is inside.
    const __int128 num = __int128(xj - xi) * (P.Y - yi);
    // Multiplying by den instead of dividing keeps the test exact, but a negative den reverses the
    // inequality. The products need 128 bits, as two differences of 32-bit coordinates can take
    // more than 64 together.
    const __int128 den = yj - yi;
    const __int128 lhs = __int128(P.X - xi) * den;
    if (den > 0 ? lhs < num : lhs > num) inside = !inside;
  }
  return inside;
}

bool PointInEllipse(const TRect& Rect, TPoint P) {
  const int64_t a = Rect.Width() / 2;
  const int64_t b = Rect.Height() / 2;
  if (a == 0 || b == 0) return true;
  // ((x - a) / a)^2 + ((y - b) / b)^2 <= 1 without rounding.
  const __int128 dx = P.X - a, dy = P.Y - b;
  // The inequality is multiplied through by a2 * b2. In a 10 x 10 rectangle a = b = 5: (0, 5)
  // gives 625 <= 625 and is inside, (1, 1) gives 400 + 400 = 800 and is outside.
  const __int128 a2 = __int128(a) * a, b2 = __int128(b) * b;
  return dx * dx * b2 + dy * dy * a2 <= a2 * b2;
}

int ShapeToPolygon(TMyShape Shape, const TRect& Rect, TShapePolygon& Points) {
  const int64_t L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
  auto pt = [](int64_t x, int64_t y) { return TPoint{Clamp32(x), Clamp32(y)}; };
  // R and B are exclusive, so the middle is taken between the first and last pixel: L = 0 and R =
  // 11 give 5. The sums are in 64 bits and cannot overflow.
  const int64_t midX = (L + R - 1) / 2, midY = (T + B - 1) / 2;
  switch (Shape) {
    case ssRect:
      Points[0] = pt(R - 1, B - 1);
      Points[1] = pt(R - 1, T);
      Points[2] = pt(L, T);
      Points[3] = pt(L, B - 1);
      return 4;
    case ssRoundRect: {
      const int64_t side = std::min(R - L, B - T);
      // The corner cut follows the shorter side: a 100 x 60 rectangle with divisor 4 gives 60 / 6
      // = 10 pixels off each corner, on both axes.
      const int64_t e = Round(static_cast<double>(side) / (ShapeRoundRectDivisor * 1.5));
      Points[0] = pt(R - 1, B - e - 1);
      Points[1] = pt(R - 1, T + e);
      Points[2] = pt(R - e - 1, T);
      Points[3] = pt(L + e, T);
      Points[4] = pt(L, T + e);
      Points[5] = pt(L, B - e - 1);
      Points[6] = pt(L + e, B - 1);
      Points[7] = pt(R - e - 1, B - 1);
      return 8;
    }
    case ssTriangle1:
      Points[0] = pt(R - 1, B - 1);
      Points[1] = pt(midX, T);
      Points[2] = pt(L, B - 1);
      return 3;
    case ssTriangle2:
      // The apex lies on R itself, not on the last column.
      Points[0] = pt(R, midY);
      Points[1] = pt(L, T);
      Points[2] = pt(L, B - 1);
      return 3;
    case ssTriangle3:
      Points[0] = pt(midX, B - 1);
      Points[1] = pt(R - 1, T);
      Points[2] = pt(L, T);
      return 3;
    case ssTriangle4:
      Points[0] = pt(R - 1, B - 1);
      Points[1] = pt(R - 1, T);
      Points[2] = pt(L, midY);
      return 3;
    case ssLosange:
      Points[0] = pt(midX, B - 1);
      Points[1] = pt(R - 1, midY);
      Points[2] = pt((L + R) / 2, T);
      Points[3] = pt(L, midY);
      return 4;
    default:
      return 0;
  }
}

// A line of no length has no direction, so it is treated as pointing right; dividing by len would
// otherwise put NaN into the corners.
int LineWidthPolygon(const TRect& Rect, TShapePolygon& Points) {
  const double x0 = Rect.Left, y0 = Rect.Top;
  const double dx = double(Rect.Right) - Rect.Left, dy = double(Rect.Bottom) - Rect.Top;
  const double len = std::sqrt(dx * dx + dy * dy);
  // The band's frame: u along the line, v a quarter turn clockwise on the
  // screen (downwards for a rightward line).
  const double ux = len > 0 ? dx / len : 1.0, uy = len > 0 ? dy / len : 0.0;
  const double vx = -uy, vy = ux;
  const int w = ScreenLineWidth;
  // Integer halves split the width so that b1 - b0 equals w for odd widths too. Width 3 gives -1
  // and 2, so the line (0, 0) to (10, 0) becomes a band from y = -1 to y = 2; width 1 gives 0 and
  // 1.
  const double b0 = -(w / 2), b1 = (w + 1) / 2;
  auto corner = [&](double a, double b) {
    return TPoint{RoundToInt(x0 + a * ux + b * vx), RoundToInt(y0 + a * uy + b * vy)};
  };
  Points[0] = corner(0, b0);
  Points[1] = corner(len, b0);
  Points[2] = corner(len, b1);
  Points[3] = corner(0, b1);
  return 4;
}

int ShapeToFileCode(TMyShape Shape) { return -(static_cast<int>(Shape) & 127) - 1; }

// Inverse of ShapeToFileCode: ssLosange (9) is stored as -10, and -10 gives 10 - 1 = 9. The 64-bit
// negation also holds for the smallest int, but the result is cut to a byte, so check the code
// with IsValidShapeCode first.
TMyShape FileCodeToShape(int Code) {
  return static_cast<TMyShape>(static_cast<uint8_t>(-int64_t(Code) - 1));
}

bool IsValidShapeCode(int Code) { return Code >= -10 && Code <= -1; }

// ---------------------------------------------------------- shape data

TShapeManager::TShapeManager() : Styles(DefaultStyles), ClipRect(WholeImageRect) {}

// Empties stored and live data together, so that the next FitToRect cannot reuse points fitted
// from the previous shape. Styles, ClipRect, DashOffset and Collecting are kept.
void TShapeManager::Clear() {
  Points.clear();
  EdgeFlags.clear();
  LivePoints.clear();
  Bounds = TRect{};
  LiveRect = TRect{};
}

int TShapeManager::SaveToPointsData(TPointsDataEx& Data) const {
  Data.Points = Points;
  Data.EdgeFlags = EdgeFlags;
  Data.Bounds = Bounds;
  return static_cast<int>(Points.size());
}

// This form carries no edge flags: a bitmap shape saved and loaded through it comes back with
// IsBitmapShape false.
int TShapeManager::SaveToPointsData(TPointsData& Data) const {
  Data.Points = Points;
  Data.Bounds = Bounds;
  return static_cast<int>(Points.size());
}

int TShapeManager::LoadFromPointsData(const TPointsDataEx& Data) {
  Clear();
  Points = Data.Points;
  if (!Data.EdgeFlags.empty()) EdgeFlags = Data.EdgeFlags;
  Bounds = Data.Bounds;
  return static_cast<int>(Points.size());
}

int TShapeManager::LoadFromPointsData(const TPointsData& Data) {
  Clear();
  Points = Data.Points;
  Bounds = Data.Bounds;
  return static_cast<int>(Points.size());
}

void TShapeManager::Assign(const TShapeManager& Other) {
  // Clear would wipe the source when both are the same object. Styles, dash state and live points
  // are not taken over.
  if (&Other == this) return;
  Clear();
  Points = Other.Points;
  EdgeFlags = Other.EdgeFlags;
  Bounds = Other.Bounds;
}

TPoint TShapeManager::GetPoint(int Index) const {
  if (Index < 0 || static_cast<size_t>(Index) >= Points.size()) return TPoint{};
  return Points[Index];
}

// During collection this counts the live points, while GetPoint reads the stored ones, so the
// count is not a valid index range for GetPoint then.
int TShapeManager::PointCount() const {
  return static_cast<int>(LivePoints.empty() ? Points.size() : LivePoints.size());
}

void TShapeManager::SetAntsColors(TColor Colour1, TColor Colour2) {
  Styles[2].Color1 = ColorToRGB(Colour1);
  Styles[2].Color2 = ColorToRGB(Colour2);
}

// ---------------------------------------------------------- point collection

void TShapeManager::StartPoints(TPoint P) {
  Collecting = true;
  LivePoints.assign(1, P);
  LiveRect = TRect{P.X, P.Y, P.X, P.Y};
}

int TShapeManager::AddPoint(TPoint P) {
  if (!LivePoints.empty()) {
    const TPoint last = LivePoints.back();
    // Both axes must be close for a point to be dropped: at distance 3 after (10, 10), (12, 12) is
    // refused but (13, 10) is added. LiveRect is not extended here; FinishPoints works it out.
    if (std::llabs(int64_t(P.X) - last.X) < MinPointDistance &&
        std::llabs(int64_t(P.Y) - last.Y) < MinPointDistance)
      return -1;
  }
  LivePoints.push_back(P);
  return static_cast<int>(LivePoints.size()) - 1;
}

TPoint TShapeManager::LastPoint() const {
  return LivePoints.empty() ? TPoint{} : LivePoints.back();
}

TPoint TShapeManager::FirstPoint() const {
  return LivePoints.empty() ? TPoint{} : LivePoints.front();
}

void TShapeManager::OffsetLivePoints(int DX, int DY) {
  OffsetPoints(LivePoints, DX, DY);
  // The rectangle moves with its points because FitToRect derives later shifts from the difference
  // to LiveRect.
  LiveRect.Left = Clamp32(int64_t(LiveRect.Left) + DX);
  LiveRect.Right = Clamp32(int64_t(LiveRect.Right) + DX);
  LiveRect.Top = Clamp32(int64_t(LiveRect.Top) + DY);
  LiveRect.Bottom = Clamp32(int64_t(LiveRect.Bottom) + DY);
}

TRect TShapeManager::DropLastPoint() {
  if (!LivePoints.empty()) LivePoints.pop_back();
  TRect r;
  PointsBounds(LivePoints, r);
  return r;
}

// Live points keep their place and scale, while the stored copy is moved to the origin and divided
// by Zoom, which must not be 0. Live bounds (20, 30, 60, 50) at Zoom 2 give stored Bounds (0, 0,
// 20, 10), with LiveRect still (20, 30, 60, 50).
void TShapeManager::FinishPoints(double Zoom) {
  TRect b;
  PointsBounds(LivePoints, b);
  Points = LivePoints;
  // Moving to the origin comes before the division, so the truncation works on offsets from the
  // shape's corner and does not depend on where it was collected.
  OffsetPoints(Points, -b.Left, -b.Top);
  EdgeFlags.clear();  // a collected shape is a polygon
  LiveRect = b;
  Bounds = TRect{0, 0, Clamp32(int64_t(b.Right) - b.Left), Clamp32(int64_t(b.Bottom) - b.Top)};
  if (Zoom != 1) {
    for (TPoint& p : Points) {
      p.X = TruncToInt(p.X / Zoom);
      p.Y = TruncToInt(p.Y / Zoom);
    }
    PointsBounds(Points, Bounds);
  }
  Collecting = false;
}

// ---------------------------------------------------------- fitting

void TShapeManager::FitToRect(const TRect& Rect) {
  // Rect is inclusive like Bounds. An unchanged rectangle returns at once, so replacing Points
  // without clearing the live data would leave the old outline in use.
  if (Collecting || Rect == LiveRect) return;
  if (LivePoints.size() != Points.size()) {
    // Live points that do not match the stored ones (none yet) are rebuilt.
    LivePoints.assign(Points.size(), TPoint{});
    ScalePoints(Rect.Width(), Rect.Height());
    OffsetPoints(LivePoints, Rect.Left, Rect.Top);
  } else if (Rect.Width() == LiveRect.Width() && Rect.Height() == LiveRect.Height()) {
    // A pure move shifts the live points and avoids scaling again.
    OffsetPoints(LivePoints, Rect.Left - LiveRect.Left, Rect.Top - LiveRect.Top);
  } else {
    ScalePoints(Rect.Width(), Rect.Height());
    OffsetPoints(LivePoints, Rect.Left, Rect.Top);
  }
  // Stored last, since the shift above needs the previous rectangle.
  LiveRect = Rect;
}

void TShapeManager::ScalePoints(int W, int H) {
  // An axis whose size equals the stored one is skipped below, so its coordinates must come from
  // this copy. With Bounds (0, 0, 20, 10), W = 40 and H = 10, point (5, 3) is copied and then only
  // X is doubled, to (10, 3). When both axes differ, both loops overwrite everything and no copy
  // is needed.
  if (LivePoints.size() != Points.size() || W == Bounds.Right || H == Bounds.Bottom)
    LivePoints = Points;
  // An axis on which every stored point has coordinate 0 (Bounds 0) has no
  // extent to scale: it stays 0 instead of dividing by zero.
  if (W != Bounds.Right) {
    const long double f = Bounds.Right != 0 ? static_cast<long double>(W) / Bounds.Right : 0;
    for (size_t i = 0; i < Points.size(); ++i)
      LivePoints[i].X = Bounds.Right != 0 ? RoundToInt(f * Points[i].X) : 0;
  }
  if (H != Bounds.Bottom) {
    const long double f = Bounds.Bottom != 0 ? static_cast<long double>(H) / Bounds.Bottom : 0;
    for (size_t i = 0; i < Points.size(); ++i)
      LivePoints[i].Y = Bounds.Bottom != 0 ? RoundToInt(f * Points[i].Y) : 0;
  }
}

bool TShapeManager::GetShapePolygon(const TRect& Rect, TMyShape Shape, int& Count,
                                    const TPoint*& Pts) {
  switch (Shape) {
    case ssTriangle1:
    case ssTriangle2:
    case ssTriangle3:
    case ssTriangle4:
    case ssLosange:
      Count = ShapeToPolygon(Shape, Rect, polygon_);
      Pts = polygon_.data();
      return true;
    case ssLineWidth:
      Count = LineWidthPolygon(Rect, polygon_);
      Pts = polygon_.data();
      return true;
    case ssPolygon:
    case ssPolyline: {
      TRect r = Rect;
      // Bounds holds the largest coordinate, so a shape with Bounds.Right 9 fills a rectangle 10
      // wide; without the decrement it would be stretched by 10 / 9.
      --r.Right;
      --r.Bottom;
      FitToRect(r);
      Count = static_cast<int>(LivePoints.size());
      Pts = LivePoints.data();
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------- hit testing

bool TShapeManager::HitTest(const TRect& Rect, TPoint P, TMyShape Shape) {
  if (!Rect.Contains(P)) return false;
  try {
    switch (Shape) {
      case ssEllipse:
        return PointInEllipse(Rect, P);
      case ssRoundRect:
      case ssTriangle1:
      case ssTriangle2:
      case ssTriangle3:
      case ssTriangle4:
      case ssLosange: {
        const int n = ShapeToPolygon(Shape, Rect, polygon_);
        return PointInPolygon(P, polygon_.data(), n - 1);
      }
      case ssPolygon: {
        TRect r = Rect;
        --r.Right;
        --r.Bottom;
        FitToRect(r);
        return PointInPolygon(P, LivePoints);
      }
      case ssBitmap:
        return PointInBitmapShape(Rect, P);
      // Rectangles, lines and open paths are hit anywhere inside Rect, which was checked first.
      default:
        return true;
    }
  } catch (const std::exception&) {
    return true;  // a test that cannot be made counts as a hit
  }
}
