#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

using PF = TPixelFormat;

const PF kAllFormats[] = {PF::pf1bit, PF::pf4bit, PF::pf8bit, PF::pf15bit,
                          PF::pf16bit, PF::pf24bit, PF::pf32bit};

// Colours every format stores exactly: their channels survive 5-bit storage
// and they are entries of every default palette.
const TColor kExact[] = {clBlack, clWhite};
const TColor kVga[] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clSilver,
                       clGray, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};

// A pattern of colours the format can hold exactly.
TColor PatternColor(PF f, int x, int y) {
  if (f == PF::pf1bit) return kExact[(x + 2 * y) % 2];
  // 5- and 6-bit channels widen by repeating their top bits.
  auto e5 = [](int v) { return (v << 3) | (v >> 2); };
  auto e6 = [](int v) { return (v << 2) | (v >> 4); };
  if (f == PF::pf15bit) return RGB(e5((x * 7 + y) % 32), e5((y * 5) % 32), e5(x % 32));
  if (f == PF::pf16bit) return RGB(e5((x * 7 + y) % 32), e6((y * 9 + x) % 64), e5(x % 32));
  if (f == PF::pf4bit) return kVga[(x * 3 + y) % 16];
  if (f == PF::pf8bit) return QuadToColor(HalftonePalette()[(x * 37 + y * 11) % 256]);
  return RGB(x * 40 + y, y * 30 + 1, (x * y * 17) & 0xFF);
}

TBitmap Patterned(PF f, int w, int h) {
  TBitmap b(w, h, f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixelColor(x, y, PatternColor(f, x, y));
  return b;
}

TEST(BitmapTest, LayoutAndStride) {
  struct Case {
    PF format;
    int width, bpp;
    int64_t stride;
  } cases[] = {
      {PF::pf1bit, 1, 1, 4},   {PF::pf1bit, 33, 1, 8},  {PF::pf4bit, 9, 4, 8},
      {PF::pf8bit, 5, 8, 8},   {PF::pf15bit, 3, 16, 8}, {PF::pf16bit, 2, 16, 4},
      {PF::pf24bit, 3, 24, 12}, {PF::pf24bit, 5, 24, 16}, {PF::pf32bit, 3, 32, 12},
  };
  for (const Case& c : cases) {
    TBitmap b(c.width, 3, c.format);
    EXPECT_EQ(b.BitsPerPixel(), c.bpp);
    EXPECT_EQ(b.Stride(), c.stride) << c.width;
    EXPECT_EQ(b.ImageSize(), c.stride * 3);
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), c.stride);
  }
  EXPECT_EQ(::BitsPerPixel(PF::pfDevice), 24);
  // pfDevice has no device here: it is stored as 24-bit.
  TBitmap d(2, 2, PF::pfDevice);
  EXPECT_EQ(d.PixelFormat(), PF::pf24bit);
}

TEST(BitmapTest, SizeCapsAreCheckedBeforeAllocation) {
  EXPECT_NO_THROW(CheckBitmapSize(16384, 16384, 32));
  EXPECT_NO_THROW(CheckBitmapSize(TBitmap::MaxPixels, 1, 8));
  EXPECT_NO_THROW(CheckBitmapSize(0, 0, 24));
  EXPECT_THROW(CheckBitmapSize(16385, 16384, 24), EOutOfResources);
  EXPECT_THROW(CheckBitmapSize(TBitmap::MaxPixels + 1, 1, 1), EOutOfResources);
  EXPECT_THROW(CheckBitmapSize(int64_t(1) << 40, int64_t(1) << 40, 24), EOutOfResources);  // no overflow
  EXPECT_THROW(CheckBitmapSize(-1, 5, 24), EInvalidGraphic);
  EXPECT_THROW(CheckBitmapSize(5, -1, 24), EInvalidGraphic);
  try {
    CheckBitmapSize(20000, 30000, 24);
    FAIL();
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Image too large: 20000 x 30000");
  }

  // Each of these would need gigabytes if it were allocated first.
  EXPECT_THROW(TBitmap(100000, 100000), EOutOfResources);
  TBitmap b(4, 3);
  EXPECT_THROW(b.SetSize(2000000, 2000000), EOutOfResources);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.ImageSize(), 3 * 12);

  b.SetSize(-5, 3);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.ImageSize(), 0);
}

