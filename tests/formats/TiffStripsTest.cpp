// LZW TIFF files of many strips, encoded in bands on the pool: each strip
// is the bytes libtiff's own sequential writer gives for it, and the
// files read back exactly in libtiff, Pillow and ImageMagick.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>

#include "formats/TiffTestSupport.h"
#include "formats/BmpOE2.h"
#include "formats/TiffUtils.h"
#include "platform/core/Stream.h"

using namespace tifftest;
namespace fs = std::filesystem;

namespace {

struct TStripCase {
  const char* name;
  TPixelFormat pf;
  int w, h;
};

// Pixels that LZW neither flattens nor leaves unchanged: runs and noise.
TBitmap StripBitmap(const TStripCase& c) {
  TBitmap b(c.w, c.h, c.pf);
  if (c.pf == TPixelFormat::pf4bit || c.pf == TPixelFormat::pf8bit) {
    const int n = c.pf == TPixelFormat::pf4bit ? 16 : 256;
    std::vector<TRGBQuad> pal;
    for (int i = 0; i < n; ++i) pal.push_back(RGBQuad((i * 7) & 255, (i * 29) & 255, 255 - i % 256));
    b.SetPalette(TPalette(pal));
  }
  uint32_t seed = 12345;
  for (int y = 0; y < c.h; ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < c.w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint8_t noise = uint8_t(seed >> 24);
      const uint8_t v = uint8_t(((x / 16) * 11 + y) & 255);
      switch (c.pf) {
        case TPixelFormat::pf4bit: b.SetPixelIndex(x, y, (x / 5 + y + (noise & 1)) % 16); break;
        case TPixelFormat::pf8bit: p[x] = uint8_t(v + (noise & 3)); break;
        case TPixelFormat::pf32bit:
          p[4 * x] = v, p[4 * x + 1] = uint8_t(noise & 15), p[4 * x + 2] = uint8_t(x), p[4 * x + 3] = uint8_t(y * 3);
          break;
        default: p[3 * x] = v, p[3 * x + 1] = uint8_t(noise & 15), p[3 * x + 2] = uint8_t(x ^ y); break;
      }
    }
  }
  return b;
}

const TStripCase kCases[] = {
    {"rgb", TPixelFormat::pf24bit, 1500, 211},     // 14 rows a strip, a short last strip
    {"rgba", TPixelFormat::pf32bit, 1200, 150},
    {"p8", TPixelFormat::pf8bit, 5000, 97},
    {"p4", TPixelFormat::pf4bit, 3001, 101},       // odd width: a half byte at the row's end
    {"rgb_wide", TPixelFormat::pf24bit, 12000, 9},  // over half the strip size: a row a strip
};

fs::path Save(const TBitmap& b, const fs::path& file) {
  TTiffImage img;
  img.Assign(b);
  img.AutoCompression = false;
  img.Compression = tcLZW;
  img.SaveToFile(file);
  return file;
}

using TTiff = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

std::vector<uint8_t> RawStrip(TIFF* t, uint32_t s) {
  std::vector<uint8_t> raw(size_t(TIFFRawStripSize(t, s)));
  raw.resize(size_t(std::max<tmsize_t>(0, TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size())))));
  return raw;
}

}  // namespace

