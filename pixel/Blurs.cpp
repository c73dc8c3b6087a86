#include "pixel/Blurs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "pixel/InstructionSet.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "pixel/scanlines.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit && !b.Empty(); }

constexpr int ClampIndex(int64_t i, int n) noexcept {
  return int(i < 0 ? 0 : i >= n ? n - 1 : i);
}

// ClampSumToByte written as selects, so that the store loops vectorise.
inline uint8_t SumToByte(double s) noexcept {
  s = s >= 0 ? s : 0;  // also NaN
  s = s < 255 ? s : 255;
  return uint8_t(int(s));
}

// Src, or a copy of it when it is Dst itself, so that rows can be written in
// any order while the source stays as it was before the call.
const TBitmap& StableSource(const TBitmap& Src, const TBitmap& Dst,
                            std::unique_ptr<TBitmap>& copy) {
  if (&Src != &Dst) return Src;
  copy = std::make_unique<TBitmap>(Src);
  return *copy;
}

// Both bitmaps 24-bit, Rect clipped to Dst and to Src.
bool ClipSrcDst(const TBitmap& Src, const TBitmap& Dst, TRect& Rect) {
  if (!Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Dst)) return false;
  return IntersectRect(Rect, Rect, GraphicRect(Src));
}

// Runs row(y) for every row of Rect on the pool, reporting the rows done.
template <class F>
void ForEachRow(TFilterProgressScope& progress, const TRect& Rect, int minRows, F&& row) {
  ParallelRows(
      Rect.Top, Rect.Bottom, minRows,
      [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) row(y);
      },
      [&](int done) { return progress.Step(done); });
}

// ---------------------------------------------------------------------------
// Box blur.
//
// The window is summed with running sums instead of afresh for every pixel:
// the sums are integers, so the result is the same. Per band of rows, a
// running sum over the window's rows gives column sums, and a running sum
// over the window's columns of those gives the pixel's sum. Rows are read as
// they were before the call: each band keeps copies of the rows its window
// still needs, and the rows around the seams between bands are copied before
// any band starts.

__extension__ typedef unsigned __int128 TUInt128;

// Bytes from the pixel allocator (huge pages when large), left
// uninitialised: every byte is written before it is read.
class TScratchBytes {
 public:
  explicit TScratchBytes(size_t n) : n_(n), p_(n ? TPixelAllocator().allocate(n) : nullptr) {}
  ~TScratchBytes() {
    if (p_) TPixelAllocator().deallocate(p_, n_);
  }
  TScratchBytes(const TScratchBytes&) = delete;
  TScratchBytes& operator=(const TScratchBytes&) = delete;
  uint8_t* data() const noexcept { return p_; }

 private:
  size_t n_;
  uint8_t* p_;
};

// n div d for n <= 255 d and d < 2^22, as one multiplication and a shift:
// with 2^k >= 255 d^2 and m = ceil(2^k / d), n m / 2^k exceeds n / d by less
// than 1 / d, which never reaches the next integer.
struct TMagicDivider {
  explicit TMagicDivider(uint64_t d) {
    while ((uint64_t(1) << shift) < 255 * d * d) ++shift;
    multiplier = ((uint64_t(1) << shift) + d - 1) / d;
  }
  uint32_t operator()(uint32_t n) const noexcept { return uint32_t((uint64_t(n) * multiplier) >> shift); }
  uint64_t multiplier = 0;
  int shift = 0;
};

template <class T>
struct TPlainDivider {
  explicit TPlainDivider(uint64_t d) : divisor(T(d)) {}
  T operator()(T n) const noexcept { return n / divisor; }
  T divisor;
};

// The unchanged rows of the rectangle for bands of an in-place filter whose
// window reaches Radius rows up and down.
class TBandedRows {
 public:
  TBandedRows(const TBitmap& Bitmap, const TRect& Rect, int64_t Radius)
      : bitmap_(Bitmap), rect_(Rect), height_(Rect.Height()) {
    // A whole number of bands per thread, or the last round leaves most
    // threads idle; two per thread balance the load while the seam copies
    // (2 Radius rows per seam) stay a small part of the rectangle.
    const int threads = TThreadPool::Shared().ThreadCount();
    const int64_t minRows = std::max<int64_t>(16, 4 * Radius);
    int bands = int(std::min<int64_t>(height_ / minRows >= 2 * threads ? 2 * threads : threads, height_ / 16));
    bands = std::max(bands, 1);
    for (int i = 0; i <= bands; ++i) begins_.push_back(int(int64_t(height_) * i / bands));
    const size_t rowBytes = RowBytes();
    seams_.resize(size_t(bands) + 1);
    size_t total = 0;
    for (int i = 1; i < bands; ++i) {
      TSeam& seam = seams_[size_t(i)];
      seam.First = int(std::max<int64_t>(0, begins_[size_t(i)] - Radius));
      seam.Count = int(std::min<int64_t>(height_, begins_[size_t(i)] + Radius)) - seam.First;
      seam.Offset = total;
      total += size_t(std::max(0, seam.Count)) * rowBytes;
    }
    seamRows_ = std::make_unique<TScratchBytes>(total);
    // The copies run on the pool: at large radii they are many rows.
    ParallelRows(1, std::max(1, bands), 1, [&](int s0, int s1) {
      for (int i = s0; i < s1; ++i) {
        const TSeam& seam = seams_[size_t(i)];
        for (int k = 0; k < seam.Count; ++k)
          std::memcpy(seamRows_->data() + seam.Offset + size_t(k) * rowBytes, BitmapRow(seam.First + k), rowBytes);
      }
    });
  }

  int Height() const { return height_; }
  int Bands() const { return int(begins_.size()) - 1; }
  int Begin(int band) const { return begins_[size_t(band)]; }
  size_t RowBytes() const { return size_t(rect_.Width()) * 3; }

  // Row P (rectangle-relative) as it was before the call, for a band that
  // has not yet written its own rows from P on.
  const uint8_t* Row(int band, int P) const {
    if (P < begins_[size_t(band)]) return SeamRow(band, P);
    if (P >= begins_[size_t(band) + 1]) return SeamRow(band + 1, P);
    return BitmapRow(P);
  }
  uint8_t* BitmapRow(int P) const {
    return const_cast<uint8_t*>(bitmap_.ScanLine(rect_.Top + P)) + size_t(rect_.Left) * 3;
  }

 private:
  struct TSeam {
    int First = 0, Count = 0;
    size_t Offset = 0;
  };
  const uint8_t* SeamRow(int seam, int P) const {
    const TSeam& s = seams_[size_t(seam)];
    return seamRows_->data() + s.Offset + size_t(P - s.First) * RowBytes();
  }

  const TBitmap& bitmap_;
  TRect rect_;
  int height_;
  std::vector<int> begins_;
  std::vector<TSeam> seams_;
  std::unique_ptr<TScratchBytes> seamRows_;
};

// How many of the clamped rows b - r .. b + r are row P (n rows in all).
int64_t ClampedMultiplicity(int64_t P, int64_t b, int64_t r, int64_t n) {
  const int64_t lo = b - r, hi = b + r;
  if (n == 1) return hi - lo + 1;
  if (P == 0) return std::max<int64_t>(0, std::min<int64_t>(0, hi) - lo + 1);
  if (P == n - 1) return std::max<int64_t>(0, hi - std::max<int64_t>(n - 1, lo) + 1);
  return P >= lo && P <= hi ? 1 : 0;
}

template <class T, class Div>
void BoxBlurBand(const TBandedRows& rows, int band, int64_t rx, int64_t ry, const Div& div,
                 uint8_t* ring) {
  const int h = rows.Height();
  const size_t rowBytes = rows.RowBytes();
  const int w = int(rowBytes / 3);
  const int b = rows.Begin(band), e = rows.Begin(band + 1);
  const int ringRows = int(std::min<int64_t>(2 * ry + 1, h));
  auto slot = [&](int P) { return ring + size_t(P % ringRows) * rowBytes; };
  auto load = [&](int P) { std::memcpy(slot(P), rows.Row(band, P), rowBytes); };

  // Column sums of the window of row b, each distinct row taken as often as
  // the clamped window repeats it.
  std::vector<T> col(rowBytes, T(0));
  const int first = ClampIndex(b - ry, h);
  int last = ClampIndex(b + ry, h);
  for (int P = first; P <= last; ++P) {
    load(P);
    const T mult = T(ClampedMultiplicity(P, b, ry, h));
    const uint8_t* s = slot(P);
    for (size_t i = 0; i < rowBytes; ++i) col[i] += mult * T(s[i]);
  }

  // Sums over the first window of columns, then running.
  const int64_t firstTail = std::min<int64_t>(rx, w - 1);
  const T edgeRepeats = T(rx > w - 1 ? rx - (w - 1) : 0);
  for (int y = b; y < e; ++y) {
    uint8_t* out = rows.BitmapRow(y);
    T s[3];
    for (int c = 0; c < 3; ++c) {
      T v = T(rx + 1) * col[size_t(c)];
      for (int64_t i = 1; i <= firstTail; ++i) v += col[size_t(3 * i + c)];
      s[c] = v + edgeRepeats * col[size_t(3 * (w - 1) + c)];
    }
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) out[3 * x + c] = uint8_t(div(s[c]));
      if (x + 1 == w) break;
      const size_t in = size_t(3 * std::min<int64_t>(x + 1 + rx, w - 1));
      const size_t gone = size_t(3 * std::max<int64_t>(x - rx, 0));
      for (int c = 0; c < 3; ++c) s[c] = s[c] + col[in + size_t(c)] - col[gone + size_t(c)];
    }
    if (y + 1 == e) break;
    // Slide the window down: drop row y - ry, add row y + 1 + ry (clamped).
    const uint8_t* dropped = slot(ClampIndex(y - ry, h));
    for (size_t i = 0; i < rowBytes; ++i) col[i] -= T(dropped[i]);
    const int added = ClampIndex(y + 1 + ry, h);
    if (added > last) load(last = added);
    const uint8_t* a = slot(added);
    for (size_t i = 0; i < rowBytes; ++i) col[i] += T(a[i]);
  }
}

