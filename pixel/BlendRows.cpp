#include "pixel/BlendRows.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

#include "pixel/BlendModes.h"
#include "pixel/InstructionSet.h"

using namespace blend_detail;

// The vector helpers are always inlined, so no vector crosses a call and the
// note about the ABI of 256-bit arguments without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

#define BRW_ALWAYS_INLINE inline __attribute__((always_inline))

// The channel modes, the mixes and the weight rows have a loop for each
// instruction set: SSE2 on the baseline (128-bit registers), AVX2 on 256
// bits, with the same arithmetic, so every lane computes exactly what the
// scalar formula does. The hue modes have one 128-bit loop, compiled for
// both. The AVX2 weight rows are written on GCC vector types whose
// operators keep C's integer semantics.
typedef uint8_t VB __attribute__((vector_size(16)));
typedef uint16_t VW __attribute__((vector_size(32)));

BRW_ALWAYS_INLINE VB Load16(const uint8_t* p) {
  VB v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
BRW_ALWAYS_INLINE void Store16(uint8_t* p, VB v) { std::memcpy(p, &v, sizeof v); }
BRW_ALWAYS_INLINE VW Wide(VB v) { return __builtin_convertvector(v, VW); }
BRW_ALWAYS_INLINE VB Narrow(const VW& v) { return __builtin_convertvector(v, VB); }

// The scalar function of a channel mode, for the bytes after the last
// whole vector.
template <int Mode>
BRW_ALWAYS_INLINE uint8_t Channel1(int s, int d) {
  if constexpr (Mode == 0) return uint8_t(s);
  else if constexpr (Mode == 2) return TMinOp::C(s, d);
  else if constexpr (Mode == 3) return TMaxOp::C(s, d);
  else if constexpr (Mode == 4) return TScreenOp::C(s, d);
  else if constexpr (Mode == 5) return TDifferenceOp::C(s, d);
  else if constexpr (Mode == 6) return TMultiplyOp::C(s, d);
  else return TOverlayOp::C(s, d);
}

// The parts of one source colour, taken once for a whole run of the hue
// modes.
struct TSourceParts {
  int H, S, V;
};

typedef void (*TRowFn)(const uint8_t*, const TSourceParts&, const uint8_t*, uint8_t*, int);

// ---- Weights per pixel, spread to the three bytes.

// The first bytes of sixteen pixels (48 bytes).
BRW_ALWAYS_INLINE VB FirstBytes16(const uint8_t* p) {
  const VB v0 = Load16(p), v1 = Load16(p + 16), v2 = Load16(p + 32);
  const VB a = __builtin_shufflevector(v0, v1, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0);
  return __builtin_shufflevector(a, v2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29);
}

// Byte k of W to the three bytes of pixel k (48 bytes).
BRW_ALWAYS_INLINE void Spread16(VB w, uint8_t* out) {
  Store16(out, __builtin_shufflevector(w, w, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5));
  Store16(out + 16, __builtin_shufflevector(w, w, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10));
  Store16(out + 32, __builtin_shufflevector(w, w, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15));
}

// The AVX2 forms (the byte shuffles need AVX2's or SSSE3's byte
// permutation); the baseline has its own form below.
BRW_ALWAYS_INLINE void MaskWeightRowBody(const uint8_t* M, int Percent, uint8_t* W, int N) {
  int i = 0;
  const VW p = VW{} + uint16_t(Percent);
  for (; i + 16 <= N; i += 16)
    Spread16(Narrow((255 - Wide(FirstBytes16(M + 3 * i))) * p / 100), W + 3 * i);  // at most 25500
  for (; i < N; ++i) W[3 * i] = W[3 * i + 1] = W[3 * i + 2] = uint8_t((255 - M[3 * i]) * Percent / 100);
}

BRW_ALWAYS_INLINE void ShadowWeightRowBody(const uint8_t* T, const uint8_t* L, int Percent, uint8_t* W, int N) {
  int i = 0;
  const VW p = VW{} + uint16_t(Percent);
  for (; i + 16 <= N; i += 16) {
    VW e = 255 - Wide(FirstBytes16(T + 3 * i));
    if (L) e = Wide(FirstBytes16(L + 3 * i)) * e / 255;  // at most 65025
    Spread16(Narrow(p * e / 255), W + 3 * i);            // at most 25500
  }
  for (; i < N; ++i) {
    int e = 255 - T[3 * i];
    if (L) e = L[3 * i] * e / 255;
    W[3 * i] = W[3 * i + 1] = W[3 * i + 2] = uint8_t(Percent * e / 255);
  }
}

__attribute__((target("avx2"))) void MaskWeightRowAvx2(const uint8_t* M, int Percent, uint8_t* W, int N) {
  MaskWeightRowBody(M, Percent, W, N);
}
__attribute__((target("avx2"))) void ShadowWeightRowAvx2(const uint8_t* T, const uint8_t* L, int Percent, uint8_t* W,
                                                        int N) {
  ShadowWeightRowBody(T, L, Percent, W, N);
}

// ---- The baseline forms in SSE2 registers (128 bits, sixteen of them).
// Generic 256-bit vectors split into halves there, and what SSE2 lacks
// (unsigned 16-bit compares, division by a constant of such vectors, byte
// shuffles) the compiler lowers lane by lane through the stack. These
// loops compute the same integers sixteen bytes at a time with the
// division identities, exact over the ranges used (checked against the
// integer division for every value):
//   x div 255 = (x x 32897) shr 23  for 0 <= x < 2^16,
//   x div 100 = (x x 41944) shr 22  for 0 <= x <= 25500.

BRW_ALWAYS_INLINE __m128i LoadX(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
BRW_ALWAYS_INLINE void StoreX(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Sixteen-bit lanes divided by 255 and by 100.
BRW_ALWAYS_INLINE __m128i Div255X(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(32897))), 7); }
BRW_ALWAYS_INLINE __m128i Div100X(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(short(41944))), 6); }

