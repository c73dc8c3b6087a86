// The distortion frame: the ratio rule of rectangle mode and Shift, free
// corners and edges, which presses grab, keys during and outside a drag,
// the double click, and that the xor frame comes off the view byte for
// byte.
#include <gtest/gtest.h>

#include <vector>

#include "document/view/DeformControl.h"
#include "pixel/TestBitmaps.h"
#include "ViewTestSupport.h"

using viewtest::ShownView;

namespace {

class DeformControl : public testing::Test {
 protected:
  void SetUp() override {
    view = ShownView<TMyImageLayered>(320, 240);
    TBitmap bg(280, 200, TPixelFormat::pf24bit);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 280; ++x) test_bitmaps::SetPx(bg, x, y, TPixel24{uint8_t(x), uint8_t(y), 90});
    view->Document().NewFromBitmap(&bg, nullptr, "#0");
    view->PaintPending();
    frame = new TDeformControl(*view);  // the view owns it
    QObject::connect(frame, &TDeformControl::OnChange, [this](int s) { stages.push_back(s); });
    QObject::connect(frame, &TOverlayControl::OnDblClick, [this] { ++confirmed; });
    frame->SetRect(TRect{10, 10, 210, 110}, true);  // 200 x 100
    frame->Show();
    stages.clear();
  }
  // At zoom 1 control pixels are picture pixels.
  void Drag(TPoint from, TPoint to, TShiftState shift = 0) {
    frame->MouseDown(mbLeft, shift, from.X, from.Y);
    frame->MouseMove(shift, to.X, to.Y);
  }
  std::unique_ptr<TMyImageLayered> view;
  TDeformControl* frame = nullptr;
  std::vector<int> stages;
  int confirmed = 0;
};

}  // namespace

TEST_F(DeformControl, TheRightEdgeKeepsTheRatioUnlessShiftSaysOtherwise) {
  EXPECT_DOUBLE_EQ(frame->Ratio, 2.0);
  struct TCase {
    bool keep;
    TShiftState shift;
    int bottom;
  };
  // Width 240: with the ratio the height follows (Top + round(240 / 2)).
  for (const TCase c : {TCase{true, 0, 130}, TCase{true, ssShift, 110}, TCase{false, 0, 110},
                        TCase{false, ssShift, 130}}) {
    SCOPED_TRACE(c.bottom);
    frame->SetRect(TRect{10, 10, 210, 110}, true);
    frame->KeepRatio = c.keep;
    Drag({210, 60}, {250, 63}, c.shift);
    frame->MouseUp(mbLeft, c.shift, 250, 63);
    EXPECT_EQ(frame->GetBounds(), (TRect{10, 10, 250, c.bottom}));
  }
}

TEST_F(DeformControl, ShiftDuringACornerDragSwitchesTheRuleAtOnce) {
  Drag({210, 110}, {250, 115});
  const TRect kept = frame->GetBounds();
  EXPECT_NE(kept, (TRect{10, 10, 250, 115}));
  EXPECT_NEAR(double(kept.Width()) / kept.Height(), 2.0, 0.05);
  stages.clear();
  frame->KeyDown(Qt::Key_Shift, ssShift);  // no mouse move
  EXPECT_EQ(frame->GetBounds(), (TRect{10, 10, 250, 115}));
  EXPECT_EQ(stages, (std::vector<int>{1}));
  frame->KeyUp(Qt::Key_Shift, 0);
  EXPECT_EQ(frame->GetBounds(), kept);
}

