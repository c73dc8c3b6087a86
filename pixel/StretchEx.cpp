#include "pixel/StretchEx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>

#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/ThreadPool.h"
#include "platform/graphics/Bitmap.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// ---------------------------------------------------------------------------
// Kernels, in single precision throughout.

namespace StretchEx {

float BoxKernel(float x) noexcept { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TriangleKernel(float x) noexcept {
  const float a = std::fabs(x);
  return a < 1.0f ? 1.0f - a : 0.0f;
}

float HermiteKernel(float x) noexcept {
  const float a = std::fabs(x);
  return a < 1.0f ? (2.0f * a - 3.0f) * a * a + 1.0f : 0.0f;
}

float BellKernel(float x) noexcept {
  const float a = std::fabs(x);
  if (a < 0.5f) return 0.75f - a * a;
  if (a < 1.5f) {
    const float t = a - 1.5f;
    return 0.5f * t * t;
  }
  return 0.0f;
}

float BSplineKernel(float x) noexcept {
  const float a = std::fabs(x);
  if (a < 1.0f) return 0.5f * a * a * a - a * a + 2.0f / 3.0f;
  if (a < 2.0f) {
    const float t = 2.0f - a;
    return t * t * t / 6.0f;
  }
  return 0.0f;
}

float NormalizedSinc(float t) noexcept {
  if (t == 0.0f) return 1.0f;
  const float pt = std::numbers::pi_v<float> * t;
  return std::sin(pt) / pt;
}

float Lanczos3Kernel(float x) noexcept {
  const float a = std::fabs(x);
  return a < 3.0f ? NormalizedSinc(a) * NormalizedSinc(a / 3.0f) : 0.0f;
}

float MitchellKernel(float x) noexcept {
  const float a = std::fabs(x);
  const float a2 = a * a, a3 = a2 * a;
  if (a < 1.0f) return (7.0f * a3 - 12.0f * a2 + 16.0f / 3.0f) / 6.0f;
  if (a < 2.0f) return (-(7.0f / 3.0f) * a3 + 12.0f * a2 - 20.0f * a + 32.0f / 3.0f) / 6.0f;
  return 0.0f;
}

}  // namespace StretchEx

const TResampleFilter& ResampleFilter(uint8_t Filter) noexcept {
  static constexpr TResampleFilter filters[ResampleFilterCount] = {
      {StretchEx::BoxKernel, 0.5f},      {StretchEx::TriangleKernel, 1.0f},
      {StretchEx::HermiteKernel, 1.0f},  {StretchEx::BellKernel, 1.5f},
      {StretchEx::BSplineKernel, 2.0f},  {StretchEx::Lanczos3Kernel, 3.0f},
      {StretchEx::MitchellKernel, 2.0f}};
  return filters[Filter < ResampleFilterCount ? Filter : 0];
}

// ---------------------------------------------------------------------------
// Contributor lists.

namespace {

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

// Corner-aligned scale along one axis.
float AxisScale(int32_t SrcSize, int32_t DstSize) {
  if (SrcSize == 1 || DstSize == 1) return float(DstSize) / float(SrcSize);
  return float(DstSize - 1) / float(SrcSize - 1);
}

// Floor and Ceil into 64 bits, saturating, so that no window bound can
// overflow whatever the support.
int64_t FloorTo64(float v) { return Trunc(static_cast<double>(std::floor(v))); }
int64_t CeilTo64(float v) { return Trunc(static_cast<double>(std::ceil(v))); }

void BuildEntry(TContributorEntry& Entry, int32_t i, float Scale, int32_t SrcSize,
                TFilterKernel Kernel, float Support) {
  TContributors& list = Entry.Contributors;
  list.clear();
  const float c = float(i) / Scale;
  const bool enlarging = Scale >= 1.0f;
  const float w = enlarging ? Support : Support / Scale;
  const int64_t left = FloorTo64(c - w), right = CeilTo64(c + w);
  list.reserve(static_cast<size_t>(std::max<int64_t>(Trunc(2.0 * w + 1.0), 1)));
  for (int64_t j = left; j <= right; ++j) {
    const float d = c - float(j);
    const float weight = enlarging ? Kernel(d) : Scale * Kernel(Scale * d);
    const int32_t n = RoundToInt(static_cast<double>(weight * 256.0f));
    if (n == 0) continue;
    list.push_back({n, ReflectSourceIndex(j, SrcSize)});
  }
  // Every weight rounded to 0: the nearest pixel rather than black.
  if (list.empty()) list.push_back({256, ReflectSourceIndex(Round(c), SrcSize)});
  Entry.Count = static_cast<int32_t>(list.size());
}

// Builds the list entry by entry; Step(i) before entry i, false stops.
template <class F>
bool BuildList(TContributorList& List, int32_t SrcSize, int32_t DstSize, TFilterKernel Kernel,
               float Support, F&& Step) {
  List.clear();
  if (SrcSize < 1 || DstSize < 1 || !Kernel) return true;
  if (!std::isfinite(Support) || Support < 0) Support = 0;
  List.resize(static_cast<size_t>(DstSize));
  const float scale = AxisScale(SrcSize, DstSize);
  for (int32_t i = 0; i < DstSize; ++i) {
    if (!Step(i)) return false;
    BuildEntry(List[size_t(i)], i, scale, SrcSize, Kernel, Support);
  }
  return true;
}

int32_t WeightTotal(const TContributorEntry& Entry) {
  int32_t t = 0;
  for (int32_t k = 0; k < Entry.Count; ++k) t += Entry.Contributors[size_t(k)].Weight;
  return t;
}

// S div T clamped into 0..255 for a positive total below 2^16, without a
// division: for 0 < S < 256 T, S div T = (S x m) shr 40 with
// m = ceil(2^40 / T), exact because S < 2^24 keeps the error of m below the
// gap 1 / T between S / T and the next integer.
class TByteDivider {
 public:
  explicit TByteDivider(int32_t T)
      : t_(T), fast_(T > 0 && T < 65536),
        m_(fast_ ? ((uint64_t(1) << 40) + uint64_t(T) - 1) / uint64_t(T) : 0),
        limit_(fast_ ? 256 * T : 0) {}
  uint8_t operator()(int32_t S) const noexcept {
    if (!fast_) return WeightedChannel(S, t_);
    if (S <= 0) return 0;
    if (S >= limit_) return 255;
    return static_cast<uint8_t>((uint64_t(S) * m_) >> 40);
  }

