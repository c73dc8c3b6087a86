// The live selection on the view: the ants' pace by outline size, the hit
// zones and where the mouse goes, moving and resizing by mouse (ratio, axis
// lock, minimum size, cancel) and keys, kind changes, and that the outline
// comes off the view byte for byte.
#include <gtest/gtest.h>

#include <vector>

#include "document/selection/SelectionControl.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Clock.h"
#include "ViewTestSupport.h"

using test_bitmaps::SamePixels;
using viewtest::Move;
using viewtest::Press;
using viewtest::Release;
using viewtest::ShownView;

namespace {

// These tests place a selection control over a picture and work it through the view's mouse events
// or its own KeyDown. Positions inside the control are turned into client pixels by At, whereas
// the resulting rectangle is checked in picture pixels. ShowAt has to come before At or Drag,
// since both depend on where the control lies, and it empties the log of change signals so that
// only later ones count. Several tests also compare surface copies, to show that the outline
// leaves no trace.
class SelectionControl : public testing::Test {
 protected:
  void SetUp() override {
    view = ShownView<TMyImageLayered>(300, 240);
    TBitmap bg(200, 150, TPixelFormat::pf24bit);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) test_bitmaps::SetPx(bg, x, y, TPixel24{uint8_t(x), uint8_t(y), 90});
    view->Document().NewFromBitmap(&bg, nullptr, "#0");
    view->PaintPending();
    sel = new TSelectionControl(*view);  // the view owns it
    sel->AntsColor1 = TColor(0x373737);
    sel->AntsColor2 = TColor(0xDCDEDC);
    QObject::connect(sel, &TSelectionControl::OnSelChange, [this](TSelOption o) { changes.push_back(o); });
  }
  // DashStep is shared by the whole program and the pace test raises it to 4, so it goes back to
  // 2, the step of a plain rectangle, before the next test.
  void TearDown() override { DashStep = 2; }
  // Shows the selection on picture rectangle R.
  void ShowAt(const TRect& R) {
    sel->SetSelRect(R);
    sel->Show();
    view->PaintPending();
    // Cleared last, so the signals sent while the selection is being shown do not count as the
    // test's own.
    changes.clear();
  }
  // A client point of the control.
  QPoint At(int x, int y) const { return QPoint(sel->Left() + x, sel->Top() + y); }
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Move(*view, input, from, m);
    Press(*view, input, from, m);
    // The first one-pixel move only starts the drag. The next one shifts the selection by the full
    // distance from the press point, so a drag from 50 to 80 moves it by 30, not 29.
    Move(*view, input, from + QPoint(1, 0), m);
    Move(*view, input, to, m);
    Release(*view, input, to, m);
  }
  bool Has(TSelOption o) const { return std::find(changes.begin(), changes.end(), o) != changes.end(); }

  std::unique_ptr<TMyImageLayered> view;
  TSelectionControl* sel = nullptr;
  TFakeInputState input;
  std::vector<TSelOption> changes;
};

// Makes n distinct points in rows of 100, for instance number 250 at (50, 2). Only their count
// matters to the pace.
TShapePointArray Ring(int n) {
  TShapePointArray p(n);
  for (int i = 0; i < n; ++i) p[i] = TPoint{i % 100, i / 100};
  return p;
}

}  // namespace

TEST_F(SelectionControl, TheAntsPaceFollowsTheOutlineSize) {
  struct TCase {
    TMyShape shape;
    int points;
    int interval;
    int step;
  };
  // Longer outlines step less often but further: 2 every 112 ms for a rectangle, 4 every 560 ms
  // for 40000 points. The ants slow down overall, from about 18 to 7 pixels a second, and each
  // interval is a multiple of 112.
  for (const TCase c : {TCase{ssRect, 0, 112, 2}, TCase{ssPolygon, 800, 224, 3}, TCase{ssPolygon, 3738, 336, 3},
                        TCase{ssPolygon, 7374, 448, 4}, TCase{ssPolygon, 40000, 560, 4}}) {
    SCOPED_TRACE(c.points);
    // Drops the previous case's points, so that each pace depends on its own outline alone.
    sel->Manager.Clear();
    sel->Manager.Points = Ring(c.points);
    sel->SetShape(c.shape);
    sel->SetSelRect({20, 20, 120, 100});
    sel->Show();
    sel->UpdateTimer();
    EXPECT_TRUE(sel->Timer().IsActive());
    EXPECT_EQ(sel->Timer().Interval(), c.interval);
    EXPECT_EQ(DashStep, c.step);
    sel->Hide();
    EXPECT_FALSE(sel->Timer().IsActive());
  }
}

