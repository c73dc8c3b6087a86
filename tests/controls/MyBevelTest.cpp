/*
 * Checks the bevel styles pixel by pixel, first through DrawBevelStyle on plain bitmaps and then
 * through the TMyBevel control. Draw turns a small bitmap into rows of letters, so that line and
 * ring styles can be compared with a picture in the source, while gradients and the soft shadow
 * are checked by colour at chosen points. The last test reads the control's defaults, grabs two
 * separators from a shown window and renders a sample of the twelve styles.
 */
#include "controls/MyBevel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/SystemColors.h"

namespace {

// A colour used by no style under test, so a pixel that still has it was not painted.
constexpr TColor kPaper = RGB(1, 2, 3);

// The style drawn on a w x h bitmap, as one letter per pixel from the
// legend (untouched paper is '.', anything else '?').
std::vector<std::string> Draw(TMyBevelStyle style, int w, int h, TColor drawColor, TColor color,
                              unsigned borderWidth, bool horizontal,
                              const std::vector<std::pair<char, TColor>>& legend) {
  TBitmap b(w, h);
  b.Canvas().Brush.Color = kPaper;
  b.Canvas().FillRect(Rect(0, 0, w, h));
  DrawBevelStyle(b.Canvas(), Rect(0, 0, w, h), style, drawColor, color, borderWidth, horizontal);
  std::vector<std::string> rows;
  for (int y = 0; y < h; ++y) {
    std::string row;
    for (int x = 0; x < w; ++x) {
      const TColor c = b.GetPixelColor(x, y);
      char letter = c == kPaper ? '.' : '?';
      // The loop does not stop at a match, so the last legend entry with the pixel's colour wins.
      // ColorToRGB is needed because the legend holds system colours, while the bitmap gives back
      // plain RGB values.
      for (const auto& [l, lc] : legend)
        if (ColorToRGB(lc) == c) letter = l;
      row += letter;
    }
    rows.push_back(row);
  }
  return rows;
}

using Rows = std::vector<std::string>;
// Shadow and highlight come from the system colours; D and C are the two colours handed to the
// style, so a picture shows which of them it used.
const std::vector<std::pair<char, TColor>> kSystem = {
    {'s', clBtnShadow}, {'h', clBtnHighlight}, {'D', RGB(200, 0, 0)}, {'C', RGB(0, 0, 90)}};
constexpr TColor kDraw = RGB(200, 0, 0), kColor = RGB(0, 0, 90);

}  // namespace

