/*
 * Checks colour counting, the mapping between counts and pixel formats, the reduction to fewer
 * colours, and palette entry access. Most pictures come from DistinctColors, whose colour count is
 * known in advance, so a counter can be checked against it and a reduction can be set just at or
 * just past its threshold. Random pictures are also written as PPM files and counted by external
 * programs, and those tests are skipped where the program is not installed. The reduction tests
 * run against a TFakeImageFormats, which records each quantizer and palette request, so they check
 * what is asked for and what becomes of the bitmap rather than the quality of a result.
 */
#include "pixel/ColorCount.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "pixel/FakeImageFormats.h"
#include "pixel/PpmIo.h"

namespace {

// A 24-bit bitmap whose pixel k has colour number k mod Distinct; the
// numbers are spread over the whole cube (an odd multiplier is a bijection
// modulo 2^24).
TBitmap DistinctColors(int Distinct, int W = 40, int H = 30) {
  // Distinct must lie between 1 and W * H for the picture to hold exactly that many colours. Zero
  // would divide by zero, and the default 40 x 30 has 1200 pixels, the highest number asked for
  // below.
  TBitmap b(W, H, TPixelFormat::pf24bit);
  int k = 0;
  for (int y = 0; y < H; ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < W; ++x, ++k) {
      const uint32_t v = (uint32_t(k % Distinct) * 2654435761u) & 0xFFFFFF;
      p[3 * x] = uint8_t(v);
      p[3 * x + 1] = uint8_t(v >> 8);
      p[3 * x + 2] = uint8_t(v >> 16);
    }
  }
  return b;
}

// Writes three bytes per pixel in blue, green, red order, so it fits 24-bit bitmaps only.
void Fill(TBitmap& b, uint8_t B, uint8_t G, uint8_t R) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = B, p[1] = G, p[2] = R;
    }
}

TEST(ColorCount, FormatsAndCounts) {
  EXPECT_EQ(PixelFormatColorCount(TPixelFormat::pf1bit), 2);
  EXPECT_EQ(PixelFormatColorCount(TPixelFormat::pf4bit), 16);
  EXPECT_EQ(PixelFormatColorCount(TPixelFormat::pf8bit), 256);
  for (TPixelFormat f : {TPixelFormat::pfDevice, TPixelFormat::pf15bit, TPixelFormat::pf16bit,
                         TPixelFormat::pf24bit, TPixelFormat::pf32bit})
    EXPECT_EQ(PixelFormatColorCount(f), 16777216);

  // Each format is tried at its largest count and one past it: 16 still fits pf4bit, 17 needs
  // pf8bit. Zero and negative counts fall to pf24bit, which matters because the counters return 0
  // for a bitmap they do not handle.
  const struct {
    int Count;
    TPixelFormat Format;
  } cases[] = {{-5, TPixelFormat::pf24bit}, {0, TPixelFormat::pf24bit}, {1, TPixelFormat::pf1bit},
               {2, TPixelFormat::pf1bit},   {3, TPixelFormat::pf4bit},  {16, TPixelFormat::pf4bit},
               {17, TPixelFormat::pf8bit},  {256, TPixelFormat::pf8bit}, {257, TPixelFormat::pf24bit}};
  for (const auto& c : cases) EXPECT_EQ(PixelFormatForColorCount(c.Count), c.Format) << c.Count;
}