// d + w x (r - d) div Divisor per byte, as d +/- w x |r - d| div Divisor;
// wlo, whi the weights of bytes 0..7 and 8..15 as 16-bit lanes.
template <int Divisor>
BRW_ALWAYS_INLINE __m128i MixX(__m128i d, __m128i r, __m128i wlo, __m128i whi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i hi = _mm_max_epu8(d, r);
  const __m128i diff = _mm_sub_epi8(hi, _mm_min_epu8(d, r));
  const __m128i up = _mm_cmpeq_epi8(hi, r);  // r >= d
  __m128i xlo = _mm_mullo_epi16(_mm_unpacklo_epi8(diff, zero), wlo);
  __m128i xhi = _mm_mullo_epi16(_mm_unpackhi_epi8(diff, zero), whi);
  if constexpr (Divisor == 255) {
    xlo = Div255X(xlo);
    xhi = Div255X(xhi);
  } else {
    static_assert(Divisor == 100);
    xlo = Div100X(xlo);
    xhi = Div100X(xhi);
  }
  const __m128i q = _mm_packus_epi16(xlo, xhi);
  return _mm_or_si128(_mm_and_si128(up, _mm_add_epi8(d, q)), _mm_andnot_si128(up, _mm_sub_epi8(d, q)));
}

void MixRow100Sse2(uint8_t* D, const uint8_t* R, int Percent, int Bytes) {
  const size_t n = size_t(Bytes);
  size_t i = 0;
  const __m128i w = _mm_set1_epi16(short(Percent));
  for (; i + 16 <= n; i += 16) StoreX(D + i, MixX<100>(LoadX(D + i), LoadX(R + i), w, w));
  for (; i < n; ++i) D[i] = pixel_detail::Mix100(D[i], R[i], Percent);
}

template <int Divisor>
inline void MixRowWeightedX(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes) {
  const size_t n = size_t(Bytes);
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i w = LoadX(W + i);
    StoreX(D + i, MixX<Divisor>(LoadX(D + i), LoadX(R + i), _mm_unpacklo_epi8(w, zero), _mm_unpackhi_epi8(w, zero)));
  }
  for (; i < n; ++i)
    D[i] = Divisor == 255 ? pixel_detail::Mix255(D[i], R[i], W[i]) : pixel_detail::Mix100(D[i], R[i], W[i]);
}

void MixRowWeighted100Sse2(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes) {
  MixRowWeightedX<100>(D, R, W, Bytes);
}
void MixRow255Sse2(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes) { MixRowWeightedX<255>(D, R, W, Bytes); }

// Sixteen pixels in three vectors: every byte takes the first byte of its
// pixel (pixels 5 and 10 straddle the vectors).
inline void SpreadFirstBytesX(__m128i& v0, __m128i& v1, __m128i& v2) {
  const __m128i h0 = _mm_and_si128(v0, _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1));
  const __m128i h1 = _mm_and_si128(v1, _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0));
  const __m128i h2 = _mm_and_si128(v2, _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0));
  auto spread = [](__m128i h) { return _mm_or_si128(h, _mm_or_si128(_mm_slli_si128(h, 1), _mm_slli_si128(h, 2))); };
  v0 = spread(h0);
  v1 = _mm_or_si128(spread(h1), _mm_or_si128(_mm_srli_si128(h0, 15), _mm_srli_si128(h0, 14)));
  v2 = _mm_or_si128(spread(h2), _mm_srli_si128(h1, 14));
}

// (255 - m) x Percent div 100 per byte.
inline __m128i MaskWeightsX(__m128i m, __m128i percent) {
  const __m128i zero = _mm_setzero_si128(), e = _mm_xor_si128(m, _mm_set1_epi8(-1));
  return _mm_packus_epi16(Div100X(_mm_mullo_epi16(_mm_unpacklo_epi8(e, zero), percent)),
                          Div100X(_mm_mullo_epi16(_mm_unpackhi_epi8(e, zero), percent)));
}

void MaskWeightRowSse2(const uint8_t* M, int Percent, uint8_t* W, int N) {
  int i = 0;
  const __m128i p = _mm_set1_epi16(short(Percent));
  for (; i + 16 <= N; i += 16) {
    const uint8_t* m = M + 3 * size_t(i);
    __m128i v0 = LoadX(m), v1 = LoadX(m + 16), v2 = LoadX(m + 32);
    SpreadFirstBytesX(v0, v1, v2);
    uint8_t* w = W + 3 * size_t(i);
    StoreX(w, MaskWeightsX(v0, p));
    StoreX(w + 16, MaskWeightsX(v1, p));
    StoreX(w + 32, MaskWeightsX(v2, p));
  }
  for (; i < N; ++i) W[3 * i] = W[3 * i + 1] = W[3 * i + 2] = uint8_t((255 - M[3 * i]) * Percent / 100);
}

