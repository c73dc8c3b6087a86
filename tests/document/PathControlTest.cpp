// The path editor: the 11-pixel rules of adding and inserting, the modes
// that Ctrl and Shift give, effective handles (one third of the way),
// closed paths of two vertices, dragging handles and the whole path, what
// sets Modified, smoothing, flips and quarter turns, the remembered path,
// and that the xor drawing comes off the view byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "document/paths/PathControl.h"
#include "pixel/TestBitmaps.h"
#include "ViewTestSupport.h"

using viewtest::ShownView;

namespace {

TPathVertexData V(int x, int y) {
  TPathVertexData v;
  v.Point = TPoint{x, y};
  return v;
}

class PathControl : public testing::Test {
 protected:
  void SetUp() override {
    view = ShownView<TMyImageLayered>(320, 240);
    TBitmap bg(280, 200, TPixelFormat::pf24bit);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 280; ++x) test_bitmaps::SetPx(bg, x, y, TPixel24{uint8_t(x), uint8_t(y), 90});
    view->Document().NewFromBitmap(&bg, nullptr, "#0");
    view->PaintPending();
    path = new TPathControl(*view);  // the view owns it
    QObject::connect(path, &TPathControl::OnChange, [this](int s) { stages.push_back(s); });
    path->Show();
  }
  void TearDown() override { FreeRememberedPath(); }
  // At zoom 1 control pixels are picture pixels.
  void Click(int x, int y, TShiftState shift = 0) {
    path->MouseDown(mbLeft, shift, x, y);
    path->MouseUp(mbLeft, shift, x, y);
  }
  void Drag(TPoint from, TPoint to) {
    path->MouseDown(mbLeft, 0, from.X, from.Y);
    path->MouseMove(0, to.X, to.Y);
    path->MouseUp(mbLeft, 0, to.X, to.Y);
  }
  std::vector<TPoint> Points() const {
    std::vector<TPoint> p;
    for (const TPathVertexData& v : path->Vertices) p.push_back(v.Point);
    return p;
  }
  std::unique_ptr<TMyImageLayered> view;
  TPathControl* path = nullptr;
  std::vector<int> stages;
};

}  // namespace

TEST_F(PathControl, AddingAndInsertingKeepClearOfVertices) {
  path->SetEditMode(1);
  Click(20, 20);
  Click(31, 31);  // within 11 of the last vertex
  EXPECT_EQ(path->VertexCount(), 1);
  Click(32, 20);
  Click(120, 20);
  EXPECT_EQ(Points(), (std::vector<TPoint>{{20, 20}, {32, 20}, {120, 20}}));
  EXPECT_TRUE(path->Modified);
  // On the segment (32, 20)-(120, 20): near either end nothing, else an
  // insertion after its first vertex.
  Click(42, 23);
  Click(110, 17);
  EXPECT_EQ(path->VertexCount(), 3);
  Click(80, 24);
  EXPECT_EQ(Points(), (std::vector<TPoint>{{20, 20}, {32, 20}, {80, 24}, {120, 20}}));
  Click(200, 100);  // off every segment: appended
  EXPECT_EQ(path->Vertices.back().Point, (TPoint{200, 100}));
}

TEST_F(PathControl, CtrlAndShiftChangeTheMode) {
  struct TCase {
    int mode;
    bool ctrl, shift;
    int effective;
  };
  for (const TCase c : {TCase{3, true, false, 1}, TCase{1, true, false, 3}, TCase{5, true, true, 3},
                        TCase{1, false, true, 2}, TCase{5, false, true, 2}, TCase{4, false, false, 4}}) {
    SCOPED_TRACE(c.mode * 10 + c.ctrl * 2 + c.shift);
    path->EditMode = c.mode;
    path->KeyDown(c.ctrl ? Qt::Key_Control : Qt::Key_Alt, 0);
    path->KeyDown(c.shift ? Qt::Key_Shift : Qt::Key_Alt, 0);
    EXPECT_EQ(path->EffectiveMode(), c.effective);
    path->KeyUp(Qt::Key_Control, 0);
    path->KeyUp(Qt::Key_Shift, 0);
  }
  // Shift deletes in add mode.
  path->Vertices = {V(20, 20), V(80, 20), V(80, 90)};
  path->SetEditMode(1);
  path->KeyDown(Qt::Key_Shift, ssShift);
  Click(81, 21, ssShift);
  EXPECT_EQ(Points(), (std::vector<TPoint>{{20, 20}, {80, 90}}));
}

