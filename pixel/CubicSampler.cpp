#include "pixel/CubicSampler.h"

#include <immintrin.h>

#include <cstdint>

#include "pixel/InstructionSet.h"

namespace {

using TRunLoop = void (*)(const TScanLinesManagerEx&, TInterpolationKind, const double*,
                          const double*, int, TPixel24*);

template <class Kernel>
void PlainRun(const TScanLinesManagerEx& M, const double* Xs, const double* Ys, int N,
              TPixel24* Out, Kernel k) noexcept {
  for (int i = 0; i < N; ++i) M.SampleCubic(Out[i], Xs[i], Ys[i], k);
}

void RunBaseline(const TScanLinesManagerEx& M, TInterpolationKind Kind, const double* Xs,
                 const double* Ys, int N, TPixel24* Out) {
  switch (Kind) {
    case ikBicubic: return PlainRun(M, Xs, Ys, N, Out, [](double t) { return BicubicKernel(t); });
    case ikMitchell: return PlainRun(M, Xs, Ys, N, Out, [](double t) { return MitchellKernel(t); });
    case ikLagrange: return PlainRun(M, Xs, Ys, N, Out, [](double t) { return LagrangeKernel(t); });
    default:
      for (int i = 0; i < N; ++i) M.SampleBilinear(Out[i], Xs[i], Ys[i]);
  }
}

// ---- AVX2 ------------------------------------------------------------------
// The four weights of one axis in one vector, each lane the kernel's own
// expression in its own order (both pieces computed, the lane's one kept),
// then the sixteen taps summed one after another as the plain sampler sums
// them, the three channels side by side in one vector. Every lane operation
// is the scalar one, so the sums are bit for bit the same.

#define BRW_AVX2 __attribute__((target("avx2")))
#define BRW_AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

struct TBicubicV {
  BRW_AVX2_INLINE static __m256d Eval(__m256d t) {
    const __m256d one = _mm256_set1_pd(1), two = _mm256_set1_pd(2);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d tm1 = _mm256_sub_pd(t, one), tm2 = _mm256_sub_pd(t, two);
    // (t t - t - 1)(t - 1)
    const __m256d near = _mm256_mul_pd(
        _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(t, t), t), one), tm1);
    // -(t - 1)(t - 2)(t - 2)
    const __m256d far = _mm256_mul_pd(_mm256_mul_pd(_mm256_xor_pd(tm1, sign), tm2), tm2);
    return _mm256_blendv_pd(far, near, _mm256_cmp_pd(t, one, _CMP_LT_OQ));
  }
};

struct TMitchellV {
  BRW_AVX2_INLINE static __m256d Eval(__m256d t) {
    const __m256d one = _mm256_set1_pd(1);
    const __m256d ttt7 = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(7), t), t), t);
    const __m256d tt2 = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2), t), t);
    // 7 t t t / 6 - 2 t t + 8 / 9
    const __m256d near = _mm256_add_pd(
        _mm256_sub_pd(_mm256_div_pd(ttt7, _mm256_set1_pd(6)), tt2), _mm256_set1_pd(8.0 / 9));
    // 2 t t - 10 t / 3 - 7 t t t / 18 + 16 / 9
    const __m256d far = _mm256_add_pd(
        _mm256_sub_pd(
            _mm256_sub_pd(tt2, _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(10), t), _mm256_set1_pd(3))),
            _mm256_div_pd(ttt7, _mm256_set1_pd(18))),
        _mm256_set1_pd(16.0 / 9));
    return _mm256_blendv_pd(far, near, _mm256_cmp_pd(t, one, _CMP_LT_OQ));
  }
};

