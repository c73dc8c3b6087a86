/*
 * Checks the drawing helpers pixel by pixel on small bitmaps. Each test starts from a bitmap
 * filled with a marker colour, so a pixel that still has it was not drawn, which shows where a
 * routine stops. Repaint tests draw once in full and once under a clip, then compare the shared
 * rows: a pattern must be aligned with its rectangle and not with the clip. Degenerate sizes are
 * passed as well, and there returning at all is the result.
 */
#include "controls/CnvDraw.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "pixel/ColorUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"

namespace {

constexpr TColor kPaper = RGB(1, 2, 3);  // a colour no routine draws

TBitmap Paper(int w, int h) {
  TBitmap b(w, h);
  b.Canvas().Brush.Color = kPaper;
  b.Canvas().FillRect(Rect(0, 0, w, h));
  return b;
}

// Compares rows y0 up to but not including y1, over the width of a; b must be at least as wide and
// high.
bool SameRows(const TBitmap& a, const TBitmap& b, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixelColor(x, y) != b.GetPixelColor(x, y)) return false;
  return true;
}

}  // namespace

TEST(CnvDraw, GradientStopsShortOfTheSecondColour) {
  TBitmap b = Paper(4, 2);
  FillGradientRect(b.Canvas(), Rect(0, 0, 4, 2), clBlack, clWhite, true);
  // Column x gets 255 * x / 4 rounded down: 63.75 gives 63, 127.5 gives 127 and 191.25 gives 191.
  // White itself would be column 4, outside the rectangle.
  const int expected[] = {0, 63, 127, 191};
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(b.GetPixelColor(x, 0), RGB(expected[x], expected[x], expected[x])) << x;
    EXPECT_EQ(b.GetPixelColor(x, 1), b.GetPixelColor(x, 0));
  }
  // Rows, system colours resolved.
  FillGradientRect(b.Canvas(), Rect(0, 0, 4, 2), clWindow, clBlack, false);
  EXPECT_EQ(b.GetPixelColor(3, 0), RGB(255, 255, 255));
  // Going down from 255 over two rows, the second row lies 127.5 lower; the drop is cut to 127,
  // which leaves 128.
  EXPECT_EQ(b.GetPixelColor(3, 1), RGB(128, 128, 128));
}

TEST(CnvDraw, BandGradientRepaintsAlignedWithTheTop) {
  const TColor color = RGB(100, 150, 200);
  TBitmap whole = Paper(5, 20), part = Paper(5, 20);
  FillBandGradient(whole.Canvas(), color, Rect(0, 0, 5, 20), 7, 2);
  part.Canvas().SetClipRect(Rect(0, 10, 5, 20));
  FillBandGradient(part.Canvas(), color, Rect(0, 0, 5, 20), 7, 2);
  EXPECT_TRUE(SameRows(whole, part, 10, 20));
  // Row 9 is just above the clip and must stay untouched, even though the gradient's rectangle
  // covers it.
  EXPECT_EQ(part.GetPixelColor(0, 9), kPaper);
  // Row 5 is step (2 + 5) mod 7 = 0: the dark end.
  EXPECT_EQ(whole.GetPixelColor(0, 5), ColorToRGB(BlendColor(color, clBlack, 7)));
  FillBandGradient(whole.Canvas(), color, Rect(0, 0, 5, 20), 0, 0);  // no period, no crash
}

TEST(CnvDraw, GlassBands) {
  const TColor color = RGB(100, 100, 100);
  TBitmap b = Paper(2, 30);
  FillGlassBands(b.Canvas(), color, Rect(0, 0, 2, 30), 10);
  const TColor top = ColorToRGB(BlendColor(color, clWhite, 67));
  const TColor low = ColorToRGB(BlendColor(color, clBlack, 33));
  // Bands of 10 rows start at 0 and 10, and the lower half of each starts 5 rows further down.
  for (int band : {0, 10}) {
    EXPECT_EQ(b.GetPixelColor(0, band), top) << band;      // upper half starts light
    EXPECT_EQ(b.GetPixelColor(1, band + 5), low) << band;  // lower half starts dark
  }
  EXPECT_EQ(b.GetPixelColor(0, 20), kPaper);  // only two rows of bands

  // A repaint of the lower rows of a band matches; Offset moves the start.
  TBitmap whole = Paper(2, 12), part = Paper(2, 12);
  FillGlassBand(whole.Canvas(), color, Rect(0, 0, 2, 12), 12, 0);
  part.Canvas().SetClipRect(Rect(0, 7, 2, 12));
  FillGlassBand(part.Canvas(), color, Rect(0, 0, 2, 12), 12, 0);
  EXPECT_TRUE(SameRows(whole, part, 7, 12));
  TBitmap offset = Paper(2, 12);
  FillGlassBand(offset.Canvas(), color, Rect(0, 0, 2, 12), 12, 2);
  // With an offset of 2, row y shows band row y + 2. The 12-row band therefore ends after row 9,
  // and row 10 keeps the paper.
  EXPECT_EQ(offset.GetPixelColor(0, 4), whole.GetPixelColor(0, 6));  // two rows earlier
  EXPECT_EQ(offset.GetPixelColor(0, 10), kPaper);                    // past the band
  FillGlassBand(offset.Canvas(), color, Rect(0, 0, 2, 12), 0, 0);    // no height, no crash
  FillGlassBand(offset.Canvas(), color, Rect(0, 0, 2, 12), 1, -3);
}