TEST_F(SelectionControl, ATickOnTheClockAdvancesTheAnts) {
  // Installed before the selection is shown, so that the ants' timer starts on the fake time and
  // the steps below are exact.
  TScopedFakeClock clock;
  ShowAt({20, 20, 120, 100});
  const int offset = sel->Manager.DashOffset;
  const TBitmap before = view->Surface();
  clock.AdvanceMs(100);
  // Moving the fake clock fires nothing by itself; Poll checks whether the interval is over. At
  // 100 ms of 112 it is not, and the 12 ms that follow complete it.
  sel->Timer().Poll();
  EXPECT_EQ(sel->Manager.DashOffset, offset);
  clock.AdvanceMs(12);
  sel->Timer().Poll();
  // The offset wraps at 8, so a step of 2 from 7 would lead to 1.
  EXPECT_EQ(sel->Manager.DashOffset, (offset + 2) % 8);
  EXPECT_FALSE(SamePixels(view->Surface(), before));
  // Painting tools and bands stop the ants.
  sel->SuspendAnimation(true);
  EXPECT_FALSE(sel->Timer().IsActive());
  sel->SuspendAnimation(false);
  EXPECT_TRUE(sel->Timer().IsActive());
}

TEST_F(SelectionControl, HitZonesOfAHundredBySixty) {
  ShowAt({20, 20, 120, 80});
  ASSERT_EQ(sel->Width(), 100);
  ASSERT_EQ(sel->Height(), 60);
  struct TCase {
    int x, y, zone;
    TCursor cursor;
  };
  // The zones run clockwise from 0 at the top-left corner to 7 on the left side, and 8 is the
  // inside. The outer five pixels belong to the border: x = 4 and x = 95 of 100 still hit a side
  // or corner.
  for (const TCase c : {TCase{3, 30, 7, crSizeWE}, TCase{96, 2, 2, crSizeNESW}, TCase{50, 57, 5, crSizeNS},
                        TCase{50, 30, 8, crSizeAll}, TCase{0, 0, 0, crSizeNWSE}, TCase{99, 59, 4, crSizeNWSE},
                        TCase{4, 55, 6, crSizeNESW}, TCase{95, 30, 3, crSizeWE}, TCase{50, 4, 1, crSizeNS}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    sel->UpdateHitZone(c.x, c.y);
    EXPECT_EQ(sel->HitZone, c.zone);
    EXPECT_EQ(sel->Cursor(), c.cursor);
  }
  sel->AllowResize = false;
  sel->UpdateHitZone(3, 30);
  // Without resizing, the border acts as part of the inside, so the left side now moves the
  // selection.
  EXPECT_EQ(sel->HitZone, 8);
  sel->AllowMove = false;
  sel->UpdateHitZone(50, 30);
  // With moving refused as well, no zone is left: -1 and the default cursor.
  EXPECT_EQ(sel->HitZone, -1);
  EXPECT_EQ(sel->Cursor(), crDefault);
}

TEST_F(SelectionControl, TheViewShowsTheZoneCursorOverTheSelection) {
  ShowAt({20, 20, 120, 80});
  Move(*view, input, At(3, 30));
  EXPECT_EQ(view->Cursor(), crSizeWE);
  Move(*view, input, At(50, 30));
  EXPECT_EQ(view->Cursor(), crSizeAll);
  // The control is 100 wide, so x = 150 lies beyond it and the view goes back to its own cursor.
  Move(*view, input, At(150, 30));
  EXPECT_EQ(view->Cursor(), crDefault);
}

TEST_F(SelectionControl, ShiftKeepsTheRatioOfTheCornerDrag) {
  ShowAt({20, 20, 120, 70});  // 100 x 50
  // Grabs the bottom-right corner two pixels inside the edges and drags it by (30, 5).
  // Unconstrained, that would give 130 x 55, which is no longer 2 to 1.
  Drag(At(98, 48), At(128, 53), Qt::ShiftModifier);
  const TRect r = sel->SelRect();
  EXPECT_EQ(r.Left, 20);
  EXPECT_EQ(r.Top, 20);
  EXPECT_EQ(r.Width(), 2 * r.Height());
  EXPECT_GT(r.Width(), 100);
  EXPECT_TRUE(Has(soStart) && Has(soChanged) && Has(soEnd));
  // KeepRatio makes Shift free the ratio again.
  sel->KeepRatio = true;
  ShowAt({20, 20, 120, 70});
  Drag(At(98, 48), At(128, 53), Qt::ShiftModifier);
  // The free result of the same drag: the right edge goes from 120 to 150 and the bottom from 70
  // to 75.
  EXPECT_EQ(sel->SelRect(), (TRect{20, 20, 150, 75}));
}

TEST_F(SelectionControl, ShiftLocksAMoveToItsDominantAxis) {
  ShowAt({20, 20, 120, 80});
  Drag(At(50, 30), At(80, 40), Qt::ShiftModifier);
  // Of the offset (30, 10) only the larger part counts, so the top stays at 20. Without Shift, the
  // next drag applies both parts from this new position.
  EXPECT_EQ(sel->SelRect(), (TRect{50, 20, 150, 80}));
  Drag(At(50, 30), At(80, 40));
  EXPECT_EQ(sel->SelRect(), (TRect{80, 30, 180, 90}));
}

TEST_F(SelectionControl, MovesAndResizesSnapToTheGrid) {
  view->GridAlign = true;
  view->GridWidth = 16;
  ShowAt({20, 20, 120, 80});
  Drag(At(50, 30), At(75, 43));  // by (25, 13): left 45, top 33
  // Snapping rounds down, as 45 becomes 32 although 48 is nearer. The size of 100 x 60 is kept, so
  // the right and bottom edges need not lie on the grid.
  EXPECT_EQ(sel->SelRect(), (TRect{32, 32, 132, 92}));
  Drag(At(sel->Width() - 2, 30), At(sel->Width() + 20, 30));  // right edge to 154
  // Only the dragged edge snaps: 132 + 22 = 154 goes down to 144, and the other three stay put.
  EXPECT_EQ(sel->SelRect(), (TRect{32, 32, 144, 92}));
}

TEST_F(SelectionControl, DoubleClicksAndForwardedMoves) {
  ShowAt({20, 20, 120, 80});
  int selDbl = 0, viewDbl = 0, viewMoves = 0;
  QObject::connect(sel, &TSelectionControl::OnDblClick, [&] { ++selDbl; });
  QObject::connect(view.get(), &TMyCustomImage::OnDblClick, [&] { ++viewDbl; });
  QObject::connect(view.get(), &TMyCustomImage::OnMouseMove, [&](TShiftState, int, int) { ++viewMoves; });
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, At(50, 30));
  EXPECT_EQ(selDbl, 1);
  // A double click contains a press, which must not leave the control in the middle of a drag.
  EXPECT_EQ(sel->DragState(), 0);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, At(150, 30));
  EXPECT_EQ(viewDbl, 1);
  // Reset because the earlier double clicks may have produced moves of their own.
  viewMoves = 0;
  Move(*view, input, At(50, 30));
  EXPECT_EQ(viewMoves, 0);
  sel->ForwardMouseMove = true;
  Move(*view, input, At(51, 30));
  EXPECT_EQ(viewMoves, 1);
}