template <class T, class Div>
void BoxBlurRun(TBitmap& Bitmap, const TRect& Rect, int64_t rx, int64_t ry, const Div& div) {
  const TBandedRows rows(Bitmap, Rect, ry);
  const int bands = rows.Bands(), h = rows.Height();
  // Every band's ring of saved rows in one buffer (huge pages when large,
  // as they are at large radii).
  const size_t ringBytes = size_t(std::min<int64_t>(2 * ry + 1, h)) * rows.RowBytes();
  const TScratchBytes rings(ringBytes * size_t(bands));
  ParallelRows(
      0, bands, 1,
      [&](int i0, int i1) {
        for (int i = i0; i < i1; ++i) BoxBlurBand<T>(rows, i, rx, ry, div, rings.data() + ringBytes * size_t(i));
      },
      [&](int done) { return FilterProgressStep(1, int(int64_t(h) * done / bands)); });
}

// ---------------------------------------------------------------------------
// Gaussian blur.
//
// Rows are blurred first (bands of rows in parallel), then columns (strips of
// columns in parallel, each keeping the unchanged rows its taps still need).
//
// Every product of a single-precision weight and a byte is exact in double,
// and so is every partial sum when the weights' finest bit is coarse enough
// that 255 times their total stays below 2^53 of it (KernelSumsAreExact):
// then every order of the additions gives the same double, bit for bit. For
// such kernels (all that BuildGaussianKernel makes in practice) the taps at
// -j and +j, which have the same weight, are added as one pair before their
// multiplication, which halves the multiplications. A kernel that fails the
// test is summed in kernel order from 0, exactly as written.

// Each tap loop is one body, compiled three times: for AVX-512 (32 registers
// of 8 doubles), AVX2 (16 of 4) and the baseline x86-64 (16 of 2), with as
// many accumulators as stay in registers beside the weight and the loads.
// Every form runs the same IEEE operations in the same order per output
// value (the build forbids fused multiply-adds), only more at a time, so
// the bytes are the same on every processor. The form is picked once, by
// ActiveInstructionSet. On every set the exact kernels take the integer
// loops further down instead, which give the same doubles (see the table
// of forms for the figures).
template <int L>
struct TLanes;
template <>
struct TLanes<2> {
  typedef double V __attribute__((vector_size(16)));
  typedef double U __attribute__((vector_size(16), aligned(8), may_alias));
};
template <>
struct TLanes<4> {
  typedef double V __attribute__((vector_size(32)));
  typedef double U __attribute__((vector_size(32), aligned(8), may_alias));
};
template <>
struct TLanes<8> {
  typedef double V __attribute__((vector_size(64)));
  typedef double U __attribute__((vector_size(64), aligned(8), may_alias));
};

#define BRW_ALWAYS_INLINE inline __attribute__((always_inline))
// Lambdas take neither the target nor the inlining of their function.
#define BRW_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#define BRW_AVX2_LAMBDA __attribute__((always_inline, target("avx2")))
#define BRW_AVX512 __attribute__((target("avx512f")))
#define BRW_AVX2 __attribute__((target("avx2")))

// Out[i] = sum over t of W[t] x Taps[t][i], t ascending from 0, for i < N.
template <int L, int A>
BRW_ALWAYS_INLINE void WeightedSumBody(const double* W, const double* const* Taps, int TapCount,
                                       size_t N, double* Out) {
  typedef typename TLanes<L>::V V;
  typedef typename TLanes<L>::U U;
  constexpr size_t block = size_t(L) * A;
  size_t i = 0;
  for (; i + block <= N; i += block) {
    V a[A] = {};
    for (int t = 0; t < TapCount; ++t) {
      V w;
      #pragma GCC unroll 8
      for (int l = 0; l < L; ++l) w[l] = W[t];
      const U* v = reinterpret_cast<const U*>(Taps[t] + i);
      #pragma GCC unroll 8
      for (int k = 0; k < A; ++k) a[k] += w * v[k];
    }
    #pragma GCC unroll 8
    for (int k = 0; k < A; ++k) std::memcpy(Out + i + size_t(k) * L, &a[k], sizeof(V));
  }
  for (; i < N; ++i) {
    double acc = 0;
    for (int t = 0; t < TapCount; ++t) acc += W[t] * Taps[t][i];
    Out[i] = acc;
  }
}

// Out[i] = W[0] x Centre[i] + sum over j = 1..Size of W[j] x (Lo[j][i] +
// Hi[j][i]), for i < N: the symmetric form, valid for exact kernels only.
// Centre and Out start at Offset already; the tap rows are offset here.
template <int L, int A>
BRW_ALWAYS_INLINE void PairedSumBody(const double* W, int Size, const double* Centre,
                                     const double* const* Lo, const double* const* Hi, size_t Offset,
                                     size_t N, double* Out) {
  typedef typename TLanes<L>::V V;
  typedef typename TLanes<L>::U U;
  constexpr size_t block = size_t(L) * A;
  size_t i = 0;
  for (; i + block <= N; i += block) {
    V w0;
    #pragma GCC unroll 8
    for (int l = 0; l < L; ++l) w0[l] = W[0];
    const U* c = reinterpret_cast<const U*>(Centre + i);
    V a[A];
    #pragma GCC unroll 8
    for (int k = 0; k < A; ++k) a[k] = w0 * c[k];
    for (int j = 1; j <= Size; ++j) {
      V w;
      #pragma GCC unroll 8
      for (int l = 0; l < L; ++l) w[l] = W[j];
      const U* lo = reinterpret_cast<const U*>(Lo[j] + Offset + i);
      const U* hi = reinterpret_cast<const U*>(Hi[j] + Offset + i);
      #pragma GCC unroll 8
      for (int k = 0; k < A; ++k) a[k] += w * (lo[k] + hi[k]);
    }
    #pragma GCC unroll 8
    for (int k = 0; k < A; ++k) std::memcpy(Out + i + size_t(k) * L, &a[k], sizeof(V));
  }
  for (; i < N; ++i) {
    double acc = W[0] * Centre[i];
    for (int j = 1; j <= Size; ++j) acc += W[j] * (Lo[j][Offset + i] + Hi[j][Offset + i]);
    Out[i] = acc;
  }
}

// D[i] = S[i * Step] for i < N (Step 1: a run of channels, 3: the first
// byte of every pixel).
BRW_ALWAYS_INLINE void BytesToDoublesBody(const uint8_t* S, int Step, size_t N, double* D) {
  if (Step == 1) {
    for (size_t i = 0; i < N; ++i) D[i] = S[i];
  } else {
    for (size_t i = 0; i < N; ++i) D[i] = S[3 * i];
  }
}

// Writes N sums of C channels to pixels (C = 1: the mask value to all three
// bytes, 255 above 250).
BRW_ALWAYS_INLINE void StoreSums3Body(const double* Sums, int N, double Slack, uint8_t* Dst) {
  for (int i = 0; i < 3 * N; ++i) Dst[i] = SumToByte(Sums[i] + Slack);
}
BRW_ALWAYS_INLINE void StoreSums1Body(const double* Sums, int N, double Slack, uint8_t* Dst) {
  for (int i = 0; i < N; ++i) {
    uint8_t v = SumToByte(Sums[i] + Slack);
    v = v > 250 ? 255 : v;
    Dst[3 * i] = Dst[3 * i + 1] = Dst[3 * i + 2] = v;
  }
}

// The three forms of every tap loop; the AVX-512 form of the conversions
// (the other two follow, written by hand).
#define BRW_GAUSS_TAP_FORMS(SUFFIX, TARGET, L, A)                                                   \
  TARGET void WeightedSum##SUFFIX(const double* W, const double* const* Taps, int TapCount,        \
                                  size_t N, double* Out) {                                         \
    WeightedSumBody<L, A>(W, Taps, TapCount, N, Out);                                              \
  }                                                                                                \
  TARGET void PairedSum##SUFFIX(const double* W, int Size, const double* Centre,                   \
                                const double* const* Lo, const double* const* Hi, size_t Offset,   \
                                size_t N, double* Out) {                                           \
    PairedSumBody<L, A>(W, Size, Centre, Lo, Hi, Offset, N, Out);                                  \
  }

BRW_GAUSS_TAP_FORMS(Avx512, BRW_AVX512, 8, 4)
BRW_GAUSS_TAP_FORMS(Avx2, BRW_AVX2, 4, 4)
BRW_GAUSS_TAP_FORMS(Baseline, , 2, 4)

BRW_AVX512 void BytesToDoublesAvx512(const uint8_t* S, int Step, size_t N, double* D) {
  BytesToDoublesBody(S, Step, N, D);
}
BRW_AVX512 void StoreSums3Avx512(const double* Sums, int N, double Slack, uint8_t* Dst) {
  StoreSums3Body(Sums, N, Slack, Dst);
}
BRW_AVX512 void StoreSums1Avx512(const double* Sums, int N, double Slack, uint8_t* Dst) {
  StoreSums1Body(Sums, N, Slack, Dst);
}

// The byte conversions of the AVX2 and baseline forms, written with the
// instructions themselves: GCC turns the plain loops into scalar code with
// branches on those sets (only the AVX-512 masks vectorise them), and they
// were half the time of a small-radius blur. Clamping with max and min and
// truncating gives what SumToByte gives, NaN included (max returns its
// second operand, 0, when the first is NaN).
BRW_AVX2 BRW_ALWAYS_INLINE __m128i SumsToBytesAvx2(const __m256d* S, __m256d Slack) {
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(255);
  __m128i q[4];
  for (int k = 0; k < 4; ++k) {
    __m256d s = _mm256_add_pd(S[k], Slack);
    s = _mm256_min_pd(_mm256_max_pd(s, zero), top);
    q[k] = _mm256_cvttpd_epi32(s);
  }
  return _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
}
BRW_AVX2 BRW_ALWAYS_INLINE __m128i SumsToBytesAvx2(const double* S, __m256d Slack) {
  const __m256d v[4] = {_mm256_loadu_pd(S), _mm256_loadu_pd(S + 4), _mm256_loadu_pd(S + 8),
                        _mm256_loadu_pd(S + 12)};
  return SumsToBytesAvx2(v, Slack);
}

