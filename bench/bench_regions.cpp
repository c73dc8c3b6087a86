// The region primitives on a 6000 x 4000 photo-sized 24-bit bitmap. Wall
// time is reported: the routines run in row bands on the thread pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "bench/BenchImages.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kWidth;
using bench::kHeight;

using bench::NoiseBitmap;
TBitmap Noise(int w, int h, uint32_t seed) { return NoiseBitmap(w, h, seed); }

// A soft-edged selection: 0 inside a disc, 255 outside, a ramp between.
TBitmap DiscMask(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  const int64_t cx = w / 2, cy = h / 2, r = h / 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int64_t d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      // Works on squared distances, so no square root is needed per pixel.
      const int64_t edge = d2 - r * r;
      // One grey level per 2000 units of squared distance: an excess of 100000 gives 50. The upper
      // test caps the value at 255 before the narrowing to a byte, which would otherwise wrap.
      // With r = 1333 the ramp ends near radius 1512, about 179 pixels wide.
      const int v = edge <= 0 ? 0 : edge >= 255 * 2000 ? 255 : static_cast<int>(edge / 2000);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(v);
    }
  }
  return b;
}

// Different seeds keep source and destination from being equal. The mask has the size of the
// source, so it covers the whole frame.
struct TFixture {
  TBitmap src = Noise(kWidth, kHeight, 1);
  TBitmap dst = Noise(kWidth, kHeight, 2);
  TBitmap mask = DiscMask(kWidth, kHeight);
  TBitmap pattern = Noise(64, 64, 3);
};

// Made by the first benchmark that asks and shared by the rest. dst is never reset, so each
// routine starts from what earlier passes and benchmarks left in it.
TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// Counts the destination frame only, at three bytes per pixel; reads of the source or mask are not
// added.
void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}

void BM_CopyBitmap24Rect(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    CopyBitmap24Rect(f.src, WholeImageRect, f.dst, 0, 0, WholeImageRect);
    // Makes the compiler treat memory as observed here, so it cannot drop the pixel writes as
    // unused.
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_MergeBitmap24_50(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    MergeBitmap24(f.src, WholeImageRect, f.dst, 0, 0, WholeImageRect, 50);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_MergeBitmap24Masked(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    MergeBitmap24Masked(f.src, WholeImageRect, f.dst, 0, 0, WholeImageRect, 80, &f.mask);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_MergeBitmap24ColorKey(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    MergeBitmap24ColorKey(f.src, WholeImageRect, f.dst, 0, 0, WholeImageRect, 70,
                          RGB(128, 128, 128), 60);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_TileBitmap24(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    // Neither 17 nor -5 is a multiple of the 64-pixel pattern size, so the offsets are not
    // equivalent to an aligned tiling.
    TileBitmap24(f.pattern, f.dst, 17, -5, WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

void BM_PaintColorThroughMask(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    PaintColorThroughMask(f.mask, WholeImageRect, f.dst, 0, 0, WholeImageRect, RGB(200, 40, 90),
                          60);
    benchmark::ClobberMemory();
  }
  SetBytes(state);
}

}  // namespace

// Real time is needed here and below: the default CPU time covers the calling thread and would
// miss the work done on the pool.
BENCHMARK(BM_CopyBitmap24Rect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeBitmap24_50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeBitmap24Masked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeBitmap24ColorKey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TileBitmap24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PaintColorThroughMask)->Unit(benchmark::kMillisecond)->UseRealTime();
