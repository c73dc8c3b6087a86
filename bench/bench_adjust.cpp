// The Adjust menu's work on a 6000 x 4000 photo: a quick-adjust step of each
// pair, the automatic corrections, the negative, the levels transfer and
// the histogram's count with its statistics.
#include <benchmark/benchmark.h>

#include "bench/BenchImages.h"
#include "pixel/Levels.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "shell/AdjustRules.h"

namespace {

const TBitmap& Source() {
  static const TBitmap photo = bench::PhotoBitmap();
  return photo;
}

template <typename F>
void Run(benchmark::State& state, F filter) {
  bench::RunOnFreshCopy(state, Source(), filter);
  state.SetBytesProcessed(state.iterations() * int64_t(bench::kWidth) * bench::kHeight * 3);
}

const TRect Whole{0, 0, bench::kWidth, bench::kHeight};

void BM_QuickBrightness(benchmark::State& s) { Run(s, [](TBitmap& b) { BrightnessRect24(b, 8, Whole); }); }
void BM_QuickContrast(benchmark::State& s) { Run(s, [](TBitmap& b) { ContrastRect24(b, 10, Whole); }); }
void BM_QuickSaturation(benchmark::State& s) { Run(s, [](TBitmap& b) { SaturationRect24(b, 20, Whole); }); }
void BM_QuickGamma(benchmark::State& s) { Run(s, [](TBitmap& b) { GammaRect24(b, Whole, 1.2); }); }
void BM_Negative(benchmark::State& s) { Run(s, [](TBitmap& b) { InvertRect24(b, Whole); }); }

void BM_AutoLevels(benchmark::State& s) {
  Run(s, [](TBitmap& b) {
    double r, g, bl;
    if (AutoLevelGammas(b, AutoSampleArea(Whole), r, g, bl)) ChannelGammaRect24(b, Whole, r, g, bl);
  });
}

void BM_AutoContrast(benchmark::State& s) {
  Run(s, [](TBitmap& b) {
    int dark, light;
    if (AutoContrastPercents(b, AutoSampleArea(Whole), dark, light)) {
      RangeContrastRect24(b, dark, 0, 127, 127, Whole);
      RangeContrastRect24(b, light, 128, 255, 128, Whole);
    }
  });
}

void BM_Levels(benchmark::State& s) {
  Run(s, [](TBitmap& b) { LevelsRect24(b, 20, 230, 1.5, 1.0, 1.0, 10, 245, Whole); });
}

void BM_HistogramCount(benchmark::State& s) {
  THistograms h;
  for (auto _ : s) {
    CountHistograms(Source(), Whole, h);
    ComputeHistogramStatistics(h);
    benchmark::DoNotOptimize(h.Mean);
  }
}

}  // namespace

BENCHMARK(BM_QuickBrightness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickContrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickSaturation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickGamma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoLevels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoContrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Levels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistogramCount)->Unit(benchmark::kMillisecond)->UseRealTime();