TEST(TiffLzwStrips, EveryStripIsTheSequentialWritersBytes) {
  const auto dir = OutputDir("TiffLzwStrips.Sequential");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path ours = Save(StripBitmap(c), dir / (std::string(c.name) + ".tif"));
    TTiff in(TIFFOpen(ours.c_str(), "r"), TIFFClose);
    ASSERT_TRUE(in);
    uint32_t w = 0, h = 0, rps = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, predictor = 1, nextra = 0;
    uint16_t* extra = nullptr;
    TIFFGetField(in.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(in.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(in.get(), TIFFTAG_ROWSPERSTRIP, &rps);
    TIFFGetField(in.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(in.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(in.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(in.get(), TIFFTAG_PREDICTOR, &predictor);
    const uint32_t strips = TIFFNumberOfStrips(in.get());
    EXPECT_GT(strips, 1u);
    // True colour keeps the horizontal predictor; palette indices have none.
    const bool trueColour = c.pf == TPixelFormat::pf24bit || c.pf == TPixelFormat::pf32bit;
    EXPECT_EQ(predictor, trueColour ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE);
    EXPECT_GE(TIFFStripSize(in.get()), 8 << 10) << "strips below the advised 8 KiB";
    // The same rows through libtiff's scanline writer, in one thread.
    const fs::path ref = dir / (std::string(c.name) + "_ref.tif");
    {
      TTiff out(TIFFOpen(ref.c_str(), "w"), TIFFClose);
      ASSERT_TRUE(out);
      TIFFSetField(out.get(), TIFFTAG_IMAGEWIDTH, w);
      TIFFSetField(out.get(), TIFFTAG_IMAGELENGTH, h);
      TIFFSetField(out.get(), TIFFTAG_BITSPERSAMPLE, bits);
      TIFFSetField(out.get(), TIFFTAG_SAMPLESPERPIXEL, samples);
      TIFFSetField(out.get(), TIFFTAG_PHOTOMETRIC, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
      if (TIFFGetField(in.get(), TIFFTAG_EXTRASAMPLES, &nextra, &extra))
        TIFFSetField(out.get(), TIFFTAG_EXTRASAMPLES, nextra, extra);
      TIFFSetField(out.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(out.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
      if (predictor != 1) TIFFSetField(out.get(), TIFFTAG_PREDICTOR, predictor);
      TIFFSetField(out.get(), TIFFTAG_ROWSPERSTRIP, rps);
      std::vector<uint8_t> line(size_t(TIFFScanlineSize(in.get())));
      for (uint32_t y = 0; y < h; ++y) {
        ASSERT_GE(TIFFReadScanline(in.get(), line.data(), y, 0), 0);
        ASSERT_GE(TIFFWriteScanline(out.get(), line.data(), y, 0), 0);
      }
    }
    TTiff back(TIFFOpen(ref.c_str(), "r"), TIFFClose);
    ASSERT_TRUE(back);
    ASSERT_EQ(TIFFNumberOfStrips(back.get()), strips);
    for (uint32_t s = 0; s < strips; ++s) ASSERT_EQ(RawStrip(in.get(), s), RawStrip(back.get(), s)) << "strip " << s;
  }
}

TEST(TiffLzwStrips, FilesReadBackExactlyInTheTools) {
  if (!HavePillow() || !HaveConvert() || !HaveTool("tiffinfo") || !HaveTool("tiff2rgba"))
    GTEST_SKIP() << "Pillow, ImageMagick or libtiff-tools missing";
  const auto dir = OutputDir("TiffLzwStrips.Tools");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const TBitmap b = StripBitmap(c);
    const fs::path file = Save(b, dir / (std::string(c.name) + ".tif"));
    const auto err = dir / (std::string(c.name) + ".err");
    EXPECT_EQ(std::system(("tiffinfo -D " + Quote(file) + " >/dev/null 2>" + Quote(err)).c_str()), 0);
    EXPECT_TRUE(ReadFile(err).empty()) << "tiffinfo complained";
    TTiffImage back;
    back.LoadFromFile(file);
    const Bytes ours = BitmapRgba(b);
    EXPECT_EQ(DiffCount(ours, BitmapRgba(back)), 0u) << "our reader";
    if (c.pf != TPixelFormat::pf32bit) {  // tiff2rgba would premultiply straight alpha
      EXPECT_EQ(DiffCount(ours, Tiff2RgbaPixels(file, dir)), 0u) << "tiff2rgba";
    }
    EXPECT_EQ(DiffCount(ours, PillowRgba(file, dir)), 0u) << "Pillow";
    EXPECT_EQ(DiffCount(ours, MagickRgba(file, dir)), 0u) << "ImageMagick";
  }
}

// The save road hands its bitmap to the writer, which no longer copies it
// into the object first: the bytes must be those of the object's own save,
// for every layout and compression, and the dispatcher's file the same.
TEST(TiffLzwStrips, HandedBitmapWritesTheObjectsOwnBytes) {
  const auto dir = OutputDir("TiffLzwStrips.Handed");
  for (const auto& c : kCases) {
    for (const uint8_t code : {uint8_t(tcLZW), uint8_t(tcNone)}) {
      SCOPED_TRACE(std::string(c.name) + (code == tcLZW ? " lzw" : " none"));
      const TBitmap b = StripBitmap(c);
      TTiffImage own;
      own.Assign(b);
      own.AutoCompression = false;
      own.Compression = code;
      own.Dpi = 150;
      TMemoryStream ownBytes;
      own.SaveToStream(ownBytes);
      TTiffImage options;
      options.AutoCompression = false;
      options.Compression = code;
      options.Dpi = 150;
      TMemoryStream handed;
      options.WriteBitmap(b, handed);
      EXPECT_TRUE(options.Empty()) << "the object took a copy";
      EXPECT_EQ(handed.Bytes(), ownBytes.Bytes());
    }
  }
  // Through the dispatcher: the automatic choice (LZW here) of a fresh writer.
  const TBitmap b = StripBitmap(kCases[0]);
  TTiffImage own;
  own.Assign(b);
  const fs::path direct = dir / "direct.tif";
  own.SaveToFile(direct);
  std::string name = (dir / "dispatched.tif").string();
  TBitmap handed(b);
  ResetOptionsOE();
  ASSERT_EQ(SaveImageFile(name, handed, std::string()), 1);
  EXPECT_EQ(ReadFile(name), ReadFile(direct));
}