struct TLagrangeV {
  BRW_AVX2_INLINE static __m256d Eval(__m256d t) {
    const __m256d one = _mm256_set1_pd(1), two = _mm256_set1_pd(2);
    const __m256d tm1 = _mm256_sub_pd(t, one), tm2 = _mm256_sub_pd(t, two);
    // (t - 2)(t + 1)(t - 1) / 2
    const __m256d near = _mm256_div_pd(
        _mm256_mul_pd(_mm256_mul_pd(tm2, _mm256_add_pd(t, one)), tm1), two);
    // -(t - 3)(t - 2)(t - 1) / 6
    const __m256d tm3 = _mm256_sub_pd(t, _mm256_set1_pd(3));
    const __m256d far = _mm256_div_pd(
        _mm256_mul_pd(_mm256_mul_pd(_mm256_xor_pd(tm3, _mm256_set1_pd(-0.0)), tm2), tm1),
        _mm256_set1_pd(6));
    return _mm256_blendv_pd(far, near, _mm256_cmp_pd(t, one, _CMP_LT_OQ));
  }
};

// The kernel at |V - (V0 - 1 + i)| for i = 0..3.
template <class K>
BRW_AVX2_INLINE __m256d AxisWeights(double V, int V0) {
  const __m128i taps = _mm_add_epi32(_mm_set1_epi32(V0), _mm_setr_epi32(-1, 0, 1, 2));
  const __m256d d = _mm256_sub_pd(_mm256_set1_pd(V), _mm256_cvtepi32_pd(taps));
  return K::Eval(_mm256_andnot_pd(_mm256_set1_pd(-0.0), d));
}

// One pixel's three bytes and the byte after them (WidenShifted: the byte
// before them dropped), widened to doubles.
BRW_AVX2_INLINE __m256d Widen(const uint8_t* P) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_loadu_si32(P)));
}
BRW_AVX2_INLINE __m256d WidenShifted(const uint8_t* P) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_si128(_mm_loadu_si32(P), 1)));
}

// Pixels whose sixteen taps all lie inside the rectangle, P at a time: the
// sums of different pixels are independent, so interleaving them keeps the
// adder busy while each pixel's own sum waits for its previous term.
template <class K, int P>
BRW_AVX2_INLINE void InteriorPixels(const TScanLinesManagerEx& M, const double* X,
                                    const double* Y, const int* X0, const int* Y0,
                                    TPixel24* Out) {
  alignas(32) double w[P][16];
  alignas(32) double ky[P][4];
  __m256d acc[P];
#pragma GCC unroll 4
  for (int q = 0; q < P; ++q) {
    const __m256d kx = AxisWeights<K>(X[q], X0[q]);
    _mm256_store_pd(ky[q], AxisWeights<K>(Y[q], Y0[q]));
  #pragma GCC unroll 4
    for (int j = 0; j < 4; ++j)
      _mm256_store_pd(w[q] + 4 * j, _mm256_mul_pd(kx, _mm256_set1_pd(ky[q][j])));
    acc[q] = _mm256_setzero_pd();
  }
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const uint8_t* p[P];
  #pragma GCC unroll 4
    for (int q = 0; q < P; ++q)
      p[q] = reinterpret_cast<const uint8_t*>(M.ScanLine(Y0[q] - 1 + j) + (X0[q] - 1));
  #pragma GCC unroll 4
    for (int i = 0; i < 3; ++i)
#pragma GCC unroll 4
      for (int q = 0; q < P; ++q)
        acc[q] = _mm256_add_pd(
            acc[q], _mm256_mul_pd(Widen(p[q] + 3 * i), _mm256_broadcast_sd(w[q] + 4 * j + i)));
    // The last pixel read from the row's last four bytes, never past them.
  #pragma GCC unroll 4
    for (int q = 0; q < P; ++q)
      acc[q] = _mm256_add_pd(
          acc[q], _mm256_mul_pd(WidenShifted(p[q] + 8), _mm256_broadcast_sd(w[q] + 4 * j + 3)));
  }
#pragma GCC unroll 4
  for (int q = 0; q < P; ++q) {
    alignas(32) double sums[4];
    _mm256_store_pd(sums, acc[q]);
    Out[q] = {RoundToByte(sums[0]), RoundToByte(sums[1]), RoundToByte(sums[2])};
  }
}

