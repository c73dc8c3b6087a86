/*
 * Renders filter previews on a worker thread and puts the newest result into the current layer on
 * the interface thread. Request fills a one-place queue, WorkerLoop runs the job into scratch_,
 * and a queued call to Deliver swaps that plane with the layer. mutex_ guards the queue, the state
 * and the job ids; raising latest_ makes earlier work out of date. Two dirty rectangles record
 * where the layer and the scratch may differ from the before-copy, so a new job restores only
 * those rows. Code that changes the layer by another route has to call LayerChangedElsewhere, or
 * the next restore misses rows.
 */
#include "dialogs/base/PreviewRunner.h"

#include <QTimer>
#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "document/undo/BmpMem24.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/ThreadPool.h"
#include "platform/core/FailureText.h"
#include "platform/core/Random.h"

// Called on the worker thread, once for each job, just before its render.
std::function<void()> TPreviewRunner::JobStartHookForTesting;

namespace {

// The runners alive (interface thread only); never freed, since dialogs
// may outlive the program's statics.
std::vector<TPreviewRunner*>& Runners() {
  static auto* runners = new std::vector<TPreviewRunner*>;
  return *runners;
}

// With a 40 by 200 plane, {-5, 10, 50, 300} becomes {0, 10, 40, 200}. A rectangle wholly outside
// comes back as TRect{}, not with crossed edges.
TRect Clipped(TRect R, int W, int H) {
  R.Left = std::max(R.Left, 0);
  R.Top = std::max(R.Top, 0);
  R.Right = std::min(R.Right, W);
  R.Bottom = std::min(R.Bottom, H);
  if (R.Right <= R.Left || R.Bottom <= R.Top) return TRect{};
  return R;
}

bool IsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// An empty side is skipped, not merged: {0, 0, 0, 0} with {10, 20, 30, 40} would otherwise grow to
// {0, 0, 30, 40}.
TRect Union(const TRect& A, const TRect& B) {
  if (IsEmptyRect(A)) return B;
  if (IsEmptyRect(B)) return A;
  return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
               std::max(A.Bottom, B.Bottom)};
}

bool Is24(const TBitmap* B) { return B && !B->Empty() && B->PixelFormat() == TPixelFormat::pf24bit; }

// Rows of R copied from Src into Dst (same size), in bands on the pool.
void CopyRows(const TBitmap& Src, TBitmap& Dst, const TRect& R) {
  if (IsEmptyRect(R)) return;
  // Three bytes a pixel: columns 10 to 30 are 60 bytes starting at offset 30 of the row. The bands
  // write separate rows, so they need no lock.
  const size_t bytes = size_t(R.Right - R.Left) * 3;
  ParallelRows(R.Top, R.Bottom, 64, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) std::memcpy(Dst.ScanLine(y) + size_t(R.Left) * 3, Src.ScanLine(y) + size_t(R.Left) * 3, bytes);
  });
}

}  // namespace

void CancelPreviewJobs() { TPreviewRunner::CancelAll(); }

void TPreviewRunner::CancelAll() {
  // A copy: a runner's callbacks may create or end others.
  const std::vector<TPreviewRunner*> runners = Runners();
  for (TPreviewRunner* r : runners) r->Cancel();
}

TPreviewRunner::TPreviewRunner(QObject* Parent) : QObject(Parent) {
  Runners().push_back(this);
  poll_ = new QTimer(this);
  poll_->setInterval(100);
  connect(poll_, &QTimer::timeout, this, [this] { PollProgress(); });
}

TPreviewRunner::~TPreviewRunner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queued_.reset();
    abort_ = true;
  }
  wake_.notify_all();
  // The thread uses this object's members, so it must have ended before they go. Raising abort_
  // above lets a running job stop early.
  if (worker_.joinable()) worker_.join();
  EndProgressDisplay();
  auto& runners = Runners();
  runners.erase(std::remove(runners.begin(), runners.end(), this), runners.end());
}

bool TPreviewRunner::CaptureShowing(int EdgeMode, bool Confine) {
  TMainFormServices* s = MainFormServices();
  if (!s) return false;
  TBitmap* layer = s->ActiveLayerBitmap();
  const TBitmap* before = s->OperationImage();
  if (!Is24(layer) || !Is24(before) || layer->Width() != before->Width() || layer->Height() != before->Height())
    return false;
  // Same layer, copy and settings: the captured mask and dirty rectangles still hold, so a running
  // job is left for Request to supersede without waiting here.
  if (showing_ && layer == layer_ && before == before_ && EdgeMode == edgeMode_ && Confine == confine_) return true;
  std::shared_ptr<const TBitmap> mask;
  TRect region{};
  if (!s->PreviewConfinement(Confine ? EdgeMode : -1, mask, region)) return false;
  if (mask && (mask->Width() < layer->Width() || mask->Height() < layer->Height() ||
               mask->PixelFormat() != TPixelFormat::pf24bit))
    return false;
  // Comes after every refusal, so a failed capture leaves the previous one intact, and before the
  // fields change, so no job is still running when they do.
  Cancel();
  layer_ = layer;
  before_ = before;
  mask_ = Confine ? std::move(mask) : nullptr;
  maskRegion_ = mask_ ? Clipped(region, layer->Width(), layer->Height()) : TRect{};
  edgeMode_ = EdgeMode;
  confine_ = Confine;
  // Unknown until a result of ours went in.
  layerDirty_ = TRect{0, 0, layer->Width(), layer->Height()};
  showing_ = true;
  return true;
}

