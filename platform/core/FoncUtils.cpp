#include "platform/core/FoncUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "platform/core/Numbers.h"

// ---- Sizes and geometry --------------------------------------------------

void FitSizeInBox(int& w, int& h, int maxW, int maxH) {
  if (w <= 0 || h <= 0 || maxW <= 0 || maxH <= 0) return;
  const double f = std::max(static_cast<double>(h) / maxH, static_cast<double>(w) / maxW);
  // A very thin size would round its short side to 0, which no caller can
  // use (a 0-pixel preview cannot be made), so each side keeps at least 1.
  w = std::max(1, std::min(RoundToInt(w / f), maxW));
  h = std::max(1, std::min(RoundToInt(h / f), maxH));
}

int IntDistanceFromSquare(uint64_t d) {
  // The program has always taken the root by 12 integer Newton steps from
  // (d + 1) div 2. Beyond d = 1 357 220 those 12 steps have not yet come down
  // to the root and overshoot (a distance of 2000 gave 2001, 10000 gave
  // 14822). The steps descend monotonically to s = floor(sqrt(d)) and then
  // stay there, except for d = (s + 1)^2 - 1, where they swing between s and
  // s + 1. So the 12-step value is kept exactly when it has settled (s, or
  // s + 1 in that swing: this keeps small results such as d = 3 -> 2 and
  // (12, 12) -> 17 that drawings depend on); any value still descending is
  // replaced by s. In 64 bits, as a 32-bit d overflows above a distance of
  // 46340.
  uint64_t r = d / 2 + (d & 1);  // (d + 1) div 2 without overflow
  for (int step = 0; step < 12 && r > 0; ++step) r = (r + d / r) / 2;
  uint64_t s = r;  // keep descending from r (>= s) to the floor root
  while (s > 0) {
    const uint64_t next = (s + d / s) / 2;
    if (next >= s) break;
    s = next;
  }
  const bool swing = s * s + 2 * s == d;  // d = (s + 1)^2 - 1; no overflow for s < 2^32
  const uint64_t result = (r == s || (swing && r == s + 1)) ? r : s;
  return result > static_cast<uint64_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(result);
}

int IntDistance(int x1, int y1, int x2, int y2) {
  const uint64_t dx = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(x2) - x1));
  const uint64_t dy = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(y2) - y1));
  // A difference of 2^31 or more is a distance beyond int; below, the sum of
  // the squares fits in 64 bits.
  const uint64_t limit = uint64_t{1} << 31;
  if (dx >= limit || dy >= limit) return std::numeric_limits<int>::max();
  return IntDistanceFromSquare(dx * dx + dy * dy);
}

double FloatDistance(double x1, double y1, double x2, double y2) { return std::hypot(x2 - x1, y2 - y1); }

double PointToSegmentDistance(int px, int py, int ax, int ay, int bx, int by) {
  if (ay == by) return std::fabs(static_cast<double>(py) - ay);
  if (ax == bx) return std::fabs(static_cast<double>(px) - ax);
  const int64_t ux = static_cast<int64_t>(bx) - ax, uy = static_cast<int64_t>(by) - ay;
  const int64_t vx = static_cast<int64_t>(px) - ax, vy = static_cast<int64_t>(py) - ay;
  const double t = static_cast<double>(ux * vx + uy * vy) / static_cast<double>(ux * ux + uy * uy);
  double nx, ny;
  if (t < 0) {
    nx = ax;
    ny = ay;
  } else if (t > 1) {
    nx = bx;
    ny = by;
  } else {
    nx = ax + t * static_cast<double>(ux);
    ny = ay + t * static_cast<double>(uy);
  }
  return FloatDistance(px, py, nx, ny);
}

namespace {

// 0 pointing up, clockwise on the screen, in [0, 2pi). -dy is negated as an
// integer so that a horizontal direction never meets a negative zero.
double DirectionAngle(TPoint from, TPoint to) {
  const int64_t dx = static_cast<int64_t>(to.X) - from.X;
  const int64_t negDy = -(static_cast<int64_t>(to.Y) - from.Y);
  double a = std::atan2(static_cast<double>(dx), static_cast<double>(negDy));
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

}  // namespace

double AngleBetweenLines(TPoint a1, TPoint a2, TPoint b1, TPoint b2) {
  return DirectionAngle(b1, b2) - DirectionAngle(a1, a2);
}

void AngleBisectorPoint(TPoint apex, TPoint p1, TPoint p2, TPoint& out) {
  const int64_t d1 = Round(FloatDistance(apex.X, apex.Y, p1.X, p1.Y));
  const int64_t d2 = Round(FloatDistance(apex.X, apex.Y, p2.X, p2.Y));
  // The point of arm apex-p at distance `to` (of its length `from` > 0).
  auto along = [&](TPoint p, int64_t to, int64_t from) {
    auto coord = [&](int32_t a, int32_t c) {
      const int64_t delta = static_cast<int64_t>(c) - a;
      return ClampToInt32(a + Round(static_cast<double>(delta * to) / static_cast<double>(from)));
    };
    return TPoint{coord(apex.X, p.X), coord(apex.Y, p.Y)};
  };
  auto middle = [](TPoint a, TPoint b) {
    return TPoint{static_cast<int32_t>((static_cast<int64_t>(a.X) + b.X) / 2),
                  static_cast<int32_t>((static_cast<int64_t>(a.Y) + b.Y) / 2)};
  };
  if (d1 == d2)
    out = middle(p1, p2);
  else if (d2 < d1)
    out = middle(along(p1, d2, d1), p2);
  else
    out = middle(p1, along(p2, d1, d2));
}

void LineIntersection(double& x, double& y, double x1, double y1, double x2, double y2, double x3,
                      double y3, double x4, double y4) {
  const double det = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4);
  // Parallel lines have no crossing, and a vertical first line has no
  // equation to take y from: leave the caller's values.
  if (det == 0 || x1 == x2) return;
  x = ((x1 * y2 - y1 * x2) * (x3 - x4) - (x1 - x2) * (x3 * y4 - y3 * x4)) / det;
  const double m = (y1 - y2) / (x1 - x2);
  const double q = y1 - m * x1;
  y = m * x + q;
}

bool PointsEqual(TPoint a, TPoint b) { return a.X == b.X && a.Y == b.Y; }