// Two values in the low half of each of four results.
BRW_ALWAYS_INLINE void SumsToInts(const __m128d* S, __m128d Slack, __m128i* Q) {
  const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(255);
  for (int k = 0; k < 4; ++k) {
    __m128d s = _mm_add_pd(S[k], Slack);
    s = _mm_min_pd(_mm_max_pd(s, zero), top);
    Q[k] = _mm_cvttpd_epi32(s);
  }
}

inline __m128i SumsToBytesBaseline(const double* S, __m128d Slack) {
  __m128i q[8];
  for (int h = 0; h < 2; ++h) {
    const __m128d v[4] = {_mm_loadu_pd(S + 8 * h), _mm_loadu_pd(S + 8 * h + 2), _mm_loadu_pd(S + 8 * h + 4),
                          _mm_loadu_pd(S + 8 * h + 6)};
    SumsToInts(v, Slack, q + 4 * h);
  }
  const __m128i a = _mm_unpacklo_epi64(q[0], q[1]), b = _mm_unpacklo_epi64(q[2], q[3]);
  const __m128i c = _mm_unpacklo_epi64(q[4], q[5]), d = _mm_unpacklo_epi64(q[6], q[7]);
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

// Mask values above 250 become 255.
inline __m128i LiftAbove250(__m128i V) {
  return _mm_or_si128(V, _mm_cmpeq_epi8(_mm_max_epu8(V, _mm_set1_epi8(char(251))), V));
}

BRW_AVX2 void StoreSums3Avx2(const double* Sums, int N, double Slack, uint8_t* Dst) {
  const size_t n = size_t(N) * 3;
  const __m256d slack = _mm256_set1_pd(Slack);
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), SumsToBytesAvx2(Sums + i, slack));
  for (; i < n; ++i) Dst[i] = SumToByte(Sums[i] + Slack);
}

BRW_AVX2 void StoreSums1Avx2(const double* Sums, int N, double Slack, uint8_t* Dst) {
  const __m256d slack = _mm256_set1_pd(Slack);
  // Each of 16 values to three bytes: 48 bytes from three shuffles.
  const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int i = 0;
  for (; i + 16 <= N; i += 16) {
    const __m128i v = LiftAbove250(SumsToBytesAvx2(Sums + i, slack));
    __m128i* d = reinterpret_cast<__m128i*>(Dst + 3 * size_t(i));
    _mm_storeu_si128(d, _mm_shuffle_epi8(v, spread0));
    _mm_storeu_si128(d + 1, _mm_shuffle_epi8(v, spread1));
    _mm_storeu_si128(d + 2, _mm_shuffle_epi8(v, spread2));
  }
  StoreSums1Body(Sums + i, N - i, Slack, Dst + 3 * size_t(i));
}

void StoreSums3Baseline(const double* Sums, int N, double Slack, uint8_t* Dst) {
  const size_t n = size_t(N) * 3;
  const __m128d slack = _mm_set1_pd(Slack);
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + i), SumsToBytesBaseline(Sums + i, slack));
  for (; i < n; ++i) Dst[i] = SumToByte(Sums[i] + Slack);
}

void StoreSums1Baseline(const double* Sums, int N, double Slack, uint8_t* Dst) {
  const __m128d slack = _mm_set1_pd(Slack);
  int i = 0;
  alignas(16) uint8_t v[16];
  for (; i + 16 <= N; i += 16) {
    _mm_store_si128(reinterpret_cast<__m128i*>(v), LiftAbove250(SumsToBytesBaseline(Sums + i, slack)));
    uint8_t* d = Dst + 3 * size_t(i);
    for (int k = 0; k < 16; ++k) d[3 * k] = d[3 * k + 1] = d[3 * k + 2] = v[k];
  }
  StoreSums1Body(Sums + i, N - i, Slack, Dst + 3 * size_t(i));
}

BRW_AVX2 void BytesToDoublesAvx2(const uint8_t* S, int Step, size_t N, double* D) {
  size_t i = 0;
  if (Step == 1) {
    for (; i + 16 <= N; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + i));
      const __m256i lo = _mm256_cvtepu8_epi32(x), hi = _mm256_cvtepu8_epi32(_mm_srli_si128(x, 8));
      _mm256_storeu_pd(D + i, _mm256_cvtepi32_pd(_mm256_castsi256_si128(lo)));
      _mm256_storeu_pd(D + i + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(lo, 1)));
      _mm256_storeu_pd(D + i + 8, _mm256_cvtepi32_pd(_mm256_castsi256_si128(hi)));
      _mm256_storeu_pd(D + i + 12, _mm256_cvtepi32_pd(_mm256_extracti128_si256(hi, 1)));
    }
  } else {
    // The first byte of four pixels, zero-extended to 32 bits by a shuffle;
    // the second load starts 12 bytes on and reads up to byte 28.
    const __m128i pick = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    for (; 3 * i + 28 <= 3 * N; i += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 3 * i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 3 * i + 12));
      _mm256_storeu_pd(D + i, _mm256_cvtepi32_pd(_mm_shuffle_epi8(a, pick)));
      _mm256_storeu_pd(D + i + 4, _mm256_cvtepi32_pd(_mm_shuffle_epi8(b, pick)));
    }
  }
  BytesToDoublesBody(S + size_t(Step) * i, Step, N - i, D + i);
}

void BytesToDoublesBaseline(const uint8_t* S, int Step, size_t N, double* D) {
  size_t i = 0;
  if (Step == 1) {
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= N; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + i));
      const __m128i w[2] = {_mm_unpacklo_epi8(x, zero), _mm_unpackhi_epi8(x, zero)};
      for (int h = 0; h < 2; ++h) {
        const __m128i d[2] = {_mm_unpacklo_epi16(w[h], zero), _mm_unpackhi_epi16(w[h], zero)};
        for (int k = 0; k < 2; ++k) {
          double* o = D + i + 8 * size_t(h) + 4 * size_t(k);
          _mm_storeu_pd(o, _mm_cvtepi32_pd(d[k]));
          _mm_storeu_pd(o + 2, _mm_cvtepi32_pd(_mm_srli_si128(d[k], 8)));
        }
      }
    }
  }
  BytesToDoublesBody(S + size_t(Step) * i, Step, N - i, D + i);
}

// ---------------------------------------------------------------------------
// The paired sums in integers, on every set.
//
// For an exact kernel every weight is a whole multiple W[j] of the quantum
// q (the finest bit of any weight), and the exact sum is q times the
// integer Sum W[j] p[j], with p[0] the centre byte and p[j] the sum of the
// two bytes at -j and +j. Split into 15-bit parts, W = (W2 2^15 + W1) 2^15
// + W0, each part's integer sum fits 32 bits whenever TIntTaps::Fits says
// so; then ((s2 2^15 + s1) 2^15 + s0) q, each step exact in double, is the
// very double the sum in kernel order gives. The values are 16-bit and two taps at a time
// go through one multiply-and-add of 16-bit pairs into 32 bits: eight
// values to a 128-bit register instead of two doubles, sixteen to a 256-bit
// one instead of four.
// An allocator of 16-byte aligned blocks (operator new gives them on x86-64
// already; this says so).
template <class T>
struct TAligned16 {
  typedef T value_type;
  TAligned16() = default;
  template <class U>
  TAligned16(const TAligned16<U>&) noexcept {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(16))); }
  void deallocate(T* p, size_t) noexcept { ::operator delete(p, std::align_val_t(16)); }
  bool operator==(const TAligned16&) const noexcept { return true; }
};

struct TIntTaps {
  // Weights as integers, and their 15-bit parts (part c: bits 15c..15c+14)
  // for taps 2t and 2t + 1 (a tap beyond Size weighs 0) packed as the low
  // and high 16 bits of Pair[c][t]. Two parts take weights below 2^30,
  // three below 2^45. A kernel whose weights span too many binades for two
  // parts is rather cut in two groups of taps, each a whole number of pairs
  // with its own quantum and two parts (pairs from SplitPair on: the
  // second); the two exact group sums then add up exactly, and a pair
  // costs two multiply-adds, not three.
  static constexpr int kMaxParts = 3;
  int Size = 0, Parts = 0, Groups = 1, SplitPair = 0;
  double Quantum = 0;
  double GroupQuantum[2] = {};
  std::vector<int64_t> W;
  std::vector<int32_t> Pair[kMaxParts];
  // The same, each four times, for the baseline's 128-bit loads.
  std::vector<int32_t, TAligned16<int32_t>> Pair4[kMaxParts];
  bool Fits = false;

  TIntTaps(const std::vector<double>& Weights, int KernelSize) : Size(KernelSize) {
    double quantum = std::numeric_limits<double>::infinity();
    for (const double w : Weights)
      if (w > 0) {
        int e = 0;
        std::frexp(w, &e);
        quantum = std::min(quantum, std::ldexp(1.0, e - 24));
      }
    if (!std::isfinite(quantum)) return;
    Quantum = quantum;
    int64_t largest = 0;
    for (int j = 0; j <= Size; ++j) {
      const double n = Weights[size_t(j)] / quantum;  // exact: a power of two
      if (!(n >= 0) || n >= std::ldexp(1.0, 15 * kMaxParts) || n != std::floor(n)) return;
      W.push_back(int64_t(n));
      largest = std::max(largest, W.back());
    }
    Parts = largest < (int64_t(1) << 30) ? 2 : 3;
    // Each tap's integer in the units of its group (one group: W itself).
    std::vector<int64_t> units = W;
    GroupQuantum[0] = GroupQuantum[1] = quantum;
    if (Parts == 3)
      for (int split = 2; split <= Size; split += 2)
        if (SplitInto(Weights, split, units)) {
          Groups = 2;
          SplitPair = split / 2;
          Parts = 2;
          break;
        }
    // Each part's sum of products with the largest values stays below 2^31.
    for (int c = 0; c < Parts; ++c) {
      int64_t most = 0;
      for (int j = 0; j <= Size; ++j) most += Part(units[size_t(j)], c) * (j == 0 ? 255 : 510);
      if (most >= (int64_t(1) << 31)) return;
    }
    for (int c = 0; c < Parts; ++c)
      for (int t = 0; 2 * t <= Size; ++t) {
        const int64_t a = units[size_t(2 * t)], b = 2 * t + 1 <= Size ? units[size_t(2 * t + 1)] : 0;
        Pair[c].push_back(int32_t(uint32_t(Part(a, c)) | uint32_t(Part(b, c)) << 16));
        Pair4[c].insert(Pair4[c].end(), 4, Pair[c].back());
      }
    Fits = true;
  }

