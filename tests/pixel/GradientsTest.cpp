#include "pixel/Gradients.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "pixel/ColorUtils.h"
#include "pixel/LayerMerge.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/core/FoncUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

TBitmap Transposed(const TBitmap& b) {
  TBitmap t(b.Height(), b.Width(), TPixelFormat::pf24bit);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) SetPx(t, y, x, Px(b, x, y));
  return t;
}

TPixel24 Toward(TPixel24 d, int percent, TPixel24 c) {
  BlendPixelPercent(d, percent, c);
  return d;
}

// Resets the progress protocol and lets every report through at once.
class Gradients : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFilterProgress();
    FilterProgressState().InitialDelay = 0;
    FilterProgressState().Interval = 0;
  }
  void TearDown() override { ResetFilterProgress(); }
};

// ------------------------------------------------------------------ linear

TEST_F(Gradients, LinearRampNeverReachesTheEnd) {
  // Black at 0 % to white at 100 % over 100 columns.
  const TPixel24 bg{10, 100, 200};
  TBitmap b = Filled(100, 3, bg);
  DrawLinearGradient(b, clBlack, 0, clWhite, 100, 0, WholeImageRect);
  const struct {
    int X, Grey, Percent;
  } columns[] = {{0, 0, 0}, {1, 2, 1}, {50, 127, 50}, {99, 252, 99}};
  for (const auto& c : columns)
    for (int y = 0; y < 3; ++y) EXPECT_EQ(Px(b, c.X, y), Toward(bg, c.Percent, Grey(c.Grey))) << c.X;
  EXPECT_EQ(Px(b, 0, 1), bg);  // 0 % leaves the column untouched
}

TEST_F(Gradients, LinearTypeCodes) {
  const TBitmap bg = Noise(37, 23, 5);
  auto draw = [&](uint8_t type, TColor c1, int o1, TColor c2, int o2) {
    TBitmap b = bg;
    DrawLinearGradient(b, c1, o1, c2, o2, type, WholeImageRect);
    return b;
  };
  const TColor a = RGB(250, 20, 90), z = RGB(5, 200, 140);
  EXPECT_TRUE(SamePixels(draw(2, a, 30, z, 90), draw(0, a, 30, z, 90)));
  EXPECT_TRUE(SamePixels(draw(3, a, 30, z, 90), draw(1, a, 30, z, 90)));
  // 4 and 5 exchange the ends, colour and opacity together.
  EXPECT_TRUE(SamePixels(draw(4, a, 30, z, 90), draw(0, z, 90, a, 30)));
  EXPECT_TRUE(SamePixels(draw(5, a, 30, z, 90), draw(1, z, 90, a, 30)));
  // Codes outside 0..5 other than the row codes run over columns.
  EXPECT_TRUE(SamePixels(draw(12, a, 30, z, 90), draw(0, a, 30, z, 90)));
  // Opacities are clamped; 0 and 0 draws nothing.
  EXPECT_TRUE(SamePixels(draw(0, a, -20, z, 150), draw(0, a, 0, z, 100)));
  EXPECT_TRUE(SamePixels(draw(1, a, 0, z, -3), bg));
}

TEST_F(Gradients, RowsAreTheTransposeOfColumns) {
  // The row and column codes take different paths through the code.
  for (const TRect r : {TRect{0, 0, 300, 41}, TRect{7, 3, 251, 40}, TRect{-5, -5, 9, 500}}) {
    const TBitmap bg = Noise(300, 41, 9);
    TBitmap rows = Transposed(bg), columns = bg;
    DrawLinearGradient(columns, RGB(0, 128, 255), 100, RGB(255, 64, 3), 13, 0, r);
    DrawLinearGradient(rows, RGB(0, 128, 255), 100, RGB(255, 64, 3), 13, 1,
                       TRect{r.Top, r.Left, r.Bottom, r.Right});
    EXPECT_TRUE(SamePixels(Transposed(rows), columns)) << r.Left << "," << r.Top;
  }
}

TEST_F(Gradients, LinearKeepsToTheCanvasClip) {
  TBitmap b = Filled(10, 4, Grey(50));
  b.Canvas().SetClipRect({2, 1, 6, 4});
  DrawLinearGradient(b, clBlack, 100, RGB(200, 200, 200), 100, 0, WholeImageRect);
  // The ramp runs over the 4 clipped columns: 0, 50, 100, 150.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 1;
      EXPECT_EQ(Px(b, x, y), inside ? Grey((x - 2) * 50) : Grey(50)) << x << "," << y;
    }
  EXPECT_TRUE(b.Canvas().HasClipRect());
  EXPECT_EQ(b.Canvas().ClipRect(), (TRect{2, 1, 6, 4}));
}

