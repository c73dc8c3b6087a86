/*
 * Drives the filter progress state machine through begin (stage 0), position (stage 1) and end
 * (stage 2) steps and checks what reaches the display callback. The fixture records each callback
 * as a triple, and a fake clock supplies the elapsed time, so the delay and throttling cases need
 * no waiting. The state is shared by the free functions and outlives a test, hence the reset on
 * both sides of each one. Later cases cover the scope and guard types, the main form calls and the
 * codec adapters that feed the same steps.
 */
#include "pixel/Progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "pixel/MainFormServices.h"
#include "platform/core/Clock.h"
#include "tests/pixel/FakeMainForm.h"

namespace {

using TCall = std::tuple<int, int, int>;  // stage, value, tag

class ProgressTest : public testing::Test {
 protected:
  // Members are initialised before this body runs, so the fake clock and the state reference
  // already exist when the reset and the callback are set up.
  ProgressTest() {
    ResetFilterProgress();
    SetFilterProgressCallback(
        [this](uint8_t stage, int value, int tag) { calls.emplace_back(stage, value, tag); });
  }
  // The callback captured this, so the reset has to come before calls is destroyed; a destructor
  // body runs ahead of its members' destruction.
  ~ProgressTest() override { ResetFilterProgress(); }

  // Only the percentages sent (stage 1).
  std::vector<int> Percents() const {
    std::vector<int> out;
    // The closing 100 of an operation is also sent as stage 1, so it counts here; tests that want
    // only the running percentages read them before the end step.
    for (auto [stage, value, tag] : calls)
      if (stage == 1) out.push_back(value);
    return out;
  }

