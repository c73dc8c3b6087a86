// The image view: scroll extent and origin, client <-> picture conversions
// with their edge snapping, zoom to fit, the background with its border and
// shadow, the checkerboard, the grid, paint suspension and the events.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <string>
#include <vector>

#include "pixel/TestBitmaps.h"
#include "ViewTestSupport.h"

using test_bitmaps::Solid;
using viewtest::At;
using viewtest::ShownView;

namespace {

// Records what the view tells its descendants.
class TRecordingView : public TMyCustomImage {
 public:
  // Holds one entry per Scrolled call. A positive first number means the picture moved left: a
  // scroll by 20 takes its left edge from 8 to -12.
  std::vector<std::pair<int, int>> scrolls;
  int draws = 0;
  void Scrolled(int DX, int DY) override { scrolls.emplace_back(DX, DY); }
  // Counts the call and still forwards it, so the view paints as usual while a test compares the
  // count before and after.
  void DrawPicture(bool DrawBackground) override {
    ++draws;
    TMyCustomImage::DrawPicture(DrawBackground);
  }
};

// Changed comes after Assign so that the view is told about the finished picture, and PaintPending
// comes last so that painting caused by the new picture is not counted or measured by the test
// that follows.
template <class V>
void SetPicture(V& v, const TBitmap& b) {
  v.Picture().Assign(b);
  v.Picture().Changed();
  v.PaintPending();
}

}  // namespace

TEST(ImageView, MarginScrollExtentAndScrolling) {
  auto v = ShownView<TRecordingView>(50, 50);
  SetPicture(*v, Solid(100, 80, clWhite));
  // The extent is the picture plus a margin of 8 on both sides: 100 + 16 by 80 + 16.
  EXPECT_EQ(v->ScrollExtent(), (TSize{116, 96}));
  EXPECT_EQ(v->GetImageRect(), (TRect{8, 8, 108, 88}));
  std::vector<TImageScrollStage> stages;
  QObject::connect(v.get(), &TMyCustomImage::OnScroll, [&](TImageScrollStage s) { stages.push_back(s); });
  v->ScrollBy(20, 0);
  EXPECT_EQ(v->GetImageRect().TopLeft(), (TPoint{-12, 8}));
  ASSERT_EQ(v->scrolls.size(), 1u);
  EXPECT_EQ(v->scrolls[0], std::make_pair(20, 0));
  EXPECT_EQ(stages, (std::vector<TImageScrollStage>{isStart, isEnd}));
  // A scroll that moves nothing must raise neither stage, so the count stays at the two from the
  // first scroll.
  v->ScrollBy(0, 0);
  EXPECT_EQ(stages.size(), 2u);
  // A picture smaller than the client stays at the top-left margin.
  SetPicture(*v, Solid(10, 10, clWhite));
  // The view was scrolled by 20 for the larger picture. The smaller one needs no scrolling, so the
  // old offset must be gone and the left edge back at 8 instead of -12.
  v->PaintPending();
  EXPECT_EQ(v->GetImageRect(), (TRect{8, 8, 18, 18}));
}

