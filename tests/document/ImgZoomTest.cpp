// The zoom helper: zoom modes, alignments, positions and the zoomed stretch
// (whole-pixel blocks, our area-average reduction, key-colour transparency,
// margins), checked on tiny bitmaps with distinct pixels.
#include <gtest/gtest.h>

#include "document/view/ImgZoom.h"
#include "pixel/Pixel24.h"
#include "pixel/StretchCopy.h"
#include "pixel/TestBitmaps.h"
#include "platform/graphics/Canvas.h"

namespace {

using test_bitmaps::Px;
using test_bitmaps::SetPx;
using test_bitmaps::Solid;

// 5 x 4 pixels, each of its own value.
TBitmap Distinct() {
  TBitmap b(5, 4, TPixelFormat::pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) SetPx(b, x, y, TPixel24{uint8_t(10 * x + y), uint8_t(40 + y), uint8_t(x)});
  return b;
}

bool SamePixel(const TPixel24& a, const TPixel24& b) { return a.B == b.B && a.G == b.G && a.R == b.R; }

}  // namespace

TEST(ImageZoom, ZoomFactorsAndModes) {
  TBitmap b = Solid(400, 200, clWhite);
  TImageZoom z;
  z.SetBitmap(&b);
  z.SetDestRect({0, 0, 200, 200});
  z.SetZoomMode(zmFitWhole);
  EXPECT_DOUBLE_EQ(z.Zoom(), 0.5);
  EXPECT_EQ(z.ZoomedWidth(), 200);
  EXPECT_EQ(z.ZoomedHeight(), 100);
  // The same factor still switches to custom, recomputing nothing.
  z.SetZoom(0.5);
  EXPECT_EQ(z.ZoomMode(), zmCustom);
  for (double bad : {0.0, -2.0}) {
    z.SetZoomMode(zmFitWidth);
    z.SetZoom(bad);
    EXPECT_DOUBLE_EQ(z.Zoom(), 1.0);
    EXPECT_EQ(z.ZoomMode(), zmCustom);
    EXPECT_EQ(z.ZoomedWidth(), 400);
  }
  EXPECT_DOUBLE_EQ(FitZoomRatio(&b, {0, 0, 200, 200}, zmFitWhole), 0.5);
  EXPECT_DOUBLE_EQ(FitZoomRatio(&b, {0, 0, 200, 200}, zmFitWidth), 0.5);
  EXPECT_DOUBLE_EQ(FitZoomRatio(&b, {0, 0, 200, 200}, zmFitHeight), 1.0);
  EXPECT_DOUBLE_EQ(FitZoomRatio(&b, {0, 0, 200, 200}, zmCustom), 1.0);
  EXPECT_DOUBLE_EQ(FitZoomRatio(nullptr, {0, 0, 200, 200}, zmFitWhole), 0.0);
  EXPECT_DOUBLE_EQ(FitZoomRatio(&b, {0, 0, 0, 200}, zmFitWhole), 0.0);
}

TEST(ImageZoom, AnEmptyDestinationKeepsTheZoomButRecomputesTheSize) {
  TBitmap b = Solid(400, 200, clWhite);
  TImageZoom z;
  z.SetBitmap(&b);
  z.SetZoom(2.0);
  z.SetZoomMode(zmFitWhole);  // no destination yet
  EXPECT_DOUBLE_EQ(z.Zoom(), 2.0);
  EXPECT_EQ(z.ZoomedWidth(), 800);
  TBitmap small = Solid(10, 3, clWhite);
  z.SetBitmap(&small);
  EXPECT_EQ(z.ZoomedWidth(), 20);
  EXPECT_EQ(z.ZoomedHeight(), 6);
}

TEST(ImageZoom, AlignmentsAndTheManualPosition) {
  TBitmap b = Solid(151, 40, clWhite);
  TImageZoom z;
  z.SetBitmap(&b);
  z.SetDestRect({10, 20, 110, 120});
  z.SetAlignment(4);
  EXPECT_EQ(z.X(), 10 - 25);  // (100 - 151) div 2, towards zero
  EXPECT_EQ(z.Y(), 20 + 30);
  struct Case { uint8_t a; int x, y; };
  for (const Case& c : {Case{0, 10, 20}, Case{2, 110 - 151, 20}, Case{8, 110 - 151, 120 - 40}, Case{6, 10, 80}}) {
    z.SetAlignment(c.a);
    EXPECT_EQ(z.X(), c.x) << int(c.a);
    EXPECT_EQ(z.Y(), c.y) << int(c.a);
  }
  z.SetAlignment(9);  // horizontal centring leaves Y
  EXPECT_EQ(z.X(), 10 - 25);
  EXPECT_EQ(z.Y(), 80);
  z.SetX(3);
  EXPECT_EQ(z.Alignment(), zaManual);
  z.Reposition();
  z.SetDestRect({0, 0, 50, 50});
  EXPECT_EQ(z.X(), 3);
  EXPECT_EQ(z.GetImageRect(), (TRect{3, 80, 154, 120}));
}