TEST_F(PathControl, DisabledHandlesStandOneThirdOfTheWay) {
  path->Bezier = true;
  path->Vertices = {V(0, 0), V(30, 60), V(90, 60)};
  path->Vertices[0].Control2 = TPoint{10, 0};
  path->Vertices[0].Control2Enabled = true;
  EXPECT_TRUE(path->SegmentCurved(0));
  EXPECT_FALSE(path->SegmentCurved(1));
  EXPECT_EQ(path->Control1Point(1), (TPoint{20, 40}));
  EXPECT_EQ(path->Control2Point(1), (TPoint{50, 60}));
  EXPECT_EQ(path->Control1Point(0), (TPoint{0, 0}));  // no previous vertex
  EXPECT_EQ(path->Control2Point(0), (TPoint{10, 0}));
  // Bounds with handles, and with the curve's samples.
  EXPECT_EQ(path->GetBounds(0), (TRect{0, 0, 91, 61}));
  EXPECT_EQ(path->GetBounds(1), (TRect{0, 0, 91, 61}));
}

TEST_F(PathControl, AClosedPathOfTwoVerticesHasNoClosingSegmentInTheEditor) {
  path->Vertices = {V(20, 20), V(100, 60)};
  path->Closed = true;
  EXPECT_EQ(path->NextVertex(1), -1);
  EXPECT_EQ(path->PrevVertex(0), -1);
  path->Hide();
  path->Show();
  int lines = 0;
  for (const TOverlayOp& op : path->DrawnOverlay()) lines += op.Kind == TOverlayOp::okLine;
  EXPECT_EQ(lines, 1);
  // The point list (and so the rendering) has it.
  TPathPointsData data;
  path->GetPointsData(data);
  EXPECT_EQ(data.Count, 3);
  path->Vertices.push_back(V(20, 100));
  EXPECT_EQ(path->NextVertex(2), 0);
}

TEST_F(PathControl, DraggingHandlesMirrorsThemWhenSymmetric) {
  path->Bezier = true;
  path->Vertices = {V(20, 100), V(100, 100), V(180, 100)};
  path->SetEditMode(3);
  for (bool symmetric : {true, false}) {
    SCOPED_TRACE(symmetric);
    path->SymmetricHandles = symmetric;
    path->Vertices[1].Control1 = TPoint{80, 90};
    path->Vertices[1].Control2 = TPoint{120, 110};
    path->Vertices[1].Control1Enabled = path->Vertices[1].Control2Enabled = true;
    Click(100, 100);  // selects the vertex: its handles can be grabbed
    EXPECT_EQ(path->Selected, 1);
    Drag({120, 110}, {130, 130});
    EXPECT_EQ(path->Vertices[1].Control2, (TPoint{130, 130}));
    EXPECT_EQ(path->Vertices[1].Control1, (symmetric ? TPoint{70, 70} : TPoint{80, 90}));
  }
  // Moving the vertex carries its handles.
  Drag({100, 100}, {110, 95});
  EXPECT_EQ(path->Vertices[1].Point, (TPoint{110, 95}));
  EXPECT_EQ(path->Vertices[1].Control2, (TPoint{140, 125}));
}

TEST_F(PathControl, WholePathMovesLeaveModifiedVertexMovesSetIt) {
  path->Vertices = {V(20, 20), V(100, 60)};
  path->Modified = false;
  path->SetEditMode(5);
  stages.clear();
  Drag({50, 50}, {60, 45});
  EXPECT_EQ(Points(), (std::vector<TPoint>{{30, 15}, {110, 55}}));
  EXPECT_EQ(stages, (std::vector<int>{0, 1, 3, 2}));
  path->KeyDown(Qt::Key_Left, 0);
  path->KeyDown(Qt::Key_Down, ssShift);
  EXPECT_EQ(Points(), (std::vector<TPoint>{{29, 23}, {109, 63}}));
  EXPECT_FALSE(path->Modified);

  // Escape puts a dragged path back.
  path->MouseDown(mbLeft, 0, 50, 50);
  path->MouseMove(0, 90, 90);
  path->KeyDown(Qt::Key_Escape, 0);
  EXPECT_EQ(Points(), (std::vector<TPoint>{{29, 23}, {109, 63}}));
  EXPECT_EQ(path->Grabbed, -1);

  path->SetEditMode(3);
  Drag({29, 23}, {40, 30});
  EXPECT_EQ(path->Vertices[0].Point, (TPoint{40, 30}));
  EXPECT_TRUE(path->Modified);
}