 private:
  int32_t t_;
  bool fast_;
  uint64_t m_;
  int32_t limit_;
};

// The row pass: one work row from one source row.
void WeighRow(const TContributorList& List, const std::vector<TByteDivider>& Dividers,
              const TPixel24* Source, TPixel24* Out) {
  const size_t n = List.size();
  for (size_t i = 0; i < n; ++i) {
    const TContributorEntry& e = List[i];
    const TContributor* c = e.Contributors.data();
    int32_t sb = 0, sg = 0, sr = 0;
    for (int32_t k = 0; k < e.Count; ++k) {
      const TPixel24 v = Source[c[k].Pixel];
      const int32_t w = c[k].Weight;
      sb += w * v.B;
      sg += w * v.G;
      sr += w * v.R;
    }
    const TByteDivider& d = Dividers[i];
    Out[i] = {d(sb), d(sg), d(sr)};
  }
}

bool FitsInt16(int32_t w) { return w >= -32768 && w <= 32767; }

// The column lists in dense form for the SIMD row pass: each entry becomes
// a run of 16-bit weights over the source pixels First .. First + 8 Chunks
// - 1, a pixel named twice (mirrored edges) carrying the sum of its
// weights and absent pixels 0. The integer sums are the same.
struct TDenseWeights {
  std::vector<int32_t> First, Chunks;
  std::vector<size_t> Offset;
  std::vector<int16_t> Weights;

  // False when a merged weight does not fit 16 bits (a caller's own
  // kernel): the scalar row pass then serves.
  bool Build(const TContributorList& List) {
    std::vector<int32_t> run;
    for (const TContributorEntry& e : List) {
      int32_t lo = e.Contributors[0].Pixel, hi = lo;
      for (int32_t k = 1; k < e.Count; ++k) {
        lo = std::min(lo, e.Contributors[size_t(k)].Pixel);
        hi = std::max(hi, e.Contributors[size_t(k)].Pixel);
      }
      const int32_t chunks = (hi - lo + 8) / 8;
      run.assign(size_t(chunks) * 8, 0);
      for (int32_t k = 0; k < e.Count; ++k)
        run[size_t(e.Contributors[size_t(k)].Pixel - lo)] += e.Contributors[size_t(k)].Weight;
      First.push_back(lo);
      Chunks.push_back(chunks);
      Offset.push_back(Weights.size());
      for (int32_t w : run) {
        if (!FitsInt16(w)) return false;
        Weights.push_back(static_cast<int16_t>(w));
      }
    }
    return true;
  }
};

#if defined(__SSE2__)
int32_t HorizontalSum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(v);
}

// The row pass over one source row split into channel planes (each padded
// with 8 zero bytes, as a run may reach 7 pixels past the row).
void WeighRowDense(const TDenseWeights& D, const std::vector<TByteDivider>& Dividers,
                   const uint8_t* B, const uint8_t* G, const uint8_t* R, TPixel24* Out,
                   size_t n) {
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < n; ++i) {
    const int16_t* w = D.Weights.data() + D.Offset[i];
    const size_t first = size_t(D.First[i]);
    __m128i ab = zero, ag = zero, ar = zero;
    for (int32_t k = 0; k < D.Chunks[i]; ++k) {
      const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 8 * k));
      const size_t at = first + 8 * size_t(k);
      const auto load = [&](const uint8_t* plane) {
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + at)), zero);
      };
      ab = _mm_add_epi32(ab, _mm_madd_epi16(load(B), wv));
      ag = _mm_add_epi32(ag, _mm_madd_epi16(load(G), wv));
      ar = _mm_add_epi32(ar, _mm_madd_epi16(load(R), wv));
    }
    const TByteDivider& d = Dividers[i];
    Out[i] = {d(HorizontalSum(ab)), d(HorizontalSum(ag)), d(HorizontalSum(ar))};
  }
}
#endif

