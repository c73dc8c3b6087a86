#include "pixel/GreyMask.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kMinRowsPerBand = 32;

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

inline void SetValue(uint8_t* p, uint8_t v) { p[0] = p[1] = p[2] = v; }

inline uint8_t* PixelAt(TBitmap& b, int x, int y) { return b.ScanLine(y) + size_t(x) * 3; }

// The in-place mask steps test neighbours on unchanged values while they
// write. Rows are split into bands that run in parallel; before they start,
// the values around every seam are saved, and each band keeps a small ring
// of the unchanged rows its tests still need. No full copy of the mask is
// made: first touching that much fresh memory would cost more than the
// steps themselves.

// The values (first bytes) of the source rows Src.Top..Src.Bottom - 1, as
// they were before the call, for a routine that writes the rows of its
// output bands (Written: the source bitmap is the one written). Bands cover
// the output rows OutTop..OutBottom - 1; a band reads source rows up to
// Radius rows beyond its own.
class TBandedValues {
 public:
  TBandedValues(const TBitmap& Mask, const TRect& Src, int OutTop, int OutBottom, int Radius,
                bool Written)
      : mask_(Mask), src_(Src) {
    const int64_t minRows = std::max<int64_t>(kMinRowsPerBand, 8 * int64_t(Radius));
    const int rows = OutBottom - OutTop;
    const int bands = TThreadPool::Shared().BandCount(
        0, rows, int(std::min<int64_t>(minRows, std::numeric_limits<int>::max())));
    for (int i = 0; i <= bands; ++i) begins_.push_back(OutTop + int(int64_t(rows) * i / bands));
    seams_.resize(size_t(bands) + 1);
    if (!Written) return;
    for (int i = 1; i < bands; ++i) {
      TSeam& seam = seams_[size_t(i)];
      seam.First = int(std::max<int64_t>(Src.Top, int64_t(begins_[size_t(i)]) - Radius));
      const int last = int(std::min<int64_t>(Src.Bottom, int64_t(begins_[size_t(i)]) + Radius));
      if (last <= seam.First) continue;
      seam.Values.resize(size_t(last - seam.First) * size_t(Src.Width()));
      for (int p = seam.First; p < last; ++p)
        ReadBitmapRow(p, seam.Values.data() + size_t(p - seam.First) * size_t(Src.Width()));
    }
    written_ = true;
  }

  int Bands() const { return int(begins_.size()) - 1; }
  int Begin(int band) const { return begins_[size_t(band)]; }

  // Copies source row P's values, as they were before the call, for a band
  // that has not yet written its rows from P on.
  void CopyRow(int band, int P, uint8_t* dst) const {
    const int seam = !written_ ? -1 : P < begins_[size_t(band)] ? band
                                   : P >= begins_[size_t(band) + 1] ? band + 1 : -1;
    if (seam < 0) return ReadBitmapRow(P, dst);
    const TSeam& s = seams_[size_t(seam)];
    std::memcpy(dst, s.Values.data() + size_t(P - s.First) * size_t(src_.Width()), size_t(src_.Width()));
  }

 private:
  struct TSeam {
    int First = 0;
    std::vector<uint8_t> Values;
  };
  void ReadBitmapRow(int P, uint8_t* dst) const {
    const uint8_t* s = mask_.ScanLine(P) + size_t(src_.Left) * 3;
    for (int x = 0; x < src_.Width(); ++x) dst[x] = s[size_t(x) * 3];
  }

  const TBitmap& mask_;
  TRect src_;
  bool written_ = false;
  std::vector<int> begins_;
  std::vector<TSeam> seams_;
};

// Runs band(index, yBegin, yEnd) for every band on the pool.
template <class F>
void RunBands(const TBandedValues& src, F&& band) {
  ParallelRows(0, src.Bands(), 1, [&](int i0, int i1) {
    for (int i = i0; i < i1; ++i) band(i, src.Begin(i), src.Begin(i + 1));
  });
}