TEST(CountColors24, CountsDistinctValuesOnly) {
  EXPECT_EQ(CountColors24(TBitmap()), 0);
  // The pixel is never set: whatever it holds, one pixel is one colour.
  EXPECT_EQ(CountColors24(TBitmap(1, 1, TPixelFormat::pf24bit)), 1);
  EXPECT_EQ(CountColors24(TBitmap(5, 5, TPixelFormat::pf8bit)), 0);
  EXPECT_EQ(CountColors24(TBitmap(5, 5, TPixelFormat::pf32bit)), 0);

  // The corners of the cube, each twice, in a one-pixel-wide bitmap whose
  // row padding must not count.
  TBitmap column(1, 16, TPixelFormat::pf24bit);
  // Three bits of y % 8 switch the three channels, so rows 0 to 7 give eight corners and rows 8 to
  // 15 repeat them. A row has 3 colour bytes and is padded to 4; the padding differs in each row
  // (0, 17, ... 255), so a counter that read it would find more than 8.
  for (int y = 0; y < 16; ++y) {
    uint8_t* p = column.ScanLine(y);
    const int c = y % 8;
    p[0] = (c & 1) ? 255 : 0, p[1] = (c & 2) ? 255 : 0, p[2] = (c & 4) ? 255 : 0;
    p[3] = uint8_t(y * 17);  // padding byte
  }
  EXPECT_EQ(CountColors24(column), 8);

  for (int n : {2, 255, 256, 1200}) EXPECT_EQ(CountColors24(DistinctColors(n)), n) << n;
}

TEST(CountColors24, EveryValueOfTheCube) {
  TBitmap b(4096, 4096, TPixelFormat::pf24bit);
  for (int y = 0; y < 4096; ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < 4096; ++x) {
      // The row supplies the upper 12 bits and the column the lower 12, so each of the 4096 * 4096
      // = 2^24 pixels has its own value; row 1, column 2 gives 4098.
      const uint32_t v = uint32_t(y) << 12 | uint32_t(x);
      p[3 * x] = uint8_t(v), p[3 * x + 1] = uint8_t(v >> 8), p[3 * x + 2] = uint8_t(v >> 16);
    }
  }
  EXPECT_EQ(CountColors24(b), 16777216);
  // Counting the same bitmap again after a full cube also shows that nothing of the previous count
  // is carried over.
  Fill(b, 255, 255, 255);
  EXPECT_EQ(CountColors24(b), 1);
}

// The bounded count gives the full count up to the limit and the limit plus
// one past it, so the pixel-format class of an opened picture is the same
// as from the full count; 32-bit pictures count their colour bytes only.
TEST(CountColorsUpTo, AgreesWithTheFullCountAndItsFormatClass) {
  for (int n : {1, 2, 3, 16, 17, 255, 256, 257, 1200}) {
    // With 1200 colours and limit 256 the result is 257; limit 0 gives 1 for any of these
    // pictures, and limit 2000 is above every n, so there the full count must come back.
    for (int limit : {0, 2, 16, 256, 2000}) {
      const TBitmap b = DistinctColors(n);
      const int full = CountColors24(b), bounded = CountColorsUpTo(b, limit);
      EXPECT_EQ(bounded, full <= limit ? full : limit + 1) << n << " " << limit;
      // Only 256 keeps the format class, since every count above it maps to pf24bit. With limit
      // 16, 1200 colours would come back as 17 and be classed as pf8bit.
      if (limit == 256) {
        EXPECT_EQ(PixelFormatForColorCount(bounded), PixelFormatForColorCount(full)) << n;
      }
    }
  }
  // The last row alone brings the 257th colour: every row is read.
  TBitmap late = DistinctColors(256, 40, 30);
  // The last pixel is number 1199 and held colour 1199 % 256 = 175, which also occurs in earlier
  // rows. Overwriting it therefore removes no colour, and the total becomes 256 + 1.
  uint8_t* last = late.ScanLine(29) + 3 * 39;
  last[0] = 1, last[1] = 2, last[2] = 3;
  EXPECT_EQ(CountColors24(late), 257);
  EXPECT_EQ(CountColorsUpTo(late, 256), 257);

  // 32-bit: the same colours under varied alpha count as in 24 bits.
  for (int n : {2, 17, 300}) {
    const TBitmap b24 = DistinctColors(n);
    TBitmap b32(b24.Width(), b24.Height(), TPixelFormat::pf32bit);
    for (int y = 0; y < b24.Height(); ++y)
      for (int x = 0; x < b24.Width(); ++x) {
        std::memcpy(b32.ScanLine(y) + 4 * x, b24.ScanLine(y) + 3 * x, 3);
        // Equal colours get different alpha values here, so comparing all four bytes would count
        // more than n.
        b32.ScanLine(y)[4 * x + 3] = uint8_t(x * 7 + y);
      }
    EXPECT_EQ(CountColorsUpTo(b32, 1000), n) << n;
    // The conversion works on a copy, because b32 must still be 32-bit for the comparison. For n =
    // 300 both sides stop at 257.
    TBitmap converted = b32;
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(CountColorsUpTo(b32, 256), CountColorsUpTo(converted, 256)) << n;
  }
  EXPECT_EQ(CountColorsUpTo(TBitmap(5, 5, TPixelFormat::pf8bit), 256), 0);
  EXPECT_EQ(CountColorsUpTo(TBitmap(), 256), 0);
}

