// The brush outline: where and how large it is drawn at a zoom, its corner
// ticks and centre cross, that drawing it twice erases it exactly, and that
// it never stays behind when the mouse leaves the view.
#include <gtest/gtest.h>

#include "document/view/CurEx.h"
#include "pixel/TestBitmaps.h"
#include "ViewTestSupport.h"

using test_bitmaps::Solid;
using viewtest::ShownView;

namespace {

// The bounding box of the pixels that differ between two surfaces.
TRect Changed(const TBitmap& a, const TBitmap& b) {
  TRect r{};
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.GetPixelColor(x, y) != b.GetPixelColor(x, y)) {
        if (r.IsEmpty() && r.Right == 0) r = {x, y, x + 1, y + 1};
        UnionRect(r, r, TRect{x, y, x + 1, y + 1});
      }
  return r;
}

bool Same(const TBitmap& a, const TBitmap& b) { return Changed(a, b).IsEmpty(); }

class BrushOutline : public testing::Test {
 protected:
  void SetUp() override {
    view = ShownView<TMyImageLayered>(300, 240);
    TBitmap bg(200, 150, TPixelFormat::pf24bit);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) test_bitmaps::SetPx(bg, x, y, TPixel24{uint8_t(x), uint8_t(y), 90});
    view->Document().NewFromBitmap(&bg, nullptr, "#0");
    view->PaintPending();
    saved = {BrushOutlineShape, BrushOutlineWidth, BrushOutlineHeight};
  }
  void TearDown() override {
    BrushOutlineShape = uint8_t(saved[0]);
    BrushOutlineWidth = saved[1];
    BrushOutlineHeight = saved[2];
  }
  void Brush(int shape, int w, int h) {
    BrushOutlineShape = uint8_t(shape);
    BrushOutlineWidth = w;
    BrushOutlineHeight = h;
  }
  // Draws the outline once at the client position of picture pixel P and
  // answers the box of what changed; drawing again must restore the view.
  TRect DrawnAt(TPoint P) {
    const TBitmap before = view->Surface();
    TCursorEx c(view.get());
    c.Shape = BrushOutlineShape;
    c.Width = BrushOutlineWidth;
    c.Height = BrushOutlineHeight;
    const TPoint s = view->ImageToScreenPoint(P);
    c.XorAt(s.X, s.Y);
    const TRect r = Changed(before, view->Surface());
    c.XorAt(s.X, s.Y);
    EXPECT_TRUE(Same(before, view->Surface()));
    return r;
  }

  std::unique_ptr<TMyImageLayered> view;
  std::array<int, 3> saved{};
  TFakeInputState input;
};

}  // namespace

TEST_F(BrushOutline, AFifteenPixelBrushAtZoomTwo) {
  view->SetZoom(2);
  view->PaintPending();
  Brush(0, 15, 15);
  const TPoint tl = view->ImageToScreenPoint({93, 43});
  EXPECT_EQ(DrawnAt({100, 50}), (TRect{tl.X, tl.Y, tl.X + 30, tl.Y + 30}));
}

TEST_F(BrushOutline, SmallBrushesGetCornerTicks) {
  Brush(0, 3, 3);
  const TPoint tl = view->ImageToScreenPoint({49, 39});
  // Ticks of 6 - 1 = 5 pixels running up to the corners of the box grown by
  // one pixel left and up: (L - 1, T - 1) and (R, B), which stay undrawn.
  EXPECT_EQ(DrawnAt({50, 40}), (TRect{tl.X - 1 - 5, tl.Y - 1 - 5, tl.X + 3 + 5 + 1, tl.Y + 3 + 5 + 1}));
  Brush(1, 1, 1);
  const TBitmap before = view->Surface();
  const TPoint s = view->ImageToScreenPoint({50, 40});
  TCursorEx c(view.get());
  c.Width = c.Height = 1;
  c.XorAt(s.X, s.Y);
  EXPECT_EQ(view->Surface().GetPixelColor(s.X, s.Y), before.GetPixelColor(s.X, s.Y) ^ BrushOutlineColor);
  EXPECT_EQ(view->Surface().GetPixelColor(s.X - 2, s.Y - 2), before.GetPixelColor(s.X - 2, s.Y - 2) ^ BrushOutlineColor);
  EXPECT_EQ(view->Surface().GetPixelColor(s.X - 1, s.Y - 1), before.GetPixelColor(s.X - 1, s.Y - 1));
  c.XorAt(s.X, s.Y);
  EXPECT_TRUE(Same(before, view->Surface()));
}

