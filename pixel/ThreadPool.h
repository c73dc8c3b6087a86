// One small pool of worker threads shared by the pixel core, for routines
// whose arithmetic allows rows to be computed independently.
//
// ParallelRows(y0, y1, minRowsPerBand, fn) splits [y0, y1) into contiguous
// bands of at least minRowsPerBand rows and calls fn(yBegin, yEnd) for each,
// the calling thread taking bands as well. It runs everything inline (one
// call fn(y0, y1)) when the range is smaller than two bands or when called
// from inside a band (no nested deadlock); a pool of one thread runs the
// bands one after the other on the caller.
// It returns when every band has ended. When a band throws, bands not yet
// started are skipped and the first exception is rethrown on the caller
// after the running bands have ended.
//
// Rules for band functions: write only the rows of their own band (or their
// own output), keep all mutable state local to the band, and never call the
// progress protocol (Progress.h is UI-thread only). A filter that reports
// progress uses the overload with a progress function, which is called on
// the calling thread only, between bands, with the number of rows finished
// so far:
//
//   TFilterProgressScope progress(Rect.Height());
//   if (!progress) return;
//   ParallelRows(Rect.Top, Rect.Bottom, 16,
//                [&](int yBegin, int yEnd) { ... rows yBegin..yEnd - 1 ... },
//                [&](int rowsDone) { return progress.Step(rowsDone); });
//
// It is first called with 0 before any band starts (false: nothing runs),
// then between bands with a count that never decreases and never exceeds
// the rows. When it answers false (or throws), bands not yet started are
// skipped and ParallelRows answers false (or rethrows) once the running
// bands have ended. There are up to eight bands per thread, so the
// percentage moves smoothly; an inline run reports only the 0.
//
// Band results must not depend on where the bands split: an in-place filter
// that reads neighbour rows copies the rows around each band start first
// (see the ring of saved rows in scanlines.h).
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class TThreadPool {
 public:
  // ThreadCount threads in all, the calling thread included (ThreadCount - 1
  // workers); values below 1 count as 1.
  explicit TThreadPool(int ThreadCount);
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // The pool of the pixel core: one thread for every core the process may
  // run on (UsableCores, as the process starts it), created on first use.
  static TThreadPool& Shared();
  // The cores in the calling thread's affinity mask, at most
  // std::thread::hardware_concurrency and at least 1.
  static int UsableCores() noexcept;
  // True on a pool worker or inside a band run by ParallelRows.
  static bool InParallelRegion() noexcept;

  int ThreadCount() const noexcept { return threadCount_; }

  // The bands ParallelRows would use for [y0, y1): 1 when the range is
  // smaller than two bands of minRowsPerBand rows, else at most eight per
  // thread and never fewer rows than minRowsPerBand (values below 1 count
  // as 1).
  int BandCount(int y0, int y1, int minRowsPerBand) const noexcept;

  template <class F>
  void ParallelRows(int y0, int y1, int minRowsPerBand, F&& fn) {
    RunRows(y0, y1, minRowsPerBand, &InvokeBand<std::remove_reference_t<F>>,
            const_cast<void*>(static_cast<const void*>(&fn)), nullptr, nullptr);
  }
  template <class F, class P>
  bool ParallelRows(int y0, int y1, int minRowsPerBand, F&& fn, P&& progress) {
    return RunRows(y0, y1, minRowsPerBand, &InvokeBand<std::remove_reference_t<F>>,
                   const_cast<void*>(static_cast<const void*>(&fn)),
                   &InvokeProgress<std::remove_reference_t<P>>,
                   const_cast<void*>(static_cast<const void*>(&progress)));
  }

 private:
  using TBandFn = void (*)(void* context, int yBegin, int yEnd);
  using TProgressFn = bool (*)(void* context, int rowsDone);
  struct TJob;

  template <class F>
  static void InvokeBand(void* context, int yBegin, int yEnd) {
    (*static_cast<F*>(context))(yBegin, yEnd);
  }
  template <class P>
  static bool InvokeProgress(void* context, int rowsDone) {
    return static_cast<bool>((*static_cast<P*>(context))(rowsDone));
  }

  bool RunRows(int y0, int y1, int minRowsPerBand, TBandFn band, void* bandContext,
               TProgressFn progress, void* progressContext);
  void WorkerLoop();

  int threadCount_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<TJob>> queue_;
  bool stopping_ = false;
};

// The shared pool's ParallelRows.
template <class F>
void ParallelRows(int y0, int y1, int minRowsPerBand, F&& fn) {
  TThreadPool::Shared().ParallelRows(y0, y1, minRowsPerBand, std::forward<F>(fn));
}
template <class F, class P>
bool ParallelRows(int y0, int y1, int minRowsPerBand, F&& fn, P&& progress) {
  return TThreadPool::Shared().ParallelRows(y0, y1, minRowsPerBand, std::forward<F>(fn),
                                            std::forward<P>(progress));
}