TEST(ImageView, ConversionsSnapAtThePictureEdges) {
  auto v = ShownView<TMyCustomImage>(200, 200);
  SetPicture(*v, Solid(5, 4, clWhite));
  v->SetZoom(3);
  const TRect i = v->GetImageRect();
  EXPECT_EQ(i, (TRect{8, 8, 23, 20}));
  // Client to picture rounds down: at zoom 3 the last client column is 14 pixels in, and 14 / 3
  // gives 4. Rounding to nearest would give 5, which is outside a picture 5 wide.
  EXPECT_EQ(v->ScreenToImagePoint({i.Right - 1, i.Bottom - 1}), (TPoint{4, 3}));
  EXPECT_EQ(v->ScreenToImagePoint({i.Right - 2, i.Top}), (TPoint{4, 0}));
  EXPECT_EQ(v->ScreenToImagePoint({i.Left + 2, i.Top + 2}), (TPoint{0, 0}));
  // The last picture pixel maps to the last client pixel, 22, and not to its own left edge at 8 +
  // 4 * 3 = 20. Other pixels, such as (2, 1) below, map to their top-left corner.
  EXPECT_EQ(v->ImageToScreenPoint({4, 3}), (TPoint{i.Right - 1, i.Bottom - 1}));
  EXPECT_EQ(v->ImageToScreenPoint({2, 1}), (TPoint{i.Left + 6, i.Top + 3}));
  // The whole picture must convert to exactly the image rectangle and back, also at zooms where 5
  // * z and 4 * z are not whole numbers. Otherwise a full repaint could miss an edge row or
  // column.
  for (double z : {0.3, 1.0, 2.5, 3.0, 7.7}) {
    v->SetZoom(z);
    const TRect zi = v->GetImageRect();
    EXPECT_EQ(v->ImageToScreenRect({0, 0, 5, 4}), zi) << z;
    EXPECT_EQ(v->ScreenToImageRect(zi), (TRect{0, 0, 5, 4})) << z;
  }
  v->SetZoom(2.5);
  const TRect zi = v->GetImageRect();
  // Round(2.5) = 2, Round(5.0) = 5.
  EXPECT_EQ(v->ImageToScreenRect({1, 1, 2, 2}), (TRect{zi.Left + 2, zi.Top + 2, zi.Left + 5, zi.Top + 5}));
  TRect r{1, 1, 3, 3};
  // The margin is Ceil(1 / zoom) + 1 picture pixels, here Ceil(0.4) + 1 = 2, so 1 becomes -1 and 3
  // becomes 5. The result is not clipped to the picture.
  v->InflateForZoom(r);
  EXPECT_EQ(r, (TRect{-1, -1, 5, 5}));
  v->SetZoom(0.25);
  r = {10, 10, 20, 20};
  v->InflateForZoom(r);
  EXPECT_EQ(r, (TRect{5, 5, 25, 25}));  // Ceil(1 / 0.25) + 1
}

TEST(ImageView, ZoomToFitUsesTheClientWithoutScrollBars) {
  auto v = ShownView<TMyCustomImage>(416, 416);
  SetPicture(*v, Solid(1000, 500, clWhite));
  // The space to fill is 416 less the two margins of 8, so 400. The width limits this picture: 400
  // / 1000 = 0.4, which makes the height 200. Scroll bars needed at the old zoom must not reduce
  // the 400.
  v->ZoomToFit();
  EXPECT_EQ(v->ImageZoom().ZoomedWidth(), 400);
  EXPECT_EQ(v->ImageZoom().ZoomedHeight(), 200);
  EXPECT_DOUBLE_EQ(v->Zoom(), 0.4);
  // A tall picture is limited by the height.
  SetPicture(*v, Solid(500, 1000, clWhite));
  v->ZoomToFit();
  EXPECT_EQ(v->ImageZoom().ZoomedHeight(), 400);
  EXPECT_EQ(v->ImageZoom().ZoomedWidth(), 200);
}

TEST(ImageView, BackgroundBorderAndShadow) {
  auto v = ShownView<TMyCustomImage>(100, 100);
  v->SetColor(clTeal);
  SetPicture(*v, Solid(50, 40, clWhite));
  // A size of 9 is refused and not clamped: the shadow stays at 0. The 5 set next is accepted and
  // is the size the pixels below are drawn with.
  v->SetShadowSize(9);
  EXPECT_EQ(v->ShadowSize(), 0);
  v->SetShadowSize(5);
  v->SetBorderColor(clRed);
  v->PaintPending();
  EXPECT_EQ(At(*v, 0, 0), clTeal);
  EXPECT_EQ(At(*v, 7, 7), clRed);      // the border, one pixel out
  EXPECT_EQ(At(*v, 8, 8), clWhite);    // the picture
  // The picture covers columns 8 to 57, so the border stands at 7 and at 58. Column 61, read next,
  // is then within the 5 shadow pixels beyond it.
  EXPECT_EQ(At(*v, 58, 30), clRed);    // the border's right side
  // The shadow darkens the view colour right of and below the border.
  const TColor shade = At(*v, 61, 30);
  EXPECT_NE(shade, clTeal);
  // Teal has no red and 0x80 in both green and blue, so a sum below 0x80 * 2 means the colour
  // really got darker and not merely different.
  EXPECT_LT(GetRValue(shade) + GetGValue(shade) + GetBValue(shade), 0x80 * 2 + 0);
  // A picture only 7 client pixels wide gets no shadow.
  v->SetBorderColor(clNone);
  // The border is switched off first because it would colour column 15, the first one right of a
  // picture covering 8 to 14. Row 30 lies well inside the picture's height, where a shadow would
  // show.
  SetPicture(*v, Solid(7, 60, clWhite));
  v->Invalidate();
  v->PaintPending();
  for (int x = 15; x < 30; ++x) EXPECT_EQ(At(*v, x, 30), clTeal) << x;
}