  TScopedFakeClock clock;
  std::vector<TCall> calls;
  // Bound once, before the constructor's reset, so the tests rely on resets changing this object
  // in place.
  TFilterProgressState& state = FilterProgressState();
};

TEST_F(ProgressTest, AnotherThreadWithoutAStateOfItsOwnNeverReachesTheDisplay) {
  // A reader decoding on a worker runs the same loops as on the interface
  // thread; the display's callback (widgets) must see none of its steps.
  std::thread worker([] {
    EXPECT_TRUE(FilterProgressStep(0, 10));
    EXPECT_TRUE(FilterProgressStep(1, 5));
    EXPECT_TRUE(FilterProgressStep(2, 0));
    EXPECT_TRUE(FilterProgressTick());
    EndFilterProgress();
    EXPECT_TRUE(FilterProgressStep(0, 10));
  });
  // Joining first means calls and state are read only after the worker has finished.
  worker.join();
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(state.Running);
  // This thread still reports.
  FilterProgressStep(0, 10);
  FilterProgressStep(2, 0);
  EXPECT_FALSE(calls.empty());
}

TEST_F(ProgressTest, BeginWithoutAPositiveMaximumUses100) {
  // Zero and negative values fall back to 100, while 7 is kept; the begin triple carries the
  // maximum in use, not the value passed.
  for (auto [value, max] : {std::pair{0, 100}, {-5, 100}, {7, 7}}) {
    calls.clear();
    EXPECT_TRUE(FilterProgressStep(0, value));
    EXPECT_EQ(state.Max, max);
    EXPECT_TRUE(state.Running);
    EXPECT_EQ(calls, (std::vector<TCall>{{0, max, 0}}));
    FilterProgressStep(2, 0);
    EXPECT_FALSE(state.Running);
  }
}

TEST_F(ProgressTest, PositionsAreClampedIntoTheMaximum) {
  for (auto [position, percent] : {std::pair{150, 100}, {-3, 0}, {50, 50}, {100, 100}}) {
    FilterProgressStep(0, 100);
    clock.AdvanceMs(1300);
    FilterProgressStep(1, position);
    // Read before the end step, which appends its own 100. For position -3 the 0 must really be
    // sent, since the previous round left 100 at the back.
    EXPECT_EQ(Percents().back(), percent) << position;
    FilterProgressStep(2, 0);
  }
}

TEST_F(ProgressTest, PassesShareOneScale) {
  SetFilterPasses(3);
  EXPECT_TRUE(IsFirstFilterPass());
  FilterProgressStep(0, 100);
  FilterProgressStep(2, 0);  // a first pass ends without a percentage or end stage
  EXPECT_EQ(calls, (std::vector<TCall>{{0, 100, 0}}));
  EXPECT_FALSE(IsFirstFilterPass());
  EXPECT_FALSE(IsLastFilterPass());

  FilterProgressStep(0, 100);
  clock.AdvanceMs(1200);
  FilterProgressStep(1, 50);  // Round((1 + 0.5) / 3 x 100)
  EXPECT_EQ(Percents(), (std::vector<int>{50}));
  FilterProgressStep(2, 0);
  EXPECT_TRUE(IsLastFilterPass());

  calls.clear();
  FilterProgressStep(0, 10);
  // 300 ms is enough because the delay counts from the first pass, not from this one: 1500 ms in
  // all, and 300 ms since the report of 50.
  clock.AdvanceMs(300);
  FilterProgressStep(1, 5);  // Round(2.5 / 3 x 100) = 83
  FilterProgressStep(2, 0);
  EXPECT_EQ(calls, (std::vector<TCall>{{0, 10, 0}, {1, 83, 0}, {1, 100, 0}, {2, 0, 0}}));
  EXPECT_EQ(state.Pass, 2);  // stays on the last pass
  FilterProgressStep(0, 10);
  FilterProgressStep(2, 0);
  EXPECT_EQ(state.Pass, 2);

  // Setting the count also rewinds to pass 0, which was 2 until here, and anything below 1 becomes
  // 1.
  for (auto [n, passes] : {std::pair{0, 1}, {-4, 1}, {5, 5}}) {
    SetFilterPasses(n);
    EXPECT_EQ(state.Passes, passes);
    EXPECT_EQ(state.Pass, 0);
  }
}

TEST_F(ProgressTest, NoPercentageBeforeTheInitialDelay) {
  SetFilterProgressTag(9);
  FilterProgressStep(0, 20);
  for (int i = 0; i < 11; ++i) {
    clock.AdvanceMs(100);
    FilterProgressStep(1, i);
  }
  FilterProgressStep(2, 0);  // 1.1 s: no percentage and no final 100
  EXPECT_EQ(calls, (std::vector<TCall>{{0, 20, 9}, {2, 0, 9}}));

  // Tenths are rounded with halves to even: 1.149 s is 11, 1.150 s is 12.
  for (auto [ms, sent] : {std::pair{1149, false}, {1150, true}}) {
    calls.clear();
    FilterProgressStep(0, 100);
    clock.AdvanceMs(ms);
    FilterProgressStep(1, 40);
    EXPECT_EQ(Percents().size(), sent ? 1u : 0u) << ms;
    FilterProgressStep(2, 0);
  }
}

TEST_F(ProgressTest, ReportsAreThrottledAndRepeatsRestartTheInterval) {
  FilterProgressStep(0, 100);
  struct TStep {
    int AtMs, Position;
  };
  const TStep steps[] = {
      {1200, 10},  // first after the delay: sent
      {1400, 20},  // 0.2 s later: dropped
      {1500, 30},  // 0.3 s after the last report: sent
      {1800, 30},  // same percentage: not sent, but the interval restarts
      {2000, 40},  // 0.2 s after that: dropped
      {2100, 50},  // sent
  };
  int now = 0;
  for (const TStep& s : steps) {
    // AtMs counts from the begin step, so the clock moves by the difference: from 1200 to 1400 it
    // advances 200 ms.
    clock.AdvanceMs(s.AtMs - now);
    now = s.AtMs;
    FilterProgressStep(1, s.Position);
  }
  EXPECT_EQ(Percents(), (std::vector<int>{10, 30, 50}));
  FilterProgressStep(2, 0);
  EXPECT_EQ(calls.back(), (TCall{2, 0, 0}));
  EXPECT_EQ(Percents().back(), 100);
}

TEST_F(ProgressTest, KeepStartTimeChainsOperations) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    calls.clear();
    SetFilterKeepStartTime(false);
    FilterProgressStep(0, 100);
    // The first operation stops at 1.0 s, inside the delay, so its end sends no 100 and the count
    // below belongs to the chained operation alone.
    clock.AdvanceMs(1000);
    FilterProgressStep(2, 0);
    SetFilterKeepStartTime(keep);
    FilterProgressStep(0, 100);  // the chained operation
    clock.AdvanceMs(200);        // 1.2 s after the first began
    FilterProgressStep(1, 50);
    EXPECT_EQ(Percents().size(), keep ? 1u : 0u);
    clock.AdvanceMs(1000);  // 1.2 s after the second began
    FilterProgressStep(1, 60);
    EXPECT_EQ(Percents().back(), 60);
    FilterProgressStep(2, 0);
  }
}