TEST_F(Gradients, StoppedProgressLeavesTheLinesAnnounced) {
  // The protocol refuses the line after the one reported at 30 %.
  SetFilterProgressCallback([](uint8_t stage, int value, int) {
    if (stage == 1 && value == 30) FilterProgressState().Aborted = true;
  });
  struct TCase {
    const char* Name;
    int W, H;
    void (*Draw)(TBitmap&);
    bool ByRows;
  };
  const TCase cases[] = {
      {"columns", 100, 5, [](TBitmap& b) { DrawLinearGradient(b, clWhite, 100, clWhite, 100, 0, WholeImageRect); },
       false},
      {"rows", 5, 100, [](TBitmap& b) { DrawLinearGradient(b, clWhite, 100, clWhite, 100, 1, WholeImageRect); },
       true},
      {"disc rows", 5, 100, [](TBitmap& b) { PaintSoftDisc(b, clWhite, 2, 50, 1000, 100, WholeImageRect); }, true},
  };
  for (const TCase& c : cases) {
    FilterProgressState().Aborted = false;
    TBitmap b = Filled(c.W, c.H, Grey(0));
    c.Draw(b);
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x)
        EXPECT_EQ(Px(b, x, y), Grey((c.ByRows ? y : x) <= 30 ? 255 : 0)) << c.Name << " " << x << "," << y;
  }
}

// ---------------------------------------------------------------- diagonal

TEST_F(Gradients, DiagonalThreeByThree) {
  std::vector<int> percents;
  int maximum = 0;
  SetFilterProgressCallback([&](uint8_t stage, int value, int) {
    if (stage == 0) maximum = value;
    if (stage == 1) percents.push_back(value);
  });
  TBitmap b = Filled(5, 5, Grey(9));
  DrawDiagonalGradient(b, clBlack, RGB(250, 100, 50), 6, false, {1, 1, 4, 4});
  // D = Ceil(hypot(3, 3)) = 5: lines o = 1, 2, 3, announced at 20, 40, 60 %.
  EXPECT_EQ(maximum, 5);
  EXPECT_EQ(percents, (std::vector<int>{20, 40, 60}));
  // Line o has colour round(o x (250, 100, 50) / 5) and runs from (0, oy) to
  // (ox, 0) with ox = oy = round(1.2 o) under the 2-pixel pen (one pixel
  // left and up); the opposite corner is Color2.
  const TPixel24 o2{20, 40, 100}, o3{30, 60, 150}, end{50, 100, 250};
  const TPixel24 expected[3][3] = {{o2, o2, o3}, {o2, o3, o3}, {o3, o3, end}};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 4;
      EXPECT_EQ(Px(b, x, y), inside ? expected[y - 1][x - 1] : Grey(9)) << x << "," << y;
    }
}

TEST_F(Gradients, DiagonalOnOnePixelSetsOnlyTheCorners) {
  for (const uint8_t type : {6, 7, 8, 9}) {
    TBitmap b = Filled(3, 3, Grey(9));
    DrawDiagonalGradient(b, RGB(1, 2, 3), RGB(4, 5, 6), type, false, {1, 1, 2, 2});
    EXPECT_EQ(Px(b, 1, 1), (TPixel24{6, 5, 4})) << int(type);  // the opposite corner comes last
    DrawDiagonalGradient(b, RGB(1, 2, 3), RGB(4, 5, 6), type, true, {1, 1, 2, 2});
    EXPECT_EQ(Px(b, 1, 1), (TPixel24{3, 2, 1})) << int(type);
    EXPECT_EQ(Px(b, 0, 0), Grey(9));
  }
}

