// Convolution, rank filters and mask growing on a 6000 x 4000 photo-sized
// 24-bit bitmap. Wall time is reported: the routines run in row bands on the
// thread pool. Every iteration starts from the same pixels (the copy is not
// timed), since the filters work in place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "pixel/Convolution.h"
#include "pixel/GreyMask.h"
#include "pixel/RectUtils.h"
#include "bench/BenchImages.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Smooth gradients with some grain, closer to a photo than pure noise (the
// medians' search for their pixel depends on it).
TBitmap Photo(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int grain = int(rng() % 17) - 8;
      row[3 * x] = uint8_t(std::clamp(x * 255 / w + grain, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(y * 255 / h + grain, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp((x + y) % 256 + grain, 0, 255));
    }
  }
  return b;
}

// A selection: 0 inside a disc, 255 outside.
TBitmap DiscMask(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  const int64_t cx = w / 2, cy = h / 2, r = h / 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
      std::memset(row + 3 * x, inside ? 0 : 255, 3);
    }
  }
  return b;
}

const TBitmap& PhotoFixture() {
  static const TBitmap photo = Photo(kWidth, kHeight);
  return photo;
}

template <class F>
void RunInPlace(benchmark::State& state, const TBitmap& source, F&& filter) {
  bench::RunOnFreshCopy(state, source, filter);
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_Convolve3x3(benchmark::State& state) {
  RunInPlace(state, PhotoFixture(),
             [](TBitmap& b) { ApplyKernel3x3(&b, KernelSharpen, 100, WholeImageRect); });
}
void BM_Convolve3x3Strength(benchmark::State& state) {
  RunInPlace(state, PhotoFixture(),
             [](TBitmap& b) { ApplyKernel3x3(&b, KernelSharpen, 60, WholeImageRect); });
}
void BM_Convolve5x5(benchmark::State& state) {
  RunInPlace(state, PhotoFixture(), [](TBitmap& b) { SharpenRect5x5(&b, 10, 100, WholeImageRect); });
}
void BM_Median3x3(benchmark::State& state) {
  RunInPlace(state, PhotoFixture(), [](TBitmap& b) { MedianFilterSimple24(&b, 1, WholeImageRect); });
}
void BM_Median5x5(benchmark::State& state) {
  RunInPlace(state, PhotoFixture(), [](TBitmap& b) { MedianFilterSimple24(&b, 2, WholeImageRect); });
}
void BM_MedianChannels3x3(benchmark::State& state) {
  RunInPlace(state, PhotoFixture(),
             [](TBitmap& b) { MedianFilterChannels24(&b, 1, 100, WholeImageRect, 0); });
}
void BM_Minimum3x3(benchmark::State& state) {
  RunInPlace(state, PhotoFixture(), [](TBitmap& b) { MinimumFilter24(&b, 1, WholeImageRect); });
}
void BM_GrowMaskBy10(benchmark::State& state) {
  static const TBitmap mask = DiscMask(kWidth, kHeight);
  RunInPlace(state, mask, [](TBitmap& b) { GrowMask24(b, 10, WholeImageRect); });
}

BENCHMARK(BM_Convolve3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve3x3Strength)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Convolve5x5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Median3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Median5x5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MedianChannels3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Minimum3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrowMaskBy10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