// A band's unchanged source rows: row P in slot P mod Slots, loaded in
// increasing order, each before the band writes it. Rows outside the source
// rectangle read as its nearest row.
class TValueRing {
 public:
  TValueRing(const TBandedValues& src, int band, const TRect& rect, int slots, int firstRow)
      : src_(src), band_(band), rect_(rect), slots_(slots),
        data_(size_t(slots) * size_t(rect.Width())), next_(std::max(firstRow, rect.Top)) {}

  void LoadUpTo(int P) {
    for (P = std::min(P, rect_.Bottom - 1); next_ <= P; ++next_)
      src_.CopyRow(band_, next_, data_.data() + size_t(next_ % slots_) * size_t(rect_.Width()));
  }
  const uint8_t* Row(int P) const {
    P = P < rect_.Top ? rect_.Top : P >= rect_.Bottom ? rect_.Bottom - 1 : P;
    return data_.data() + size_t(P % slots_) * size_t(rect_.Width());
  }

 private:
  const TBandedValues& src_;
  int band_;
  TRect rect_;
  int slots_;
  std::vector<uint8_t> data_;
  int next_;
};

// Paints, for the output rows yBegin..yEnd - 1 of Out, every pixel q for
// which some edge pixel e of the source rectangle R has
// q.x - a <= e.x <= q.x + b and q.y - a <= e.y <= q.y + b: the union of the
// squares the edge pixels would fill one by one, found with running counts
// in O(1) per pixel. edgeRow(p, flags) gives the edge flags of source row p,
// asked for in increasing order; paint(y, hit) gets one row of Out.
template <class EdgeRow, class Paint>
void DilateBand(const TRect& R, const TRect& Out, int a, int b, int yBegin, int yEnd,
                EdgeRow&& edgeRow, Paint&& paint) {
  const int w = R.Width(), ow = Out.Width();
  const int slots = a + b + 2;
  std::vector<uint8_t> hx(size_t(slots) * size_t(ow)), edges(static_cast<size_t>(w));
  std::vector<uint8_t> hasEdges(static_cast<size_t>(slots));
  std::vector<int32_t> prefix(static_cast<size_t>(w) + 1), count(static_cast<size_t>(ow));
  std::vector<uint8_t> hit(static_cast<size_t>(ow));
  auto add = [&](int p) {
    edgeRow(p, edges.data());
    for (int x = 0; x < w; ++x) prefix[size_t(x) + 1] = prefix[size_t(x)] + edges[size_t(x)];
    const size_t slot = size_t(p % slots);
    hasEdges[slot] = prefix[size_t(w)] > 0;
    if (!hasEdges[slot]) return;
    uint8_t* h = hx.data() + slot * size_t(ow);
    for (int i = 0; i < ow; ++i) {
      const int64_t qx = int64_t(Out.Left) + i - R.Left;  // relative to R
      const int64_t lo = std::max<int64_t>(0, qx - a), hi = std::min<int64_t>(w - 1, qx + b);
      h[i] = lo <= hi && prefix[size_t(hi) + 1] > prefix[size_t(lo)];
      count[size_t(i)] += h[i];
    }
  };
  auto remove = [&](int p) {
    const size_t slot = size_t(p % slots);
    if (!hasEdges[slot]) return;
    const uint8_t* h = hx.data() + slot * size_t(ow);
    for (int i = 0; i < ow; ++i) count[size_t(i)] -= h[i];
  };
  auto inSource = [&](int64_t p) { return p >= R.Top && p < R.Bottom; };
  for (int64_t p = std::max<int64_t>(R.Top, int64_t(yBegin) - a);
       p <= std::min<int64_t>(R.Bottom - 1, int64_t(yBegin) + b); ++p)
    add(int(p));
  for (int q = yBegin; q < yEnd; ++q) {
    for (int i = 0; i < ow; ++i) hit[size_t(i)] = count[size_t(i)] > 0;
    paint(q, hit.data());
    if (q + 1 == yEnd) break;
    if (inSource(int64_t(q) + 1 + b)) add(q + 1 + b);
    if (inSource(int64_t(q) - a)) remove(q - a);
  }
}

