/*
 * Checks palette lookup, size limits and the contents of the fixed palettes. Small palettes built
 * in place exercise NearestIndex, the count cap and SetEntry, while the shared tables are compared
 * entry by entry with named colours or with a formula. The last test ties each pixel format to one
 * of those tables or to an empty palette.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

namespace {

TEST(PaletteTest, NearestIndexUsesSquaredDistanceAndLowestIndexOnTies) {
  const TPalette p({RGBQuad(0, 0, 0), RGBQuad(2, 0, 0), RGBQuad(2, 0, 0), RGBQuad(255, 255, 255)});
  struct Case {
    int r, g, b, expected;
  } cases[] = {
      {1, 0, 0, 0},        // equally far from 0 and 1: the lower wins
      {2, 0, 0, 1},        // exact duplicates: the first
      {128, 128, 128, 3},  // 3*128^2 to black against 3*127^2 to white
      {127, 127, 127, 1},  // nearer to (2,0,0) than to white
  };
  for (const Case& c : cases) EXPECT_EQ(p.NearestIndex(c.r, c.g, c.b), c.expected) << c.r;
  // With no entry to choose, the result is -1, so a caller must test for it before using the
  // result as an index.
  EXPECT_EQ(TPalette().NearestIndex(1, 2, 3), -1);
  // Colour values are resolved first: a system colour maps like its RGB.
  EXPECT_EQ(SystemPalette16().NearestIndex(clRed), 9);
  EXPECT_EQ(SystemPalette16().NearestIndex(clWindow), SystemPalette16().NearestIndex(ColorToRGB(clWindow)));
}

TEST(PaletteTest, CountIsCappedAt256) {
  // Of the 300 entries passed in, 256 are kept. SetCount clamps at both ends as well: -1 becomes 0
  // and 1000 becomes 256.
  TPalette p(std::vector<TRGBQuad>(300));
  EXPECT_EQ(p.Count(), 256);
  p.SetCount(-1);
  EXPECT_TRUE(p.Empty());
  p.SetCount(1000);
  EXPECT_EQ(p.Count(), 256);
  p.SetEntry(300, RGBQuad(1, 2, 3));  // outside: ignored
  p.SetEntry(5, RGBQuad(1, 2, 3));
  EXPECT_EQ(p[5], RGBQuad(1, 2, 3));
}

TEST(PaletteTest, FixedTables) {
  EXPECT_EQ(MonochromePalette().Count(), 2);
  EXPECT_EQ(SystemPalette16().Count(), 16);
  EXPECT_EQ(SystemPalette20().Count(), 20);
  EXPECT_EQ(HalftonePalette().Count(), 256);
  EXPECT_EQ(GrayPalette256().Count(), 256);

  const TColor vga[16] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clSilver,
                          clGray, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(QuadToColor(SystemPalette16()[i]), vga[i]) << i;

  // The 20 static colours: the dark eight, money green, sky blue, cream,
  // medium grey, the bright eight.
  const TPalette& p20 = SystemPalette20();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(p20[i], SystemPalette16()[i]) << i;
    // The bright eight sit four places higher than in the 16-colour table, because entries 8 to 11
    // hold the four extra colours.
    EXPECT_EQ(p20[12 + i], SystemPalette16()[8 + i]) << i;
  }
  EXPECT_EQ(QuadToColor(p20[8]), clMoneyGreen);
  EXPECT_EQ(QuadToColor(p20[9]), clSkyBlue);
  EXPECT_EQ(QuadToColor(p20[10]), clCream);
  EXPECT_EQ(QuadToColor(p20[11]), clMedGray);

  for (int i = 0; i < 256; ++i) EXPECT_EQ(GrayPalette256()[i], RGBQuad(i, i, i));
}

TEST(PaletteTest, HalftoneIsTheCubeThenFortyFurtherGreys) {
  const TPalette& h = HalftonePalette();
  EXPECT_EQ(h[0 * 36 + 0 * 6 + 0], RGBQuad(0, 0, 0));
  // The index is 36 * red + 6 * green + blue with steps 0 to 5, each worth 51. Here 36 + 12 + 3 =
  // 51, and the steps 1, 2, 3 give 51, 102, 153.
  EXPECT_EQ(h[1 * 36 + 2 * 6 + 3], RGBQuad(51, 102, 153));  // blue varies fastest
  EXPECT_EQ(h[215], RGBQuad(255, 255, 255));
  std::set<int> levels;
  // Starting from 0 with a strict comparison forces the first extra grey above black and the rest
  // to rise, so none can repeat.
  int last = 0;
  for (int i = 216; i < 256; ++i) {
    EXPECT_EQ(h[i].rgbRed, h[i].rgbGreen);
    EXPECT_EQ(h[i].rgbRed, h[i].rgbBlue);
    // The cube's own greys are the multiples of 51 from 0 to 255.
    EXPECT_NE(h[i].rgbRed % 51, 0) << "repeats a cube grey at " << i;
    EXPECT_GT(h[i].rgbRed, last);
    last = h[i].rgbRed;
    levels.insert(h[i].rgbRed);
  }
  EXPECT_EQ(levels.size(), 40u);
  // Every grey level is within 3 of some entry.
  for (int v = 0; v < 256; ++v) {
    const TRGBQuad& q = h[h.NearestIndex(v, v, v)];
    EXPECT_LE(std::abs(q.rgbRed - v), 3) << v;
  }
}

// Formats of up to 8 bits get as many entries as their pixels can address: 2, 16 or 256. The other
// formats listed here have no default palette.
TEST(PaletteTest, DefaultPaletteFollowsTheFormat) {
  EXPECT_EQ(DefaultPaletteFor(TPixelFormat::pf1bit), MonochromePalette());
  EXPECT_EQ(DefaultPaletteFor(TPixelFormat::pf4bit), SystemPalette16());
  EXPECT_EQ(DefaultPaletteFor(TPixelFormat::pf8bit), HalftonePalette());
  for (TPixelFormat f : {TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf24bit,
                         TPixelFormat::pf32bit, TPixelFormat::pfDevice})
    EXPECT_TRUE(DefaultPaletteFor(f).Empty());
}

}  // namespace
