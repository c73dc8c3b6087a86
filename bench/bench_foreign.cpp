// Foreign formats on a 6000 x 4000 RGB picture: Targa RLE decode and
// encode, SGI RLE decode and binary PPM decode, each from a file, beside
// ImageMagick (`convert <file> null:`, process time included) and Pillow
// (`Image.open(f).load()` timed inside Python) on the same files in the
// same run. The picture mixes flat areas (runs) with photo-like grain.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "bench/BenchForeign.h"
#include "formats/foreign/PPMGraphic.h"
#include "formats/foreign/SGIGraphic.h"
#include "formats/foreign/TargaGraphic.h"

namespace {

using bench::kHeight;
using bench::kWidth;
namespace fs = std::filesystem;

const TBitmap& Picture() { return bench::ForeignPicture(); }
fs::path Dir() { return bench::ScratchDir(); }

// Stores v high byte first, as SGI headers need whatever the machine's own byte order: 6000
// (0x1770) becomes 0x17, 0x70. Only the low 16 bits survive, and the vector must already reach at
// + 1.
void PutBe16(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

// A run-length SGI file of the picture (we have no SGI writer).
void WriteSgiRle(const fs::path& file) {
  const TBitmap& p = Picture();
  // For each row of each channel the tables hold a 4-byte start and a 4-byte length: 4000 * 3 * 8
  // = 96000 bytes.
  std::vector<uint8_t> header(512, 0), tables(size_t(kHeight) * 3 * 8), data;
  // 474 is the SGI magic number. The two single bytes after it select run-length storage and one
  // byte per channel value.
  PutBe16(header, 0, 474);
  header[2] = 1;
  header[3] = 1;
  PutBe16(header, 4, 3);
  PutBe16(header, 6, kWidth);
  PutBe16(header, 8, kHeight);
  PutBe16(header, 10, 3);
  // Row starts count from the beginning of the file, so the first row's data lies at 512 + 96000 =
  // 96512.
  const size_t base = 512 + tables.size();
  std::vector<uint8_t> line(kWidth);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < kHeight; ++r) {
      // SGI stores the bottom row first and each channel as its own plane, red before blue, hence
      // the flipped row index and 2 - c on blue-first pixels.
      const uint8_t* row = p.ScanLine(kHeight - 1 - r);
      for (int x = 0; x < kWidth; ++x) line[x] = row[3 * x + 2 - c];
      const size_t start = base + data.size();
      int x = 0;
      while (x < kWidth) {
        // A packet's count has seven bits, so a run stops at 127 and a longer one continues in the
        // next packet.
        int run = 1;
        while (x + run < kWidth && run < 127 && line[x + run] == line[x]) ++run;
        // A pair gains nothing as a run, so it is left to the literal packet below.
        if (run >= 3) {
          data.push_back(uint8_t(run));
          data.push_back(line[x]);
          x += run;
          continue;
        }
        int lit = 0;
        // The literal ends just before three equal bytes. As the run at x was shorter than three,
        // lit reaches at least 1 and the loop advances. Example: 5 5 7 7 7 gives 0x82 5 5, then 3
        // 7.
        while (x + lit < kWidth && lit < 127 &&
               !(x + lit + 2 < kWidth && line[x + lit] == line[x + lit + 1] && line[x + lit] == line[x + lit + 2]))
          ++lit;
        data.push_back(uint8_t(0x80 | lit));
        data.insert(data.end(), line.begin() + x, line.begin() + x + lit);
        x += lit;
      }
      // A zero count closes the row, and the length taken below includes it.
      data.push_back(0);
      // All starts come first, then all lengths, both ordered by channel and then row. Channel 1,
      // row 0 is entry 4000: its start is at table byte 16000, its length at 48000 + 16000 =
      // 64000.
      const size_t i = size_t(c) * kHeight + r;
      const uint32_t s = uint32_t(start), n = uint32_t(base + data.size() - start);
      for (int k = 0; k < 4; ++k) {
        tables[4 * i + k] = uint8_t(s >> (24 - 8 * k));
        tables[size_t(kHeight) * 3 * 4 + 4 * i + k] = uint8_t(n >> (24 - 8 * k));
      }
    }
  // The write order must match base: header, tables, data.
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
  f.write(reinterpret_cast<const char*>(tables.data()), std::streamsize(tables.size()));
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// The three files, written once.
const fs::path& File(const std::string& name) {
  static const fs::path tga = Dir() / "pic.tga", sgi = Dir() / "pic.sgi";
  // The static initialiser writes both files on the first call, whichever name is asked for.
  // Callers fetch their path before their timed loop, so this work stays out of the figures.
  static const bool made = [] {
    TTargaGraphic t;
    t.Assign(Picture());
    t.SaveToFile(tga, true);
    WriteSgiRle(sgi);
    return true;
  }();
  (void)made;
  return name == "tga" ? tga : name == "sgi" ? sgi : bench::ForeignPpm();
}

template <class T>
void BM_Decode(benchmark::State& state, const char* kind) {
  bench::DecodeFile<T>(state, File(kind));
}

// BENCHMARK registers functions that take only the state, so these wrappers bind the reader class
// and its file.
void BM_TargaRleDecode(benchmark::State& state) { BM_Decode<TTargaGraphic>(state, "tga"); }
void BM_SgiRleDecode(benchmark::State& state) { BM_Decode<TSGIGraphic>(state, "sgi"); }
void BM_PpmDecode(benchmark::State& state) { BM_Decode<TPPMGraphic>(state, "ppm"); }

// The safe save: temporary file, flushed to the disk, renamed.
void BM_TargaRleEncode(benchmark::State& state) {
  TTargaGraphic t;
  t.Assign(Picture());
  const fs::path out = Dir() / "out.tga";
  for (auto _ : state) t.SaveToFile(out, true);
}

// Outside tools on the same files.
void BM_Tool(benchmark::State& state, const char* tool, const char* kind) {
  bench::ToolDecodeFile(state, tool, File(kind));
}

void BM_TargaRleEncodeTool(benchmark::State& state, const char* tool) {
  const fs::path& src = File("ppm");
  const std::string out = (Dir() / "tool_out.tga").string(), times = (Dir() / "times.txt").string();
  std::string cmd;
  // Pillow's clock starts after the source is loaded and covers the save alone, while convert's
  // figure also holds process start and reading the PPM.
  if (std::string(tool) == "pillow")
    cmd = "/usr/bin/python3 -c \"import time,sys;from PIL import Image;im=Image.open(sys.argv[1]);im.load();"
          "t=time.perf_counter();im.save(sys.argv[2],rle=True);open(sys.argv[3],'w').write(str(time.perf_counter()-t))\" '" +
          src.string() + "' '" + out + "' '" + times + "' 2>/dev/null";
  else
    cmd = "/usr/bin/convert '" + src.string() + "' -compress RLE '" + out + "' 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    // Error output is discarded, so the exit status is the only sign of failure.
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tool missing or failed");
      break;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (std::string(tool) == "pillow") {
      // The script's own measurement replaces the wall time of the whole process.
      std::ifstream in(times);
      in >> s;
    }
    state.SetIterationTime(s);
  }
}

}  // namespace

BENCHMARK(BM_TargaRleDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, TargaRle_ImageMagick, "convert", "tga")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, TargaRle_Pillow, "pillow", "tga")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TargaRleEncode)->Unit(benchmark::kMillisecond)->Iterations(3);
// UseManualTime makes the report use the value given to SetIterationTime.
BENCHMARK_CAPTURE(BM_TargaRleEncodeTool, ImageMagick, "convert")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TargaRleEncodeTool, Pillow, "pillow")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SgiRleDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, SgiRle_ImageMagick, "convert", "sgi")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, SgiRle_Pillow, "pillow", "sgi")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PpmDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, Ppm_ImageMagick, "convert", "ppm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Tool, Ppm_Pillow, "pillow", "ppm")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