  // Taps below Split and from Split on as two groups, each with the finest
  // bit of its own weights as quantum, when every weight is then below 2^30
  // of it.
  bool SplitInto(const std::vector<double>& Weights, int Split, std::vector<int64_t>& Units) {
    double q[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (int j = 0; j <= Size; ++j)
      if (Weights[size_t(j)] > 0) {
        int e = 0;
        std::frexp(Weights[size_t(j)], &e);
        q[j >= Split] = std::min(q[j >= Split], std::ldexp(1.0, e - 24));
      }
    if (!std::isfinite(q[0]) || !std::isfinite(q[1])) return false;
    std::vector<int64_t> u;
    for (int j = 0; j <= Size; ++j) {
      const double n = Weights[size_t(j)] / q[j >= Split];
      if (n >= double(int64_t(1) << 30) || n != std::floor(n)) return false;
      u.push_back(int64_t(n));
    }
    Units = std::move(u);
    GroupQuantum[0] = q[0];
    GroupQuantum[1] = q[1];
    return true;
  }

  static int64_t Part(int64_t W, int C) noexcept { return (W >> (15 * C)) & 0x7FFF; }

  // The same sum for one value, in 64 bits.
  double One(const int16_t* Centre, const int16_t* const* Lo, const int16_t* const* Hi, size_t Offset,
             size_t I) const noexcept {
    int64_t s = W[0] * Centre[I];
    for (int j = 1; j <= Size; ++j) s += W[size_t(j)] * (Lo[j][Offset + I] + Hi[j][Offset + I]);
    return double(s) * Quantum;
  }
};

BRW_AVX2 BRW_ALWAYS_INLINE __m256i LoadI16Avx2(const int16_t* P) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
}

// Four sums of parts (... s2 2^15 + s1) 2^15 + s0, times the quantum.
template <int Parts>
BRW_AVX2 BRW_ALWAYS_INLINE __m256d IntSumsAvx2(const __m128i* S, __m256d Quantum) {
  const __m256d scale = _mm256_set1_pd(32768);
  __m256d v = _mm256_cvtepi32_pd(S[Parts - 1]);
  for (int c = Parts - 2; c >= 0; --c) v = _mm256_add_pd(_mm256_mul_pd(v, scale), _mm256_cvtepi32_pd(S[c]));
  return _mm256_mul_pd(v, Quantum);
}

// The sums go straight to the bytes, as StoreSums would store them: C = 3,
// value i to Dst[i]; C = 1, to the three bytes of pixel i.
template <int C>
BRW_ALWAYS_INLINE void StoreOneSum(double Sum, double Slack, uint8_t* Dst, size_t I) {
  uint8_t v = SumToByte(Sum + Slack);
  if constexpr (C == 3) {
    Dst[I] = v;
  } else {
    v = v > 250 ? 255 : v;
    Dst[3 * I] = Dst[3 * I + 1] = Dst[3 * I + 2] = v;
  }
}

template <int C>
BRW_AVX2 BRW_ALWAYS_INLINE void Store16Avx2(__m128i V, uint8_t* Dst) {
  if constexpr (C == 3) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst), V);
  } else {
    const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    V = LiftAbove250(V);
    __m128i* d = reinterpret_cast<__m128i*>(Dst);
    _mm_storeu_si128(d, _mm_shuffle_epi8(V, spread0));
    _mm_storeu_si128(d + 1, _mm_shuffle_epi8(V, spread1));
    _mm_storeu_si128(d + 2, _mm_shuffle_epi8(V, spread2));
  }
}

// Sixteen values a block; the unpacking works within 128-bit halves, so the
// first accumulators hold values 0-3 and 8-11, the second 4-7 and 12-15.
// G groups of taps, each with Parts parts.
template <int C, int G, int Parts>
BRW_AVX2 BRW_ALWAYS_INLINE void PairedSumI16Avx2Body(const TIntTaps& K, const int16_t* Centre,
                                                     const int16_t* const* Lo, const int16_t* const* Hi,
                                                     size_t Offset, size_t N, double Slack, uint8_t* Dst) {
  const int size = K.Size, fullPairs = (size + 1) / 2, split = G == 2 ? K.SplitPair : fullPairs;
  const __m256d slack = _mm256_set1_pd(Slack);
  __m256d quantum[G];
  for (int g = 0; g < G; ++g) quantum[g] = _mm256_set1_pd(K.GroupQuantum[g]);
  size_t i = 0;
  for (; i + 16 <= N; i += 16) {
    __m256i s0[G][Parts], s1[G][Parts];
    #pragma GCC unroll 2
    for (int g = 0; g < G; ++g)
      #pragma GCC unroll 3
      for (int c = 0; c < Parts; ++c) s0[g][c] = s1[g][c] = _mm256_setzero_si256();
    const size_t at = Offset + i;
    auto pairOf = [&](int j) BRW_AVX2_LAMBDA { return _mm256_add_epi16(LoadI16Avx2(Lo[j] + at), LoadI16Avx2(Hi[j] + at)); };
    auto add = [&](__m256i pa, __m256i pb, int t, __m256i* a0, __m256i* a1) BRW_AVX2_LAMBDA {
      const __m256i a = _mm256_unpacklo_epi16(pa, pb), b = _mm256_unpackhi_epi16(pa, pb);
      #pragma GCC unroll 3
      for (int c = 0; c < Parts; ++c) {
        const __m256i w = _mm256_set1_epi32(K.Pair[c][size_t(t)]);
        a0[c] = _mm256_add_epi32(a0[c], _mm256_madd_epi16(a, w));
        a1[c] = _mm256_add_epi32(a1[c], _mm256_madd_epi16(b, w));
      }
    };
    // Taps 0 and 1 (Size >= 1), the whole pairs of the first group and of
    // the second, then the last tap alone when Size is even.
    add(LoadI16Avx2(Centre + i), pairOf(1), 0, s0[0], s1[0]);
    int t = 1;
    for (; t < split; ++t) add(pairOf(2 * t), pairOf(2 * t + 1), t, s0[0], s1[0]);
    if constexpr (G == 2)
      for (; t < fullPairs; ++t) add(pairOf(2 * t), pairOf(2 * t + 1), t, s0[1], s1[1]);
    if (2 * t == size) add(pairOf(2 * t), _mm256_setzero_si256(), t, s0[G - 1], s1[G - 1]);
    __m256d v[4];
    #pragma GCC unroll 2
    for (int g = 0; g < G; ++g) {
      __m128i q[4][Parts];
      #pragma GCC unroll 3
      for (int c = 0; c < Parts; ++c) {
        q[0][c] = _mm256_castsi256_si128(s0[g][c]);
        q[1][c] = _mm256_castsi256_si128(s1[g][c]);
        q[2][c] = _mm256_extracti128_si256(s0[g][c], 1);
        q[3][c] = _mm256_extracti128_si256(s1[g][c], 1);
      }
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const __m256d sum = IntSumsAvx2<Parts>(q[k], quantum[g]);
        v[k] = g == 0 ? sum : _mm256_add_pd(v[k], sum);
      }
    }
    Store16Avx2<C>(SumsToBytesAvx2(v, slack), Dst + (C == 3 ? i : 3 * i));
  }
  for (; i < N; ++i) StoreOneSum<C>(K.One(Centre, Lo, Hi, Offset, i), Slack, Dst, i);
}

