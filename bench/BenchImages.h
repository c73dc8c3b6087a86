// Pictures the benchmarks share: the photo-sized 6000 x 4000 working bitmap,
// made once per benchmark program.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <random>

#include "platform/graphics/Bitmap.h"

namespace bench {

constexpr int kWidth = 6000, kHeight = 4000;

// Smooth colour gradients with a little grain, like a photograph.
inline TBitmap PhotoBitmap(int w = kWidth, int h = kHeight) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::mt19937 rng(1);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int n = int(rng() % 9) - 4;
      row[3 * x] = uint8_t(std::clamp(x * 255 / w + n, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(y * 255 / h + n, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp((x + y) * 255 / (w + h) + n, 0, 255));
    }
  }
  return b;
}

// Every byte random: the worst case for anything that skips equal pixels.
inline TBitmap NoiseBitmap(int w, int h, uint32_t seed) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int i = 0; i < w * 3; ++i) row[i] = static_cast<uint8_t>(rng());
  }
  return b;
}

// Runs operation on a working copy of source, restored (untimed) before every
// iteration, since most filters cost more or less on their own output.
template <typename F>
void RunOnFreshCopy(benchmark::State& state, const TBitmap& source, F&& operation) {
  TBitmap work = source;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.Bits(), source.Bits(), size_t(source.ImageSize()));
    state.ResumeTiming();
    operation(work);
    benchmark::ClobberMemory();
  }
}

}  // namespace bench
