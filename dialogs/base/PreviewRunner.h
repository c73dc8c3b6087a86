// TPreviewRunner, the filter dialogs' preview on a worker thread, so the
// window stays live while a large picture computes.
//
// A request captures on the interface thread everything the work reads:
// the render closure (values only), the operation rectangle, the current
// layer and the before-operation copy, the program's random seed and the
// selection's restore mask with the rectangle it blends (taken once per
// showing: the selection cannot change while the dialog owns the image).
// The worker renders into a scratch plane of its own that starts equal to
// the before-operation copy, confines it through the restore mask with the
// blend the undo item uses, and reports the rectangle it touched. A
// finished job whose request is still the latest is swapped into the layer
// on the interface thread (the planes exchange their storage; the previous
// layer plane becomes the next scratch); the layer is never touched by an
// unfinished job.
//
// At most one job runs; a new request sets the running job's abort flag
// (its routine stops at its next progress step) and the worker takes the
// newest request as soon as the old one has stopped. A job has its own
// progress state and its own random generator, so it touches no
// program-wide state; the status bar follows it through a poll on the
// interface thread.
//
// Every action that reaches the document first cancels and joins the
// running job (CancelPreviewJobs): the main window calls it before it
// pushes or drops an undo item, ends an operation, undoes, redoes, closes
// or switches documents, so the before-operation copy a job reads never
// changes under it.
#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dialogs/base/FiltreN.h"
#include "pixel/Progress.h"
#include "platform/graphics/Bitmap.h"

class QTimer;

class TPreviewRunner : public QObject {
  Q_OBJECT
 public:
  explicit TPreviewRunner(QObject* Parent = nullptr);
  // Cancels and joins the running job.
  ~TPreviewRunner() override;

  // A result went into the layer (interface thread), or a job failed with
  // its message.
  std::function<void()> OnDelivered;
  std::function<void(const std::string& Message)> OnFailed;

  // Starts Render on the current layer for a preview confined as
  // ClipToSelection(EdgeMode) would (Confine false: not at all). False when
  // the worker cannot take it (the main window's services cannot give the
  // confinement, or no layer or before-operation copy is there): the caller
  // previews on the interface thread.
  bool Request(TFilterRender Render, int EdgeMode, bool Confine);
  // A request is queued or running, or its result waits for delivery.
  bool Pending() const;
  // Stops the job and waits for it; an undelivered result is dropped.
  // Answers whether a request was dropped without reaching the layer.
  bool Cancel();
  // As Cancel, but a finished result of the latest request goes into the
  // layer now instead of being dropped. Answers whether a request was
  // dropped.
  bool Settle();
  // The dialog hides: the job is cancelled and the showing's captures (the
  // mask, the layer) are forgotten. Answers as Cancel.
  bool EndShowing();
  // The layer was changed by other means (a synchronous preview, a put
  // back): the runner no longer knows where it differs from the copy.
  void LayerChangedElsewhere();

  // Every runner's Cancel; the main window calls it before any action that
  // reaches the document.
  static void CancelAll();
  // Tests: called on the worker before each job's render.
  static std::function<void()> JobStartHookForTesting;

 private:
  struct TJob {
    uint64_t Id = 0;
    TFilterRender Render;
    TRect Rect;
    uint32_t Seed = 0;
    const TBitmap* Before = nullptr;
    std::shared_ptr<const TBitmap> Mask;
    TRect MaskRegion{};
  };
  enum class TState { Idle, Running, Finished };

  void WorkerLoop();
  // Answers whether the job ran to its end; Failure holds the message of a
  // routine that raised.
  bool RunJob(const TJob& Job, std::string& Failure);
  bool RunJobSteps(const TJob& Job);
  void Deliver(uint64_t Id);
  void PollProgress();
  void EndProgressDisplay();
  bool CaptureShowing(int EdgeMode, bool Confine);

  // Interface thread only.
  TBitmap* layer_ = nullptr;         // the layer the showing works on
  const TBitmap* before_ = nullptr;  // the before-operation copy
  std::shared_ptr<const TBitmap> mask_;
  TRect maskRegion_{};
  bool showing_ = false;
  int edgeMode_ = -1;
  bool confine_ = true;
  TRect layerDirty_{};  // where the layer may differ from the copy
  QTimer* poll_ = nullptr;
  bool progressShown_ = false;

  // Shared with the worker, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::unique_ptr<TJob> queued_;
  TState state_ = TState::Idle;
  uint64_t latest_ = 0;    // id of the newest request
  uint64_t finished_ = 0;  // id of the finished job waiting for delivery
  bool failed_ = false;
  std::string failure_;
  TBitmap scratch_;
  TRect scratchDirty_{};  // where the scratch may differ from the copy
  TRect touched_{};       // what the finished job wrote
  bool stopping_ = false;
  std::atomic<bool> abort_{false};
  std::atomic<int> percent_{-1};
  std::thread worker_;
};

// TPreviewRunner::CancelAll.
void CancelPreviewJobs();
