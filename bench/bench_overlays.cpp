// The pattern overlays on a 6000 x 4000 photo-sized bitmap: the tile mosaic,
// cross-stitch triangles and the puzzle. Wall time is reported.
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"
#include "pixel/PatternOverlays.h"
#include "pixel/RectUtils.h"

namespace {

const TBitmap& Source() {
  static const TBitmap photo = bench::PhotoBitmap();
  return photo;
}

void BM_FilterTiles(benchmark::State& state) {
  TBitmap dst(bench::kWidth, bench::kHeight);
  for (auto _ : state) FilterTiles(Source(), dst, 40, 10, clBlack, true, WholeImageRect);
}
BENCHMARK(BM_FilterTiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterCrossTriangles(benchmark::State& state) {
  TBitmap dst(bench::kWidth, bench::kHeight);
  for (auto _ : state) FilterCrossTriangles(Source(), dst, clWhite, 12, true, false, WholeImageRect);
}
BENCHMARK(BM_FilterCrossTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterPuzzle(benchmark::State& state) {
  TBitmap work = Source();
  for (auto _ : state) FilterPuzzle(work, 120, clBlack, 2, WholeImageRect);
}
BENCHMARK(BM_FilterPuzzle)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