TEST(CnvDraw, GripDots) {
  const TColor color = RGB(200, 200, 200);
  TBitmap b = Paper(5, 14);
  DrawGripDots(b.Canvas(), color, 1, 2, 10);
  const TColor l = BlendColor(color, clWhite, 69), d1 = BlendColor(color, clBlack, 12),
               d2 = BlendColor(color, clBlack, 37);
  // Dots at rows 2 and 6 only: the next one would reach row 12.
  for (int top : {2, 6}) {
    // Indexed by row, then column. The two kPaper corners are pixels the dot leaves alone, so the
    // background shows through there.
    const TColor expected[3][3] = {{d1, d2, kPaper}, {d2, d1, l}, {kPaper, l, l}};
    for (int dy = 0; dy < 3; ++dy)
      for (int dx = 0; dx < 3; ++dx)
        EXPECT_EQ(b.GetPixelColor(1 + dx, top + dy), expected[dy][dx]) << top << ":" << dx << dy;
  }
  for (int y = 10; y < 14; ++y) EXPECT_EQ(b.GetPixelColor(1, y), kPaper);

  TBitmap clipped = Paper(10, 10);
  clipped.Canvas().SetClipRect(Rect(5, 0, 10, 10));
  // The strip starts at column 0 and its dots are 3 wide, so it ends before the clip begins at
  // column 5.
  DrawGripDots(clipped.Canvas(), color, 0, 0, 10);  // strip outside the clip
  EXPECT_TRUE(SameRows(clipped, Paper(10, 10), 0, 10));
}

TEST(CnvDraw, SeparatorLines) {
  const TColor blue = RGB(0, 0, 200);
  TBitmap b = Paper(6, 4);
  DrawSeparatorLine(b.Canvas(), blue, 1, 4);
  EXPECT_EQ(b.GetPixelColor(3, 1), blue);
  EXPECT_EQ(b.GetPixelColor(4, 1), kPaper);  // Width excluded
  EXPECT_EQ(b.GetPixelColor(0, 2), kPaper);

  // Both ways to the two-line separator are tried: themes on with no colour given, and themes off
  // with blue, which is then not used.
  for (const bool themed : {true, false}) {
    ThemedSeparators = themed;
    TBitmap two = Paper(6, 4);
    DrawSeparatorLine(two.Canvas(), themed ? clNone : blue, 1, 6);
    EXPECT_EQ(two.GetPixelColor(5, 1), ColorToRGB(clBtnShadow));
    EXPECT_EQ(two.GetPixelColor(5, 2), ColorToRGB(clBtnHighlight));
  }
  // The setting is global, so it is put back to true for the tests that follow.
  ThemedSeparators = true;
}

TEST(CnvDraw, TileBitmapCutsTheLastRowAndColumn) {
  TBitmap tile(3, 2);
  // Each of the six tile pixels gets its own colour, so a shifted or swapped tile cannot pass by
  // chance.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) tile.SetPixelColor(x, y, RGB(10 * x, 100 * y, 7));
  TBitmap b = Paper(10, 8);
  // The area is 7 by 5 and the tile 3 by 2, so one column and one row are left for cut tiles.
  // Pixel (7, 5), the last inside, maps to tile pixel (6 % 3, 4 % 2) = (0, 0).
  TileBitmap(b.Canvas(), Rect(1, 1, 8, 6), tile);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 1 && x < 8 && y >= 1 && y < 6;
      const TColor expected = inside ? tile.GetPixelColor((x - 1) % 3, (y - 1) % 2) : kPaper;
      ASSERT_EQ(b.GetPixelColor(x, y), expected) << x << "," << y;
    }
  TileBitmap(b.Canvas(), Rect(0, 0, 10, 8), TBitmap());  // empty tile: no endless loop
}

TEST(CnvDraw, Render) {
  TBitmap b = Paper(160, 60);
  TCanvas& c = b.Canvas();
  FillGlassBands(c, RGB(90, 140, 210), Rect(0, 0, 160, 40), 20);
  FillBandGradient(c, clBtnFace, Rect(0, 40, 160, 60), 20, 0);
  DrawGripDots(c, clBtnFace, 4, 42, 16);
  DrawSeparatorLine(c, clNone, 39, 160);
  FillGradientRect(c, Rect(20, 44, 150, 56), clNavy, clWhite, true);
  // Only the saving is checked; the picture, doubled in size, is there to be looked at.
  EXPECT_TRUE(BitmapToImage(b).scaled(320, 120).save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/CnvDraw.png")));
}