TEST_F(DeformControl, FreeModeMovesCornersAndEdgesOnTheirOwn) {
  frame->FreeMode = true;
  Drag({110, 10}, {120, 4});  // the top edge's handle
  frame->MouseUp(mbLeft, 0, 120, 4);
  TPoint tl, tr, br, bl;
  frame->GetCorners(tl, tr, br, bl);
  EXPECT_EQ(tl, (TPoint{20, 4}));
  EXPECT_EQ(tr, (TPoint{220, 4}));
  EXPECT_EQ(br, (TPoint{210, 110}));
  EXPECT_EQ(frame->Points[4], (TPoint{120, 4}));
  Drag({210, 110}, {230, 150});
  frame->MouseUp(mbLeft, 0, 230, 150);
  frame->GetCorners(tl, tr, br, bl);
  EXPECT_EQ(br, (TPoint{230, 150}));
  EXPECT_EQ(bl, (TPoint{10, 110}));
  EXPECT_EQ(stages, (std::vector<int>{0, 1, 3, 2, 0, 1, 3, 2}));
}

TEST_F(DeformControl, WhichPressesGrab) {
  struct TCase {
    TPoint at;
    int grabbed;
  };
  // Handles reach 3 pixels beyond the frame (and 7 from their centre).
  for (const TCase c : {TCase{{213, 113}, 2}, TCase{{217, 60}, 5}, TCase{{100, 50}, -2},
                        TCase{{230, 130}, -1}, TCase{{5, 150}, -1}}) {
    SCOPED_TRACE(c.grabbed);
    stages.clear();
    frame->MouseDown(mbLeft, 0, c.at.X, c.at.Y);
    EXPECT_EQ(frame->Grabbed, c.grabbed);
    EXPECT_EQ(stages.size(), c.grabbed == -1 ? 0u : 1u);
    frame->MouseUp(mbLeft, 0, c.at.X, c.at.Y);
  }
  frame->MouseDown(mbRight, 0, 100, 50);
  EXPECT_EQ(frame->Grabbed, -1);
}

TEST_F(DeformControl, KeysDuringAndOutsideADrag) {
  frame->KeyDown(Qt::Key_Escape, 0);  // nothing to cancel
  EXPECT_TRUE(stages.empty());

  Drag({100, 50}, {130, 70});
  EXPECT_EQ(frame->GetBounds(), (TRect{40, 30, 240, 130}));
  frame->KeyDown(Qt::Key_Right, 0);  // arrows do nothing during a drag
  EXPECT_EQ(frame->GetBounds(), (TRect{40, 30, 240, 130}));
  stages.clear();
  frame->KeyDown(Qt::Key_Escape, 0);
  EXPECT_EQ(frame->GetBounds(), (TRect{10, 10, 210, 110}));
  EXPECT_FALSE(frame->IsDragging());
  EXPECT_EQ(stages, (std::vector<int>{1, 2}));

  stages.clear();
  frame->KeyDown(Qt::Key_Left, 0);
  frame->KeyDown(Qt::Key_Down, ssShift);
  EXPECT_EQ(frame->GetBounds(), (TRect{9, 18, 209, 118}));
  EXPECT_EQ(frame->Points[5], (TPoint{209, 68}));
  EXPECT_EQ(stages, (std::vector<int>{3, 3}));
}

TEST_F(DeformControl, OnlyADoubleClickInsideConfirms) {
  frame->DblClick(213, 113);  // on a handle, outside the frame
  EXPECT_EQ(confirmed, 0);
  frame->DblClick(100, 50);
  EXPECT_EQ(confirmed, 1);
}

TEST_F(DeformControl, TheXorFrameComesOffByteForByte) {
  frame->Hide();
  view->PaintPending();
  const TBitmap before = view->Surface();
  frame->Show();
  EXPECT_FALSE(test_bitmaps::SamePixels(view->Surface(), before));
  // The handle square and the frame's first line are on the view.
  const TPoint c = view->ImageToScreenPoint(TPoint{10, 10});
  EXPECT_NE(viewtest::At(*view, c.X + 3, c.Y + 3), before.GetPixelColor(c.X + 3, c.Y + 3));
  Drag({100, 50}, {131, 77});
  frame->MouseUp(mbLeft, 0, 131, 77);
  view->Invalidate();
  view->PaintPending();  // the view draws the frame again after its picture
  frame->Hide();
  EXPECT_TRUE(test_bitmaps::SamePixels(view->Surface(), before));
}
