// PCX and Photoshop decode on the foreign-format 6000 x 4000 picture, from
// files written by ImageMagick (PSD: RGB, PackBits RLE; PCX: 24-bit as
// three 8-bit RLE planes), beside ImageMagick's and Pillow's decode of the
// same files in the same run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/BenchForeign.h"
#include "formats/foreign/PCXGraphic.h"
#include "formats/foreign/PSDGraphic.h"

namespace {

namespace fs = std::filesystem;

// The file of kind ("psd" or "pcx") converted once from the picture's PPM;
// empty when ImageMagick is missing or fails.
const fs::path& File(const std::string& kind) {
  static const auto make = [](const char* name, const char* options) {
    const fs::path out = bench::ScratchDir() / name;
    const std::string cmd = "/usr/bin/convert '" + bench::ForeignPpm().string() + "' " + options + " '" +
                            out.string() + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0 && fs::exists(out) ? out : fs::path();
  };
  static const fs::path psd = make("pic.psd", "-compress RLE"), pcx = make("pic.pcx", "-type TrueColor");
  return kind == "psd" ? psd : pcx;
}

template <class T>
void BM_Decode(benchmark::State& state, const char* kind) {
  const fs::path& f = File(kind);
  if (f.empty()) {
    state.SkipWithError("ImageMagick missing: no file to read");
    return;
  }
  bench::DecodeFile<T>(state, f);
}

void BM_Tool(benchmark::State& state, const char* tool, const char* kind) {
  const fs::path& f = File(kind);
  if (f.empty()) {
    state.SkipWithError("ImageMagick missing: no file to read");
    return;
  }
  bench::ToolDecodeFile(state, tool, f);
}

void BM_PsdRleDecode(benchmark::State& state) { BM_Decode<TPSDGraphic>(state, "psd"); }
void BM_Pcx24RleDecode(benchmark::State& state) { BM_Decode<TPCXGraphic>(state, "pcx"); }

}  // namespace

BENCHMARK(BM_PsdRleDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, PsdRle_ImageMagick, "convert", "psd")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, PsdRle_Pillow, "pillow", "psd")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pcx24RleDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, Pcx24Rle_ImageMagick, "convert", "pcx")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, Pcx24Rle_Pillow, "pillow", "pcx")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
