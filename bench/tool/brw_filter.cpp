// A command-line filter for whole-process timings beside vips, ImageMagick
// and Pillow: it reads a binary PPM, runs one routine and writes the result,
// as those tools' commands do.
//
//   brw_filter copy IN.ppm OUT.ppm
//   brw_filter gauss SIGMA IN.ppm OUT.ppm      GaussianBlur, radius SIGMA
//   brw_filter gaussmask SIGMA IN.ppm OUT.ppm  GaussianBlurMask (grey in, grey out)
//   brw_filter box RADIUS IN.ppm OUT.ppm       BoxBlur
//   brw_filter png LEVEL IN.ppm OUT.png        PNG save (filter Sub)
//   brw_filter pngseq LEVEL IN.ppm OUT.png     the same on one thread
//   brw_filter zri IN.zri                      opens a layered document
//   brw_filter zriseq IN.zri                   the same, every block in sequence
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/model/LayeredDocument.h"
#include "document/model/LayeredFile.h"
#include "formats/pngimage.h"
#include "pixel/Blurs.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "brw_filter: %s\n", what.c_str());
  std::exit(1);
}

TPixelBuffer ReadAll(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) Fail(std::string("cannot open ") + path);
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  TPixelBuffer data(size_t(size > 0 ? size : 0));
  if (std::fread(data.data(), 1, data.size(), f) != data.size()) Fail("short read");
  std::fclose(f);
  return data;
}

// P6, maxval 255, no comments: what the tools write.
TBitmap ReadPpm(const char* path) {
  const TPixelBuffer data = ReadAll(path);
  int w = 0, h = 0, maxval = 0, used = 0;
  if (std::sscanf(reinterpret_cast<const char*>(data.data()), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 ||
      maxval != 255 || w < 1 || h < 1)
    Fail("not a P6 PPM");
  const size_t start = size_t(used) + 1;
  if (data.size() < start + size_t(w) * h * 3) Fail("short PPM");
  TBitmap b(w, h, TPixelFormat::pf24bit);
  ParallelRows(0, h, 16, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = data.data() + start + size_t(y) * w * 3;
      uint8_t* d = b.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      }
    }
  });
  return b;
}

void WritePpm(const char* path, const TBitmap& b) {
  const int w = b.Width(), h = b.Height();
  const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  TPixelBuffer data(head.size() + size_t(w) * h * 3);
  std::memcpy(data.data(), head.data(), head.size());
  ParallelRows(0, h, 16, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = b.ScanLine(y);
      uint8_t* d = data.data() + head.size() + size_t(y) * w * 3;
      for (int x = 0; x < w; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      }
    }
  });
  FILE* f = std::fopen(path, "wb");
  if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0)
    Fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: see the head of bench/tool/brw_filter.cpp");
  const std::string op = argv[1];
  try {
    if (op == "copy" && argc == 4) {
      WritePpm(argv[3], ReadPpm(argv[2]));
    } else if ((op == "gauss" || op == "gaussmask" || op == "box") && argc == 5) {
      TBitmap b = ReadPpm(argv[3]);
      const double arg = std::atof(argv[2]);
      if (op == "gauss") GaussianBlur(&b, WholeImageRect, arg);
      if (op == "gaussmask") GaussianBlurMask(&b, WholeImageRect, arg);
      if (op == "box") BoxBlur(&b, int(arg), int(arg), WholeImageRect);
      WritePpm(argv[4], b);
    } else if ((op == "png" || op == "pngseq") && argc == 5) {
      const TBitmap b = ReadPpm(argv[3]);
      TPNGObject png;
      png.Assign(b);
      png.DeflateLevel = uint8_t(std::atoi(argv[2]));
      png.ParallelDeflate = op == "png";
      png.SaveToFile(argv[4]);
    } else if ((op == "zri" || op == "zriseq") && argc == 3) {
      LayeredFileParallelInflate = op == "zri";
      TLayeredDocument doc;
      doc.LoadFromFile(argv[2]);
    } else {
      Fail("unknown command " + op);
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return 0;
}
