// The rubber band on the view: which bands are refused, cut or constrained,
// the points a lasso keeps, how polygons placed click by click end, the
// right click that opens no menu, arrow scrolling, and that the band drawn
// by exclusive or comes off the view byte for byte.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <vector>

#include "pixel/TestBitmaps.h"
#include "ViewTestSupport.h"

using viewtest::Move;
using viewtest::Press;
using viewtest::Release;
using viewtest::ShownView;

namespace {

// Each test drives a shown view with made-up mouse and key input, then reads what the view
// reported. The fixture logs each selection signal in arrival order, so a test can look at the
// first or last one, or search them all. Drag makes a band in one stroke, while Click places
// polygon vertices one at a time. Positions are client pixels counted from the picture's corner,
// and the drawing tests compare copies of the view's surface taken before and after.
struct TBandEvent {
  TRect R;
  TSelOption Option;
};

class RubberBand : public testing::Test {
 protected:
  void SetUp() override {
    view = ShownView<TMyImageLayered>(300, 240);
    TBitmap bg(200, 150, TPixelFormat::pf24bit);
    // Both x (up to 199) and y (up to 149) fit a byte, so no two pixels share a colour and a patch
    // put back in the wrong place shows in a byte comparison.
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) test_bitmaps::SetPx(bg, x, y, TPixel24{uint8_t(x), uint8_t(y), 90});
    view->Document().NewFromBitmap(&bg, nullptr, "#0");
    view->SelectionMode = smShape;
    view->PaintPending();
    // Connected after the document is loaded, so signals fired during loading are not in the log.
    QObject::connect(view.get(), &TMyImage::OnSelection,
                     [this](const TRect& R, TSelOption O) { events.push_back({R, O}); });
  }
  // The picture's top-left corner in client pixels.
  QPoint Origin() {
    // Read afresh on each call, because changing the zoom can move the picture in the view.
    const TRect i = view->GetImageRect();
    return QPoint(i.Left, i.Top);
  }
  // Makes exactly one move between press and release, so a freehand lasso drawn this way has only
  // its start and one more point.
  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers m = Qt::NoModifier) {
    Move(*view, input, from, m);
    Press(*view, input, from, m);
    Move(*view, input, to, m);
    Release(*view, input, to, m);
  }
  bool Has(TSelOption o) const {
    for (const TBandEvent& e : events)
      if (e.Option == o) return true;
    return false;
  }
  void Key(int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    // The modifiers go into the fake input state as well as the Qt event, so both sources agree.
    input.SetModifiers(m);
    QTest::keyClick(view.get(), Qt::Key(key), m);
  }
  // Takes the button as a parameter so that a polygon can also be finished with the right one. The
  // move comes first, so the band's loose end is already at p when the button goes down.
  void Click(QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    Move(*view, input, p);
    input.SetCursorPosIn(view->viewport(), p);
    QTest::mousePress(view->viewport(), b, Qt::NoModifier, p);
    QTest::mouseRelease(view->viewport(), b, Qt::NoModifier, p);
  }

  std::unique_ptr<TMyImageLayered> view;
  TFakeInputState input;
  std::vector<TBandEvent> events;
};

}  // namespace

// Without movement not even soStart is sent, unlike a band that is too small, which starts and
// then ends with soNoValid.
TEST_F(RubberBand, APressAndReleaseWithoutMovingFiresNothing) {
  const QPoint p = Origin() + QPoint(40, 40);
  Move(*view, input, p);
  Press(*view, input, p);
  Release(*view, input, p);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(view->IsDragging());
}

TEST_F(RubberBand, BandsBelowTheMinimumSizeAreRefused) {
  struct TCase {
    double zoom;
    int side;
    bool accepted;
  };
  // The minimum is Max(8, Ceil(Zoom)) client pixels.
  for (const TCase c : {TCase{1, 7, false}, TCase{1, 8, true}, TCase{12, 11, false}, TCase{12, 12, true}}) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " side " << c.side);
    view->SetZoom(c.zoom);
    view->PaintPending();
    events.clear();
    const QPoint a = Origin() + QPoint(c.zoom > 1 ? 0 : 30, c.zoom > 1 ? 0 : 30);
    Drag(a, a + QPoint(c.side, c.side));
    // front() and back() are undefined on an empty vector, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().Option, soStart);
    EXPECT_EQ(events.back().Option, c.accepted ? soEnd : soNoValid);
    EXPECT_FALSE(Has(soChanged));
  }
}

TEST_F(RubberBand, ARectangleIsCutAtThePictureEdge) {
  const TRect i = view->GetImageRect();
  Drag(Origin() + QPoint(100, 90), QPoint(295, 235));
  ASSERT_EQ(events.back().Option, soEnd);
  // The drag runs past the picture's bottom-right corner, so the band ends at Right and Bottom,
  // which leaves 100 x 60 of the 200 x 150 picture.
  EXPECT_EQ(events.back().R, (TRect{i.Left + 100, i.Top + 90, i.Right, i.Bottom}));
}

