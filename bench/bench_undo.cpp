// The undo history on a photo-sized document of five masked 6000 x 4000
// layers: pushing, undoing and redoing a whole-layer item, a 1000 x 1000
// region item and "merge all", beside one plain memory copy of a layer (the
// floor any exchange of its pixels is measured against). The counters say
// what each item reports with MemorySize and how much resident memory the
// process grew by when it was made.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/BenchImages.h"
#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kHeight;
using bench::kWidth;

TBitmap Mask(uint32_t Seed) {
  TBitmap m(kWidth, kHeight, TPixelFormat::pf24bit);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = m.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t((x + y + Seed) >> 4);
  }
  return m;
}

struct TBenchDocument {
  TLayeredDocument Doc;
  TDocumentLayerFacade Facade{Doc};
  TUndoList List{0};
  TBenchDocument() {
    const TBitmap bg = bench::PhotoBitmap();
    const TBitmap bgMask = Mask(0);
    Doc.NewFromBitmap(&bg, &bgMask, "#0");
    for (uint32_t i = 1; i <= 4; ++i) {
      const TBitmap image = bench::NoiseBitmap(kWidth, kHeight, i);
      const TBitmap mask = Mask(i * 50);
      Facade.AddImageLayer(&image, &mask, "#" + std::to_string(i), 80, TPoint{});
    }
  }
  template <class T>
  T* Push(std::unique_ptr<T> Item, int Index) {
    T* raw = Item.get();
    raw->Caption = "bench";
    raw->Navigator = &Facade;
    raw->LayerIndex = Index;
    List.Add(std::move(Item));
    return raw;
  }
};

TBenchDocument& Document() {
  static TBenchDocument* d = new TBenchDocument;
  return *d;
}

// Resident memory of the process: what the pages really cost.
int64_t HeapInUse() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return int64_t(resident) * sysconf(_SC_PAGESIZE);
}

void ReportMemory(benchmark::State& state, int64_t MemorySize, int64_t Held) {
  state.counters["MemorySize_MB"] = double(MemorySize) / 1e6;
  state.counters["Resident_MB"] = double(Held) / 1e6;
}

// The floor: one copy of a layer's image, and of its image and mask.
void BM_UndoBaselineMemcpyLayer(benchmark::State& state) {
  TLayerItem& layer = Document().Doc.Layers[1];
  const bool withMask = state.range(0) != 0;
  std::vector<uint8_t> image(size_t(layer.Image.ImageSize()), 1), mask(size_t(layer.Mask.ImageSize()), 1);
  for (auto _ : state) {
    std::memcpy(image.data(), layer.Image.Bits(), image.size());
    if (withMask) std::memcpy(mask.data(), layer.Mask.Bits(), mask.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_UndoBaselineMemcpyLayer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pushing a whole-layer item (colour and alpha): fresh memory every time.
void BM_UndoWholeLayerPush(benchmark::State& state) {
  TBenchDocument& d = Document();
  int64_t memory = 0, held = 0;
  for (auto _ : state) {
    const int64_t before = HeapInUse();
    auto* item = d.Push(TUndoLayerItem::CreateWhole(d.Doc.Layers[2], umColourAndAlpha), 2);
    held = HeapInUse() - before;
    memory = item->MemorySize();
    state.PauseTiming();
    d.List.Clear();
    state.ResumeTiming();
  }
  ReportMemory(state, memory, held);
}
BENCHMARK(BM_UndoWholeLayerPush)->Unit(benchmark::kMillisecond)->UseRealTime();

// Undo, then redo, of a whole-layer item: exchanges in place.
void BM_UndoWholeLayerUndoRedo(benchmark::State& state) {
  TBenchDocument& d = Document();
  const bool redo = state.range(0) != 0;
  const uint8_t mode = uint8_t(state.range(1));
  d.Push(TUndoLayerItem::CreateWhole(d.Doc.Layers[2], mode), 2);
  for (auto _ : state) {
    if (redo) {
      state.PauseTiming();
      d.List.Undo();
      state.ResumeTiming();
      d.List.Redo();
    } else {
      d.List.Undo();
      state.PauseTiming();
      d.List.Redo();
      state.ResumeTiming();
    }
  }
  d.List.Clear();
}
BENCHMARK(BM_UndoWholeLayerUndoRedo)
    ->ArgNames({"redo", "mode"})
    ->ArgsProduct({{0, 1}, {umColourAndAlpha, umColour}})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1000 x 1000 region: pushed (captured), then undone and redone.
void BM_UndoRegionPush(benchmark::State& state) {
  TBenchDocument& d = Document();
  int64_t memory = 0, held = 0;
  for (auto _ : state) {
    const int64_t before = HeapInUse();
    auto* item = d.Push(TUndoLayerItem::CreateRegion(d.Doc.Layers[3], umColourAndAlpha, TRect{2500, 1500, 3500, 2500}), 3);
    held = HeapInUse() - before;
    memory = item->MemorySize();
    state.PauseTiming();
    d.List.Clear();
    state.ResumeTiming();
  }
  ReportMemory(state, memory, held);
}
BENCHMARK(BM_UndoRegionPush)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoRegionUndoRedo(benchmark::State& state) {
  TBenchDocument& d = Document();
  d.Push(TUndoLayerItem::CreateRegion(d.Doc.Layers[3], umColourAndAlpha, TRect{2500, 1500, 3500, 2500}), 3);
  for (auto _ : state) {
    d.List.Undo();
    d.List.Redo();
  }
  d.List.Clear();
}
BENCHMARK(BM_UndoRegionUndoRedo)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Merge all": the item pushed before the merge (background whole and the
// four layers kept for re-creation); undo re-creates them, redo deletes
// them again. The merge itself is not timed.
void BM_UndoMergeAll(benchmark::State& state) {
  static TBenchDocument* d = new TBenchDocument;
  const int phase = int(state.range(0));  // 0 push, 1 undo, 2 redo
  int64_t memory = 0, held = 0;
  for (auto _ : state) {
    if (phase != 0) state.PauseTiming();
    const int64_t before = HeapInUse();
    auto* item = d->Push(std::make_unique<TUndoMergeAll>(d->Doc.Layers[0]), 0);
    item->BackgroundVisible = true;
    item->AddDeletedLayers(true);
    held = HeapInUse() - before;
    memory = item->MemorySize();
    if (phase == 0) state.PauseTiming();
    d->Doc.MergeLayers(false);
    if (phase == 1) state.ResumeTiming();
    d->List.Undo();
    if (phase == 1) state.PauseTiming();
    if (phase == 2) {
      state.ResumeTiming();
      d->List.Redo();
      state.PauseTiming();
      d->List.Undo();
    }
    d->List.Clear();
    state.ResumeTiming();
  }
  ReportMemory(state, memory, held);
}
BENCHMARK(BM_UndoMergeAll)->ArgName("phase")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