TEST_F(Gradients, DiagonalRampsAndHalfWay) {
  struct TCorner {
    uint8_t Type;
    int X, Y;  // start corner in a 40 x 30 bitmap
  };
  for (const TCorner c : {TCorner{6, 0, 0}, {7, 0, 29}, {8, 39, 29}, {9, 39, 0}}) {
    SCOPED_TRACE(int(c.Type));
    TBitmap whole = Filled(40, 30, Grey(7)), half = whole;
    DrawDiagonalGradient(whole, clBlack, clWhite, c.Type, false, WholeImageRect);
    DrawDiagonalGradient(half, clBlack, clWhite, c.Type, true, WholeImageRect);
    const int fx = 39 - c.X, fy = 29 - c.Y;  // the far corner
    EXPECT_EQ(Px(whole, fx, fy), Grey(255));
    EXPECT_EQ(Px(half, fx, fy), Grey(7));  // the far half is left alone
    // Grey levels grow away from the start corner along each edge.
    for (int i = 1; i < 40; ++i) {
      const int x0 = c.X == 0 ? i - 1 : 40 - i, x1 = c.X == 0 ? i : 39 - i;
      EXPECT_LE(Px(whole, x0, c.Y).R, Px(whole, x1, c.Y).R) << i;
    }
    // Every pixel of the whole ramp is painted (no pixel kept the background).
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) EXPECT_NE(Px(whole, x, y), Grey(7)) << x << "," << y;
  }
}

TEST_F(Gradients, DiagonalSameOnEveryFormat) {
  // 24-bit rows are written directly; other formats draw through the canvas.
  struct TCase {
    TRect Rect;
    TRect CanvasClip;
  };
  for (const TCase c : {TCase{{0, 0, 1, 1}, {0, 0, 80, 60}}, {{5, 5, 8, 8}, {0, 0, 80, 60}},
                        {{2, 3, 42, 33}, {0, 0, 80, 60}}, {{10, 1, 17, 59}, {0, 0, 80, 60}},
                        {{-9, 20, 75, 27}, {0, 0, 80, 60}}, {{4, 4, 70, 50}, {20, 10, 60, 30}}})
    for (const uint8_t type : {6, 7, 8, 9})
      for (const bool halfWay : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.Rect.Left << "," << c.Rect.Top << " " << int(type) << " " << halfWay);
        TBitmap b24 = Noise(80, 60, 17), b32 = b24;
        b32.SetPixelFormat(TPixelFormat::pf32bit);
        for (TBitmap* b : {&b24, &b32}) {
          b->Canvas().SetClipRect(c.CanvasClip);
          DrawDiagonalGradient(*b, RGB(255, 10, 0), RGB(3, 140, 250), type, halfWay, c.Rect);
        }
        int differences = 0;
        for (int y = 0; y < 60; ++y)
          for (int x = 0; x < 80; ++x) differences += b24.GetPixelColor(x, y) != b32.GetPixelColor(x, y);
        EXPECT_EQ(differences, 0);
      }
}

TEST_F(Gradients, DiagonalLeavesTheCanvasAsItWas) {
  TBitmap b = Filled(20, 20, Grey(0));
  b.SetPixelFormat(TPixelFormat::pf32bit);  // drawn through the canvas
  TCanvas& c = b.Canvas();
  c.Pen.Color = clRed;
  c.Pen.Width = 1;
  c.MoveTo(3, 4);
  DrawDiagonalGradient(b, clWhite, clWhite, 6, false, {2, 2, 10, 10});
  EXPECT_FALSE(c.HasClipRect());
  EXPECT_EQ(c.Pen.Color, clRed);
  EXPECT_EQ(c.Pen.Width, 1);
  EXPECT_EQ(c.PenPos(), (TPoint{3, 4}));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(b.GetPixelColor(x, y), x >= 2 && x < 10 && y >= 2 && y < 10 ? clWhite : clBlack) << x << "," << y;
}

TEST_F(Gradients, DiagonalOpacityBlendsThroughTheGreyRamp) {
  const TBitmap bg = Noise(31, 17, 3);
  const TColor c1 = RGB(255, 0, 40), c2 = RGB(0, 255, 90);
  TBitmap full = bg;
  DrawDiagonalGradient(full, c1, c2, 8, false, {2, 1, 29, 16});

  TBitmap b = bg;
  DrawGradient(b, c1, 100, c2, 100, 8, {2, 1, 29, 16});
  EXPECT_TRUE(SamePixels(b, full));

  // At 50 % and 50 % the grey ramp is 128 throughout: weight 127 of 255.
  std::vector<int> stages;
  SetFilterProgressCallback([&](uint8_t stage, int, int) {
    if (stage != 1) stages.push_back(stage);
  });
  b = bg;
  DrawGradient(b, c1, 50, c2, 50, 8, {2, 1, 29, 16});
  EXPECT_EQ(stages, (std::vector<int>{0, 0, 2}));  // two passes, one end
  EXPECT_EQ(FilterProgressState().Passes, 1);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 31; ++x) {
      TPixel24 e = Px(bg, x, y);
      BlendPixelWeight(e, 127, Px(full, x, y));
      EXPECT_EQ(Px(b, x, y), e) << x << "," << y;
    }

  // The far corner is at Opacity2: 100 % there gives Color2 exactly; 0 %
  // at the start corner leaves it.
  b = bg;
  DrawGradient(b, c1, 0, c2, 100, 8, {2, 1, 29, 16});
  EXPECT_EQ(Px(b, 2, 1), ColorToPixel24(c2));
  EXPECT_EQ(Px(b, 28, 15), Px(bg, 28, 15));
  b = bg;
  DrawGradient(b, c1, 0, c2, 0, 8, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, bg));
}

