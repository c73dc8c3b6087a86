// The filter dialogs' live preview on a 6000 x 4000 photo in the real main
// window, with "Aperçu direct" on: a scripted drag of the slider over 60
// positions with a release every 10 while a 16 ms timer ticks on the
// interface thread. Reported per dialog:
//   tick_gap_ms    the longest gap between two ticks of the 16 ms timer
//                  (goal: within 16 ms, the window never freezes);
//   stall_ms       how much later than its interval the latest tick came;
//   release_ms     the longest release handler (the new job starts within it);
//   deliver_ms     the longest swap of a finished preview into the layer and
//                  repaint of the view;
//   deliver_turn_ms the longest event-loop turn that took a delivery (the
//                  swap and the invalidation, and whatever else came);
//   paint_ms       the longest paint of the view after a delivery;
//   other_turn_ms  the longest event-loop turn without a delivery (the
//                  releases, the progress polls, the ticks themselves);
//   settle_ms      the last release to the view painted with its result
//                  (goal 300 ms for the Gaussian blur at radius 3).
// BM_PreviewDeliverySteps times, one by one with a steady clock, the steps
// a delivered preview costs the interface thread on the same document and
// view (medians of 20); /1 while another thread blurs a 6000 x 4000 copy
// through the shared pool without pause, as the next preview's job does
// while the last one is shown.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "dialogs/base/FiltreN.h"
#include "dialogs/base/PreviewRunner.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/Blurs.h"
#include "pixel/RectUtils.h"
#include "shell/MainForm.h"

namespace {

constexpr int W = 6000, H = 4000;

TNewImgForm* PreviewDocument() {
  static TNewImgForm* doc = [] {
    TMainForm& form = bench::BenchMainForm();
    const TBitmap photo = bench::PhotoBitmap(W, H);
    TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
    d->ActivateDocument();
    QApplication::processEvents();
    return d;
  }();
  doc->ActivateDocument();
  return doc;
}

// Item: the dialog's menu item; First: the slider position of every
// release (the drag wanders about it in between).
void LivePreview(benchmark::State& state, const char* Item, int First) {
  TMainForm& form = bench::BenchMainForm();
  TNewImgForm* doc = PreviewDocument();
  QAction* action = form.findChild<QAction*>(QString::fromLatin1(Item));
  if (!action || !doc) {
    state.SkipWithError("no document or no menu item");
    return;
  }
  double tickGap = 0, release = 0, deliver = 0, settle = 0, deliverTurn = 0, paint = 0, plainTurn = 0;
  for (auto _ : state) {
    // The menus drop down as a user's would, enabling their items.
    emit form.MenuFiltre->aboutToShow();
    for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
    action->trigger();
    auto* dialog = qobject_cast<TFilterNForm*>(form.ToolDialog());
    if (!dialog || !dialog->TBN) {
      state.SkipWithError("the dialog did not open");
      break;
    }
    dialog->TBN->setValue(First);
    dialog->CBRealTime->setChecked(true);
    // The first preview of the showing, out of the measure.
    while (dialog->PreviewPending()) QApplication::processEvents(QEventLoop::AllEvents, 5);

    bench::TPaintCounter painted(doc->Image->viewport());
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, maxGap = 0;
    QTimer ticks;
    ticks.setInterval(16);
    // A coarse timer may fire up to 5 % late by design: that is not a stall.
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      if (lastTick) maxGap = std::max(maxGap, now - lastTick);
      lastTick = now;
    });
    ticks.start();
    qint64 maxRelease = 0, maxDeliver = 0, lastRelease = 0, maxDeliverTurn = 0, maxPaint = 0, maxPlainTurn = 0;
    TPreviewRunner* runner = dialog->PreviewRunner();
    auto delivered = runner ? runner->OnDelivered : nullptr;
    qint64 deliveredAt = -1;
    if (runner)
      runner->OnDelivered = [&] {
        const qint64 t0 = clock.nsecsElapsed();
        if (delivered) delivered();
        deliveredAt = t0;
      };
    const int lo = dialog->TBN->minimum(), hi = dialog->TBN->maximum();
    for (int step = 1; step <= 60; ++step) {
      // Wandering about the target, back on it at each release.
      const int value = step % 10 == 0 ? First : std::clamp(First + (step % 10) - 5, lo, hi);
      dialog->TBN->setValue(value);
      if (step % 10 == 0) {
        const qint64 t0 = clock.nsecsElapsed();
        QTest::mouseRelease(dialog->TBN, Qt::LeftButton);
        lastRelease = clock.nsecsElapsed();
        maxRelease = std::max(maxRelease, lastRelease - t0);
      }
      // A user's pointer moves about every 16 ms.
      const qint64 until = clock.nsecsElapsed() + 16'000'000;
      while (clock.nsecsElapsed() < until) {
        const qint64 turn = clock.nsecsElapsed();
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        if (deliveredAt < 0) maxPlainTurn = std::max(maxPlainTurn, clock.nsecsElapsed() - turn);
        if (deliveredAt >= 0) {
          const qint64 paintFrom = clock.nsecsElapsed();
          maxDeliverTurn = std::max(maxDeliverTurn, paintFrom - turn);
          const int before = painted.Count;
          bench::ProcessUntilPainted(painted, before);
          maxPaint = std::max(maxPaint, clock.nsecsElapsed() - paintFrom);
          maxDeliver = std::max(maxDeliver, clock.nsecsElapsed() - deliveredAt);
          deliveredAt = -1;
        }
      }
    }
    // The last release to its result on screen.
    while (dialog->PreviewPending() || deliveredAt >= 0) {
      QApplication::processEvents(QEventLoop::AllEvents, 2);
      if (deliveredAt >= 0) {
        const int before = painted.Count;
        bench::ProcessUntilPainted(painted, before);
        maxDeliver = std::max(maxDeliver, clock.nsecsElapsed() - deliveredAt);
        deliveredAt = -1;
      }
    }
    const qint64 settled = clock.nsecsElapsed();
    ticks.stop();
    if (runner) runner->OnDelivered = delivered;
    tickGap = std::max(tickGap, maxGap / 1e6);
    release = std::max(release, maxRelease / 1e6);
    deliver = std::max(deliver, maxDeliver / 1e6);
    settle = std::max(settle, (settled - lastRelease) / 1e6);
    deliverTurn = std::max(deliverTurn, maxDeliverTurn / 1e6);
    paint = std::max(paint, maxPaint / 1e6);
    plainTurn = std::max(plainTurn, maxPlainTurn / 1e6);
    dialog->CBRealTime->setChecked(false);
    dialog->close();
    QApplication::processEvents();
  }
  state.counters["tick_gap_ms"] = tickGap;
  state.counters["stall_ms"] = std::max(0.0, tickGap - 16);
  state.counters["release_ms"] = release;
  state.counters["deliver_ms"] = deliver;
  state.counters["settle_ms"] = settle;
  state.counters["deliver_turn_ms"] = deliverTurn;
  state.counters["paint_ms"] = paint;
  state.counters["other_turn_ms"] = plainTurn;
}