// acc[x] += wa * a[x] + wb * b[x] over n bytes: every channel of a row
// weighs alike, so the column pass runs along whole work rows, two rows at
// a time (the integer sums are the same in any order).
void AccumulateRows(int32_t* __restrict acc, const uint8_t* a, int32_t wa, const uint8_t* b,
                    int32_t wb, size_t n) {
  size_t x = 0;
#if defined(__SSE2__)
  if (FitsInt16(wa) && FitsInt16(wb)) {
    // Bytes of the two rows interleaved as 16-bit pairs (a, b), multiplied
    // and added pairwise by pmaddwd against (wa, wb).
    const __m128i zero = _mm_setzero_si128();
    const __m128i w = _mm_set1_epi32(int32_t(uint32_t(uint16_t(wa)) | uint32_t(uint16_t(wb)) << 16));
    for (; x + 16 <= n; x += 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
      const __m128i lo = _mm_unpacklo_epi8(va, vb), hi = _mm_unpackhi_epi8(va, vb);
      __m128i* out = reinterpret_cast<__m128i*>(acc + x);
      const __m128i p0 = _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w);
      const __m128i p1 = _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w);
      const __m128i p2 = _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w);
      const __m128i p3 = _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w);
      _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), p0));
      _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), p1));
      _mm_storeu_si128(out + 2, _mm_add_epi32(_mm_loadu_si128(out + 2), p2));
      _mm_storeu_si128(out + 3, _mm_add_epi32(_mm_loadu_si128(out + 3), p3));
    }
  }
#endif
  for (; x < n; ++x) acc[x] += wa * int32_t(a[x]) + wb * int32_t(b[x]);
}

void FinishRow(const int32_t* __restrict acc, uint8_t* __restrict out, const TByteDivider& d,
               size_t n) {
  for (size_t x = 0; x < n; ++x) out[x] = d(acc[x]);
}

}  // namespace

void BuildContributorList(TContributorList& List, int32_t SrcSize, int32_t DstSize,
                          TFilterKernel Kernel, float Support) {
  BuildList(List, SrcSize, DstSize, Kernel, Support, [](int32_t) { return true; });
}

void WeightContributors(int32_t Count, const TContributor* Contributors, const TPixel24* Values,
                        TPixel24& Pixel) noexcept {
  int32_t sb = 0, sg = 0, sr = 0, t = 0;
  for (int32_t k = 0; k < Count; ++k) {
    const TPixel24 v = Values[Contributors[k].Pixel];
    const int32_t w = Contributors[k].Weight;
    sb += w * v.B;
    sg += w * v.G;
    sr += w * v.R;
    t += w;
  }
  Pixel = {WeightedChannel(sb, t), WeightedChannel(sg, t), WeightedChannel(sr, t)};
}

// ---------------------------------------------------------------------------
// The resampler.