// Percent x e div 255 per byte, e = 255 - t or l x (255 - t) div 255.
template <bool Layer>
inline __m128i ShadowWeightsX(__m128i t, __m128i l, __m128i percent) {
  const __m128i zero = _mm_setzero_si128(), e = _mm_xor_si128(t, _mm_set1_epi8(-1));
  __m128i elo = _mm_unpacklo_epi8(e, zero), ehi = _mm_unpackhi_epi8(e, zero);
  if constexpr (Layer) {
    elo = Div255X(_mm_mullo_epi16(_mm_unpacklo_epi8(l, zero), elo));
    ehi = Div255X(_mm_mullo_epi16(_mm_unpackhi_epi8(l, zero), ehi));
  }
  return _mm_packus_epi16(Div255X(_mm_mullo_epi16(elo, percent)), Div255X(_mm_mullo_epi16(ehi, percent)));
}

template <bool Layer>
inline void ShadowWeightRowX(const uint8_t* T, const uint8_t* L, int Percent, uint8_t* W, int N) {
  int i = 0;
  const __m128i p = _mm_set1_epi16(short(Percent));
  for (; i + 16 <= N; i += 16) {
    const uint8_t* t = T + 3 * size_t(i);
    __m128i t0 = LoadX(t), t1 = LoadX(t + 16), t2 = LoadX(t + 32);
    SpreadFirstBytesX(t0, t1, t2);
    __m128i l0 = t0, l1 = t1, l2 = t2;
    if constexpr (Layer) {
      const uint8_t* l = L + 3 * size_t(i);
      l0 = LoadX(l), l1 = LoadX(l + 16), l2 = LoadX(l + 32);
      SpreadFirstBytesX(l0, l1, l2);
    }
    uint8_t* w = W + 3 * size_t(i);
    StoreX(w, ShadowWeightsX<Layer>(t0, l0, p));
    StoreX(w + 16, ShadowWeightsX<Layer>(t1, l1, p));
    StoreX(w + 32, ShadowWeightsX<Layer>(t2, l2, p));
  }
  for (; i < N; ++i) {
    int e = 255 - T[3 * i];
    if (Layer) e = L[3 * i] * e / 255;
    W[3 * i] = W[3 * i + 1] = W[3 * i + 2] = uint8_t(Percent * e / 255);
  }
}

void ShadowWeightRowSse2(const uint8_t* T, const uint8_t* L, int Percent, uint8_t* W, int N) {
  if (L) ShadowWeightRowX<true>(T, L, Percent, W, N);
  else ShadowWeightRowX<false>(T, L, Percent, W, N);
}

// The channel modes on sixteen bytes.
template <int Mode>
BRW_ALWAYS_INLINE __m128i ChannelX(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  if constexpr (Mode == 0) {
    return s;
  } else if constexpr (Mode == 2) {
    return _mm_min_epu8(s, d);
  } else if constexpr (Mode == 3) {
    return _mm_max_epu8(s, d);
  } else if constexpr (Mode == 4) {
    // 255 - (255 - s) x (255 - d) div 255; the product is at most 65025.
    const __m128i ones = _mm_set1_epi8(-1), is = _mm_xor_si128(s, ones), id = _mm_xor_si128(d, ones);
    const __m128i lo = Div255X(_mm_mullo_epi16(_mm_unpacklo_epi8(is, zero), _mm_unpacklo_epi8(id, zero)));
    const __m128i hi = Div255X(_mm_mullo_epi16(_mm_unpackhi_epi8(is, zero), _mm_unpackhi_epi8(id, zero)));
    return _mm_xor_si128(_mm_packus_epi16(lo, hi), ones);
  } else if constexpr (Mode == 5) {
    return _mm_sub_epi8(_mm_max_epu8(s, d), _mm_min_epu8(s, d));
  } else if constexpr (Mode == 6) {
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)), 8);
    return _mm_packus_epi16(lo, hi);
  } else {
    static_assert(Mode == 7);
    // min(d x (d + s) shr 8, 255): the product is below 2^17, so its bits
    // 8..16 are the low word's high byte and the high word's bit 0; the
    // signed pack saturates the at most 508 to 255.
    auto half = [](__m128i d16, __m128i s16) {
      const __m128i sum = _mm_add_epi16(d16, s16);
      const __m128i lo = _mm_mullo_epi16(d16, sum), hi = _mm_mulhi_epu16(d16, sum);
      return _mm_or_si128(_mm_srli_epi16(lo, 8), _mm_slli_epi16(hi, 8));
    };
    return _mm_packus_epi16(half(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero)),
                            half(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero)));
  }
}

// ---- The hue modes in SSE2 registers: eight pixels, each channel in a
// vector of 16-bit lanes; the divisions in single precision on two vectors
// of four, with exactly the operands of the generic form (products below
// 2^24 are exact in single precision, so a product of converted integers is
// the converted integer product).

