// What the foreign-format benchmarks share: the 6000 x 4000 RGB picture
// (flat tiles for runs, photo-like grain elsewhere), a scratch folder of
// the run, its binary PPM (the source the tools convert from), our decode
// from a file and the outside tools' decode of the same file.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchImages.h"
#include "platform/graphics/Bitmap.h"

namespace bench {

namespace fs = std::filesystem;

inline const TBitmap& ForeignPicture() {
  static const TBitmap picture = [] {
    TBitmap b(kWidth, kHeight, TPixelFormat::pf24bit);
    std::mt19937 rng(42);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = row + 3 * x;
        if ((x / 500 + y / 400) % 2 == 0) {  // flat tiles
          p[0] = uint8_t(x / 500 * 20);
          p[1] = uint8_t(y / 400 * 20);
          p[2] = 128;
          continue;
        }
        const double fx = x / double(kWidth), fy = y / double(kHeight);
        const int grain = int(rng() % 7) - 3;
        p[0] = uint8_t(std::clamp(int(120 + 80 * std::sin(9 * fx * fy)) + grain, 0, 255));
        p[1] = uint8_t(std::clamp(int(128 + 90 * std::cos(4 * fy - 3 * fx)) + grain, 0, 255));
        p[2] = uint8_t(std::clamp(int(128 + 100 * std::sin(6 * fx + 2 * fy)) + grain, 0, 255));
      }
    }
    return b;
  }();
  return picture;
}

// A scratch folder of this run, removed at exit.
struct TScratch {
  fs::path dir = fs::temp_directory_path() / ("brw_bench_foreign_" + std::to_string(::getpid()));
  TScratch() { fs::create_directories(dir); }
  ~TScratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

inline fs::path ScratchDir() {
  static const TScratch scratch;
  return scratch.dir;
}

// The picture as a binary PPM (RGB order), written once.
inline const fs::path& ForeignPpm() {
  static const fs::path ppm = [] {
    const fs::path file = ScratchDir() / "pic.ppm";
    std::ofstream f(file, std::ios::binary);
    f << "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* s = ForeignPicture().ScanLine(y);
      for (int x = 0; x < kWidth; ++x) {
        row[3 * x] = s[3 * x + 2];
        row[3 * x + 1] = s[3 * x + 1];
        row[3 * x + 2] = s[3 * x];
      }
      f.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    return file;
  }();
  return ppm;
}

// Our reader T on file, the whole load timed.
template <class T>
void DecodeFile(benchmark::State& state, const fs::path& f) {
  for (auto _ : state) {
    T g;
    g.LoadFromFile(f);
    benchmark::DoNotOptimize(g.ScanLine(0));
  }
  state.SetLabel(std::to_string(fs::file_size(f) / 1000000) + " MB file");
}

// An outside tool's decode of file ("pillow" or "convert"); the iteration
// time is what the tool reports (Pillow) or the process time (ImageMagick).
inline void ToolDecodeFile(benchmark::State& state, const char* tool, const fs::path& f) {
  const std::string times = (ScratchDir() / "times.txt").string();
  std::string cmd;
  if (std::string(tool) == "pillow")
    cmd = "/usr/bin/python3 -c \"import time,sys;from PIL import Image;t=time.perf_counter();"
          "Image.open(sys.argv[1]).load();open(sys.argv[2],'w').write(str(time.perf_counter()-t))\" '" +
          f.string() + "' '" + times + "' 2>/dev/null";
  else
    cmd = "/usr/bin/convert '" + f.string() + "' null: 2>/dev/null";
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("tool missing or failed");
      break;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (std::string(tool) == "pillow") {
      std::ifstream in(times);
      in >> s;
    }
    state.SetIterationTime(s);
  }
}

}  // namespace bench