void StretchFiltered(TFilterKernel Kernel, const TBitmap& Src, TBitmap& Dst, float Support) {
  const int SW = Src.Width(), SH = Src.Height(), DW = Dst.Width(), DH = Dst.Height();
  if (SW == 0 || SH == 0 || DW == 0 || DH == 0 || !Kernel) return;
  if (!Is24(Src) || !Is24(Dst)) return;

  TFilterProgressScope progress(SH + DW + DH + DW);
  if (!progress) return;

  // Both lists first. Positions: the columns' lists 0 .. DW - 1, the rows'
  // lists within the next SH, the two passes over the remaining DH + DW.
  TContributorList cols, rows;
  if (!BuildList(cols, SW, DW, Kernel, Support, [&](int32_t i) { return progress.Step(i); }))
    return;
  if (!BuildList(rows, SH, DH, Kernel, Support, [&](int32_t j) {
        return progress.Step(DW + static_cast<int>(int64_t(j) * SH / DH));
      }))
    return;
  std::vector<TByteDivider> colDividers;
  colDividers.reserve(cols.size());
  for (const TContributorEntry& e : cols) colDividers.emplace_back(WeightTotal(e));
#if defined(__SSE2__)
  TDenseWeights dense;
  const bool useDense = dense.Build(cols);
#endif
  // The source rows each destination row reads.
  std::vector<std::pair<int32_t, int32_t>> span(rows.size());
  for (size_t j = 0; j < rows.size(); ++j) {
    int32_t lo = rows[j].Contributors[0].Pixel, hi = lo;
    for (const TContributor& c : rows[j].Contributors) {
      lo = std::min(lo, c.Pixel);
      hi = std::max(hi, c.Pixel);
    }
    span[j] = {lo, hi};
  }

  // The row pass and the column pass run fused, band by band of
  // destination rows, so the rows of the work image (DW x SH in the
  // two-pass scheme) live only in a small ring per band and stay in cache.
  // Every work row is the same whichever band computes it, and each
  // destination row is the weighted sum of whole work rows: integer sums,
  // the same in any order.
  const size_t rowBytes = size_t(DW) * 3;
  constexpr int kSubBand = 8;  // destination rows per step through the ring
  const int threads = TThreadPool::Shared().ThreadCount();
  const int minRows = std::max(kSubBand, DH / std::max(1, 3 * threads));
  const int base = SH + DW;
  ParallelRows(
      0, DH, minRows,
      [&](int b, int e) {
        // Ring capacity: the widest source span of any step of the band.
        int64_t cap = 1;
        for (int j0 = b; j0 < e; j0 += kSubBand) {
          int32_t lo = span[size_t(j0)].first, hi = span[size_t(j0)].second;
          for (int j = j0; j < std::min(e, j0 + kSubBand); ++j) {
            lo = std::min(lo, span[size_t(j)].first);
            hi = std::max(hi, span[size_t(j)].second);
          }
          cap = std::max<int64_t>(cap, int64_t(hi) - lo + 1);
        }
        CheckBitmapSize(DW, cap, 24);
        const auto ring = std::make_unique_for_overwrite<uint8_t[]>(size_t(cap) * rowBytes);
        std::vector<int32_t> slotRow(size_t(cap), -1);
        auto slot = [&](int32_t y) { return ring.get() + size_t(y % cap) * rowBytes; };
        const size_t planeBytes = size_t(SW) + 8;  // runs may reach 7 pixels past the row
        std::vector<uint8_t> planes(3 * planeBytes, 0);
        std::vector<int32_t> acc(rowBytes);

        auto weighSourceRow = [&](int32_t y) {
          TPixel24* out = reinterpret_cast<TPixel24*>(slot(y));
          const uint8_t* row = Src.ScanLine(y);
#if defined(__SSE2__)
          if (useDense) {
            uint8_t *pb = planes.data(), *pg = pb + planeBytes, *pr = pg + planeBytes;
            for (int x = 0; x < SW; ++x) {
              pb[x] = row[3 * x];
              pg[x] = row[3 * x + 1];
              pr[x] = row[3 * x + 2];
            }
            WeighRowDense(dense, colDividers, pb, pg, pr, out, size_t(DW));
            return;
          }
#endif
          WeighRow(cols, colDividers, reinterpret_cast<const TPixel24*>(row), out);
        };

        for (int j0 = b; j0 < e; j0 += kSubBand) {
          const int j1 = std::min(e, j0 + kSubBand);
          for (int j = j0; j < j1; ++j)
            for (int32_t y = span[size_t(j)].first; y <= span[size_t(j)].second; ++y) {
              int32_t& held = slotRow[size_t(y % cap)];
              if (held == y) continue;
              weighSourceRow(y);
              held = y;
            }
          for (int j = j0; j < j1; ++j) {
            const TContributorEntry& entry = rows[size_t(j)];
            std::fill(acc.begin(), acc.end(), 0);
            const TContributor* c = entry.Contributors.data();
            int32_t k = 0;
            for (; k + 1 < entry.Count; k += 2)
              AccumulateRows(acc.data(), slot(c[k].Pixel), c[k].Weight, slot(c[k + 1].Pixel),
                             c[k + 1].Weight, rowBytes);
            if (k < entry.Count)
              AccumulateRows(acc.data(), slot(c[k].Pixel), c[k].Weight, slot(c[k].Pixel), 0,
                             rowBytes);
            FinishRow(acc.data(), Dst.ScanLine(j), TByteDivider(WeightTotal(entry)), rowBytes);
          }
        }
      },
      [&](int rowsDone) {
        return progress.Step(base + static_cast<int>(int64_t(rowsDone) * (DH + DW) / DH));
      });
}

