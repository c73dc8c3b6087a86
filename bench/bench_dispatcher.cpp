// Opening and saving a 6000 x 4000 PNG file through the dispatcher, beside
// the codec alone on the same file and beside Pillow and vips run on the
// same file in the same run (their times include starting the tool).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "BenchImages.h"
#include "formats/BmpOE2.h"
#include "formats/PngUtils.h"
#include "platform/core/Stream.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("brw-bench-dispatcher-" + std::to_string(::getpid()));
    fs::create_directories(d);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Folder(), ec);
    });
    return d;
  }();
  return dir;
}

// The picture saved once at deflate level 6 with the Sub filter, the
// settings the tools below are given too.
const std::string& SourceFile() {
  static const std::string file = [] {
    const std::string f = (Folder() / "source.png").string();
    TPngImage png;
    static_cast<TBitmap&>(png) = bench::PhotoBitmap();
    png.DeflateLevel = 6;
    png.FilterSet = PngFilterBit(TPngFilter::Sub);
    png.SaveToFile(f);
    return f;
  }();
  return file;
}

// The main window's hook sets the options on the format object; here the
// same settings as the tools.
void LevelSixHook(TPersistent* graphic, const std::string&, int stage, bool&) {
  if (stage != fhBeforeWrite) return;
  if (auto* png = dynamic_cast<TPngImage*>(graphic)) {
    png->DeflateLevel = 6;
    png->FilterSet = PngFilterBit(TPngFilter::Sub);
  }
}

void BM_DispatcherPngOpen(benchmark::State& state) {
  const std::string file = SourceFile();
  for (auto _ : state) {
    std::string name = file;
    TBitmap bitmap;
    if (OpenImageFile(name, bitmap, "") != 1) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}

void BM_CodecPngOpen(benchmark::State& state) {
  const std::string file = SourceFile();
  for (auto _ : state) {
    TPNGObject png;
    png.LoadFromFile(file);
    TBitmap bitmap;
    png.PaintToBitmap(bitmap, TPixelFormat::pf24bit);
    benchmark::DoNotOptimize(bitmap.Bits());
  }
}

void BM_DispatcherPngSave(benchmark::State& state) {
  TBitmap image = bench::PhotoBitmap();
  const std::string out = (Folder() / "dispatcher.png").string();
  FileHook = LevelSixHook;
  for (auto _ : state) {
    std::string name = out;
    if (SaveImageFile(name, image, "") != 1) state.SkipWithError("save failed");
  }
  FileHook = nullptr;
  state.counters["file_MB"] = double(fs::file_size(out)) / 1e6;
}

void BM_CodecPngSave(benchmark::State& state) {
  const TBitmap image = bench::PhotoBitmap();
  const std::string out = (Folder() / "codec.png").string();
  for (auto _ : state) {
    TPNGObject png;
    png.Assign(image);
    png.DeflateLevel = 6;
    png.FilterSet = PngFilterBit(TPngFilter::Sub);
    png.SaveToFile(out);
  }
  state.counters["file_MB"] = double(fs::file_size(out)) / 1e6;
}

void RunTool(benchmark::State& state, const std::string& command) {
  for (auto _ : state)
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) state.SkipWithError(command.c_str());
}

void BM_PillowPngOpen(benchmark::State& state) {
  RunTool(state, "/usr/bin/python3 -c \"from PIL import Image; Image.open('" + SourceFile() + "').load()\"");
}

void BM_PillowPngSave(benchmark::State& state) {
  // Opening included: Pillow needs the picture in memory first.
  const std::string out = (Folder() / "pillow.png").string();
  RunTool(state, "/usr/bin/python3 -c \"from PIL import Image; Image.open('" + SourceFile() +
                     "').save('" + out + "', compress_level=6)\"");
}

void BM_VipsPngCopy(benchmark::State& state) {
  // Decode and encode at level 6 with the Sub filter.
  const std::string out = (Folder() / "vips.png").string();
  RunTool(state, "vips copy '" + SourceFile() + "' '" + out + "[compression=6,filter=16]'");
}

}  // namespace

BENCHMARK(BM_DispatcherPngOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_CodecPngOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PillowPngOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_DispatcherPngSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_CodecPngSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PillowPngSave)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_VipsPngCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