// ---------------------------------------------------------------- cross-checks

bool RunQuiet(const std::string& cmd) {
  // True only if the command ran and exited with 0; a shell that cannot be started or a missing
  // program gives false.
  return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Capture(const std::string& cmd) {
  std::string out;
  // Reads until fread returns 0. A failed popen gives an empty string and the exit status is
  // dropped, so a failing tool shows up as a mismatch with the expected text.
  if (FILE* f = popen((cmd + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
    pclose(f);
  }
  return out;
}

// Random fixtures written as PPM files: their quoted names and our counts,
// one per line. Each test has files of its own (Tool in the names): the
// tests run in parallel, and one rewriting a file the other's tool is
// reading made that tool read half a file.
struct TCountFixtures {
  // Each name is preceded by a space and put in single quotes, so the string can be appended
  // directly to a command line.
  std::string Files;
  // In the same order as Files, each count ending in a newline, to match the tools' output as it
  // stands.
  std::string Expected;
};

TCountFixtures WriteCountFixtures(const std::string& Tool) {
  // The fixed seed gives every tool the same pixels on every run.
  std::mt19937 rng(20240611);
  struct TFixture {
    const char* Name;
    int W, H;
    int Palette;  // 0: every byte random
  } fixtures[] = {{"random", 257, 193, 0}, {"repeats", 300, 200, 1000}, {"column", 1, 777, 50}};
  const std::filesystem::path dir = BRW_TEST_OUTPUT_DIR;
  TCountFixtures out;
  for (const TFixture& f : fixtures) {
    std::vector<uint32_t> colours(static_cast<size_t>(f.Palette));
    for (uint32_t& c : colours) c = rng() & 0xFFFFFF;
    TBitmap b(f.W, f.H, TPixelFormat::pf24bit);
    for (int y = 0; y < f.H; ++y)
      for (int x = 0; x < f.W; ++x) {
        // Palette 0 leaves colours empty, so the test of f.Palette also keeps the modulo from
        // dividing by zero.
        const uint32_t v = f.Palette ? colours[rng() % colours.size()] : rng() & 0xFFFFFF;
        uint8_t* p = b.ScanLine(y) + 3 * x;
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
      }
    const std::filesystem::path file = dir / ("count-" + Tool + "-" + f.Name + ".ppm");
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(WritePpm(file, b));
    out.Files += " '" + file.string() + "'";
    // Counted from the bitmap, not taken from Palette: random palette entries may coincide or
    // never be drawn.
    out.Expected += std::to_string(CountColors24(b)) + "\n";
  }
  return out;
}

TEST(CountColors24, AgreesWithImageMagick) {
  if (!RunQuiet("test -x /usr/bin/identify")) GTEST_SKIP() << "ImageMagick (/usr/bin/identify) is not installed";
  const TCountFixtures f = WriteCountFixtures("imagemagick");
  // %k prints the number of unique colours. The doubled backslash leaves the \n for identify to
  // expand, giving one count per line.
  EXPECT_EQ(Capture("/usr/bin/identify -format '%k\\n'" + f.Files), f.Expected);
}

// The script needs a real line break after the import, because Python does not accept a for
// statement after a semicolon. getcolors returns None when a picture exceeds its limit; 1 << 24 is
// the size of the whole cube, so that cannot happen.
TEST(CountColors24, AgreesWithPillow) {
  if (!RunQuiet("/usr/bin/python3 -c 'import PIL'"))
    GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed (python3-pil)";
  const TCountFixtures f = WriteCountFixtures("pillow");
  // getcolors takes seconds per image, hence few fixtures and one run.
  EXPECT_EQ(Capture("/usr/bin/python3 -c 'import sys; from PIL import Image\n"
                    "for n in sys.argv[1:]: print(len(Image.open(n).getcolors(1 << 24)))'" +
                    f.Files),
            f.Expected);
}

// ---------------------------------------------------------------- reduction

// What the quantizer is asked to do, or nothing.
struct TModeCase {
  const char* Name;
  int Colors;
  int Distinct;  // distinct colours of the bitmap
  uint8_t Flags;
  int Mode;  // -1: the quantizer is not called
  int Bits;
  // The palette expected to reach the quantizer; rows that leave it out expect none.
  enum { NoPalette, Caller, Optimized, OptimizedWithSystem } Palette = NoPalette;
};

TEST(ReduceColorCount24, ChoosesTheMode) {
  using namespace ReduceFlags;
  // Without flags, the picture is reduced only if it has more colours than the request rounded up
  // to its bit depth allows: 200 asks for 8 bits, so 257 colours are reduced, while 200 colours
  // under a request for 129 are left alone. Requests of 1 or 2 go to mode 4 whatever the flags and
  // the count. The flag rows with a single distinct colour show that a palette flag calls the
  // quantizer without regard to the count, and rows with several flags fix their precedence.
  // KeepTwoFree lowers the threshold from 256 to 254.
  const TModeCase cases[] = {
      {"256 of 200, no flags", 256, 200, 0, -1, 0},
      {"256 of 256", 256, 256, 0, -1, 0},
      {"256 of 300", 256, 300, 0, 7, 8},
      {"200 of 257", 200, 257, 0, 7, 8},
      {"129 of 200", 129, 200, 0, -1, 0},
      {"64 of exactly 64", 64, 64, 0, -1, 0},
      {"64 of 65", 64, 65, 0, 7, 6},
      {"128 of 129", 128, 129, 0, 7, 7},
      {"10 of 11 asks for 16", 10, 11, 0, 7, 4},
      {"10 of 10", 10, 10, 0, -1, 0},
      {"3 of 4", 3, 4, 0, 7, 3},
      {"8 of 9", 8, 9, Dither, 7, 3},
      {"2 with every flag", 2, 1, 0x7F, 4, 1},
      {"1 colour", 1, 1, 0, 4, 1},
      {"caller palette", 256, 1, CallerPalette | SystemColors, 9, 8, TModeCase::Caller},
      {"system 20 before greys", 256, 1, SystemColors | Grey, 1, 8},
      {"greys before web", 256, 1, Grey | WebSafe | Halftone, 3, 8},
      {"web before halftone", 256, 1, WebSafe | Halftone, 6, 8},
      {"halftone", 16, 1, Halftone | Dither, 2, 4},
      {"halftone, two free", 256, 3, Halftone | KeepTwoFree, 9, 8, TModeCase::OptimizedWithSystem},
      {"two free, 255 colours", 256, 255, KeepTwoFree, 9, 8, TModeCase::Optimized},
      {"two free, 254 colours", 256, 254, KeepTwoFree, -1, 0},
      {"two free ignored at 128 and below", 100, 101, KeepTwoFree, 7, 7},
  };
  // Passed in every case, so rows without CallerPalette also prove that the palette is then
  // ignored.
  const TPalette caller({RGBQuad(1, 2, 3), RGBQuad(4, 5, 6)});
  for (const TModeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new fake for each case starts with empty records. It is not passed to ReduceColorCount24,
    // so it has to exist before the call.
    TFakeImageFormats fake;
    TBitmap b = DistinctColors(c.Distinct);
    ReduceColorCount24(&b, c.Colors, c.Flags, &caller);
    if (c.Mode < 0) {
      EXPECT_TRUE(fake.Quantizations.empty());
      EXPECT_TRUE(fake.Optimizations.empty());
      EXPECT_EQ(CountColors24(b), c.Distinct);
      continue;
    }
    // Must be fatal, as the next line takes element 0.
    ASSERT_EQ(fake.Quantizations.size(), 1u);
    const auto& q = fake.Quantizations[0];
    EXPECT_EQ(q.Mode, c.Mode);
    EXPECT_EQ(q.Bits, c.Bits);
    EXPECT_EQ(q.Dither, (c.Flags & Dither) ? 1 : 0);
    switch (c.Palette) {
      case TModeCase::NoPalette:
        EXPECT_FALSE(q.Palette.has_value());
        EXPECT_TRUE(fake.Optimizations.empty());
        break;
      case TModeCase::Caller:
        ASSERT_TRUE(q.Palette.has_value());
        EXPECT_EQ(*q.Palette, caller);
        break;
      case TModeCase::Optimized:
      case TModeCase::OptimizedWithSystem: {
        ASSERT_EQ(fake.Optimizations.size(), 1u);
        EXPECT_EQ(fake.Optimizations[0].Colors, 254);
        EXPECT_EQ(fake.Optimizations[0].ColorBits, 8);
        EXPECT_EQ(fake.Optimizations[0].IncludeSystemColors,
                  c.Palette == TModeCase::OptimizedWithSystem);
        ASSERT_TRUE(q.Palette.has_value());
        ASSERT_EQ(q.Palette->Count(), 256);
        for (int i = 0; i < 254; ++i) EXPECT_EQ((*q.Palette)[i], TFakeImageFormats::OptimizedEntry(i)) << i;
        // Only 254 colours are optimized but the palette has 256 entries; the last two repeat
        // entry 0 and so bring in no further colour.
        EXPECT_EQ((*q.Palette)[254], (*q.Palette)[0]);
        EXPECT_EQ((*q.Palette)[255], (*q.Palette)[0]);
        break;
      }
    }
    // The quantizer's picture replaces the colours.
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(b.GetPixelColor(7, 5), fake.ResultColor);
  }
}

// Covers a null bitmap, counts just outside 1 to 256, and an empty bitmap. The 300 colours exceed
// every valid limit, so a call that was let through would leave a record.
TEST(ReduceColorCount24, RefusedArgumentsChangeNothing) {
  TFakeImageFormats fake;
  TBitmap b = DistinctColors(300);
  ReduceColorCount24(nullptr, 16, 0, nullptr);
  ReduceColorCount24(&b, 0, 0, nullptr);
  ReduceColorCount24(&b, 257, 0, nullptr);
  TBitmap empty;
  ReduceColorCount24(&empty, 16, 0, nullptr);
  EXPECT_TRUE(fake.Quantizations.empty());
  EXPECT_EQ(CountColors24(b), 300);

  // Without installed services nothing happens either.
  TImageFormatServices* saved = SetImageFormatServices(nullptr);
  ReduceColorCount24(&b, 16, 0, nullptr);
  // Restored before the fake goes out of scope, so that the replaced services pointer is back in
  // place for whatever runs next.
  SetImageFormatServices(saved);
  EXPECT_EQ(CountColors24(b), 300);
}

TEST(ReduceColorCount24, KeepsThePictureWhenTheQuantizerGivesNone) {
  // The caller's-palette flag without a palette: the quantizer answers an
  // empty bitmap, which must not wipe the user's picture.
  TFakeImageFormats fake;
  TBitmap b = DistinctColors(300);
  const TBitmap before = b;
  ReduceColorCount24(&b, 256, ReduceFlags::CallerPalette, nullptr);
  // Shows that the quantizer really was called, so the unchanged picture is not just the result of
  // an early return.
  ASSERT_EQ(fake.Quantizations.size(), 1u);
  ASSERT_EQ(b.Width(), before.Width());
  ASSERT_EQ(b.Height(), before.Height());
  // Compares the colour bytes of each row and leaves out the padding, which carries no picture
  // data.
  for (int y = 0; y < b.Height(); ++y)
    EXPECT_EQ(0, std::memcmp(b.ScanLine(y), before.ScanLine(y), size_t(b.Width()) * 3));
}

TEST(ReduceColorCount24, ChangesOnlyTheColours) {
  TFakeImageFormats fake;
  TBitmap b = DistinctColors(300);
  b.SetTransparent(true);
  b.SetTransparentColor(clRed);
  b.XPelsPerMeter = b.YPelsPerMeter = 11811;
  int changes = 0;
  // Attached after the properties are set, so only notifications from the reduction are counted.
  b.OnChange = [&changes](TBitmap&) { ++changes; };
  ReduceColorCount24(&b, 16, 0, nullptr);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
  // The quantizer's answer has a single colour, so 1 instead of 300 proves the pixels were
  // replaced while the settings checked below stayed.
  EXPECT_EQ(CountColors24(b), 1);
  EXPECT_TRUE(b.Transparent());
  EXPECT_EQ(b.TransparentColor(), clRed);
  EXPECT_EQ(b.XPelsPerMeter, 11811);
  EXPECT_GT(changes, 0);
}

TEST(PaletteEntries, ReadWriteAndResize) {
  TPalette p({RGBQuad(10, 20, 30), RGBQuad(40, 50, 60)});
  TPalette empty;
  EXPECT_EQ(PaletteEntryColor(&p, 1), RGB(40, 50, 60));
  // Both sides of the valid range 0 to 1; clNone stands for an entry that does not exist.
  for (int i : {-1, 2}) EXPECT_EQ(PaletteEntryColor(&p, i), clNone) << i;
  EXPECT_EQ(PaletteEntryColor(nullptr, 0), clNone);
  EXPECT_EQ(PaletteEntryColor(&empty, 0), clNone);

  EXPECT_TRUE(SetPaletteEntryColor(&p, 0, RGB(1, 2, 3)));
  EXPECT_EQ(p[0], RGBQuad(1, 2, 3));
  EXPECT_FALSE(SetPaletteEntryColor(&p, 2, clWhite));
  EXPECT_FALSE(SetPaletteEntryColor(&empty, 0, clWhite));
  EXPECT_FALSE(SetPaletteEntryColor(nullptr, 0, clWhite));

  EXPECT_FALSE(ResizePalette(nullptr, 4));
  EXPECT_FALSE(ResizePalette(&p, 257));
  EXPECT_FALSE(ResizePalette(&p, -1));
  // A refused size leaves the palette as it was.
  EXPECT_EQ(p.Count(), 2);
  ASSERT_TRUE(ResizePalette(&p, 4));
  EXPECT_EQ(p.Count(), 4);
  EXPECT_EQ(PaletteEntryColor(&p, 1), RGB(40, 50, 60));
  // Growing keeps the existing entries and fills the new ones with black.
  EXPECT_EQ(PaletteEntryColor(&p, 3), clBlack);
  ASSERT_TRUE(ResizePalette(&p, 1));
  // Shrinking drops the entries at the end, so index 1 is now out of range.
  EXPECT_EQ(PaletteEntryColor(&p, 1), clNone);
}

}  // namespace