// Thirty-two values a block for two parts, as PairedSumI16Baseline16 (the
// 128-bit halves order the values as in PairedSumI16Avx2Body).
template <int C, int G>
BRW_AVX2 BRW_ALWAYS_INLINE void PairedSumI16Avx2x32(const TIntTaps& K, const int16_t* Centre,
                                                    const int16_t* const* Lo, const int16_t* const* Hi,
                                                    size_t Offset, size_t N, double Slack, uint8_t* Dst) {
  const int size = K.Size, fullPairs = (size + 1) / 2, split = G == 2 ? K.SplitPair : fullPairs;
  const __m256d slack = _mm256_set1_pd(Slack);
  size_t i = 0;
  for (; i + 32 <= N; i += 32) {
    const size_t at = Offset + i;
    __m256i s[4][2];
    auto pairOf = [&](int j, size_t d) BRW_AVX2_LAMBDA {
      return _mm256_add_epi16(LoadI16Avx2(Lo[j] + at + d), LoadI16Avx2(Hi[j] + at + d));
    };
    auto add = [&](__m256i pa0, __m256i pb0, __m256i pa1, __m256i pb1, int t) BRW_AVX2_LAMBDA {
      const __m256i x[4] = {_mm256_unpacklo_epi16(pa0, pb0), _mm256_unpackhi_epi16(pa0, pb0),
                            _mm256_unpacklo_epi16(pa1, pb1), _mm256_unpackhi_epi16(pa1, pb1)};
      #pragma GCC unroll 2
      for (int c = 0; c < 2; ++c) {
        const __m256i w = _mm256_set1_epi32(K.Pair[c][size_t(t)]);
        #pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) s[k][c] = _mm256_add_epi32(s[k][c], _mm256_madd_epi16(x[k], w));
      }
    };
    auto clear = [&]() BRW_AVX2_LAMBDA {
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) s[k][0] = s[k][1] = _mm256_setzero_si256();
    };
    // v[n]: the sums of values 4n .. 4n + 3.
    __m256d v[8];
    auto put = [&](int g, bool first) BRW_AVX2_LAMBDA {
      const __m256d quantum = _mm256_set1_pd(K.GroupQuantum[g]);
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k)
        #pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
          const __m128i q[2] = {half ? _mm256_extracti128_si256(s[k][0], 1) : _mm256_castsi256_si128(s[k][0]),
                                half ? _mm256_extracti128_si256(s[k][1], 1) : _mm256_castsi256_si128(s[k][1])};
          const __m256d sum = IntSumsAvx2<2>(q, quantum);
          const int n = (k / 2) * 4 + half * 2 + k % 2;
          v[n] = first ? sum : _mm256_add_pd(v[n], sum);
        }
    };
    const __m256i zero = _mm256_setzero_si256();
    clear();
    add(LoadI16Avx2(Centre + i), pairOf(1, 0), LoadI16Avx2(Centre + i + 16), pairOf(1, 16), 0);
    int t = 1;
    for (; t < split; ++t)
      add(pairOf(2 * t, 0), pairOf(2 * t + 1, 0), pairOf(2 * t, 16), pairOf(2 * t + 1, 16), t);
    if constexpr (G == 2) {
      put(0, true);
      clear();
      for (; t < fullPairs; ++t)
        add(pairOf(2 * t, 0), pairOf(2 * t + 1, 0), pairOf(2 * t, 16), pairOf(2 * t + 1, 16), t);
    }
    if (2 * t == size) add(pairOf(2 * t, 0), zero, pairOf(2 * t, 16), zero, t);
    put(G - 1, G == 1);
    for (int h = 0; h < 2; ++h) {
      const size_t o = i + 16 * size_t(h);
      Store16Avx2<C>(SumsToBytesAvx2(v + 4 * h, slack), Dst + (C == 3 ? o : 3 * o));
    }
  }
  PairedSumI16Avx2Body<C, G, 2>(K, Centre + i, Lo, Hi, Offset + i, N - i, Slack, Dst + (C == 3 ? i : 3 * i));
}

template <int C>
BRW_AVX2 void PairedSumI16Avx2(const TIntTaps& K, const int16_t* Centre, const int16_t* const* Lo,
                               const int16_t* const* Hi, size_t Offset, size_t N, double Slack, uint8_t* Dst) {
  if (K.Groups == 2)
    PairedSumI16Avx2x32<C, 2>(K, Centre, Lo, Hi, Offset, N, Slack, Dst);
  else if (K.Parts == 2)
    PairedSumI16Avx2x32<C, 1>(K, Centre, Lo, Hi, Offset, N, Slack, Dst);
  else
    PairedSumI16Avx2Body<C, 1, 3>(K, Centre, Lo, Hi, Offset, N, Slack, Dst);
}

inline __m128i LoadI16(const int16_t* P) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P)); }

template <int Parts>
BRW_ALWAYS_INLINE __m128d IntSums(__m128i const* S, __m128d Quantum) {
  const __m128d scale = _mm_set1_pd(32768);
  __m128d v = _mm_cvtepi32_pd(S[Parts - 1]);
  for (int c = Parts - 2; c >= 0; --c) v = _mm_add_pd(_mm_mul_pd(v, scale), _mm_cvtepi32_pd(S[c]));
  return _mm_mul_pd(v, Quantum);
}

// Eight values a block: the first accumulators hold values 0-3, the second
// 4-7.
template <int C, int G, int Parts>
BRW_ALWAYS_INLINE void PairedSumI16BaselineBody(const TIntTaps& K, const int16_t* Centre,
                                                const int16_t* const* Lo, const int16_t* const* Hi,
                                                size_t Offset, size_t N, double Slack, uint8_t* Dst) {
  const int size = K.Size, fullPairs = (size + 1) / 2, split = G == 2 ? K.SplitPair : fullPairs;
  const __m128d slack = _mm_set1_pd(Slack);
  __m128d quantum[G];
  for (int g = 0; g < G; ++g) quantum[g] = _mm_set1_pd(K.GroupQuantum[g]);
  size_t i = 0;
  for (; i + 8 <= N; i += 8) {
    __m128i s0[G][Parts], s1[G][Parts];
    #pragma GCC unroll 2
    for (int g = 0; g < G; ++g)
      #pragma GCC unroll 3
      for (int c = 0; c < Parts; ++c) s0[g][c] = s1[g][c] = _mm_setzero_si128();
    const size_t at = Offset + i;
    auto pairOf = [&](int j) BRW_ALWAYS_INLINE_LAMBDA { return _mm_add_epi16(LoadI16(Lo[j] + at), LoadI16(Hi[j] + at)); };
    auto add = [&](__m128i pa, __m128i pb, int t, __m128i* a0, __m128i* a1) BRW_ALWAYS_INLINE_LAMBDA {
      const __m128i a = _mm_unpacklo_epi16(pa, pb), b = _mm_unpackhi_epi16(pa, pb);
      #pragma GCC unroll 3
      for (int c = 0; c < Parts; ++c) {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(K.Pair4[c].data()) + t);
        a0[c] = _mm_add_epi32(a0[c], _mm_madd_epi16(a, w));
        a1[c] = _mm_add_epi32(a1[c], _mm_madd_epi16(b, w));
      }
    };
    add(LoadI16(Centre + i), pairOf(1), 0, s0[0], s1[0]);
    int t = 1;
    for (; t < split; ++t) add(pairOf(2 * t), pairOf(2 * t + 1), t, s0[0], s1[0]);
    if constexpr (G == 2)
      for (; t < fullPairs; ++t) add(pairOf(2 * t), pairOf(2 * t + 1), t, s0[1], s1[1]);
    if (2 * t == size) add(pairOf(2 * t), _mm_setzero_si128(), t, s0[G - 1], s1[G - 1]);
    __m128d v[4];
    #pragma GCC unroll 2
    for (int g = 0; g < G; ++g) {
      __m128i q[4][Parts];
      #pragma GCC unroll 3
      for (int c = 0; c < Parts; ++c) {
        q[0][c] = s0[g][c];
        q[1][c] = _mm_srli_si128(s0[g][c], 8);
        q[2][c] = s1[g][c];
        q[3][c] = _mm_srli_si128(s1[g][c], 8);
      }
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        const __m128d sum = IntSums<Parts>(q[k], quantum[g]);
        v[k] = g == 0 ? sum : _mm_add_pd(v[k], sum);
      }
    }
    __m128i n[4];
    SumsToInts(v, slack, n);
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(n[0], n[1]), _mm_unpacklo_epi64(n[2], n[3]));
    const __m128i bytes = _mm_packus_epi16(words, words);  // eight values, twice
    if constexpr (C == 3) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(Dst + i), bytes);
    } else {
      alignas(16) uint8_t b[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(b), LiftAbove250(bytes));
      uint8_t* d = Dst + 3 * i;
      for (int k = 0; k < 8; ++k) d[3 * k] = d[3 * k + 1] = d[3 * k + 2] = b[k];
    }
  }
  for (; i < N; ++i) StoreOneSum<C>(K.One(Centre, Lo, Hi, Offset, i), Slack, Dst, i);
}

// Sixteen values a block for two parts: the tap pointers and weights are
// loaded once for twice the values. The groups take turns in the same
// accumulators (the first group's sums are put in double before the
// second starts), which keeps them in the 16 registers.
template <int C, int G>
BRW_ALWAYS_INLINE void PairedSumI16Baseline16(const TIntTaps& K, const int16_t* Centre,
                                              const int16_t* const* Lo, const int16_t* const* Hi,
                                              size_t Offset, size_t N, double Slack, uint8_t* Dst) {
  const int size = K.Size, fullPairs = (size + 1) / 2, split = G == 2 ? K.SplitPair : fullPairs;
  const __m128d slack = _mm_set1_pd(Slack);
  size_t i = 0;
  for (; i + 16 <= N; i += 16) {
    const size_t at = Offset + i;
    __m128i s[4][2];  // [eight-value half and unpacked half][part]
    auto pairOf = [&](int j, size_t d) BRW_ALWAYS_INLINE_LAMBDA {
      return _mm_add_epi16(LoadI16(Lo[j] + at + d), LoadI16(Hi[j] + at + d));
    };
    auto add = [&](__m128i pa0, __m128i pb0, __m128i pa1, __m128i pb1, int t) BRW_ALWAYS_INLINE_LAMBDA {
      const __m128i x[4] = {_mm_unpacklo_epi16(pa0, pb0), _mm_unpackhi_epi16(pa0, pb0),
                            _mm_unpacklo_epi16(pa1, pb1), _mm_unpackhi_epi16(pa1, pb1)};
      #pragma GCC unroll 2
      for (int c = 0; c < 2; ++c) {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(K.Pair4[c].data()) + t);
        #pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) s[k][c] = _mm_add_epi32(s[k][c], _mm_madd_epi16(x[k], w));
      }
    };
    auto clear = [&]() BRW_ALWAYS_INLINE_LAMBDA {
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) s[k][0] = s[k][1] = _mm_setzero_si128();
    };
    // The sums of values 4k .. 4k + 3 (k = 0..3) as doubles, two at a time.
    __m128d v[8];
    auto put = [&](int g, bool first) BRW_ALWAYS_INLINE_LAMBDA {
      const __m128d quantum = _mm_set1_pd(K.GroupQuantum[g]);
      #pragma GCC unroll 4
      for (int k = 0; k < 4; ++k)
        #pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
          const __m128i q[2] = {half ? _mm_srli_si128(s[k][0], 8) : s[k][0],
                                half ? _mm_srli_si128(s[k][1], 8) : s[k][1]};
          const __m128d sum = IntSums<2>(q, quantum);
          v[2 * k + half] = first ? sum : _mm_add_pd(v[2 * k + half], sum);
        }
    };
    const __m128i zero = _mm_setzero_si128();
    clear();
    add(LoadI16(Centre + i), pairOf(1, 0), LoadI16(Centre + i + 8), pairOf(1, 8), 0);
    int t = 1;
    for (; t < split; ++t) add(pairOf(2 * t, 0), pairOf(2 * t + 1, 0), pairOf(2 * t, 8), pairOf(2 * t + 1, 8), t);
    if constexpr (G == 2) {
      put(0, true);
      clear();
      for (; t < fullPairs; ++t) add(pairOf(2 * t, 0), pairOf(2 * t + 1, 0), pairOf(2 * t, 8), pairOf(2 * t + 1, 8), t);
    }
    if (2 * t == size) add(pairOf(2 * t, 0), zero, pairOf(2 * t, 8), zero, t);
    put(G - 1, G == 1);
    for (int h = 0; h < 2; ++h) {
      __m128i n[4];
      SumsToInts(v + 4 * h, slack, n);
      const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(n[0], n[1]), _mm_unpacklo_epi64(n[2], n[3]));
      const __m128i bytes = _mm_packus_epi16(words, words);
      const size_t o = i + 8 * size_t(h);
      if constexpr (C == 3) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Dst + o), bytes);
      } else {
        alignas(16) uint8_t b[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(b), LiftAbove250(bytes));
        uint8_t* d = Dst + 3 * o;
        for (int k = 0; k < 8; ++k) d[3 * k] = d[3 * k + 1] = d[3 * k + 2] = b[k];
      }
    }
  }
  // The rest eight at a time, then one by one.
  PairedSumI16BaselineBody<C, G, 2>(K, Centre + i, Lo, Hi, Offset + i, N - i, Slack, Dst + (C == 3 ? i : 3 * i));
}

