// Helpers of the TIFF and RAW tests: fixtures written straight through
// libtiff (any layout the tests need, including ones our writers never
// make), the tags of a written file, and pixel comparisons.
#pragma once

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/PngTestSupport.h"
#include "platform/graphics/Bitmap.h"

namespace tifftest {

using pngtest::Bytes;
using pngtest::OutputDir;
using pngtest::Quote;
using pngtest::ReadFile;
using pngtest::RunQuiet;
using pngtest::WriteFile;

inline bool HaveTool(const std::string& name) { return RunQuiet("command -v " + name) == 0; }
inline bool HavePillow() { return pngtest::HavePillow(); }
inline bool HaveConvert() { return pngtest::HaveConvert(); }

// One image written by libtiff. Samples are given row by row, packed as
// the file stores them (contiguous planes).
struct TFixture {
  uint32_t Width = 4, Height = 3;
  uint16_t Samples = 1, Bits = 8, Photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t Compression = COMPRESSION_NONE;
  std::vector<uint16_t> ExtraSamples;  // empty: no tag
  std::vector<uint16_t> ColorMap;      // r..., g..., b... (3 x 2^Bits values)
  bool WriteBitsPerSample = true;
  std::optional<uint16_t> Orientation;
  std::optional<float> XRes, YRes;
  std::optional<uint16_t> ResUnit;
  Bytes Data;  // Height rows of TIFFScanlineSize bytes each
};

inline void WriteFixture(const std::filesystem::path& path, const TFixture& f) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, f.Width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, f.Height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, f.Samples);
  if (f.WriteBitsPerSample) TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, f.Bits);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, f.Photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, f.Compression);
  if (!f.ExtraSamples.empty())
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(f.ExtraSamples.size()), f.ExtraSamples.data());
  if (!f.ColorMap.empty()) {
    const size_t n = f.ColorMap.size() / 3;
    TIFFSetField(t, TIFFTAG_COLORMAP, f.ColorMap.data(), f.ColorMap.data() + n, f.ColorMap.data() + 2 * n);
  }
  if (f.Orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, *f.Orientation);
  if (f.XRes) TIFFSetField(t, TIFFTAG_XRESOLUTION, double(*f.XRes));
  if (f.YRes) TIFFSetField(t, TIFFTAG_YRESOLUTION, double(*f.YRes));
  if (f.ResUnit) TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, *f.ResUnit);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, f.Height);
  const size_t rowBytes = (size_t(f.Width) * f.Samples * f.Bits + 7) / 8;
  Bytes row(rowBytes);
  for (uint32_t y = 0; y < f.Height; ++y) {
    std::copy_n(f.Data.begin() + long(y * rowBytes), rowBytes, row.begin());
    ASSERT_GE(TIFFWriteScanline(t, row.data(), y, 0), 0);
  }
  TIFFClose(t);
}

// The tags of the first directory that the writer tests look at.
struct TTags {
  uint32_t Width = 0, Height = 0, RowsPerStrip = 0;
  uint16_t Photometric = 0, Samples = 0, Bits = 0, Compression = 0, Predictor = 0, Orientation = 0;
  uint16_t Planar = 0, ResUnit = 0;
  bool HasXRes = false, HasYRes = false, HasPredictor = false;
  float XRes = 0, YRes = 0;
  std::vector<uint16_t> ExtraSamples;
  std::vector<uint16_t> Red, Green, Blue;  // colour map
  std::string Software;
};

inline TTags ReadTags(const std::filesystem::path& path) {
  TTags g;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) {
    ADD_FAILURE() << "libtiff cannot open " << path;
    return g;
  }
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &g.Width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &g.Height);
  TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &g.RowsPerStrip);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &g.Photometric);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &g.Samples);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &g.Bits);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &g.Compression);
  g.HasPredictor = TIFFGetField(t, TIFFTAG_PREDICTOR, &g.Predictor) != 0;
  TIFFGetField(t, TIFFTAG_ORIENTATION, &g.Orientation);
  TIFFGetField(t, TIFFTAG_PLANARCONFIG, &g.Planar);
  TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &g.ResUnit);
  g.HasXRes = TIFFGetField(t, TIFFTAG_XRESOLUTION, &g.XRes) != 0;
  g.HasYRes = TIFFGetField(t, TIFFTAG_YRESOLUTION, &g.YRes) != 0;
  uint16_t n = 0;
  uint16_t* extra = nullptr;
  if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &n, &extra) && extra) g.ExtraSamples.assign(extra, extra + n);
  uint16_t *r = nullptr, *gr = nullptr, *b = nullptr;
  if (g.Photometric == PHOTOMETRIC_PALETTE && TIFFGetField(t, TIFFTAG_COLORMAP, &r, &gr, &b)) {
    const size_t entries = size_t(1) << g.Bits;
    g.Red.assign(r, r + entries);
    g.Green.assign(gr, gr + entries);
    g.Blue.assign(b, b + entries);
  }
  char* software = nullptr;
  if (TIFFGetField(t, TIFFTAG_SOFTWARE, &software) && software) g.Software = software;
  TIFFClose(t);
  return g;
}

// The pixels of a bitmap as 8-bit R, G, B, A (alpha 255 below 32 bits).
inline Bytes BitmapRgba(const TBitmap& b) {
  Bytes out;
  out.reserve(size_t(b.Width()) * b.Height() * 4);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      if (b.PixelFormat() == TPixelFormat::pf32bit) {
        const uint8_t* p = b.ScanLine(y) + 4 * x;
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
      } else {
        const TColor c = b.GetPixelColor(x, y);
        out.insert(out.end(), {uint8_t(GetRValue(c)), uint8_t(GetGValue(c)), uint8_t(GetBValue(c)), 255});
      }
    }
  return out;
}

// Pillow's reading of a file as RGBA bytes (empty when Pillow fails).
inline Bytes PillowRgba(const std::filesystem::path& file, const std::filesystem::path& dir) {
  const auto out = dir / (file.filename().string() + ".pil.rgba");
  const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                          Quote(file) + " " + Quote(out);
  if (RunQuiet(cmd) != 0) return {};
  return ReadFile(out);
}

// ImageMagick's reading of a file as 8-bit RGBA bytes.
inline Bytes MagickRgba(const std::filesystem::path& file, const std::filesystem::path& dir) {
  const auto out = dir / (file.filename().string() + ".im.rgba");
  if (RunQuiet("/usr/bin/convert " + Quote(file) + "[0] -depth 8 rgba:" + Quote(out)) != 0) return {};
  return ReadFile(out);
}

// libtiff's own RGBA conversion (tiff2rgba, uncompressed), read back raw.
inline Bytes Tiff2RgbaPixels(const std::filesystem::path& file, const std::filesystem::path& dir) {
  const auto out = dir / (file.filename().string() + ".t2r.tif");
  if (RunQuiet("tiff2rgba -c none " + Quote(file) + " " + Quote(out)) != 0) return {};
  TIFF* t = TIFFOpen(out.c_str(), "r");
  if (!t) return {};
  uint32_t w = 0, h = 0;
  uint16_t spp = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  Bytes px;
  Bytes row(size_t(TIFFScanlineSize(t)));
  for (uint32_t y = 0; y < h; ++y) {
    TIFFReadScanline(t, row.data(), y, 0);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = row.data() + size_t(x) * spp;
      px.insert(px.end(), {p[0], p[1], p[2], uint8_t(spp == 4 ? p[3] : 255)});
    }
  }
  TIFFClose(t);
  return px;
}

// The number of bytes that differ (the sizes must agree).
inline size_t DiffCount(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

}  // namespace tifftest
