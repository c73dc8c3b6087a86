// A command-line filter for whole-process timings beside vips, ImageMagick
// and Pillow: it reads a binary PPM, runs one routine and writes the result,
// as those tools' commands do.
//
//   brw_filter copy IN.ppm OUT.ppm
//   brw_filter gauss SIGMA IN.ppm OUT.ppm      GaussianBlur, radius SIGMA
//   brw_filter gaussmask SIGMA IN.pgm OUT.pgm  GaussianBlurMask (the grey
//                                              is a 24-bit mask in memory)
//   brw_filter box RADIUS IN.ppm OUT.ppm       BoxBlur
//   brw_filter halftone W H IN.ppm OUT.ppm     StretchCopyHalftone to W x H
//   brw_filter png LEVEL IN.ppm OUT.png        PNG save (filter Sub)
//   brw_filter pngseq LEVEL IN.ppm OUT.png     the same on one thread
//   brw_filter tifflzw IN.ppm OUT.tif          TIFF save, LZW and predictor
//   brw_filter zri IN.zri                      opens a layered document
//   brw_filter zriseq IN.zri                   the same, every block in sequence
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "document/model/LayeredDocument.h"
#include "document/model/LayeredFile.h"
#include "formats/TiffUtils.h"
#include "formats/pngimage.h"
#include "pixel/Blurs.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "brw_filter: %s\n", what.c_str());
  std::exit(1);
}

// Rows pass through a buffer of this many rows, converted on the pool
// between R, G, B and the bitmap's B, G, R; only the bitmap itself is
// photo-sized.
constexpr int kChunkRows = 128;

void SwapRows(const uint8_t* src, uint8_t* const* dst, int rows, int w) {
  ParallelRows(0, rows, 8, [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
      const uint8_t* s = src + size_t(r) * w * 3;
      uint8_t* d = dst[r];
      for (int x = 0; x < w; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      }
    }
  });
}

// P6, maxval 255, no comments: what the tools write.
TBitmap ReadPpm(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) Fail(std::string("cannot open ") + path);
  int w = 0, h = 0, maxval = 0;
  if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) != 3 || maxval != 255 || w < 1 || h < 1 || std::fgetc(f) == EOF)
    Fail("not a P6 PPM");
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::vector<uint8_t> chunk(size_t(w) * 3 * kChunkRows);
  std::vector<uint8_t*> rows(kChunkRows);
  for (int y = 0; y < h; y += kChunkRows) {
    const int n = std::min(kChunkRows, h - y);
    if (std::fread(chunk.data(), size_t(w) * 3, size_t(n), f) != size_t(n)) Fail("short PPM");
    for (int r = 0; r < n; ++r) rows[size_t(r)] = b.ScanLine(y + r);
    SwapRows(chunk.data(), rows.data(), n, w);
  }
  std::fclose(f);
  return b;
}