// The corners show the order of the sides: in a ring the top right and bottom left pixels take the
// colour of the right and bottom sides. The etched frame is a lowered ring around a raised one.
// With a border of 4000000000 on 3 x 3 pixels, drawing has to end once the rings reach the middle.
TEST(MyBevel, StyleGeometry) {
  const struct {
    const char* name;
    TMyBevelStyle style;
    int w, h;
    unsigned border;
    bool horizontal;
    Rows expected;
  } cases[] = {
      {"fill", bsFill, 3, 2, 1, true, {"CCC", "CCC"}},
      {"line across", bsLine, 4, 3, 1, true, {"DDDD", "....", "...."}},
      {"line down", bsLine, 3, 3, 1, false, {"D..", "D..", "D.."}},
      {"separator across", bsSeparator, 4, 3, 1, true, {"ssss", "hhhh", "...."}},
      {"separator down", bsSeparator, 3, 4, 1, false, {"sh.", "sh.", "sh.", "sh."}},
      {"box", bsBox, 4, 3, 1, true, {"DDDD", "D..D", "DDDD"}},
      {"etched frame", bsFrame, 5, 5, 1, true, {"ssssh", "shhsh", "sh.sh", "ssssh", "hhhhh"}},
      {"lowered, two rings", bsLowered, 5, 5, 2, true,
       {"ssssh", "ssshh", "ss.hh", "shhhh", "hhhhh"}},
      {"raised", bsRaised, 5, 4, 1, true, {"hhhhs", "h...s", "h...s", "sssss"}},
      {"raised, rings beyond the size", bsRaised, 3, 3, 4000000000u, true,
       {"hhs", "hss", "sss"}},
      {"beyond the last style", static_cast<TMyBevelStyle>(12), 2, 2, 1, true, {"..", ".."}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Draw(c.style, c.w, c.h, kDraw, kColor, c.border, c.horizontal, kSystem), c.expected)
        << c.name;
}

TEST(MyBevel, Gradients) {
  auto pixel = [](TMyBevelStyle style, int w, int h, bool horizontal, int x, int y) {
    TBitmap b(w, h);
    DrawBevelStyle(b.Canvas(), Rect(0, 0, w, h), style, clBlue, clWindow, 1, horizontal);
    return b.GetPixelColor(x, y);
  };
  // The message box's heading line: blue at the left, towards the window
  // colour at the right.
  EXPECT_EQ(pixel(bsGradient, 100, 1, true, 0, 0), clBlue);
  // The last pixel stops one step short of the end colour: 255 * 99 / 100 gives 252 for red and
  // green, while blue is 255 at both ends.
  EXPECT_EQ(pixel(bsGradient, 100, 1, true, 99, 0), RGB(252, 252, 255));
  EXPECT_EQ(pixel(bsGradient, 4, 100, false, 0, 99), RGB(252, 252, 255));
  // This style ignores the horizontal flag. The point is at the far right of the top row, where a
  // gradient running across would already be near the window colour.
  EXPECT_EQ(pixel(bsGradientV, 100, 4, true, 99, 0), clBlue);  // always down
  EXPECT_EQ(pixel(bsGradientH, 4, 100, false, 0, 99), clBlue);  // always across

  // A 9-pixel double gradient: columns 0..2 fade in, 3..5 solid, 6..8 fade out.
  TBitmap b(9, 2);
  DrawBevelStyle(b.Canvas(), Rect(0, 0, 9, 2), bsDoubleGradient, clBlack, clWhite, 1, true);
  // The fade-in goes in quarters, 255 - 63 = 192 and 255 - 127 = 128, but the fade-out goes in
  // thirds, 0, 85, 170, so the two sides are not mirror images.
  const int expected[9] = {255, 192, 128, 0, 0, 0, 0, 85, 170};
  for (int x = 0; x < 9; ++x)
    EXPECT_EQ(b.GetPixelColor(x, 1), RGB(expected[x], expected[x], expected[x])) << x;
  // Swapping the sides and the flag must give the same nine colours from top to bottom.
  TBitmap v(2, 9);
  DrawBevelStyle(v.Canvas(), Rect(0, 0, 2, 9), bsDoubleGradient, clBlack, clWhite, 1, false);
  for (int y = 0; y < 9; ++y) EXPECT_EQ(v.GetPixelColor(1, y), b.GetPixelColor(y, 0)) << y;
}

TEST(MyBevel, ShadowBox) {
  // A 10 x 10 box of border 2 shadows (0, 0, 8, 8) softly at 80 % in shades
  // of Color: two rings, at 54 % and 28 %, fading in at their starts and
  // out at the corner; the corners beside the shadow keep the paper.
  TBitmap b(10, 10);
  b.Canvas().Brush.Color = kPaper;
  b.Canvas().FillRect(Rect(0, 0, 10, 10));
  // kDraw is red, so a pixel shaded from it instead of from white would not be grey.
  DrawBevelStyle(b.Canvas(), Rect(0, 0, 10, 10), bsShadowBox, kDraw, clWhite, 2, true);
  auto grey = [](int v) { return RGB(v, v, v); };
  EXPECT_EQ(b.GetPixelColor(7, 8), grey(118));  // 255 - 255 * 54 div 100
  EXPECT_EQ(b.GetPixelColor(8, 7), grey(118));
  // Percentages are cut to whole numbers before they are applied: 80 % of 54 is 43, and 255 - 255
  // * 43 div 100 = 146. Likewise 60 % of 28 is 16, which gives 215 at (9, 9).
  EXPECT_EQ(b.GetPixelColor(8, 8), grey(146));  // 80 % of 54
  EXPECT_EQ(b.GetPixelColor(8, 2), grey(230));  // 20 % of 54
  EXPECT_EQ(b.GetPixelColor(9, 7), grey(184));  // 28
  EXPECT_EQ(b.GetPixelColor(9, 9), grey(215));  // 60 % of 28
  // The last point lies inside the box, which this style leaves unpainted.
  for (const TPoint p : {Point(8, 1), Point(1, 8), Point(8, 0), Point(0, 9), Point(5, 5)})
    EXPECT_EQ(b.GetPixelColor(p.X, p.Y), kPaper) << p.X << "," << p.Y;
}

TEST(MyBevel, ControlDefaultsAndRender) {
  brwtest::THost host(360, 200);
  auto* bevel = new TMyBevel(&host);
  bevel->move(10, 10);
  EXPECT_EQ(bevel->size(), QSize(50, 3));
  EXPECT_EQ(bevel->Style(), bsSeparator);
  EXPECT_EQ(bevel->BorderWidth(), 1u);
  EXPECT_EQ(bevel->DrawColor(), clBtnShadow);
  EXPECT_EQ(bevel->Color(), clBtnFace);

  const char* names[] = {"bsFill", "bsLine", "bsSeparator", "bsBox", "bsFrame", "bsGradient",
                         "bsGradientV", "bsGradientH", "bsDoubleGradient", "bsLowered",
                         "bsRaised", "bsShadowBox"};
  // The index is cast to the style, so the names above must keep the order of the enum. Three
  // columns and four rows end at x = 340 and leave room for the tall bevel at 345.
  for (int i = 0; i < 12; ++i) {
    auto* b = new TMyBevel(&host);
    b->setGeometry(10 + (i % 3) * 115, 24 + (i / 3) * 44, 100, 20);
    b->SetStyle(static_cast<TMyBevelStyle>(i));
    b->SetDrawColor(clNavy);
    b->SetColor(clSkyBlue);
    b->SetBorderWidth(3);
    auto* label = new QLabel(QString::fromLatin1(names[i]), &host);
    label->move(b->x(), b->y() + 21);
  }
  auto* tall = new TMyBevel(&host);
  tall->setGeometry(345, 10, 3, 40);  // higher than wide: two vertical lines
  host.Show();

  const QImage shown = bevel->grab().toImage();
  // At its default size of 50 x 3 the control draws across: shadow in row 0, highlight in row 1.
  for (int x = 0; x < 50; ++x) {
    EXPECT_EQ(FromQColor(shown.pixelColor(x, 0)), ColorToRGB(clBtnShadow));
    EXPECT_EQ(FromQColor(shown.pixelColor(x, 1)), ColorToRGB(clBtnHighlight));
  }
  const QImage side = tall->grab().toImage();
  EXPECT_EQ(FromQColor(side.pixelColor(0, 20)), ColorToRGB(clBtnShadow));
  EXPECT_EQ(FromQColor(side.pixelColor(1, 20)), ColorToRGB(clBtnHighlight));
  brwtest::SaveRender(&host, "MyBevel");
}