// --------------------------------------------------------------- with mask

TEST_F(Gradients, WithMaskMergesIntoTheLayer) {
  const TPixel24 bg{90, 60, 30};
  const TRect r{3, 2, 23, 9};
  TBitmap plain = Filled(25, 10, bg);
  DrawLinearGradient(plain, RGB(0, 0, 0), 100, RGB(255, 255, 255), 100, 0, r);

  // Without a mask: DrawGradient.
  TBitmap b = Filled(25, 10, bg);
  TBitmap empty;
  DrawGradientWithMask(b, &empty, RGB(0, 0, 0), 100, RGB(255, 255, 255), 100, 0, r);
  EXPECT_TRUE(SamePixels(b, plain));

  // 100 and 100: drawn straight in, the clip of the mask made opaque.
  b = Filled(25, 10, bg);
  TBitmap mask = Filled(25, 10, Grey(255));
  DrawGradientWithMask(b, &mask, RGB(0, 0, 0), 100, RGB(255, 255, 255), 100, 0, r);
  EXPECT_TRUE(SamePixels(b, plain));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 25; ++x) EXPECT_EQ(Px(mask, x, y), Grey(r.Contains({x, y}) ? 0 : 255));

  // 50 and 50: the opacity ramp is grey 128, a weight of 127. A transparent
  // layer takes the gradient's colour and the mask 128; an opaque one moves
  // toward it by 127 / 255 and stays opaque.
  for (const int layerMask : {255, 0}) {
    SCOPED_TRACE(layerMask);
    b = Filled(25, 10, bg);
    mask = Filled(25, 10, Grey(layerMask));
    DrawGradientWithMask(b, &mask, RGB(0, 0, 0), 50, RGB(255, 255, 255), 50, 0, r);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 25; ++x) {
        if (!r.Contains({x, y})) {
          EXPECT_EQ(Px(b, x, y), bg);
          EXPECT_EQ(Px(mask, x, y), Grey(layerMask));
          continue;
        }
        TPixel24 e = bg;
        if (layerMask == 255) e = Px(plain, x, y);
        else BlendPixelWeight(e, 127, Px(plain, x, y));
        EXPECT_EQ(Px(b, x, y), e) << x << "," << y;
        EXPECT_EQ(Px(mask, x, y), Grey(layerMask == 255 ? 128 : 0)) << x << "," << y;
      }
  }
  EXPECT_EQ(FilterProgressState().Passes, 1);

  // A mask that does not match the image: nothing at all.
  b = Filled(25, 10, bg);
  TBitmap small = Filled(24, 10, Grey(255));
  DrawGradientWithMask(b, &small, RGB(0, 0, 0), 100, RGB(255, 255, 255), 100, 0, r);
  EXPECT_TRUE(SamePixels(b, Filled(25, 10, bg)));
}