template <int C>
void PairedSumI16Baseline(const TIntTaps& K, const int16_t* Centre, const int16_t* const* Lo,
                          const int16_t* const* Hi, size_t Offset, size_t N, double Slack, uint8_t* Dst) {
  if (K.Groups == 2)
    PairedSumI16Baseline16<C, 2>(K, Centre, Lo, Hi, Offset, N, Slack, Dst);
  else if (K.Parts == 2)
    PairedSumI16Baseline16<C, 1>(K, Centre, Lo, Hi, Offset, N, Slack, Dst);
  else
    PairedSumI16BaselineBody<C, 1, 3>(K, Centre, Lo, Hi, Offset, N, Slack, Dst);
}

// Bytes to 16-bit values, as BytesToDoubles.
BRW_AVX2 void BytesToI16Avx2(const uint8_t* S, int Step, size_t N, int16_t* D) {
  size_t i = 0;
  if (Step == 1) {
    for (; i + 16 <= N; i += 16)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(D + i),
                          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S + i))));
  } else {
    const __m128i pick = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1, -1, -1, -1, -1);
    const __m128i pick2 = _mm_setr_epi8(2, -1, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    // Eight values from 24 bytes: six from the first 16, two from the next.
    for (; 3 * i + 32 <= 3 * N; i += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 3 * i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 3 * i + 16));
      const __m128i v = _mm_or_si128(_mm_shuffle_epi8(a, pick), _mm_slli_si128(_mm_shuffle_epi8(b, pick2), 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(D + i), v);
    }
  }
  for (; i < N; ++i) D[i] = S[size_t(Step) * i];
}

void BytesToI16Baseline(const uint8_t* S, int Step, size_t N, int16_t* D) {
  size_t i = 0;
  if (Step == 1) {
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= N; i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(D + i), _mm_unpacklo_epi8(x, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(D + i + 8), _mm_unpackhi_epi8(x, zero));
    }
  }
  for (; i < N; ++i) D[i] = S[size_t(Step) * i];
}

// The table of the active forms, one entry per set, each the fastest form
// measured on it. 6000 x 4000, BM_GaussianBlur at radii 2 / 10 / 30 and
// BM_GaussianBlurMask5 on one core of a 16-core AMD EPYC with AVX-512
// (processor time of the one thread, medians of 3, load 31 to 41):
//   integer loops, AVX2 form                   218 / 552 / 1349 / 158 ms
//   the same compiled with AVX-512 encodings   211 / 530 / 1352 / 156 ms
//   double loops, AVX-512 form                 675 / 1572 / 4525 / 379 ms
//   integer loops, baseline form               341 / 1019 / 2271 / 319 ms
// The double rings and accumulators take four times the memory of the
// 16-bit ones and are 2.4 to 3.3 times slower, so AVX-512 takes the
// integer loops too: their AVX2 form itself, since the AVX-512 encodings
// of it were within the noise of it (on all 16 cores at load 20, 77-95 /
// 186-200 / 395-402 / 80-88 ms against 84-90 / 183-193 / 392-411 / 76-85
// ms). No 512-bit form: this processor (family 25) runs 512-bit integer
// work as two 256-bit halves. The double forms serve only kernels that are not exact.
struct TGaussLoops {
  decltype(&WeightedSumBaseline) WeightedSum;
  decltype(&PairedSumBaseline) PairedSum;
  decltype(&BytesToDoublesBaseline) BytesToDoubles;
  decltype(&StoreSums3Baseline) StoreSums3;
  decltype(&StoreSums1Baseline) StoreSums1;
  // The integer forms, which every exact kernel takes.
  decltype(&PairedSumI16Baseline<3>) PairedSumI16Colour, PairedSumI16Mask;
  decltype(&BytesToI16Baseline) BytesToI16;
};

const TGaussLoops& GaussLoops() noexcept {
  static const TGaussLoops loops = PickForInstructionSet(
      TGaussLoops{WeightedSumBaseline, PairedSumBaseline, BytesToDoublesBaseline, StoreSums3Baseline,
                  StoreSums1Baseline, PairedSumI16Baseline<3>, PairedSumI16Baseline<1>, BytesToI16Baseline},
      TGaussLoops{WeightedSumAvx2, PairedSumAvx2, BytesToDoublesAvx2, StoreSums3Avx2, StoreSums1Avx2,
                  PairedSumI16Avx2<3>, PairedSumI16Avx2<1>, BytesToI16Avx2},
      TGaussLoops{WeightedSumAvx512, PairedSumAvx512, BytesToDoublesAvx512, StoreSums3Avx512,
                  StoreSums1Avx512, PairedSumI16Avx2<3>, PairedSumI16Avx2<1>, BytesToI16Avx2});
  return loops;
}

void WeightedSum(const double* W, const double* const* Taps, int TapCount, size_t N, double* Out) {
  GaussLoops().WeightedSum(W, Taps, TapCount, N, Out);
}
void PairedSum(const double* W, int Size, const double* Centre, const double* const* Lo,
               const double* const* Hi, size_t Offset, size_t N, double* Out) {
  GaussLoops().PairedSum(W, Size, Centre, Lo, Hi, Offset, N, Out);
}
void BytesToValues(const uint8_t* S, int Step, size_t N, double* D) {
  GaussLoops().BytesToDoubles(S, Step, N, D);
}
void BytesToValues(const uint8_t* S, int Step, size_t N, int16_t* D) {
  GaussLoops().BytesToI16(S, Step, N, D);
}

template <int C>
void StoreSums(const double* Sums, int N, double Slack, uint8_t* Dst) {
  if constexpr (C == 3)
    GaussLoops().StoreSums3(Sums, N, Slack, Dst);
  else
    GaussLoops().StoreSums1(Sums, N, Slack, Dst);
}

}  // namespace

bool blur_detail::KernelSumsAreExact(const TGaussianKernel& K) noexcept {
  // The finest bit of any weight: a float w in [2^(e-1), 2^e) is a multiple
  // of 2^(e-24).
  double quantum = std::numeric_limits<double>::infinity(), total = 0;
  for (int b = -K.Size; b <= K.Size; ++b) {
    const float w = K[b];
    if (!(w >= 0) || !std::isfinite(w)) return false;
    if (w != K[-b]) return false;  // the pairs need equal weights
    if (w == 0) continue;
    int e = 0;
    std::frexp(double(w), &e);
    quantum = std::min(quantum, std::ldexp(1.0, e - 24));
    total += w;
  }
  // Sums of products with bytes are multiples of the quantum below 256 total.
  return std::isfinite(quantum) && 256 * total < std::ldexp(quantum, 53);
}

namespace {

// The kernel as the tap loops take it: every tap -Size..Size in kernel order,
// or, for an exact kernel, the weights of taps 0..Size, and on the sets with
// integer loops those weights as integers when their sums fit (Integer).
struct TTapPlan {
  explicit TTapPlan(const TGaussianKernel& K)
      : Size(K.Size), Paired(blur_detail::KernelSumsAreExact(K)) {
    if (Paired) {
      for (int j = 0; j <= Size; ++j) Weights.push_back(K[j]);
      if (GaussLoops().PairedSumI16Colour != nullptr) {
        Int = std::make_unique<TIntTaps>(Weights, Size);
        Integer = Int->Fits;
      }
    } else {
      for (int b = -Size; b <= Size; ++b) Weights.push_back(K[b]);
    }
  }
  int Size;
  bool Paired;
  bool Integer = false;
  std::vector<double> Weights;
  std::unique_ptr<TIntTaps> Int;
};

}  // namespace

int blur_detail::IntegerTapGroups(const TGaussianKernel& K) {
  if (!KernelSumsAreExact(K)) return 0;
  std::vector<double> weights;
  for (int j = 0; j <= K.Size; ++j) weights.push_back(K[j]);
  const TIntTaps taps(weights, K.Size);
  return !taps.Fits ? 0 : taps.Parts == 3 ? 1 : taps.Groups;
}

