#include "pixel/Polygon24.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <numbers>

#include "pixel/Pixel24.h"
#include "pixel/ThreadPool.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr double kPi = std::numbers::pi;

bool Is24(const TBitmap& Bitmap) {
  return Bitmap.PixelFormat() == TPixelFormat::pf24bit && !Bitmap.Empty();
}

TPixel24* Row(TBitmap& Bitmap, int64_t Y) {
  return reinterpret_cast<TPixel24*>(Bitmap.ScanLine(static_cast<int>(Y)));
}

// ClipRect reduced to a 24-bit bitmap; false when nothing is left.
bool ClipTo(const TBitmap& Bitmap, const TRect& ClipRect, TRect& Clip) {
  Clip = ClipRect;
  return Is24(Bitmap) && ClipRectToGraphic(Clip, Bitmap);
}

bool IsFinite(TFloatPoint P) { return std::isfinite(P.X) && std::isfinite(P.Y); }

// The min-step rule of the curve builders.
bool FarEnough(TFloatPoint P, TFloatPoint Last, int MinStep) {
  return !(std::fabs(P.X - Last.X) < MinStep && std::fabs(P.Y - Last.Y) < MinStep);
}

// ---------------------------------------------------------------------------
// Scan conversion

// One crossing of a sub-row: its column in sub-samples, and whether the edge
// that produced it runs toward smaller row numbers.
struct TEdgeData {
  int64_t X = 0;
  bool Upward = false;
};
using TEdgeDataArray = std::vector<TEdgeData>;
// Coverage counters of one pixel row.
using TIntegerArray = std::vector<int64_t>;

// Sub-sample coordinates stay within +-2^60 so that differences and the
// "+ S - 1" of the lower vertices cannot overflow; such a point lies about
// 10^17 pixels away, where the clamp moves nothing inside a bitmap.
constexpr int64_t kCoordLimit = int64_t(1) << 60;

struct TMappedPoint {
  int64_t X = 0;
  int64_t Y = 0;
};

// A non-horizontal edge and the rows it records, already limited to the
// table (rows from Ya toward Yb, Yb excluded).
struct TFillEdge {
  int64_t Xa, Ya, Xb, Yb;
  int64_t RowLo, RowHi;
  bool Upward;
};

// The extra crossing at a vertex where the vertical direction turns.
struct TVertexCrossing {
  int64_t Row;
  int64_t X;
  bool Upward;
};

// A horizontal boundary edge: its sub-row is covered from X0 to X1 (see
// TFillTable).
struct THorizontalRun {
  int64_t Row;
  int64_t X0, X1;
};

// The edge table in a compact form: crossings are computed per sub-row from
// the edges while rendering, so memory follows the vertex count and no more
// than the clipped rows are ever visited.
//
// Horizontal runs: the crossing rule leaves a turning vertex two crossings
// at one column. Where the contour turns along a horizontal edge whose
// surroundings are outside (the top and bottom of a rectangle), that edge's
// sub-row is therefore left empty, although the vertices name inclusive
// pixels: an integer rectangle would lose its first and last sub-rows, and
// without antialiasing its whole first and last rows (a 2-pixel horizontal
// line drawn 1 pixel tall next to a 3-pixel vertical one). Horizontal edges
// of contours that are not flat therefore also cover their own sub-row,
// where no span of that sub-row covers it already; nothing else changes.
struct TFillTable {
  int S = 1;
  int64_t FirstRow = 0, LastRow = 0;
  int64_t ColLo = 0, ColHi = 0;
  std::vector<TFillEdge> Edges;
  int64_t LongestEdge = 0;  // the most rows an edge records, less one
  std::vector<TVertexCrossing> Vertices;
  std::vector<THorizontalRun> Runs;

  int64_t ClampCol(int64_t X) const { return X < ColLo ? ColLo : X > ColHi ? ColHi : X; }
  bool RowInTable(int64_t R) const { return R >= FirstRow && R <= LastRow; }
};

int64_t MapCoord(double V, int S) {
  return std::clamp<int64_t>(Round(S * V), -kCoordLimit, kCoordLimit);
}

// The column where edge E crosses sub-row R: Xa + (Xb - Xa)(R - Ya) / (Yb -
// Ya) rounded, the product taken in 64-bit integers; far-away coordinates,
// whose product would not fit, use extended precision instead.
int64_t CrossingX(const TFillEdge& E, int64_t R) {
  if (E.Xa == E.Xb) return E.Xa;
  const int64_t dx = E.Xb - E.Xa, dy = E.Yb - E.Ya, dr = R - E.Ya;
  constexpr int64_t kSmall = int64_t(1) << 31;
  if (dx > -kSmall && dx < kSmall && dr > -kSmall && dr < kSmall)
    return Round(double(E.Xa) + double(dx * dr) / double(dy));
  return Round(static_cast<long double>(E.Xa) +
               static_cast<long double>(dx) * static_cast<long double>(dr) /
                   static_cast<long double>(dy));
}

void AddContourToTable(TFillTable& T, std::span<const TFloatPoint> P) {
  const size_t n = P.size();
  if (n < 3) return;
  const int S = T.S;
  const TFloatPoint c = FloatPointsCentroid(P);
  // Points at or below the centroid's height count at the last sub-row of
  // their pixel row.
  std::vector<TMappedPoint> m(n);
  for (size_t i = 0; i < n; ++i) {
    m[i].X = MapCoord(P[i].X, S);
    m[i].Y = MapCoord(P[i].Y, S) + (P[i].Y >= c.Y ? S - 1 : 0);
  }
  // The vertical direction in which the contour arrives at its first point.
  int D = 0;
  for (size_t k = n - 1; k >= 1; --k)
    if (m[k].Y != m[0].Y) {
      D = m[0].Y > m[k].Y ? 1 : -1;
      break;
    }
  if (D == 0) return;  // every point in one sub-row: nothing to fill

  TMappedPoint prev = m[0];
  for (size_t k = 1; k <= n; ++k) {
    const TMappedPoint next = m[k == n ? 0 : k];
    if (next.Y != prev.Y) {
      const int dir = next.Y > prev.Y ? 1 : -1;
      const int64_t lo = std::max(dir > 0 ? prev.Y : next.Y + 1, T.FirstRow);
      const int64_t hi = std::min(dir > 0 ? next.Y - 1 : prev.Y, T.LastRow);
      if (lo <= hi) T.Edges.push_back({prev.X, prev.Y, next.X, next.Y, lo, hi, dir < 0});
      if (dir != D) {
        if (T.RowInTable(prev.Y)) T.Vertices.push_back({prev.Y, T.ClampCol(prev.X), -dir < 0});
        D = dir;
      }
    } else if (next.X != prev.X && T.RowInTable(prev.Y)) {
      const int64_t x0 = T.ClampCol(std::min(prev.X, next.X));
      const int64_t x1 = T.ClampCol(std::max(prev.X, next.X));
      if (x0 < x1) T.Runs.push_back({prev.Y, x0, x1});
    }
    prev = next;
  }
}

// Accumulates the coverage of one pixel row.
class TCoverageRow {
 public:
  TCoverageRow(int S, int64_t Counters)
      : s_(S), limit_(Counters * S), cov_(size_t(Counters), 0), diff_(size_t(Counters) + 1, 0) {}

