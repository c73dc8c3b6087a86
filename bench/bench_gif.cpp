// GIF decode and encode of a 6000 x 4000 picture of 256 colours: a photo-like
// picture (gradients with grain) mapped onto 256 levels, so the LZW table
// fills and clears as it does on real pictures.
//
// Set BRW_BENCH_GIF_OUT to a path to keep the file for comparisons with
// other tools (bench/README.md).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/BenchImages.h"
#include "formats/GifImage.h"

namespace {

TGIFImage& Picture() {
  static TGIFImage* gif = [] {
    const TBitmap photo = bench::PhotoBitmap();
    TBitmap indexed(bench::kWidth, bench::kHeight, TPixelFormat::pf8bit);
    std::vector<TRGBQuad> pal;
    for (int i = 0; i < 256; ++i) pal.push_back(RGBQuad((i & 7) * 36, ((i >> 3) & 7) * 36, (i >> 6) * 85));
    indexed.SetPalette(TPalette(pal));
    for (int y = 0; y < bench::kHeight; ++y) {
      const uint8_t* s = photo.ScanLine(y);
      uint8_t* d = indexed.ScanLine(y);
      for (int x = 0; x < bench::kWidth; ++x, s += 3) d[x] = uint8_t((s[2] >> 5) | ((s[1] >> 5) << 3) | ((s[0] >> 6) << 6));
    }
    auto* g = new TGIFImage;
    g->AddFrame(indexed);
    return g;
  }();
  return *gif;
}

void BM_GifEncode(benchmark::State& state) {
  TGIFImage& gif = Picture();
  int64_t bytes = 0;
  for (auto _ : state) {
    TMemoryStream out;
    gif.SaveToStream(out);
    bytes = out.Size();
    benchmark::DoNotOptimize(out.Memory());
  }
  state.counters["file_MB"] = double(bytes) / 1e6;
  if (const char* path = std::getenv("BRW_BENCH_GIF_OUT")) gif.SaveToFile(path);
}

void BM_GifDecode(benchmark::State& state) {
  TMemoryStream file;
  Picture().SaveToStream(file);
  for (auto _ : state) {
    TBufferStream in(file.Memory(), file.Size());
    TGIFImage gif;
    gif.LoadFromStream(in);
    benchmark::DoNotOptimize(gif.Frames[0]->PixelData.data());
  }
  state.counters["file_MB"] = double(file.Size()) / 1e6;
}

// Decode plus the frame's 8-bit bitmap (what an open needs before the
// document's 24-bit expansion).
void BM_GifDecodeAndRender(benchmark::State& state) {
  TMemoryStream file;
  Picture().SaveToStream(file);
  for (auto _ : state) {
    TBufferStream in(file.Memory(), file.Size());
    TGIFImage gif;
    gif.LoadFromStream(in);
    benchmark::DoNotOptimize(gif.Frames[0]->RenderBitmap());
  }
}

}  // namespace

BENCHMARK(BM_GifEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifDecodeAndRender)->Unit(benchmark::kMillisecond)->UseRealTime();