struct TRgbX {
  __m128i B, G, R;
};

BRW_ALWAYS_INLINE __m128i SelX(__m128i m, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }

// Lanes 0..3 and 4..7 of sixteen-bit lanes as floats, signed or unsigned.
BRW_ALWAYS_INLINE __m128 SignedLoF(__m128i x) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)); }
BRW_ALWAYS_INLINE __m128 SignedHiF(__m128i x) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)); }
BRW_ALWAYS_INLINE __m128 UnsignedLoF(__m128i x) { return _mm_cvtepi32_ps(_mm_unpacklo_epi16(x, _mm_setzero_si128())); }
BRW_ALWAYS_INLINE __m128 UnsignedHiF(__m128i x) { return _mm_cvtepi32_ps(_mm_unpackhi_epi16(x, _mm_setzero_si128())); }
// Truncated to integers, back in sixteen-bit lanes (the results fit).
BRW_ALWAYS_INLINE __m128i TruncX(__m128 lo, __m128 hi) { return _mm_packs_epi32(_mm_cvttps_epi32(lo), _mm_cvttps_epi32(hi)); }

// Pixels k = 0..7 of 24 bytes; reads only those bytes.
BRW_ALWAYS_INLINE TRgbX Load8X(const uint8_t* p) {
  const __m128i a = LoadX(p);      // pixels 0..3 at bytes 0, 3, 6, 9
  const __m128i b = LoadX(p + 8);  // pixels 4..7 at bytes 4, 7, 10, 13
  const __m128i lo = _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, _mm_srli_si128(a, 3)),
                                        _mm_unpacklo_epi32(_mm_srli_si128(a, 6), _mm_srli_si128(a, 9)));
  const __m128i hi = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_srli_si128(b, 4), _mm_srli_si128(b, 7)),
                                        _mm_unpacklo_epi32(_mm_srli_si128(b, 10), _mm_srli_si128(b, 13)));
  const __m128i m = _mm_set1_epi32(0xFF);
  return {_mm_packs_epi32(_mm_and_si128(lo, m), _mm_and_si128(hi, m)),
          _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 8), m), _mm_and_si128(_mm_srli_epi32(hi, 8), m)),
          _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(lo, 16), m), _mm_and_si128(_mm_srli_epi32(hi, 16), m))};
}

// Four pixels in 32-bit lanes (B, G, R, 0) to their twelve bytes, at the
// start of the vector (the rest zero).
BRW_ALWAYS_INLINE __m128i Pack4X(__m128i px) {
  const __m128i pairs = _mm_or_si128(_mm_and_si128(px, _mm_set_epi32(0, -1, 0, -1)),
                                     _mm_slli_epi64(_mm_srli_epi64(px, 32), 24));
  return _mm_or_si128(_mm_and_si128(pairs, _mm_set_epi32(0, 0, -1, -1)), _mm_slli_si128(_mm_srli_si128(pairs, 8), 6));
}