TEST(BitmapTest, SetSizeKeepsTheTopLeftAndFillsWithTheBrush) {
  for (PF f : kAllFormats) {
    SCOPED_TRACE(::BitsPerPixel(f));
    // 11 pixels wide: the 1- and 4-bit rows end in a partly used byte.
    TBitmap b = Patterned(f, 11, 3);
    // A system colour is resolved; palette formats take the nearest entry.
    b.Canvas().Brush.Color = f == PF::pf1bit ? clWhite : clBtnFace;
    TBitmap fillRef(1, 1, f);
    fillRef.SetPixelColor(0, 0, ColorToRGB(b.Canvas().Brush.Color));
    const TColor fill = fillRef.GetPixelColor(0, 0);

    b.SetSize(14, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 14; ++x)
        ASSERT_EQ(b.GetPixelColor(x, y), x < 11 && y < 3 ? PatternColor(f, x, y) : fill) << x << "," << y;

    b.SetSize(5, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) ASSERT_EQ(b.GetPixelColor(x, y), PatternColor(f, x, y));
  }
}

TEST(BitmapTest, NewBitmapTakesTheDefaultBrushAndPalette) {
  TBitmap b(3, 2, PF::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.GetPixelColor(x, y), clWhite);
  EXPECT_EQ(TBitmap(1, 1, PF::pf1bit).Palette(), MonochromePalette());
  EXPECT_EQ(TBitmap(1, 1, PF::pf4bit).Palette(), SystemPalette16());
  EXPECT_EQ(TBitmap(1, 1, PF::pf8bit).Palette(), HalftonePalette());
  EXPECT_EQ(TBitmap(1, 1, PF::pf8bit).GetPixelIndex(0, 0), 215);  // white in the cube
}