void BM_LivePreviewGauss3(benchmark::State& state) { LivePreview(state, "MenuFiltreFlouGauss", 2); }
void BM_LivePreviewGauss12(benchmark::State& state) { LivePreview(state, "MenuFiltreFlouGauss", 11); }
void BM_LivePreviewUnsharp(benchmark::State& state) { LivePreview(state, "MenuFiltreRenforcement", 100); }
void BM_LivePreviewDeNoise3(benchmark::State& state) { LivePreview(state, "MenuFiltreAntipoussiere", 50); }
void BM_LivePreviewOil(benchmark::State& state) { LivePreview(state, "MenuFiltreHuile", 1); }
double MsSince(std::chrono::steady_clock::time_point T0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

// The delivery's steps: the swap of the result into the layer, the view's
// invalidation, its repaint into the surface (of which the composition of
// the full-size picture, timed alone), and Qt's blit of the surface.
void BM_PreviewDeliverySteps(benchmark::State& state) {
  TNewImgForm* doc = PreviewDocument();
  if (!doc || !doc->Image) {
    state.SkipWithError("no document");
    return;
  }
  TMyImageLayered& view = *doc->Image;
  TLayeredDocument& model = view.Document();
  TBitmap& layer = model.CurrentLayer()->Image;
  TBitmap spare;
  spare.Assign(layer);
  QApplication::processEvents();
  std::atomic<bool> stop{false};
  std::thread job;
  if (state.range(0)) {
    job = std::thread([&] {
      TBitmap work;
      work.Assign(layer);
      while (!stop) GaussianBlur(&work, GraphicRect(work), 10);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::vector<double> swap, invalidate, paint, compose, blit, total;
  using clock = std::chrono::steady_clock;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      auto t = clock::now();
      std::swap(layer, spare);
      swap.push_back(MsSince(t));
      t = clock::now();
      view.Invalidate();
      invalidate.push_back(MsSince(t));
      t = clock::now();
      view.PaintPending();
      paint.push_back(MsSince(t));
      t = clock::now();
      view.viewport()->repaint();
      blit.push_back(MsSince(t));
      total.push_back(swap.back() + invalidate.back() + paint.back() + blit.back());
      t = clock::now();
      model.ComposeInto(view.Picture(), 0, false, GraphicRect(view.Picture()), 0);
      compose.push_back(MsSince(t));
    }
  }
  stop = true;
  if (job.joinable()) job.join();
  state.counters["swap_ms"] = bench::Median(swap);
  state.counters["invalidate_ms"] = bench::Median(invalidate);
  state.counters["repaint_ms"] = bench::Median(paint);
  state.counters["compose_ms"] = bench::Median(compose);
  state.counters["qt_blit_ms"] = bench::Median(blit);
  state.counters["delivery_ms"] = bench::Median(total);
  state.counters["delivery_max_ms"] = *std::max_element(total.begin(), total.end());
  state.counters["view_w"] = view.viewport()->width();
  state.counters["view_h"] = view.viewport()->height();
  state.counters["zoom"] = view.Zoom();
}

BENCHMARK(BM_LivePreviewGauss3)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LivePreviewGauss12)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LivePreviewUnsharp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LivePreviewDeNoise3)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_LivePreviewOil)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PreviewDeliverySteps)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
