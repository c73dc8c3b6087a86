// Saving and opening a layered document of 6000 x 4000 pixels with five
// bitmap layers, each with a mask, raw and zlib, in memory streams. A save
// flattens the picture, makes the preview and writes the flattened
// "Preview" record and every layer; an open reads them all back.
//
// Set BRW_BENCH_ZRI_OUT to a folder to keep the two files.
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchImages.h"
#include "document/model/LayeredDocument.h"
#include "document/model/LayeredFile.h"
#include "platform/core/Stream.h"

namespace {

// A soft-edged mask: opaque inside an ellipse, fading out over 400 pixels,
// transparent towards the corners.
TBitmap SoftMask(int Seed) {
  TBitmap m(bench::kWidth, bench::kHeight, TPixelFormat::pf24bit);
  const double cx = bench::kWidth * (0.4 + 0.05 * Seed), cy = bench::kHeight * 0.5;
  for (int y = 0; y < bench::kHeight; ++y) {
    uint8_t* row = m.ScanLine(y);
    for (int x = 0; x < bench::kWidth; ++x) {
      const double dx = (x - cx) / (bench::kWidth * 0.45), dy = (y - cy) / (bench::kHeight * 0.45);
      const double d = (std::sqrt(dx * dx + dy * dy) - 1) * 10;
      const uint8_t v = uint8_t(std::clamp(d * 255, 0.0, 255.0));
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
  // Opaque corner pixels keep the content rectangle whole.
  std::memset(m.ScanLine(0), 0, 3);
  std::memset(m.ScanLine(bench::kHeight - 1) + 3 * (bench::kWidth - 1), 0, 3);
  return m;
}

TLayeredDocument& Document() {
  static TLayeredDocument doc;
  static const bool built = [] {
    const TBitmap image = bench::PhotoBitmap();
    for (int i = 0; i < 5; ++i) {
      const TBitmap mask = SoftMask(i);
      if (i == 0)
        doc.NewFromBitmap(&image, &mask, "Fond");
      else
        doc.AddBitmapLayer(&image, &mask, "Calque " + std::to_string(i), 70, TPoint{0, 0});
    }
    return true;
  }();
  (void)built;
  return doc;
}

// With BRW_BENCH_ZRI_OUT set to a folder, the two files are kept there for
// comparisons with other tools (bench/README.md).
const std::vector<uint8_t>& Saved(uint8_t Mode) {
  static std::vector<uint8_t> files[2];
  if (files[Mode].empty()) {
    LayeredFileCompression = Mode;
    TMemoryStream s;
    Document().SaveToStream(s);
    ResetLayeredFileSettings();
    if (const char* dir = std::getenv("BRW_BENCH_ZRI_OUT"))
      s.SaveToFile(std::filesystem::path(dir) / (Mode ? "bench-zlib.zri" : "bench-raw.zri"));
    files[Mode] = s.TakeBytes();
  }
  return files[Mode];
}

void BM_ZriSave(benchmark::State& state) {
  const uint8_t mode = uint8_t(state.range(0));
  TLayeredDocument& doc = Document();
  LayeredFileCompression = mode;
  // One stream for every run, its memory touched beforehand: the figures
  // are the writer's, not those of a growing vector.
  static TMemoryStream s;
  if (s.Size() == 0) s.SetSize(int64_t(700) << 20);
  int64_t bytes = 0;
  for (auto _ : state) {
    s.SetPosition(0);
    doc.SaveToStream(s);
    bytes = s.Position();
    benchmark::DoNotOptimize(s.Memory());
  }
  ResetLayeredFileSettings();
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ZriSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The layer list alone: the flattened "Preview" record and the five layers,
// without the flattening and the small preview of a whole save.
void BM_ZriWriteLayers(benchmark::State& state) {
  TLayeredDocument& doc = Document();
  LayeredFileCompression = uint8_t(state.range(0));
  static TMemoryStream s;
  if (s.Size() == 0) s.SetSize(int64_t(700) << 20);
  for (auto _ : state) {
    s.SetPosition(0);
    doc.Layers.WriteToStream(s, &doc.Picture);
    benchmark::DoNotOptimize(s.Memory());
  }
  ResetLayeredFileSettings();
}
BENCHMARK(BM_ZriWriteLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Second argument 1: the zlib blocks inflated ahead on the pool (the
// default); 0: every block in sequence.
void BM_ZriOpen(benchmark::State& state) {
  const std::vector<uint8_t>& file = Saved(uint8_t(state.range(0)));
  LayeredFileParallelInflate = state.range(1) != 0;
  for (auto _ : state) {
    TBufferStream s(file.data(), int64_t(file.size()));
    TLayeredDocument doc;
    doc.LoadFromStream(s);
    benchmark::DoNotOptimize(doc.Layers.Count());
  }
  ResetLayeredFileSettings();
  state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_ZriOpen)->Args({0, 1})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