TEST_F(SelectionControl, AResizeStopsAtTheMinimumSize) {
  struct TCase {
    double zoom;
    int min;  // client pixels
  };
  for (const TCase c : {TCase{1, 8}, TCase{12, 12}}) {
    SCOPED_TRACE(c.zoom);
    view->SetZoom(c.zoom);
    view->PaintPending();
    ShowAt({2, 2, 12, 8});
    // Brings the control's bounds up to date with the new zoom before Width, Height and At are
    // read from them.
    sel->UpdateBounds();
    // The right edge dragged far to the left of the left edge.
    Drag(At(sel->Width() - 2, sel->Height() / 2), At(-150, sel->Height() / 2));
    EXPECT_EQ(sel->SelRect().Left, 2);
    // Measured in client pixels because the limit is set there: 8 picture pixels at zoom 1, but a
    // single one at zoom 12. The edge stops at that distance instead of crossing to the other
    // side.
    EXPECT_EQ(view->ImageToScreenRect(sel->SelRect()).Width(), c.min);
    sel->Hide();
  }
}

TEST_F(SelectionControl, EscPutsTheSelectionBackWithoutAChange) {
  ShowAt({20, 20, 120, 80});
  const TBitmap before = view->Surface();
  const QPoint a = At(50, 30);
  Move(*view, input, a);
  Press(*view, input, a);
  Move(*view, input, a + QPoint(5, 0));
  Move(*view, input, a + QPoint(40, 25));
  EXPECT_TRUE(sel->IsDragging());
  EXPECT_EQ(sel->SelRect(), (TRect{60, 45, 160, 105}));
  // Leaves only the signals that Esc itself causes for the comparison below.
  changes.clear();
  int key = Qt::Key_Escape;
  sel->KeyDown(key, 0);
  EXPECT_EQ(sel->SelRect(), (TRect{20, 20, 120, 80}));
  // Listeners learn that the rectangle moved back and that the drag is over, but get no soChanged,
  // since nothing has changed in the end.
  EXPECT_EQ(changes, (std::vector<TSelOption>{soChanging, soEnd}));
  // The button is still down when Esc ends the drag. Its release must not apply the abandoned move
  // after all.
  Release(*view, input, a + QPoint(40, 25));
  EXPECT_FALSE(Has(soChanged));
  view->PaintPending();
  EXPECT_TRUE(SamePixels(view->Surface(), before));
}