TEST(ImageView, CheckerboardIsAnchoredAtThePictureCorner) {
  auto v = ShownView<TMyCustomImage>(60, 60);
  // The picture is filled with its own transparent colour, so the checkerboard shows through at
  // every picture pixel read below.
  TBitmap b = Solid(30, 30, clRed);
  b.SetTransparentColor(clRed);
  b.SetTransparent(true);
  SetPicture(*v, b);
  v->Invalidate();
  v->PaintPending();
  // 4-pixel cells from the picture's corner at (8, 8): grey, white, grey.
  const TColor grey = TColor(0xC3C3C3);
  EXPECT_EQ(At(*v, 8, 8), grey);
  EXPECT_EQ(At(*v, 11, 11), grey);
  EXPECT_EQ(At(*v, 12, 8), clWhite);
  EXPECT_EQ(At(*v, 12, 12), grey);
  EXPECT_EQ(CreateCheckerBitmap(8).Width(), 16);
}

TEST(ImageView, GridVisibilityStepAndUnits) {
  auto v = ShownView<TMyCustomImage>(120, 120);
  SetPicture(*v, Solid(320, 320, clWhite));
  v->ShowGrid = true;
  v->GridColor = clRed;
  // The grid step is 16 picture pixels. Client column 8 is the picture's left edge and would carry
  // a line at any zoom, so white there shows that the whole grid was left out.
  v->SetZoom(0.1);  // 1.6 client pixels apart: not drawn
  v->PaintPending();
  EXPECT_EQ(At(*v, 8, 12), clWhite);
  v->SetZoom(0.125);  // 2 pixels apart: drawn
  v->PaintPending();
  EXPECT_EQ(At(*v, 8, 12), clRed);
  EXPECT_EQ(At(*v, 10, 12), clRed);
  // At 2 client pixels a step, lines fall on even distances from the corner at (8, 8). This point
  // is 1 and 5 away, so it is between lines in both directions.
  EXPECT_EQ(At(*v, 9, 13), clWhite);
  v->SetZoom(1);
  v->PaintPending();
  EXPECT_EQ(At(*v, 8 + 16, 30), clRed);
  EXPECT_EQ(At(*v, 8 + 17, 30), clWhite);
  v->GridUnit = 1;
  // With a resolution of 254, unit 1 gives 254 / 2.54 = 100 picture pixels and unit 2 the full
  // 254, which is a step of one centimetre and one inch.
  v->PictureDocument().ResolutionX = 254;
  EXPECT_DOUBLE_EQ(v->GridStep(), 100.0);
  v->GridUnit = 2;
  EXPECT_DOUBLE_EQ(v->GridStep(), 254.0);
  // Snapping to the grid.
  v->GridUnit = 0;
  v->GridAlign = true;
  TRect r{8 + 20, 8 + 35, 8 + 50, 8 + 70};
  // The rectangle is in client coordinates, but grid lines are counted from the picture's corner
  // at 8. The distances 20, 35, 50 and 70 go to 16, 32, 48 and 64.
  v->SnapRectToGrid(r);
  EXPECT_EQ(r, (TRect{8 + 16, 8 + 32, 8 + 48, 8 + 64}));
}

