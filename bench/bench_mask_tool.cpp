// The mask tool on a 6000 x 4000 layer with a 600 x 400 mask stretched over
// it: colour mode and Gaussian-blur mode as one preview computes them, with
// ImageMagick doing the same work in the same run (its times include
// reading the PPMs: a blur of the same radius composited through the
// stretched mask).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/BenchForeign.h"
#include "bench/BenchImages.h"
#include "dialogs/filters/GV.h"
#include "pixel/Pixel24.h"
#include "platform/graphics/Bitmap.h"

namespace {

using bench::kHeight;
using bench::kWidth;

const TBitmap& Photo() {
  static const TBitmap photo = bench::PhotoBitmap();
  return photo;
}

// Soft grey blobs: every mask value appears.
const TBitmap& MaskFile() {
  static const TBitmap mask = [] {
    TBitmap m(600, 400, TPixelFormat::pf24bit);
    for (int y = 0; y < m.Height(); ++y) {
      uint8_t* p = m.ScanLine(y);
      for (int x = 0; x < m.Width(); ++x, p += 3) p[0] = p[1] = p[2] = uint8_t((x * 3 + y * 5) % 256);
    }
    return m;
  }();
  return mask;
}

void Preview(benchmark::State& state, int Mode) {
  TBitmap layer(Photo());
  TGVParams p;
  p.Mode = Mode;
  p.Opacity = 80;
  p.Color = 0x3080F0;
  for (auto _ : state) {
    GVApply(MaskFile(), p, TRect{0, 0, kWidth, kHeight}, layer, Photo(), nullptr, nullptr, nullptr);
    benchmark::ClobberMemory();
  }
}
void BM_MaskToolPreviewColour(benchmark::State& state) { Preview(state, gvColor); }
BENCHMARK(BM_MaskToolPreviewColour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
void BM_MaskToolPreviewBlur(benchmark::State& state) { Preview(state, gvBlur); }
BENCHMARK(BM_MaskToolPreviewBlur)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

const std::filesystem::path& MaskPgm() {
  static const std::filesystem::path f = [] {
    const std::filesystem::path out = bench::ScratchDir() / "mask600x400.pgm";
    std::ofstream s(out, std::ios::binary);
    const TBitmap& m = MaskFile();
    s << "P5\n" << m.Width() << " " << m.Height() << "\n255\n";
    for (int y = 0; y < m.Height(); ++y)
      for (int x = 0; x < m.Width(); ++x) s.put(char(m.ScanLine(y)[3 * x]));
    return out;
  }();
  return f;
}

void ImageMagick(benchmark::State& state, const std::string& Args) {
  const std::string cmd = "/usr/bin/convert '" + bench::ForeignPpm().string() + "' " + Args + " null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ImageMagick missing or failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
// The colour through the stretched mask.
void BM_ImageMagickMaskColour(benchmark::State& state) {
  ImageMagick(state, "\\( +clone -fill '#F08030' -colorize 100 \\) \\( '" + MaskPgm().string() + "' -resize " +
                         std::to_string(kWidth) + "x" + std::to_string(kHeight) + "! -negate \\) -composite");
}
BENCHMARK(BM_ImageMagickMaskColour)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// A Gaussian blur of radius 3 composited through the stretched mask.
void BM_ImageMagickMaskBlur(benchmark::State& state) {
  ImageMagick(state, "\\( +clone -gaussian-blur 0x3 \\) \\( '" + MaskPgm().string() + "' -resize " +
                         std::to_string(kWidth) + "x" + std::to_string(kHeight) + "! -negate \\) -composite");
}
BENCHMARK(BM_ImageMagickMaskBlur)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
