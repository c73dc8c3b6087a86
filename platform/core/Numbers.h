// Number helpers with the rounding rules the whole program relies on:
// Round sends halves to the even neighbour, Trunc goes toward zero, and
// float-to-int conversions saturate instead of invoking undefined behaviour.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace detail {
template <typename I, typename F>
constexpr I SaturateFloat(F v) noexcept {
  if (std::isnan(v)) return 0;
  // The largest F below the integer limit: compare against the limit
  // converted up, which is exact for powers of two.
  constexpr F hi = static_cast<F>(std::numeric_limits<I>::max());
  constexpr F lo = static_cast<F>(std::numeric_limits<I>::min());
  if (v >= hi) return std::numeric_limits<I>::max();
  if (v <= lo) return std::numeric_limits<I>::min();
  return static_cast<I>(v);
}
}  // namespace detail

// Nearest integer, halves to even (the default FE_TONEAREST mode; the program
// never changes the floating-point environment). NaN gives 0; out-of-range
// values saturate.
inline int64_t Round(double v) noexcept {
  return detail::SaturateFloat<int64_t>(std::nearbyint(v));
}
inline int64_t Round(long double v) noexcept {
  return detail::SaturateFloat<int64_t>(std::nearbyintl(v));
}
inline int64_t Round(float v) noexcept { return Round(static_cast<double>(v)); }

// Toward zero, saturating, NaN gives 0.
inline int64_t Trunc(double v) noexcept {
  return detail::SaturateFloat<int64_t>(std::trunc(v));
}
inline int64_t Trunc(long double v) noexcept {
  return detail::SaturateFloat<int64_t>(std::truncl(v));
}
inline int64_t Trunc(float v) noexcept { return Trunc(static_cast<double>(v)); }

// 32-bit variants for the many callers that store into an int.
inline int32_t RoundToInt(double v) noexcept {
  return detail::SaturateFloat<int32_t>(std::nearbyint(v));
}
inline int32_t RoundToInt(long double v) noexcept {
  return detail::SaturateFloat<int32_t>(std::nearbyintl(v));
}
inline int32_t TruncToInt(double v) noexcept {
  return detail::SaturateFloat<int32_t>(std::trunc(v));
}
inline int32_t TruncToInt(long double v) noexcept {
  return detail::SaturateFloat<int32_t>(std::truncl(v));
}

// Clamp a 64-bit value into the 32-bit range.
constexpr int32_t ClampToInt32(int64_t v) noexcept {
  return v > std::numeric_limits<int32_t>::max()   ? std::numeric_limits<int32_t>::max()
         : v < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                   : static_cast<int32_t>(v);
}

constexpr uint8_t ClampToByte(int v) noexcept {
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// a * b / c with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero (the system call's rule). c = 0 or a result outside
// 32 bits gives -1.
constexpr int32_t MulDiv(int32_t a, int32_t b, int32_t c) noexcept {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  bool neg = (p < 0) != (c < 0);
  uint64_t up = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  uint64_t uc = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  uint64_t q = (up + uc / 2) / uc;
  if (q > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) + (neg ? 1u : 0u)) return -1;
  return neg ? static_cast<int32_t>(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}

// a * b div c with a 64-bit intermediate, truncated toward zero; c = 0 gives 0.
constexpr int64_t MulDivTrunc(int64_t a, int64_t b, int64_t c) noexcept {
  return c == 0 ? 0 : a * b / c;
}

// Pascal's mod for a non-negative result (the tiling and wrap routines).
constexpr int PositiveMod(int a, int m) noexcept {
  int r = a % m;
  return r < 0 ? r + m : r;
}