TEST(ImageZoom, ZoomedSidesDeriveTheOther) {
  TBitmap b = Solid(1000, 500, clWhite);
  TImageZoom z;
  z.SetZoomedWidth(100);  // no bitmap: nothing
  EXPECT_EQ(z.ZoomedWidth(), 0);
  z.SetBitmap(&b);
  z.SetZoomedWidth(400);
  EXPECT_DOUBLE_EQ(z.Zoom(), 0.4);
  EXPECT_EQ(z.ZoomedHeight(), 200);
  z.SetZoomedHeight(100);
  EXPECT_EQ(z.ZoomedWidth(), 200);
  z.SetZoomedHeight(0);
  EXPECT_EQ(z.ZoomedHeight(), 100);
}

TEST(ImageZoom, DrawWithoutBitmapPaintsNothing) {
  TBitmap dst = Solid(20, 20, clBlue);
  TImageZoom z;
  z.SetCanvas(&dst.Canvas());
  dst.Canvas().Brush.Color = clRed;
  EXPECT_EQ(z.Draw(true), (TRect{0, 0, 0, 0}));
  EXPECT_TRUE(SamePixel(Px(dst, 0, 0), Px(Solid(1, 1, clBlue), 0, 0)));
}

TEST(ImageZoom, MagnifiedPixelsAreWholeBlocksCutAtTheDestination) {
  const TBitmap src = Distinct();
  TBitmap dst = Solid(30, 30, clBlack);
  // The picture starts one client pixel left of D: its first pixel is a
  // 3 x 3 block of which the first column lies outside.
  const TRect d{0, 0, 12, 12};
  const TRect painted = ZoomedStretchDraw(src, dst.Canvas(), d, -1, 0, 3.0, false, false, true);
  EXPECT_EQ(painted, (TRect{0, 0, 12, 12}));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const int sx = (x + 1) / 3, sy = y / 3;
      ASSERT_TRUE(SamePixel(Px(dst, x, y), Px(src, sx, sy))) << x << "," << y;
    }
  // Nothing beyond D.
  EXPECT_TRUE(SamePixel(Px(dst, 12, 0), Px(Solid(1, 1, clBlack), 0, 0)));
}

TEST(ImageZoom, SmoothingReducesByOurAreaAverage) {
  TBitmap src(4, 2, TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) SetPx(src, x, y, test_bitmaps::Grey(x * 60 + y * 20));
  TBitmap dst = Solid(2, 1, clBlack);
  ZoomedStretchDraw(src, dst.Canvas(), {0, 0, 2, 1}, 0, 0, 0.5, false, true, true);
  // Each output pixel is the mean of its 2 x 2 block: (0+60+20+80)/4, (120+180+140+200)/4.
  EXPECT_EQ(Px(dst, 0, 0).G, 40);
  EXPECT_EQ(Px(dst, 1, 0).G, 160);
  // Without smoothing, the reduction drops pixels.
  ZoomedStretchDraw(src, dst.Canvas(), {0, 0, 2, 1}, 0, 0, 0.5, false, false, true);
  EXPECT_EQ(Px(dst, 0, 0).G, 0);
  EXPECT_EQ(Px(dst, 1, 0).G, 120);
}

TEST(ImageZoom, KeyColourStaysTransparentAndMarginsTakeTheBrush) {
  TBitmap src = Solid(2, 2, clWhite);
  SetPx(src, 1, 0, TPixel24{0, 0, 255});  // red
  src.SetTransparentColor(clRed);
  src.SetTransparent(true);
  TBitmap dst = Solid(8, 6, clBlue);
  TCanvas& c = dst.Canvas();
  c.Brush.Color = clLime;
  const TRect painted = ZoomedStretchDraw(src, c, {0, 0, 8, 6}, 2, 1, 2.0, false, false, true);
  EXPECT_EQ(painted, (TRect{2, 1, 6, 5}));
  EXPECT_EQ(Px(dst, 2, 1).R, 255);  // white
  EXPECT_EQ(Px(dst, 4, 1).B, 255);  // the key colour left the blue
  EXPECT_EQ(Px(dst, 4, 1).R, 0);
  EXPECT_EQ(Px(dst, 0, 0).B, 255);  // no margin filling asked
  ZoomedStretchDraw(src, c, {0, 0, 8, 6}, 2, 1, 2.0, true, false, true);
  EXPECT_EQ(Px(dst, 0, 0).G, 255);  // margin
  EXPECT_EQ(Px(dst, 7, 5).G, 255);
  EXPECT_EQ(Px(dst, 4, 1).G, 255);  // the transparent area shows the brush
  EXPECT_EQ(Px(dst, 2, 1).B, 255);
  EXPECT_EQ(Px(dst, 2, 1).G, 255);
}
