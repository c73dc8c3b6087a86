// The GIF animation painter: plays an image's frames with their delays,
// disposal methods and loop count, on a thread of its own or inside the
// caller, and the image's draw operation that starts it. Every paint and
// every event runs on the UI thread; waits are on the injectable clock.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <chrono>

#include "formats/GifImage.h"
#include "platform/core/Clock.h"
#include "platform/core/FailureText.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Canvas.h"

// ---------------------------------------------------------------- host

bool TGIFPainterHost::Wait(TGIFPainter& Painter, int64_t Ms) {
  // StopPainting sets WakeSignalled under this same mutex, so a stop that arrives before the wait
  // begins is still seen by the predicate.
  std::unique_lock<std::mutex> lock(Painter.WakeMutex);
  bool woken;
  // A negative time waits without limit, until a signal comes.
  if (Ms < 0) {
    Painter.WakeEvent.wait(lock, [&] { return Painter.WakeSignalled; });
    woken = true;
  } else {
    // True when signalled, false when the time ran out; a spurious wake-up goes back to waiting.
    woken = Painter.WakeEvent.wait_for(lock, std::chrono::milliseconds(Ms), [&] { return Painter.WakeSignalled; });
  }
  Painter.WakeSignalled = false;  // auto-reset
  return woken;
}

void TGIFPainterHost::Sleep(int64_t Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

void TGIFPainterHost::Yield() { std::this_thread::yield(); }

void TGIFPainterHost::Synchronize(const std::function<void()>& Call) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call from the UI thread to itself would deadlock, so there, and without an
  // application object, the call runs directly.
  if (app && QThread::currentThread() != app->thread())
    QMetaObject::invokeMethod(app, Call, Qt::BlockingQueuedConnection);
  else
    Call();
}

void TGIFPainterHost::ProcessMessages() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

// Execute reports each computed wait here just before it waits, -1 standing for no limit at speed
// 0; the standard host ignores it.
void TGIFPainterHost::WaitComputed(TGIFPainter&, int64_t) {}

namespace {
TGIFPainterHost* g_host = nullptr;
}

TGIFPainterHost& GifPainterHost() {
  static TGIFPainterHost standard;
  return g_host ? *g_host : standard;
}

// Answers the previous host so that the caller can put it back; null returns to the standard one.
// Ownership is not taken.
TGIFPainterHost* SetGifPainterHost(TGIFPainterHost* Host) {
  TGIFPainterHost* old = g_host;
  g_host = Host;
  return old;
}

// ---------------------------------------------------------------- image side

void TGIFImage::DrawCachedBitmap(TCanvas& Canvas, const TRect& R) {
  if (!CachedBitmap) return;
  if (PaintFlags & dfTile) {
    // At least 1, since a zero step would never end the loops. With an image 100 wide and R from 0
    // to 250, the cells start at 0, 100 and 200.
    const int w = std::max(1, Width()), h = std::max(1, Height());
    for (int y = R.Top; y < R.Bottom; y += h)
      for (int x = R.Left; x < R.Right; x += w) Canvas.StretchDraw(Rect(x, y, x + w, y + h), *CachedBitmap);
  } else {
    Canvas.StretchDraw(R, *CachedBitmap);
  }
}