// The colour-test routines. Matching pixels get `match`, the others `other`
// (-1: left alone).
void ColorMaskRect(const TBitmap& Src, TBitmap& Mask, TColor Color, int Tolerance, TRect Rect,
                   int match, int other) {
  if (Tolerance < 0 || !Is24(Src) || !Is24(Mask)) return;
  if (!ClipRectToGraphic(Rect, Src)) return;
  if (Mask.Width() != Src.Width() || Mask.Height() != Src.Height())
    Mask.SetSize(Src.Width(), Src.Height());
  const TPixel24 c = ColorToPixel24(Color);
  ParallelRows(Rect.Top, Rect.Bottom, kMinRowsPerBand, [&](int b, int e) {
    for (int y = b; y < e; ++y) {
      const uint8_t* s = Src.ScanLine(y) + size_t(Rect.Left) * 3;
      uint8_t* m = Mask.ScanLine(y) + size_t(Rect.Left) * 3;
      for (int x = 0; x < Rect.Width(); ++x, s += 3, m += 3) {
        const bool hit = std::abs(s[0] - c.B) <= Tolerance && std::abs(s[1] - c.G) <= Tolerance &&
                         std::abs(s[2] - c.R) <= Tolerance;
        const int v = hit ? match : other;
        if (v >= 0) SetValue(m, uint8_t(v));
      }
    }
  });
}

// Squares reaching further than the bitmap are clipped anyway.
int CapRadius(int64_t n, const TBitmap& b) {
  return int(std::min<int64_t>(n, int64_t(std::max(b.Width(), b.Height())) + 1));
}

// The square fills of GrowMaskBy (shrink false: edge pixels are those other
// than 255 with a neighbour of 255, filled with 0) and ShrinkMaskBy (border
// pixels and pixels of 255 with a neighbour below 255, filled with 255).
// Neighbours are 4-connected and clamped into the rectangle.
void FillAroundEdges(TBitmap& Mask, const TRect& R, int N, bool shrink) {
  TRect out = R;
  InflateRect(out, N, N);
  IntersectRect(out, out, TRect{0, 0, Mask.Width(), Mask.Height()});
  const TBandedValues src(Mask, R, out.Top, out.Bottom, N + 1, true);
  const uint8_t value = shrink ? 255 : 0;
  const int w = R.Width();
  RunBands(src, [&](int band, int yBegin, int yEnd) {
    TValueRing ring(src, band, R, 3, yBegin - N - 1);
    auto edgeRow = [&](int p, uint8_t* e) {
      ring.LoadUpTo(p + 1);
      const uint8_t* up = ring.Row(p - 1);
      const uint8_t* row = ring.Row(p);
      const uint8_t* down = ring.Row(p + 1);
      for (int x = 0; x < w; ++x) {
        const uint8_t l = row[x > 0 ? x - 1 : x], r = row[x + 1 < w ? x + 1 : x];
        if (shrink) {
          const bool border = x == 0 || x == w - 1 || p == R.Top || p == R.Bottom - 1;
          e[x] = border || (row[x] == 255 && (l < 255 || r < 255 || up[x] < 255 || down[x] < 255));
        } else {
          e[x] = row[x] != 255 && (l == 255 || r == 255 || up[x] == 255 || down[x] == 255);
        }
      }
    };
    DilateBand(R, out, N, N, yBegin, yEnd, edgeRow, [&](int y, const uint8_t* hit) {
      uint8_t* p = PixelAt(Mask, out.Left, y);
      for (int i = 0; i < out.Width(); ++i, p += 3)
        if (hit[i]) SetValue(p, value);
    });
  });
}

