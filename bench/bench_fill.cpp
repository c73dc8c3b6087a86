// The paint bucket and the gradients on a 6000 x 4000 24-bit picture: flood
// fills of large regions, linear, diagonal and masked gradients, and a
// radial soft disc over the whole picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "pixel/FloodFill.h"
#include "pixel/Gradients.h"
#include "pixel/RectUtils.h"
#include "bench/BenchImages.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// A sky-like backdrop: a slow vertical ramp with a little noise, and a
// darker hill across the bottom third, so a tolerant fill from the top takes
// about two thirds of the picture along a ragged edge.
TBitmap Landscape() {
  TBitmap b(kWidth, kHeight);
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const int n = int(rng() % 7) - 3;
      const bool hill = y > kHeight * 2 / 3 + 200 * std::sin(x * 0.002);
      const int v = hill ? 60 + n : 180 + y * 20 / kHeight + n;
      row[3 * x] = uint8_t(std::clamp(v + 30, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(v, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp(v - 30, 0, 255));
    }
  }
  return b;
}

const TBitmap& Source() {
  static const TBitmap landscape = Landscape();
  return landscape;
}

void SetPixels(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight); }

// Fills change their own region, so each iteration starts from the picture.
template <typename F>
void RunOnCopy(benchmark::State& state, F operation) {
  bench::RunOnFreshCopy(state, Source(), operation);
  SetPixels(state);
}

void BM_FloodFill_UniformSurface(benchmark::State& state) {
  // The canvas road over a picture of one colour: every pixel is filled.
  TBitmap work(kWidth, kHeight);
  std::memset(work.Bits(), 200, size_t(work.ImageSize()));
  TColor colours[2] = {RGB(10, 20, 30), RGB(200, 200, 200)};
  int i = 0;
  for (auto _ : state) {
    FloodFillArea(work, nullptr, 10, 10, colours[i ^= 1], 0, 100, WholeImageRect, nullptr);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_FloodFill_Tolerance(benchmark::State& state) {
  RunOnCopy(state, [](TBitmap& b) { FloodFillArea(b, nullptr, 10, 10, clRed, 12, 100, WholeImageRect, nullptr); });
}

void BM_FloodFill_ToleranceHalfOpacity(benchmark::State& state) {
  RunOnCopy(state, [](TBitmap& b) { FloodFillArea(b, nullptr, 10, 10, clRed, 12, 50, WholeImageRect, nullptr); });
}

void BM_FloodFill_Footprint(benchmark::State& state) {
  TBitmap footprint(kWidth, kHeight);
  TBitmap work = Source();
  for (auto _ : state) {
    FloodFillArea(work, nullptr, 10, 10, clNone, 12, 100, WholeImageRect, &footprint);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_LinearGradient_Columns(benchmark::State& state) {
  TBitmap work = Source();
  for (auto _ : state) {
    DrawLinearGradient(work, RGB(255, 0, 0), 20, RGB(0, 0, 255), 90, 0, WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_LinearGradient_Rows(benchmark::State& state) {
  TBitmap work = Source();
  for (auto _ : state) {
    DrawLinearGradient(work, RGB(255, 0, 0), 20, RGB(0, 0, 255), 90, 1, WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_DiagonalGradient(benchmark::State& state) {
  TBitmap work = Source();
  for (auto _ : state) {
    DrawDiagonalGradient(work, RGB(255, 0, 0), RGB(0, 0, 255), 6, false, WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_GradientWithMask_Linear(benchmark::State& state) {
  TBitmap work = Source();
  TBitmap mask(kWidth, kHeight);
  std::memset(mask.Bits(), 128, size_t(mask.ImageSize()));
  for (auto _ : state) {
    DrawGradientWithMask(work, &mask, RGB(255, 0, 0), 20, RGB(0, 0, 255), 90, 0, WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_RadialSoftDisc(benchmark::State& state) {
  // A radius of 3600 covers the whole picture from its centre.
  TBitmap work = Source();
  for (auto _ : state) {
    PaintSoftDisc(work, RGB(255, 255, 255), kWidth / 2, kHeight / 2, 3600, 30, WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

BENCHMARK(BM_FloodFill_UniformSurface)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloodFill_Tolerance)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloodFill_ToleranceHalfOpacity)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloodFill_Footprint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearGradient_Columns)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearGradient_Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DiagonalGradient)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GradientWithMask_Linear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialSoftDisc)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
