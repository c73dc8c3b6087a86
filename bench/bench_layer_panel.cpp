// The layer panel on a photo-sized document (ten layers on 6000 x 4000):
// every thumbnail rebuilt (opening a document, a change of thumbnail size)
// and one thumbnail updated after a stroke on a full-size layer. Beside
// them, Pillow reducing the same picture to the thumbnail's size with
// nearest and box sampling (the picture already in memory). Runs on Qt's
// offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <fstream>

#include "bench/BenchQtApp.h"
#include "bench/BenchDocuments.h"
#include "bench/BenchForeign.h"
#include "document/view/MyGraphic.h"
#include "document/window/LayerNavigator.h"

namespace {

QApplication& App() { return bench::WidgetApp(); }


// A panel of the standard width with the film border (list pictures 84 x
// 63) over the document.
TLayerNavigator& Panel() {
  static TLayerNavigator* panel = [] {
    App();
    auto* view = new TMyImageLayered;
    bench::BuildTenLayers(&view->Document());
    auto* p = new TLayerNavigator(nullptr, *view);
    p->Margin = 2;
    p->ShadowSize = 0;
    p->SetUseFilmBorder(true);
    p->resize(118, 700);
    p->Refresh(true);
    return p;
  }();
  return *panel;
}

void BM_LayerPanelRebuildAll(benchmark::State& state) {
  TLayerNavigator& p = Panel();
  for (auto _ : state) {
    p.RebuildThumbnails();
    benchmark::DoNotOptimize(p.Thumbnail(p.ThumbnailCount() - 1).ScanLine(0));
  }
  state.SetLabel(std::to_string(p.ThumbnailCount()) + " layers, " + std::to_string(p.ThumbWidth) + " x " +
                 std::to_string(p.ThumbHeight));
}
BENCHMARK(BM_LayerPanelRebuildAll)->Unit(benchmark::kMillisecond);

// Layer 1 covers the whole document and has a mask.
void BM_LayerPanelUpdateOneThumbnail(benchmark::State& state) {
  TLayerNavigator& p = Panel();
  for (auto _ : state) {
    p.UpdateThumbnail(1);
    benchmark::DoNotOptimize(p.Thumbnail(1).ScanLine(0));
  }
}
BENCHMARK(BM_LayerPanelUpdateOneThumbnail)->Unit(benchmark::kMillisecond);

// Pillow's reduction of the 6000 x 4000 picture to the thumbnail's size;
// the time is what Python measures around resize alone.
void PillowReduce(benchmark::State& state, const char* filter) {
  const TLayerNavigator& p = Panel();
  const std::string times = (bench::ScratchDir() / "panel_times.txt").string();
  const std::string cmd =
      "/usr/bin/python3 -c \"import time,sys;from PIL import Image;im=Image.open(sys.argv[1]);im.load();"
      "t=time.perf_counter();[im.resize((" + std::to_string(p.ThumbWidth) + "," + std::to_string(p.ThumbHeight) +
      "),Image." + filter + ") for i in range(5)];open(sys.argv[2],'w').write(str((time.perf_counter()-t)/5))\" '" +
      bench::ForeignPpm().string() + "' '" + times + "' 2>/dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("Pillow missing or failed");
      break;
    }
    double s = 0;
    std::ifstream in(times);
    in >> s;
    state.SetIterationTime(s);
  }
}

void BM_PillowThumbnailNearest(benchmark::State& state) { PillowReduce(state, "NEAREST"); }
void BM_PillowThumbnailBox(benchmark::State& state) { PillowReduce(state, "BOX"); }
BENCHMARK(BM_PillowThumbnailNearest)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PillowThumbnailBox)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
