/*
 * Checks that the process-wide clock can be swapped for a fake that stands still until advanced,
 * and that the end of a fake's scope puts the clock before it back. Clocks are told apart by the
 * address Clock() returns, readings by their milliseconds.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "platform/core/Clock.h"

namespace {
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

TEST(Clock, AFakeClockMovesOnlyWhenToldAndNestedFakesRestore) {
  {
    TScopedFakeClock outer;
    const int64_t start = ClockMilliseconds();
    EXPECT_EQ(start, 3600000);
    outer.AdvanceMs(250);
    EXPECT_EQ(ClockMilliseconds(), start + 250);
    {
      // The inner fake starts at 3600000 of its own, not at the outer's 3600250, so two seconds on
      // it reads 3602000.
      TScopedFakeClock inner;
      inner.Advance(std::chrono::seconds(2));
      EXPECT_EQ(&Clock(), &inner);
      EXPECT_EQ(ClockMilliseconds(), 3602000);
    }
    EXPECT_EQ(&Clock(), &outer);
    EXPECT_EQ(ClockMilliseconds(), start + 250);
  }
  // Back on the steady clock: same origin as std::chrono::steady_clock.
  EXPECT_LT(std::abs(ClockMilliseconds() - SteadyMs()), 60000);
}

TEST(Clock, SetClockAnswersThePreviousOne) {
  TFakeClock fake;
  const TClock* previous = SetClock(&fake);
  EXPECT_EQ(previous, nullptr);  // the steady clock
  EXPECT_EQ(&Clock(), &fake);
  // Uninstalls the fake while it still exists; Clock() would otherwise refer to a destroyed local
  // after the test.
  EXPECT_EQ(SetClock(nullptr), &fake);
  EXPECT_NE(&Clock(), &fake);
}