void TGIFImage::Draw(TCanvas& Canvas, const TRect& R) {
  // InDraw turns away a nested Draw; the guard below clears it on every way out, exceptions
  // included.
  if (InDraw || Frames.Count() == 0) return;
  InDraw = true;
  struct TReset {
    bool& f;
    ~TReset() { f = false; }
  } reset{InDraw};

  if (Frames.Count() == 1 || !(PaintFlags & dfAnimate)) {
    Frames[0]->PaintFrame(Canvas, R, (PaintFlags & dfTile) != 0, (PaintFlags & dfTransparent) != 0);
    return;
  }
  // While the buffer exists, a repaint only copies its current picture and leaves the painter
  // alone.
  if (CachedBitmap && !(PaintFlags & dfDirect)) {
    DrawCachedBitmap(Canvas, R);
    return;
  }
  // The mutex must be recursive: StopViewPainter and StartPainter take it again on this thread.
  std::lock_guard<std::recursive_mutex> lock(PainterLock);
  if (ViewPainter && &ViewPainter->TargetCanvas == &Canvas && ViewPainter->TargetRect == R) return;
  StopViewPainter();
  TCanvas* target = &Canvas;
  TRect rect = R;
  if (!(PaintFlags & dfDirect)) {
    auto bitmap = std::make_unique<TBitmap>(std::max(1, Width()), std::max(1, Height()), TPixelFormat::pf24bit);
    // The buffer starts with what the canvas shows now, so transparent parts of the frames have
    // the right background.
    bitmap->Canvas().CopyRect(Rect(0, 0, bitmap->Width(), bitmap->Height()), Canvas, R);
    bitmap->OnChange = [this](TBitmap&) { Changed(); };
    CachedBitmap = std::move(bitmap);
    target = &CachedBitmap->Canvas();
    rect = Rect(0, 0, CachedBitmap->Width(), CachedBitmap->Height());
  }
  // Null here means nothing is left to start: either there was nothing to paint, or an unthreaded
  // painter has already played to its end inside this call.
  TGIFPainter* p = StartPainter(&ViewPainter, *target, PaintFlags, rect);
  if (p) {
    p->StartPainting();
    if (!(PaintFlags & dfDirect)) DrawCachedBitmap(Canvas, R);
  }
}

// A threaded painter is returned unstarted, so the caller must call StartPainting; it later
// deletes itself. An unthreaded one is run and deleted here, and its error is thrown to the
// caller.
TGIFPainter* TGIFImage::StartPainter(TGIFPainter** Slot, TCanvas& Canvas, uint16_t Flags, const TRect& R) {
  if (GetEmpty() || R.Right <= R.Left || R.Bottom <= R.Top) {
    if (Slot) *Slot = nullptr;
    return nullptr;
  }
  if (Frames.Count() == 1) Flags &= uint16_t(~(dfThreaded | dfAnimate));
  auto* p = new TGIFPainter(this, Flags, R, Canvas, Slot);
  if (Slot) *Slot = p;
  {
    std::lock_guard<std::recursive_mutex> lock(PainterLock);
    PainterList.push_back(p);
  }
  p->OnAnimationStart = OnAnimationStart;
  p->OnBeforeFrame = OnBeforeFrame;
  p->OnAfterFrame = OnAfterFrame;
  p->OnPassStart = OnPassStart;
  p->OnAnimationEnd = OnAnimationEnd;
  if (p->Threaded()) return p;
  p->Execute();
  p->ReleasePainter();
  // Execute lets no exception out and keeps only the text, which must be copied before the painter
  // is deleted.
  const std::string error = p->StoredError;
  delete p;
  if (Slot) *Slot = nullptr;
  if (!error.empty()) throw Exception(error);
  return nullptr;
}

void TGIFImage::StopAllPainters() {
  {
    std::lock_guard<std::recursive_mutex> lock(PainterLock);
    // StopPainting only flags and wakes a painter. The list is shortened later, by ReleasePainter,
    // so this does not wait for the painters to end.
    for (auto it = PainterList.rbegin(); it != PainterList.rend(); ++it) (*it)->StopPainting();
  }
  DropCachedBitmap();
}

void TGIFImage::StopViewPainter() {
  {
    std::lock_guard<std::recursive_mutex> lock(PainterLock);
    if (ViewPainter) ViewPainter->StopPainting();
  }
  DropCachedBitmap();
}

void TGIFImage::DropCachedBitmap() {
  {
    std::lock_guard<std::recursive_mutex> lock(PainterLock);
    // The painter may hold a reference to the buffer's canvas. It must be terminated before the
    // buffer goes, because RunOnUIThread then drops its remaining paints.
    if (ViewPainter) ViewPainter->StopPainting();
  }
  CachedBitmap.reset();
}

// ---------------------------------------------------------------- painter