TEST_F(PathControl, SmoothingAndResettingHandles) {
  path->Bezier = true;
  // A corner, a collinear vertex and a vertex closer than 12 to a neighbour.
  path->Vertices = {V(20, 20), V(100, 20), V(100, 100), V(100, 180), V(105, 185)};
  path->Modified = false;
  path->SmoothAllHandles();
  EXPECT_FALSE(path->Modified);
  const TPathVertexData& corner = path->Vertices[1];
  ASSERT_TRUE(corner.Control1Enabled && corner.Control2Enabled);
  // Control2 mirrors Control1 through the vertex.
  EXPECT_EQ(corner.Control1.X + corner.Control2.X, 200);
  EXPECT_EQ(corner.Control1.Y + corner.Control2.Y, 40);
  EXPECT_FALSE(path->Vertices[2].Control1Enabled);  // collinear
  EXPECT_FALSE(path->Vertices[3].Control1Enabled);  // 7 from its successor
  EXPECT_FALSE(path->Vertices[0].Control1Enabled);  // an open end
  // Whichever way the path turns, the incoming handle points back toward
  // the previous vertex (else the curve loops at the vertex).
  for (const TPoint b : {TPoint{200, 150}, TPoint{0, 150}, TPoint{180, -60}, TPoint{20, -60}}) {
    SCOPED_TRACE(b.X * 1000 + b.Y);
    path->Vertices = {V(30, 30), V(100, 20), V(b.X, b.Y)};
    path->SmoothHandles(1);
    const TPathVertexData& v = path->Vertices[1];
    ASSERT_TRUE(v.Control1Enabled);
    EXPECT_GT((v.Control1.X - 100) * (30 - 100) + (v.Control1.Y - 20) * (30 - 20), 0);
    EXPECT_GT((v.Control2.X - 100) * (b.X - 100) + (v.Control2.Y - 20) * (b.Y - 20), 0);
  }
  path->ResetAllHandles();
  EXPECT_TRUE(path->Modified);
  for (const TPathVertexData& v : path->Vertices) EXPECT_FALSE(v.Control1Enabled || v.Control2Enabled);
}

TEST_F(PathControl, FlipsKeepTheBoundsQuarterTurnsTurnAboutTheirCentre) {
  const std::vector<TPathVertexData> start = {V(100, 10), V(110, 60), V(105, 30)};
  struct TCase {
    int code;
    TRect bounds;
  };
  // The bounds (100, 10, 111, 61) turned about their centre (105.5, 35.5).
  for (const TCase c : {TCase{0, {100, 10, 111, 61}}, TCase{1, {100, 10, 111, 61}},
                        TCase{4, {100, 10, 111, 61}}, TCase{2, {80, 30, 131, 41}},
                        TCase{3, {80, 30, 131, 41}}}) {
    SCOPED_TRACE(c.code);
    path->Vertices = start;
    path->FlipRotate(c.code);
    EXPECT_EQ(path->GetBounds(2), c.bounds);
  }
  path->Vertices = start;
  path->FlipRotate(2);
  EXPECT_EQ(path->Vertices[0].Point, (TPoint{130, 30}));  // the top-left corner went top-right
  for (int k = 0; k < 3; ++k) path->FlipRotate(2);
  EXPECT_EQ(path->Vertices, start);
  path->FlipRotate(0);
  EXPECT_EQ(Points(), (std::vector<TPoint>{{110, 10}, {100, 60}, {105, 30}}));
}

TEST_F(PathControl, TheRememberedPathComesBackOnlyOnTheSameSize) {
  path->Vertices = {V(20, 20), V(100, 60)};
  path->Bezier = true;
  path->Closed = true;
  path->RememberPath();
  EXPECT_TRUE(CanRestoreRememberedPath(*view));
  path->Clear();
  path->Bezier = path->Closed = false;
  path->RestoreRememberedPath();
  EXPECT_EQ(Points(), (std::vector<TPoint>{{20, 20}, {100, 60}}));
  EXPECT_FALSE(path->Modified);

  TBitmap other(90, 90, TPixelFormat::pf24bit);
  view->Document().NewFromBitmap(&other, nullptr, "#0");
  EXPECT_FALSE(CanRestoreRememberedPath(*view));
  path->Clear();
  path->Bezier = path->Closed = false;
  RememberedPath()->RestoreTo(*path);
  EXPECT_EQ(path->VertexCount(), 0);
  EXPECT_TRUE(path->Bezier && path->Closed);
}

