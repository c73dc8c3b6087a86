// The JPEG object over libjpeg: encoder options as they show in the file,
// decoding at every scale, pixel formats in, and errors as exceptions.
#include <gtest/gtest.h>

#include "platform/graphics/JpegImage.h"

namespace {

TBitmap Picture(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t((x ^ y) * 2);
    }
  return b;
}

// The frame markers present in a file.
bool HasMarker(const std::vector<uint8_t>& f, uint8_t m) {
  for (size_t i = 2; i + 3 < f.size();) {
    if (f[i] != 0xFF) return false;
    if (f[i + 1] == m) return true;
    if (f[i + 1] == 0xDA) return false;
    i += 2 + (f[i + 2] << 8 | f[i + 3]);
  }
  return false;
}

}  // namespace

TEST(JpegImage, EncoderOptionsShowInTheFile) {
  TJPEGImage j;
  j.Assign(Picture(61, 37));
  const auto baseline = j.Encode();
  EXPECT_TRUE(HasMarker(baseline, 0xC0));
  EXPECT_TRUE(HasMarker(baseline, 0xE0));  // libjpeg's JFIF header
  EXPECT_EQ(baseline[13], 0);              // no density unit
  j.ProgressiveEncoding = true;
  EXPECT_TRUE(HasMarker(j.Encode(), 0xC2));
  j.ProgressiveEncoding = false;
  j.CompressionQuality = 20;
  const auto small = j.Encode();
  EXPECT_LT(small.size(), baseline.size());
  j.CompressionQuality = 500;  // clamped to 100
  EXPECT_GT(j.Encode().size(), baseline.size());
  j.CompressionQuality = 90;
  j.Grayscale = true;
  const auto grey = j.Encode();
  TJPEGImage d;
  d.LoadFromMemory(grey.data(), grey.size());
  EXPECT_EQ(d.SourceComponents(), 1);
}

TEST(JpegImage, ScalesAndPixelFormats) {
  TJPEGImage j;
  j.Assign(Picture(61, 37));
  const auto f = j.Encode();
  const int expect[4][2] = {{61, 37}, {31, 19}, {16, 10}, {8, 5}};
  for (int s = 0; s < 4; ++s) {
    TJPEGImage d;
    d.Scale = static_cast<TJPEGScale>(s);
    d.LoadFromMemory(f.data(), f.size());
    EXPECT_EQ(d.Width(), expect[s][0]) << s;
    EXPECT_EQ(d.Height(), expect[s][1]) << s;
    EXPECT_EQ(d.SourceWidth(), 61);
    EXPECT_EQ(d.Bitmap().PixelFormat(), TPixelFormat::pf24bit);
  }
  // 32-bit and 8-bit bitmaps encode too.
  TBitmap b32 = Picture(20, 10);
  b32.SetPixelFormat(TPixelFormat::pf32bit);
  j.Assign(b32);
  EXPECT_NO_THROW(j.Encode());
  TBitmap b8 = Picture(20, 10);
  b8.SetPixelFormat(TPixelFormat::pf8bit);
  j.Assign(b8);
  const auto f8 = j.Encode();
  TJPEGImage d;
  d.LoadFromMemory(f8.data(), f8.size());
  EXPECT_EQ(d.Width(), 20);
}

TEST(JpegImage, ErrorsAreExceptions) {
  TJPEGImage j;
  EXPECT_THROW(j.Encode(), EJPEG);  // nothing to encode
  const uint8_t notJpeg[] = {'B', 'M', 0, 0, 0, 0};
  EXPECT_THROW(j.LoadFromMemory(notJpeg, sizeof notJpeg), EJPEG);
  j.Assign(Picture(16, 16));
  auto f = j.Encode();
  f.resize(30);  // cut inside the tables
  EXPECT_THROW(j.LoadFromMemory(f.data(), f.size()), EJPEG);
  // The object stays usable after an error.
  j.Assign(Picture(16, 16));
  const auto ok = j.Encode();
  j.LoadFromMemory(ok.data(), ok.size());
  EXPECT_EQ(j.Width(), 16);
}
