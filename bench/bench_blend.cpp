// Blend modes and the blend merge into a layer on a 6000 x 4000 photo-sized
// 24-bit bitmap. Wall time: every mode but "Diffusion" runs in row bands on
// the thread pool.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "bench/BenchImages.h"
#include "pixel/BlendModes.h"
#include "pixel/LayerMerge.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kHeight;
using bench::kWidth;

// A soft-edged layer mask: opaque inside a disc, transparent outside, a
// ramp between (about a third of the pixels are skipped as fully clear).
TBitmap DiscMask(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  const int64_t cx = w / 2, cy = h / 2, r = h / 3;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int64_t edge = (x - cx) * (x - cx) + (y - cy) * (y - cy) - r * r;
      const int v = edge <= 0 ? 0 : edge >= 255 * 4000 ? 255 : static_cast<int>(edge / 4000);
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(v);
    }
  }
  return b;
}

struct TFixture {
  TBitmap layer = bench::PhotoBitmap();
  TBitmap below = bench::NoiseBitmap(kWidth, kHeight, 2);
  TBitmap mask = DiscMask(kWidth, kHeight);
  TBitmap belowMask = DiscMask(kWidth, kHeight);
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// Arguments: blend mode, 0 (no mask, 100 %) or 1 (the mask, 50 %).
void BM_BlendBitmap(benchmark::State& state) {
  auto& f = Fixture();
  const int mode = int(state.range(0));
  const bool masked = state.range(1) != 0;
  bench::RunOnFreshCopy(state, f.below, [&](TBitmap& dst) {
    BlendBitmap(f.layer, WholeImageRect, dst, 0, 0, WholeImageRect, masked ? 50 : 100,
                masked ? &f.mask : nullptr, mode);
  });
  state.SetLabel(std::string(BlendModeNames[mode]) + (masked ? ", mask, 50 %" : ", 100 %"));
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_BlendBitmap)
    ->ArgsProduct({{0, 6, 11}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A masked layer merged into a masked layer below, as merging down does.
void BM_MergeBitmapIntoLayerBlend(benchmark::State& state) {
  auto& f = Fixture();
  const int mode = int(state.range(0));
  TBitmap dst = f.below, dstMask = f.belowMask;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(dst.Bits(), f.below.Bits(), size_t(dst.ImageSize()));
    std::memcpy(dstMask.Bits(), f.belowMask.Bits(), size_t(dstMask.ImageSize()));
    state.ResumeTiming();
    MergeBitmapIntoLayerBlend(f.layer, &f.mask, WholeImageRect, mode, dst, &dstMask, 300, 200,
                              WholeImageRect, 80);
    benchmark::ClobberMemory();
  }
  state.SetLabel(BlendModeNames[mode]);
  state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_MergeBitmapIntoLayerBlend)->Arg(6)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