  // Adds the sub-sample columns [Lo, Hi) of one sub-row (relative to the
  // first counter): each counter gets the number of its columns covered.
  void Add(int64_t Lo, int64_t Hi) {
    if (Hi > limit_) Hi = limit_;
    if (Lo < 0) Lo = 0;
    if (Lo >= Hi) return;
    const int64_t k0 = Lo / s_, k1 = (Hi - 1) / s_;
    if (k0 == k1) {
      cov_[size_t(k0)] += Hi - Lo;
    } else {
      cov_[size_t(k0)] += (k0 + 1) * s_ - Lo;
      cov_[size_t(k1)] += Hi - k1 * s_;
      if (k0 + 1 < k1) {  // whole counters through a difference array
        diff_[size_t(k0 + 1)] += s_;
        diff_[size_t(k1)] -= s_;
      }
    }
    minK_ = std::min(minK_, k0);
    maxK_ = std::max(maxK_, k1);
  }

  // Calls Fn(k, v) for every counter with v > 0, then zeroes the row.
  template <class F>
  void Flush(F&& Fn) {
    if (minK_ > maxK_) return;
    int64_t run = 0;
    for (int64_t k = minK_; k <= maxK_; ++k) {
      run += diff_[size_t(k)];
      const int64_t v = run + cov_[size_t(k)];
      if (v > 0) Fn(k, v);
      cov_[size_t(k)] = 0;
      diff_[size_t(k)] = 0;
    }
    diff_[size_t(maxK_) + 1] = 0;
    minK_ = INT64_MAX;
    maxK_ = -1;
  }

 private:
  int s_;
  int64_t limit_;
  TIntegerArray cov_;
  TIntegerArray diff_;
  int64_t minK_ = INT64_MAX;
  int64_t maxK_ = -1;
};

struct TFillJob {
  const TFillTable* Table;
  TBitmap* Bitmap;
  TPixel24 Color;
  bool Winding;
  int64_t R0;          // pixel row of the first sub-row
  int64_t Phase0;      // sub-rows of that pixel row above the fill
  int64_t C0;          // pixel column of counter 0
  int64_t Counters;
  std::vector<int> Percent;  // blend percent by counter value, up to S^2
  int64_t RowEnd = 0;        // one past the last pixel row
  TPoint Origin{};           // the pixel of the shape at the bitmap's (0, 0)
};

struct TInterval {
  int64_t Lo, Hi;
};

// Merges intervals into disjoint ones, in place.
void MergeIntervals(std::vector<TInterval>& V) {
  std::sort(V.begin(), V.end(), [](const TInterval& a, const TInterval& b) { return a.Lo < b.Lo; });
  size_t out = 0;
  for (const TInterval& iv : V) {
    if (out > 0 && iv.Lo <= V[out - 1].Hi) V[out - 1].Hi = std::max(V[out - 1].Hi, iv.Hi);
    else V[out++] = iv;
  }
  V.resize(out);
}

void RenderBand(const TFillJob& J, int RowBegin, int RowEnd) {
  const TFillTable& T = *J.Table;
  const int S = T.S;
  const int64_t count = T.LastRow - T.FirstRow + 1;
  const int64_t base = S * J.C0;
  const int64_t iFirst = std::max<int64_t>(0, (RowBegin - J.R0) * S - J.Phase0);
  const int64_t iLast = std::min<int64_t>(count - 1, (RowEnd - J.R0) * S - J.Phase0 - 1);
  if (iFirst > iLast) return;
  const int64_t bandLo = T.FirstRow + iFirst, bandHi = T.FirstRow + iLast;

  // Edges of the band, in order of their first row; those starting more
  // than the longest edge above the band cannot reach it.
  std::vector<const TFillEdge*> pending;
  const int64_t reachable = bandLo - T.LongestEdge;
  for (auto e = std::lower_bound(T.Edges.begin(), T.Edges.end(), reachable,
                                 [](const TFillEdge& a, int64_t r) { return a.RowLo < r; });
       e != T.Edges.end(); ++e) {
    if (e->RowLo > bandHi) break;
    if (e->RowHi >= bandLo) pending.push_back(&*e);
  }
  size_t nextPending = 0;
  std::vector<const TFillEdge*> live;
  auto vtx = std::lower_bound(T.Vertices.begin(), T.Vertices.end(), bandLo,
                              [](const TVertexCrossing& v, int64_t r) { return v.Row < r; });
  auto run = std::lower_bound(T.Runs.begin(), T.Runs.end(), bandLo,
                              [](const THorizontalRun& v, int64_t r) { return v.Row < r; });

  TCoverageRow cover(S, J.Counters);
  TEdgeDataArray xs;
  std::vector<TInterval> spans, runs;
  const int full = J.Percent.back();
  const int64_t s2 = int64_t(S) * S;

  for (int y = RowBegin; y < RowEnd; ++y) {
    // The sub-rows of pixel row y.
    const int64_t start = (y - J.R0) * S - J.Phase0;
    const int64_t rLo = T.FirstRow + std::max(start, iFirst);
    const int64_t rHi = T.FirstRow + std::min(start + S - 1, iLast);
    while (nextPending < pending.size() && pending[nextPending]->RowLo <= rHi)
      live.push_back(pending[nextPending++]);
    std::erase_if(live, [rLo](const TFillEdge* e) { return e->RowHi < rLo; });

    for (int64_t r = rLo; r <= rHi; ++r) {
      xs.clear();
      for (const TFillEdge* e : live)
        if (e->RowLo <= r && r <= e->RowHi) xs.push_back({T.ClampCol(CrossingX(*e, r)), e->Upward});
      for (; vtx != T.Vertices.end() && vtx->Row == r; ++vtx) xs.push_back({vtx->X, vtx->Upward});
      const bool hasRuns = run != T.Runs.end() && run->Row == r;
      if (xs.empty() && !hasRuns) continue;
      std::sort(xs.begin(), xs.end(), [](const TEdgeData& a, const TEdgeData& b) { return a.X < b.X; });
      // Consistent contours always give an even count; should one not, its
      // last crossing is dropped rather than read past.
      assert(xs.size() % 2 == 0);
      if (xs.size() % 2 != 0) xs.pop_back();

      spans.clear();
      auto span = [&](int64_t a, int64_t b) {
        if (a >= b) return;  // equal columns add nothing
        cover.Add(a - base, b - base + S);
        if (hasRuns) spans.push_back({a - base, b - base + S});
      };
      if (!J.Winding) {
        for (size_t k = 0; k + 1 < xs.size(); k += 2) span(xs[k].X, xs[k + 1].X);
      } else if (!xs.empty()) {
        int w = xs[0].Upward ? 1 : -1;
        for (size_t k = 1; k < xs.size(); ++k) {
          if (w != 0) span(xs[k - 1].X, xs[k].X);
          w += xs[k].Upward ? 1 : -1;
        }
      }
      if (hasRuns) {
        runs.clear();
        for (; run != T.Runs.end() && run->Row == r; ++run)
          runs.push_back({run->X0 - base, run->X1 - base + S});
        MergeIntervals(runs);
        MergeIntervals(spans);
        // Only the parts no span covers.
        size_t j = 0;
        for (const TInterval& iv : runs) {
          int64_t lo = iv.Lo;
          while (j < spans.size() && spans[j].Hi <= lo) ++j;
          for (size_t q = j; q < spans.size() && spans[q].Lo < iv.Hi && lo < iv.Hi; ++q) {
            if (spans[q].Lo > lo) cover.Add(lo, spans[q].Lo);
            lo = std::max(lo, spans[q].Hi);
          }
          if (lo < iv.Hi) cover.Add(lo, iv.Hi);
        }
      }
    }
    TPixel24* row = Row(*J.Bitmap, y - J.Origin.Y);
    const int64_t c0 = J.C0 - J.Origin.X;
    cover.Flush([&](int64_t k, int64_t v) {
      BlendPixelPercent(row[c0 + k], v >= s2 ? full : J.Percent[size_t(v)], J.Color);
    });
  }
}