// Black for the ramps: value 0.
inline bool Black(const uint8_t* p) { return p[0] == 0; }

// One ramp of n pixels going away from a black pixel: step 255 / (n + 1)
// accumulated, each value min(old, Round(acc + 0.5)).
template <class At>
void WriteRamp(int n, At at) {
  const double step = 255.0 / (n + 1);
  double acc = 0;
  for (int k = 1; k <= n; ++k) {
    acc += step;
    uint8_t* p = at(k);
    const int64_t v = Round(acc + 0.5);
    SetValue(p, uint8_t(std::min<int64_t>(p[0], v)));
  }
}

// The ramps of up to kTabledRamp pixels, computed once as WriteRamp computes
// them (a rounding call per pixel was much of the time); longer ones are
// computed where they are written.
constexpr int kTabledRamp = 256;

class TRampValues {
 public:
  explicit TRampValues(int MaxRun) : start_(size_t(std::clamp(MaxRun, 1, kTabledRamp + 1)), 0) {
    for (int n = 1; n < int(start_.size()); ++n) {
      start_[size_t(n)] = values_.size();
      WriteRamp(n, [&](int) {
        values_.push_back({255, 255, 255});
        return values_.back().data();
      });
    }
  }

  template <class At>
  void Write(int n, At at) const {
    if (n >= int(start_.size())) {
      WriteRamp(n, at);
      return;
    }
    const auto* v = &values_[start_[size_t(n)]];
    for (int k = 1; k <= n; ++k) {
      uint8_t* p = at(k);
      SetValue(p, std::min(p[0], v[k - 1][0]));
    }
  }

 private:
  std::vector<size_t> start_;
  std::vector<std::array<uint8_t, 3>> values_;
};

// Counts up to maxRun pixels from position 1 on for which `counts(k)` holds
// and ramps them when fewer than maxRun were found.
template <class Counts, class At>
void Ramp(int limit, int maxRun, const TRampValues& values, Counts counts, At at) {
  int n = 0;
  while (n < maxRun && n < limit && counts(n + 1)) ++n;
  if (n == 0 || n >= maxRun) return;
  values.Write(n, at);
}

}  // namespace

// ---------------------------------------------------------------------------
// Masks from colours.

void MaskFromColor(const TBitmap& Src, TBitmap& Mask, TColor Color, int Tolerance,
                   bool ClearOthers, TRect Rect) {
  ColorMaskRect(Src, Mask, Color, Tolerance, Rect, 0, ClearOthers ? 255 : -1);
}

void MaskExcludingColor(const TBitmap& Src, TBitmap& Mask, TColor Color, int Tolerance,
                        bool ClearOthers, TRect Rect) {
  ColorMaskRect(Src, Mask, Color, Tolerance, Rect, ClearOthers ? 255 : -1, 0);
}

void ExcludeColorFromMask(const TBitmap& Src, TBitmap& Mask, TColor Color, int Tolerance,
                          TRect Rect) {
  ColorMaskRect(Src, Mask, Color, Tolerance, Rect, 255, -1);
}

