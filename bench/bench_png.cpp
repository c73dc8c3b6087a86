// PNG decode and encode of a 6000 x 4000 RGB picture at deflate levels 6
// and 9. The picture is photo-like (smooth gradients with grain), so the
// filters and deflate see realistic data rather than noise.
//
// Set BRW_BENCH_PNG_OUT to a path to keep the level-6 file for comparisons
// with other tools (bench/README.md).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "formats/pngimage.h"
#include "platform/graphics/Bitmap.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

const TBitmap& Picture() {
  static const TBitmap picture = [] {
    TBitmap b(kWidth, kHeight, TPixelFormat::pf24bit);
    std::mt19937 rng(42);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        const double fx = x / double(kWidth), fy = y / double(kHeight);
        const int grain = int(rng() % 7) - 3;
        const int r = int(128 + 100 * std::sin(6 * fx + 2 * fy)) + grain;
        const int g = int(128 + 90 * std::cos(4 * fy - 3 * fx)) + grain;
        const int bl = int(120 + 80 * std::sin(9 * fx * fy)) + grain;
        row[3 * x] = uint8_t(std::clamp(bl, 0, 255));
        row[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
        row[3 * x + 2] = uint8_t(std::clamp(r, 0, 255));
      }
    }
    return b;
  }();
  return picture;
}

std::vector<uint8_t> Encoded(int level) {
  TPNGObject png;
  png.Assign(Picture());
  png.DeflateLevel = uint8_t(level);
  TMemoryStream out;
  png.SaveToStream(out);
  return out.TakeBytes();
}

void BM_PngEncode(benchmark::State& state) {
  const int level = int(state.range(0));
  TPNGObject png;
  png.Assign(Picture());
  png.DeflateLevel = uint8_t(level);
  int64_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream out;
    png.SaveToStream(out);
    bytes = out.Size();
    benchmark::DoNotOptimize(out.Memory());
  }
  state.counters["file_MB"] = double(bytes) / 1e6;
  if (level == 6)
    if (const char* path = std::getenv("BRW_BENCH_PNG_OUT")) png.SaveToFile(path);
}

// The heuristic filter choice over all five filters (what a save with the
// full filter set costs on top of deflate).
void BM_PngEncodeAllFilters(benchmark::State& state) {
  TPNGObject png;
  png.Assign(Picture());
  png.DeflateLevel = uint8_t(state.range(0));
  png.FilterSet = PngAllFilters;
  int64_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream out;
    png.SaveToStream(out);
    bytes = out.Size();
  }
  state.counters["file_MB"] = double(bytes) / 1e6;
}

void BM_PngDecode(benchmark::State& state) {
  const std::vector<uint8_t> file = Encoded(int(state.range(0)));
  for (auto _ : state) {
    TBufferStream in(file.data(), int64_t(file.size()));
    TPNGObject png;
    png.LoadFromStream(in);
    benchmark::DoNotOptimize(png.PixelRow(0));
  }
  state.counters["file_MB"] = double(file.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_PngEncode)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngEncodeAllFilters)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngDecode)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond)->UseRealTime();