TEST_F(BrushOutline, LargeEllipsesShowACrossAndTrianglesNeedAWideBrush) {
  const TPoint s = view->ImageToScreenPoint({100, 75});
  const TPoint tl = view->ImageToScreenPoint({100 - 29, 75 - 29});
  const int cx = tl.X + 30, cy = tl.Y + 30;
  for (int shape : {0, 2}) {
    Brush(shape, 60, 60);
    const TBitmap before = view->Surface();
    TCursorEx c(view.get());
    c.Shape = uint8_t(shape);
    c.Width = c.Height = 60;
    c.XorAt(s.X, s.Y);
    const bool cross = view->Surface().GetPixelColor(cx - 7, cy) != before.GetPixelColor(cx - 7, cy);
    EXPECT_EQ(cross, shape == 0) << shape;
    c.XorAt(s.X, s.Y);
  }
}

TEST_F(BrushOutline, EveryShapeErasesExactly) {
  for (double z : {0.5, 1.0, 3.0})
    for (int shape = 0; shape <= 4; ++shape)
      for (int w : {1, 2, 7, 23, 60}) {
        view->SetZoom(z);
        view->PaintPending();
        Brush(shape, w, w + shape);
        const TRect r = DrawnAt({60, 50});
        EXPECT_FALSE(r.IsEmpty()) << z << " " << shape << " " << w;
      }
  // The bands are cut by their thickness at the corners.
  Brush(3, 40, 40);
  EXPECT_FALSE(DrawnAt({60, 50}).IsEmpty());
}

TEST_F(BrushOutline, FollowsTheMouseAndLeavesNothingBehind) {
  Brush(0, 9, 9);
  const TBitmap clean = view->Surface();
  TCursorEx c(view.get());
  // Switched off: nothing happens.
  c.Show(false);
  c.MoveTo(50, 50);
  EXPECT_FALSE(c.Shown);
  input.SetCursorPosIn(view->viewport(), {40, 40});
  c.Show(true);
  EXPECT_TRUE(c.Shown);
  EXPECT_EQ(c.LastX, 40);
  EXPECT_FALSE(Same(clean, view->Surface()));
  c.MoveTo(60, 70);
  EXPECT_EQ(c.LastY, 70);
  c.MoveTo(-5, 70);  // out of the view
  EXPECT_EQ(c.LastX, -1);
  EXPECT_TRUE(Same(clean, view->Surface()));
  c.MoveTo(80, 80);
  c.Hide(false);
  EXPECT_FALSE(c.Shown);
  EXPECT_TRUE(Same(clean, view->Surface()));
  c.Show(false);
  c.Hide(true);  // switched off by the owner
  EXPECT_TRUE(Same(clean, view->Surface()));
  c.Show(false);
  c.MoveTo(90, 90);
  EXPECT_TRUE(Same(clean, view->Surface()));
  // A width of 0 draws nothing but follows the position.
  Brush(0, 0, 0);
  c.Show(true);
  c.MoveTo(100, 100);
  EXPECT_EQ(c.LastX, 100);
  EXPECT_TRUE(Same(clean, view->Surface()));
}

TEST_F(BrushOutline, HiddenAndShownAroundEveryDrawingOfThePicture) {
  // As the document window does: off at the start of a drawing, on at its
  // end, so the outline is never painted over.
  Brush(0, 9, 9);
  TCursorEx c(view.get());
  QObject::connect(view.get(), &TMyCustomImage::OnDraw, [&](TDrawStage s) {
    if (s == dsStart)
      c.Hide(false);
    else
      c.Show(false);
  });
  input.SetCursorPosIn(view->viewport(), {60, 60});
  c.Show(true);
  view->Invalidate();
  view->PaintPending();
  EXPECT_TRUE(c.Shown);
  view->RepaintImageRect({40, 40, 60, 60});  // under the outline
  c.Hide(false);
  // Only the picture is left: the same as a fresh drawing.
  const TBitmap afterHide = view->Surface();
  view->Invalidate();
  view->PaintPending();
  c.Hide(false);
  EXPECT_TRUE(Same(afterHide, view->Surface()));
}
