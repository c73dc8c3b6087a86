// Geometric transformations and stretch copies on a
// 6000 x 4000 24-bit bitmap. Wall time is reported: the routines run in row
// bands on the thread pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/Transformation.h"
#include "bench/BenchImages.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kWidth;
using bench::kHeight;

using bench::NoiseBitmap;
TBitmap Noise(int w, int h, uint32_t seed) { return NoiseBitmap(w, h, seed); }

struct TTransformFixture {
  TBitmap src = Noise(kWidth, kHeight, 11);
  TBitmap dst = TBitmap(kWidth, kHeight, TPixelFormat::pf24bit);
  TBitmap big = TBitmap(2 * kWidth, 2 * kHeight, TPixelFormat::pf24bit);
  TBitmap small = TBitmap(1500, 1000, TPixelFormat::pf24bit);
};

TTransformFixture& Fixture() {
  static TTransformFixture fixture;
  return fixture;
}

void SetPixels(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * pixels * 3);
}

// A layer rotated by 12.5 degrees about its centre, bicubic, edges clamped.
void BM_TransformBitmapRotateBicubic(benchmark::State& state) {
  auto& f = Fixture();
  TAffineTransformation t;
  t.SetSourceRect({0, 0, kWidth, kHeight});
  t.Rotate(kWidth / 2.0, kHeight / 2.0, 12.5);
  for (auto _ : state) {
    TransformBitmap(f.src, f.dst, t, ikBicubic, clNone);
    benchmark::ClobberMemory();
  }
  SetPixels(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_TransformBitmapRotateBicubic)->Unit(benchmark::kMillisecond)->UseRealTime();

// A perspective quad inside the frame, bilinear (the perspective dialog).
void BM_TransformBitmapProjective(benchmark::State& state) {
  auto& f = Fixture();
  TProjectiveTransformation t;
  t.SetSourceRect({0, 0, kWidth, kHeight});
  t.SetTopLeft({600, 200});
  t.SetTopRight({5400, 0});
  t.SetBottomRight({5900, 3990});
  t.SetBottomLeft({100, 3600});
  for (auto _ : state) {
    TransformBitmap(f.src, f.dst, t, ikBilinear, clWhite);
    benchmark::ClobberMemory();
  }
  SetPixels(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_TransformBitmapProjective)->Unit(benchmark::kMillisecond)->UseRealTime();

// The zoomed view at 200 %: nearest stretch onto 12000 x 8000.
void BM_StretchCopy24Nearest2x(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    StretchCopy24(f.src, {0, 0, kWidth, kHeight}, f.big, {0, 0, 2 * kWidth, 2 * kHeight},
                  WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetPixels(state, int64_t(4) * kWidth * kHeight);
}
BENCHMARK(BM_StretchCopy24Nearest2x)->Unit(benchmark::kMillisecond)->UseRealTime();

// The zoomed-out view at 25 %: area-average reduction to 1500 x 1000.
void BM_StretchCopyHalftoneReduce(benchmark::State& state) {
  auto& f = Fixture();
  for (auto _ : state) {
    StretchCopyHalftone(f.src, {0, 0, kWidth, kHeight}, f.small, {0, 0, 1500, 1000},
                        WholeImageRect);
    benchmark::ClobberMemory();
  }
  SetPixels(state, int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_StretchCopyHalftoneReduce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
