// The progress protocol of long operations: one program-wide progress state
// that turns row counts into an overall percentage across passes, throttles
// the reports in time (on the injectable clock) and hands them to the one
// callback the main window installs; its answers tell loops to go on or stop.
//
// UI thread only: the state is a plain global without a lock. A filter that
// runs in row bands reports from the calling thread only (see ThreadPool.h).
// Work on a thread of its own (the dialogs' preview) installs a state of
// that thread's with TFilterProgressThreadScope, so it never touches the
// program's.
//
// How a long operation uses it:
//   TFilterProgressScope progress(Rect.Height());   // stage 0
//   if (!progress) return;                          // aborted: do nothing
//   for (int y = Rect.Top; y < Rect.Bottom; ++y) {
//     if (!progress.Step(y - Rect.Top)) break;      // stage 1, before the row
//     ...
//   }                                               // stage 2, also on throw
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/core/Clock.h"
#include "platform/graphics/JpegImage.h"

// Stage 0: a pass begins, Value = its maximum; stage 1: Value = the overall
// percentage 0..100; stage 2: the operation has ended, Value = 0.
using TFilterProgressCallback = std::function<void(uint8_t Stage, int Value, int Tag)>;

struct TFilterProgressState {
  bool Disabled = false;     // the entry routine does nothing and answers true
  bool Aborted = false;      // the entry routine answers false
  int Interval = 3;          // tenths of a second between percentages; <= 0 none
  int InitialDelay = 12;     // tenths of a second before the first; <= 0 none
  int Passes = 1;            // passes of the running operation, >= 1
  int Pass = 0;              // current pass, 0-based
  int Max = 1;               // maximum of the current pass, > 0
  int Tag = 0;               // third argument of every callback
  bool Running = false;      // between a begin and an end
  bool KeepStartTime = false;  // a new first pass keeps the earlier start
  TFilterProgressCallback Callback;  // installed by the main window
  TClock::time_point StartTime{};    // start of the first pass
  TClock::time_point LastReport{};   // last percentage report (or the start)
  bool FirstWait = false;    // true until the initial delay has passed
  int LastPercent = -1;      // last percentage sent; -1 after a start
};

// The one progress state of the program.
TFilterProgressState& FilterProgressState();
// Back to the initial values, callback removed (tests).
void ResetFilterProgress();

// Installs the callback (an empty one removes it).
void SetFilterProgressCallback(TFilterProgressCallback Callback);

// The entry of all long operations. Disabled: true, nothing else; Aborted:
// false, nothing else. Stage 0 begins a pass of maximum Value (100 when
// Value <= 0); stage 1 reports position Value clamped into 0..Max; any other
// stage ends the pass. Answers true to go on.
bool FilterProgressStep(uint8_t Stage, int Value);

// Passes := N (1 when N < 1), Pass := 0.
void SetFilterPasses(int N);
bool IsFirstFilterPass();  // Pass = 0
bool IsLastFilterPass();   // Pass + 1 = Passes
void SetFilterKeepStartTime(bool Keep);
void SetFilterProgressTag(int Tag);
bool IsFilterProgressRunning();
// One whole pass at once: begin with maximum 1, a report at one half, end
// (silent while Disabled). Answers the negation of Aborted as it was on entry.
bool FilterProgressTick();

// The progress duties of the main window's end of a command: clears Aborted
// and Disabled, one pass, KeepStartTime off, Tag 0, then the end stage when
// a pass is still running.
void EndFilterProgress();

// Stage 0 at construction and stage 2 at destruction (also when an exception
// passes), unless stage 0 answered false: then the operation does nothing
// and sends nothing more.
class TFilterProgressScope {
 public:
  explicit TFilterProgressScope(int Total) : ok_(FilterProgressStep(0, Total)) {}
  ~TFilterProgressScope();
  TFilterProgressScope(const TFilterProgressScope&) = delete;
  TFilterProgressScope& operator=(const TFilterProgressScope&) = delete;

  // False when stage 0 answered false.
  explicit operator bool() const noexcept { return ok_; }
  // Stage 1 at Position (counted from 0); false: stop the loop now.
  bool Step(int Position) { return FilterProgressStep(1, Position); }

 private:
  bool ok_;
};

// While it lives, every call of this protocol on the constructing thread
// works on State (its callback included) instead of the program's state,
// and the entry routines answer false once *Abort is set (Abort may be
// null). Scopes nest; each one puts back the one it found.
class TFilterProgressThreadScope {
 public:
  TFilterProgressThreadScope(TFilterProgressState& State, const std::atomic<bool>* Abort);
  ~TFilterProgressThreadScope();
  TFilterProgressThreadScope(const TFilterProgressThreadScope&) = delete;
  TFilterProgressThreadScope& operator=(const TFilterProgressThreadScope&) = delete;

 private:
  TFilterProgressState* previousState_;
  const std::atomic<bool>* previousAbort_;
};

// For inner loops that report rows and end the progress but leave the begin
// to their caller: stage 2 at destruction only.
class TFilterProgressEndGuard {
 public:
  TFilterProgressEndGuard() = default;
  ~TFilterProgressEndGuard();
  TFilterProgressEndGuard(const TFilterProgressEndGuard&) = delete;
  TFilterProgressEndGuard& operator=(const TFilterProgressEndGuard&) = delete;
};

// Stages of an image codec's progress event.
enum class TProgressStage : uint8_t { psStarting, psRunning, psEnding };

// The progress events of the JPEG image class and of the zlib compression
// and decompression streams, forwarded into the protocol. The JPEG class's
// progress hook (HookJpegProgress) turns the libjpeg progress manager's
// counters into a percent and calls JpegProgress; the zlib stream wrapper's
// hook (HookZStreamProgress) calls ZStreamProgress from its loop. Both answer
// FilterProgressStep's answer.
class TFilterGraphicProgress {
 public:
  // Starting: stage 0 with 100; running: stage 1 with PercentDone; ending:
  // stage 2 with 0.
  bool JpegProgress(TProgressStage Stage, int PercentDone) const;
  // Stages 0 and 1 pass on with their value; any other stage is stage 2.
  bool ZStreamProgress(int Stage, int Value) const;
};

// The program's one instance (it has no state).
const TFilterGraphicProgress& FilterGraphicProgress();

// Points a JPEG image's progress event at the protocol: starting becomes
// stage 0 with 100, running stage 1 with the percent done, ending stage 2.
void HookJpegProgress(TJPEGImage& Image);

// The progress event of a zlib compression or decompression stream: the
// stage (0 begin with the row count, 1 a row, other values the end) and its
// value; answers false to stop.
using TZStreamProgressEvent = std::function<bool(int Stage, int Value)>;
// Points a zlib stream's progress event at the protocol: stages 0 and 1
// pass on with their value, any other stage becomes stage 2 with 0.
void HookZStreamProgress(TZStreamProgressEvent& Event);