TEST(ImageView, SuspendedPaintingPaintsNothing) {
  auto v = ShownView<TRecordingView>(60, 60);
  SetPicture(*v, Solid(20, 20, clWhite));
  const int before = v->draws;
  // Suspensions nest: after two calls with true and one with false, painting is still held back,
  // even for the direct RepaintRect.
  v->SuspendPaint(true);
  v->SuspendPaint(true);
  v->SuspendPaint(false);
  v->Invalidate();
  v->PaintPending();
  v->RepaintRect({0, 0, 60, 60});
  EXPECT_EQ(v->draws, before);
  v->SuspendPaint(false);
  // The requests made while suspended are not lost, but together they lead to a single drawing.
  v->PaintPending();
  EXPECT_EQ(v->draws, before + 1);
}

TEST(ImageView, AnEmptyPicturePaintsTheColourAndStillFiresOnPaint) {
  auto v = ShownView<TMyCustomImage>(40, 30);
  SetPicture(*v, Solid(10, 10, clWhite));
  v->Invalidate();
  v->PaintPending();
  const TRect last = v->LastPaintRect;
  EXPECT_EQ(last, (TRect{0, 0, 40, 30}));
  int paints = 0;
  // Connected after the first paint, so the count covers just the paint without a picture.
  // LastPaintRect must keep its earlier value through that paint.
  QObject::connect(v.get(), &TMyCustomImage::OnPaint, [&](TCanvas&) { ++paints; });
  v->SetColor(clNavy);
  v->Picture().Clear();
  v->Picture().Changed();
  v->Invalidate();
  v->PaintPending();
  EXPECT_EQ(At(*v, 15, 15), clNavy);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(v->LastPaintRect, last);
}

TEST(ImageView, RepaintRectDrawsOnlyThePictureInsideIt) {
  auto v = ShownView<TMyCustomImage>(60, 60);
  v->SetColor(clTeal);
  SetPicture(*v, Solid(20, 20, clWhite));
  v->PaintPending();
  // The canvas is changed without calling Changed, so the window still shows white until a repaint
  // is asked for. What turned blue is therefore exactly the repainted part.
  v->Picture().Canvas().Brush.Color = clBlue;
  v->Picture().Canvas().FillRect({0, 0, 20, 20});
  v->RepaintImageRect({2, 2, 3, 3});  // grown by 2 on each side
  EXPECT_EQ(At(*v, 8, 8), clBlue);
  EXPECT_EQ(At(*v, 8 + 4, 8 + 4), clBlue);
  EXPECT_EQ(At(*v, 8 + 5, 8 + 5), clWhite);
  // The rectangle {2, 2, 3, 3} grown by 2 is {0, 0, 5, 5}, and the margin of 8 moves it to {8, 8,
  // 13, 13}.
  EXPECT_EQ(v->LastPaintRect, (TRect{8, 8, 13, 13}));
}

TEST(ImageView, ScrollingPaintsOnlyTheBandThatComesIntoView) {
  auto v = ShownView<TMyCustomImage>(100, 100);
  TBitmap b(300, 300, TPixelFormat::pf24bit);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 300; ++x) test_bitmaps::SetPx(b, x, y, TPixel24{uint8_t(x), uint8_t(y), uint8_t(x ^ y)});
  SetPicture(*v, b);
  v->Invalidate();
  v->PaintPending();
  v->ScrollBy(40, 24);
  // The last drawing covered the row band only; both bands were painted
  // and the shifted pixels show the right picture pixels.
  EXPECT_EQ(v->LastPaintRect, (TRect{0, 76, 100, 100}));
  for (int y = 0; y < 100; y += 7)
    for (int x = 0; x < 100; x += 7) {
      // After the scroll the picture's corner is at (-32, -16), so no margin is in view and each
      // client point has a picture pixel to compare with.
      const TPoint p = v->ScreenToImagePoint({x, y});
      ASSERT_EQ(At(*v, x, y), b.GetPixelColor(p.X, p.Y)) << x << "," << y;
    }
}

