#include "pixel/CubicSampler.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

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

// One pixel's three bytes and the byte after them, widened to doubles.
BRW_AVX2_INLINE __m256d Widen(uint32_t Bytes) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(Bytes))));
}

template <class K, class Kernel>
BRW_AVX2 void RunAvx2Kind(const TScanLinesManagerEx& M, const double* Xs, const double* Ys,
                          int N, TPixel24* Out, Kernel k) {
  const int left = M.Left(), right = M.Right(), top = M.Top(), bottom = M.Bottom();
  alignas(32) double w[16];
  alignas(32) double sums[4];
  for (int n = 0; n < N; ++n) {
    const double X = scan_detail::ClampCoord(Xs[n]);
    const double Y = scan_detail::ClampCoord(Ys[n]);
    const int x0 = scan_detail::FloorClamped(X), y0 = scan_detail::FloorClamped(Y);
    if (!(x0 - 1 >= left && x0 + 2 <= right && y0 - 1 >= top && y0 + 2 <= bottom)) {
      // Taps outside the rectangle: the plain sampler's edge rules.
      M.SampleCubic(Out[n], X, Y, k);
      continue;
    }
    const __m256d kx = AxisWeights<K>(X, x0);
    alignas(32) double ky[4];
    _mm256_store_pd(ky, AxisWeights<K>(Y, y0));
    for (int j = 0; j < 4; ++j) _mm256_store_pd(w + 4 * j, _mm256_mul_pd(kx, _mm256_set1_pd(ky[j])));
    __m256d acc = _mm256_setzero_pd();
    for (int j = 0; j < 4; ++j) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(M.ScanLine(y0 - 1 + j) + (x0 - 1));
      uint32_t v0, v1, v2, v3;
      std::memcpy(&v0, p, 4);
      std::memcpy(&v1, p + 3, 4);
      std::memcpy(&v2, p + 6, 4);
      std::memcpy(&v3, p + 8, 4);  // the last pixel's bytes end the row's twelve
      v3 >>= 8;
      const double* wj = w + 4 * j;
      acc = _mm256_add_pd(acc, _mm256_mul_pd(Widen(v0), _mm256_broadcast_sd(wj + 0)));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(Widen(v1), _mm256_broadcast_sd(wj + 1)));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(Widen(v2), _mm256_broadcast_sd(wj + 2)));
      acc = _mm256_add_pd(acc, _mm256_mul_pd(Widen(v3), _mm256_broadcast_sd(wj + 3)));
    }
    _mm256_store_pd(sums, acc);
    Out[n] = {RoundToByte(sums[0]), RoundToByte(sums[1]), RoundToByte(sums[2])};
  }
}

BRW_AVX2 void RunAvx2(const TScanLinesManagerEx& M, TInterpolationKind Kind, const double* Xs,
                      const double* Ys, int N, TPixel24* Out) {
  switch (Kind) {
    case ikBicubic:
      return RunAvx2Kind<TBicubicV>(M, Xs, Ys, N, Out, [](double t) { return BicubicKernel(t); });
    case ikMitchell:
      return RunAvx2Kind<TMitchellV>(M, Xs, Ys, N, Out, [](double t) { return MitchellKernel(t); });
    case ikLagrange:
      return RunAvx2Kind<TLagrangeV>(M, Xs, Ys, N, Out, [](double t) { return LagrangeKernel(t); });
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