TEST_F(SelectionControl, ArrowKeysMoveOrResize) {
  ShowAt({20, 20, 120, 80});
  struct TCase {
    bool allowResize, caps;
    TShiftState shift;
    TRect expect;  // from (20, 20, 120, 80)
  };
  // An arrow moves by 1, or by 8 with Shift or Caps Lock. Alt moves just the right edge, 120 to
  // 121, but falls back to moving the whole selection when resizing is not allowed.
  for (const TCase c : {TCase{true, false, 0, {21, 20, 121, 80}}, TCase{true, false, ssShift, {28, 20, 128, 80}},
                        TCase{true, true, 0, {28, 20, 128, 80}}, TCase{true, false, ssAlt, {20, 20, 121, 80}},
                        TCase{false, false, ssAlt, {21, 20, 121, 80}}}) {
    sel->SetSelRect({20, 20, 120, 80});
    sel->AllowResize = c.allowResize;
    input.SetCapsLock(c.caps);
    int key = Qt::Key_Right;
    sel->KeyDown(key, c.shift);
    EXPECT_EQ(sel->SelRect(), c.expect);
    // The drag's starting rectangle follows each key step, so it does not keep an outdated
    // position.
    EXPECT_EQ(sel->DragStartRect, c.expect);
  }
}

TEST_F(SelectionControl, OutsideTheEllipseTheMouseGoesToTheView) {
  sel->SetShape(ssEllipse);
  ShowAt({20, 20, 120, 80});
  int viewPresses = 0, selPresses = 0;
  QObject::connect(view.get(), &TMyCustomImage::OnMouseDown, [&](TMouseButton, TShiftState, int, int) { ++viewPresses; });
  QObject::connect(sel, &TSelectionControl::OnMouseDown, [&](TMouseButton, TShiftState, int, int) { ++selPresses; });
  // (3, 3) lies inside the bounding box but outside the ellipse: (47/50)² + (27/30)² is about
  // 1.69, above 1.
  const QPoint corner = At(3, 3), centre = At(50, 30);
  for (const QPoint p : {corner, centre}) {
    Move(*view, input, p);
    Press(*view, input, p);
    Release(*view, input, p);
  }
  EXPECT_EQ(viewPresses, 1);
  EXPECT_EQ(selPresses, 1);
  // Once the frame is shown, the whole bounding box belongs to the control, so the same corner no
  // longer reaches the view.
  sel->SetShowFrame(true);
  Move(*view, input, corner);
  Press(*view, input, corner);
  Release(*view, input, corner);
  EXPECT_EQ(viewPresses, 1);
  EXPECT_EQ(selPresses, 2);
  // A passive selection takes no presses at all, so even its centre goes to the view.
  sel->SetPassive(true);
  Press(*view, input, centre);
  Release(*view, input, centre);
  EXPECT_EQ(viewPresses, 2);
}