namespace {

void PairedTaps(const TTapPlan& P, const double* Centre, const double* const* Lo, const double* const* Hi,
                size_t Offset, size_t N, double* Out) {
  PairedSum(P.Weights.data(), P.Size, Centre, Lo, Hi, Offset, N, Out);
}
// The integer form stores its sums straight as bytes (see StoreOneSum).
template <int C>
void PairedTapsToBytes(const TTapPlan& P, const int16_t* Centre, const int16_t* const* Lo,
                       const int16_t* const* Hi, size_t Offset, size_t N, double Slack, uint8_t* Dst) {
  (C == 3 ? GaussLoops().PairedSumI16Colour : GaussLoops().PairedSumI16Mask)(*P.Int, Centre, Lo, Hi, Offset, N,
                                                                            Slack, Dst);
}

// Out[i] for i < N, output a's tap b (-Size..Size) read from Row(a - b).
template <class RowOf>
void SumTaps(const TTapPlan& P, RowOf&& Row, std::vector<const double*>& Lo, std::vector<const double*>& Hi,
             size_t N, double* Out) {
  const int size = P.Size;
  if (P.Paired) {
    for (int j = 1; j <= size; ++j) {
      Lo[size_t(j)] = Row(-j);
      Hi[size_t(j)] = Row(j);
    }
    PairedTaps(P, Row(0), Lo.data(), Hi.data(), 0, N, Out);
  } else {
    for (int t = 0; t < 2 * size + 1; ++t) Lo[size_t(t)] = Row(t - size);
    WeightedSum(P.Weights.data(), Lo.data(), 2 * size + 1, N, Out);
  }
}

template <int C, class T>
void GaussianRows(TBitmap& Bitmap, const TRect& Rect, int y0, int y1, const TTapPlan& P,
                  double Slack) {
  const int n = Rect.Width(), size = P.Size;
  constexpr bool integer = std::is_same_v<T, int16_t>;
  std::vector<T> in(size_t(n + 2 * size) * C);
  std::vector<double> out(integer ? 0 : size_t(n) * C);
  std::vector<const T*> lo(size_t(2 * size + 1)), hi(size_t(size + 1));
  // Output a takes tap b from pixel a - b: padded index a + Size - b.
  auto rowOf = [&](int d) { return in.data() + size_t(size + d) * C; };
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = Bitmap.ScanLine(y) + size_t(Rect.Left) * 3;
    BytesToValues(row, C == 3 ? 1 : 3, size_t(n) * C, in.data() + size_t(size) * C);
    for (int i = 1; i <= size; ++i)
      for (int c = 0; c < C; ++c) {
        in[size_t(size - i) * C + size_t(c)] = row[c];
        in[size_t(size + n - 1 + i) * C + size_t(c)] = row[size_t(n - 1) * 3 + size_t(c)];
      }
    // Tap b of output a is padded element a + Size - b: rows shifted by -b.
    if constexpr (integer) {
      for (int j = 1; j <= size; ++j) {
        lo[size_t(j)] = rowOf(j);
        hi[size_t(j)] = rowOf(-j);
      }
      PairedTapsToBytes<C>(P, rowOf(0), lo.data(), hi.data(), 0, size_t(n) * C, Slack, row);
    } else {
      SumTaps(P, [&](int b) { return rowOf(-b); }, lo, hi, size_t(n) * C, out.data());
      StoreSums<C>(out.data(), n, Slack, row);
    }
  }
}

// Output rows are taken a group at a time, and each group 32 values across
// at a time: the group's taps then stay in the first-level cache for all
// its rows instead of streaming the whole ring through for every row. For
// kernels summed in kernel order the rows go one by one, each whole.
constexpr int kColumnGroupRows = 8;
constexpr size_t kColumnBlock = 32;

template <int C, class T>
void GaussianColumns(TBitmap& Bitmap, const TRect& Rect, int x0, int x1, const TTapPlan& P,
                     double Slack) {
  const int h = Rect.Height(), size = P.Size, n = x1 - x0;
  const size_t m = size_t(n) * C;
  const int group = P.Paired ? kColumnGroupRows : 1;
  const int ringRows = std::min(2 * size + group, h);
  constexpr bool integer = std::is_same_v<T, int16_t>;
  std::vector<T> ring(size_t(ringRows) * m);
  std::vector<double> acc(integer ? 0 : size_t(group) * m);
  // Per row of the group: the centre and the taps below and above (or, in
  // kernel order, every tap in Lo).
  std::vector<std::vector<const T*>> lo(size_t(group), std::vector<const T*>(size_t(2 * size + 1)));
  std::vector<std::vector<const T*>> hi(size_t(group), std::vector<const T*>(size_t(size + 1)));
  std::vector<const T*> centre(static_cast<size_t>(group));
  auto row = [&](int P) { return Bitmap.ScanLine(Rect.Top + P) + size_t(Rect.Left + x0) * 3; };
  auto slot = [&](int P) { return ring.data() + size_t(P % ringRows) * m; };
  int loaded = -1;
  for (int a0 = 0; a0 < h; a0 += group) {
    const int rows = std::min(group, h - a0);
    // Rows are copied before they are written: the group's rows themselves
    // after the last row their taps reach.
    for (const int upTo = std::min(a0 + rows - 1 + size, h - 1); loaded < upTo;) {
      ++loaded;
      BytesToValues(row(loaded), C == 3 ? 1 : 3, m, slot(loaded));
    }
    if constexpr (!integer) {
      if (!P.Paired) {
        SumTaps(P, [&](int b) { return slot(ClampIndex(a0 - b, h)); }, lo[0], hi[0], m, acc.data());
        StoreSums<C>(acc.data(), n, Slack, row(a0));
        continue;
      }
    }
    for (int r = 0; r < rows; ++r) {
      const int a = a0 + r;
      centre[size_t(r)] = slot(a);
      for (int j = 1; j <= size; ++j) {
        lo[size_t(r)][size_t(j)] = slot(ClampIndex(a + j, h));
        hi[size_t(r)][size_t(j)] = slot(ClampIndex(a - j, h));
      }
    }
    for (size_t i = 0; i < m; i += kColumnBlock) {
      const size_t count = std::min(kColumnBlock, m - i);
      for (int r = 0; r < rows; ++r) {
        if constexpr (integer)
          PairedTapsToBytes<C>(P, centre[size_t(r)] + i, lo[size_t(r)].data(), hi[size_t(r)].data(), i, count,
                               Slack, row(a0 + r) + (C == 3 ? i : 3 * i));
        else
          PairedTaps(P, centre[size_t(r)] + i, lo[size_t(r)].data(), hi[size_t(r)].data(), i, count,
                     acc.data() + size_t(r) * m + i);
      }
    }
    if constexpr (!integer)
      for (int r = 0; r < rows; ++r) StoreSums<C>(acc.data() + size_t(r) * m, n, Slack, row(a0 + r));
  }
}

template <int C>
void GaussianBlurImpl(TBitmap* Bitmap, TRect Rect, double Radius) {
  if (Bitmap == nullptr || !(Radius >= 1) || !Is24(*Bitmap)) return;
  if (!ClipRectToGraphic(Rect, *Bitmap)) return;
  const int w = Rect.Width(), h = Rect.Height();
  TFilterProgressScope progress(w + h);
  if (!progress) return;
  TGaussianKernel scratch;
  const TGaussianKernel& k = GaussianKernelFor(Radius, scratch);
  const double slack = GaussianSumSlack(k);
  const TTapPlan plan(k);

  const bool rowsDone = ParallelRows(
      Rect.Top, Rect.Bottom, 8,
      [&](int y0, int y1) {
        if (plan.Integer)
          GaussianRows<C, int16_t>(*Bitmap, Rect, y0, y1, plan, slack);
        else
          GaussianRows<C, double>(*Bitmap, Rect, y0, y1, plan, slack);
      },
      [&](int done) { return progress.Step(done); });
  if (!rowsDone) return;

  // Strips narrow enough that their ring of rows stays in the core's cache,
  // and enough of them to keep every thread busy.
  const int ringRows = std::min(2 * int(k.Size) + 1, h);
  const int64_t valueBytes = plan.Integer ? 2 : 8;
  const int byCache =
      int(std::clamp<int64_t>((int64_t(256) << 10) / (int64_t(ringRows) * C * valueBytes), 16, 1024));
  // Inside a band of the pool (the feathered edge's tiles) the strips run
  // in turn on this thread: as few and as wide as the cache allows, since
  // each sets up its own ring.
  const int threads = TThreadPool::InParallelRegion() ? 1 : TThreadPool::Shared().ThreadCount();
  // Two strips per thread: narrower strips cost more in ring set-up and
  // tap pointers than they gain in balance (16 threads, radii 2 / 10 / 30
  // at load 23: 8 strips a thread 74-82 / 175-182 / 350-397 ms, 4 of them
  // 65-74 / 130-145 / 266-284 ms, 2 of them 49-59 / 98-118 / 146-257 ms).
  const int byThreads = threads == 1 ? w : std::max(16, (w + 2 * threads - 1) / (2 * threads));
  const int stripWidth = std::min(byCache, byThreads);
  const int strips = (w + stripWidth - 1) / stripWidth;
  ParallelRows(
      0, strips, 1,
      [&](int s0, int s1) {
        for (int s = s0; s < s1; ++s)
          if (plan.Integer)
            GaussianColumns<C, int16_t>(*Bitmap, Rect, s * stripWidth, std::min(w, (s + 1) * stripWidth), plan,
                                        slack);
          else
            GaussianColumns<C, double>(*Bitmap, Rect, s * stripWidth, std::min(w, (s + 1) * stripWidth), plan,
                                       slack);
      },
      [&](int done) { return progress.Step(h + std::min(w, done * stripWidth)); });
}

// ---------------------------------------------------------------------------
// Zoom, spin and motion blurs.

struct TSums {
  uint64_t B = 0, G = 0, R = 0, N = 0;
  void Add(const TPixel24& p) noexcept {
    B += p.B;
    G += p.G;
    R += p.R;
    ++N;
  }
  // Sums div count; nothing when no point was taken.
  void StoreTo(TPixel24& p) const noexcept {
    if (N != 0) p = {uint8_t(B / N), uint8_t(G / N), uint8_t(R / N)};
  }
};