// A pixel with taps outside the rectangle: each tap by the manager's edge
// rule (background or nearest edge pixel), then the same sums.
template <class K>
BRW_AVX2_INLINE void EdgePixel(const TScanLinesManagerEx& M, double X, double Y, int X0, int Y0,
                               TPixel24& Out) {
  alignas(32) double ky[4];
  const __m256d kx = AxisWeights<K>(X, X0);
  _mm256_store_pd(ky, AxisWeights<K>(Y, Y0));
  __m256d acc = _mm256_setzero_pd();
  // Every tap off the rectangle, with a background: all sixteen are it.
  const bool allBack = (!M.EdgeClamp || M.IsEmpty()) &&
                       (X0 + 2 < M.Left() || X0 - 1 > M.Right() || Y0 + 2 < M.Top() ||
                        Y0 - 1 > M.Bottom());
  const uint8_t backBytes[4] = {M.BackColor.B, M.BackColor.G, M.BackColor.R, 0};
  const __m256d back = Widen(backBytes);
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    alignas(32) double w[4];
    _mm256_store_pd(w, _mm256_mul_pd(kx, _mm256_set1_pd(ky[j])));
    if (allBack) {
#pragma GCC unroll 4
      for (int i = 0; i < 4; ++i)
        acc = _mm256_add_pd(acc, _mm256_mul_pd(back, _mm256_broadcast_sd(w + i)));
      continue;
    }
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      const TPixel24 p = M.PixelAtOrEdge(X0 - 1 + i, Y0 - 1 + j);
      const uint8_t bytes[4] = {p.B, p.G, p.R, 0};
      acc = _mm256_add_pd(acc, _mm256_mul_pd(Widen(bytes), _mm256_broadcast_sd(w + i)));
    }
  }
  alignas(32) double sums[4];
  _mm256_store_pd(sums, acc);
  Out = {RoundToByte(sums[0]), RoundToByte(sums[1]), RoundToByte(sums[2])};
}

template <class K>
BRW_AVX2 void RunAvx2Kind(const TScanLinesManagerEx& M, const double* Xs, const double* Ys,
                          int N, TPixel24* Out) {
  const int left = M.Left(), right = M.Right(), top = M.Top(), bottom = M.Bottom();
  constexpr int kPair = 2;
  double x[kPair], y[kPair];
  int x0[kPair], y0[kPair], at[kPair];
  int held = 0;
  for (int n = 0; n < N; ++n) {
    const double X = scan_detail::ClampCoord(Xs[n]);
    const double Y = scan_detail::ClampCoord(Ys[n]);
    const int fx = scan_detail::FloorClamped(X), fy = scan_detail::FloorClamped(Y);
    if (!(fx - 1 >= left && fx + 2 <= right && fy - 1 >= top && fy + 2 <= bottom)) {
      EdgePixel<K>(M, X, Y, fx, fy, Out[n]);
      continue;
    }
    x[held] = X, y[held] = Y, x0[held] = fx, y0[held] = fy, at[held] = n;
    if (++held < kPair) continue;
    TPixel24 two[kPair];
    InteriorPixels<K, kPair>(M, x, y, x0, y0, two);
    for (int q = 0; q < kPair; ++q) Out[at[q]] = two[q];
    held = 0;
  }
  for (int q = 0; q < held; ++q) InteriorPixels<K, 1>(M, x + q, y + q, x0 + q, y0 + q, Out + at[q]);
}

BRW_AVX2 void RunAvx2(const TScanLinesManagerEx& M, TInterpolationKind Kind, const double* Xs,
                      const double* Ys, int N, TPixel24* Out) {
  switch (Kind) {
    case ikBicubic:
      return RunAvx2Kind<TBicubicV>(M, Xs, Ys, N, Out);
    case ikMitchell:
      return RunAvx2Kind<TMitchellV>(M, Xs, Ys, N, Out);
    case ikLagrange:
      return RunAvx2Kind<TLagrangeV>(M, Xs, Ys, N, Out);
    default:
      return RunBaseline(M, Kind, Xs, Ys, N, Out);
  }
}

}  // namespace

void SampleCubicRun(const TScanLinesManagerEx& M, TInterpolationKind Kind, const double* Xs,
                    const double* Ys, int N, TPixel24* Out) noexcept {
  static const TRunLoop loop = PickForInstructionSet<TRunLoop>(RunBaseline, RunAvx2, RunAvx2);
  if (N > 0) loop(M, Kind, Xs, Ys, N, Out);
}