TEST_F(Gradients, WithMaskIsTheMergeOfTwoRampBitmaps) {
  // The definition: a grey opacity ramp and a colour ramp drawn into white
  // bitmaps (one progress pass each), merged into the layer. Also when the
  // progress protocol stops during the first or the second ramp.
  const TBitmap image0 = Noise(50, 40, 21), mask0 = Noise(50, 40, 22);
  const TRect r{3, 2, 47, 39};
  for (const uint8_t type : {0, 1, 4, 5})
    for (const int stopAt : {-1, 20, 70}) {
      SCOPED_TRACE(testing::Message() << int(type) << " " << stopAt);
      auto run = [&](auto&& draw) {
        FilterProgressState().Aborted = false;
        SetFilterProgressCallback([stopAt](uint8_t stage, int value, int) {
          if (stage == 1 && value == stopAt) FilterProgressState().Aborted = true;
        });
        draw();
        SetFilterPasses(1);
      };
      TBitmap image = image0, mask = mask0;
      run([&] { DrawGradientWithMask(image, &mask, RGB(250, 10, 90), 10, RGB(0, 240, 30), 85, type, r); });
      TBitmap eImage = image0, eMask = mask0;
      run([&] {
        SetFilterPasses(2);
        TBitmap opacity = Filled(50, 40, Grey(255)), colour = Filled(50, 40, Grey(255));
        DrawLinearGradient(opacity, RGB(230, 230, 230), 100, RGB(39, 39, 39), 100, type, r);
        DrawLinearGradient(colour, RGB(250, 10, 90), 100, RGB(0, 240, 30), 100, type, r);
        MergeBitmapIntoLayer(colour, &opacity, r, eImage, &eMask, r.Left, r.Top, r, 100);
      });
      EXPECT_TRUE(SamePixels(image, eImage));
      EXPECT_TRUE(SamePixels(mask, eMask));
    }
}

TEST_F(Gradients, WithMaskDiagonal) {
  const TBitmap bg = Noise(20, 14, 4);
  TBitmap full = bg;
  DrawDiagonalGradient(full, clRed, clBlue, 7, false, WholeImageRect);
  TBitmap b = bg, mask = Filled(20, 14, Grey(255));
  DrawGradientWithMask(b, &mask, clRed, 100, clBlue, 100, 7, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, full));
  EXPECT_TRUE(SamePixels(mask, Filled(20, 14, Grey(0))));
  // 0 % to 100 %: the corner of Color1 stays transparent, the far one opaque.
  b = bg, mask = Filled(20, 14, Grey(255));
  DrawGradientWithMask(b, &mask, clRed, 0, clBlue, 100, 7, WholeImageRect);
  EXPECT_EQ(Px(mask, 0, 13), Grey(255));
  EXPECT_EQ(Px(b, 0, 13), Px(bg, 0, 13));
  EXPECT_EQ(Px(mask, 19, 0), Grey(0));
  EXPECT_EQ(Px(b, 19, 0), ColorToPixel24(clBlue));
}

// -------------------------------------------------------------- soft discs

TEST_F(Gradients, SoftDiscHardAndLinear) {
  const TPixel24 bg = Grey(0), white = Grey(200);
  // Hardness 100: the pixels with IntDistance below the radius, at 100 %.
  TBitmap b = Filled(21, 21, bg);
  PaintSoftDisc(b, RGB(200, 200, 200), 10, 10, 5, 100, WholeImageRect);
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x)
      EXPECT_EQ(Px(b, x, y), IntDistance(x, y, 10, 10) < 5 ? white : bg) << x << "," << y;
  EXPECT_EQ(Px(b, 14, 10), white);
  EXPECT_EQ(Px(b, 15, 10), bg);  // at distance 5 exactly

  // Hardness 0: (Radius - e) x 100 div Radius from the centre outward;
  // Hardness 50: solid to 5, then (10 - e) x 100 div 5.
  const struct {
    int Hardness, X, Percent;
  } cases[] = {{0, 10, 100}, {0, 13, 70}, {0, 15, 50}, {0, 19, 10}, {0, 20, 0},
               {50, 15, 100}, {50, 16, 80}, {50, 19, 20}, {-50, 10, 100 * 10 / 15}};
  for (const auto& c : cases) {
    b = Filled(21, 21, bg);
    PaintSoftDisc(b, RGB(200, 200, 200), 10, 10, 10, c.Hardness, WholeImageRect);
    EXPECT_EQ(Px(b, c.X, 10), Toward(bg, c.Percent, white)) << c.Hardness << " " << c.X;
  }

  // Clipped to Rect; nothing for a radius of 0 or below.
  b = Filled(21, 21, bg);
  PaintSoftDisc(b, clWhite, 10, 10, 8, 100, {10, 0, 21, 21});
  EXPECT_EQ(Px(b, 9, 10), bg);
  EXPECT_EQ(Px(b, 10, 10), Grey(255));
  for (const int radius : {0, -3}) {
    b = Filled(21, 21, bg);
    PaintSoftDisc(b, clWhite, 10, 10, radius, 100, WholeImageRect);
    EXPECT_TRUE(SamePixels(b, Filled(21, 21, bg))) << radius;
  }
}