// The channels, each 0..255, to 24 bytes; writes only those bytes.
BRW_ALWAYS_INLINE void Store8X(uint8_t* p, const TRgbX& c) {
  const __m128i zero = _mm_setzero_si128();
  auto pixels = [&](__m128i b, __m128i g, __m128i r) {
    return _mm_or_si128(b, _mm_or_si128(_mm_slli_epi32(g, 8), _mm_slli_epi32(r, 16)));
  };
  const __m128i lo = Pack4X(pixels(_mm_unpacklo_epi16(c.B, zero), _mm_unpacklo_epi16(c.G, zero),
                                   _mm_unpacklo_epi16(c.R, zero)));
  const __m128i hi = Pack4X(pixels(_mm_unpackhi_epi16(c.B, zero), _mm_unpackhi_epi16(c.G, zero),
                                   _mm_unpackhi_epi16(c.R, zero)));
  StoreX(p, _mm_or_si128(lo, _mm_slli_si128(hi, 12)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm_srli_si128(hi, 4));
}

BRW_ALWAYS_INLINE __m128i ValueOfX(const TRgbX& c) { return _mm_max_epi16(_mm_max_epi16(c.R, c.G), c.B); }

BRW_ALWAYS_INLINE __m128i SaturationOfX(const TRgbX& c) {
  const __m128i v = ValueOfX(c), d = _mm_sub_epi16(v, _mm_min_epi16(_mm_min_epi16(c.R, c.G), c.B));
  const __m128i by = _mm_max_epi16(v, _mm_set1_epi16(1));  // v = 0 only with d = 0
  const __m128 k = _mm_set1_ps(255.0f);
  return TruncX(_mm_div_ps(_mm_mul_ps(UnsignedLoF(d), k), SignedLoF(by)),
                _mm_div_ps(_mm_mul_ps(UnsignedHiF(d), k), SignedHiF(by)));
}

BRW_ALWAYS_INLINE __m128i HueOfX(const TRgbX& c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = ValueOfX(c), d = _mm_sub_epi16(v, _mm_min_epi16(_mm_min_epi16(c.R, c.G), c.B));
  const __m128i rIsV = _mm_cmpeq_epi16(c.R, v), gIsV = _mm_cmpeq_epi16(c.G, v);
  const __m128i num = SelX(rIsV, _mm_sub_epi16(c.G, c.B), SelX(gIsV, _mm_sub_epi16(c.B, c.R), _mm_sub_epi16(c.R, c.G)));
  const __m128i off = SelX(rIsV, zero, SelX(gIsV, _mm_set1_epi16(120), _mm_set1_epi16(240)));
  const __m128i by = _mm_max_epi16(d, _mm_set1_epi16(1));
  const __m128 k = _mm_set1_ps(60.0f);
  __m128i h = _mm_add_epi16(TruncX(_mm_div_ps(_mm_mul_ps(SignedLoF(num), k), SignedLoF(by)),
                                   _mm_div_ps(_mm_mul_ps(SignedHiF(num), k), SignedHiF(by))),
                            off);
  h = _mm_add_epi16(h, _mm_and_si128(_mm_cmpgt_epi16(zero, h), _mm_set1_epi16(360)));
  return _mm_andnot_si128(_mm_cmpeq_epi16(d, zero), h);
}

// V - x div 15300 for x = S x V x F (below 2^24), as the truncated
// single-precision product with the rounded reciprocal.
BRW_ALWAYS_INLINE __m128i LessBy15300X(__m128i V, __m128 svLo, __m128 svHi, __m128i F) {
  const __m128 r = _mm_set1_ps(1.0f / 15300.0f);
  return _mm_sub_epi16(V, TruncX(_mm_mul_ps(_mm_mul_ps(svLo, SignedLoF(F)), r),
                                 _mm_mul_ps(_mm_mul_ps(svHi, SignedHiF(F)), r)));
}

BRW_ALWAYS_INLINE TRgbX FromHsvX(__m128i H, __m128i S, __m128i V) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i sector = _mm_mulhi_epu16(H, _mm_set1_epi16(1093));  // H div 60 for 0 <= H < 360
  const __m128i f = _mm_sub_epi16(H, _mm_mullo_epi16(sector, _mm_set1_epi16(60)));
  const __m128i sv = _mm_mullo_epi16(S, V);  // at most 65025, unsigned
  const __m128i p = _mm_sub_epi16(V, Div255X(sv));
  const __m128 svLo = UnsignedLoF(sv), svHi = UnsignedHiF(sv);
  const __m128i q = LessBy15300X(V, svLo, svHi, f);
  const __m128i t = LessBy15300X(V, svLo, svHi, _mm_sub_epi16(_mm_set1_epi16(60), f));
  const __m128i s0 = _mm_cmpeq_epi16(sector, zero), s1 = _mm_cmpeq_epi16(sector, _mm_set1_epi16(1)),
                s2 = _mm_cmpeq_epi16(sector, _mm_set1_epi16(2)), s3 = _mm_cmpeq_epi16(sector, _mm_set1_epi16(3)),
                s4 = _mm_cmpeq_epi16(sector, _mm_set1_epi16(4)), s5 = _mm_cmpeq_epi16(sector, _mm_set1_epi16(5));
  __m128i r = SelX(_mm_or_si128(s0, s5), V, SelX(s1, q, SelX(_mm_or_si128(s2, s3), p, t)));
  __m128i g = SelX(_mm_or_si128(s1, s2), V, SelX(s0, t, SelX(s3, q, p)));
  __m128i b = SelX(_mm_or_si128(s3, s4), V, SelX(_mm_or_si128(s0, s1), p, SelX(s2, t, q)));
  const __m128i grey = _mm_or_si128(_mm_cmpeq_epi16(S, zero), _mm_cmpeq_epi16(V, zero));
  r = SelX(grey, V, r);
  g = SelX(grey, V, g);
  b = SelX(grey, V, b);
  return {b, g, r};
}

template <bool HueOfS, bool SatOfS, bool ValOfS, bool OneSource>
BRW_ALWAYS_INLINE void Hsv8X(const uint8_t* S, const TSourceParts& sp, const uint8_t* D, uint8_t* R) {
  const TRgbX d = Load8X(D);
  __m128i h, s, v;
  if constexpr (OneSource) {
    h = HueOfS ? _mm_set1_epi16(short(sp.H)) : HueOfX(d);
    s = SatOfS ? _mm_set1_epi16(short(sp.S)) : SaturationOfX(d);
    v = ValOfS ? _mm_set1_epi16(short(sp.V)) : ValueOfX(d);
  } else {
    const TRgbX src = Load8X(S);
    h = HueOfX(HueOfS ? src : d);
    s = SaturationOfX(SatOfS ? src : d);
    v = ValueOfX(ValOfS ? src : d);
  }
  Store8X(R, FromHsvX(h, s, v));
}

