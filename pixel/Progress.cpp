/*
 * Turns the begin, step and end calls of long loops into a throttled percentage for one callback,
 * and answers whether the loop may go on. State() picks the record the calling thread works on,
 * and the reporting routines reach their settings through it. FilterProgressStep checks the
 * disable and abort flags, then hands over to Begin, Report or End. The scope and guard
 * destructors and the codec hooks feed that same entry. EndFilterProgress puts the flags and pass
 * settings back after a command.
 */
#include "pixel/Progress.h"

#include <atomic>
#include <thread>
#include <utility>

#include "platform/core/Numbers.h"

namespace {

// A worker thread's own state while its scope lives (TFilterProgressThreadScope).
thread_local TFilterProgressState* tThreadState = nullptr;
thread_local const std::atomic<bool>* tThreadAbort = nullptr;

// The thread that installed the display's callback: the program's state is
// its alone.
std::atomic<std::thread::id> gOwner{};

// A thread's own scope state wins over the owner test. Until a callback has been installed there
// is no owner, and threads without a scope all get the program's state.
TFilterProgressState& State() {
  static TFilterProgressState state;
  if (tThreadState) return *tThreadState;
  const std::thread::id owner = gOwner.load(std::memory_order_relaxed);
  if (owner != std::thread::id() && owner != std::this_thread::get_id()) {
    // A thread of its own that installed no state (a reader decoding a
    // preview, say) reports to nobody: the display is the interface's.
    thread_local TFilterProgressState quiet = [] {
      TFilterProgressState q;
      q.Disabled = true;
      return q;
    }();
    return quiet;
  }
  return state;
}

bool AbortRequested() { return tThreadAbort && tThreadAbort->load(std::memory_order_relaxed); }

// Tenths of a second from T to now, rounded halves to even.
int64_t TenthsSince(TClock::time_point T) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock().Now() - T);
  // Rounding lets a limit pass up to half a tenth early: 1.15 s gives 11.5, which rounds to 12 and
  // meets a delay of 12.
  return Round(static_cast<double>(ns.count()) / 1e8);
}

void Begin(int M) {
  TFilterProgressState& s = State();
  if (M > 0) s.Max = M;
  if (s.Callback) s.Callback(0, s.Max, s.Tag);
  // Only the first pass resets the clock and the throttle, so the initial delay and the intervals
  // run on across the passes of one operation.
  if (s.Pass == 0) {
    if (!s.KeepStartTime) s.StartTime = Clock().Now();
    s.LastReport = s.StartTime;
    s.FirstWait = true;
    s.LastPercent = -1;
  }
  s.Running = true;
}

void Report(double F) {
  TFilterProgressState& s = State();
  if (s.FirstWait && s.InitialDelay > 0) {
    if (TenthsSince(s.StartTime) < s.InitialDelay) return;
    s.FirstWait = false;
  }
  if (s.Interval > 0) {
    if (TenthsSince(s.LastReport) < s.Interval) return;
    s.LastReport = Clock().Now();
  }
  if (!s.Callback) return;
  // Each pass owns an equal share of the range: halfway through the second of two passes is (1 +
  // 0.5) / 2 * 100 = 75.
  const int p = RoundToInt((s.Pass + F) / s.Passes * 100);
  if (p == s.LastPercent) return;
  s.LastPercent = p;
  s.Callback(1, p, s.Tag);
}

void End() {
  TFilterProgressState& s = State();
  s.Running = false;
  if (s.Pass + 1 >= s.Passes && s.Callback) {
    // While FirstWait is still set no percentage has been shown, so the closing 100 is left out
    // and only the end stage goes out.
    if (!s.FirstWait) s.Callback(1, 100, s.Tag);
    s.Callback(2, 0, s.Tag);
  }
  // The index stops at the last pass, so IsLastFilterPass stays true after the end.
  if (s.Pass < s.Passes - 1) ++s.Pass;
}

}  // namespace

TFilterProgressState& FilterProgressState() { return State(); }

void ResetFilterProgress() { State() = TFilterProgressState{}; }

void SetFilterProgressCallback(TFilterProgressCallback Callback) {
  // The owner is stored before State() runs; otherwise a thread taking over from another would get
  // its quiet state and the callback would land there.
  if (Callback) gOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
  State().Callback = std::move(Callback);
}

