// The animated GIF made of the layers: eight 1600 x 1200 photo-like layers
// above the background, each a frame, written by the builder with the web
// palette and with an optimised palette (diffusion on), beside ImageMagick
// making a GIF of the same eight pictures with its own colour reduction and
// Floyd-Steinberg diffusion, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchForeign.h"
#include "BenchImages.h"
#include "BenchQtApp.h"
#include "dialogs/files/GifAnim.h"
#include "document/model/LayeredDocument.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrameW = 1600, kFrameH = 1200, kFrames = 8;

// Layer i: the photo with its channels moved by 24 x i, so every frame differs.
TBitmap FramePicture(int I) {
  TBitmap b = bench::PhotoBitmap(kFrameW, kFrameH);
  for (int y = 0; y < kFrameH; ++y) {
    uint8_t* row = b.ScanLine(y);
    for (int x = 0; x < 3 * kFrameW; ++x) row[x] = uint8_t(row[x] + 24 * I);
  }
  return b;
}

TLayeredDocument& Document() {
  static TLayeredDocument* doc = [] {
    auto* d = new TLayeredDocument;
    const TBitmap bg = bench::PhotoBitmap(kFrameW, kFrameH);
    d->NewFromBitmap(&bg, nullptr, "Fond");
    for (int i = 1; i <= kFrames; ++i) {
      const TBitmap layer = FramePicture(i);
      d->AddBitmapLayer(&layer, nullptr, "Calque " + std::to_string(i), 100, TPoint{0, 0});
    }
    d->FlattenToPicture(false);
    return d;
  }();
  return *doc;
}

// The eight frames as binary PPMs for ImageMagick, written once.
const std::vector<fs::path>& FramePpms() {
  static const std::vector<fs::path> files = [] {
    std::vector<fs::path> out;
    for (int i = 1; i <= kFrames; ++i) {
      const fs::path file = bench::ScratchDir() / ("frame" + std::to_string(i) + ".ppm");
      const TBitmap b = FramePicture(i);
      std::ofstream f(file, std::ios::binary);
      f << "P6\n" << kFrameW << " " << kFrameH << "\n255\n";
      std::vector<uint8_t> row(size_t(kFrameW) * 3);
      for (int y = 0; y < kFrameH; ++y) {
        const uint8_t* s = b.ScanLine(y);
        for (int x = 0; x < kFrameW; ++x) {
          row[3 * x] = s[3 * x + 2];
          row[3 * x + 1] = s[3 * x + 1];
          row[3 * x + 2] = s[3 * x];
        }
        f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
      }
      out.push_back(file);
    }
    return out;
  }();
  return files;
}

void BM_GifAnimBuild(benchmark::State& state) {
  bench::WidgetApp();
  TLayeredDocument& doc = Document();
  TGifAnimOptions options;
  options.Delays.assign(kFrames + 1, 10);
  options.WebPalette = state.range(0) == 0;
  options.Dither = true;
  const fs::path out = bench::ScratchDir() / "anim.gif";
  for (auto _ : state) BuildAnimatedGif(doc, options, out);
  state.SetLabel(std::string(options.WebPalette ? "web palette" : "optimised palette") + ", diffusion, " +
                 std::to_string(fs::file_size(out) / 1000) + " kB");
}
BENCHMARK(BM_GifAnimBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// ImageMagick: the same eight pictures (read included; the read alone is
// the next line), its colour reduction per frame with diffusion.
void ImageMagickGif(benchmark::State& state, bool Write) {
  std::string cmd = "/usr/bin/convert -delay 10 -loop 0";
  for (const fs::path& f : FramePpms()) cmd += " '" + f.string() + "'";
  cmd += Write ? " -dither FloydSteinberg '" + (bench::ScratchDir() / "im.gif").string() + "'" : " null:";
  cmd += " 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("convert missing or failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
void BM_ImageMagickGifAnim(benchmark::State& state) { ImageMagickGif(state, true); }
void BM_ImageMagickGifAnimReadOnly(benchmark::State& state) { ImageMagickGif(state, false); }
BENCHMARK(BM_ImageMagickGifAnim)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ImageMagickGifAnimReadOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
