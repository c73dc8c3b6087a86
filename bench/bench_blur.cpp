// Blurs and distortions on a 6000 x 4000 photo-sized 24-bit bitmap, wall
// time (rows and column strips run on the thread pool). The in-place blurs
// start every iteration from the same pixels (the copy is not timed); the
// two-bitmap filters read the photo and write a second bitmap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "pixel/Blurs.h"
#include "pixel/Distortions.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Smooth gradients with some grain, closer to a photo than pure noise.
const TBitmap& Photo() {
  static const TBitmap photo = [] {
    TBitmap b(kWidth, kHeight, TPixelFormat::pf24bit);
    std::mt19937 rng(1);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        const int grain = int(rng() % 17) - 8;
        row[3 * x] = uint8_t(std::clamp(x * 255 / kWidth + grain, 0, 255));
        row[3 * x + 1] = uint8_t(std::clamp(y * 255 / kHeight + grain, 0, 255));
        row[3 * x + 2] = uint8_t(std::clamp((x + y) % 256 + grain, 0, 255));
      }
    }
    return b;
  }();
  return photo;
}

template <class F>
void RunInPlace(benchmark::State& state, F&& filter) {
  TBitmap work = Photo();
  for (auto _ : state) {
    state.PauseTiming();
    work = Photo();
    state.ResumeTiming();
    filter(work);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

template <class F>
void RunSrcDst(benchmark::State& state, F&& filter) {
  TBitmap dst = Photo();
  for (auto _ : state) {
    filter(Photo(), dst);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_BoxBlur10(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { BoxBlur(&b, 10, 10, WholeImageRect); });
}
void BM_Blur3x3(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { Blur3x3(&b, WholeImageRect); });
}
void BM_GaussianBlur5(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { GaussianBlur(&b, WholeImageRect, 5); });
}
void BM_GaussianBlur20(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { GaussianBlur(&b, WholeImageRect, 20); });
}
void BM_GaussianBlurMask5(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { GaussianBlurMask(&b, WholeImageRect, 5); });
}
void BM_RadialBlur10(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) { RadialBlur(s, d, 10, WholeImageRect); });
}
void BM_CircularBlur5(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) { CircularBlur(s, d, 5, WholeImageRect); });
}
void BM_DirectionalBlur15(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) { DirectionalBlur(s, d, 15, WholeImageRect, 30); });
}
void BM_TwirlBicubic(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) {
    FilterTwirl(s, d, clNone, 2, WholeImageRect, ikBicubic);
  });
}

BENCHMARK(BM_BoxBlur10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlur5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlur20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlurMask5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialBlur10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CircularBlur5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectionalBlur15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwirlBicubic)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