bool FilterProgressStep(uint8_t Stage, int Value) {
  TFilterProgressState& s = State();
  if (s.Disabled) return true;
  if (s.Aborted || AbortRequested()) return false;
  if (Stage == 0) {
    Begin(Value <= 0 ? 100 : Value);
  } else if (Stage == 1) {
    const int v = Value < 0 ? 0 : Value > s.Max ? s.Max : Value;
    // Begin stores only positive maxima, which keeps this divisor from being 0.
    Report(static_cast<double>(v) / s.Max);
  } else {
    End();
  }
  return true;
}

void SetFilterPasses(int N) {
  State().Passes = N < 1 ? 1 : N;
  State().Pass = 0;
}

bool IsFirstFilterPass() { return State().Pass == 0; }
bool IsLastFilterPass() { return State().Pass + 1 == State().Passes; }
void SetFilterKeepStartTime(bool Keep) { State().KeepStartTime = Keep; }
void SetFilterProgressTag(int Tag) { State().Tag = Tag; }
bool IsFilterProgressRunning() { return State().Running; }

bool FilterProgressTick() {
  // Taken before the pass, so an abort raised by the callback shows only in the next answer.
  const bool result = !State().Aborted && !AbortRequested();
  if (!State().Disabled) {
    Begin(1);
    Report(0.5);
    End();
  }
  return result;
}

void EndFilterProgress() {
  TFilterProgressState& s = State();
  // Both flags are cleared first because FilterProgressStep below returns early on either. Setting
  // one pass makes End see the last pass and send stage 2.
  s.Aborted = false;
  s.Disabled = false;
  SetFilterPasses(1);
  SetFilterKeepStartTime(false);
  SetFilterProgressTag(0);
  // A pass aborted midway is still marked running, since its own end step was refused.
  if (IsFilterProgressRunning()) FilterProgressStep(2, 0);
}

TFilterProgressThreadScope::TFilterProgressThreadScope(TFilterProgressState& State, const std::atomic<bool>* Abort)
    : previousState_(tThreadState), previousAbort_(tThreadAbort) {
  // Both are kept as raw pointers, so State and Abort must outlive the scope.
  tThreadState = &State;
  tThreadAbort = Abort;
}

TFilterProgressThreadScope::~TFilterProgressThreadScope() {
  tThreadState = previousState_;
  tThreadAbort = previousAbort_;
}

TFilterProgressScope::~TFilterProgressScope() {
  if (!ok_) return;
  // A throwing display must not turn an unwinding filter into a terminate.
  try {
    FilterProgressStep(2, 0);
  } catch (...) {
  }
}

TFilterProgressEndGuard::~TFilterProgressEndGuard() {
  try {
    FilterProgressStep(2, 0);
  } catch (...) {
  }
}

bool TFilterGraphicProgress::JpegProgress(TProgressStage Stage, int PercentDone) const {
  switch (Stage) {
    case TProgressStage::psStarting: return FilterProgressStep(0, 100);
    case TProgressStage::psRunning: return FilterProgressStep(1, PercentDone);
    default: return FilterProgressStep(2, 0);
  }
}

bool TFilterGraphicProgress::ZStreamProgress(int Stage, int Value) const {
  // The test precedes the narrowing cast: a stage of 256 would otherwise become 0 and begin a
  // pass.
  if (Stage == 0 || Stage == 1) return FilterProgressStep(static_cast<uint8_t>(Stage), Value);
  return FilterProgressStep(2, 0);
}

const TFilterGraphicProgress& FilterGraphicProgress() {
  static const TFilterGraphicProgress instance;
  return instance;
}

void HookJpegProgress(TJPEGImage& Image) {
  Image.OnProgress = [](TJPEGProgressStage Stage, int PercentDone) {
    const TProgressStage stage = Stage == TJPEGProgressStage::psStarting  ? TProgressStage::psStarting
                                 : Stage == TJPEGProgressStage::psRunning ? TProgressStage::psRunning
                                                                          : TProgressStage::psEnding;
    FilterGraphicProgress().JpegProgress(stage, PercentDone);
  };
}

void HookZStreamProgress(TZStreamProgressEvent& Event) {
  Event = [](int Stage, int Value) { return FilterGraphicProgress().ZStreamProgress(Stage, Value); };
}
