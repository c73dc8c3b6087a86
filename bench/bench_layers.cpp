// Layer composition on a photo-sized document: flattening ten layers of
// every kind (bitmap layers with masks in mixed blend modes, one with a
// soft drop shadow, an adjustment layer, colour layers), the same with its
// transparency (the path of saves and copies), and merging them all into
// the background. Wall time: the routines run in row bands on the pool.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench/BenchDocuments.h"
#include "bench/BenchImages.h"
#include "document/model/LayeredDocument.h"
#include "pixel/Pixel24.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::AddBitmap;
using bench::kHeight;
using bench::kWidth;
using bench::TenLayers;

void BM_ComposeTenLayers(benchmark::State& state) {
  TLayeredDocument& doc = TenLayers();
  for (auto _ : state) {
    doc.FlattenToPicture(false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComposeTenLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The workload of `vips composite` over ten RGBA layers: nine full-size
// layers with masks in "Normal" mode over the background.
void BM_ComposeTenFullLayersNormal(benchmark::State& state) {
  static TLayeredDocument* doc = [] {
    auto* d = new TLayeredDocument;
    const TBitmap bg = bench::PhotoBitmap();
    d->NewFromBitmap(&bg, nullptr, "Fond");
    for (int i = 1; i < 10; ++i) AddBitmap(*d, kWidth, kHeight, {0, 0}, 0, 100, true, uint32_t(20 + i));
    return d;
  }();
  for (auto _ : state) {
    doc->FlattenToPicture(false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ComposeTenFullLayersNormal)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlattenedWithAlphaTenLayers(benchmark::State& state) {
  TLayeredDocument& doc = TenLayers();
  TBitmap& bgMask = doc.Layers[0].Mask;
  NewBitmap24(bgMask, kWidth, kHeight, clBlack);  // a background with a mask: composed with it
  TBitmap out;
  for (auto _ : state) {
    doc.GetFlattenedWithAlpha(out);
    benchmark::ClobberMemory();
  }
  bgMask = TBitmap();
}
BENCHMARK(BM_FlattenedWithAlphaTenLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeLayersTenLayers(benchmark::State& state) {
  TLayeredDocument& proto = TenLayers();
  TLayeredDocument doc;
  for (auto _ : state) {
    state.PauseTiming();
    doc.Layers.Assign(proto.Layers);
    state.ResumeTiming();
    doc.MergeLayers(false);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MergeLayersTenLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
