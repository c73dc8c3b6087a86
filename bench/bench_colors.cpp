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
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Smooth colour gradients with a little noise, like a photograph.
TBitmap Photo() {
  TBitmap b(kWidth, kHeight);
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const int n = int(rng() % 9) - 4;
      row[3 * x] = uint8_t(std::clamp(x * 255 / kWidth + n, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(y * 255 / kHeight + n, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp((x + y) * 255 / (kWidth + kHeight) + n, 0, 255));
    }
  }
  return b;
}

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
