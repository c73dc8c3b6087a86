// Clouds, colour noise, scatter and emboss on a 6000 x 4000 photo-sized
// 24-bit bitmap. Noise and scatter draw from the one program-wide generator
// and run on the calling thread; emboss and the cloud painting use row
// bands. Wall time is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "pixel/NoiseTextures.h"
#include "pixel/RectUtils.h"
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

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

// Each iteration starts again from the untouched picture.
template <typename F>
void RunInPlace(benchmark::State& state, F filter) {
  bench::RunOnFreshCopy(state, Source(), filter);
  SetBytes(state);
}

void BM_PlasmaClouds24(benchmark::State& state) {
  TBitmap work(kWidth, kHeight);
  for (auto _ : state) {
    PlasmaClouds24(work, clWhite, clBlack, WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_AddColorNoise24(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { AddColorNoise24(b, 30, WholeImageRect); });
}

void BM_AddGrayNoise24(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { AddGrayNoise24(b, 30, WholeImageRect); });
}

void BM_ScatterPixels24(benchmark::State& state) {
  RunInPlace(state, [](TBitmap& b) { ScatterPixels24(b, 7, 0, WholeImageRect); });
}

// From the saved copy into the layer, as the relief command does.
void BM_EmbossRect24(benchmark::State& state) {
  const TBitmap& source = Source();
  TBitmap work = source;
  for (auto _ : state) {
    EmbossRect24(source, work, 7, 3, RGB(153, 153, 153), WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

BENCHMARK(BM_PlasmaClouds24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddColorNoise24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddGrayNoise24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScatterPixels24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EmbossRect24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