bool TPreviewRunner::Request(TFilterRender Render, int EdgeMode, bool Confine) {
  if (!Render || !CaptureShowing(EdgeMode, Confine)) return false;
  TMainFormServices* s = MainFormServices();
  const TRect rect = Clipped(s->GetOperationRect(), layer_->Width(), layer_->Height());
  if (IsEmptyRect(rect)) return false;
  auto job = std::make_unique<TJob>();
  job->Render = std::move(Render);
  job->Rect = rect;
  // The seed is read here, on the interface thread, and travels with the job.
  job->Seed = RandSeed();
  job->Before = before_;
  job->Mask = mask_;
  job->MaskRegion = maskRegion_;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job->Id = ++latest_;
    // Replaces a job still waiting. If 5 runs while 6 and then 7 are requested, 5 is aborted, 6 is
    // never started and 7 is next.
    queued_ = std::move(job);
    if (state_ == TState::Running) abort_ = true;
    // A result not yet delivered is out of date now.
    if (state_ == TState::Finished) state_ = TState::Idle;
    // The thread starts with the first request and then serves all later ones until the
    // destructor.
    if (!worker_.joinable()) worker_ = std::thread([this] { WorkerLoop(); });
  }
  wake_.notify_all();
  if (!poll_->isActive()) poll_->start();
  return true;
}

bool TPreviewRunner::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queued_ || state_ != TState::Idle;
}

bool TPreviewRunner::Cancel() {
  bool dropped;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    dropped = queued_ || state_ != TState::Idle;
    queued_.reset();
    ++latest_;  // whatever is running or waiting is out of date
    if (state_ == TState::Running) abort_ = true;
    // Blocks until the worker has left the job; the wait releases mutex_, which the worker needs
    // to report its end. After this the scratch and the copy are free for the caller's thread.
    idle_.wait(lock, [this] { return state_ != TState::Running; });
    state_ = TState::Idle;
    finished_ = 0;
  }
  poll_->stop();
  EndProgressDisplay();
  return dropped;
}

bool TPreviewRunner::Settle() {
  uint64_t ready = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!queued_ && state_ == TState::Finished && finished_ == latest_) ready = finished_;
  }
  if (!ready) return Cancel();
  // Puts the finished result in at once. The call the worker queued for the same id later finds
  // the state no longer Finished and returns.
  Deliver(ready);
  return false;
}

bool TPreviewRunner::EndShowing() {
  const bool dropped = Cancel();
  showing_ = false;
  layer_ = nullptr;
  before_ = nullptr;
  mask_.reset();
  return dropped;
}

void TPreviewRunner::LayerChangedElsewhere() {
  // The whole layer counts as different from the copy, since after the next swap this plane
  // becomes the scratch and must be restored from it.
  if (layer_) layerDirty_ = TRect{0, 0, layer_->Width(), layer_->Height()};
}

void TPreviewRunner::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || queued_; });
    if (stopping_) return;
    const std::unique_ptr<TJob> job = std::move(queued_);
    // Clears the abort meant for an earlier job. Request and Cancel raise it under the same mutex
    // and only while Running, so none aimed at this job is lost.
    abort_ = false;
    percent_ = -1;
    failed_ = false;
    state_ = TState::Running;
    lock.unlock();
    std::string failure;
    const bool done = RunJob(*job, failure);
    lock.lock();
    const bool latest = job->Id == latest_ && !abort_ && !queued_;
    // Not done with an empty failure text means the job was aborted, which is reported to nobody.
    if (latest && (done || !failure.empty())) {
      state_ = TState::Finished;
      finished_ = job->Id;
      failed_ = !done;
      failure_ = failure;
      const uint64_t id = job->Id;
      QMetaObject::invokeMethod(this, [this, id] { Deliver(id); }, Qt::QueuedConnection);
    } else {
      state_ = TState::Idle;
    }
    idle_.notify_all();
  }
}

