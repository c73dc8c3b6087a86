#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

#include "platform/core/Random.h"

namespace {

// Restores the program-wide seed, so no test leaks its sequence into another.
class RandomTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = RandSeed(); }
  void TearDown() override { SetRandSeed(saved_); }

 private:
  uint32_t saved_ = 0;
};

uint32_t Lcg(uint32_t seed) { return seed * 134775813u + 1u; }

}  // namespace

TEST_F(RandomTest, FollowsTheLinearCongruentialSequence) {
  SetRandSeed(0);
  // Written out by hand, so a slip in the formula used below also shows.
  const std::array<int32_t, 3> known = {0, 31379, 861048};
  const std::array<uint32_t, 3> knownSeeds = {1u, 134775814u, 3698175007u};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Random(1000000), known[i]) << i;
    EXPECT_EQ(RandSeed(), knownSeeds[i]) << i;
  }
  uint32_t seed = 0xDEADBEEF;
  SetRandSeed(seed);
  for (const int32_t n : {1, 2, 7, 100, 65536, INT32_MAX}) {
    seed = Lcg(seed);
    EXPECT_EQ(Random(n), static_cast<int32_t>((uint64_t{seed} * static_cast<uint32_t>(n)) >> 32)) << n;
  }
  seed = Lcg(seed);
  EXPECT_EQ(Random(), seed / 4294967296.0);
  EXPECT_EQ(RandSeed(), seed);
}

TEST_F(RandomTest, EmptyRangesAnswerZeroWithoutADraw) {
  SetRandSeed(12345);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(Random(-7), 0);
  EXPECT_EQ(Random(INT32_MIN), 0);
  EXPECT_EQ(RandomRange(5, 5), 5);
  EXPECT_EQ(RandSeed(), 12345u);
}

TEST_F(RandomTest, RealsStayBelowOne) {
  SetRandSeed(0x4D60AE66u);  // the next seed is 0xFFFFFFFF, the largest draw
  const double r = Random();
  EXPECT_EQ(RandSeed(), 0xFFFFFFFFu);
  EXPECT_LT(r, 1.0);
  EXPECT_GT(r, 0.999999999);
}

TEST_F(RandomTest, RangesKeepTheirBoundsWhicheverEndComesFirst) {
  struct Case { int32_t lo, hi; } cases[] = {{-3, 4}, {4, -3}, {10, 11}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MIN}};
  SetRandSeed(99);
  for (const auto c : cases) {
    const int32_t low = std::min(c.lo, c.hi), high = std::max(c.lo, c.hi);
    bool sawLow = false;
    for (int i = 0; i < 2000; ++i) {
      const int32_t v = RandomRange(c.lo, c.hi);
      ASSERT_GE(v, low) << c.lo << ".." << c.hi;
      ASSERT_LT(v, high) << c.lo << ".." << c.hi;  // the upper end is never reached
      sawLow |= v == low;
    }
    if (int64_t{high} - low < 100) {
      EXPECT_TRUE(sawLow) << c.lo << ".." << c.hi;
    }
  }
  // Swapped ends draw the same value: lo + Random(hi - lo) from the smaller end.
  SetRandSeed(7);
  const int32_t a = RandomRange(-3, 4);
  SetRandSeed(7);
  EXPECT_EQ(RandomRange(4, -3), a);
  SetRandSeed(7);
  EXPECT_EQ(-3 + Random(7), a);
}

TEST_F(RandomTest, DrawsSpreadEvenly) {
  SetRandSeed(2024);
  std::array<int, 10> buckets{};
  double sum = 0;
  constexpr int kDraws = 100000;
  for (int i = 0; i < kDraws; ++i) {
    ++buckets[static_cast<size_t>(Random(10))];
    sum += Random();
  }
  for (const int b : buckets) {
    EXPECT_GT(b, kDraws / 10 * 95 / 100);
    EXPECT_LT(b, kDraws / 10 * 105 / 100);
  }
  EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
}

TEST_F(RandomTest, RandomizeSeedsFromTheClock) {
  SetRandSeed(0);
  Randomize();
  const uint32_t first = RandSeed();
  Randomize();
  EXPECT_NE(RandSeed(), first);
}

// The inline draws and the jump ahead follow Random(n) call for call.
TEST_F(RandomTest, InlineDrawsAndJumpsFollowTheCalls) {
  const int32_t ranges[] = {1, 2, 7, 0, 100, -3, 65536, INT32_MAX};
  SetRandSeed(0xC0FFEEu);
  std::vector<int32_t> called;
  for (int i = 0; i < 64; ++i) called.push_back(Random(ranges[i % 8]));
  const uint32_t end = RandSeed();
  SetRandSeed(0xC0FFEEu);
  {
    TInlineRandom inlined;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(inlined.Below(ranges[i % 8]), called[size_t(i)]) << i;
    EXPECT_EQ(RandSeed(), 0xC0FFEEu);  // put back only when it ends
  }
  EXPECT_EQ(RandSeed(), end);
  TRandomStream stream(0xC0FFEEu);
  EXPECT_EQ(stream.Below(1000), int32_t((uint64_t(Lcg(0xC0FFEEu)) * 1000u) >> 32));
  for (const uint64_t count : {0ull, 1ull, 2ull, 3ull, 64ull, 1000ull, 123457ull}) {
    uint32_t seed = 0xC0FFEEu;
    for (uint64_t i = 0; i < count; ++i) seed = Lcg(seed);
    EXPECT_EQ(RandSeedAfter(0xC0FFEEu, count), seed) << count;
  }
  // The period is 2^32: a jump of it, or of a multiple, lands where it began.
  EXPECT_EQ(RandSeedAfter(12345u, 1ull << 32), 12345u);
  EXPECT_EQ(RandSeedAfter(12345u, (1ull << 32) * 5 + 2), Lcg(Lcg(12345u)));
}
