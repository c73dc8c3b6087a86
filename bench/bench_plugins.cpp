// The plug-in callbacks that move whole pictures, on a 6000 x 4000 document
// of three layers in the real main window: the composed picture handed to
// a plug-in, the selection mask with the current layer's alpha merged in,
// a mask set back as the selection, and a fade of the result against the
// before-operation copy. Each should stay well under 150 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstring>

#include "bench/BenchImages.h"
#include "bench/BenchMainWindow.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "plugins/BrindlewickPlugin.h"
#include "plugins/PluginCallbacks.h"
#include "shell/MainForm.h"

namespace {

constexpr int W = 6000, H = 4000;

// The photo, a half-transparent layer over it and a layer with a
// transparent band (made current), under a shown elliptic selection.
TNewImgForm* PluginDocument() {
  static TNewImgForm* doc = [] {
    TMainForm& form = bench::BenchMainForm();
    const TBitmap photo = bench::PhotoBitmap(W, H);
    TNewImgForm* d = form.NewImageWindow(&photo, nullptr, "", 3, 16777216);
    d->ActivateDocument();
    QApplication::processEvents();
    TBitmap image, half, band;
    NewBitmap24(image, W, H, clRed);
    NewBitmap24(half, W, H, TColor(0x808080));
    AddImageLayer("#1", image, &half, 0, 0);
    NewBitmap24(image, W, H, clBlue);
    NewBitmap24(band, W, H, clBlack);
    for (int y = H / 3; y < 2 * H / 3; ++y) std::memset(band.ScanLine(y), 255, size_t(3) * W);
    AddImageLayer("#2", image, &band, 0, 0);
    return d;
  }();
  doc->ActivateDocument();
  TMainForm& form = bench::BenchMainForm();
  form.SetSelectionShape(ssEllipse, false, 1);
  doc->Selection->SetSelRect(TRect{W / 8, H / 8, W - W / 8, H - H / 8});
  form.ShowSelection();
  return doc;
}

TPluginHostStruct& Host() {
  static TPluginHostStruct s = [] {
    TPluginHostStruct h{};
    FillPluginHostStruct(&h, 4);
    return h;
  }();
  return s;
}

void BM_PluginGetImageBitmapThreeLayers(benchmark::State& state) {
  PluginDocument();
  QImage b(W, H, QImage::Format_BGR888);
  for (auto _ : state) benchmark::DoNotOptimize(Host().HostGetImageBitmap(&b));
}
BENCHMARK(BM_PluginGetImageBitmapThreeLayers)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PluginGetSelectionMaskWithAlpha(benchmark::State& state) {
  PluginDocument();
  QImage b(W, H, QImage::Format_BGR888);
  for (auto _ : state) benchmark::DoNotOptimize(Host().HostGetSelectionMask(&b));
}
BENCHMARK(BM_PluginGetSelectionMaskWithAlpha)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PluginSetSelectionMask(benchmark::State& state) {
  PluginDocument();
  QImage mask(W, H, QImage::Format_BGR888);
  for (auto _ : state) {
    state.PauseTiming();
    mask.fill(Qt::black);
    for (int y = H / 4; y < 3 * H / 4; ++y) std::memset(mask.scanLine(y) + 3 * (W / 4), 255, size_t(3) * (W / 2));
    state.ResumeTiming();
    benchmark::DoNotOptimize(Host().HostSetSelectionMask(&mask, 1));
  }
}
BENCHMARK(BM_PluginSetSelectionMask)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PluginFadeResult(benchmark::State& state) {
  TNewImgForm* doc = PluginDocument();
  TMainForm& form = bench::BenchMainForm();
  SelectLayer(0);  // the photo: no alpha to keep
  if (!form.PushUndo(TUndoKind(9), "bench")) {
    state.SkipWithError("no before-operation copy");
    return;
  }
  int percent = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Host().HostFadeResult(percent = (percent + 37) % 101));
  form.CancelOperation(true);
  SelectLayer(2);
}
BENCHMARK(BM_PluginFadeResult)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