TGIFPainter::TGIFPainter(TGIFImage* Image, uint16_t Flags, const TRect& R, TCanvas& Canvas, TGIFPainter** Slot)
    : PaintedImage(Image), TargetCanvas(Canvas), TargetRect(R), PaintFlags(Flags),
      SpeedPercent(Image->SpeedPercent), OwnerSlot(Slot) {
  HasWakeEvent = (Flags & dfThreaded) && (Flags & dfAnimate) && Image->Frames.Count() > 1 && SpeedPercent >= 0;
  if (Image->BackdropColor != clNone)
    backgroundColor_ = Image->BackdropColor;
  else if (Image->GlobalColorMap().Count() == 0)
    backgroundColor_ = clWhite;  // the window colour
  else
    backgroundColor_ = Image->BackgroundColor();

  // Which disposal methods occur in any frame decides which off-screen copies are needed.
  bool methods[8] = {};
  for (int i = 0; i < Image->Frames.Count(); ++i) {
    TGIFSubImage* f = Image->Frames[i];
    for (int e = 0; e < f->ExtensionItems.Count(); ++e)
      if (auto* g = dynamic_cast<TGIFGraphicControlExtension*>(f->ExtensionItems[e])) methods[g->DisposalMethod()] = true;
  }
  // Clearing on loop uses ClearFrameArea, as method 2 does, and so needs the same bitmaps.
  if (Flags & dfClearOnLoop) methods[2] = true;
  const int w = R.Right - R.Left, h = R.Bottom - R.Top;
  auto copyOfTarget = [&] {
    auto b = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    b->Canvas().CopyRect(Rect(0, 0, w, h), Canvas, R);
    b->Canvas().Brush.Color = backgroundColor_;
    return b;
  };
  if (methods[2] && (Flags & dfTransparent)) BackdropCopy = copyOfTarget();
  // Without methods 2 and 3 SavedScreen stays null, which makes Execute paint each frame straight
  // onto the target.
  if (methods[2] || methods[3]) {
    SavedScreen = copyOfTarget();
    ScratchScreen = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
    ScratchScreen->Canvas().Brush.Color = backgroundColor_;
  }
}

TGIFPainter::~TGIFPainter() = default;

void TGIFPainter::StartPainting() {
  if (!Threaded() || started_) return;
  started_ = true;
  TGIFPainter* self = this;
  // The thread owns the painter from here on. ReleasePainter clears the owner's slot on the UI
  // thread before the delete, so the slot never outlives the object.
  std::thread([self] {
    self->Execute();
    GifPainterHost().Synchronize([self] { self->ReleasePainter(); });
    delete self;
  }).detach();
}

void TGIFPainter::StopPainting() {
  // Set before the signal, so that the woken thread finds it when it checks.
  terminated_ = true;
  if (!Threaded()) return;
  {
    std::lock_guard<std::mutex> lock(WakeMutex);
    WakeSignalled = true;
  }
  WakeEvent.notify_all();
  // A threaded painter that was never started is started now just to be released and deleted;
  // Execute skips its loops because the painter is terminated.
  if (!started_) StartPainting();
}

void TGIFPainter::RunOnUIThread(const std::function<void()>& Call) {
  if (Terminated()) return;
  auto guarded = [&] {
    // Checked again on the UI thread, as a stop or a release may have come while the call was
    // queued. Call may therefore not run at all, and callers need defaults that fit that case.
    if (!Terminated() && PaintedImage) Call();
  };
  if (Threaded())
    GifPainterHost().Synchronize(guarded);
  else
    guarded();
}

void TGIFPainter::Fire(const TGIFNotifyEvent& Handler) {
  if (Handler) RunOnUIThread([&] { Handler(*this); });
}