TEST(BitmapTest, PixelAccessPerFormat) {
  // (format, colour written, colour read back, raw bytes at x = 1 of row 0)
  struct Case {
    PF format;
    TColor written, read;
    std::vector<uint8_t> raw;  // from the byte holding pixel 1
  } cases[] = {
      {PF::pf1bit, RGB(200, 200, 200), clWhite, {0x40}},  // pixel 1 = bit 6
      {PF::pf4bit, RGB(250, 0, 0), clRed, {0x09}},        // pixel 1 = low nibble
      {PF::pf8bit, RGB(0, 51, 102), RGB(0, 51, 102), {8}},
      {PF::pf15bit, RGB(0xFF, 0x84, 0x0C), RGB(0xFF, 0x84, 0x08), {0x01, 0x7E}},  // 11111 10000 00001
      {PF::pf16bit, RGB(0xFF, 0x84, 0x0C), RGB(0xFF, 0x86, 0x08), {0x21, 0xFC}},  // 11111 100001 00001
      {PF::pf24bit, RGB(1, 2, 3), RGB(1, 2, 3), {3, 2, 1}},
      {PF::pf32bit, RGB(1, 2, 3), RGB(1, 2, 3), {3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::BitsPerPixel(c.format));
    TBitmap b(3, 2, c.format);
    if (c.format <= PF::pf8bit) std::fill(b.Bits(), b.Bits() + b.ImageSize(), 0);
    b.SetPixelColor(1, 0, c.written);
    EXPECT_EQ(b.GetPixelColor(1, 0), c.read);
    const int bytesPerPixel = b.BitsPerPixel() / 8;
    const uint8_t* p = b.ScanLine(0) + (bytesPerPixel ? bytesPerPixel : 0);
    EXPECT_EQ(std::vector<uint8_t>(p, p + c.raw.size()), c.raw);
    // Outside the bitmap: black, writes ignored.
    b.SetPixelColor(3, 0, clRed);
    b.SetPixelColor(-1, 0, clRed);
    EXPECT_EQ(b.GetPixelColor(3, 0), clBlack);
    EXPECT_EQ(b.GetPixelColor(0, -1), clBlack);
  }
}

TEST(BitmapTest, PixelIndices) {
  for (PF f : {PF::pf1bit, PF::pf4bit, PF::pf8bit}) {
    TBitmap b(10, 2, f);
    const int max = (1 << b.BitsPerPixel()) - 1;
    for (int x = 0; x < 10; ++x) b.SetPixelIndex(x, 1, x % (max + 1));
    for (int x = 0; x < 10; ++x) EXPECT_EQ(b.GetPixelIndex(x, 1), x % (max + 1));
    b.SetPixelIndex(0, 1, max + 1);  // not addressable: ignored
    b.SetPixelIndex(0, 1, -1);
    EXPECT_EQ(b.GetPixelIndex(0, 1), 0);
    EXPECT_EQ(b.GetPixelIndex(0, 5), 0);
  }
  TBitmap rgb(2, 2);
  rgb.SetPixelIndex(0, 0, 1);
  EXPECT_EQ(rgb.GetPixelIndex(0, 0), 0);
  EXPECT_EQ(rgb.GetPixelColor(0, 0), clWhite);

  // An index past a short palette reads as black.
  TBitmap shortPal(2, 1, PF::pf8bit);
  shortPal.SetPalette(TPalette({RGBQuad(10, 20, 30)}));
  shortPal.SetPixelIndex(0, 0, 0);
  shortPal.SetPixelIndex(1, 0, 7);
  EXPECT_EQ(shortPal.GetPixelColor(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(shortPal.GetPixelColor(1, 0), clBlack);
}

TEST(BitmapTest, ThirtyTwoBitWritesKeepAlpha) {
  TBitmap b(1, 1, PF::pf32bit);
  b.ScanLine(0)[3] = 0x7F;
  b.SetPixelColor(0, 0, clRed);
  EXPECT_EQ(b.ScanLine(0)[3], 0x7F);
  EXPECT_EQ(b.ScanLine(0)[2], 0xFF);
}

TEST(BitmapTest, ScanLineOutOfRangeRaises) {
  TBitmap b(2, 2);
  for (int y : {-1, 2, 1000}) {
    try {
      b.ScanLine(y);
      FAIL() << y;
    } catch (const EInvalidGraphicOperation& e) {
      EXPECT_STREQ(e.what(), "Scan line index out of range");
    }
  }
  const TBitmap& cb = b;
  EXPECT_THROW(cb.ScanLine(2), EInvalidGraphicOperation);
  EXPECT_THROW(TBitmap().ScanLine(0), EInvalidGraphicOperation);
}

TEST(BitmapTest, ConversionsUpAreExactAndComeBack) {
  // Every format up to 24 and 32 bits and back gives the same raw pixels.
  for (PF f : kAllFormats) {
    for (PF up : {PF::pf24bit, PF::pf32bit}) {
      if (f == up) continue;
      SCOPED_TRACE(testing::Message() << ::BitsPerPixel(f) << " via " << ::BitsPerPixel(up));
      const TBitmap original = Patterned(f, 13, 4);
      TBitmap b = original;
      b.SetPixelFormat(up);
      EXPECT_EQ(b.PixelFormat(), up);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 13; ++x) ASSERT_EQ(b.GetPixelColor(x, y), PatternColor(f, x, y));
      b.SetPixelFormat(f);
      EXPECT_EQ(b.Palette(), original.Palette());
      for (int y = 0; y < 4; ++y)
        ASSERT_EQ(0, std::memcmp(b.ScanLine(y), original.ScanLine(y), (13 * b.BitsPerPixel() + 7) / 8)) << y;
    }
  }
  // Between palette formats the indices carry over while the palette fits.
  TBitmap mono = Patterned(PF::pf1bit, 9, 2);
  mono.SetPixelFormat(PF::pf8bit);
  EXPECT_EQ(mono.Palette(), MonochromePalette());
  EXPECT_EQ(mono.GetPixelIndex(1, 0), 1);
}

TEST(BitmapTest, ConversionsDown) {
  TBitmap b(3, 1, PF::pf32bit);
  b.ScanLine(0)[0] = 0x0F;  // B
  b.ScanLine(0)[1] = 0x86;  // G
  b.ScanLine(0)[2] = 0xF7;  // R
  b.ScanLine(0)[3] = 0x80;  // A
  b.SetPixelColor(1, 0, RGB(250, 250, 250));
  b.SetPixelColor(2, 0, RGB(100, 0, 0));

  TBitmap c = b;
  c.SetPixelFormat(PF::pf24bit);  // drops alpha
  EXPECT_EQ(c.GetPixelColor(0, 0), RGB(0xF7, 0x86, 0x0F));
  c.SetPixelFormat(PF::pf32bit);  // alpha 0
  EXPECT_EQ(c.ScanLine(0)[3], 0);

  TBitmap w15 = b, w16 = b;
  w15.SetPixelFormat(PF::pf15bit);  // the low bits dropped
  w16.SetPixelFormat(PF::pf16bit);
  EXPECT_EQ(w15.ScanLine(0)[0] | (w15.ScanLine(0)[1] << 8), (0xF7 >> 3) << 10 | (0x86 >> 3) << 5 | 0x0F >> 3);
  EXPECT_EQ(w16.ScanLine(0)[0] | (w16.ScanLine(0)[1] << 8), (0xF7 >> 3) << 11 | (0x86 >> 2) << 5 | 0x0F >> 3);

  // Down to palettes: the nearest entry of the default palette ...
  TBitmap p4 = b;
  p4.SetPixelFormat(PF::pf4bit);
  EXPECT_EQ(p4.Palette(), SystemPalette16());
  EXPECT_EQ(p4.GetPixelColor(1, 0), clWhite);
  EXPECT_EQ(p4.GetPixelColor(2, 0), clMaroon);
  // ... or of the bitmap's own palette when it has one that fits.
  TBitmap own = b;
  own.SetPalette(TPalette({RGBQuad(90, 0, 0), RGBQuad(255, 128, 0), RGBQuad(240, 240, 240)}));
  own.SetPixelFormat(PF::pf8bit);
  EXPECT_EQ(own.Palette().Count(), 3);
  EXPECT_EQ(own.GetPixelIndex(0, 0), 1);
  EXPECT_EQ(own.GetPixelIndex(1, 0), 2);
  EXPECT_EQ(own.GetPixelIndex(2, 0), 0);
  // A 256-entry palette does not fit 4 bits: the default one is used.
  TBitmap halftone = Patterned(PF::pf8bit, 4, 1);
  halftone.SetPixelFormat(PF::pf4bit);
  EXPECT_EQ(halftone.Palette(), SystemPalette16());
}

TEST(BitmapTest, AssignCopyAndMove) {
  TBitmap src = Patterned(PF::pf4bit, 7, 3);
  src.SetTransparent(true);
  src.SetTransparentColor(clRed);
  src.XPelsPerMeter = 3780;
  src.YPelsPerMeter = 2835;

  TBitmap dst(1, 1, PF::pf32bit);
  dst.Assign(src);
  auto same = [&](const TBitmap& b) {
    EXPECT_EQ(b.Width(), 7);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.PixelFormat(), PF::pf4bit);
    EXPECT_EQ(b.Palette(), src.Palette());
    EXPECT_TRUE(b.Transparent());
    EXPECT_EQ(b.TransparentColor(), clRed);
    EXPECT_EQ(b.XPelsPerMeter, 3780);
    EXPECT_EQ(b.YPelsPerMeter, 2835);
    EXPECT_EQ(0, std::memcmp(b.Bits(), src.Bits(), static_cast<size_t>(src.ImageSize())));
  };
  same(dst);
  dst.SetPixelColor(0, 0, clWhite);  // a deep copy
  EXPECT_NE(src.GetPixelColor(0, 0), clWhite);

  TBitmap copy(src);
  same(copy);
  TBitmap moved(std::move(copy));
  same(moved);
  EXPECT_TRUE(copy.Empty());  // NOLINT(bugprone-use-after-move): defined as empty
  TBitmap target;
  target = std::move(moved);
  same(target);
  // The canvas of a moved-to bitmap draws on that bitmap.
  EXPECT_EQ(&target.Canvas().Bitmap(), &target);

  target.Clear();
  EXPECT_TRUE(target.Empty());
  EXPECT_EQ(target.ImageSize(), 0);
  EXPECT_EQ(target.PixelFormat(), PF::pf4bit);
}

// Buffers past the huge-page size come from their own allocator road: a
// copy and an assignment there keep every byte, row padding included.
TEST(BitmapTest, LargeCopiesKeepEveryByte) {
  TBitmap src(1501, 1001, PF::pf24bit);  // 4503 bytes a row: one byte of padding
  ASSERT_GE(src.ImageSize(), int64_t(4) << 20);
  uint32_t v = 12345;
  uint8_t* bits = src.Bits();
  for (int64_t i = 0; i < src.ImageSize(); ++i) bits[i] = uint8_t((v = v * 1103515245u + 12345u) >> 24);
  const TBitmap copy(src);
  TBitmap assigned(3, 3, PF::pf8bit);
  assigned.Assign(src);
  // Assigned over a buffer of the same byte count (kept): once of the same
  // shape, once 32-bit of another width, whose shape must follow the source.
  TBitmap same(1501, 1001, PF::pf24bit);
  same.Assign(src);
  TBitmap other(1126, 1001, PF::pf32bit);  // 4504 bytes a row, as the source
  ASSERT_EQ(other.ImageSize(), src.ImageSize());
  other.Assign(src);
  EXPECT_EQ(other.PixelFormat(), PF::pf24bit);
  const TBitmap* copies[] = {&copy, &assigned, &same, &other};
  for (const TBitmap* b : copies) {
    ASSERT_EQ(b->ImageSize(), src.ImageSize());
    EXPECT_EQ(b->Width(), 1501);
    EXPECT_EQ(b->Stride(), src.Stride());
    EXPECT_EQ(0, std::memcmp(b->Bits(), src.Bits(), static_cast<size_t>(src.ImageSize())));
    EXPECT_NE(b->Bits(), src.Bits());
  }
}

TEST(BitmapTest, TransparentColorAutoIsTheBottomLeftPixel) {
  TBitmap b(3, 2);
  b.SetPixelColor(0, 1, clLime);
  EXPECT_TRUE(b.TransparentColorIsAuto());
  EXPECT_EQ(b.TransparentColor(), clLime);
  b.SetPixelColor(0, 1, clNavy);
  EXPECT_EQ(b.TransparentColor(), clNavy);  // follows the pixel
  b.SetTransparentColor(clBtnFace);          // fixed, resolved
  EXPECT_FALSE(b.TransparentColorIsAuto());
  EXPECT_EQ(b.TransparentColor(), ColorToRGB(clBtnFace));
  b.SetTransparentColor(clDefault);
  EXPECT_EQ(b.TransparentColor(), clNavy);
  EXPECT_FALSE(b.Transparent());  // the key colour alone does not switch transparency on
}

TEST(BitmapTest, OnChangeFiresForEveryChangeThroughTheBitmap) {
  TBitmap b(2, 2);
  int calls = 0;
  b.OnChange = [&](TBitmap& sender) {
    EXPECT_EQ(&sender, &b);
    ++calls;
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    int expected;
  } steps[] = {
      {"same size", [&] { b.SetSize(2, 2); }, 0},
      {"size", [&] { b.SetSize(3, 2); }, 1},
      {"format", [&] { b.SetPixelFormat(PF::pf8bit); }, 1},
      {"same format", [&] { b.SetPixelFormat(PF::pf8bit); }, 0},
      {"palette", [&] { b.SetPalette(GrayPalette256()); }, 1},
      {"pixel", [&] { b.SetPixelColor(0, 0, clRed); }, 1},
      {"index", [&] { b.SetPixelIndex(0, 0, 3); }, 1},
      {"transparent", [&] { b.SetTransparent(true); }, 1},
      {"assign", [&] { b.Assign(TBitmap(1, 1)); }, 1},
      {"clear", [&] { b.Clear(); }, 1},
  };
  for (const Step& s : steps) {
    calls = 0;
    s.run();
    EXPECT_EQ(calls, s.expected) << s.what;
  }
}

}  // namespace
