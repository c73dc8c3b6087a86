// Colour counting and reduction on a 6000 x 4000 photo-sized 24-bit bitmap:
// the distinct-colour count, and the reduction to 256 colours (octree
// palette) with and without Floyd-Steinberg dithering.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "formats/ColorReduction.h"
#include "pixel/ColorCount.h"
#include "bench/BenchImages.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kWidth;
using bench::kHeight;

TBitmap Photo() { return bench::PhotoBitmap(); }

const TBitmap& Source() {
  static const TBitmap photo = Photo();
  return photo;
}

void SetPixels(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void BM_CountColors24(benchmark::State& state) {
  const TBitmap& b = Source();
  for (auto _ : state) benchmark::DoNotOptimize(CountColors24(b));
  SetPixels(state);
}
BENCHMARK(BM_CountColors24)->Unit(benchmark::kMillisecond);

// Octree palette of 256 colours, then nearest colour (0) or Floyd-Steinberg
// (1) over the whole picture; the source is already 24-bit, so nothing is
// converted.
void BM_QuantizeTo256(benchmark::State& state) {
  TBitmap work = Source();
  const auto dither = static_cast<TDitherKind>(state.range(0));
  for (auto _ : state) {
    auto reduced = QuantizeBitmapColors(work, TReductionMode::Octree, dither, nullptr, 8);
    benchmark::DoNotOptimize(reduced->Bits());
  }
  SetPixels(state);
}
BENCHMARK(BM_QuantizeTo256)->Arg(0)->Arg(1)->ArgName("dither")->Unit(benchmark::kMillisecond);

// The palette alone.
void BM_OptimizedPalette256(benchmark::State& state) {
  TBitmap work = Source();
  for (auto _ : state) benchmark::DoNotOptimize(OptimizedPaletteFromBitmap(work, 256, 8, false));
  SetPixels(state);
}
BENCHMARK(BM_OptimizedPalette256)->Unit(benchmark::kMillisecond);

}  // namespace
