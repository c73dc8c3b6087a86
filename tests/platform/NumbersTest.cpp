/*
 * Checks the numeric helpers against hand-worked values, covering ties, saturation, NaN, signs and
 * a zero divisor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Numbers.h"

TEST(Numbers, RoundSendsHalvesToEven) {
  // 1.5 and 2.5 both give 2, since a tie goes to the even neighbour; 2.4999 and -2.51 lie just off
  // a tie and go to the nearest integer.
  struct Case { double v; int64_t r; } cases[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {-2.51, -3}};
  for (auto c : cases) EXPECT_EQ(Round(c.v), c.r) << c.v;
  EXPECT_EQ(Round(2.5L), 2);
  EXPECT_EQ(RoundToInt(3.5), 4);
}

TEST(Numbers, ConversionsSaturateAndNaNIsZero) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Round(nan), 0);
  EXPECT_EQ(Trunc(nan), 0);
  EXPECT_EQ(Trunc(inf), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Trunc(-inf), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(RoundToInt(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(TruncToInt(-1e12), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(TruncToInt(-2.9), -2);
  EXPECT_EQ(Trunc(2.9L), 2);
}

TEST(Numbers, MulDivRoundsHalfAwayAndRefusesZero) {
  EXPECT_EQ(MulDiv(10, 3, 4), 8);    // 7.5 -> 8
  EXPECT_EQ(MulDiv(-10, 3, 4), -8);  // -7.5 -> -8
  EXPECT_EQ(MulDiv(10, 3, -4), -8);
  EXPECT_EQ(MulDiv(7, 1, 3), 2);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  // The quotient 4294967294 exceeds the signed 32-bit range, so the answer is the same -1 that a
  // zero divisor gives.
  EXPECT_EQ(MulDiv(0x7FFFFFFF, 4, 2), -1);  // out of range
  EXPECT_EQ(MulDivTrunc(10, 3, 4), 7);
  EXPECT_EQ(MulDivTrunc(-10, 3, 4), -7);
  // C++ % would give -1 here; adding the modulus once brings it into 0..3.
  EXPECT_EQ(PositiveMod(-1, 4), 3);
  EXPECT_EQ(PositiveMod(5, 4), 1);
}