TEST_F(ProgressTest, TickRunsOneWholePass) {
  SetFilterPasses(4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(state.Pass, i);
    EXPECT_TRUE(FilterProgressTick());
    EXPECT_FALSE(state.Running);
  }
  // Each of the four ticks sends a begin with maximum 1, but only the last pass sends the end
  // stage; the clock stands still, so there are no percentages.
  std::vector<TCall> want(4, TCall{0, 1, 0});
  want.push_back({2, 0, 0});
  EXPECT_EQ(calls, want);

  // The answer is the switch as it was on entry, even when the display sets
  // it meanwhile.
  SetFilterPasses(1);
  SetFilterProgressCallback([this](uint8_t stage, int, int) {
    if (stage == 0) state.Aborted = true;
  });
  // The begin callback sets Aborted during this call, yet it still returns true; the next tick
  // finds the switch set on entry and returns false.
  EXPECT_TRUE(FilterProgressTick());
  EXPECT_FALSE(FilterProgressTick());
}

TEST_F(ProgressTest, DisabledAndAbortedLeaveTheStateAlone) {
  FilterProgressStep(0, 40);
  clock.AdvanceMs(2000);
  calls.clear();
  // Taken two seconds into a running operation, when a position step would be due for sending; a
  // begin with 10 would change Max and an end would clear Running.
  const int max = state.Max, pass = state.Pass, percent = state.LastPercent;

  state.Disabled = true;
  for (uint8_t stage : {0, 1, 2}) EXPECT_TRUE(FilterProgressStep(stage, 10));
  EXPECT_TRUE(FilterProgressTick());
  state.Disabled = false;
  state.Aborted = true;
  for (uint8_t stage : {0, 1, 2}) EXPECT_FALSE(FilterProgressStep(stage, 10));

  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(state.Max, max);
  EXPECT_EQ(state.Pass, pass);
  EXPECT_EQ(state.LastPercent, percent);
  EXPECT_TRUE(state.Running);
}