namespace {

// The support actually used: the default for 0 or below. Beyond its default
// support every kernel is 0, so a larger radius gives the same weights and
// only the window is kept to the default.
float EffectiveSupport(const TResampleFilter& f, float Radius) {
  return Radius > 0 && Radius < f.Support ? Radius : f.Support;
}

}  // namespace

void FilteredResize(int NewWidth, int NewHeight, uint8_t Filter, float Radius, TBitmap& Src,
                    TBitmap& Dst) {
  if (Filter >= ResampleFilterCount) return;
  if (&Src == &Dst) return FilteredResizeInPlace(NewWidth, NewHeight, Filter, Radius, Dst);
  Dst.Clear();
  Dst.SetPixelFormat(TPixelFormat::pf24bit);
  Dst.SetSize(NewWidth, NewHeight);
  Src.SetPixelFormat(TPixelFormat::pf24bit);
  const TResampleFilter& f = ResampleFilter(Filter);
  StretchFiltered(f.Kernel, Src, Dst, EffectiveSupport(f, Radius));
}

void FilteredResizeInPlace(int NewWidth, int NewHeight, uint8_t Filter, float Radius,
                           TBitmap& Bitmap) {
  if (Filter >= ResampleFilterCount) return;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  TBitmap temp(std::max(NewWidth, 0), std::max(NewHeight, 0), TPixelFormat::pf24bit);
  const TResampleFilter& f = ResampleFilter(Filter);
  StretchFiltered(f.Kernel, Bitmap, temp, EffectiveSupport(f, Radius));
  Bitmap = std::move(temp);  // as Assign, without copying the pixels again
  Bitmap.Changed();
}

void StretchResize(int NewWidth, int NewHeight, int Kind, const TBitmap& Src, TBitmap& Dst) {
  if (&Src == &Dst) {
    const TBitmap copy(Src);
    return StretchResize(NewWidth, NewHeight, Kind, copy, Dst);
  }
  Dst.Clear();
  Dst.SetPixelFormat(TPixelFormat::pf24bit);
  Dst.SetSize(NewWidth, NewHeight);
  const TRect s = GraphicRect(Src), d = GraphicRect(Dst);
  switch (Kind) {
    case 1: StretchCopy24Bilinear(Src, s, Dst, d, WholeImageRect); break;
    case 2: StretchCopy24Bicubic(Src, s, Dst, d, WholeImageRect); break;
    default: StretchCopy24(Src, s, Dst, d, WholeImageRect); break;
  }
}

void ResizeBitmap(int NewWidth, int NewHeight, uint8_t Mode, TBitmap& Src, TBitmap& Dst) {
  if (Src.Empty()) return;
  if (&Src == &Dst) return ResizeBitmapInPlace(NewWidth, NewHeight, Mode, Dst);
  if (NewWidth <= 0 || NewHeight <= 0) return Dst.Clear();
  const int SW = Src.Width(), SH = Src.Height();
  if (Mode == 0 || NewWidth == 1 || NewHeight == 1 || SW == 1 || SH == 1)
    return StretchResize(NewWidth, NewHeight, 0, Src, Dst);
  if (Mode == 1 || Mode == 2) return StretchResize(NewWidth, NewHeight, Mode, Src, Dst);
  uint8_t filter = rfLanczos3;
  if (NewWidth >= SW && NewHeight >= SH &&
      (double(NewWidth) / SW > 2 || double(NewHeight) / SH > 2))
    filter = rfBSpline;
  FilteredResize(NewWidth, NewHeight, filter, 0, Src, Dst);
}

void ResizeBitmapInPlace(int NewWidth, int NewHeight, uint8_t Mode, TBitmap& Bitmap) {
  if (Bitmap.Empty()) return;
  // The pixels move into the temporary rather than being copied; they come
  // back if the resize fails.
  TBitmap source(std::move(Bitmap));
  try {
    ResizeBitmap(NewWidth, NewHeight, Mode, source, Bitmap);
  } catch (...) {
    Bitmap = std::move(source);
    throw;
  }
}