bool IsMaskUniform(const TBitmap& Mask, uint8_t Value, TRect Rect) {
  if (!Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return true;
  for (int y = Rect.Top; y < Rect.Bottom; ++y) {
    const uint8_t* p = Mask.ScanLine(y) + size_t(Rect.Left) * 3;
    for (int x = 0; x < Rect.Width(); ++x, p += 3)
      if (p[0] != Value) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Smoothing, growing and shrinking.

namespace {
// Runs fn(y, up, row, down, pixels) for every row of Rect with the unchanged
// values of the row and its clamped neighbours.
template <class F>
void ForEachRowWithNeighbours(TBitmap& Mask, const TRect& Rect, F&& fn) {
  const TBandedValues src(Mask, Rect, Rect.Top, Rect.Bottom, 1, true);
  RunBands(src, [&](int band, int yBegin, int yEnd) {
    TValueRing ring(src, band, Rect, 3, yBegin - 1);
    for (int y = yBegin; y < yEnd; ++y) {
      ring.LoadUpTo(y + 1);
      fn(y, ring.Row(y - 1), ring.Row(y), ring.Row(y + 1), PixelAt(Mask, Rect.Left, y));
    }
  });
}
}  // namespace

void SmoothMask24(TBitmap& Mask, TRect Rect) {
  if (!Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return;
  const int w = Rect.Width();
  ForEachRowWithNeighbours(Mask, Rect, [&](int y, const uint8_t* up, const uint8_t* row,
                                           const uint8_t* down, uint8_t* p) {
    // Neighbours of 255 and those outside the rectangle count as 377.
    auto v = [](uint8_t value) { return value == 255 ? 377 : int(value); };
    auto at = [&](const uint8_t* r, int x, bool outside) {
      return outside || x < 0 || x >= w ? 377 : v(r[x]);
    };
    const bool noUp = y == Rect.Top, noDown = y == Rect.Bottom - 1;
    for (int x = 0; x < w; ++x, p += 3) {
      if (row[x] == 255) continue;  // stays
      const int sum = at(up, x - 1, noUp) + at(up, x, noUp) + at(up, x + 1, noUp) +
                      at(row, x - 1, false) + row[x] + at(row, x + 1, false) +
                      at(down, x - 1, noDown) + at(down, x, noDown) + at(down, x + 1, noDown);
      SetValue(p, uint8_t(std::min(255, sum / 9)));
    }
  });
}

void GrowMaskStep(TBitmap& Mask, TRect Rect) {
  if (!Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return;
  const int w = Rect.Width();
  ForEachRowWithNeighbours(Mask, Rect, [&](int, const uint8_t* up, const uint8_t* row,
                                           const uint8_t* down, uint8_t* p) {
    // Neighbours outside the rectangle read as the pixel itself (255).
    for (int x = 0; x < w; ++x, p += 3) {
      if (row[x] != 255) continue;
      const uint8_t l = row[x > 0 ? x - 1 : x], r = row[x + 1 < w ? x + 1 : x];
      if (l < 255 || r < 255 || up[x] < 255 || down[x] < 255) SetValue(p, 0);
    }
  });
}

void ShrinkMaskStep(TBitmap& Mask, TRect Rect) {
  if (!Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return;
  const int w = Rect.Width();
  ForEachRowWithNeighbours(Mask, Rect, [&](int y, const uint8_t* up, const uint8_t* row,
                                           const uint8_t* down, uint8_t* p) {
    // The outside counts as 255.
    const bool edgeRow = y == Rect.Top || y == Rect.Bottom - 1;
    for (int x = 0; x < w; ++x, p += 3) {
      if (row[x] == 255) continue;
      if (edgeRow || x == 0 || x == w - 1 || row[x - 1] == 255 || row[x + 1] == 255 ||
          up[x] == 255 || down[x] == 255)
        SetValue(p, 255);
    }
  });
}

void GrowMaskBy(TBitmap& Mask, int N, TRect Rect) {
  if (N < 0 || !Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return;
  FillAroundEdges(Mask, Rect, CapRadius(N, Mask), false);
}

void ShrinkMaskBy(TBitmap& Mask, int N, TRect Rect) {
  if (N < 0 || !Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return;
  FillAroundEdges(Mask, Rect, CapRadius(N, Mask), true);
}

void GrowMask24(TBitmap& Mask, int Pixels, TRect Rect) {
  if (Pixels == 0) return;
  if (Pixels == 1) GrowMaskStep(Mask, Rect);
  else if (Pixels > 1) GrowMaskBy(Mask, Pixels, Rect);
  else if (Pixels == -1) ShrinkMaskStep(Mask, Rect);
  else ShrinkMaskBy(Mask, CapRadius(-int64_t(Pixels), Mask), Rect);
}

// ---------------------------------------------------------------------------
// Stroking the edge.

void StrokeMaskEdge(const TBitmap& Mask, TBitmap& Dst, TColor Color, int Width, uint8_t Level,
                    TRect Rect) {
  if (Width <= 0 || !Is24(Mask) || !Is24(Dst) || !ClipRectToGraphic(Rect, Mask)) return;
  TRect out;
  if (!IntersectRect(out, Rect, TRect{0, 0, Dst.Width(), Dst.Height()})) return;
  const int w = Rect.Width();
  // The square of an edge pixel e covers e.x - h .. e.x - h + Width - 1; a
  // square reaching beyond the rectangle is cut by it, so no reach needs to
  // exceed the rectangle's size.
  const int64_t h0 = (int64_t(Width) - 1) / 2;
  const int reach = std::max(w, Rect.Height());
  const int a = int(std::min<int64_t>(Width - 1 - h0, reach)), b = int(std::min<int64_t>(h0, reach));
  const TPixel24 c = ColorToPixel24(Color);
  // Painting into the mask itself still tests the values from before.
  const TBandedValues src(Mask, Rect, out.Top, out.Bottom, std::max(a, b) + 1, &Mask == &Dst);
  RunBands(src, [&](int band, int yBegin, int yEnd) {
    TValueRing ring(src, band, Rect, 3, yBegin - a - 1);
    auto edgeRow = [&](int p, uint8_t* e) {
      ring.LoadUpTo(p + 1);
      const uint8_t* row = ring.Row(p);
      const bool inner = p > Rect.Top && p < Rect.Bottom - 1;
      const uint8_t* up = ring.Row(p - 1);
      const uint8_t* down = ring.Row(p + 1);
      for (int x = 0; x < w; ++x) {
        const bool interior = inner && x > 0 && x < w - 1 && row[x - 1] <= Level &&
                              row[x + 1] <= Level && up[x] <= Level && down[x] <= Level;
        e[x] = row[x] <= Level && !interior;
      }
    };
    DilateBand(Rect, out, a, b, yBegin, yEnd, edgeRow, [&](int y, const uint8_t* hit) {
      uint8_t* p = PixelAt(Dst, out.Left, y);
      for (int i = 0; i < out.Width(); ++i, p += 3)
        if (hit[i]) std::memcpy(p, &c, 3);
    });
  });
}

// ---------------------------------------------------------------------------
// Combining masks.

void MaxMergeMask24(const TBitmap& Src, TBitmap& Dst, int X, int Y, TRect Rect) {
  if (!Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const TRect placed{X, Y, int32_t(std::min(int64_t(X) + Src.Width(), kMax)),
                     int32_t(std::min(int64_t(Y) + Src.Height(), kMax))};
  if (!IntersectRect(Rect, Rect, placed)) return;
  // Merging a mask into itself reads the values from before the call.
  TBitmap copy;
  const TBitmap& src = &Src == &Dst ? (copy = Src, copy) : Src;
  for (int y = Rect.Top; y < Rect.Bottom; ++y) {
    const uint8_t* s = src.ScanLine(y - Y) + size_t(Rect.Left - X) * 3;
    uint8_t* d = PixelAt(Dst, Rect.Left, y);
    for (int x = 0; x < Rect.Width(); ++x, s += 3, d += 3)
      if (d[0] < s[0]) std::memcpy(d, s, 3);
  }
}

void MaxMergeMaskTiled24(const TBitmap& Src, TBitmap& Dst, int OriginX, int OriginY,
                         TRect Rect) {
  if (!Is24(Src) || !Is24(Dst) || Src.Empty() || !ClipRectToGraphic(Rect, Dst)) return;
  TBitmap copy;
  const TBitmap& src = &Src == &Dst ? (copy = Src, copy) : Src;
  const int sw = src.Width(), sh = src.Height();
  const int col0 = int((int64_t(Rect.Left) - OriginX) % sw + sw) % sw;
  int row = int((int64_t(Rect.Top) - OriginY) % sh + sh) % sh;
  for (int y = Rect.Top; y < Rect.Bottom; ++y, row = row + 1 == sh ? 0 : row + 1) {
    const uint8_t* srow = src.ScanLine(row);
    uint8_t* d = PixelAt(Dst, Rect.Left, y);
    for (int x = 0, col = col0; x < Rect.Width(); ++x, d += 3, col = col + 1 == sw ? 0 : col + 1) {
      const uint8_t* s = srow + size_t(col) * 3;
      if (d[0] < s[0]) std::memcpy(d, s, 3);
    }
  }
}

// ---------------------------------------------------------------------------
// Antialiasing stair steps.

void AntialiasMaskStairs(TBitmap& Mask, TRect Rect, int MaxRun) {
  if (!Is24(Mask) || !ClipRectToGraphic(Rect, Mask)) return;
  if (MaxRun < 0) MaxRun = 99999;
  const int L = Rect.Left, T = Rect.Top, R = Rect.Right - 1, B = Rect.Bottom - 1;
  const int width = Rect.Width(), height = Rect.Height();
  TFilterProgressScope progress(width + height);
  if (!progress) return;
  // A ramp only lowers pixels that are not black, never to black, so which
  // pixels are black never changes, and every pixel ends as the least of
  // its value and the ramps over it, in whatever order they come: the ramps
  // of a row stay in it and those of a column in it, so rows, then columns,
  // run in bands on the pool, reading blackness from a map of their own.
  std::vector<uint8_t> black(size_t(width) * size_t(height));
  const int minRows = std::max(1, (1 << 15) / width);
  ParallelRows(T, B + 1, minRows, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* p = PixelAt(Mask, L, y);
      uint8_t* b = &black[size_t(y - T) * size_t(width)];
      for (int x = 0; x < width; ++x) b[x] = Black(p + 3 * size_t(x));
    }
  });
  auto isBlack = [&](int x, int y) { return black[size_t(y - T) * size_t(width) + size_t(x - L)] != 0; };
  auto at = [&](int x, int y) { return PixelAt(Mask, x, y); };
  const TRampValues ramps(MaxRun);

  const bool rowsDone = ParallelRows(
      T, B + 1, minRows,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
          for (int x = L + 1; x <= R - 1; ++x) {
            if (!isBlack(x, y)) continue;
            for (int dir = -1; dir <= 1; dir += 2) {
              if (isBlack(x + dir, y)) continue;
              const int limit = dir < 0 ? x - L : R - x;  // pixels up to the rectangle's edge
              for (int a = y - 1; a <= y + 1; a += 2) {
                if (a < T || a > B) continue;
                Ramp(limit, MaxRun, ramps, [&](int k) { return !isBlack(x + dir * k, y) && isBlack(x + dir * k, a); },
                     [&](int k) { return at(x + dir * k, y); });
              }
            }
          }
        }
      },
      [&](int done) { return progress.Step(done); });
  if (!rowsDone) return;

  // Bands of columns, walked row by row so the mask is read along its rows.
  ParallelRows(
      L, R + 1, std::max(1, (1 << 15) / height),
      [&](int x0, int x1) {
        for (int y = T + 1; y <= B - 1; ++y) {
          for (int x = x0; x < x1; ++x) {
            if (!isBlack(x, y)) continue;
            for (int dir = -1; dir <= 1; dir += 2) {
              if (isBlack(x, y + dir)) continue;
              const int limit = dir < 0 ? y - T : B - y;
              for (int a = x - 1; a <= x + 1; a += 2) {
                if (a < L || a > R) continue;
                Ramp(limit, MaxRun, ramps, [&](int k) { return !isBlack(x, y + dir * k) && isBlack(a, y + dir * k); },
                     [&](int k) { return at(x, y + dir * k); });
              }
            }
          }
        }
      },
      [&](int done) { return progress.Step(height + done); });
}
