// TIFF decode and encode of a 6000 x 4000 RGB picture for each compression
// our writers use (none, LZW with predictor, JPEG), and the full decode of a
// 24-megapixel CFA DNG through LibRaw.
//
// The files are written to BRW_BENCH_TIFF_DIR (default /tmp/brw-bench-tiff)
// and kept there for the comparisons with other tools (bench/README.md).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchImages.h"
#include "formats/RawInt.h"
#include "formats/TiffUtils.h"
#include "platform/core/Stream.h"

namespace {

std::filesystem::path Folder() {
  const char* env = std::getenv("BRW_BENCH_TIFF_DIR");
  std::filesystem::path dir = env && *env ? env : "/tmp/brw-bench-tiff";
  std::filesystem::create_directories(dir);
  return dir;
}

const TTiffImage& Picture() {
  static const TTiffImage picture = [] {
    TTiffImage t;
    t.Assign(bench::PhotoBitmap());
    return t;
  }();
  return picture;
}

const char* CodeName(int code) { return code == tcLZW ? "lzw" : code == tcJPEG ? "jpeg" : "none"; }

std::filesystem::path Written(int code) {
  const auto file = Folder() / (std::string("photo_") + CodeName(code) + ".tif");
  if (!std::filesystem::exists(file)) {
    TTiffImage t = Picture();
    t.AutoCompression = false;
    t.Compression = uint8_t(code);
    t.SaveToFile(file);
  }
  return file;
}

// Saves to a file (a safe save, as a user's save is).
void BM_TiffEncode(benchmark::State& state) {
  TTiffImage t = Picture();
  t.AutoCompression = false;
  t.Compression = uint8_t(state.range(0));
  const auto file = Folder() / "encoded.tif";
  for (auto _ : state) t.SaveToFile(file);
  state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
  state.SetLabel(CodeName(int(state.range(0))));
}

void BM_TiffDecode(benchmark::State& state) {
  const auto file = Written(int(state.range(0)));
  for (auto _ : state) {
    TTiffImage t;
    t.LoadFromFile(file);
    benchmark::DoNotOptimize(t.Bits());
  }
  state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1e6;
  state.SetLabel(CodeName(int(state.range(0))));
}

// A 6000 x 4000 Bayer (RGGB) DNG of 16-bit samples, uncompressed.
std::filesystem::path Dng() {
  const auto file = Folder() / "photo_cfa.dng";
  if (std::filesystem::exists(file)) return file;
  const uint32_t w = bench::kWidth, h = bench::kHeight;
  TIFF* t = TIFFOpen(file.c_str(), "w");
  TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 32803);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
  TIFFSetField(t, TIFFTAG_MAKE, "Brindle");
  TIFFSetField(t, TIFFTAG_MODEL, "Bench Cam");
  const uint8_t version[4] = {1, 4, 0, 0};
  TIFFSetField(t, TIFFTAG_DNGVERSION, version);
  TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Brindle Bench Cam");
  float matrix[9] = {1.2f, -0.2f, 0, -0.1f, 1.1f, 0, 0, -0.3f, 1.3f};
  TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
  TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
  uint16_t dim[2] = {2, 2};
  TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
  uint8_t pattern[4] = {0, 1, 1, 2};
  TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
  uint32_t white = 65535;
  TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
  const TBitmap& photo = Picture();
  std::vector<uint16_t> row(w);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* src = photo.ScanLine(int(y));
    for (uint32_t x = 0; x < w; ++x) {
      // The channel the RGGB cell samples at (x, y), from B, G, R.
      const int c = (y & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
      row[x] = uint16_t(src[3 * x + c] * 257);
    }
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFWriteDirectory(t);
  TIFFClose(t);
  return file;
}

void BM_RawDecode(benchmark::State& state) {
  const auto file = Dng();
  TRawDecodeOptions options;
  options.CameraWhiteBalance = state.range(0) != 0;
  for (auto _ : state) {
    TBitmap image;
    TRawInfos infos;
    DecodeRawImage(file, image, options, infos);
    benchmark::DoNotOptimize(image.Bits());
  }
}

}  // namespace

BENCHMARK(BM_TiffEncode)->Arg(tcNone)->Arg(tcLZW)->Arg(tcJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TiffDecode)->Arg(tcNone)->Arg(tcLZW)->Arg(tcJPEG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawDecode)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