template <bool HueOfS, bool SatOfS, bool ValOfS, bool OneSource>
BRW_ALWAYS_INLINE void HsvRowBodyX(const uint8_t* S, const TSourceParts& sp, const uint8_t* D, uint8_t* R, int N) {
  int i = 0;
  for (; i + 8 <= N; i += 8)
    Hsv8X<HueOfS, SatOfS, ValOfS, OneSource>(OneSource ? S : S + 3 * i, sp, D + 3 * i, R + 3 * i);
  if (i < N) {
    // The last pixels through padded copies.
    uint8_t s[24] = {}, d[24] = {}, r[24];
    const size_t bytes = size_t(N - i) * 3;
    if (!OneSource) std::memcpy(s, S + 3 * i, bytes);
    std::memcpy(d, D + 3 * i, bytes);
    Hsv8X<HueOfS, SatOfS, ValOfS, OneSource>(s, sp, d, r);
    std::memcpy(R + 3 * i, r, bytes);
  }
}

template <bool HueOfS, bool SatOfS, bool ValOfS, bool OneSource>
void HsvRowSse2(const uint8_t* S, const TSourceParts& sp, const uint8_t* D, uint8_t* R, int N) {
  HsvRowBodyX<HueOfS, SatOfS, ValOfS, OneSource>(S, sp, D, R, N);
}

// The same 128-bit loop in AVX's three-operand encoding: faster on the AVX2
// path than the generic 256-bit form, whose packs and shuffles cross the
// halves of the registers.
template <bool HueOfS, bool SatOfS, bool ValOfS, bool OneSource>
__attribute__((target("avx2"))) void HsvRowVex(const uint8_t* S, const TSourceParts& sp, const uint8_t* D,
                                               uint8_t* R, int N) {
  HsvRowBodyX<HueOfS, SatOfS, ValOfS, OneSource>(S, sp, D, R, N);
}

template <int Mode, bool OneSource>
void ModeRowSse2(const uint8_t* S, const TSourceParts& sp, const uint8_t* D, uint8_t* R, int N) {
  if constexpr (Mode == 8) {
    HsvRowSse2<true, false, false, OneSource>(S, sp, D, R, N);
  } else if constexpr (Mode == 9) {
    HsvRowSse2<false, true, false, OneSource>(S, sp, D, R, N);
  } else if constexpr (Mode == 10) {
    HsvRowSse2<false, false, true, OneSource>(S, sp, D, R, N);
  } else if constexpr (Mode == 11) {
    HsvRowSse2<true, true, false, OneSource>(S, sp, D, R, N);
  } else {
    const size_t bytes = size_t(N) * 3;
    size_t i = 0;
    for (; i + 16 <= bytes; i += 16) StoreX(R + i, ChannelX<Mode>(LoadX(S + i), LoadX(D + i)));
    for (; i < bytes; ++i) R[i] = Channel1<Mode>(S[i], D[i]);
  }
}

// ---- The channel modes and mixes in AVX2 registers: the arithmetic of
// the SSE2 loops on 32 bytes (the unpacks and packs work within each
// 128-bit half, so the bytes come back in place), then one 16-byte step of
// the SSE2 form, then the scalar bytes.

#define BRW_AVX2_INLINE inline __attribute__((always_inline, target("avx2")))

BRW_AVX2_INLINE __m256i LoadY(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
BRW_AVX2_INLINE void StoreY(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
BRW_AVX2_INLINE __m256i Div255Y(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(32897))), 7);
}
BRW_AVX2_INLINE __m256i Div100Y(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(short(41944))), 6);
}

template <int Divisor>
BRW_AVX2_INLINE __m256i MixY(__m256i d, __m256i r, __m256i wlo, __m256i whi) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i hi = _mm256_max_epu8(d, r);
  const __m256i diff = _mm256_sub_epi8(hi, _mm256_min_epu8(d, r));
  const __m256i up = _mm256_cmpeq_epi8(hi, r);  // r >= d
  __m256i xlo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(diff, zero), wlo);
  __m256i xhi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(diff, zero), whi);
  if constexpr (Divisor == 255) {
    xlo = Div255Y(xlo);
    xhi = Div255Y(xhi);
  } else {
    static_assert(Divisor == 100);
    xlo = Div100Y(xlo);
    xhi = Div100Y(xhi);
  }
  const __m256i q = _mm256_packus_epi16(xlo, xhi);
  return _mm256_blendv_epi8(_mm256_sub_epi8(d, q), _mm256_add_epi8(d, q), up);
}

__attribute__((target("avx2"))) void MixRow100Avx2(uint8_t* D, const uint8_t* R, int Percent, int Bytes) {
  const size_t n = size_t(Bytes);
  size_t i = 0;
  const __m256i w = _mm256_set1_epi16(short(Percent));
  for (; i + 32 <= n; i += 32) StoreY(D + i, MixY<100>(LoadY(D + i), LoadY(R + i), w, w));
  const __m128i w16 = _mm_set1_epi16(short(Percent));
  if (i + 16 <= n) {
    StoreX(D + i, MixX<100>(LoadX(D + i), LoadX(R + i), w16, w16));
    i += 16;
  }
  for (; i < n; ++i) D[i] = pixel_detail::Mix100(D[i], R[i], Percent);
}