// A P5 grey file as a mask bitmap (the grey in all three bytes), and back.
TBitmap ReadPgm(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (!f) Fail(std::string("cannot open ") + path);
  int w = 0, h = 0, maxval = 0;
  if (std::fscanf(f, "P5 %d %d %d", &w, &h, &maxval) != 3 || maxval != 255 || w < 1 || h < 1 || std::fgetc(f) == EOF)
    Fail("not a P5 PGM");
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::vector<uint8_t> chunk(size_t(w) * kChunkRows);
  for (int y = 0; y < h; y += kChunkRows) {
    const int n = std::min(kChunkRows, h - y);
    if (std::fread(chunk.data(), size_t(w), size_t(n), f) != size_t(n)) Fail("short PGM");
    ParallelRows(0, n, 8, [&](int r0, int r1) {
      for (int r = r0; r < r1; ++r) {
        const uint8_t* s = chunk.data() + size_t(r) * w;
        uint8_t* d = b.ScanLine(y + r);
        for (int x = 0; x < w; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
      }
    });
  }
  std::fclose(f);
  return b;
}

void WritePgm(const char* path, const TBitmap& b) {
  const int w = b.Width(), h = b.Height();
  FILE* f = std::fopen(path, "wb");
  if (!f || std::fprintf(f, "P5\n%d %d\n255\n", w, h) < 0) Fail(std::string("cannot write ") + path);
  std::vector<uint8_t> chunk(size_t(w) * kChunkRows);
  for (int y = 0; y < h; y += kChunkRows) {
    const int n = std::min(kChunkRows, h - y);
    // On the pool, as the PPM writer does.
    ParallelRows(0, n, 8, [&](int r0, int r1) {
      for (int r = r0; r < r1; ++r) {
        const uint8_t* s = b.ScanLine(y + r);
        uint8_t* d = chunk.data() + size_t(r) * w;
        for (int x = 0; x < w; ++x) d[x] = s[3 * x];
      }
    });
    if (std::fwrite(chunk.data(), size_t(w), size_t(n), f) != size_t(n)) Fail(std::string("cannot write ") + path);
  }
  if (std::fclose(f) != 0) Fail(std::string("cannot write ") + path);
}

void WritePpm(const char* path, const TBitmap& b) {
  const int w = b.Width(), h = b.Height();
  FILE* f = std::fopen(path, "wb");
  if (!f || std::fprintf(f, "P6\n%d %d\n255\n", w, h) < 0) Fail(std::string("cannot write ") + path);
  std::vector<uint8_t> chunk(size_t(w) * 3 * kChunkRows);
  std::vector<uint8_t*> rows(kChunkRows);
  for (int y = 0; y < h; y += kChunkRows) {
    const int n = std::min(kChunkRows, h - y);
    // The same swap both ways: from bitmap rows into the chunk.
    ParallelRows(0, n, 8, [&](int r0, int r1) {
      for (int r = r0; r < r1; ++r) {
        const uint8_t* s = b.ScanLine(y + r);
        uint8_t* d = chunk.data() + size_t(r) * w * 3;
        for (int x = 0; x < w; ++x) {
          d[3 * x] = s[3 * x + 2];
          d[3 * x + 1] = s[3 * x + 1];
          d[3 * x + 2] = s[3 * x];
        }
      }
    });
    if (std::fwrite(chunk.data(), size_t(w) * 3, size_t(n), f) != size_t(n)) Fail(std::string("cannot write ") + path);
  }
  if (std::fclose(f) != 0) Fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) Fail("usage: see the head of bench/tool/brw_filter.cpp");
  const std::string op = argv[1];
  try {
    if (op == "copy" && argc == 4) {
      WritePpm(argv[3], ReadPpm(argv[2]));
    } else if (op == "gaussmask" && argc == 5) {
      TBitmap b = ReadPgm(argv[3]);
      GaussianBlurMask(&b, WholeImageRect, std::atof(argv[2]));
      WritePgm(argv[4], b);
    } else if ((op == "gauss" || op == "box") && argc == 5) {
      TBitmap b = ReadPpm(argv[3]);
      const double arg = std::atof(argv[2]);
      if (op == "gauss") GaussianBlur(&b, WholeImageRect, arg);
      if (op == "box") BoxBlur(&b, int(arg), int(arg), WholeImageRect);
      WritePpm(argv[4], b);
    } else if (op == "halftone" && argc == 6) {
      const TBitmap b = ReadPpm(argv[4]);
      const int w = std::atoi(argv[2]), h = std::atoi(argv[3]);
      if (w < 1 || h < 1 || w > 100000 || h > 100000) Fail("bad size");
      TBitmap out(w, h, TPixelFormat::pf24bit);
      StretchCopyHalftone(b, GraphicRect(b), out, {0, 0, w, h}, WholeImageRect);
      WritePpm(argv[5], out);
    } else if ((op == "png" || op == "pngseq") && argc == 5) {
      const TBitmap b = ReadPpm(argv[3]);
      TPNGObject png;
      png.Assign(b);
      png.DeflateLevel = uint8_t(std::atoi(argv[2]));
      png.ParallelDeflate = op == "png";
      png.SaveToFile(argv[4]);
    } else if (op == "tifflzw" && argc == 4) {
      // As the save road writes it: the picture handed to the writer, which
      // keeps no copy, through the safe save (temporary file, rename).
      const TBitmap b = ReadPpm(argv[2]);
      TTiffImage tiff;
      tiff.AutoCompression = false;
      tiff.Compression = tcLZW;
      TSafeSaveStream stream(argv[3]);
      tiff.WriteBitmap(b, stream);
      stream.Commit();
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