void TGIFPainter::Execute() {
  TGIFPainterHost& host = GifPainterHost();
  try {
    do {
      RestartRequested = false;
      ActiveFrame = 0;
      Fire(OnAnimationStart);
      HasPainted = false;
      // One pass unless a loop extension says otherwise. Only positive counts are decremented, so
      // -1 runs on and 0 ends.
      int loops = 1;
      int loopPoint = 0;
      bool loopSeen = false;
      // A threaded painter shows its first frame without waiting.
      int pending = Threaded() ? 0 : 1;
      PreviousDisposal = 1;
      int64_t delayStart = ClockMilliseconds();
      int64_t lastWait = 0;
      while ((loops != 0 || (PaintFlags & dfLoopForever)) && !Terminated() && !RestartRequested) {
        ActiveFrame = loopPoint;
        if (HasPainted) Fire(OnPassStart);
        do {
          // The frame, looked at on the UI thread (the image may go away).
          bool stop = true;
          // When the call is dropped, stop keeps its true value and the pass ends.
          RunOnUIThread([&] {
            const int af = ActiveFrame;
            stop = af < 0 || af >= PaintedImage->Frames.Count() || PaintedImage->Frames[af]->GetEmpty();
          });
          if (stop || Terminated() || RestartRequested) break;

          if (pending < 1) {
            host.Yield();
          } else {
            // Rendered before the clock is read, so that the rendering time counts against the
            // wait.
            RunOnUIThread([&] { PaintedImage->Frames[ActiveFrame]->RenderBitmap(); });
            const int64_t now = ClockMilliseconds();
            int64_t wait;
            if (SpeedPercent < 1) {
              wait = Threaded() ? -1 : 1000 * GifDelayUnitMs;
            } else {
              // Half of the time spent outside the last wait is deducted, then the speed is
              // applied. For a 100 ms delay, a last wait of 100 and 140 ms since delayStart, at
              // 200 percent: (100 - 40 / 2) * 100 / 200 = 40 ms.
              wait = MulDiv(int32_t(pending * GifDelayUnitMs - (now - delayStart - lastWait) / 2), 100, SpeedPercent);
              lastWait = wait;
            }
            delayStart = now;
            host.WaitComputed(*this, wait);
            if (Threaded()) {
              // Speed 0 holds the frame until a signal; a negative speed, or a delay already used
              // up, does not wait.
              if (wait > 0 || SpeedPercent == 0) {
                if (host.Wait(*this, wait < 0 ? -1 : wait)) {
                  // The wait was cut short, so timing starts afresh instead of counting the part
                  // not waited.
                  lastWait = 0;
                  delayStart = ClockMilliseconds();
                }
              }
            } else {
              int64_t remaining = std::max<int64_t>(wait, 1);
              while (remaining > 0 && !Terminated() && !RestartRequested) {
                // Short slices keep messages flowing and let a stop take effect: 250 ms goes as
                // 100, 100 and 50.
                const int64_t slice = std::min<int64_t>(100, remaining);
                const int64_t t0 = ClockMilliseconds();
                host.Sleep(slice);
                // At least 1 is taken off, so the loop ends even if the clock stands still.
                remaining -= std::max<int64_t>(1, ClockMilliseconds() - t0);
                host.ProcessMessages();
              }
            }
          }
          if (Terminated()) break;
          Fire(OnBeforeFrame);
          if (Terminated()) break;

          CurrentDisposal = 1;
          int delay = 0;
          RunOnUIThread([&] {
            TGIFSubImage* f = PaintedImage->Frames[ActiveFrame];
            for (int e = 0; e < f->ExtensionItems.Count(); ++e) {
              TGIFExtension* ext = f->ExtensionItems[e];
              if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(ext)) {
                // Only the first loop extension counts; meeting it again on a later pass must not
                // refill loops.
                if (!loopSeen) {
                  loopSeen = true;
                  loops = loop->Loops;
                  // In a threaded painter 0 means endless, hence -1. Unthreaded, 0 ends after this
                  // pass unless dfLoopForever is set.
                  if (Threaded() && (loops == 0 || (PaintFlags & dfLoopForever))) loops = -1;
                  // Later passes begin at the frame that carries the extension, not necessarily at
                  // frame 0.
                  loopPoint = ActiveFrame;
                }
              } else if (auto* g = dynamic_cast<TGIFGraphicControlExtension*>(ext)) {
                CurrentDisposal = g->DisposalMethod();
                delay = g->FrameDelay();
              }
            }
            if (SavedScreen)
              PaintWithDisposal();
            else
              PaintPlain();
          });
          PreviousDisposal = CurrentDisposal;
          if (Terminated()) break;

          if (delay != 0) {
            pending = std::max(delay, GifMinimumDelay);
            // Capped when unthreaded, since the caller is held up for the whole wait.
            if (!Threaded()) pending = std::min(pending, GifMaximumDelay);
          } else {
            pending = GifDefaultDelay;
          }
          const int remembered = ActiveFrame;
          Fire(OnAfterFrame);
          if (Terminated()) break;
          // An OnAfterFrame handler may have chosen another frame; the step is taken only if it
          // did not. An index out of range ends the pass at the check above.
          if (ActiveFrame == remembered) ++ActiveFrame;
        } while (PaintFlags & dfAnimate);
        if (loops > 0) --loops;
        if (!((PaintFlags & dfAnimate) && (PaintFlags & dfLoop))) break;
      }
    } while (RestartRequested && !Terminated());
    ActiveFrame = -1;
    // Not fired for a stopped painter, because RunOnUIThread drops the call.
    Fire(OnAnimationEnd);
  } catch (...) {
    // The painter's own thread: nothing may leave it (no memory for a
    // frame included).
    terminated_ = true;
    StoredError = FailureText(std::current_exception());
  }
}

