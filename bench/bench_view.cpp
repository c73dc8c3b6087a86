// The document view on a photo-sized document (ten layers of every kind on
// 6000 x 4000) in a 1920 x 1080 client: a full repaint at actual size, the
// smooth repaint at fit zoom, a scroll by 64 pixels, and one arrow step of
// the current layer. Each measures our drawing into the view's surface (the
// blit to the window is Qt's). Runs on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstring>
#include <memory>

#include <sys/resource.h>

#include "bench/BenchQtApp.h"
#include "bench/BenchDocuments.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "platform/ui/InputState.h"

namespace {

// CPU time of every thread of the process, in ms: on a shared machine the
// wall time of the pool's bands depends on the other load, this does not.
double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Reports the CPU time per iteration of all threads as "all_cpu_ms".
class TCpuCounter {
 public:
  explicit TCpuCounter(benchmark::State& state) : state_(state), start_(ProcessCpuMs()) {}
  ~TCpuCounter() {
    state_.counters["all_cpu_ms"] = (ProcessCpuMs() - start_) / double(std::max<int64_t>(state_.iterations(), 1));
  }

 private:
  benchmark::State& state_;
  double start_;
};

QApplication& App() { return bench::WidgetApp(); }

TMyImageLayered& View() {
  static TMyImageLayered* view = [] {
    App();
    auto* v = new TMyImageLayered;
    v->resize(1920, 1080);
    v->show();
    QApplication::processEvents();
    bench::BuildTenLayers(&v->Document());
    v->Document().SetCurrentLayerIndex(2);  // the shadowed 3000 x 2000 layer
    v->SelectionMode = smMoveLayer;
    return v;
  }();
  return *view;
}

// Actual size, scrolled into the middle of the document.
void AtActualSize(TMyImageLayered& v) {
  v.SetOptimizeMode(omNone);
  v.SetZoom(1);
  v.PaintPending();
  v.CenterOnRect(v.ImageToScreenRect({2000, 1400, 2010, 1410}));
  v.Invalidate();
  v.PaintPending();
}

void BM_ViewRepaintActualSize(benchmark::State& state) {
  TMyImageLayered& v = View();
  AtActualSize(v);
  TCpuCounter cpu(state);
  for (auto _ : state) {
    v.Invalidate();
    v.PaintPending();
  }
}
BENCHMARK(BM_ViewRepaintActualSize)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fit zoom with smoothing, the document picture up to date (a repaint after
// an expose, a resize or a zoom step): only the reduction runs.
void BM_ViewRepaintFitZoomSmooth(benchmark::State& state) {
  TMyImageLayered& v = View();
  v.SetOptimizeMode(omReduction);
  v.ZoomToFit();
  v.PaintPending();
  TCpuCounter cpu(state);
  for (auto _ : state) {
    v.InvalidateView();
    v.PaintPending();
  }
}
BENCHMARK(BM_ViewRepaintFitZoomSmooth)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same after the whole content changed: the 24 Mpx composition first.
void BM_ViewRepaintFitZoomSmoothRecompose(benchmark::State& state) {
  TMyImageLayered& v = View();
  v.SetOptimizeMode(omReduction);
  v.ZoomToFit();
  v.PaintPending();
  TCpuCounter cpu(state);
  for (auto _ : state) {
    v.Invalidate();
    v.PaintPending();
  }
}
BENCHMARK(BM_ViewRepaintFitZoomSmoothRecompose)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewScroll64(benchmark::State& state) {
  TMyImageLayered& v = View();
  AtActualSize(v);
  int direction = 1;
  TCpuCounter cpu(state);
  for (auto _ : state) {
    v.ScrollBy(64 * direction, 0);
    direction = -direction;
  }
}
BENCHMARK(BM_ViewScroll64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewArrowStep(benchmark::State& state) {
  TMyImageLayered& v = View();
  AtActualSize(v);
  int key = Qt::Key_Right;
  TCpuCounter cpu(state);
  for (auto _ : state) {
    v.KeyDown(key, 0);
    key = key == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right;
  }
}
BENCHMARK(BM_ViewArrowStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// ---- The selection on the view ------------------------------------------------

namespace {

// Fourteen discs traced from a document-size mask: a bitmap selection of
// about 40 000 edge points, shown at fit zoom.
TSelectionControl& TracedSelection() {
  static TSelectionControl* sel = [] {
    TMyImageLayered& v = View();
    auto* s = new TSelectionControl(v);
    TBitmap mask(6000, 4000, TPixelFormat::pf24bit);
    for (int y = 0; y < 4000; ++y) std::memset(mask.ScanLine(y), 255, 3 * 6000);
    for (int i = 0; i < 14; ++i) {
      const int cx = 600 + (i % 5) * 1200, cy = 700 + (i / 5) * 1300, r = 520;
      for (int y = cy - r; y <= cy + r; ++y) {
        const int dy = y - cy;
        const int half = int(std::sqrt(double(r) * r - double(dy) * dy));
        std::memset(mask.ScanLine(y) + 3 * (cx - half), 0, 3 * size_t(2 * half + 1));
      }
    }
    TRect r;
    s->Manager.SetFromMask(&mask, 128, r);
    s->SetShape(ssBitmap);
    s->SetSelRect(TRect{r.Left, r.Top, r.Right + 1, r.Bottom + 1});
    return s;
  }();
  return *sel;
}

void AtFitZoom(TMyImageLayered& v) {
  v.SetOptimizeMode(omNone);
  v.ZoomToFit();
  v.PaintPending();
}

// One timer tick of the ants of the traced selection.
void BM_SelectionAntsTick40000(benchmark::State& state) {
  TMyImageLayered& v = View();
  AtFitZoom(v);
  TSelectionControl& s = TracedSelection();
  s.UpdateBounds();
  s.Show();
  v.PaintPending();
  state.counters["edge_points"] = double(s.Manager.PointCount());
  TCpuCounter cpu(state);
  for (auto _ : state) s.TimerTick();
  s.Hide();
  v.PaintPending();
}
BENCHMARK(BM_SelectionAntsTick40000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One mouse move of a rectangle selection dragged across the document.
void BM_SelectionDragStep(benchmark::State& state) {
  TMyImageLayered& v = View();
  AtFitZoom(v);
  TFakeInputState input;
  auto* s = new TSelectionControl(v);
  s->SetSelRect(TRect{1000, 800, 4000, 3000});
  s->Show();
  v.PaintPending();
  const TRect b = s->BoundsRect();
  const QPoint p(b.Left + b.Width() / 2, b.Top + b.Height() / 2);
  input.SetCursorPosIn(v.viewport(), p);
  s->ViewMouseMove(0, p.x(), p.y());
  s->ViewMouseDown(mbLeft, ssLeft, p.x(), p.y());
  input.SetCursorPosIn(v.viewport(), p + QPoint(1, 0));
  s->ViewMouseMove(ssLeft, p.x() + 1, p.y());
  int step = 0;
  TCpuCounter cpu(state);
  for (auto _ : state) {
    const QPoint q = p + QPoint(step % 200, (step / 2) % 100);
    input.SetCursorPosIn(v.viewport(), q);
    s->ViewMouseMove(ssLeft, q.x(), q.y());
    ++step;
  }
  s->ViewMouseUp(mbLeft, 0, p.x(), p.y());
  s->Hide();
  delete s;
  v.PaintPending();
}
BENCHMARK(BM_SelectionDragStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