TEST(ImageView, CursorFollowsThePicture) {
  auto v = ShownView<TMyCustomImage>(60, 60);
  SetPicture(*v, Solid(20, 20, clWhite));
  v->SetImgCursor(crCross);
  v->SetDefaultCursor(crArrow);
  v->UpdateCursorAt(10, 10);
  EXPECT_EQ(v->Cursor(), crCross);
  v->UpdateCursorAt(40, 10);
  EXPECT_EQ(v->Cursor(), crArrow);
  TFakeInputState input;
  // A real mouse move must choose the cursor in the same way as the direct calls above. The cursor
  // was left as the arrow, so the change is visible.
  viewtest::Move(*v, input, {9, 9});
  EXPECT_EQ(v->Cursor(), crCross);
}

TEST(ImageView, CenterOnRectScrollsWithoutNotifying) {
  auto v = ShownView<TRecordingView>(100, 100);
  SetPicture(*v, Solid(400, 400, clWhite));
  v->CenterOnRect({200, 220, 220, 240});
  // The rectangle's centre is (210, 230) and the client's is (50, 50), which gives 160 and 180.
  // The margin of 8 does not enter the sum.
  EXPECT_EQ(v->ScrollX(), 160);
  EXPECT_EQ(v->ScrollY(), 180);
  EXPECT_TRUE(v->scrolls.empty());
}

TEST(ImageView, AScrollByTheUserIsToldBeforeTheContentMoves) {
  auto v = ShownView<TRecordingView>(100, 100);
  SetPicture(*v, Solid(400, 400, clWhite));
  std::vector<TRect> seen;
  // The handler reads the position at the moment of each stage: the first still finds the picture
  // at 8, the second finds it moved to -22.
  QObject::connect(v.get(), &TMyCustomImage::OnScroll, [&](TImageScrollStage) { seen.push_back(v->GetImageRect()); });
  v->horizontalScrollBar()->setValue(30);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].Left, 8);
  EXPECT_EQ(seen[1].Left, 8 - 30);
  ASSERT_EQ(v->scrolls.size(), 1u);
  EXPECT_EQ(v->scrolls[0], std::make_pair(30, 0));
}

// What the window shows is the surface, pixel for pixel: for the whole view
// and for a part of it, and for two views of different sizes painted in
// turn.
TEST(ImageView, TheWindowShowsTheSurfaceExactly) {
  TBitmap picture(170, 130, TPixelFormat::pf24bit);
  for (int y = 0; y < picture.Height(); ++y) {
    uint8_t* p = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x) {
      // Each byte follows a different formula of x and y, so a shifted row or exchanged colour
      // bytes would show up as wrong pixels.
      p[3 * x] = uint8_t(x * 3 + y);
      p[3 * x + 1] = uint8_t(y * 5);
      p[3 * x + 2] = uint8_t(x ^ y);
    }
  }
  auto big = ShownView<TMyCustomImage>(160, 120);
  auto small = ShownView<TMyCustomImage>(61, 37);
  // The large view is painted again after the small one, so anything kept from painting the
  // smaller size would be noticed.
  for (TMyCustomImage* v : {big.get(), small.get(), big.get()}) {
    SCOPED_TRACE(std::to_string(v->viewport()->width()) + " wide");
    SetPicture(*v, picture);
    // The part starts at column 7, inside the margin, and ends before column 30, so it holds both
    // background and picture and fits the 61 by 37 view too.
    const QRect part(7, 5, 23, 17);
    for (const QRect& r : {v->viewport()->rect(), part}) {
      const QImage shown = v->viewport()->grab(r).toImage().convertToFormat(QImage::Format_RGB32);
      // The loops below index the grabbed image by the size of r, so the sizes must agree before a
      // pixel is read.
      ASSERT_EQ(shown.width(), r.width());
      ASSERT_EQ(shown.height(), r.height());
      // Wrong pixels are counted and reported once per rectangle, which avoids a flood of messages
      // when a whole area differs.
      int wrong = 0;
      for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
          const QRgb c = shown.pixel(x, y);
          // The grabbed image starts at (0, 0) whatever part was asked for, while At takes view
          // coordinates, so the part's corner is added here.
          const TColor want = At(*v, r.left() + x, r.top() + y);
          if (TColor(qRed(c)) != GetRValue(want) || TColor(qGreen(c)) != GetGValue(want) ||
              TColor(qBlue(c)) != GetBValue(want))
            ++wrong;
        }
      EXPECT_EQ(wrong, 0) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
  }
}