TEST_F(RubberBand, ShiftMakesTheRectangleSquare) {
  // The drag covers 80 x 30, and the shorter side sets the square: 30 x 30.
  Drag(Origin() + QPoint(10, 10), Origin() + QPoint(90, 40), Qt::ShiftModifier);
  ASSERT_EQ(events.back().Option, soEnd);
  EXPECT_EQ(events.back().R.Width(), 30);
  EXPECT_EQ(events.back().R.Height(), 30);
}

TEST_F(RubberBand, ShiftHoldsLinesHorizontalVerticalOrDiagonal) {
  view->SelectionMode = smLine;
  view->SetLineShape(ssLine);
  struct TCase {
    QPoint to;
    TRect line;  // relative to the start
  };
  // (100, 20) is nearly flat and loses its height, while (100, 90) is nearly diagonal and is cut
  // to the smaller offset, 90 by 90. The last case keeps its negative signs, so the rectangle
  // holds the start and end points and Left may exceed Right.
  for (const TCase c : {TCase{{100, 20}, {0, 0, 100, 0}}, TCase{{100, 90}, {0, 0, 90, 90}},
                        TCase{{20, 100}, {0, 0, 0, 100}}, TCase{{-100, -90}, {0, 0, -90, -90}}}) {
    SCOPED_TRACE(testing::Message() << c.to.x() << "," << c.to.y());
    events.clear();
    const QPoint s = Origin() + QPoint(100, 100);
    Drag(s, s + c.to, Qt::ShiftModifier);
    ASSERT_EQ(events.back().Option, soEnd);
    TRect want = c.line;
    OffsetRect(want, s.x(), s.y());
    EXPECT_EQ(events.back().R, want);
  }
}

TEST_F(RubberBand, DrawingTheBandAgainRestoresTheViewByteForByte) {
  const TBitmap before = view->Surface();
  const QPoint a = Origin() + QPoint(20, 20);
  Move(*view, input, a);
  Press(*view, input, a);
  Move(*view, input, a + QPoint(120, 80));
  const TBitmap shown = view->Surface();
  EXPECT_FALSE(test_bitmaps::SamePixels(shown, before));
  // Going to another size and back makes the view erase the band twice. If any pixel were drawn an
  // odd number of times, the picture would differ from the first one at (120, 80).
  Move(*view, input, a + QPoint(60, 30));
  Move(*view, input, a + QPoint(120, 80));
  EXPECT_TRUE(test_bitmaps::SamePixels(view->Surface(), shown));
  Key(Qt::Key_Escape);
  EXPECT_EQ(events.back().Option, soNoValid);
  EXPECT_FALSE(view->IsDragging());
  EXPECT_TRUE(test_bitmaps::SamePixels(view->Surface(), before));
}

TEST_F(RubberBand, ALassoIgnoresPointsCloserThanThreePixels) {
  view->SetSelShape(ssPolygon);
  const QPoint a = Origin() + QPoint(20, 20);
  Move(*view, input, a);
  Press(*view, input, a);
  // (2, 2) is too close although its offsets add up to 4, while (3, 0) is kept, so the sum of the
  // offsets is not the measure.
  Move(*view, input, a + QPoint(2, 2));
  EXPECT_EQ(view->BandManager().LivePoints.size(), 1u);
  Move(*view, input, a + QPoint(3, 0));
  EXPECT_EQ(view->BandManager().LivePoints.size(), 2u);
  Move(*view, input, a + QPoint(60, 0));
  Move(*view, input, a + QPoint(60, 50));
  size_t kept = 0;
  // The points must be read inside the soEnd handler, because the list is emptied once the event
  // has been sent.
  QObject::connect(view.get(), &TMyImage::OnSelection, [&](const TRect&, TSelOption o) {
    if (o == soEnd) kept = view->BandManager().Points.size();
  });
  Release(*view, input, a + QPoint(60, 50));
  EXPECT_EQ(events.back().Option, soEnd);
  // The four are the start, (3, 0), (60, 0) and (60, 50). The release at the last point adds no
  // duplicate.
  EXPECT_EQ(kept, 4u);
  EXPECT_TRUE(view->BandManager().Points.empty()) << "cleared after the event";
}

TEST_F(RubberBand, ALassoOfTwoPointsIsRefused) {
  view->SetSelShape(ssPolygon);
  const QPoint a = Origin() + QPoint(20, 20);
  Drag(a, a + QPoint(60, 40));  // one move: the start and one point
  // At 60 x 40 the band is well above the minimum size, so it is the number of points that gets it
  // refused.
  EXPECT_EQ(events.back().Option, soNoValid);
  EXPECT_FALSE(Has(soEnd));
}