TEST_F(PathControl, APendingTransformationIsShownAndApplied) {
  path->Vertices = {V(20, 20), V(100, 60)};
  TAffineTransformation t;
  t.TranslateBy(5, -3);
  path->SetTransformation(&t);
  EXPECT_EQ(path->VertexPoint(1), (TPoint{105, 57}));
  EXPECT_EQ(path->Vertices[1].Point, (TPoint{100, 60}));
  path->SetEditMode(1);
  Click(200, 150);  // no editing meanwhile
  EXPECT_EQ(path->VertexCount(), 2);
  path->ApplyTransformation();
  EXPECT_EQ(Points(), (std::vector<TPoint>{{25, 17}, {105, 57}}));
  EXPECT_TRUE(path->Modified);
}

TEST_F(PathControl, TheXorDrawingComesOffByteForByte) {
  path->Hide();
  view->PaintPending();
  const TBitmap before = view->Surface();
  path->Bezier = true;
  path->Vertices = {V(20, 20), V(100, 20), V(100, 100), V(30, 120)};
  path->Closed = true;
  path->SmoothAllHandles();
  path->Selected = 1;
  path->EditMode = 3;
  path->Show();
  EXPECT_FALSE(test_bitmaps::SamePixels(view->Surface(), before));
  Drag({100, 100}, {140, 130});
  view->Invalidate();
  view->PaintPending();  // drawn again after the picture
  path->Offset(3, 4);
  path->Hide();
  EXPECT_TRUE(test_bitmaps::SamePixels(view->Surface(), before));
}

TEST_F(PathControl, TheViewsMouseReachesThePathInControlPixels) {
  view->SetZoom(2);
  view->PaintPending();
  TFakeInputState input;
  int viewPresses = 0;
  QObject::connect(view.get(), &TMyCustomImage::OnMouseDown,
                   [&](TMouseButton, TShiftState, int, int) { ++viewPresses; });
  path->SetEditMode(1);
  const TPoint c = view->ImageToScreenPoint(TPoint{20, 20});
  const QPoint at(c.X, c.Y);
  viewtest::Press(*view, input, at);
  viewtest::Release(*view, input, at);
  // 12 screen pixels are 6 picture pixels: far enough on the screen.
  viewtest::Press(*view, input, at + QPoint(12, 0));
  viewtest::Release(*view, input, at + QPoint(12, 0));
  viewtest::Press(*view, input, at + QPoint(23, 11));
  viewtest::Release(*view, input, at + QPoint(23, 11));
  EXPECT_EQ(Points(), (std::vector<TPoint>{{20, 20}, {26, 20}}));
  EXPECT_EQ(viewPresses, 0);
  path->PassMouseToView = true;
  viewtest::Press(*view, input, at + QPoint(60, 0));
  viewtest::Release(*view, input, at + QPoint(60, 0));
  EXPECT_EQ(viewPresses, 1);
  EXPECT_EQ(path->VertexCount(), 3);
  // Outside the picture the view has the mouse to itself.
  path->PassMouseToView = false;
  const TRect img = view->GetImageRect();
  viewtest::Press(*view, input, QPoint(img.Right + 2, img.Top + 2));
  EXPECT_EQ(viewPresses, 2);
  EXPECT_EQ(path->VertexCount(), 3);
}

TEST_F(PathControl, TheDrawingFollowsTheViewWhenItScrollsAndZooms) {
  view->SetZoom(2);
  view->PaintPending();
  path->Vertices = {V(20, 20), V(150, 30), V(120, 150), V(40, 110)};
  path->Closed = true;
  path->Hide();
  path->Show();
  const TRect before = view->GetImageRect();
  view->ScrollBy(30, 20);
  view->PaintPending();
  ASSERT_NE(view->GetImageRect(), before);
  path->Offset(2, 1);  // redrawn at the scrolled place
  view->SetZoom(1.5);
  view->PaintPending();  // the picture and the path drawn anew
  path->Offset(-4, 3);
  path->Hide();
  const TBitmap shown = view->Surface();
  view->Invalidate();
  view->PaintPending();
  EXPECT_TRUE(test_bitmaps::SamePixels(shown, view->Surface()));
}