template <int Divisor>
BRW_AVX2_INLINE void MixRowWeightedY(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes) {
  const size_t n = size_t(Bytes);
  size_t i = 0;
  const __m256i zero = _mm256_setzero_si256();
  for (; i + 32 <= n; i += 32) {
    const __m256i w = LoadY(W + i);
    StoreY(D + i,
           MixY<Divisor>(LoadY(D + i), LoadY(R + i), _mm256_unpacklo_epi8(w, zero), _mm256_unpackhi_epi8(w, zero)));
  }
  if (i + 16 <= n) {
    const __m128i w = LoadX(W + i), zero16 = _mm_setzero_si128();
    StoreX(D + i,
           MixX<Divisor>(LoadX(D + i), LoadX(R + i), _mm_unpacklo_epi8(w, zero16), _mm_unpackhi_epi8(w, zero16)));
    i += 16;
  }
  for (; i < n; ++i)
    D[i] = Divisor == 255 ? pixel_detail::Mix255(D[i], R[i], W[i]) : pixel_detail::Mix100(D[i], R[i], W[i]);
}

__attribute__((target("avx2"))) void MixRowWeighted100Avx2(uint8_t* D, const uint8_t* R, const uint8_t* W,
                                                          int Bytes) {
  MixRowWeightedY<100>(D, R, W, Bytes);
}
__attribute__((target("avx2"))) void MixRow255Avx2(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes) {
  MixRowWeightedY<255>(D, R, W, Bytes);
}

template <int Mode>
BRW_AVX2_INLINE __m256i ChannelY(__m256i s, __m256i d) {
  const __m256i zero = _mm256_setzero_si256();
  if constexpr (Mode == 0) {
    return s;
  } else if constexpr (Mode == 2) {
    return _mm256_min_epu8(s, d);
  } else if constexpr (Mode == 3) {
    return _mm256_max_epu8(s, d);
  } else if constexpr (Mode == 4) {
    const __m256i ones = _mm256_set1_epi8(-1), is = _mm256_xor_si256(s, ones), id = _mm256_xor_si256(d, ones);
    const __m256i lo = Div255Y(_mm256_mullo_epi16(_mm256_unpacklo_epi8(is, zero), _mm256_unpacklo_epi8(id, zero)));
    const __m256i hi = Div255Y(_mm256_mullo_epi16(_mm256_unpackhi_epi8(is, zero), _mm256_unpackhi_epi8(id, zero)));
    return _mm256_xor_si256(_mm256_packus_epi16(lo, hi), ones);
  } else if constexpr (Mode == 5) {
    return _mm256_sub_epi8(_mm256_max_epu8(s, d), _mm256_min_epu8(s, d));
  } else if constexpr (Mode == 6) {
    const __m256i lo =
        _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero)), 8);
    const __m256i hi =
        _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero)), 8);
    return _mm256_packus_epi16(lo, hi);
  } else {
    static_assert(Mode == 7);
    auto half = [](__m256i d16, __m256i s16) __attribute__((always_inline, target("avx2"))) {
      const __m256i sum = _mm256_add_epi16(d16, s16);
      const __m256i lo = _mm256_mullo_epi16(d16, sum), hi = _mm256_mulhi_epu16(d16, sum);
      return _mm256_or_si256(_mm256_srli_epi16(lo, 8), _mm256_slli_epi16(hi, 8));
    };
    return _mm256_packus_epi16(half(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero)),
                               half(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero)));
  }
}

template <int Mode>
__attribute__((target("avx2"))) void ChannelRowAvx2(const uint8_t* S, const uint8_t* D, uint8_t* R, int N) {
  const size_t bytes = size_t(N) * 3;
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) StoreY(R + i, ChannelY<Mode>(LoadY(S + i), LoadY(D + i)));
  if (i + 16 <= bytes) {
    StoreX(R + i, ChannelX<Mode>(LoadX(S + i), LoadX(D + i)));
    i += 16;
  }
  for (; i < bytes; ++i) R[i] = Channel1<Mode>(S[i], D[i]);
}

// The AVX2 path: the channel modes above, the hue modes in the
// three-operand encoding of the 128-bit loop.
template <int Mode, bool OneSource>
void ModeRowAvx2Path(const uint8_t* S, const TSourceParts& sp, const uint8_t* D, uint8_t* R, int N) {
  if constexpr (Mode == 8) HsvRowVex<true, false, false, OneSource>(S, sp, D, R, N);
  else if constexpr (Mode == 9) HsvRowVex<false, true, false, OneSource>(S, sp, D, R, N);
  else if constexpr (Mode == 10) HsvRowVex<false, false, true, OneSource>(S, sp, D, R, N);
  else if constexpr (Mode == 11) HsvRowVex<true, true, false, OneSource>(S, sp, D, R, N);
  else ChannelRowAvx2<Mode>(S, D, R, N);
}

template <bool OneSource>
constexpr TRowFn ModeRowsAvx2Path[BlendModeCount] = {
    ModeRowAvx2Path<0, OneSource>,  nullptr,
    ModeRowAvx2Path<2, OneSource>,  ModeRowAvx2Path<3, OneSource>,
    ModeRowAvx2Path<4, OneSource>,  ModeRowAvx2Path<5, OneSource>,
    ModeRowAvx2Path<6, OneSource>,  ModeRowAvx2Path<7, OneSource>,
    ModeRowAvx2Path<8, OneSource>,  ModeRowAvx2Path<9, OneSource>,
    ModeRowAvx2Path<10, OneSource>, ModeRowAvx2Path<11, OneSource>};

