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
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The files are mapped and their rows converted on the pool straight
// between the mapping and the bitmap (R, G, B there, B, G, R here), so the
// reading and writing run on every core as vips's streaming does.
class TMapped {
 public:
  TMapped(const char* path, size_t writeSize) : path_(path), writing_(writeSize != 0) {
    const std::string name = writing_ ? path_ + ".tmp" : path_;
    fd_ = writing_ ? open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644) : open(name.c_str(), O_RDONLY);
    if (fd_ < 0) Fail("cannot open " + name);
    struct stat st {};
    if (writing_ ? ftruncate(fd_, off_t(writeSize)) != 0 : fstat(fd_, &st) != 0) Fail("cannot size " + name);
    size_ = writing_ ? writeSize : size_t(st.st_size);
    if (size_ == 0) Fail("empty file " + name);
    void* p = mmap(nullptr, size_, writing_ ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) Fail("cannot map " + name);
    data_ = static_cast<uint8_t*>(p);
  }
  ~TMapped() {
    if (data_) munmap(data_, size_);
    if (fd_ >= 0) close(fd_);
  }
  // The written file in place of the old one.
  void Commit() {
    if (munmap(data_, size_) != 0 || close(fd_) != 0) Fail("cannot write " + path_);
    data_ = nullptr;
    fd_ = -1;
    if (std::rename((path_ + ".tmp").c_str(), path_.c_str()) != 0) Fail("cannot write " + path_);
  }
  uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  std::string path_;
  bool writing_;
  int fd_ = -1;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// "P6" or "P5", the width, height and 255, one white-space byte: what the
// tools write. Answers the offset of the pixels.
size_t ParseHeader(const TMapped& m, const char* magic, int& w, int& h) {
  const uint8_t* p = m.Data();
  const size_t n = m.Size();
  size_t i = 0;
  auto number = [&]() -> int64_t {
    while (i < n && std::isspace(p[i])) ++i;
    int64_t v = 0;
    size_t digits = 0;
    while (i < n && std::isdigit(p[i]) && digits < 9) v = v * 10 + (p[i++] - '0'), ++digits;
    if (digits == 0) Fail("bad header");
    return v;
  };
  if (n < 3 || p[0] != magic[0] || p[1] != magic[1]) Fail(std::string("not a ") + magic + " file");
  i = 2;
  const int64_t width = number(), height = number(), maxval = number();
  if (maxval != 255 || width < 1 || height < 1 || width > 100000 || height > 100000 || i >= n ||
      !std::isspace(p[i]))
    Fail("bad header");
  ++i;
  const size_t channels = magic[1] == '6' ? 3 : 1;
  if ((n - i) / channels / size_t(width) < size_t(height)) Fail("short file");
  w = int(width);
  h = int(height);
  return i;
}

TBitmap ReadPpm(const char* path) {
  const TMapped m(path, 0);
  int w = 0, h = 0;
  const uint8_t* pixels = m.Data() + ParseHeader(m, "P6", w, h);
  TBitmap b(w, h, TPixelFormat::pf24bit);
  ParallelRows(0, h, 8, [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
      const uint8_t* s = pixels + size_t(r) * w * 3;
      uint8_t* d = b.ScanLine(r);
      for (int x = 0; x < w; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      }
    }
  });
  return b;
}

// A P5 grey file as a mask bitmap (the grey in all three bytes), and back.
TBitmap ReadPgm(const char* path) {
  const TMapped m(path, 0);
  int w = 0, h = 0;
  const uint8_t* pixels = m.Data() + ParseHeader(m, "P5", w, h);
  TBitmap b(w, h, TPixelFormat::pf24bit);
  ParallelRows(0, h, 8, [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
      const uint8_t* s = pixels + size_t(r) * w;
      uint8_t* d = b.ScanLine(r);
      for (int x = 0; x < w; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = s[x];
    }
  });
  return b;
}

void WritePgm(const char* path, const TBitmap& b) {
  const int w = b.Width(), h = b.Height();
  const std::string header = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  TMapped m(path, header.size() + size_t(w) * h);
  std::memcpy(m.Data(), header.data(), header.size());
  uint8_t* pixels = m.Data() + header.size();
  ParallelRows(0, h, 8, [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
      const uint8_t* s = b.ScanLine(r);
      uint8_t* d = pixels + size_t(r) * w;
      for (int x = 0; x < w; ++x) d[x] = s[3 * x];
    }
  });
  m.Commit();
}

void WritePpm(const char* path, const TBitmap& b) {
  const int w = b.Width(), h = b.Height();
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  TMapped m(path, header.size() + size_t(w) * h * 3);
  std::memcpy(m.Data(), header.data(), header.size());
  uint8_t* pixels = m.Data() + header.size();
  ParallelRows(0, h, 8, [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r) {
      const uint8_t* s = b.ScanLine(r);
      uint8_t* d = pixels + size_t(r) * w * 3;
      for (int x = 0; x < w; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      }
    }
  });
  m.Commit();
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