void TGIFPainter::PaintPlain() {
  PaintedImage->Frames[ActiveFrame]->PaintFrame(TargetCanvas, TargetRect, (PaintFlags & dfTile) != 0,
                                                (PaintFlags & dfTransparent) != 0);
  HasPainted = true;
}

// SavedScreen holds the picture the next frame builds on, which can differ from what the target
// shows.
void TGIFPainter::PaintWithDisposal() {
  TGIFSubImage& frame = *PaintedImage->Frames[ActiveFrame];
  const bool clearFirst = (PaintFlags & dfClearOnLoop) && ActiveFrame == 0;
  const TRect whole = Rect(0, 0, SavedScreen->Width(), SavedScreen->Height());
  TCanvas* surface = &SavedScreen->Canvas();
  TRect surfaceRect = whole;
  bool copyAfter = true;
  if (CurrentDisposal == 3) {
    if (PreviousDisposal == 0 || PreviousDisposal == 1) {
      // Painted on the target only, so the saved screen keeps the picture
      // from before this frame.
      surface = &TargetCanvas;
      surfaceRect = TargetRect;
      copyAfter = false;
    } else {
      // After a frame of another method, such as 2 or 3, the target may still show what should be
      // gone. The frame is painted over a copy of SavedScreen, and the copy replaces the whole
      // target.
      ScratchScreen->Assign(*SavedScreen);
      surface = &ScratchScreen->Canvas();
    }
  }
  if (clearFirst) ClearFrameArea(frame);
  frame.PaintFrame(*surface, surfaceRect, (PaintFlags & dfTile) != 0, (PaintFlags & dfTransparent) != 0);
  if (copyAfter) TargetCanvas.CopyRect(TargetRect, *surface, whole);
  // Cleared only after the copy to the target, so the frame stays visible until the next one is
  // painted.
  if (CurrentDisposal == 2) ClearFrameArea(frame);
  HasPainted = true;
}

void TGIFPainter::ClearFrameArea(TGIFSubImage& Frame) {
  TCanvas& canvas = SavedScreen->Canvas();
  const TRect whole = Rect(0, 0, SavedScreen->Width(), SavedScreen->Height());
  std::vector<TRect> areas;
  if (PaintFlags & dfTile) {
    const int stepX = std::max(1, PaintedImage->Width()), stepY = std::max(1, PaintedImage->Height());
    // Every tile has its own copy of the area: image width 100, frame left 10 and width 20 give 10
    // to 30, 110 to 130 and so on.
    for (int y = Frame.Top(); y < whole.Bottom; y += stepY)
      for (int x = Frame.Left(); x < whole.Right; x += stepX)
        areas.push_back(Rect(x, y, x + Frame.Width(), y + Frame.Height()));
  } else {
    areas.push_back(Frame.ScaleToTarget(whole));
  }
  for (const TRect& a : areas) {
    if ((PaintFlags & dfTransparent) && BackdropCopy) {
      canvas.CopyRect(a, BackdropCopy->Canvas(), a);
    } else {
      canvas.Brush.Color = backgroundColor_;
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.FillRect(a);
    }
  }
}

void TGIFPainter::ReleasePainter() {
  std::lock_guard<std::recursive_mutex> lock(GifPainterLock());
  if (PaintedImage) {
    // Draw may already have put a newer painter into the slot, which must then stay.
    if (OwnerSlot && *OwnerSlot == this) *OwnerSlot = nullptr;
    auto& list = PaintedImage->PainterList;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    PaintedImage = nullptr;
  }
  // Freed here rather than in the destructor, which for a threaded painter runs on its own thread.
  SavedScreen.reset();
  ScratchScreen.reset();
  BackdropCopy.reset();
}