TEST_F(RubberBand, APolygonClosesNearItsFirstVertexWithoutAddingOne) {
  view->SetSelShape(ssPolygon);
  view->MultiLine = true;
  const TBitmap before = view->Surface();
  const QPoint a = Origin() + QPoint(20, 20);
  Click(a);
  Move(*view, input, a + QPoint(60, 0));
  // With MultiLine on, releasing the button leaves the band open, and it follows the mouse until
  // the polygon is ended.
  EXPECT_TRUE(view->IsDragging());
  Click(a + QPoint(60, 0));
  Move(*view, input, a + QPoint(60, 50));
  Click(a + QPoint(60, 50));
  EXPECT_EQ(view->BandManager().LivePoints.size(), 3u);
  size_t kept = 0;
  QObject::connect(view.get(), &TMyImage::OnSelection, [&](const TRect&, TSelOption o) {
    if (o == soEnd) kept = view->BandManager().Points.size();
  });
  // The distance counts per axis: 7 and 6 both lie within 8, though the straight line is about 9.2
  // pixels long.
  Click(a + QPoint(7, 6));  // within 8 client pixels of the first vertex
  EXPECT_EQ(events.back().Option, soEnd);
  EXPECT_EQ(kept, 3u);
  EXPECT_FALSE(view->IsDragging());
  EXPECT_TRUE(test_bitmaps::SamePixels(view->Surface(), before));
}

TEST_F(RubberBand, EnterWithOneVertexAddsTheEndAndCancels) {
  view->SetSelShape(ssPolygon);
  view->MultiLine = true;
  const QPoint a = Origin() + QPoint(20, 20);
  Click(a);
  Move(*view, input, a + QPoint(70, 50));
  // One vertex and the mouse position make two points at most, too few for a polygon, so Enter
  // cancels instead of finishing.
  Key(Qt::Key_Return);
  EXPECT_EQ(events.back().Option, soNoValid);
  EXPECT_FALSE(Has(soEnd));
  EXPECT_FALSE(view->IsDragging());
}

TEST_F(RubberBand, DeleteTakesTheLastVertexAway) {
  view->SetSelShape(ssPolygon);
  view->MultiLine = true;
  const TBitmap before = view->Surface();
  const QPoint a = Origin() + QPoint(20, 20);
  Click(a);
  Move(*view, input, a + QPoint(60, 0));
  Click(a + QPoint(60, 0));
  Move(*view, input, a + QPoint(60, 50));
  Key(Qt::Key_Delete);
  EXPECT_EQ(view->BandManager().LivePoints.size(), 1u);
  // Removing the only vertex leaves nothing to continue from, so the band ends as a cancelled one.
  Key(Qt::Key_Delete);
  EXPECT_EQ(events.back().Option, soNoValid);
  EXPECT_FALSE(view->IsDragging());
  view->PaintPending();
  EXPECT_TRUE(test_bitmaps::SamePixels(view->Surface(), before));
}

TEST_F(RubberBand, TheRightClickThatFinishesAPolygonOpensNoMenu) {
  view->SetSelShape(ssPolygon);
  view->MultiLine = true;
  int menus = 0;
  QObject::connect(view.get(), &TMyCustomImage::OnContextPopup, [&](int, int) { ++menus; });
  // Sends the menu request to the viewport by hand, so the test decides exactly when it follows
  // the click.
  const auto contextMenu = [&](QPoint p) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, view->viewport()->mapToGlobal(p));
    QCoreApplication::sendEvent(view->viewport(), &e);
  };
  const QPoint a = Origin() + QPoint(20, 20);
  Click(a);
  Move(*view, input, a + QPoint(60, 0));
  Click(a + QPoint(60, 0));
  Move(*view, input, a + QPoint(60, 50));
  Click(a + QPoint(60, 50), Qt::RightButton);
  EXPECT_EQ(events.back().Option, soEnd);
  contextMenu(a + QPoint(60, 50));
  EXPECT_EQ(menus, 0);
  // Only the one request that belongs to the finishing click is swallowed. A second one at the
  // same place opens the menu as usual.
  contextMenu(a + QPoint(60, 50));
  EXPECT_EQ(menus, 1);
}

TEST_F(RubberBand, ArrowsScrollByThreeOrTwentyFourWithCapsLock) {
  // At zoom 4 the picture is 800 x 600 in a 300 x 240 view, which leaves ample room for the 51
  // pixels scrolled along each axis.
  view->SetZoom(4);
  view->PaintPending();
  struct TCase {
    bool caps;
    Qt::KeyboardModifiers m;
    int step;
  };
  for (const TCase c : {TCase{false, Qt::NoModifier, 3}, TCase{true, Qt::NoModifier, 24},
                        TCase{false, Qt::ShiftModifier, 24}}) {
    input.SetCapsLock(c.caps);
    // The scroll position carries over from case to case, so each step is measured from where the
    // last one ended.
    const int x = view->ScrollX(), y = view->ScrollY();
    Key(Qt::Key_Right, c.m);
    EXPECT_EQ(view->ScrollX() - x, c.step);
    Key(Qt::Key_Down, c.m);
    EXPECT_EQ(view->ScrollY() - y, c.step);
  }
}