TEST_F(SelectionControl, KindsAndTurns) {
  sel->SetShape(ssPolyline);
  // Open lines enclose no area, and asking for such a kind leaves the control a rectangle.
  EXPECT_EQ(sel->Shape(), ssRect);
  sel->SetShape(ssLineWidth);
  EXPECT_EQ(sel->Shape(), ssRect);
  sel->SetShape(ssTriangle1);
  ShowAt({20, 20, 120, 80});
  sel->FlipRotate(2);
  EXPECT_EQ(sel->Shape(), ssTriangle2);
  // The turn swaps width and height, 100 x 60 to 60 x 100, while the top-left corner stays where
  // it is.
  EXPECT_EQ(sel->SelRect(), (TRect{20, 20, 80, 120}));
  EXPECT_EQ(changes.back(), soChanged);
  // Each call starts from the kind the previous one left, so the order matters. Codes 2 and 3 undo
  // each other, as 2 leads from triangle 1 to 2 and 3 leads back.
  sel->FlipRotate(1);
  EXPECT_EQ(sel->Shape(), ssTriangle4);
  sel->FlipRotate(4);
  EXPECT_EQ(sel->Shape(), ssTriangle2);
  sel->FlipRotate(3);
  EXPECT_EQ(sel->Shape(), ssTriangle1);
  sel->FlipRotate(0);
  EXPECT_EQ(sel->Shape(), ssTriangle3);
}

TEST_F(SelectionControl, ShowingHidingAndDraggingRestoreTheViewByteForByte) {
  sel->SetShape(ssEllipse);
  sel->SetShowFrame(true);
  sel->SetSelRect({20, 20, 120, 80});
  const TBitmap bare = view->Surface();
  sel->Show();
  view->PaintPending();
  EXPECT_FALSE(SamePixels(view->Surface(), bare));
  // During a drag the outline is drawn by exclusive or: back at the start
  // the view is as it was at the drag's first step.
  const QPoint a = At(50, 30);
  Move(*view, input, a);
  Press(*view, input, a);
  Move(*view, input, a + QPoint(1, 0));
  const TBitmap started = view->Surface();
  Move(*view, input, a + QPoint(30, 20));
  EXPECT_FALSE(SamePixels(view->Surface(), started));
  // Back at the press point the offset is zero, the same as after the first small move, which
  // started the drag without shifting the outline.
  Move(*view, input, a);
  EXPECT_TRUE(SamePixels(view->Surface(), started));
  Release(*view, input, a);
  sel->Hide();
  view->PaintPending();
  EXPECT_TRUE(SamePixels(view->Surface(), bare));
  // An inverted selection's ants round the picture come off too.
  sel->SetInverted(true);
  sel->Show();
  view->PaintPending();
  sel->Hide();
  view->PaintPending();
  EXPECT_TRUE(SamePixels(view->Surface(), bare));
}

TEST_F(SelectionControl, AfterAScrollTheViewIsAsIfPaintedAfresh) {
  view->SetZoom(3);
  view->PaintPending();
  // A triangle: an ellipse's pixels depend on its position (halves round
  // to even), so only a straight outline is the same moved or drawn anew.
  sel->SetShape(ssTriangle1);
  sel->SetShowFrame(true);
  ShowAt({20, 20, 70, 60});
  view->ScrollBy(37, 21);
  // Copied without painting first, so scrolling alone must already have left the picture and
  // outline complete. The full repaint below is the reference.
  const TBitmap scrolled = view->Surface();
  EXPECT_EQ(sel->BoundsRect(), view->ImageToScreenRect(sel->SelRect()));
  view->InvalidateView();
  view->PaintPending();
  EXPECT_TRUE(SamePixels(scrolled, view->Surface()));
}

TEST_F(SelectionControl, ABandOnTheViewStopsTheAnts) {
  view->SelectionMode = smShape;
  ShowAt({20, 20, 60, 60});
  EXPECT_TRUE(sel->Timer().IsActive());
  // x = 120 lies well beyond the 40-pixel-wide selection, so the press starts a band on the view
  // instead of moving the selection.
  const QPoint a = At(120, 20);
  Move(*view, input, a);
  Press(*view, input, a);
  Move(*view, input, a + QPoint(30, 30));
  EXPECT_TRUE(view->IsDragging());
  EXPECT_EQ(sel->AnimSuspendCount(), 1);
  EXPECT_FALSE(sel->Timer().IsActive());
  Release(*view, input, a + QPoint(30, 30));
  // The count must return to zero, because the timer stays off while any suspension is open.
  EXPECT_EQ(sel->AnimSuspendCount(), 0);
  EXPECT_TRUE(sel->Timer().IsActive());
}

