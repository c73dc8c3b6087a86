// Resizing, turns and flips of a 6000 x 4000 photo-sized 24-bit bitmap.
// Wall time is reported: the passes run in row bands on the thread pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "pixel/GeometryOps.h"
#include "pixel/StretchEx.h"
#include "bench/BenchImages.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kWidth;
using bench::kHeight;

using bench::NoiseBitmap;
TBitmap Noise(int w, int h, uint32_t seed) { return NoiseBitmap(w, h, seed); }

TBitmap& Source() {
  static TBitmap source = Noise(kWidth, kHeight, 1);
  return source;
}

void SetPixels(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void Resize(benchmark::State& state, uint8_t filter) {
  TBitmap& src = Source();
  TBitmap dst;
  for (auto _ : state) {
    FilteredResize(3000, 2000, filter, 0, src, dst);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_ResizeLanczos3_Half(benchmark::State& state) { Resize(state, rfLanczos3); }
void BM_ResizeMitchell_Half(benchmark::State& state) { Resize(state, rfMitchell); }

// Mode 3 enlarging by 1.5 (Lanczos3) from a quarter-size source to the
// full size: the cost of the larger work image.
void BM_ResizeBitmapMode3_Enlarge(benchmark::State& state) {
  static TBitmap small = Noise(4000, 2667, 2);
  TBitmap dst;
  for (auto _ : state) {
    ResizeBitmap(kWidth, 4000, 3, small, dst);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

// Into a destination that already has the turned size: the turn alone.
void BM_Rotate90Copy(benchmark::State& state) {
  TBitmap dst;
  Rotate90Copy(Source(), dst, true);
  for (auto _ : state) {
    Rotate90Copy(Source(), dst, true);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

// In place: every call allocates the turned bitmap.
void BM_Rotate90InPlace(benchmark::State& state) {
  TBitmap b(Source());
  for (auto _ : state) {
    Rotate90(b, true);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_FlipHorizontal(benchmark::State& state) {
  TBitmap b(Source());
  for (auto _ : state) {
    FlipBitmapHorizontal(b);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_FlipVertical(benchmark::State& state) {
  TBitmap b(Source());
  for (auto _ : state) {
    FlipBitmapVertical(b);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_RotateBitmap180(benchmark::State& state) {
  TBitmap b(Source());
  for (auto _ : state) {
    RotateBitmap180(b);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

void BM_RotateBitmap30Bicubic(benchmark::State& state) {
  TBitmap dst;
  for (auto _ : state) {
    RotateBitmap(Source(), dst, true, 30, clWhite, ikBicubic);
    benchmark::ClobberMemory();
  }
  SetPixels(state);
}

}  // namespace

BENCHMARK(BM_ResizeLanczos3_Half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeMitchell_Half)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResizeBitmapMode3_Enlarge)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate90Copy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate90InPlace)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipHorizontal)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FlipVertical)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateBitmap180)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateBitmap30Bicubic)->Unit(benchmark::kMillisecond)->UseRealTime();
