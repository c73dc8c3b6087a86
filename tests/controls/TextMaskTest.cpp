/*
 * Tests text drawn as a grey mask, ink 0 on background 255, together with its measuring and its
 * combination with an existing bitmap. TextExtent gives the size that RenderTextMask uses for its
 * bitmap, and DrawTextMask keeps the darker of the old and the new value at each pixel.
 */
#include "platform/ui/TextMask.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <set>

#include "platform/ui/BitmapImage.h"

namespace {

QFont TestFont() { return QFont(QStringLiteral("DejaVu Sans"), 20); }

// Collects the grey levels that occur in the mask and checks on the way that the three bytes of
// each pixel are equal.
std::set<int> Values(const TBitmap& mask) {
  std::set<int> values;
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) {
      const uint8_t* p = mask.ScanLine(y) + 3 * x;
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]);
      values.insert(p[0]);
    }
  return values;
}

}  // namespace

TEST(TextMask, ExtentIsTheFontsAdvanceAndLineHeight) {
  const QFontMetrics fm(TestFont());
  EXPECT_EQ(TextExtent("Brindlewick", TestFont()),
            (TSize{fm.horizontalAdvance(QStringLiteral("Brindlewick")), fm.height()}));
  EXPECT_EQ(TextExtent("", TestFont()), (TSize{0, fm.height()}));
  // UTF-8 is read as such: one character, not two bytes.
  EXPECT_EQ(TextExtent("é", TestFont()).cx, fm.horizontalAdvance(QStringLiteral("é")));
}

TEST(TextMask, GlyphsAreZeroOnWhite) {
  const TBitmap mask = RenderTextMask("Hg", TestFont(), false);
  ASSERT_FALSE(mask.Empty());
  EXPECT_EQ(mask.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ((TSize{mask.Width(), mask.Height()}), TextExtent("Hg", TestFont()));
  EXPECT_EQ(Values(mask), (std::set<int>{0, 255}));  // no antialias: ink or nothing
  EXPECT_EQ(mask.ScanLine(0)[0], 255);               // the corner is background

  const TBitmap smooth = RenderTextMask("Hg", TestFont(), true);
  const std::set<int> greys = Values(smooth);
  EXPECT_TRUE(greys.count(255));
  EXPECT_GT(greys.size(), 2u);  // partial cover on the curves

  // An empty text has a line height but no width, so its mask is empty.
  EXPECT_TRUE(RenderTextMask("", TestFont()).Empty());
  QImage image = BitmapToImage(smooth);
  EXPECT_TRUE(image.save(QStringLiteral(BRW_TEST_OUTPUT_DIR "/TextMask.png")));
}

TEST(TextMask, DrawingCombinesAndClips) {
  const TBitmap glyph = RenderTextMask("X", TestFont(), false);
  TBitmap mask(glyph.Width() * 2, glyph.Height());
  // Grey 200 makes both outcomes visible: ink gives min(200, 0) = 0 and background min(200, 255) =
  // 200, so white does not erase what was there.
  for (int y = 0; y < mask.Height(); ++y) std::fill_n(mask.ScanLine(y), mask.Width() * 3, 200);
  // Half of it hangs off the left edge; what remains lands unshifted.
  const int shift = glyph.Width() / 2;
  DrawTextMask(mask, -shift, 0, "X", TestFont(), false);
  for (int y = 0; y < glyph.Height(); ++y)
    for (int x = 0; x + shift < glyph.Width(); ++x) {
      // Column x of the target shows glyph column x + shift.
      const int expected = std::min<int>(200, glyph.ScanLine(y)[3 * (x + shift)]);
      ASSERT_EQ(mask.ScanLine(y)[3 * x], expected) << x << "," << y;
    }
  // Far outside: nothing happens.
  DrawTextMask(mask, 10000, 10000, "X", TestFont(), false);
}
