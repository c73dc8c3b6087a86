// The samplers as the geometric transformations use them: one sample per
// destination pixel of a 6000 x 4000 picture, at sub-pixel positions of a
// small rotation, for each interpolation kind. Single-threaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "pixel/scanlines.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kSamplerWidth = 6000, kSamplerHeight = 4000;

// The fixed seed gives every run and every kind the same noise, and filling it once keeps that
// cost out of the timings.
const TBitmap& SamplerSource() {
  static const TBitmap source = [] {
    TBitmap b(kSamplerWidth, kSamplerHeight, TPixelFormat::pf24bit);
    std::mt19937 rng(5);
    for (int y = 0; y < kSamplerHeight; ++y) {
      uint8_t* row = b.ScanLine(y);
      for (int i = 0; i < kSamplerWidth * 3; ++i) row[i] = static_cast<uint8_t>(rng());
    }
    return b;
  }();
  return source;
}

void BM_Sample(benchmark::State& state) {
  const TBitmap& src = SamplerSource();
  TScanLinesManagerEx m(src, {0, 0, kSamplerWidth, kSamplerHeight});
  // The rotation leads outside the picture: destination pixel (0, 0) maps to about (214.7,
  // -289.5), above the first row.
  m.EdgeClamp = true;
  m.SetInterpolation(static_cast<TInterpolationKind>(state.range(0)));
  const double c = std::cos(0.1), s = std::sin(0.1);
  const double cx = kSamplerWidth / 2.0, cy = kSamplerHeight / 2.0;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int y = 0; y < kSamplerHeight; ++y)
      for (int x = 0; x < kSamplerWidth; ++x) {
        const double dx = x - cx, dy = y - cy;
        TPixel24 p;
        m.Sample(p, cx + c * dx - s * dy, cy + s * dx + c * dy);
        // Adding up one channel gives the samples a use, so the loop cannot be optimised away. The
        // total can reach 24 million times 255, beyond 32 bits.
        sum += p.G;
      }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSamplerWidth) * kSamplerHeight);
}
// The range includes both ends, so five kinds run, each with a single pass of 24 million samples.
BENCHMARK(BM_Sample)
    ->ArgName("kind")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