bool TPreviewRunner::RunJob(const TJob& Job, std::string& Failure) {
  // Nothing may leave the worker: a failure anywhere in the job (no memory
  // for the scratch plane included) is the job's message.
  try {
    return RunJobSteps(Job);
  } catch (...) {
    Failure = FailureText(std::current_exception());
    return false;
  }
}

bool TPreviewRunner::RunJobSteps(const TJob& Job) {
  // The scratch and the copy belong to this thread until the job ends: the
  // interface thread joins before it swaps the scratch or changes the copy.
  const TBitmap& before = *Job.Before;
  if (scratch_.Width() != before.Width() || scratch_.Height() != before.Height() ||
      scratch_.PixelFormat() != TPixelFormat::pf24bit) {
    AssignBitmap24(before, scratch_);
  } else {
    // Size and format match, so only the rows the scratch may have changed are brought back from
    // the copy.
    CopyRows(before, scratch_, scratchDirty_);
    scratch_.SetTransparent(before.Transparent());
  }
  scratch_.XPelsPerMeter = before.XPelsPerMeter;
  scratch_.YPelsPerMeter = before.YPelsPerMeter;
  // Whatever happens from here, these rows may differ from the copy.
  touched_ = Union(Job.Rect, Job.MaskRegion);
  scratchDirty_ = touched_;

  TFilterProgressState progress;
  // The worker only stores the percentage; PollProgress shows it from the interface thread's
  // timer.
  progress.Callback = [this](uint8_t Stage, int Value, int) {
    if (Stage == 1) percent_ = Value;
  };
  TFilterProgressThreadScope progressScope(progress, &abort_);
  TRandomThreadScope randomScope(Job.Seed);
  if (JobStartHookForTesting) JobStartHookForTesting();
  Job.Render(scratch_, before, Job.Rect);
  // A render cut short is dropped before the time is spent on the mask.
  if (abort_) return false;
  if (Job.Mask && !IsEmptyRect(Job.MaskRegion)) {
    const TRect& R = Job.MaskRegion;
    const int64_t bytes = int64_t(R.Right - R.Left) * 3;
    const TBitmap& mask = *Job.Mask;
    ParallelRows(R.Top, R.Bottom, 64, [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const size_t x = size_t(R.Left) * 3;
        BlendBytesThroughMask(scratch_.ScanLine(y) + x, before.ScanLine(y) + x, mask.ScanLine(y) + x, bytes);
      }
    });
  }
  return !abort_;
}

void TPreviewRunner::Deliver(uint64_t Id) {
  bool failed = false;
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != TState::Finished || finished_ != Id || Id != latest_) return;
    state_ = TState::Idle;
    finished_ = 0;
    failed = failed_;
    failure = failure_;
    TMainFormServices* s = MainFormServices();
    TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
    // The document or its layer changed under the job: the result belongs
    // nowhere.
    const bool fits = showing_ && layer && layer == layer_ && s->OperationImage() == before_ &&
                      layer->Width() == scratch_.Width() && layer->Height() == scratch_.Height() &&
                      layer->PixelFormat() == TPixelFormat::pf24bit;
    if (!fits) {
      failed = false;
      failure.clear();
    } else if (!failed) {
      const int xppm = layer->XPelsPerMeter, yppm = layer->YPelsPerMeter;
      // Exchanges the planes instead of copying pixels. The old layer becomes the scratch, so its
      // dirty rectangle moves along with it, and the layer takes touched_.
      std::swap(*layer, scratch_);
      layer->XPelsPerMeter = xppm;
      layer->YPelsPerMeter = yppm;
      scratchDirty_ = layerDirty_;
      layerDirty_ = touched_;
    }
    if (!fits) {
      poll_->stop();
      EndProgressDisplay();
      return;
    }
  }
  // The lock is released before the callbacks, as one that calls Request or Cancel would lock
  // mutex_ again and hang.
  poll_->stop();
  EndProgressDisplay();
  if (failed) {
    if (OnFailed) OnFailed(failure);
  } else if (OnDelivered) {
    OnDelivered();
  }
}

void TPreviewRunner::PollProgress() {
  const int p = percent_;
  const TFilterProgressCallback& callback = FilterProgressState().Callback;
  // percent_ stays at -1 until the job first reports a value, so quick jobs may never open the
  // display.
  if (p < 0 || !callback) return;
  if (!progressShown_) {
    progressShown_ = true;
    callback(0, 100, 0);
  }
  callback(1, p, 0);
}

void TPreviewRunner::EndProgressDisplay() {
  // Sends the closing stage only if an opening one was sent, so repeated calls do nothing.
  if (!progressShown_) return;
  progressShown_ = false;
  if (const TFilterProgressCallback& callback = FilterProgressState().Callback) callback(2, 0, 0);
}