using TContourList = std::vector<std::span<const TFloatPoint>>;

// The edge table and the job of a fill within Clip (ClipTo's rectangle);
// false when it draws nothing. The job's bitmap is the caller's to set.
bool PrepareFill(const TContourList& Contours, TColor Color, bool Winding, bool Antialiased,
                 int Opacity, TRect clip, TFillTable& table, TFillJob& job) {
  clip.Right -= 1;
  clip.Bottom -= 1;  // all four bounds inclusive from here

  double minX = 9999999.0, minY = 9999999.0, maxX = -9999999.0, maxY = -9999999.0;
  for (const auto& c : Contours)
    for (const TFloatPoint& p : c) {
      minX = std::min(minX, p.X);
      minY = std::min(minY, p.Y);
      maxX = std::max(maxX, p.X);
      maxY = std::max(maxY, p.Y);
    }
  if (clip.Bottom < minY || clip.Top > maxY || clip.Right < minX || clip.Left > maxX) return false;
  const double x0 = std::clamp<double>(minX, clip.Left, clip.Right);
  const double x1 = std::clamp<double>(maxX, clip.Left, clip.Right);
  const double y0 = std::clamp<double>(minY, clip.Top, clip.Bottom);
  const double y1 = std::clamp<double>(maxY, clip.Top, clip.Bottom);

  table = TFillTable{};
  const int S = Antialiased ? PolygonSuperSampling : 1;
  table.S = S;
  table.FirstRow = Round(S * y0);
  table.LastRow = Round(S * y1) + S - 1;
  table.ColLo = Round(S * x0);
  table.ColHi = Round(S * x1) + S - 1;
  for (const auto& c : Contours) AddContourToTable(table, c);
  if (table.Edges.empty()) return false;
  std::sort(table.Edges.begin(), table.Edges.end(),
            [](const TFillEdge& a, const TFillEdge& b) { return a.RowLo < b.RowLo; });
  for (const TFillEdge& e : table.Edges)
    table.LongestEdge = std::max(table.LongestEdge, e.RowHi - e.RowLo);
  std::sort(table.Vertices.begin(), table.Vertices.end(),
            [](const TVertexCrossing& a, const TVertexCrossing& b) { return a.Row < b.Row; });
  std::sort(table.Runs.begin(), table.Runs.end(),
            [](const THorizontalRun& a, const THorizontalRun& b) { return a.Row < b.Row; });

  job.Table = &table;
  job.Color = ColorToPixel24(Color);
  job.Winding = Winding;
  // Sub-row FirstRow = Round(S Y0) lies in pixel row FirstRow div S, at
  // FirstRow mod S (Round(Y0) and 0 without supersampling). Taking Trunc(Y0)
  // and Trunc(frac(Y0) S) instead would disagree whenever S Y0 rounds up:
  // every sub-row would land one early, and a top edge at 4 - 1e-15 would
  // leave an 8 % ghost row above the shape.
  job.R0 = table.FirstRow / S;
  job.Phase0 = table.FirstRow % S;
  job.C0 = Trunc(x0);
  job.Counters = int64_t(std::ceil(x1)) - job.C0 + 1;
  const int64_t s2 = int64_t(S) * S;
  job.Percent.resize(size_t(s2) + 1);
  for (int64_t v = 0; v <= s2; ++v)
    job.Percent[size_t(v)] = RoundToInt(Opacity * std::min(1.0, double(v) / double(s2)));

  const int64_t count = table.LastRow - table.FirstRow + 1;
  job.RowEnd = job.R0 + (job.Phase0 + count - 1) / S + 1;
  return true;
}

void FillContours(TBitmap& Bitmap, const TContourList& Contours, TColor Color, bool Winding,
                  bool Antialiased, int Opacity, const TRect& ClipRect) {
  TRect clip;
  if (Opacity <= 0 || !ClipTo(Bitmap, ClipRect, clip)) return;
  TFillTable table;
  TFillJob job;
  if (!PrepareFill(Contours, Color, Winding, Antialiased, Opacity, clip, table, job)) return;
  job.Bitmap = &Bitmap;
  ParallelRows(static_cast<int>(job.R0), static_cast<int>(job.RowEnd), 16,
               [&job](int yBegin, int yEnd) { RenderBand(job, yBegin, yEnd); });
}

// The rows and columns of Window of a prepared fill, into a bitmap whose
// (0, 0) is the fill's pixel Origin: the same crossings and spans, only the
// counters of the window's columns kept.
void RenderFillWindow(const TFillJob& Whole, TBitmap& Bitmap, const TRect& Window, TPoint Origin) {
  const int64_t c0 = std::max<int64_t>(Whole.C0, Window.Left);
  const int64_t c1 = std::min<int64_t>(Whole.C0 + Whole.Counters, Window.Right);
  const int64_t y0 = std::max<int64_t>(Whole.R0, Window.Top);
  const int64_t y1 = std::min<int64_t>(Whole.RowEnd, Window.Bottom);
  if (c0 >= c1 || y0 >= y1) return;
  TFillJob job = Whole;
  job.Bitmap = &Bitmap;
  job.C0 = c0;
  job.Counters = c1 - c0;
  job.Origin = Origin;
  RenderBand(job, int(y0), int(y1));
}

// Fills the contours without their non-finite points, which would
// otherwise turn into sub-sample 0 (pulling edges toward a corner) and make
// the centroid NaN.
void FillFinite(TBitmap& Bitmap, const TContourList& Contours, TColor Color, bool Winding,
                bool Antialiased, int Opacity, const TRect& ClipRect) {
  bool finite = true;
  for (const auto& c : Contours)
    for (const TFloatPoint& p : c) finite = finite && IsFinite(p);
  if (finite) {
    FillContours(Bitmap, Contours, Color, Winding, Antialiased, Opacity, ClipRect);
    return;
  }
  TPolyPoints cleaned;
  cleaned.reserve(Contours.size());
  for (const auto& c : Contours) {
    TFloatPointArray& d = cleaned.emplace_back();
    for (const TFloatPoint& p : c)
      if (IsFinite(p)) d.push_back(p);
  }
  FillContours(Bitmap, TContourList(cleaned.begin(), cleaned.end()), Color, Winding, Antialiased,
               Opacity, ClipRect);
}

