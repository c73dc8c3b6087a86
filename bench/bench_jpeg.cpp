// JPEG decode, 1/8 thumbnail decode and quality-90 encode of a 6000 x 4000
// photo-like picture, and the metadata read of 1000 small JPEG files with
// EXIF, IPTC and a comment.
//
// Set BRW_BENCH_JPEG_OUT to a path to keep the quality-90 file for
// comparisons with other tools (bench/README.md).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench/BenchImages.h"
#include "formats/ExifUtils.h"
#include "formats/JpegUtils.h"
#include "formats/dEXIF.h"
#include "platform/core/Stream.h"

namespace {

namespace fs = std::filesystem;

// Each benchmark prepares its input before its timing loop, so only the codec work inside the loop
// is measured. The quality-90 picture is compressed once, on the first call, and kept in a
// function-local static. The full decode reads those bytes from memory, while the thumbnail decode
// reads a temporary file written from the same bytes. The encode and metadata benchmarks build
// their own images.
const std::vector<uint8_t>& Encoded() {
  static const std::vector<uint8_t> bytes = [] {
    TJPEGImage j;
    j.Assign(bench::PhotoBitmap());
    j.CompressionQuality = 90;
    std::vector<uint8_t> b = j.Encode();
    if (const char* out = std::getenv("BRW_BENCH_JPEG_OUT")) {
      std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    return b;
  }();
  return bytes;
}

const fs::path& EncodedFile() {
  static const fs::path path = [] {
    // The process id in the name keeps two runs at the same time from writing over each other's
    // file.
    const fs::path p = fs::temp_directory_path() / ("brw_bench_jpeg_" + std::to_string(getpid()) + ".jpg");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // any caller gets the path.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(Encoded().data()), std::streamsize(Encoded().size()));
    std::atexit([] {
      std::error_code ec;
      fs::remove(EncodedFile(), ec);
    });
    return p;
  }();
  return path;
}

void BM_JpegDecode(benchmark::State& state) {
  const auto& bytes = Encoded();
  for (auto _ : state) {
    TJPEGImage j;
    j.LoadFromMemory(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(j.Bitmap().Bits());
  }
}
// Wall-clock time is reported because the default CPU time counts the main thread only and would
// miss work done on others.
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The browser's road: the file, its size from the header, a 1/8 decode.
void BM_JpegThumbnail(benchmark::State& state) {
  const fs::path& file = EncodedFile();
  for (auto _ : state) {
    TJpegImage2 j;
    // Set before LoadFromFile, so that the load already runs in this mode.
    j.ThumbnailMode = true;
    j.LoadFromFile(file);
    benchmark::DoNotOptimize(j.Bitmap().Bits());
  }
}
BENCHMARK(BM_JpegThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegEncode(benchmark::State& state) {
  TJPEGImage j;
  j.Assign(bench::PhotoBitmap());
  j.CompressionQuality = 90;
  int64_t size = 0;
  // The size is read after the loop, which also keeps the encode's result in use.
  for (auto _ : state) size = static_cast<int64_t>(j.Encode().size());
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JpegMetadata1000(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("brw_bench_meta_" + std::to_string(getpid()));
  fs::create_directories(dir);
  TJPEGImage j;
  j.Assign(bench::PhotoBitmap(640, 480));
  ExifSoftware = "Brindlewick 7";
  TimgData data;
  data.SetComment("A comment of the picture");
  BuildExifBlock(data, j);
  const std::vector<uint8_t> file = BuildJpegWithMetadata(data, j, false);
  std::vector<fs::path> files;
  for (int i = 0; i < 1000; ++i) {
    files.push_back(dir / ("m" + std::to_string(i) + ".jpg"));
    std::ofstream(files.back(), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  for (auto _ : state) {
    int found = 0;
    for (const fs::path& f : files) {
      TimgData d;
      // The && chain tests ExifInfo before using it and adds 0 or 1, so a full pass gives at most
      // 1000. One iteration covers the whole set: 50 ms means 50 microseconds per file.
      found += d.ReadMetadataFromFile(f) && d.ExifInfo && d.ExifInfo->TagCount() > 0;
    }
    benchmark::DoNotOptimize(found);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_JpegMetadata1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
