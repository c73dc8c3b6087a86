// The grey level of a pixel as the pixel filters see it:
// Trunc(0.11 B + 0.59 G + 0.30 R), evaluated in extended precision in that
// order. The weights are not exact in binary, so some pixels whose true
// value is a whole number come out one level lower (pure greys 15, 30, 51,
// ... among them); every grey-based filter must agree on those pixels.
#pragma once

#include <cstdint>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64,
              "the grey value is defined by 80-bit extended arithmetic (x87 long double)");

// The defining expression, term by term in long double (x87 extended on
// x86-64). Slow; the reference for the integer path below.
inline uint8_t PixelGrayExtended(uint8_t B, uint8_t G, uint8_t R) noexcept {
  const long double g = 0.11L * B + 0.59L * G + 0.30L * R;
  return static_cast<uint8_t>(static_cast<int>(g));
}

namespace gray_detail {

// With n = 11 B + 59 G + 30 R the exact value is n / 100. When n is not a
// multiple of 100 it is at least 0.01 away from a whole number, far beyond
// the rounding error of the extended sum, so the grey is n div 100. Only
// for multiples of 100 can the extended sum fall just below n / 100. For a
// given (G, R) those are at most three blues, one in each of 0..99,
// 100..199, 200..255 (11 is invertible modulo 100), so one byte per (G, R)
// holds, in bit B div 100, whether that pixel comes out one lower. The
// bytes are packed four to a 32-bit word, which vector code can gather.
struct TGrayCorrection {
  uint32_t Lower[256 * 256 / 4];

  TGrayCorrection() noexcept : Lower{} {
    for (unsigned g = 0; g < 256; ++g)
      for (unsigned r = 0; r < 256; ++r) {
        const unsigned rest = (59 * g + 30 * r) % 100;
        const unsigned gr = g << 8 | r;
        // 11 x 91 = 1001, so B = 91 x (-rest) (mod 100) cancels the rest.
        for (unsigned b = (91 * (100 - rest)) % 100; b < 256; b += 100) {
          const unsigned exact = (11 * b + 59 * g + 30 * r) / 100;
          if (PixelGrayExtended(uint8_t(b), uint8_t(g), uint8_t(r)) != exact)
            Lower[gr >> 2] |= 1u << ((gr & 3) * 8 + b / 100);
        }
      }
  }
};

}  // namespace gray_detail

// The shared correction table: built once on first use (thread-safe static
// initialisation), read-only afterwards. Fetch it once per routine rather
// than per pixel.
inline const uint32_t* GrayCorrectionTable() noexcept {
  static const gray_detail::TGrayCorrection table;
  return table.Lower;
}

// 1 when the pixel, whose 11 B + 59 G + 30 R is a multiple of 100, comes out
// one level lower than that multiple's hundredth.
inline unsigned GrayCorrection(uint8_t B, uint8_t G, uint8_t R,
                               const uint32_t* Correction) noexcept {
  const unsigned gr = unsigned(G) << 8 | R;
  return (Correction[gr >> 2] >> ((gr & 3) * 8 + B / 100u)) & 1u;
}

// The same result as PixelGrayExtended for every pixel, in integers.
inline uint8_t PixelGray(uint8_t B, uint8_t G, uint8_t R, const uint32_t* Correction) noexcept {
  const unsigned n = 11u * B + 59u * G + 30u * R;
  const unsigned q = n / 100;
  if (n != q * 100) return static_cast<uint8_t>(q);
  return static_cast<uint8_t>(q - GrayCorrection(B, G, R, Correction));
}

inline uint8_t PixelGray(uint8_t B, uint8_t G, uint8_t R) noexcept {
  return PixelGray(B, G, R, GrayCorrectionTable());
}

// The greys of kGrayChunk pixels at p (B, G, R triples) into out, the same
// values as PixelGray, in a form the compiler can vectorise: a fixed count,
// no branches, and the correction gathered only for chunks that hold a
// multiple of 100. n x 5243 shr 19 is n div 100 for all n up to 25500, and
// its low 19 bits (12 x n div 100 + 5243 x n mod 100) are below 5243
// exactly when n is a multiple of 100.
constexpr int kGrayChunk = 32;

[[gnu::always_inline]] inline void PixelGrayChunk(const uint8_t* p, uint8_t* out,
                                                  const uint32_t* Correction) noexcept {
  uint8_t whole[kGrayChunk];
  for (int i = 0; i < kGrayChunk; ++i) {
    const unsigned t = (11u * p[3 * i] + 59u * p[3 * i + 1] + 30u * p[3 * i + 2]) * 5243u;
    out[i] = static_cast<uint8_t>(t >> 19);
    whole[i] = (t & 0x7FFFFu) < 5243u;
  }
  unsigned any = 0;
  for (int i = 0; i < kGrayChunk; ++i) any |= whole[i];
  if (!any) return;
  for (int i = 0; i < kGrayChunk; ++i)
    out[i] = static_cast<uint8_t>(
        out[i] - (whole[i] & GrayCorrection(p[3 * i], p[3 * i + 1], p[3 * i + 2], Correction)));
}

// Fn(pixel, grey) for the n pixels of a row at p, in order. Always inlined,
// so that a caller compiled for wider vectors gets them here too.
template <typename Byte, typename Fn>
[[gnu::always_inline]] inline void ForEachPixelGray(Byte* p, int n, const uint32_t* Correction,
                                                    Fn&& fn) {
  uint8_t grey[kGrayChunk];
  int x = 0;
  for (; x + kGrayChunk <= n; x += kGrayChunk, p += 3 * kGrayChunk) {
    PixelGrayChunk(p, grey, Correction);
    for (int i = 0; i < kGrayChunk; ++i) fn(p + 3 * i, grey[i]);
  }
  for (; x < n; ++x, p += 3) fn(p, PixelGray(p[0], p[1], p[2], Correction));
}