// ---------------------------------------------------------------------------
// Lines

// std::floor and std::nearbyint (halves to even in the default rounding
// mode, which the program never changes) for the values a splat meets,
// computed without a call into the maths library: the baseline x86-64 set
// has no rounding instruction, and the calls were most of the time of the
// painted strokes. Values these forms do not cover take the library's way.
double SplatFloor(double V) {
  if (!(std::fabs(V) < 4503599627370496.0)) return std::floor(V);  // 2^52 and up are whole (or NaN)
  const double t = double(int64_t(V));
  return t > V ? t - 1 : t;
}

int SplatRound(double V) {
  if (!(std::fabs(V) < 1073741824.0)) return RoundToInt(V);  // 2^30
  // The sum with 1.5 x 2^52 has no fraction bits left: it is V rounded to
  // an integer by the current mode (nearest, ties to even; 1.5 x 2^52 is
  // even), and the difference is exact. Without fast-math (never used
  // here) the compiler keeps both operations.
  constexpr double kShift = 6755399441055744.0;
  return int((V + kShift) - kShift);
}

// Splats the points i = First .. Last of the thin line from (X1, Y1) along
// (DX, DY) / L; Gate(i) says whether point i is drawn.
template <class G>
void SplatPoints(TBitmap& Bitmap, const TRect& Clip, TPixel24 C, int Opacity, double X1, double Y1,
                 double DX, double DY, double L, int64_t First, int64_t Last, G&& Gate,
                 TPoint Origin = {}) {
  auto blend = [&](TPixel24* row, int64_t x, int64_t y, int pct) {
    if (pct <= 0 || x < Clip.Left || x >= Clip.Right || y < Clip.Top || y >= Clip.Bottom) return;
    BlendPixelPercent(row[x - Origin.X], pct, C);
  };
  // A row's address only for a row inside the clip (which lies in the
  // bitmap), without a checked call for each point.
  uint8_t* const bits = Bitmap.Bits();
  const int64_t stride = Bitmap.Stride();
  auto row = [&](int64_t y) {
    return y >= Clip.Top && y < Clip.Bottom
               ? reinterpret_cast<TPixel24*>(bits + (y - Origin.Y) * stride)
               : nullptr;
  };
  for (int64_t i = First; i <= Last; ++i) {
    if (!Gate(i)) continue;
    const double x = X1 + double(i) * DX / L, y = Y1 + double(i) * DY / L;
    const double fx0 = SplatFloor(x), fy0 = SplatFloor(y);
    // Fractions from the floor, so that points left of or above 0 keep
    // their coverage of column and row 0.
    const double fx = x - fx0, fy = y - fy0;
    const int64_t ix = int64_t(fx0), iy = int64_t(fy0);
    TPixel24* const upper = row(iy);
    TPixel24* const lower = row(iy + 1);
    blend(upper, ix, iy, SplatRound(Opacity * (1 - fx) * (1 - fy)));
    blend(upper, ix + 1, iy, SplatRound(Opacity * fx * (1 - fy)));
    blend(lower, ix, iy + 1, SplatRound(Opacity * (1 - fx) * fy));
    blend(lower, ix + 1, iy + 1, SplatRound(Opacity * fx * fy));
  }
}

// The point indices 0..N of a thin line that can touch Clip: a point
// touches pixels only within one pixel left of and above it, and points are
// at most one pixel apart, so a margin of a few steps keeps every point
// that matters. False when none can.
bool TouchingRange(const TRect& Clip, double X1, double Y1, double DX, double DY, double L,
                   int64_t N, int64_t& First, int64_t& Last) {
  double lo = 0, hi = double(N);
  auto limit = [&](double start, double d, double vLo, double vHi) {
    const double u = d / L;
    if (u == 0) {
      if (start < vLo || start >= vHi) hi = -1;
      return;
    }
    double a = (vLo - start) / u, b = (vHi - start) / u;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a - 3);
    hi = std::min(hi, b + 3);
  };
  limit(X1, DX, Clip.Left - 1.0, double(Clip.Right));
  limit(Y1, DY, Clip.Top - 1.0, double(Clip.Bottom));
  if (!(lo <= hi)) return false;
  First = std::max<int64_t>(0, Trunc(std::floor(lo)));
  Last = std::min<int64_t>(N, Trunc(std::ceil(hi)));
  return First <= Last;
}

// The checks DrawThinLine and DrawStyledLine share: the clip, both ends on
// one outer side, the length. False when nothing is drawn.
bool PrepareThinLine(const TBitmap& Bitmap, int Opacity, const TRect& ClipRect, double X1,
                     double Y1, double X2, double Y2, TRect& Clip, double& L) {
  if (Opacity <= 0 || !ClipTo(Bitmap, ClipRect, Clip)) return false;
  if ((X1 < Clip.Left && X2 < Clip.Left) || (X1 >= Clip.Right && X2 >= Clip.Right) ||
      (Y1 < Clip.Top && Y2 < Clip.Top) || (Y1 >= Clip.Bottom && Y2 >= Clip.Bottom))
    return false;
  L = std::hypot(X2 - X1, Y2 - Y1);
  return std::isfinite(L);  // a point at infinity or NaN draws nothing
}

