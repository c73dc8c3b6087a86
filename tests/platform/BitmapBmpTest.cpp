/*
 * Checks how TBitmap reads and writes BMP data, using round trips, hand-built files, damaged files
 * and two outside decoders. Hand-built cases fill a TBmpSpec, turn it into bytes with Build and
 * pass them to Load, then compare indices, colours or raw pixel values with expected ones. Round
 * trips start from Sample, go through Save and come back through Load. The last two tests exchange
 * files with ImageMagick and Pillow in a shared output directory, and skip themselves when neither
 * tool is installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

namespace {

namespace fs = std::filesystem;
using PF = TPixelFormat;
using Bytes = std::vector<uint8_t>;

// Stores only the low 16 bits, low byte first, whatever the upper half of v holds. Put32 relies on
// this when it passes its whole value for the first half, and Build when it passes a signed size
// converted to unsigned.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}
// The last byte is widened to uint32_t before the shift, because a byte of 0x80 or more moved up
// 24 places would not fit in the int it is otherwise promoted to.
uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// A hand-made BMP file: headers, masks, colour table, then the pixel bytes as
// they are in the file.
struct TBmpSpec {
  // Selects the layout that Build writes: 12 gives the short header with 16-bit sizes, and sizes
  // of 52 or more hold the masks inside the header. The defaults describe a 1 x 1, 24-bit,
  // uncompressed image, so a test sets only what it is about.
  uint32_t headerSize = 40;
  int32_t width = 1, height = 1;
  uint16_t bpp = 24;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  // No test here sets this, so even the run-length files are loaded with an image size of zero in
  // the header.
  uint32_t sizeImage = 0;
  std::vector<uint32_t> masks;           // in the header from 52 bytes on, else after it
  std::vector<TRGBQuad> palette;         // 3 bytes an entry with the 12-byte header
  Bytes data;

  // Lays the parts out as file header (14 bytes), info header, masks, colour table and pixels, and
  // derives the data offset and file size from them. Width, height, depth and counts are written
  // unchecked, so a spec may contradict its own data, which the damaged-file test depends on.
  Bytes Build() const {
    const bool core = headerSize == 12;
    const size_t maskBytes = headerSize < 52 ? masks.size() * 4 : 0;
    const size_t tableBytes = palette.size() * (core ? 3 : 4);
    // With a 40-byte header and two palette entries this is 14 + 40 + 0 + 8 = 62. Masks inside a
    // larger header add nothing, as headerSize already covers them.
    const size_t off = 14 + headerSize + maskBytes + tableBytes;
    Bytes b(off + data.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(off));
    Put32(b, 14, headerSize);
    if (core) {
      Put16(b, 18, static_cast<uint32_t>(width));
      Put16(b, 20, static_cast<uint32_t>(height));
      Put16(b, 22, 1);
      Put16(b, 24, bpp);
    } else {
      // A negative height keeps its two's complement bits through the cast, and that is how a spec
      // asks for a top-down image.
      Put32(b, 18, static_cast<uint32_t>(width));
      Put32(b, 22, static_cast<uint32_t>(height));
      Put16(b, 26, 1);
      Put16(b, 28, bpp);
      Put32(b, 30, compression);
      Put32(b, 34, sizeImage);
      Put32(b, 46, clrUsed);
      // Both branches give 54 for a 40-byte header. The difference is only in what the masks
      // displace: after a 40-byte header they push the colour table and pixels back, in a larger
      // one they fill space already reserved.
      for (size_t k = 0; k < masks.size(); ++k) Put32(b, (headerSize < 52 ? 14 + headerSize : 54) + 4 * k, masks[k]);
    }
    size_t p = 14 + headerSize + maskBytes;
    for (const TRGBQuad& q : palette) {
      b[p++] = q.rgbBlue;
      b[p++] = q.rgbGreen;
      b[p++] = q.rgbRed;
      // The fourth byte of a long-header entry stays zero from the buffer's initialisation; the
      // 12-byte header's entries have no such byte.
      if (!core) ++p;
    }
    std::copy(data.begin(), data.end(), b.begin() + static_cast<long>(off));
    return b;
  }
};

// The stream covers the caller's bytes only for the length of this call. Exceptions from the
// loader pass through, which is what the EXPECT_THROW checks catch.
TBitmap Load(const Bytes& bytes) {
  TBufferStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
  TBitmap b;
  b.LoadFromStream(s);
  return b;
}

Bytes Save(const TBitmap& b) {
  TMemoryStream s;
  b.SaveToStream(s);
  return s.Bytes();
}

// Raw stored value of every pixel: the index below 15 bits, else the bytes.
std::vector<uint32_t> RawPixels(const TBitmap& b) {
  std::vector<uint32_t> out;
  const int bpp = b.BitsPerPixel();
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      if (bpp <= 8) {
        out.push_back(static_cast<uint32_t>(b.GetPixelIndex(x, y)));
        continue;
      }
      const uint8_t* p = b.ScanLine(y) + x * (bpp / 8);
      uint32_t v = 0;
      // Bytes are taken from the highest address down, so the value is the little-endian one:
      // stored bytes 0x11, 0x22, 0x33 give 0x332211. At 32 bits this includes the alpha byte,
      // which GetPixelColor comparisons would not show.
      for (int k = bpp / 8 - 1; k >= 0; --k) v = (v << 8) | p[k];
      out.push_back(v);
    }
  return out;
}

// An image of each format with varied pixels (and alpha at 32 bits).
TBitmap Sample(PF f, int w, int h) {
  TBitmap b(w, h, f);
  // The fixed seed makes every run produce the same image, so a failure can be repeated. Unsigned
  // arithmetic wraps, which the generator needs.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = b.ScanLine(y);
    // Rounds the row's bits up to whole bytes and leaves the alignment padding alone: 13 pixels at
    // 1 bit need (13 + 7) / 8 = 2 bytes, at 4 bits (52 + 7) / 8 = 7.
    for (int64_t i = 0; i < (int64_t(w) * b.BitsPerPixel() + 7) / 8; ++i) {
      seed = seed * 1103515245 + 12345;
      row[i] = static_cast<uint8_t>(seed >> 16);
    }
  }
  // Two unusual colours replace the default pair, so the round trip's palette comparison would
  // notice a loader that simply assumed black and white.
  if (f == PF::pf1bit) b.SetPalette(TPalette({RGBQuad(0, 0, 128), RGBQuad(255, 255, 0)}));
  return b;
}

const PF kFormats[] = {PF::pf1bit, PF::pf4bit, PF::pf8bit, PF::pf15bit, PF::pf16bit, PF::pf24bit, PF::pf32bit};

TEST(BitmapBmpTest, RoundTripEveryFormat) {
  for (PF f : kFormats) {
    SCOPED_TRACE(::BitsPerPixel(f));
    TBitmap b = Sample(f, 13, 5);  // odd width: every row padded
    b.XPelsPerMeter = 3780;
    b.YPelsPerMeter = 2835;
    const Bytes file = Save(b);
    EXPECT_EQ(Get32(file, 14), 40u);
    EXPECT_EQ(static_cast<int32_t>(Get32(file, 22)), 5);  // bottom-up
    // A 16-bit file without masks means 5-5-5, so only the 5-6-5 format has to be written as bit
    // fields (3). Writing 0 there would bring the image back as pf15bit.
    EXPECT_EQ(Get32(file, 30), f == PF::pf16bit ? 3u : 0u);
    EXPECT_EQ(Get32(file, 38), 3780u);  // where resolution patchers expect it
    // The pixels must run from the data offset exactly to the end of the file, with no gap or
    // trailing bytes.
    EXPECT_EQ(Get32(file, 10) + b.ImageSize(), file.size());
    const TBitmap r = Load(file);
    EXPECT_EQ(r.PixelFormat(), f);
    EXPECT_EQ(r.Width(), 13);
    EXPECT_EQ(r.Height(), 5);
    EXPECT_EQ(r.Palette(), b.Palette());
    EXPECT_EQ(r.XPelsPerMeter, 3780);
    EXPECT_EQ(r.YPelsPerMeter, 2835);
    EXPECT_EQ(RawPixels(r), RawPixels(b));
  }
}

TEST(BitmapBmpTest, ShortPaletteKeepsItsLength) {
  TBitmap b(3, 1, PF::pf8bit);
  b.SetPalette(TPalette({RGBQuad(1, 2, 3), RGBQuad(4, 5, 6), RGBQuad(7, 8, 9)}));
  // Index 2 is the last of the three entries, so a table cut short or shifted would show up as a
  // wrong colour below.
  b.SetPixelIndex(0, 0, 2);
  const Bytes file = Save(b);
  EXPECT_EQ(Get32(file, 46), 3u);  // biClrUsed
  const TBitmap r = Load(file);
  EXPECT_EQ(r.Palette().Count(), 3);
  EXPECT_EQ(r.GetPixelColor(0, 0), RGB(7, 8, 9));
}

TEST(BitmapBmpTest, FilesAndEmbeddedStreams) {
  const fs::path dir = fs::path(BRW_TEST_OUTPUT_DIR) / "bmp";
  fs::create_directories(dir);
  const TBitmap b = Sample(PF::pf24bit, 7, 3);
  b.SaveToFile(dir / "file.bmp");
  TBitmap r;
  r.LoadFromFile(dir / "file.bmp");
  EXPECT_EQ(RawPixels(r), RawPixels(b));
  EXPECT_THROW(r.LoadFromFile(dir / "missing.bmp"), EFOpenError);
  EXPECT_THROW(TBitmap().SaveToFile(dir / "empty.bmp"), EInvalidGraphicOperation);
  // Saving an empty bitmap has to fail before the target is created, so that no empty file is left
  // behind.
  EXPECT_FALSE(fs::exists(dir / "empty.bmp"));

  // A BMP inside a larger stream: offsets count from where it starts.
  Bytes wrapped(5, 0xEE);
  const Bytes file = Save(b);
  wrapped.insert(wrapped.end(), file.begin(), file.end());
  TBufferStream s(wrapped.data(), static_cast<int64_t>(wrapped.size()));
  // The data offset in the header counts from the 'B', here at position 5. A loader that seeks to
  // it from the start of the stream would land five bytes early and read shifted pixels.
  s.SetPosition(5);
  TBitmap e;
  e.LoadFromStream(s);
  EXPECT_EQ(RawPixels(e), RawPixels(b));
}

TEST(BitmapBmpTest, TopDownAndBottomUp) {
  TBmpSpec spec;
  spec.width = 2;
  spec.height = 2;
  // File rows: (1,2,3)(4,5,6) then (7,8,9)(10,11,12), each padded to 8 bytes.
  spec.data = {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0};
  const TBitmap up = Load(spec.Build());
  // Only the sign of the height changes; the pixel bytes stay the same. The first file row
  // therefore moves from y = 1 to y = 0, while Height() still has to report 2.
  spec.height = -2;
  const TBitmap down = Load(spec.Build());
  EXPECT_EQ(down.Height(), 2);
  EXPECT_EQ(up.GetPixelColor(0, 1), RGB(1, 2, 3));  // the first file row is the bottom
  EXPECT_EQ(up.GetPixelColor(1, 0), RGB(10, 11, 12));
  EXPECT_EQ(down.GetPixelColor(0, 0), RGB(1, 2, 3));
  EXPECT_EQ(down.GetPixelColor(1, 1), RGB(10, 11, 12));
}

TEST(BitmapBmpTest, CoreHeaderWithThreeByteTable) {
  TBmpSpec spec;
  spec.headerSize = 12;
  spec.width = 3;
  spec.bpp = 4;
  // This header has no colour count, so the table must hold all 16 entries for 4 bits. At three
  // bytes each that is 48 bytes, and the pixels start at 14 + 12 + 48 = 74.
  spec.palette.assign(16, RGBQuad(0, 0, 0));
  spec.palette[5] = RGBQuad(10, 20, 30);
  spec.palette[15] = RGBQuad(200, 100, 50);
  // The high nibble is the left pixel: 0x5F gives indices 5 and 15, and 0x50 gives 5 and an unused
  // nibble. The two zeros pad the row to four bytes.
  spec.data = {0x5F, 0x50, 0, 0};
  const TBitmap r = Load(spec.Build());
  EXPECT_EQ(r.PixelFormat(), PF::pf4bit);
  EXPECT_EQ(r.GetPixelColor(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(r.GetPixelColor(1, 0), RGB(200, 100, 50));
  EXPECT_EQ(r.GetPixelColor(2, 0), RGB(10, 20, 30));
}

TEST(BitmapBmpTest, BitFieldsAndSixteenAndThirtyTwoBitRgb) {
  // Each case stores one pixel and names the format the loader must choose. 5-5-5 and 5-6-5 masks
  // keep their 16-bit formats, an alpha mask leads to pf32bit, and other masks without alpha lead
  // to pf24bit.
  struct Case {
    const char* what;
    uint32_t headerSize;
    uint16_t bpp;
    uint32_t compression;
    std::vector<uint32_t> masks;
    uint32_t pixel;  // one pixel, little-endian in the file
    PF format;
    // Narrow channels are stretched to the full 0 to 255 range. In 0xFC21 as 5-6-5, red 31 becomes
    // 255, green 33 of 63 becomes 134 (0x86) and blue 1 of 31 becomes 8. In the 10-10-10 case,
    // green 512 of 1023 becomes 128.
    TColor color;
    int alpha;  // -1: no alpha channel
  } cases[] = {
      {"5-6-5", 40, 16, 3, {0xF800, 0x07E0, 0x001F}, 0xFC21, PF::pf16bit, RGB(0xFF, 0x86, 0x08), -1},
      {"5-5-5 fields", 40, 16, 3, {0x7C00, 0x03E0, 0x001F}, 0x7E01, PF::pf15bit, RGB(0xFF, 0x84, 0x08), -1},
      {"16-bit rgb is 5-5-5", 40, 16, 0, {}, 0x7E01, PF::pf15bit, RGB(0xFF, 0x84, 0x08), -1},
      {"4-4-4-4 in a V4 header", 108, 16, 3, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x8F3C, PF::pf32bit,
       RGB(255, 51, 204), 136},
      {"1-5-5-5 alpha fields", 40, 16, 6, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0x801F, PF::pf32bit,
       RGB(0, 0, 255), 255},
      {"swapped 8-8-8", 40, 32, 3, {0x0000FF, 0x00FF00, 0xFF0000}, 0x00332211, PF::pf24bit,
       RGB(0x11, 0x22, 0x33), -1},
      {"10-10-10", 40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF80000, PF::pf24bit,
       RGB(255, 128, 0), -1},
      {"BGRA fields in a V5 header", 124, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0x80112233,
       PF::pf32bit, RGB(0x11, 0x22, 0x33), 0x80},
      {"32-bit rgb keeps the fourth byte", 40, 32, 0, {}, 0x7F112233, PF::pf32bit, RGB(0x11, 0x22, 0x33),
       0x7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBmpSpec spec;
    spec.headerSize = c.headerSize;
    spec.bpp = c.bpp;
    spec.compression = c.compression;
    spec.masks = c.masks;
    // Four bytes suit both depths: a whole pixel at 32 bits, or a 16-bit pixel followed by two
    // zero bytes that pad the row.
    spec.data = {static_cast<uint8_t>(c.pixel), static_cast<uint8_t>(c.pixel >> 8),
                 static_cast<uint8_t>(c.pixel >> 16), static_cast<uint8_t>(c.pixel >> 24)};
    const TBitmap r = Load(spec.Build());
    EXPECT_EQ(r.PixelFormat(), c.format);
    EXPECT_EQ(r.GetPixelColor(0, 0), c.color);
    if (c.alpha >= 0) {
      // Pixels lie in memory as blue, green, red, alpha, so byte 3 is the alpha. In the 4-4-4-4
      // case the top nibble 8 becomes 8 * 17 = 136.
      EXPECT_EQ(r.ScanLine(0)[3], c.alpha);
    }
  }
}

// Indices of a palette image, top row first.
std::vector<std::vector<int>> Indices(const TBitmap& b) {
  std::vector<std::vector<int>> rows(static_cast<size_t>(b.Height()));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) rows[static_cast<size_t>(y)].push_back(b.GetPixelIndex(x, y));
  return rows;
}

TEST(BitmapBmpTest, RunLengthDecoding) {
  // Run-length data starts at the bottom row, while the expected rows are listed from the top.
  // Pixels that no run reaches must be index 0. In the delta case, one pixel 4 leaves x = 1, the
  // delta adds 1 and 2, and the 8 lands at x = 2 in the top row.
  struct Case {
    const char* what;
    uint16_t bpp;
    int width, height;
    // A run of literal pixels is padded to an even number of bytes: three 8-bit pixels take one
    // extra byte, and five 4-bit pixels fill three bytes and take one as well. Missing that byte
    // would make the decoder read every later code out of step.
    Bytes data;
    std::vector<std::vector<int>> expected;  // top row first
  } cases[] = {
      {"rle8 runs, absolute runs, end of line", 8, 4, 3,
       {3, 5, 0, 0,                        // bottom: 5 5 5, then end of line
        0, 3, 1, 2, 3, 0, 1, 9, 0, 0,      // absolute 1 2 3 (padded), run of one 9
        0, 2, 1, 0, 2, 7, 0, 1},           // delta right 1, run of two 7, end
       {{0, 7, 7, 0}, {1, 2, 3, 9}, {5, 5, 5, 0}}},
      {"rle8 delta up skips a row", 8, 3, 3, {1, 4, 0, 2, 1, 2, 1, 8, 0, 1}, {{0, 0, 8}, {0, 0, 0}, {4, 0, 0}}},
      {"rle8 runs clipped at the right edge", 8, 3, 2,
       {10, 4, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, {{1, 2, 3}, {4, 4, 4}}},
      {"rle8 without an end code", 8, 2, 2, {2, 6}, {{0, 0}, {6, 6}}},
      {"rle8 delta out of the image stops", 8, 2, 2, {1, 3, 0, 2, 0, 200, 1, 9}, {{0, 0}, {3, 0}}},
      {"rle8 truncated absolute run stops", 8, 4, 1, {1, 1, 0, 4, 7, 7}, {{1, 0, 0, 0}}},
      {"rle4 runs alternate nibbles", 4, 5, 2,
       {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1}, {{3, 4, 5, 0, 0}, {1, 2, 1, 2, 1}}},
      {"rle4 odd absolute run is padded", 4, 6, 1, {0, 5, 0x12, 0x34, 0x50, 0, 1, 0xF0, 0, 1},
       {{1, 2, 3, 4, 5, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBmpSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.bpp = c.bpp;
    spec.compression = c.bpp == 8 ? 1 : 2;
    // The count must match the 16 entries written, since zero would stand for a full 256-entry
    // table at 8 bits. Every index in the cases is below 16.
    spec.clrUsed = 16;
    spec.palette = std::vector<TRGBQuad>(16);
    spec.data = c.data;
    const TBitmap r = Load(spec.Build());
    EXPECT_EQ(r.PixelFormat(), c.bpp == 8 ? PF::pf8bit : PF::pf4bit);
    EXPECT_EQ(Indices(r), c.expected);
  }
}

// A valid 8-bit 4 x 2 file whose last row needs no padding, and variants.
TBmpSpec Valid8() {
  // The file is 14 + 40 + 8 + 8 = 70 bytes long, with pixels from byte 62. Each 4-pixel row fills
  // its 4 bytes exactly, so cutting even one byte loses a real pixel and not just padding.
  TBmpSpec s;
  s.width = 4;
  s.height = 2;
  s.bpp = 8;
  s.clrUsed = 2;
  s.palette = {RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)};
  s.data = {0, 1, 0, 1, 1, 0, 1, 0};
  return s;
}

TEST(BitmapBmpTest, DamagedFilesRaiseClearErrors) {
  struct Case {
    const char* what;
    // Build computes the data offset and writes the signature itself, so cases that falsify those
    // must patch the finished bytes. For example, an offset of 14 + 40 + 4 = 58 falls inside the
    // table, which ends at 62.
    std::function<void(TBmpSpec&)> spec;       // change before building
    std::function<void(Bytes&)> bytes;         // or after
    // Set for images whose declared size alone is over the limit. The RLE8 case needs that limit
    // because short run-length data is otherwise accepted, so missing pixel bytes could not be the
    // reason to refuse it.
    bool outOfResources = false;
  } cases[] = {
      {"not BM", nullptr, [](Bytes& b) { b[1] = 'A'; }},
      {"header size 0", nullptr, [](Bytes& b) { Put32(b, 14, 0); }},
      {"header size 41", nullptr, [](Bytes& b) { Put32(b, 14, 41); }},
      {"header size huge", nullptr, [](Bytes& b) { Put32(b, 14, 0xFFFFFFF0u); }},
      {"width 0", [](TBmpSpec& s) { s.width = 0; }, nullptr},
      {"width negative", [](TBmpSpec& s) { s.width = -4; }, nullptr},
      {"height 0", [](TBmpSpec& s) { s.height = 0; }, nullptr},
      {"height INT32_MIN", [](TBmpSpec& s) { s.height = INT32_MIN; }, nullptr},
      {"bpp 0", [](TBmpSpec& s) { s.bpp = 0; }, nullptr},
      {"bpp 2", [](TBmpSpec& s) { s.bpp = 2; }, nullptr},
      {"bpp 64", [](TBmpSpec& s) { s.bpp = 64; }, nullptr},
      {"JPEG inside", [](TBmpSpec& s) { s.compression = 4; }, nullptr},
      {"PNG inside", [](TBmpSpec& s) { s.compression = 5; }, nullptr},
      {"unknown compression", [](TBmpSpec& s) { s.compression = 99; }, nullptr},
      {"RLE4 at 8 bits", [](TBmpSpec& s) { s.compression = 2; }, nullptr},
      {"RLE8 top-down", [](TBmpSpec& s) { s.compression = 1; s.height = -2; }, nullptr},
      {"bit fields at 8 bits", [](TBmpSpec& s) { s.compression = 3; }, nullptr},
      {"bit fields at 24 bits", [](TBmpSpec& s) { s.bpp = 24; s.compression = 3; s.palette.clear(); s.data.assign(64, 0); }, nullptr},
      {"split mask", [](TBmpSpec& s) { s.bpp = 16; s.compression = 3; s.clrUsed = 0; s.palette.clear(); s.masks = {0xF00F, 0x0F0, 0x0}; s.data.assign(64, 0); }, nullptr},
      {"16-bit mask past 16 bits", [](TBmpSpec& s) { s.bpp = 16; s.compression = 3; s.clrUsed = 0; s.palette.clear(); s.masks = {0x1F0000, 0x3E0, 0x1F}; s.data.assign(64, 0); }, nullptr},
      {"257 colours", [](TBmpSpec& s) { s.clrUsed = 257; }, nullptr},
      {"colour count past the file", [](TBmpSpec& s) { s.clrUsed = 200; }, nullptr},
      {"data offset inside the table", nullptr, [](Bytes& b) { Put32(b, 10, 14 + 40 + 4); }},
      {"data offset before the header end", nullptr, [](Bytes& b) { Put32(b, 10, 20); }},
      {"data offset past the end", nullptr, [](Bytes& b) { Put32(b, 10, 0xFFFFFFF0u); }},
      {"a row missing", [](TBmpSpec& s) { s.data.resize(4); }, nullptr},
      {"rows longer than the data", [](TBmpSpec& s) { s.width = 5; }, nullptr},
      {"height past the data", [](TBmpSpec& s) { s.height = 3; }, nullptr},
      {"huge 24-bit", [](TBmpSpec& s) { s.width = 100000; s.height = 100000; s.bpp = 24; s.palette.clear(); }, nullptr, true},
      {"huge top-down", [](TBmpSpec& s) { s.width = 0x7FFFFFFF; s.height = -0x7FFFFFFF; }, nullptr, true},
      {"huge RLE8", [](TBmpSpec& s) { s.width = 70000; s.height = 70000; s.compression = 1; }, nullptr, true},
      // Within the cap but the data is missing: refused without allocating
      // the 768 MB the header asks for.
      {"16384 squared without data", [](TBmpSpec& s) { s.width = 16384; s.height = 16384; s.bpp = 24; s.palette.clear(); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBmpSpec spec = Valid8();
    // A case gives nullptr for the stage it does not use; calling an empty std::function would
    // throw instead of doing nothing.
    if (c.spec) c.spec(spec);
    Bytes file = spec.Build();
    if (c.bytes) c.bytes(file);
    TBitmap b(2, 2);
    // The marker pixel and the 2 x 2 size differ from the file's content, so a load that changed
    // the bitmap before failing is detected below.
    b.SetPixelColor(0, 0, clRed);
    try {
      TBufferStream stream(file.data(), static_cast<int64_t>(file.size()));
      b.LoadFromStream(stream);
      ADD_FAILURE() << "loaded";
    } catch (const EOutOfResources&) {
      EXPECT_TRUE(c.outOfResources);
    } catch (const EInvalidGraphic& e) {
      EXPECT_FALSE(c.outOfResources);
      EXPECT_STREQ(e.what(), "Bitmap image is not valid");
    }
    // A failed load leaves the bitmap as it was.
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.GetPixelColor(0, 0), clRed);
  }
  // The unchanged base file must load; otherwise the cases above could all be failing for a reason
  // unrelated to their own change.
  EXPECT_NO_THROW(Load(Valid8().Build()));
}

TEST(BitmapBmpTest, TruncationAtEveryByte) {
  // Uncompressed: every prefix is refused.
  const Bytes file = Valid8().Build();
  for (size_t n = 0; n < file.size(); ++n)
    EXPECT_THROW(Load(Bytes(file.begin(), file.begin() + static_cast<long>(n))), EInvalidGraphic) << n;

  // Run-length data ends cleanly wherever it is cut; only the headers may fail.
  TBmpSpec rle = Valid8();
  rle.compression = 1;
  // Traced through: two pixels of 1, then literals 1, 0, 1 with a pad byte, of which the third
  // falls beyond the width of 4. That makes the bottom row 1 1 1 0; after the end of line, a run
  // of four fills the top row.
  rle.data = {2, 1, 0, 3, 1, 0, 1, 0, 0, 0, 4, 1, 0, 1};
  const Bytes rleFile = rle.Build();
  // The pixel data comes last, so this is where it begins, byte 62 here. A cut at exactly that
  // point keeps the headers and table but no run-length codes, and must still load.
  const size_t dataStart = rleFile.size() - rle.data.size();
  for (size_t n = 0; n < rleFile.size(); ++n) {
    const Bytes cut(rleFile.begin(), rleFile.begin() + static_cast<long>(n));
    if (n < dataStart) {
      EXPECT_THROW(Load(cut), EInvalidGraphic) << n;
    } else {
      EXPECT_NO_THROW(Load(cut)) << n;
    }
  }
  EXPECT_EQ(Indices(Load(rleFile)), (std::vector<std::vector<int>>{{1, 1, 1, 1}, {1, 1, 1, 0}}));
}

// ---- Cross-checks with independent tools ---------------------------------

bool HaveImageMagick() { return fs::exists("/usr/bin/convert"); }
bool HavePillow() {
  // The result is static because the check starts Python, which is slow; later calls reuse the
  // first answer.
  static const bool ok = fs::exists("/usr/bin/python3") &&
                         std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
  return ok;
}

Bytes ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteAll(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Success means exit status 0. The redirection is appended to the text, so it applies to the last
// command if cmd holds several.
bool RunCommand(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Decodes BMP files with a tool into raw R, G, B bytes, top row first (one
// interpreter start for all the files: Python starts slowly). An empty
// result means the tool could not read that file.
std::vector<Bytes> DecodeWith(const std::string& tool, const std::vector<fs::path>& files) {
  // The Python program below builds the same name from its own literal '.pillow.rgb', so the two
  // must be changed together.
  auto rawOf = [&](const fs::path& f) { return fs::path(f.string() + "." + tool + ".rgb"); };
  // Output left by an earlier run would otherwise pass for a successful decode when the tool fails
  // this time.
  for (const fs::path& f : files) fs::remove(rawOf(f));
  if (tool == "magick") {
    for (const fs::path& f : files)
      RunCommand("/usr/bin/convert '" + f.string() + "' -depth 8 'rgb:" + rawOf(f).string() + "'");
  } else {
    std::string cmd =
        "/usr/bin/python3 -c \"import sys; from PIL import Image\n"
        "for a in sys.argv[1:]: open(a + '.pillow.rgb', 'wb').write(Image.open(a).convert('RGB').tobytes())\"";
    for (const fs::path& f : files) cmd += " '" + f.string() + "'";
    RunCommand(cmd);
  }
  std::vector<Bytes> out;
  for (const fs::path& f : files) out.push_back(fs::exists(rawOf(f)) ? ReadAll(rawOf(f)) : Bytes());
  return out;
}

// Compares our pixels with a tool's R, G, B bytes; 15/16-bit images compare
// the stored bits only, since tools widen 5-bit channels differently.
void ExpectSamePixels(const TBitmap& ours, const Bytes& rgb) {
  // Besides checking the dimensions, this keeps the indexing below within rgb. As a fatal check in
  // a helper it ends only this comparison, not the calling test.
  ASSERT_EQ(rgb.size(), size_t(ours.Width()) * ours.Height() * 3);
  const bool narrow = ours.PixelFormat() == PF::pf15bit || ours.PixelFormat() == PF::pf16bit;
  // Green has 6 bits in 5-6-5 and 5 bits in 5-5-5, so 2 or 3 low bits are dropped. A 5-bit value
  // of 16 may be widened to 128, 131 or 132, and each gives 16 again after a shift by 3.
  const int shiftG = ours.PixelFormat() == PF::pf16bit ? 2 : 3;
  for (int y = 0; y < ours.Height(); ++y)
    for (int x = 0; x < ours.Width(); ++x) {
      const TColor c = ours.GetPixelColor(x, y);
      const uint8_t* t = &rgb[(size_t(y) * ours.Width() + x) * 3];
      int mine[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
      int theirs[3] = {t[0], t[1], t[2]};
      if (narrow)
        for (int k = 0; k < 3; ++k) {
          mine[k] >>= k == 1 ? shiftG : 3;
          theirs[k] >>= k == 1 ? shiftG : 3;
        }
      for (int k = 0; k < 3; ++k) ASSERT_EQ(mine[k], theirs[k]) << "pixel " << x << "," << y << " channel " << k;
    }
}

fs::path CrossDir() {
  const fs::path dir = fs::path(BRW_TEST_OUTPUT_DIR) / "bmp-cross";
  fs::create_directories(dir);
  return dir;
}

TEST(BitmapBmpTest, ToolsReadWhatWeWrite) {
  const std::vector<std::string> tools = [] {
    std::vector<std::string> t;
    if (HaveImageMagick()) t.push_back("magick");
    if (HavePillow()) t.push_back("pillow");
    return t;
  }();
  if (tools.empty()) GTEST_SKIP() << "neither ImageMagick (/usr/bin/convert) nor Pillow (/usr/bin/python3) found";
  std::vector<TBitmap> images;
  std::vector<fs::path> files;
  for (PF f : kFormats) {
    TBitmap b = Sample(f, 13, 5);
    if (f == PF::pf8bit) {  // a short table as well
      TPalette p(std::vector<TRGBQuad>(HalftonePalette().Entries().begin(), HalftonePalette().Entries().begin() + 40));
      b.SetPalette(p);
      // Sample's random bytes can exceed the 40 entries of the shortened table, so the pixels are
      // rewritten with indices from 0 to 39.
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 13; ++x) b.SetPixelIndex(x, y, (x * 7 + y * 3) % 40);
    }
    // The suffix keeps the 5-5-5 file from taking the name of the 5-6-5 one.
    files.push_back(CrossDir() / ("ours" + std::to_string(b.BitsPerPixel()) + (f == PF::pf15bit ? "-555" : "") + ".bmp"));
    b.SaveToFile(files.back());
    images.push_back(std::move(b));
  }
  for (const std::string& tool : tools) {
    const std::vector<Bytes> decoded = DecodeWith(tool, files);
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(tool + " reading " + files[i].filename().string());
      ASSERT_FALSE(decoded[i].empty()) << "the tool could not read the file";
      ExpectSamePixels(images[i], decoded[i]);
    }
  }
}

TEST(BitmapBmpTest, WeReadWhatToolsWrite) {
  const int w = 13, h = 5;
  // Source images: black and white, 16 colours, 40 colours, and RGBA.
  auto color = [](int i) {
    // The multiplication wraps at 32 bits and spreads neighbouring indices over very different
    // colours; the top three bytes become R, G and B. Adding 1 keeps index 0 from becoming black:
    // it gives 0x9E, 0x37, 0x79.
    uint32_t v = uint32_t(i + 1) * 2654435761u;
    return Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8)};
  };
  auto make = [&](int colours, bool alpha) {
    Bytes out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int i = (x * 7 + y * 3) % colours;
        const Bytes c = colours == 2 ? Bytes(3, uint8_t(i ? 255 : 0)) : color(i);
        out.insert(out.end(), c.begin(), c.end());
        // Alpha changes from pixel to pixel, so a loader that fills in a constant is caught. The
        // last pixel reaches 12 * 19 + 4 * 7 = 256, which wraps to 0 in the file and the reference
        // alike.
        if (alpha) out.push_back(uint8_t(x * 19 + y * 7));
      }
    return out;
  };
  const fs::path dir = CrossDir();
  WriteAll(dir / "bw.rgb", make(2, false));
  WriteAll(dir / "c16.rgb", make(16, false));
  WriteAll(dir / "c40.rgb", make(40, false));
  // Kept in memory as the alpha reference, because DecodeWith returns only R, G and B.
  const Bytes rgba = make(40, true);
  WriteAll(dir / "c40.rgba", rgba);

  // Raw pixel files carry no header, so the size and depth must be given here and must agree with
  // w and h above.
  const std::string im = "/usr/bin/convert -size 13x5 -depth 8 ";
  const std::string py =
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "im = Image.frombytes('RGB', (13, 5), open(sys.argv[1], 'rb').read()); ";
  const std::string pyEnd = "\" ";
  struct Case {
    // Must contain both SRC and DST, as the replacement below throws if either is missing. In the
    // Python commands they stand after the closing double quote, so the quoted paths are arguments
    // and not part of the program.
    std::string tool, name, command;  // command gets "<source> <target>" appended or substituted
    std::string source;
    uint16_t bpp;
    uint32_t compression;
    PF format;
  } cases[] = {
      {"magick", "im1", im + "rgb:SRC +dither -colors 2 -compress None BMP3:DST", "bw.rgb", 1, 0, PF::pf1bit},
      {"magick", "im4", im + "rgb:SRC +dither -colors 16 -compress None BMP3:DST", "c16.rgb", 4, 0, PF::pf4bit},
      {"magick", "im8", im + "rgb:SRC +dither -colors 40 -compress None BMP3:DST", "c40.rgb", 8, 0, PF::pf8bit},
      {"magick", "imrle8", im + "rgb:SRC +dither -colors 40 -compress RLE BMP3:DST", "c40.rgb", 8, 1, PF::pf8bit},
      {"magick", "im24", im + "rgb:SRC BMP3:DST", "c40.rgb", 24, 0, PF::pf24bit},
      {"magick", "im32", im + "rgba:SRC BMP:DST", "c40.rgba", 32, 3, PF::pf32bit},
      {"magick", "im565", im + "rgb:SRC -define bmp:subtype=RGB565 BMP:DST", "c40.rgb", 16, 3, PF::pf16bit},
      {"magick", "im555", im + "rgb:SRC -define bmp:subtype=RGB555 BMP:DST", "c40.rgb", 16, 3, PF::pf15bit},
      {"pillow", "pil1", py + "im.convert('1', dither=Image.Dither.NONE).save(sys.argv[2])" + pyEnd + "SRC DST", "bw.rgb", 1, 0, PF::pf1bit},
      {"pillow", "pilL", py + "im.convert('L').save(sys.argv[2])" + pyEnd + "SRC DST", "c40.rgb", 8, 0, PF::pf8bit},
      {"pillow", "pilP", py + "cols = sorted(set(im.getdata())); p = Image.new('P', im.size); "
                              "p.putpalette([v for c in cols for v in c]); "
                              "p.putdata([cols.index(c) for c in im.getdata()]); p.save(sys.argv[2])" + pyEnd + "SRC DST",
       "c40.rgb", 8, 0, PF::pf8bit},
      {"pillow", "pil24", py + "im.save(sys.argv[2])" + pyEnd + "SRC DST", "c40.rgb", 24, 0, PF::pf24bit},
      {"pillow", "pil32", "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                          "Image.frombytes('RGBA', (13, 5), open(sys.argv[1], 'rb').read()).save(sys.argv[2])\" SRC DST",
       "c40.rgba", 32, 0, PF::pf32bit},
  };
  // Write every file first, then decode each tool's files in one go.
  std::vector<const Case*> written;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.tool == "magick" && !HaveImageMagick()) || (c.tool == "pillow" && !HavePillow())) continue;
    const fs::path target = dir / (c.name + ".bmp");
    std::string cmd = c.command;
    cmd.replace(cmd.find("SRC"), 3, "'" + (dir / c.source).string() + "'");
    cmd.replace(cmd.find("DST"), 3, "'" + target.string() + "'");
    // Removing the old target ensures that the file examined later was written by this run's
    // command.
    fs::remove(target);
    ASSERT_TRUE(RunCommand(cmd)) << cmd;
    // The pointer stays valid because cases is a local array that lives until the test ends.
    written.push_back(&c);
  }
  const int ran = static_cast<int>(written.size());
  for (const std::string tool : {"magick", "pillow"}) {
    std::vector<fs::path> files;
    std::vector<const Case*> mine;
    for (const Case* c : written)
      if (c->tool == tool) {
        files.push_back(dir / (c->name + ".bmp"));
        mine.push_back(c);
      }
    if (files.empty()) continue;
    const std::vector<Bytes> decoded = DecodeWith(tool, files);
    for (size_t i = 0; i < files.size(); ++i) {
      const Case& c = *mine[i];
      SCOPED_TRACE(c.name);
      const Bytes file = ReadAll(files[i]);
      // The two headers take 14 + 40 bytes, so the depth and compression fields read next are
      // certain to be present.
      ASSERT_GE(file.size(), 54u);
      // The tool wrote the kind of file this case is about.
      ASSERT_EQ(file[28] | (file[29] << 8), c.bpp);
      ASSERT_EQ(Get32(file, 30), c.compression);

      const TBitmap ours = Load(file);
      EXPECT_EQ(ours.PixelFormat(), c.format);
      ExpectSamePixels(ours, decoded[i]);
      if (c.format == PF::pf32bit) {
        // Both buffers have top row first and alpha as the fourth byte. Pixel (2, 1) is compared
        // with rgba[(13 + 2) * 4 + 3], which holds 2 * 19 + 7 = 45.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) ASSERT_EQ(ours.ScanLine(y)[4 * x + 3], rgba[(size_t(y) * w + x) * 4 + 3]);
      }
    }
  }
  // A command that fails ends the test earlier, so a count of zero can only mean that neither tool
  // was found.
  if (ran == 0) GTEST_SKIP() << "neither ImageMagick (/usr/bin/convert) nor Pillow (/usr/bin/python3) found";
}

}  // namespace
