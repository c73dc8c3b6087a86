// The injectable clock: monotonic time for throttled progress, re-open
// guards and timers. Tests install a fake and move it by hand.
#pragma once

#include <chrono>
#include <memory>

class TClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  using duration = std::chrono::steady_clock::duration;
  virtual ~TClock() = default;
  virtual time_point Now() const = 0;
};

// The clock in use (the steady clock unless a test installed another).
const TClock& Clock();
// Milliseconds of the clock in use, from an arbitrary origin.
int64_t ClockMilliseconds();
// Installs a clock; nullptr restores the steady clock. Answers the previous one.
const TClock* SetClock(const TClock* clock);

// A clock that moves only when told (tests).
class TFakeClock : public TClock {
 public:
  time_point Now() const override { return now_; }
  void Advance(duration d) { now_ += d; }
  void AdvanceMs(int64_t ms) { now_ += std::chrono::milliseconds(ms); }

 private:
  time_point now_{std::chrono::hours(1)};
};

// Installs a fake clock for the lifetime of the object.
class TScopedFakeClock : public TFakeClock {
 public:
  TScopedFakeClock() : previous_(SetClock(this)) {}
  ~TScopedFakeClock() override { SetClock(previous_); }

 private:
  const TClock* previous_;
};
