// The Adjust menu's work on a 6000 x 4000 photo: a quick-adjust step of each
// pair, the automatic corrections, the negative, the levels transfer and
// the histogram's count with its statistics; beside them ImageMagick's
// nearest commands on the same photo, with all cores (its time includes
// reading the 72 MB PPM: BM_ImageMagickAdjustRead is that part).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchForeign.h"
#include "bench/BenchImages.h"
#include "pixel/Levels.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "shell/AdjustRules.h"

namespace {

// Built on the first call and kept for the whole process. It stays const because each benchmark
// restores its working copy from it, so a change here would alter every later measurement.
const TBitmap& Source() {
  static const TBitmap photo = bench::PhotoBitmap();
  return photo;
}

template <typename F>
void Run(benchmark::State& state, F filter) {
  // Source() is evaluated as an argument, before the timed loop starts, so building the photo
  // costs the filter benchmarks nothing.
  bench::RunOnFreshCopy(state, Source(), filter);
  // One iteration counts 6000 * 4000 * 3 = 72,000,000 bytes. Thirty iterations already exceed a
  // 32-bit int, hence the 64-bit product.
  state.SetBytesProcessed(state.iterations() * int64_t(bench::kWidth) * bench::kHeight * 3);
}

const TRect Whole{0, 0, bench::kWidth, bench::kHeight};

void BM_QuickBrightness(benchmark::State& s) { Run(s, [](TBitmap& b) { BrightnessRect24(b, 8, Whole); }); }
void BM_QuickContrast(benchmark::State& s) { Run(s, [](TBitmap& b) { ContrastRect24(b, 10, Whole); }); }
void BM_QuickSaturation(benchmark::State& s) { Run(s, [](TBitmap& b) { SaturationRect24(b, 20, Whole); }); }
void BM_QuickGamma(benchmark::State& s) { Run(s, [](TBitmap& b) { GammaRect24(b, Whole, 1.2); }); }
void BM_Negative(benchmark::State& s) { Run(s, [](TBitmap& b) { InvertRect24(b, Whole); }); }

// Measuring and correcting are timed together. The three gammas are used only when AutoLevelGammas
// returns true; otherwise the picture stays as it was. The measurement gets the area from
// AutoSampleArea, the correction the whole picture.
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
      // The two calls take 0 to 127 and 128 to 255, which split the byte values without overlap.
      // Both work on the same bitmap, so the second starts from what the first left.
      RangeContrastRect24(b, dark, 0, 127, 127, Whole);
      RangeContrastRect24(b, light, 128, 255, 128, Whole);
    }
  });
}

void BM_Levels(benchmark::State& s) {
  Run(s, [](TBitmap& b) { LevelsRect24(b, 20, 230, 1.5, 1.0, 1.0, 10, 245, Whole); });
}

// Counting leaves the const photo alone, so no fresh copy is needed. The statistics are computed
// from h and must follow the count; DoNotOptimize keeps the result from being discarded as unused.
void BM_HistogramCount(benchmark::State& s) {
  THistograms h;
  for (auto _ : s) {
    CountHistograms(Source(), Whole, h);
    ComputeHistogramStatistics(h);
    benchmark::DoNotOptimize(h.Mean);
  }
}

}  // namespace

// Real time is the elapsed time; the default CPU time covers only the main thread and would miss
// work done on others.
BENCHMARK(BM_QuickBrightness)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickContrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickSaturation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuickGamma)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoLevels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AutoContrast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Levels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistogramCount)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// The photo as a binary PPM (RGB order), written once.
const std::string& PhotoPpm() {
  static const std::string file = [] {
    const std::string name = (bench::ScratchDir() / "adjust-photo.ppm").string();
    // The stream closes when the lambda returns, so the file is complete before a command reads
    // it.
    std::ofstream f(name, std::ios::binary);
    f << "P6\n" + std::to_string(bench::kWidth) + " " + std::to_string(bench::kHeight) + "\n255\n";
    std::vector<uint8_t> row(size_t(bench::kWidth) * 3);
    for (int y = 0; y < bench::kHeight; ++y) {
      const uint8_t* s = Source().ScanLine(y);
      for (int x = 0; x < bench::kWidth; ++x) {
        // Bitmap rows hold blue first, PPM wants red first: bytes 10, 20, 30 become 30, 20, 10.
        row[3 * x] = s[3 * x + 2];
        row[3 * x + 1] = s[3 * x + 1];
        row[3 * x + 2] = s[3 * x];
      }
      f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    return name;
  }();
  return file;
}

void ImageMagick(benchmark::State& state, const std::string& Operation) {
  // Built before the loop, so writing the PPM is not timed. Operation stays unquoted so the shell
  // splits it into separate arguments, and null: discards the result, leaving no encoding in the
  // time.
  const std::string cmd = "/usr/bin/convert '" + PhotoPpm() + "' " + Operation + " null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ImageMagick missing or failed");
      break;
    }
    // Includes starting the shell and the process. This value is reported only because the
    // registrations ask for UseManualTime.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
void BM_ImageMagickAdjustRead(benchmark::State& s) { ImageMagick(s, ""); }
// The argument is brightness x contrast, so the zero leaves the other one unchanged.
void BM_ImageMagickBrightness(benchmark::State& s) { ImageMagick(s, "-brightness-contrast 8x0"); }
void BM_ImageMagickContrast(benchmark::State& s) { ImageMagick(s, "-brightness-contrast 0x10"); }
void BM_ImageMagickGamma(benchmark::State& s) { ImageMagick(s, "-gamma 1.2"); }
void BM_ImageMagickAutoLevel(benchmark::State& s) { ImageMagick(s, "-auto-level"); }
void BM_ImageMagickNegate(benchmark::State& s) { ImageMagick(s, "-negate"); }

}  // namespace

// Two fixed iterations, since the library would otherwise repeat these slow commands until its
// minimum time is reached.
BENCHMARK(BM_ImageMagickAdjustRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ImageMagickBrightness)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ImageMagickContrast)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ImageMagickGamma)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ImageMagickAutoLevel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ImageMagickNegate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
