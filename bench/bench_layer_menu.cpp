// The Layer menu's own work on a photo-sized layer: each flip and turn of
// one 6000 x 4000 layer with its mask, a duplicate, and the export of a
// layer with alpha as PNG (a temporary file renamed over the target).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/BenchDocuments.h"
#include "bench/BenchImages.h"
#include "dialogs/layers/ExportLayer.h"
#include "document/model/LayeredDocument.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::AddBitmap;
using bench::kHeight;
using bench::kWidth;

// A background and four full-size masked layers.
TLayeredDocument& FiveLayers() {
  static TLayeredDocument* doc = [] {
    auto* d = new TLayeredDocument;
    const TBitmap bg = bench::PhotoBitmap();
    d->NewFromBitmap(&bg, nullptr, "#0");
    for (int i = 1; i < 5; ++i) AddBitmap(*d, kWidth, kHeight, {0, 0}, 0, 100, true, uint32_t(40 + i));
    return d;
  }();
  return *doc;
}

// Tag 1..5 as the menu's "Transformation" items; each run turns the layer
// back by running the same item an even number of times where that is one.
void BM_LayerFlipOrTurn(benchmark::State& state) {
  TLayerItem& layer = FiveLayers().Layers[2];
  const int tag = int(state.range(0));
  for (auto _ : state) {
    switch (tag) {
      case 1: layer.FlipVertical(); break;
      case 2: layer.FlipHorizontal(); break;
      case 3: layer.Rotate90Clockwise(); break;
      case 4: layer.Rotate90CounterClockwise(); break;
      default: layer.Rotate180(); break;
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LayerFlipOrTurn)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_DuplicateLayer(benchmark::State& state) {
  TLayeredDocument& d = FiveLayers();
  for (auto _ : state) {
    const int index = d.DuplicateLayer(1, "#9");
    benchmark::ClobberMemory();
    state.PauseTiming();
    d.Layers.Delete(index);
    d.SetCurrentLayerIndex(1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DuplicateLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_ExportLayerPngWithAlpha(benchmark::State& state) {
  const TLayerItem& layer = FiveLayers().Layers[3];
  const std::string file =
      (std::filesystem::temp_directory_path() / ("brw-bench-export-" + std::to_string(::getpid()) + ".png")).string();
  for (auto _ : state) ExportLayerToFile(elfPng, layer.Image, &layer.Mask, file);
  std::filesystem::remove(file);
}
BENCHMARK(BM_ExportLayerPngWithAlpha)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
