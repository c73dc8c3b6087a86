// The colour-pencil recipe on a 6000 x 4000 photo-sized 24-bit bitmap: an
// edge image, tone and grid steps, three passes of source strokes (drawn
// one after another on the calling thread, since later strokes read what
// earlier ones painted) and the merge back. Wall time is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

#include "pixel/ArtisticFilters.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

// Smooth colour gradients with a little noise, like a photograph.
TBitmap Photo() {
  TBitmap b(kWidth, kHeight);
  std::mt19937 rng(1);
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < kWidth; ++x) {
      const int n = int(rng() % 9) - 4;
      row[3 * x] = uint8_t(std::clamp(x * 255 / kWidth + n, 0, 255));
      row[3 * x + 1] = uint8_t(std::clamp(y * 255 / kHeight + n, 0, 255));
      row[3 * x + 2] = uint8_t(std::clamp((x + y) * 255 / (kWidth + kHeight) + n, 0, 255));
    }
  }
  return b;
}

void BM_FilterColorPencil(benchmark::State& state) {
  const TBitmap work = Photo();
  TBitmap graphic = work;
  const TRect rect{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(graphic.Bits(), work.Bits(), size_t(work.ImageSize()));
    SetRandSeed(1);
    state.ResumeTiming();
    FilterColorPencil(graphic, work, 10, rect, false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 3);
}
BENCHMARK(BM_FilterColorPencil)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