// The rectangle as bounds of rounded sample points.
struct TPointBounds {
  explicit TPointBounds(const TRect& r) : L(r.Left), T(r.Top), R(r.Right), B(r.Bottom) {}
  // X, Y already rounded.
  bool Contains(double X, double Y) const noexcept { return X >= L && X < R && Y >= T && Y < B; }
  double L, T, R, B;
};

using scan_detail::NearestEven;

}  // namespace

// ---------------------------------------------------------------------------

void BuildGaussianKernel(TGaussianKernel& Kernel, double Radius, double MaxValue,
                         double Granularity) {
  for (int j = -100; j <= 100; ++j) {
    const double t = j / Radius;
    Kernel[j] = float(std::exp(-(t * t) / 2));
  }
  double sum = 0;
  for (int j = -100; j <= 100; ++j) sum += Kernel[j];
  for (int j = -100; j <= 100; ++j) Kernel[j] = float(Kernel[j] / sum);
  const double limit = Granularity / (2 * MaxValue);
  double tail = 0;
  int j = 100;
  while (tail < limit && j > 1) {
    tail += 2 * double(Kernel[j]);
    --j;
  }
  Kernel.Size = uint8_t(j);
  double kept = 0;
  for (int b = -j; b <= j; ++b) kept += Kernel[b];
  for (int b = -j; b <= j; ++b) Kernel[b] = float(Kernel[b] / kept);
}

const TGaussianKernel& GaussianKernelFor(double Radius, TGaussianKernel& Scratch) {
  // Built once, on first use, and never changed.
  static const std::array<TGaussianKernel, 4> prebuilt = [] {
    std::array<TGaussianKernel, 4> k;
    const double radii[4] = {1, 2, 3, 6};
    for (int i = 0; i < 4; ++i) BuildGaussianKernel(k[size_t(i)], radii[i], 255, 1);
    return k;
  }();
  if (Radius == 1) return prebuilt[0];
  if (Radius == 2) return prebuilt[1];
  if (Radius == 3) return prebuilt[2];
  if (Radius == 6) return prebuilt[3];
  BuildGaussianKernel(Scratch, Radius, 255, 1);
  return Scratch;
}

uint8_t ClampSumToByte(double Sum) noexcept { return SumToByte(Sum); }

double GaussianSumSlack(const TGaussianKernel& Kernel) noexcept {
  double sum = 0;
  for (int b = -Kernel.Size; b <= Kernel.Size; ++b) sum += Kernel[b];
  const double shortfall = 1 - sum;
  return (shortfall > 0 ? 255 * shortfall : 0) + 1e-9;
}

void BoxBlur(TBitmap* Bitmap, int RadiusX, int RadiusY, TRect Rect) {
  if (Bitmap == nullptr) return;
  const int64_t rx = std::max(RadiusX, 0), ry = std::max(RadiusY, 0);
  if (rx == 0 && ry == 0) return;
  if (!IntersectRect(Rect, Rect, GraphicRect(*Bitmap))) return;  // not normalised
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  if (Bitmap->PixelFormat() != TPixelFormat::pf24bit) Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  const uint64_t count = uint64_t(2 * rx + 1) * uint64_t(2 * ry + 1);
  const TUInt128 maxSum = TUInt128(count) * 255;
  if (count < (uint64_t(1) << 22))
    BoxBlurRun<uint32_t>(*Bitmap, Rect, rx, ry, TMagicDivider(count));
  else if (maxSum <= std::numeric_limits<uint64_t>::max())
    BoxBlurRun<uint64_t>(*Bitmap, Rect, rx, ry, TPlainDivider<uint64_t>(count));
  else
    BoxBlurRun<TUInt128>(*Bitmap, Rect, rx, ry, TPlainDivider<TUInt128>(count));
}

void Blur3x3(TBitmap* Bitmap, TRect Rect) { BoxBlur(Bitmap, 1, 1, Rect); }

void Blur3x3Repeat(TBitmap* Bitmap, int Count, TRect Rect) {
  for (int i = 0; i < Count; ++i) Blur3x3(Bitmap, Rect);
}

void RadialBlur(const TBitmap& Src, TBitmap& Dst, int Amount, TRect Rect) {
  if (Amount < 0 || !ClipSrcDst(Src, Dst, Rect)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  std::unique_ptr<TBitmap> copy;
  const TScanLinesManager src(StableSource(Src, Dst, copy), Rect);
  const int cx = Dst.Width() / 2, cy = Dst.Height() / 2;
  const TPointBounds bounds(Rect);
  ForEachRow(progress, Rect, 4, [&](int y) {
    TPixel24* out = reinterpret_cast<TPixel24*>(Dst.ScanLine(y));
    for (int x = Rect.Left; x < Rect.Right; ++x) {
      const int64_t r = blur_detail::IntDistanceFast(int64_t(x) - cx, int64_t(y) - cy);
      const double a = std::atan2(double(y - cy), double(x - cx));
      const double ca = std::cos(a), sa = std::sin(a);
      TSums sums;
      for (int64_t k = std::max<int64_t>(0, r - Amount); k <= r + Amount; ++k) {
        const double px = NearestEven(cx + double(k) * ca), py = NearestEven(cy + double(k) * sa);
        if (bounds.Contains(px, py)) sums.Add(src.ScanLine(int(py))[int(px)]);
      }
      sums.StoreTo(out[x]);
    }
  });
}

void CircularBlur(const TBitmap& Src, TBitmap& Dst, int Amount, TRect Rect) {
  if (Amount < 0 || !ClipSrcDst(Src, Dst, Rect)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  std::unique_ptr<TBitmap> copy;
  const TScanLinesManager src(StableSource(Src, Dst, copy), Rect);
  const int cx = Dst.Width() / 2, cy = Dst.Height() / 2;
  const TPointBounds bounds(Rect);
  // Pixel angles round to -180..180 degrees; the points' whole degrees come
  // from a table of the very values cos and sin give for them.
  constexpr int64_t kMaxTabled = int64_t(1) << 20;
  const int64_t offset = 180 + int64_t(Amount);
  std::vector<double> cosT, sinT;
  if (Amount <= kMaxTabled) {
    cosT.resize(size_t(2 * offset + 1));
    sinT.resize(size_t(2 * offset + 1));
    for (int64_t t = -offset; t <= offset; ++t) {
      const double rad = double(t) * std::numbers::pi / 180;
      cosT[size_t(t + offset)] = std::cos(rad);
      sinT[size_t(t + offset)] = std::sin(rad);
    }
  }
  ForEachRow(progress, Rect, 4, [&](int y) {
    TPixel24* out = reinterpret_cast<TPixel24*>(Dst.ScanLine(y));
    for (int x = Rect.Left; x < Rect.Right; ++x) {
      const double r = blur_detail::IntDistanceFast(int64_t(x) - cx, int64_t(y) - cy);
      const int64_t d = Round(std::atan2(double(y - cy), double(x - cx)) * 180 / std::numbers::pi);
      TSums sums;
      for (int64_t t = d - Amount; t <= d + Amount; ++t) {
        double c, s;
        if (!cosT.empty()) {
          c = cosT[size_t(t + offset)];
          s = sinT[size_t(t + offset)];
        } else {
          const double rad = double(t) * std::numbers::pi / 180;
          c = std::cos(rad);
          s = std::sin(rad);
        }
        const double px = NearestEven(cx + r * c), py = NearestEven(cy + r * s);
        if (bounds.Contains(px, py)) sums.Add(src.ScanLine(int(py))[int(px)]);
      }
      sums.StoreTo(out[x]);
    }
  });
}

void DirectionalBlur(const TBitmap& Src, TBitmap& Dst, int Length, TRect Rect, double Angle) {
  const double rad = -Angle * std::numbers::pi / 180;
  LineBlur(Src, Dst, Length, std::sin(rad), std::cos(rad), Rect);
}

void LineBlur(const TBitmap& Src, TBitmap& Dst, int Length, double StepX, double StepY,
              TRect Rect) {
  if (Length < 1 || !ClipSrcDst(Src, Dst, Rect)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  std::unique_ptr<TBitmap> copy;
  const TScanLinesManager src(StableSource(Src, Dst, copy), Rect);
  const TPointBounds bounds(Rect);
  // The offsets are the same for every pixel: step them once.
  std::vector<double> ox(static_cast<size_t>(Length)), oy(ox.size());
  double dx = -StepX * Length / 2, dy = -StepY * Length / 2;
  for (size_t i = 0; i < ox.size(); ++i) {
    ox[i] = dx;
    oy[i] = dy;
    dx += StepX;
    dy += StepY;
  }
  ForEachRow(progress, Rect, 4, [&](int y) {
    TPixel24* out = reinterpret_cast<TPixel24*>(Dst.ScanLine(y));
    for (int x = Rect.Left; x < Rect.Right; ++x) {
      TSums sums;
      for (size_t i = 0; i < ox.size(); ++i) {
        const double px = NearestEven(x + ox[i]), py = NearestEven(y + oy[i]);
        if (bounds.Contains(px, py)) sums.Add(src.ScanLine(int(py))[int(px)]);
      }
      sums.StoreTo(out[x]);
    }
  });
}

void GaussianBlur(TBitmap* Bitmap, TRect Rect, double Radius) {
  GaussianBlurImpl<3>(Bitmap, Rect, Radius);
}

void GaussianBlurMask(TBitmap* Bitmap, TRect Rect, double Radius) {
  GaussianBlurImpl<1>(Bitmap, Rect, Radius);
}

int blur_detail::IntDistanceFast(int64_t DX, int64_t DY) noexcept {
  const uint64_t d = uint64_t(DX * DX) + uint64_t(DY * DY);
  uint64_t s = uint64_t(std::sqrt(double(d)));
  while (s * s > d) --s;
  while ((s + 1) * (s + 1) <= d) ++s;
  // Only one less than a square can leave the twelve steps swinging above
  // the floor root; everywhere else IntDistance gives the floor root.
  if (s * s + 2 * s == d) return IntDistanceFromSquare(d);
  return s > uint64_t(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(s);
}