template <bool OneSource>
constexpr TRowFn ModeRowsSse2[BlendModeCount] = {
    ModeRowSse2<0, OneSource>, nullptr,                    ModeRowSse2<2, OneSource>,  ModeRowSse2<3, OneSource>,
    ModeRowSse2<4, OneSource>, ModeRowSse2<5, OneSource>,  ModeRowSse2<6, OneSource>,  ModeRowSse2<7, OneSource>,
    ModeRowSse2<8, OneSource>, ModeRowSse2<9, OneSource>,  ModeRowSse2<10, OneSource>, ModeRowSse2<11, OneSource>};

struct TRowLoops {
  const TRowFn* Rows;
  const TRowFn* RowsOneSource;
  decltype(&MixRow100Sse2) Mix100;
  decltype(&MixRow255Sse2) Mix255;
  decltype(&MixRowWeighted100Sse2) MixWeighted100;
  decltype(&MaskWeightRowSse2) MaskWeights;
  decltype(&ShadowWeightRowSse2) ShadowWeights;
};

// AVX-512 runs the AVX2 form: these lanes are bytes and words, and 256 bits
// already hold a block.
const TRowLoops& RowLoops() noexcept {
  static const TRowLoops avx2{ModeRowsAvx2Path<false>, ModeRowsAvx2Path<true>, MixRow100Avx2, MixRow255Avx2,
                              MixRowWeighted100Avx2, MaskWeightRowAvx2, ShadowWeightRowAvx2};
  static const TRowLoops baseline{ModeRowsSse2<false>, ModeRowsSse2<true>, MixRow100Sse2, MixRow255Sse2,
                                  MixRowWeighted100Sse2,  MaskWeightRowSse2,  ShadowWeightRowSse2};
  static const TRowLoops& loops = *PickForInstructionSet(&baseline, &avx2, &avx2);
  return loops;
}

int RowMode(int Mode) {
  const int m = Mode & 0x7F;
  return m < BlendModeCount ? m : 0;
}

}  // namespace

namespace blend_rows {

void ResultRow(int Mode, const uint8_t* S, const uint8_t* D, uint8_t* R, int N) {
  if (N <= 0) return;
  const int m = RowMode(Mode);
  if (m == 1) return;  // "Diffusion" has no row form
  RowLoops().Rows[m](S, TSourceParts{}, D, R, N);
}

void PrepareOneSource(TOneSource& Source, int Mode, TPixel24 S) {
  Source.Mode = RowMode(Mode);
  Source.S = S;
  Source.Hue = HsvHue(S);
  Source.Saturation = HsvSaturation(S);
  Source.Value = HsvValue(S);
  if (Source.Mode == 11) {
    // A grey of value v has that value.
    for (int v = 0; v < 256; ++v) {
      const TPixel24 r = TColour::Blend(S, TPixel24{uint8_t(v), uint8_t(v), uint8_t(v)});
      std::memcpy(Source.ByValue + 3 * v, &r, 3);
    }
  } else if (Source.Mode < 8) {
    for (int i = 0; i < TOneSource::Block; ++i) std::memcpy(Source.Row + 3 * i, &S, 3);
  }
}

void ResultRowOneSource(const TOneSource& Source, const uint8_t* D, uint8_t* R, int N) {
  if (N <= 0) return;
  const int m = Source.Mode;
  if (m == 1) return;  // "Diffusion" has no row form
  if (m == 11) {
    for (int i = 0; i < N; ++i, D += 3, R += 3) std::memcpy(R, Source.ByValue + 3 * std::max({D[0], D[1], D[2]}), 3);
    return;
  }
  if (m >= 8) {
    const TSourceParts sp{Source.Hue, Source.Saturation, Source.Value};
    RowLoops().RowsOneSource[m](nullptr, sp, D, R, N);
    return;
  }
  for (int i = 0; i < N; i += TOneSource::Block)
    RowLoops().Rows[m](Source.Row, TSourceParts{}, D + 3 * size_t(i), R + 3 * size_t(i),
                       std::min(TOneSource::Block, N - i));
}

void ResultRowColour(int Mode, TPixel24 S, const uint8_t* D, uint8_t* R, int N) {
  TOneSource source;
  PrepareOneSource(source, Mode, S);
  ResultRowOneSource(source, D, R, N);
}

void MixRow100(uint8_t* D, const uint8_t* R, int Percent, int Bytes) {
  if (Bytes > 0) RowLoops().Mix100(D, R, Percent, Bytes);
}

void MixRowWeighted100(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes) {
  if (Bytes > 0) RowLoops().MixWeighted100(D, R, W, Bytes);
}

void MixRow255(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes) {
  if (Bytes > 0) RowLoops().Mix255(D, R, W, Bytes);
}

void MaskWeightRow(const uint8_t* M, int Percent, uint8_t* W, int N) {
  if (N > 0) RowLoops().MaskWeights(M, Percent, W, N);
}

void ShadowWeightRow(const uint8_t* T, const uint8_t* L, int Percent, uint8_t* W, int N) {
  if (N > 0) RowLoops().ShadowWeights(T, L, Percent, W, N);
}

}  // namespace blend_rows
