// Blurs and distortions on the shared 6000 x 4000 photo-sized 24-bit bitmap
// (bench::PhotoBitmap), wall time (rows and column strips run on the thread
// pool). The in-place blurs start every iteration from the same pixels (the
// copy is not timed); the two-bitmap filters read the photo and write a
// second bitmap.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/BenchImages.h"
#include "pixel/Blurs.h"
#include "pixel/Distortions.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kHeight;
using bench::kWidth;

const TBitmap& Photo() {
  static const TBitmap photo = bench::PhotoBitmap();
  return photo;
}

template <class F>
void RunInPlace(benchmark::State& state, F&& filter) {
  bench::RunOnFreshCopy(state, Photo(), filter);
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

// Box blur: running sums, so every radius should cost the same.
void BM_BoxBlur(benchmark::State& state) {
  const int radius = int(state.range(0));
  RunInPlace(state, [radius](TBitmap& b) { BoxBlur(&b, radius, radius, WholeImageRect); });
}
void BM_Blur3x3(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { Blur3x3(&b, WholeImageRect); });
}

// Gaussian blur: the radius is the kernel's standard deviation (weights
// exp(-(j / Radius)^2 / 2)), the half-width capped at 100 taps.
void BM_GaussianBlur(benchmark::State& state) {
  const double radius = double(state.range(0));
  RunInPlace(state, [radius](TBitmap& b) { GaussianBlur(&b, WholeImageRect, radius); });
}
void BM_GaussianBlurMask5(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { GaussianBlurMask(&b, WholeImageRect, 5); });
}

// Zoom, spin and motion blurs.
void BM_RadialBlur10(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) { RadialBlur(s, d, 10, WholeImageRect); });
}
void BM_CircularBlur5(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) { CircularBlur(s, d, 5, WholeImageRect); });
}
void BM_DirectionalBlur15(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) { DirectionalBlur(s, d, 15, WholeImageRect, 30); });
}

// Distortions, bicubic, edge clamping.
void BM_TwirlBicubic(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) {
    FilterTwirl(s, d, clNone, 2, WholeImageRect, ikBicubic);
  });
}
void BM_LensBicubic(benchmark::State& state) {
  RunSrcDst(state, [](const TBitmap& s, TBitmap& d) {
    FilterLens(s, d, clNone, 0.5, WholeImageRect, ikBicubic);
  });
}

BENCHMARK(BM_BoxBlur)->Arg(1)->Arg(10)->Arg(20)->Arg(50)->Arg(100)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Blur3x3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlur)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Arg(30)->Arg(50)
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlurMask5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialBlur10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CircularBlur5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectionalBlur15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwirlBicubic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LensBicubic)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