TEST_F(ProgressTest, ScopeEndsTheOperationAlsoWhenItThrows) {
  try {
    TFilterProgressScope progress(10);
    ASSERT_TRUE(progress);
    progress.Step(3);
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(calls, (std::vector<TCall>{{0, 10, 0}, {2, 0, 0}}));
  EXPECT_FALSE(IsFilterProgressRunning());

  calls.clear();
  try {
    FilterProgressStep(0, 10);
    // Ends an operation that was begun by hand, whereas the scope above does both the begin and
    // the end.
    TFilterProgressEndGuard end;
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(calls, (std::vector<TCall>{{0, 10, 0}, {2, 0, 0}}));

  // Refused at the start: the operation does nothing and sends nothing more.
  calls.clear();
  state.Aborted = true;
  {
    TFilterProgressScope progress(10);
    EXPECT_FALSE(progress);
    // Cleared while the scope is still alive, because an aborted state would itself swallow an end
    // step; the empty list then shows that a refused scope sends none.
    state.Aborted = false;
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(ProgressTest, EndOfCommandResetsTheState) {
  SetFilterPasses(3);
  SetFilterKeepStartTime(true);
  SetFilterProgressTag(7);
  FilterProgressStep(0, 100);
  state.Aborted = true;
  state.Disabled = true;
  calls.clear();
  // The end stage must get out although the operation is aborted, disabled and on the first of
  // three passes, each of which would hold back an ordinary end step.
  EndFilterProgress();
  EXPECT_FALSE(state.Aborted);
  EXPECT_FALSE(state.Disabled);
  EXPECT_EQ(state.Passes, 1);
  EXPECT_EQ(state.Pass, 0);
  EXPECT_FALSE(state.KeepStartTime);
  EXPECT_FALSE(IsFilterProgressRunning());
  EXPECT_EQ(calls, (std::vector<TCall>{{2, 0, 0}}));  // the tag is cleared first

  calls.clear();
  EndFilterProgress();  // nothing running: nothing sent
  EXPECT_TRUE(calls.empty());
}

TEST_F(ProgressTest, MainFormServices) {
  BeginProgress("none installed", true);  // does nothing
  EndProgress();
  {
    TFakeMainForm form;
    EXPECT_EQ(MainFormServices(), &form);
    BeginProgress("Flou", true);
    FilterProgressStep(0, 5);
    state.Aborted = true;
    // Does the end-of-command work as well as telling the form: Aborted is cleared and the running
    // operation's end stage is sent.
    EndProgress();
    ASSERT_EQ(form.Calls.size(), 2u);
    EXPECT_EQ(form.Calls[0].Name, "BeginProgress");
    EXPECT_EQ(form.Calls[0].StatusText, "Flou");
    EXPECT_TRUE(form.Calls[0].BusyCursor);
    EXPECT_EQ(form.Calls[1].Name, "EndProgress");
    EXPECT_FALSE(state.Aborted);
    EXPECT_EQ(calls.back(), (TCall{2, 0, 0}));
  }
  // The fake form registers itself for its lifetime, so leaving the block leaves no form
  // installed.
  EXPECT_EQ(MainFormServices(), nullptr);

  // The display is installed once, on the first paint.
  ResetFilterProgress();
  int first = 0, second = 0;
  EXPECT_TRUE(InstallProgressCallbackOnce([&](uint8_t, int, int) { ++first; }));
  EXPECT_FALSE(InstallProgressCallbackOnce([&](uint8_t, int, int) { ++second; }));
  FilterProgressTick();
  EXPECT_EQ(first, 2);  // begin and end; no percentage within the delay
  EXPECT_EQ(second, 0);
}

TEST_F(ProgressTest, CodecAdapters) {
  const TFilterGraphicProgress& g = FilterGraphicProgress();
  // The starting value 0 becomes the default maximum of 100, so 40 is sent as 40 percent; the 77
  // given at the end appears nowhere.
  EXPECT_TRUE(g.JpegProgress(TProgressStage::psStarting, 0));
  clock.AdvanceMs(1500);
  EXPECT_TRUE(g.JpegProgress(TProgressStage::psRunning, 40));
  EXPECT_TRUE(g.JpegProgress(TProgressStage::psEnding, 77));
  EXPECT_EQ(calls, (std::vector<TCall>{{0, 100, 0}, {1, 40, 0}, {1, 100, 0}, {2, 0, 0}}));

  calls.clear();
  EXPECT_TRUE(g.ZStreamProgress(0, 500));
  clock.AdvanceMs(1500);
  EXPECT_TRUE(g.ZStreamProgress(1, 250));
  // Stage 7 acts as an end here and its value 123 is dropped; before it, 250 of 500 gave 50
  // percent.
  EXPECT_TRUE(g.ZStreamProgress(7, 123));
  EXPECT_EQ(calls, (std::vector<TCall>{{0, 500, 0}, {1, 50, 0}, {1, 100, 0}, {2, 0, 0}}));

  state.Aborted = true;  // the answer goes back to the codec loop
  EXPECT_FALSE(g.ZStreamProgress(1, 10));
  EXPECT_FALSE(g.JpegProgress(TProgressStage::psRunning, 10));
}

}  // namespace
