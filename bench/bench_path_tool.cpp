// The path tool's dialogs on a 6000 x 4000 layer: the transform dialog's
// preview and apply on a 500-vertex Bezier path (one slider release), and
// the contour dialog's hatched fill of the path (the hatch over the path's
// bounds and the path's mask rendered, the two steps before the undo item
// puts the pixels outside back through that mask).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "bench/BenchQtApp.h"
#include "dialogs/edit/RotPath.h"
#include "document/paths/PathControl.h"
#include "document/view/MyGraphic.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Hatch.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

TMyImageLayered& View() {
  static TMyImageLayered* view = [] {
    bench::WidgetApp();
    auto* v = new TMyImageLayered;
    TBitmap small;
    NewBitmap24(small, 64, 64, clWhite);
    v->Document().NewFromBitmap(&small, nullptr, "#0");
    return v;
  }();
  return *view;
}

// An ellipse of 500 smooth vertices across the whole layer.
void MakeEllipse(TPathControl& P) {
  P.Bezier = true;
  P.Closed = true;
  P.Vertices.clear();
  for (int k = 0; k < 500; ++k) {
    const double a = 2 * std::numbers::pi * k / 500;
    TPathVertexData v;
    v.Point = TPoint{int(kWidth / 2 + (kWidth / 2 - 10) * std::cos(a)), int(kHeight / 2 + (kHeight / 2 - 10) * std::sin(a))};
    P.Vertices.push_back(v);
  }
  P.SmoothAllHandles();
}

void BM_PathTransformReleaseAndApply500(benchmark::State& state) {
  TPathControl path(View());
  for (auto _ : state) {
    state.PauseTiming();
    MakeEllipse(path);
    state.ResumeTiming();
    const TAffineTransformation t = PathTransformation(path.GetBounds(1), 300, 80, 10, 0);
    path.SetTransformation(&t);
    path.ApplyTransformation();
    benchmark::DoNotOptimize(path.Vertices.data());
  }
}
BENCHMARK(BM_PathTransformReleaseAndApply500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PathHatchedFillConfined(benchmark::State& state) {
  TPathControl path(View());
  MakeEllipse(path);
  TBitmap layer, mask;
  NewBitmap24(layer, kWidth, kHeight, clWhite);
  const TRect b = path.GetBounds(2);
  for (auto _ : state) {
    FillRectHatched(layer, b, clRed, THatchStyle::Cross);
    NewBitmap24(mask, kWidth, kHeight, clBlack);
    path.RenderPath(mask, b.Left, b.Top, clNone, 0, clWhite, true, 100, TRect{0, 0, kWidth, kHeight});
    benchmark::DoNotOptimize(layer.ScanLine(kHeight / 2));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_PathHatchedFillConfined)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
