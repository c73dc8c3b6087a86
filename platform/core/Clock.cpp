// The clock in use, behind an atomic pointer so that a worker thread reading
// the time never races with a test installing its fake.
#include "platform/core/Clock.h"

#include <atomic>

namespace {

class TSteadyClock final : public TClock {
 public:
  time_point Now() const override { return std::chrono::steady_clock::now(); }
};

const TSteadyClock gSteadyClock;
std::atomic<const TClock*> gClock{nullptr};  // nullptr: the steady clock

}  // namespace

const TClock& Clock() {
  const TClock* clock = gClock.load(std::memory_order_acquire);
  return clock ? *clock : gSteadyClock;
}

int64_t ClockMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock().Now().time_since_epoch()).count();
}

const TClock* SetClock(const TClock* clock) {
  return gClock.exchange(clock, std::memory_order_acq_rel);
}
