// Layer operations, the clipboard and text layers on a 6000 x 4000 document
// of five layers: copy merged, paste as a new layer, the quarter turn of
// every layer (beside ImageMagick's -rotate 90 of the same picture), the
// feathered alpha edge and a 200-point text layer.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "bench/BenchDocuments.h"
#include "bench/BenchForeign.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/layerops/TextRender.h"
#include "document/model/DocumentLayerFacade.h"
#include "document/model/TxtData.h"
#include "pixel/MainFormServices.h"

namespace {

using bench::kHeight;
using bench::kWidth;

// The clipboard needs a GUI application; the offscreen one needs no display.
void EnsureGuiApplication() {
  static std::unique_ptr<QGuiApplication> app = [] {
    if (QCoreApplication::instance()) return std::unique_ptr<QGuiApplication>();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brindlewick_bench";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
}

// Background and four bitmap layers, three of them masked.
struct TFiveLayers : TMainFormServices {
  TLayeredDocument doc;
  mutable TDocumentLayerFacade facade{doc};
  TFiveLayers() {
    const TBitmap bg = bench::PhotoBitmap();
    doc.NewFromBitmap(&bg, nullptr, "#0");
    bench::AddBitmap(doc, 4000, 3000, {300, 200}, 0, 100, true, 21);
    bench::AddBitmap(doc, 3000, 2000, {2500, 1500}, 0, 80, true, 22);
    bench::AddBitmap(doc, kWidth, kHeight, {0, 0}, 4, 50, true, 23);
    bench::AddBitmap(doc, 2000, 3000, {-500, 1000}, 0, 100, false, 24);
    doc.SetCurrentLayerIndex(1);
    SetMainFormServices(this);
  }
  void BeginProgress(const std::string&, bool) override {}
  void EndProgress() override {}
  TLayerNavigatorFacade* ActiveLayerNavigator() const override { return &facade; }
  const void* ActiveDocumentWindow() const override { return this; }
  TRect GetOperationRect() const override {
    const TLayerItem* l = doc.CurrentLayer();
    return TRect{0, 0, l->Image.Width(), l->Image.Height()};
  }
};

TFiveLayers& Document() {
  static TFiveLayers* five = new TFiveLayers;  // kept to the end of the run
  return *five;
}

void BM_CopyMerged(benchmark::State& state) {
  EnsureGuiApplication();
  TFiveLayers& d = Document();
  for (auto _ : state) ClipboardData().CopyMerged();
  benchmark::DoNotOptimize(d.doc.Picture.ScanLine(0));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_CopyMerged)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PasteAsNewLayer(benchmark::State& state) {
  EnsureGuiApplication();
  TFiveLayers& d = Document();
  ClipboardData().CopyMerged();
  for (auto _ : state) {
    PasteAsNewLayer("#9");
    state.PauseTiming();
    d.facade.DeleteLayer(d.doc.CurrentLayerIndex);
    d.doc.SetCurrentLayerIndex(1);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_PasteAsNewLayer)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every layer above the background turned by 90 degrees (the background is
// the caller's); turns of +90 and -90 alternate so the layers stay the same.
void BM_RotateAllLayers90(benchmark::State& state) {
  TFiveLayers& d = Document();
  bool back = false;
  for (auto _ : state) {
    RotateLayers(d.doc, kWidth, kHeight, back ? -90 : 90);
    back = !back;
  }
  if (back) RotateLayers(d.doc, kWidth, kHeight, -90);
  state.SetLabel("4 layers, 43 Mpx");
}
BENCHMARK(BM_RotateAllLayers90)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

// ImageMagick's quarter turn of one 6000 x 4000 picture, process time.
void BM_ImageMagickRotate90(benchmark::State& state) {
  const std::string out = (bench::ScratchDir() / "rot.ppm").string();
  const std::string cmd = "/usr/bin/convert '" + bench::ForeignPpm().string() + "' -rotate 90 '" + out + "' 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("convert missing or failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.SetLabel("1 picture, 24 Mpx, with PPM read and write");
}
BENCHMARK(BM_ImageMagickRotate90)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_FeatherLayerAlphaEdge6(benchmark::State& state) {
  TFiveLayers& d = Document();
  d.doc.SetCurrentLayerIndex(3);  // the full-size masked layer
  const TBitmap original = d.doc.CurrentLayer()->Mask;
  for (auto _ : state) {
    state.PauseTiming();
    d.doc.CurrentLayer()->Mask = original;
    state.ResumeTiming();
    FeatherLayerAlphaEdge(6);
  }
  d.doc.CurrentLayer()->Mask = original;
  d.doc.SetCurrentLayerIndex(1);
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_FeatherLayerAlphaEdge6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderTextLayer200pt(benchmark::State& state) {
  EnsureGuiApplication();
  TLayerItem layer;
  layer.Kind = lkText;
  auto data = std::make_unique<TTextData>();
  data->FontName = "DejaVu Sans";
  data->FontSize = 200;
  data->FontType = 4;
  data->Smooth = 1;
  data->Outline = 1;
  data->OutlineColour = clBlack;
  data->TextColour = RGB(200, 30, 30);
  data->Opacity = 100;
  data->Lines = {"Brindlewick", "layered text"};
  layer.LayerData = std::move(data);
  for (auto _ : state) RenderTextLayer(layer);
  state.SetLabel(std::to_string(layer.Image.Width()) + " x " + std::to_string(layer.Image.Height()));
}
BENCHMARK(BM_RenderTextLayer200pt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
