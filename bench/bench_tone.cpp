// The per-pixel tone filters on a 6000 x 4000 photo-sized 24-bit bitmap,
// beside a plain copy of the same pixels for scale.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "bench/BenchImages.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kWidth;
using bench::kHeight;

TBitmap Photo() { return bench::PhotoBitmap(); }

// Every pixel a pure grey: each one takes the grey value's exceptional path.
TBitmap Greys() {
  TBitmap b = Photo();
  GrayscaleRect24(b, WholeImageRect);
  return b;
}

const TBitmap& Source(bool grey) {
  static const TBitmap photo = Photo();
  static const TBitmap greys = Greys();
  return grey ? greys : photo;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

// Each iteration starts again from the untouched picture, since some filters
// cost more or less on their own output.
template <typename F>
void RunFilter(benchmark::State& state, bool grey, F filter) {
  bench::RunOnFreshCopy(state, Source(grey), filter);
  SetBytes(state);
}

void BM_Memcpy(benchmark::State& state) {
  const TBitmap& source = Source(false);
  std::vector<uint8_t> copy(size_t(source.ImageSize()));
  for (auto _ : state) {
    std::memcpy(copy.data(), source.Bits(), copy.size());
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_GrayscaleRect24(benchmark::State& state) {
  RunFilter(state, false, [](TBitmap& b) { GrayscaleRect24(b, WholeImageRect); });
}

void BM_GrayscaleRect24_AlreadyGrey(benchmark::State& state) {
  RunFilter(state, true, [](TBitmap& b) { GrayscaleRect24(b, WholeImageRect); });
}

void BM_GammaRect24(benchmark::State& state) {
  RunFilter(state, false, [](TBitmap& b) { GammaRect24(b, WholeImageRect, 1.8); });
}

void BM_HueShiftRect24(benchmark::State& state) {
  RunFilter(state, false, [](TBitmap& b) { HueShiftRect24(b, 40, WholeImageRect); });
}

void BM_BrightnessRect24(benchmark::State& state) {
  RunFilter(state, false, [](TBitmap& b) { BrightnessRect24(b, 25, WholeImageRect); });
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrayscaleRect24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrayscaleRect24_AlreadyGrey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GammaRect24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HueShiftRect24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrightnessRect24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
