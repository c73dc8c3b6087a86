#include "pixel/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include <sched.h>

namespace {
// Set on pool workers for their lifetime and on a calling thread while it
// runs bands, so that a ParallelRows inside a band runs inline instead of
// waiting for threads that are waiting for it.
thread_local int tlParallelDepth = 0;

struct TDepthGuard {
  TDepthGuard() { ++tlParallelDepth; }
  ~TDepthGuard() { --tlParallelDepth; }
};
}  // namespace

struct TThreadPool::TJob {
  int y0 = 0, rows = 0, bandCount = 0;
  TBandFn band = nullptr;
  void* context = nullptr;
  std::atomic<int> next{0};      // next band to hand out
  std::atomic<bool> stop{false};  // skip bands not yet started
  std::mutex mutex;               // guards done, rowsDone and error
  std::condition_variable finished;
  int done = 0;                   // bands ended (run or skipped)
  int rowsDone = 0;
  std::exception_ptr error;

  int BandBegin(int b) const { return y0 + int(int64_t(rows) * b / bandCount); }

  // Takes and runs one band; false when none is left.
  bool RunOne() {
    const int b = next.fetch_add(1);
    if (b >= bandCount) return false;
    const int yBegin = BandBegin(b), yEnd = BandBegin(b + 1);
    std::exception_ptr failure;
    bool ran = false;
    if (!stop.load()) {
      try {
        band(context, yBegin, yEnd);
        ran = true;
      } catch (...) {
        failure = std::current_exception();
        stop.store(true);
      }
    }
    std::lock_guard lock(mutex);
    if (failure && !error) error = failure;
    if (ran) rowsDone += yEnd - yBegin;
    // Notifying under the lock: the caller may free the job as soon as it
    // sees the last band end.
    if (++done == bandCount) finished.notify_all();
    else if (ran) finished.notify_all();  // progress for the caller
    return true;
  }
};

TThreadPool::TThreadPool(int ThreadCount) : threadCount_(std::max(ThreadCount, 1)) {
  workers_.reserve(static_cast<size_t>(threadCount_ - 1));
  for (int i = 1; i < threadCount_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

TThreadPool::~TThreadPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int TThreadPool::UsableCores() noexcept {
  const int hardware = static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
  // The cores this thread may run on (taskset, a container's share); more
  // threads than that would only take turns on them.
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (sched_getaffinity(0, sizeof mask, &mask) != 0) return hardware;
  return std::clamp(CPU_COUNT(&mask), 1, hardware);
}

TThreadPool& TThreadPool::Shared() {
  static TThreadPool pool(UsableCores());
  return pool;
}

bool TThreadPool::InParallelRegion() noexcept { return tlParallelDepth > 0; }

int TThreadPool::BandCount(int y0, int y1, int minRowsPerBand) const noexcept {
  const int64_t rows = int64_t(y1) - y0;
  const int64_t minRows = std::max(minRowsPerBand, 1);
  if (rows < 2 * minRows) return 1;
  return static_cast<int>(std::min<int64_t>(rows / minRows, int64_t(8) * threadCount_));
}

void TThreadPool::WorkerLoop() {
  TDepthGuard depth;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping with nothing left
    // The newest job first, chosen again after every band: a short job
    // started while a long one runs (the view's repaint while a preview
    // computes) gets every thread within a band's time instead of waiting
    // for all of the long one's bands to be handed out. Each caller runs
    // its own job's bands too, so none is left without a thread.
    std::shared_ptr<TJob> job = queue_.back();
    if (job->next.load() >= job->bandCount) {
      queue_.pop_back();
      continue;
    }
    lock.unlock();
    job->RunOne();
    lock.lock();
  }
}

bool TThreadPool::RunRows(int y0, int y1, int minRowsPerBand, TBandFn band, void* bandContext,
                          TProgressFn progress, void* progressContext) {
  if (y1 <= y0) return true;
  // Asked before any band starts, so a refusal runs nothing.
  if (progress && !progress(progressContext, 0)) return false;
  const int bandCount = BandCount(y0, y1, minRowsPerBand);
  if (bandCount <= 1 || InParallelRegion()) {
    // Not marked as a parallel region: a small range on the calling thread
    // may still start parallel work of its own.
    band(bandContext, y0, y1);
    return true;
  }

  auto job = std::make_shared<TJob>();
  job->y0 = y0;
  job->rows = y1 - y0;
  job->bandCount = bandCount;
  job->band = band;
  job->context = bandContext;
  if (!workers_.empty()) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(job);
    }
    wake_.notify_all();
  }

  bool goOn = true;
  std::exception_ptr progressError;
  // Reports rows finished so far; a false answer or a throw stops new bands.
  auto report = [&](int rowsDone) {
    if (!progress || !goOn || progressError) return;
    try {
      goOn = progress(progressContext, rowsDone);
    } catch (...) {
      progressError = std::current_exception();
    }
    if (!goOn || progressError) job->stop.store(true);
  };

  // The calling thread takes bands too and reports between them.
  for (bool first = true;; first = false) {
    // No report once every band is handed out.
    if (!first && job->next.load() < job->bandCount) {
      int rowsDone;
      {
        std::lock_guard lock(job->mutex);
        rowsDone = job->rowsDone;
      }
      report(rowsDone);
    }
    TDepthGuard depth;
    if (!job->RunOne()) break;
  }
  {
    std::unique_lock lock(job->mutex);
    int reported = job->rowsDone;
    while (job->done < job->bandCount) {
      job->finished.wait(lock);
      if (job->rowsDone != reported && job->done < job->bandCount) {
        reported = job->rowsDone;
        lock.unlock();
        report(reported);
        lock.lock();
      }
    }
  }
  if (!workers_.empty()) {
    std::lock_guard lock(mutex_);
    auto it = std::find(queue_.begin(), queue_.end(), job);
    if (it != queue_.end()) queue_.erase(it);
  }
  // Taken out of the job: a worker may still hold the job and free it later.
  std::exception_ptr error;
  {
    std::lock_guard lock(job->mutex);
    error = std::move(job->error);
  }
  if (error) std::rethrow_exception(error);
  if (progressError) std::rethrow_exception(progressError);
  return goOn;
}