TEST_F(Gradients, SoftDiscMatchesIntDistanceFarOut) {
  // The disc takes its roots without IntDistance's Newton loop; compare it
  // with the plain formula where that loop matters: near the centre (many
  // squares one below a square) and beyond 1980 pixels.
  struct TCase {
    int W, H, CX, CY, Radius, Hardness;
  };
  for (const TCase c : {TCase{300, 300, 0, 0, 420, 35}, {300, 300, 150, 150, 149, 0},
                        {2300, 6, -1900, 2, 4150, 30}, {2300, 6, -1900, 2, 3000, 99}}) {
    SCOPED_TRACE(c.Radius);
    const TBitmap bg = Noise(c.W, c.H, 11);
    TBitmap b = bg, e = bg;
    const TPixel24 colour{200, 30, 90};
    PaintSoftDisc(b, RGB(90, 30, 200), c.CX, c.CY, c.Radius, c.Hardness, WholeImageRect);
    const int core = c.Hardness * c.Radius / 100;
    for (int y = 0; y < c.H; ++y)
      for (int x = 0; x < c.W; ++x) {
        const int d = IntDistance(x, y, c.CX, c.CY);
        if (d >= c.Radius) continue;
        TPixel24 p = Px(e, x, y);
        BlendPixelPercent(p, d <= core ? 100 : (c.Radius - d) * 100 / (c.Radius - core), colour);
        SetPx(e, x, y, p);
      }
    EXPECT_TRUE(SamePixels(b, e));
  }
}

// ------------------------------------------------------- rings and spectrum

TEST_F(Gradients, BevelRings) {
  const TPixel24 bg = Grey(128);
  for (const bool sunken : {false, true}) {
    SCOPED_TRACE(sunken);
    TBitmap b = Filled(20, 16, bg);
    DrawBevelRings(b, {6, 5, 10, 8}, 3, 100, sunken);
    const TPixel24 top = Grey(sunken ? 0 : 255), left = Grey(sunken ? 0x22 : 0xCC),
                   right = Grey(sunken ? 0xCC : 0x22), bottom = Grey(sunken ? 255 : 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 20; ++x) {
        TPixel24 e = bg;
        for (int i = 1; i <= 3; ++i) {  // ring i lies i pixels outside the rect
          const int L = 6 - i, T = 5 - i, R = 10 + i, B = 8 + i;
          if (y == T && x > L && x < R) e = top;
          else if (x == L && y >= T && y < B) e = left;
          else if (x == R - 1 && y > T && y < B - 1) e = right;
          else if (y == B - 1 && x > L && x < R) e = bottom;
        }
        EXPECT_EQ(Px(b, x, y), e) << x << "," << y;
      }
  }
  // At an opacity, and nothing for an empty rect or no rings.
  TBitmap b = Filled(20, 16, bg);
  DrawBevelRings(b, {6, 5, 10, 8}, 1, 50, false);
  EXPECT_EQ(Px(b, 7, 4), Toward(bg, 50, Grey(255)));
  EXPECT_EQ(Px(b, 5, 4), Toward(bg, 50, Grey(0xCC)));
  for (const auto& [r, count] : {std::pair{TRect{6, 5, 6, 8}, 3}, {TRect{6, 5, 10, 8}, 0}}) {
    b = Filled(20, 16, bg);
    DrawBevelRings(b, r, count, 100, false);
    EXPECT_TRUE(SamePixels(b, Filled(20, 16, bg)));
  }
  // A huge count ends once the rings have left the bitmap.
  b = Filled(20, 16, bg);
  DrawBevelRings(b, {6, 5, 10, 8}, 2000000000, 100, false);
  EXPECT_EQ(Px(b, 19, 0), Grey(0x22));  // ring 10, the last inside
  EXPECT_EQ(Px(b, 0, 15), Grey(0));     // ring 8
}

TEST_F(Gradients, HueSpectrum) {
  TBitmap b = Filled(36, 7, Grey(1));
  DrawHueSpectrum(b, 2);
  EXPECT_TRUE(SamePixels(b, Filled(36, 7, Grey(1))));
  DrawHueSpectrum(b, 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 36; ++x) EXPECT_EQ(Px(b, x, y), ColorToPixel24(HSVToColor(x * 10, 255, 255)));
  DrawHueSpectrum(b, 1);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 36; ++x) EXPECT_EQ(Px(b, x, y), ColorToPixel24(HSVToColor(y * 360 / 7, 255, 255)));
}

}  // namespace