// i in [0, Count) with Lo <= Start + Step * i <= Hi (Step = +-1), as
// [First, Last]; false when empty.
bool StepRange(int64_t Start, int Step, int64_t Count, int64_t Lo, int64_t Hi, int64_t& First,
               int64_t& Last) {
  int64_t a, b;
  if (Step > 0) {
    a = Lo - Start;
    b = Hi - Start;
  } else {
    a = Start - Hi;
    b = Start - Lo;
  }
  First = std::max<int64_t>(a, 0);
  Last = std::min<int64_t>(b, Count - 1);
  return First <= Last;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings

TPolygon24Settings& Polygon24Settings() {
  static TPolygon24Settings settings;
  return settings;
}

void ResetPolygon24Settings() {
  TPolygon24Settings& s = Polygon24Settings();
  const TPolygon24Settings start;
  s.RoundRectDivisor = start.RoundRectDivisor.load();
  s.PolygonMinStep = start.PolygonMinStep;
  s.LineDashPhase = start.LineDashPhase;
}

// ---------------------------------------------------------------------------
// Free routines

void FillPolygon(TBitmap& Bitmap, std::span<const TFloatPoint> Points, TColor Color, bool Winding,
                 bool Antialiased, int Opacity, const TRect& ClipRect) {
  if (Opacity <= 0 || Points.size() < 3) return;
  FillFinite(Bitmap, TContourList{Points}, Color, Winding, Antialiased, Opacity, ClipRect);
}

void FillPolyPolygon(TBitmap& Bitmap, const TPolyPoints& Contours, TColor Color, bool Winding,
                     bool Antialiased, int Opacity, const TRect& ClipRect) {
  if (Opacity <= 0 || Contours.empty()) return;
  FillFinite(Bitmap, TContourList(Contours.begin(), Contours.end()), Color, Winding, Antialiased,
             Opacity, ClipRect);
}

namespace {

// DrawPixelLine into a bitmap whose pixel (0, 0) is the line's pixel Origin,
// clipped to Clip (in the line's pixels) and to that bitmap.
void PixelLineAt(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor Color, bool IncludeEnd,
                 int Opacity, const TRect& Clip, TPoint Origin) {
  TRect clip;
  const TRect area{Origin.X, Origin.Y, Origin.X + Bitmap.Width(), Origin.Y + Bitmap.Height()};
  if (Opacity <= 0 || !Is24(Bitmap) || !IntersectRect(clip, NormalizeRect(Clip), area)) return;
  if ((X1 < clip.Left && X2 < clip.Left) || (X1 >= clip.Right && X2 >= clip.Right) ||
      (Y1 < clip.Top && Y2 < clip.Top) || (Y1 >= clip.Bottom && Y2 >= clip.Bottom))
    return;
  const TPixel24 c = ColorToPixel24(Color);
  auto plot = [&](int64_t x, int64_t y) {
    if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return;
    BlendPixelPercent(Row(Bitmap, y - Origin.Y)[x - Origin.X], Opacity, c);
  };
  const int64_t dx = int64_t(X2) - X1, dy = int64_t(Y2) - Y1;
  const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int64_t ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  int64_t first, last;

  if (dx == 0 || dy == 0) {
    // A span from the start toward the end; only the pixels inside the clip
    // are visited.
    const bool vertical = dx == 0;
    const int64_t n = (vertical ? ay : ax) + (IncludeEnd ? 1 : 0);
    if (vertical) {
      if (StepRange(Y1, sy, n, clip.Top, clip.Bottom - 1, first, last))
        for (int64_t i = first; i <= last; ++i) plot(X1, Y1 + sy * i);
    } else if (StepRange(X1, sx, n, clip.Left, clip.Right - 1, first, last)) {
      for (int64_t i = first; i <= last; ++i) plot(X1 + sx * i, Y1);
    }
    return;
  }

  // Midpoint stepping along the major axis. The error after i steps has the
  // closed form e0 + i * minor - major * k with k = max(0, (e0 + i * minor -
  // 1) div major) minor advances, so the walk starts where the major axis
  // enters the clip and gives exactly the pixels of the full walk.
  const bool xMajor = ay < ax;
  const int64_t major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
  const int64_t e0 = major / 2;
  const bool found = xMajor ? StepRange(X1, sx, major, clip.Left, clip.Right - 1, first, last)
                            : StepRange(Y1, sy, major, clip.Top, clip.Bottom - 1, first, last);
  if (found) {
    const uint64_t t = uint64_t(e0) + uint64_t(first) * uint64_t(minor);
    const int64_t k = t == 0 ? 0 : int64_t((t - 1) / uint64_t(major));
    int64_t e = int64_t(t - uint64_t(k) * uint64_t(major));
    int64_t x = X1, y = Y1;
    if (xMajor) {
      x += sx * first;
      y += sy * k;
    } else {
      y += sy * first;
      x += sx * k;
    }
    for (int64_t i = first; i <= last; ++i) {
      plot(x, y);
      e += minor;
      if (e > major) {
        e -= major;
        if (xMajor) y += sy;
        else x += sx;
      }
      if (xMajor) x += sx;
      else y += sy;
    }
  }
  if (IncludeEnd) plot(X2, Y2);
}

}  // namespace

void DrawPixelLine(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor Color, bool IncludeEnd,
                   int Opacity, const TRect& ClipRect) {
  PixelLineAt(Bitmap, X1, Y1, X2, Y2, Color, IncludeEnd, Opacity, ClipRect, TPoint{});
}

void DrawThinLine(TBitmap& Bitmap, TColor Color, bool IncludeEnd, double X1, double Y1, double X2,
                  double Y2, int Opacity, const TRect& ClipRect) {
  // Every row: the band's narrowing leaves the clip as it is.
  DrawThinLineRows(Bitmap, Color, IncludeEnd, X1, Y1, X2, Y2, Opacity, ClipRect, std::numeric_limits<int>::min(),
                   std::numeric_limits<int>::max());
}

void DrawThinLineRows(TBitmap& Bitmap, TColor Color, bool IncludeEnd, double X1, double Y1,
                      double X2, double Y2, int Opacity, const TRect& ClipRect, int RowTop,
                      int RowBottom) {
  TRect clip;
  double L;
  if (!PrepareThinLine(Bitmap, Opacity, ClipRect, X1, Y1, X2, Y2, clip, L)) return;
  const int64_t n = Round(L) - (IncludeEnd ? 0 : 1);
  if (n <= 0) return;
  int64_t first, last;
  if (!TouchingRange(clip, X1, Y1, X2 - X1, Y2 - Y1, L, n, first, last)) return;
  // Of those points, the ones that can reach the rows.
  TRect rows = clip;
  rows.Top = std::max(rows.Top, RowTop);
  rows.Bottom = std::min(rows.Bottom, RowBottom);
  if (rows.Top >= rows.Bottom) return;
  int64_t rowsFirst, rowsLast;
  if (!TouchingRange(rows, X1, Y1, X2 - X1, Y2 - Y1, L, n, rowsFirst, rowsLast)) return;
  first = std::max(first, rowsFirst);
  last = std::min(last, rowsLast);
  if (first > last) return;
  SplatPoints(Bitmap, rows, ColorToPixel24(Color), Opacity, X1, Y1, X2 - X1, Y2 - Y1, L, first,
              last, [](int64_t) { return true; });
}

void DrawStyledLine(TBitmap& Bitmap, TColor Color, int Opacity, double X1, double Y1, double X2,
                    double Y2, TPenStyle PenStyle, const TRect& ClipRect) {
  TRect clip;
  double L;
  if (!PrepareThinLine(Bitmap, Opacity, ClipRect, X1, Y1, X2, Y2, clip, L)) return;
  const int64_t n = Round(L);
  if (n <= 0) return;
  int& phase = Polygon24Settings().LineDashPhase;
  const int phase0 = PositiveMod(phase, 8);
  // Every point advances the phase, drawn or not, inside the clip or not.
  phase = int((phase0 + (n + 1) % 8) % 8);
  int64_t first, last;
  if (!TouchingRange(clip, X1, Y1, X2 - X1, Y2 - Y1, L, n, first, last)) return;
  auto gate = [PenStyle, phase0](int64_t i) {
    const int p = int((phase0 + i % 8) % 8);
    switch (PenStyle) {
      case TPenStyle::psDash: return p < 4;
      case TPenStyle::psDot: return p % 2 == 0;
      case TPenStyle::psClear: return false;
      default: return true;
    }
  };
  SplatPoints(Bitmap, clip, ColorToPixel24(Color), Opacity, X1, Y1, X2 - X1, Y2 - Y1, L, first,
              last, gate);
}

void DrawPolyline(TBitmap& Bitmap, std::span<const TFloatPoint> Points, TColor Color, bool Closed,
                  bool Antialiased, int Opacity, const TRect& ClipRect) {
  TRect clip;
  if (Opacity <= 0 || Points.size() < 2 || !ClipTo(Bitmap, ClipRect, clip)) return;
  auto segment = [&](TFloatPoint a, TFloatPoint b) {
    if (Antialiased)
      DrawThinLine(Bitmap, Color, false, a.X, a.Y, b.X, b.Y, Opacity, ClipRect);
    else
      DrawPixelLine(Bitmap, RoundToInt(a.X), RoundToInt(a.Y), RoundToInt(b.X), RoundToInt(b.Y),
                    Color, false, Opacity, ClipRect);
  };
  for (size_t i = 0; i + 1 < Points.size(); ++i) segment(Points[i], Points[i + 1]);
  if (Closed) segment(Points.back(), Points.front());
}

void DrawPolyPolyline(TBitmap& Bitmap, const TPolyPoints& Contours, TColor Color, bool Closed,
                      bool Antialiased, int Opacity, const TRect& ClipRect) {
  for (const TFloatPointArray& c : Contours)
    DrawPolyline(Bitmap, c, Color, Closed, Antialiased, Opacity, ClipRect);
}

TFloatPoint BezierPoint(TFloatPoint P0, TFloatPoint P1, TFloatPoint P2, TFloatPoint P3, double T) {
  const double m = 1 - T;
  const double a = m * m * m, b = 3 * T * m * m, c = 3 * T * T * m, d = T * T * T;
  return {a * P0.X + b * P1.X + c * P2.X + d * P3.X, a * P0.Y + b * P1.Y + c * P2.Y + d * P3.Y};
}

void FloatPointsBounds(std::span<const TFloatPoint> Points, double& MinX, double& MinY,
                       double& MaxX, double& MaxY) {
  MinX = MinY = 9999999.0;
  MaxX = MaxY = -9999999.0;
  for (const TFloatPoint& p : Points) {
    if (p.X < MinX) MinX = p.X;
    if (p.Y < MinY) MinY = p.Y;
    if (p.X > MaxX) MaxX = p.X;
    if (p.Y > MaxY) MaxY = p.Y;
  }
}

void PolyPointsBounds(const TPolyPoints& Contours, double& MinX, double& MinY, double& MaxX,
                      double& MaxY) {
  MinX = MinY = 9999999.0;
  MaxX = MaxY = -9999999.0;
  for (const TFloatPointArray& c : Contours)
    for (const TFloatPoint& p : c) {
      if (p.X < MinX) MinX = p.X;
      if (p.Y < MinY) MinY = p.Y;
      if (p.X > MaxX) MaxX = p.X;
      if (p.Y > MaxY) MaxY = p.Y;
    }
}

TFloatPoint FloatPointsCentroid(std::span<const TFloatPoint> Points) {
  if (Points.empty()) return {0, 0};
  double sx = 0, sy = 0;
  for (const TFloatPoint& p : Points) {
    sx += p.X;
    sy += p.Y;
  }
  return {sx / double(Points.size()), sy / double(Points.size())};
}

// ---------------------------------------------------------------------------
// TPolygon24

TPolygon24::TPolygon24() { points_.emplace_back(); }

TFloatPointArray& TPolygon24::LastContour() {
  if (points_.empty()) points_.emplace_back();
  return points_.back();
}

void TPolygon24::Clear() {
  points_.clear();
  normals_.clear();
  points_.emplace_back();
}

void TPolygon24::Add(TFloatPoint P) {
  LastContour().push_back(P);
  normals_.clear();
}

void TPolygon24::AddPoints(std::span<const TFloatPoint> Points) {
  AddPointsCount(Points, static_cast<int>(std::min<size_t>(Points.size(), INT32_MAX)));
}

void TPolygon24::AddPointsCount(std::span<const TFloatPoint> Points, int Count) {
  const size_t n = Count <= 0 ? 0 : std::min<size_t>(size_t(Count), Points.size());
  TFloatPointArray& c = LastContour();
  c.insert(c.end(), Points.begin(), Points.begin() + std::ptrdiff_t(n));
  normals_.clear();
}

void TPolygon24::AddIntPoints(std::span<const TPoint> Points, int Count) {
  const size_t n = Count <= 0 ? 0 : std::min<size_t>(size_t(Count), Points.size());
  TFloatPointArray& c = LastContour();
  for (size_t i = 0; i < n; ++i) c.push_back(PointToFloatPoint(Points[i]));
  normals_.clear();
}

void TPolygon24::NewLine() {
  if (points_.empty() || !points_.back().empty()) points_.emplace_back();
  normals_.clear();
}

void TPolygon24::BuildNormals() {
  if (!normals_.empty()) return;
  normals_.reserve(points_.size());
  for (const TFloatPointArray& c : points_) {
    TFloatPointArray& nc = normals_.emplace_back(c.size());
    const size_t n = c.size();
    if (n < 2) continue;  // zero normals
    auto normalOf = [&](size_t k, TFloatPoint& out) {
      const size_t j = k + 1 < n ? k + 1 : Closed ? 0 : k;
      const double dx = c[j].X - c[k].X, dy = c[j].Y - c[k].Y;
      if (dx == 0 && dy == 0) return false;
      const double d = std::sqrt(dx * dx + dy * dy);
      out = {dy / d, -dx / d};
      return true;
    };
    for (size_t k = 0; k < n; ++k) {
      if (normalOf(k, nc[k])) continue;
      if (k > 0) {
        nc[k] = nc[k - 1];
      } else {
        // No previous normal: the first real one after it (zero when none).
        for (size_t q = 1; q < n; ++q)
          if (normalOf(q, nc[0])) break;
      }
    }
  }
}

void TPolygon24::DrawEdges(TBitmap& Bitmap, TColor Color) const {
  if (Color == clNone) return;
  DrawPolyPolyline(Bitmap, points_, Color, Closed, Antialiased, EdgeOpacity, ClipRect);
}

void TPolygon24::Fill(TBitmap& Bitmap, TColor Color) const {
  if (Color == clNone) return;
  FillPolyPolygon(Bitmap, points_, Color, Winding, Antialiased, FillOpacity, ClipRect);
}

void TPolygon24::Draw(TBitmap& Bitmap, TColor EdgeColor, TColor FillColor) const {
  Fill(Bitmap, FillColor);
  if (EdgeColor != FillColor) DrawEdges(Bitmap, EdgeColor);
}

TPolygon24 TPolygon24::Grow(double Delta, double Sharpness) {
  BuildNormals();
  if (Sharpness > 0.99) Sharpness = 0.99;
  if (Sharpness < 0) Sharpness = 0;
  const double limit = (1 - Sharpness) * Delta;
  TPolygon24 r;
  r.Antialiased = Antialiased;
  r.Closed = Closed;
  r.Winding = Winding;
  if (Delta == 0) {
    r.points_ = points_;
    return r;
  }
  r.points_.clear();
  for (size_t ci = 0; ci < points_.size(); ++ci) {
    const TFloatPointArray& c = points_[ci];
    const TFloatPointArray& nc = normals_[ci];
    const size_t n = c.size();
    if (n < 2) continue;
    r.NewLine();
    for (size_t j = 0; j < n; ++j) {
      const TFloatPoint p = c[j];
      const TFloatPoint nj{Delta * nc[j].X, Delta * nc[j].Y};
      if (!Closed && j == 0) {
        r.Add({p.X + nj.X, p.Y + nj.Y});
        continue;
      }
      const size_t m = j == 0 ? n - 1 : j - 1;
      const TFloatPoint nm{Delta * nc[m].X, Delta * nc[m].Y};
      if (!Closed && j == n - 1) {
        r.Add({p.X + nm.X, p.Y + nm.Y});
        continue;
      }
      const TFloatPoint s{nm.X + nj.X, nm.Y + nj.Y};
      const double u = (nm.X * s.X + nm.Y * s.Y) / Delta;
      // u is 0 only where the normals are opposite, and passes the limit
      // only for a negative Delta: no miter point at infinity there.
      if (u > limit && u != 0) {
        r.Add({p.X + s.X * Delta / u, p.Y + s.Y * Delta / u});
      } else {
        r.Add({p.X + nm.X, p.Y + nm.Y});
        r.Add({p.X + nj.X, p.Y + nj.Y});
      }
    }
  }
  return r;
}

TPolygon24 TPolygon24::Outline() const {
  TPolygon24 r;
  r.Antialiased = Antialiased;
  r.Closed = Closed;
  r.Winding = Winding;
  r.ClipRect = ClipRect;
  r.FillOpacity = EdgeOpacity;
  r.points_.clear();
  for (const TFloatPointArray& c : points_) {
    if (c.size() < 2) continue;
    if (Closed) {
      r.points_.push_back(c);
      r.points_.emplace_back(c.rbegin(), c.rend());
    } else {
      TFloatPointArray& d = r.points_.emplace_back(c);
      d.insert(d.end(), c.rbegin(), c.rend());
    }
  }
  return r;
}

TPolygon24 TPolygon24::StrokeOutline(int Width) const {
  TPolygon24 outline = Outline();
  if (Width <= 1) return outline;
  TPolygon24 r = outline.Grow(Width / 2.0, 0);
  r.Winding = true;
  r.ClipRect = outline.ClipRect;
  r.FillOpacity = outline.FillOpacity;
  return r;
}

void TPolygon24::AddRect(const TRect& Rect) {
  NewLine();
  const double l = Rect.Left, t = Rect.Top, r = Rect.Right - 1.0, b = Rect.Bottom - 1.0;
  Add({l, t});
  Add({r, t});
  Add({r, b});
  Add({l, b});
}

void TPolygon24::AddEllipse(const TRect& Rect) {
  if (RectWidth(Rect) <= 2 || RectHeight(Rect) <= 2) {
    AddRect(Rect);
    return;
  }
  NewLine();
  const int minStep = Polygon24Settings().PolygonMinStep;
  const double right = Rect.Right - 1.0, bottom = Rect.Bottom - 1.0;
  const double cx = (Rect.Left + right) / 2, cy = (Rect.Top + bottom) / 2;
  const double rx = (right - Rect.Left) / 2, ry = (bottom - Rect.Top) / 2;
  int64_t n = Trunc(std::max(rx, ry) + 4);
  if (n % 2 != 0) ++n;
  n = std::min(n, MaxCurvePoints);
  TFloatPoint last{cx + rx, cy};
  Add(last);
  for (int64_t k = 1; k < n; ++k) {
    const double a = 2 * kPi * double(k) / double(n);
    const TFloatPoint p{cx + rx * std::cos(a), cy - ry * std::sin(a)};
    if (FarEnough(p, last, minStep)) {
      Add(p);
      last = p;
    }
  }
}

void TPolygon24::AddArc(int CX, int CY, int Radius, double StartAngle, double EndAngle) {
  if (Radius <= 1) {
    Add({double(CX), double(CY)});
    return;
  }
  const int minStep = Polygon24Settings().PolygonMinStep;
  const double r = Radius;
  const int64_t n = int64_t(Radius) + Radius % 2 + 4;
  const double step = 2 * kPi / double(n);
  const int64_t count = std::min(Trunc((EndAngle - StartAngle) * double(n) / (2 * kPi)), MaxCurvePoints);
  TFloatPoint last{CX + r * std::cos(StartAngle), CY - r * std::sin(StartAngle)};
  Add(last);
  for (int64_t k = 1; k < count; ++k) {
    const double a = StartAngle + double(k) * step;
    const TFloatPoint p{CX + r * std::cos(a), CY - r * std::sin(a)};
    if (FarEnough(p, last, minStep)) {
      Add(p);
      last = p;
    }
  }
  const TFloatPoint end{CX + r * std::cos(EndAngle), CY - r * std::sin(EndAngle)};
  if (!(end == last)) Add(end);
}

void TPolygon24::AddRoundRect(const TRect& Rect) {
  const int r = RoundToInt(double(std::min(RectWidth(Rect), RectHeight(Rect))) /
                           Polygon24Settings().RoundRectDivisor);
  if (r <= 1) {
    AddRect(Rect);
    return;
  }
  NewLine();
  const int64_t l = Rect.Left, t = Rect.Top, rt = Rect.Right, b = Rect.Bottom;
  auto c = [](int64_t v) { return ClampToInt32(v); };
  AddArc(c(l + r), c(t + r), r, kPi / 2, kPi);
  AddArc(c(l + r), c(b - r - 1), r, kPi, 3 * kPi / 2);
  AddArc(c(rt - r - 1), c(b - r - 1), r, 3 * kPi / 2, 2 * kPi);
  AddArc(c(rt - r - 1), c(t + r), r, 0, kPi / 2);
}

void TPolygon24::AddBezier(std::span<const TFloatPoint> Points) {
  if (Points.empty() || Points.size() % 3 != 1) return;
  const int minStep = Polygon24Settings().PolygonMinStep;
  TFloatPoint last = Points[0];
  Add(last);
  auto d = [](TFloatPoint a, TFloatPoint b) {
    return int64_t(IntDistance(RoundToInt(a.X), RoundToInt(a.Y), RoundToInt(b.X), RoundToInt(b.Y)));
  };
  for (size_t s = 3; s < Points.size(); s += 3) {
    const TFloatPoint q0 = Points[s - 3], q1 = Points[s - 2], q2 = Points[s - 1], q3 = Points[s];
    const int64_t steps = std::clamp<int64_t>((d(q0, q1) + d(q1, q2) + d(q2, q3)) / 8, 1, MaxCurvePoints);
    for (int64_t t = 1; t <= steps; ++t) {
      const TFloatPoint p = BezierPoint(q0, q1, q2, q3, double(t) / double(steps));
      if (FarEnough(p, last, minStep)) {
        Add(p);
        last = p;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Windows of a polygon's drawing

namespace {
constexpr int kWindowCell = 64;  // pixels per side of the outline's index cells
// Beyond this many cell entries the outline is not indexed: every window
// then looks at every segment.
constexpr size_t kMaxCellEntries = size_t(1) << 23;
}  // namespace

struct TPolygonWindows::TData {
  // The fill: its table and job, prepared for the whole bitmap.
  bool HasFill = false;
  TFillTable Table;
  TFillJob Job;
  // The outline: its segments in drawing order, and per cell of the whole
  // bitmap the segments that may touch it.
  bool HasEdges = false;
  bool Antialiased = true;
  TColor EdgeColor = clNone;
  int EdgeOpacity = 100;
  TRect EdgeClip{};  // the whole drawing's clip of the outline
  std::vector<std::pair<TFloatPoint, TFloatPoint>> Segments;
  int Cols = 0, Rows = 0;
  bool Indexed = false;
  std::vector<std::vector<uint32_t>> Cells;
  std::vector<uint32_t> Everywhere;  // segments no cell can hold
};

TPolygonWindows::TPolygonWindows(const TPolygon24& Polygon, TColor FillColor, TColor EdgeColor,
                                 int Width, int Height)
    : data_(std::make_unique<TData>()) {
  TData& d = *data_;
  if (Width <= 0 || Height <= 0) return;
  const TRect whole{0, 0, Width, Height};
  const TPolyPoints& contours = Polygon.Points();
  // Fill: FillPolyPolygon through FillFinite.
  TRect clip;
  if (FillColor != clNone && Polygon.FillOpacity > 0 && !contours.empty() &&
      IntersectRect(clip, NormalizeRect(Polygon.ClipRect), whole)) {
    TPolyPoints cleaned;
    for (const TFloatPointArray& c : contours) {
      TFloatPointArray& k = cleaned.emplace_back();
      for (const TFloatPoint& p : c)
        if (IsFinite(p)) k.push_back(p);
    }
    d.HasFill = PrepareFill(TContourList(cleaned.begin(), cleaned.end()), FillColor, Polygon.Winding,
                            Polygon.Antialiased, Polygon.FillOpacity, clip, d.Table, d.Job);
    d.Job.Table = &d.Table;
  }
  // Outline: DrawPolyPolyline's segments, each contour closed when Closed.
  if (EdgeColor == clNone || Polygon.EdgeOpacity <= 0 ||
      !IntersectRect(d.EdgeClip, NormalizeRect(Polygon.ClipRect), whole))
    return;
  d.HasEdges = true;
  d.Antialiased = Polygon.Antialiased;
  d.EdgeColor = EdgeColor;
  d.EdgeOpacity = Polygon.EdgeOpacity;
  for (const TFloatPointArray& c : contours) {
    if (c.size() < 2) continue;
    for (size_t i = 0; i + 1 < c.size(); ++i) d.Segments.push_back({c[i], c[i + 1]});
    if (Polygon.Closed) d.Segments.push_back({c.back(), c.front()});
  }
  // Each segment goes to the cells its box, two pixels wider on every side,
  // meets: its points (or its rounded ends) touch nothing beyond.
  d.Cols = (Width + kWindowCell - 1) / kWindowCell;
  d.Rows = (Height + kWindowCell - 1) / kWindowCell;
  d.Cells.resize(size_t(d.Cols) * size_t(d.Rows));
  size_t entries = 0;
  auto cell = [](double v, int count) {
    return int(std::clamp(std::floor(v / kWindowCell), 0.0, double(count - 1)));
  };
  d.Indexed = true;
  for (size_t i = 0; i < d.Segments.size() && d.Indexed; ++i) {
    const auto [a, b] = d.Segments[i];
    if (!IsFinite(a) || !IsFinite(b)) {
      d.Everywhere.push_back(uint32_t(i));
      continue;
    }
    const double x0 = std::min(a.X, b.X) - 2, x1 = std::max(a.X, b.X) + 2;
    const double y0 = std::min(a.Y, b.Y) - 2, y1 = std::max(a.Y, b.Y) + 2;
    if (x1 < 0 || y1 < 0 || x0 >= Width || y0 >= Height) continue;
    const int c0 = cell(x0, d.Cols), c1 = cell(x1, d.Cols);
    const int r0 = cell(y0, d.Rows), r1 = cell(y1, d.Rows);
    entries += size_t(c1 - c0 + 1) * size_t(r1 - r0 + 1);
    if (entries > kMaxCellEntries) {
      d.Indexed = false;
      break;
    }
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) d.Cells[size_t(r) * d.Cols + c].push_back(uint32_t(i));
  }
  if (!d.Indexed) {
    d.Cells.clear();
    d.Everywhere.clear();
  }
}

TPolygonWindows::~TPolygonWindows() = default;
TPolygonWindows::TPolygonWindows(TPolygonWindows&&) noexcept = default;
TPolygonWindows& TPolygonWindows::operator=(TPolygonWindows&&) noexcept = default;

void TPolygonWindows::Draw(TBitmap& Bitmap, TRect Window, TPoint Origin) const {
  const TData& d = *data_;
  TRect w;
  const TRect area{Origin.X, Origin.Y, Origin.X + Bitmap.Width(), Origin.Y + Bitmap.Height()};
  if (!Is24(Bitmap) || !IntersectRect(w, NormalizeRect(Window), area)) return;
  if (d.HasFill) RenderFillWindow(d.Job, Bitmap, w, Origin);
  if (!d.HasEdges) return;
  TRect clip;
  if (!IntersectRect(clip, w, d.EdgeClip)) return;
  // The segments that may touch the window, in drawing order.
  std::vector<uint32_t> ids;
  if (d.Indexed) {
    const int c0 = std::min(clip.Left / kWindowCell, d.Cols - 1);
    const int c1 = std::min((clip.Right - 1) / kWindowCell, d.Cols - 1);
    const int r0 = std::min(clip.Top / kWindowCell, d.Rows - 1);
    const int r1 = std::min((clip.Bottom - 1) / kWindowCell, d.Rows - 1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const std::vector<uint32_t>& in = d.Cells[size_t(r) * d.Cols + c];
        ids.insert(ids.end(), in.begin(), in.end());
      }
    ids.insert(ids.end(), d.Everywhere.begin(), d.Everywhere.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  } else {
    ids.resize(d.Segments.size());
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = uint32_t(i);
  }
  const TPixel24 colour = ColorToPixel24(d.EdgeColor);
  for (const uint32_t i : ids) {
    const auto [a, b] = d.Segments[i];
    if (!d.Antialiased) {
      PixelLineAt(Bitmap, RoundToInt(a.X), RoundToInt(a.Y), RoundToInt(b.X), RoundToInt(b.Y),
                  d.EdgeColor, false, d.EdgeOpacity, clip, Origin);
      continue;
    }
    // DrawThinLine as the whole drawing runs it (its clip decides whether
    // the line is drawn at all), splatting only the points that can touch
    // the window.
    const TRect& whole = d.EdgeClip;
    if ((a.X < whole.Left && b.X < whole.Left) || (a.X >= whole.Right && b.X >= whole.Right) ||
        (a.Y < whole.Top && b.Y < whole.Top) || (a.Y >= whole.Bottom && b.Y >= whole.Bottom))
      continue;
    const double L = std::hypot(b.X - a.X, b.Y - a.Y);
    if (!std::isfinite(L)) continue;
    const int64_t n = Round(L) - 1;
    if (n <= 0) continue;
    int64_t first, last;
    if (!TouchingRange(clip, a.X, a.Y, b.X - a.X, b.Y - a.Y, L, n, first, last)) continue;
    SplatPoints(Bitmap, clip, colour, d.EdgeOpacity, a.X, a.Y, b.X - a.X, b.Y - a.Y, L, first, last,
                [](int64_t) { return true; }, Origin);
  }
}