TEST_F(SelectionControl, DeletingThePolygonsOnlyVertexRestartsTheAnts) {
  view->SelectionMode = smShape;
  view->SetSelShape(ssPolygon);
  view->MultiLine = true;
  ShowAt({20, 20, 60, 60});
  const QPoint a = At(120, 20);
  Move(*view, input, a);
  Press(*view, input, a);
  Release(*view, input, a);
  Move(*view, input, a + QPoint(30, 30));
  // The button is up again, but the polygon is still being placed, so the ants stay suspended.
  EXPECT_EQ(sel->AnimSuspendCount(), 1);
  QTest::keyClick(view.get(), Qt::Key_Delete);
  EXPECT_FALSE(view->IsDragging());
  // Cancelling through Delete has to lift the suspension just as a finished band does, or the ants
  // would stand still for good.
  EXPECT_EQ(sel->AnimSuspendCount(), 0);
  EXPECT_TRUE(sel->Timer().IsActive());
}

TEST_F(SelectionControl, ALassoBecomesTheSelection) {
  view->SelectionMode = smShape;
  view->SetSelShape(ssPolygon);
  QObject::connect(view.get(), &TMyImage::OnSelection, [this](const TRect& R, TSelOption o) {
    if (o != soEnd) return;
    // The shape has to be taken over during soEnd, while the view still holds the band's points.
    sel->CopyShapeFromView();
    sel->SetSelRect(view->ScreenToImageRect(R));
    sel->Show();
  });
  const TRect i = view->GetImageRect();
  const QPoint a(i.Left + 30, i.Top + 30);
  Move(*view, input, a);
  Press(*view, input, a);
  for (const QPoint d : {QPoint(60, 5), QPoint(80, 60), QPoint(20, 70), QPoint(5, 40)}) Move(*view, input, a + d);
  Release(*view, input, a + QPoint(5, 40));
  ASSERT_TRUE(sel->Visible());
  EXPECT_EQ(sel->Shape(), ssPolygon);
  // The start and the four moves. The release repeats the last point and adds none.
  EXPECT_EQ(sel->Manager.Points.size(), 5u);
  // The points reach from 30 to 110 across and from 30 to 100 down. Right and Bottom are
  // exclusive, hence 111 and 101.
  EXPECT_EQ(sel->SelRect(), (TRect{30, 30, 111, 101}));
  view->PaintPending();
  viewtest::SaveRender(view.get(), "selection-lasso");
}

TEST_F(SelectionControl, ANewBandReplacesTheSelectionAndLeavesNothingBehind) {
  view->SelectionMode = smShape;
  view->SetSelShape(ssRoundRect);
  ShowAt({20, 20, 60, 60});
  QObject::connect(view.get(), &TMyImage::OnSelection, [this](const TRect& R, TSelOption o) {
    // The old selection goes as soon as the band starts, so its outline is gone before the new
    // shape is taken over at soEnd.
    if (o == soStart) sel->Hide();
    if (o != soEnd) return;
    sel->CopyShapeFromView();
    sel->SetSelRect(view->ScreenToImageRect(R));
    sel->Show();
  });
  const QPoint a = At(100, 10);
  Move(*view, input, a);
  Press(*view, input, a);
  Move(*view, input, a + QPoint(20, 20));
  Move(*view, input, a + QPoint(60, 70));
  Release(*view, input, a + QPoint(60, 70));
  view->PaintPending();
  EXPECT_EQ(sel->Shape(), ssRoundRect);
  // The band starts at (20 + 100, 20 + 10) = (120, 30) in the picture and spans 60 x 70. Unlike
  // the lasso's point bounds, no extra pixel is added.
  EXPECT_EQ(sel->SelRect(), (TRect{120, 30, 180, 100}));
  const TBitmap shown = view->Surface();
  // A full repaint serves as the reference: any remains of the old outline or the band would make
  // the two surfaces differ.
  view->InvalidateView();
  view->PaintPending();
  EXPECT_TRUE(SamePixels(shown, view->Surface()));
}

TEST_F(SelectionControl, AnEllipseWithItsFrameAsShown) {
  view->SetZoom(1);
  sel->SetShape(ssEllipse);
  sel->SetShowFrame(true);
  ShowAt({30, 25, 170, 125});
  // Nothing is asserted here; the saved picture is meant to be looked at.
  viewtest::SaveRender(view.get(), "selection-ellipse");
  // Kept on screen a while on request, for a screenshot under Xvfb.
  if (const int ms = qEnvironmentVariableIntValue("BRW_HOLD_WINDOW_MS"); ms > 0) QTest::qWait(ms);
}
