#include "controls/MySlider.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ControlsTestSupport.h"

namespace {

// A shown slider in a window.
TMySlider* ShownSlider(brwtest::THost& host) {
  auto* slider = new TMySlider(&host);
  slider->move(10, 10);
  host.Show();
  return slider;
}

// Drags thumb index from its tip to x (horizontal slider).
void DragTo(TMySlider* slider, int index, int x) {
  const QPoint start = slider->ThumbHitRect(index).center();
  QTest::mousePress(slider, Qt::LeftButton, {}, start);
  QTest::mouseMove(slider, QPoint(x, start.y()));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, start.y()));
}

}  // namespace

TEST(MySlider, GeometryOfTheDefaultSlider) {
  TMySlider slider;
  EXPECT_EQ(slider.size(), QSize(150, 12));
  EXPECT_EQ(slider.CursorSize(), 8);
  EXPECT_EQ(slider.ThumbCount(), 0);
  EXPECT_EQ(slider.PositionOfValue(0), 8);
  EXPECT_EQ(slider.PositionOfValue(100), 141);
  EXPECT_EQ(slider.ValueAtPosition(75), 50);
  EXPECT_EQ(slider.ValueAtPosition(8), 0);
  EXPECT_EQ(slider.ValueAtPosition(141), 100);
  // 8 + 133 / 100 x 50 = 74.5, rounded to even.
  slider.AddThumb(50, clBlack, clWhite);
  EXPECT_EQ(slider.ThumbPoint(0), QPoint(74, 3));  // below the bar
  EXPECT_EQ(slider.ThumbHitRect(0), QRect(66, 3, 16, 8));
  slider.SetBarPosition(bpBottomRight);
  EXPECT_EQ(slider.ThumbPoint(0), QPoint(74, 0));
  slider.SetOrientation(soVertical);
  EXPECT_EQ(slider.size(), QSize(12, 150));
  EXPECT_EQ(slider.ThumbHitRect(0), QRect(0, 66, 8, 16));

  // Too short for its thumbs: no division by zero.
  slider.resize(12, 17);
  EXPECT_EQ(slider.PositionOfValue(70), 8);
  EXPECT_EQ(slider.ValueAtPosition(100), 0);

  for (const auto& [asked, kept] : {std::pair{2, 4}, {30, 20}, {12, 12}}) {
    slider.SetCursorSize(asked);
    EXPECT_EQ(slider.CursorSize(), kept) << asked;
  }
}

TEST(MySlider, DraggingAndNeighbours) {
  brwtest::THost host;
  TMySlider* slider = ShownSlider(host);
  slider->resize(272, 12);
  slider->SetMax(255);
  EXPECT_EQ(slider->AddThumb(0, clBlack, clBlack), 0);
  EXPECT_EQ(slider->AddThumb(128, 0x373737, 0xC0C0C0), 1);
  EXPECT_EQ(slider->AddThumb(255, 0x373737, clWhite), 2);
  EXPECT_EQ(slider->CurrentThumb(), 2);
  QSignalSpy changes(slider, &TMySlider::OnChange);

  // A thumb stays between its neighbours, and within the range.
  DragTo(slider, 1, 400);
  EXPECT_EQ(slider->GetThumbValue(1), 255);
  DragTo(slider, 0, 270);
  EXPECT_EQ(slider->GetThumbValue(0), 255);
  EXPECT_EQ(slider->CurrentThumb(), 0);
  ASSERT_GE(changes.count(), 2);
  EXPECT_EQ(changes.last()[0].toInt(), 0);
  EXPECT_EQ(changes.last()[1].value<TChangeMode>(), cmMouse);
  EXPECT_EQ(slider->DraggedThumb(), -1);  // released

  // Three thumbs stacked at 255: repeated presses reach each of them, as
  // the scan direction alternates.
  std::set<int> reached;
  for (int i = 0; i < 4; ++i) {
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->ThumbHitRect(2).center());
    reached.insert(slider->DraggedThumb());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->ThumbHitRect(2).center());
  }
  EXPECT_TRUE(reached.count(0) && reached.count(2)) << reached.size();

  // Empty space picks nothing; nor does the second press of a double click.
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(100, 1));
  EXPECT_EQ(slider->DraggedThumb(), -1);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(100, 1));
  QTest::mouseDClick(slider, Qt::LeftButton, {}, slider->ThumbHitRect(2).center());
  EXPECT_EQ(slider->DraggedThumb(), -1);
  EXPECT_TRUE(slider->hasFocus());  // a press focuses

  slider->SetNoCross(false);
  slider->SetThumbValue(0, 10);
  EXPECT_EQ(slider->GetThumbValue(0), 10);
  slider->SetThumbValue(2, 5);
  EXPECT_EQ(slider->GetThumbValue(2), 5);  // may pass now
}

TEST(MySlider, KeysMoveTheCurrentThumb) {
  brwtest::THost host;
  TMySlider* slider = ShownSlider(host);
  slider->AddThumb(10, clBlack, clWhite);
  slider->AddThumb(90, clBlack, clWhite);
  slider->SetCurrentThumb(0);
  slider->SetCurrentThumb(7);  // not a thumb: ignored
  EXPECT_EQ(slider->CurrentThumb(), 0);
  slider->setFocus();
  QSignalSpy changes(slider, &TMySlider::OnChange);
  const struct {
    Qt::Key key;
    int value;
  } steps[] = {{Qt::Key_PageUp, 18}, {Qt::Key_Right, 19}, {Qt::Key_Down, 20},
               {Qt::Key_Left, 19},   {Qt::Key_Up, 18},    {Qt::Key_PageDown, 10},
               {Qt::Key_End, 90},    {Qt::Key_Home, 0}};
  for (const auto& s : steps) {
    QTest::keyClick(slider, s.key);
    EXPECT_EQ(slider->GetThumbValue(0), s.value) << s.key;
    EXPECT_EQ(changes.last()[1].value<TChangeMode>(), cmKey);
  }
  EXPECT_EQ(changes.count(), 8);
  QTest::keyClick(slider, Qt::Key_Home);  // already there: nothing fires
  EXPECT_EQ(changes.count(), 8);
  slider->SetThumbValue(1, 50);
  EXPECT_EQ(changes.last()[1].value<TChangeMode>(), cmProperty);
  EXPECT_EQ(slider->CurrentThumb(), 1);  // the moved thumb becomes current
}

TEST(MySlider, RangeChangesAndBeforeChange) {
  TMySlider slider;
  slider.AddThumb(30, clBlack, clWhite);
  slider.AddThumb(80, clBlack, clWhite);
  QSignalSpy changes(&slider, &TMySlider::OnChange);
  slider.SetMax(50);
  EXPECT_EQ(slider.GetThumbValue(1), 50);
  slider.SetMin(40);
  EXPECT_EQ(slider.GetThumbValue(0), 40);
  EXPECT_EQ(changes.count(), 0);  // pulled without events
  slider.SetMax(40);              // not above Min: refused
  slider.SetMin(60);              // not below Max: refused
  EXPECT_EQ(slider.Min(), 40);
  EXPECT_EQ(slider.Max(), 50);

  // The handler may alter the value; setting it back to the current one
  // leaves the thumb alone.
  int asked = 0;
  QObject::connect(&slider, &TMySlider::OnBeforeChange, [&](int index, int& value) {
    asked = value;
    if (index == 1) value = slider.GetThumbValue(1);
    else value = 45;
  });
  slider.SetThumbValue(1, 42);
  EXPECT_EQ(asked, 42);
  EXPECT_EQ(slider.GetThumbValue(1), 50);
  EXPECT_EQ(changes.count(), 0);
  slider.SetThumbValue(0, 41);
  EXPECT_EQ(slider.GetThumbValue(0), 45);
  EXPECT_EQ(changes.count(), 1);
  slider.SetThumbValue(5, 1);  // out of range: nothing, not even the handler
  EXPECT_EQ(asked, 41);
  EXPECT_EQ(slider.GetThumbValue(5), 0);
}

TEST(MySlider, Render) {
  brwtest::THost host(300, 200);
  auto add = [&](int x, int y, TBarPosition bar) {
    auto* s = new TMySlider(&host);
    s->move(x, y);
    s->SetBarPosition(bar);
    s->SetMax(255);
    s->AddThumb(0, clBlack, clBlack);
    s->AddThumb(128, 0x373737, 0xC0C0C0);
    s->AddThumb(255, 0x373737, clWhite);
    return s;
  };
  add(10, 10, bpTopLeft);
  add(10, 40, bpBottomRight);
  add(10, 70, bpCenter);
  add(10, 100, bpTopLeft)->setEnabled(false);
  TMySlider* noBar = add(10, 130, bpTopLeft);
  noBar->SetDrawBar(false);
  TMySlider* big = add(10, 160, bpTopLeft);
  big->SetCursorSize(14);
  big->resize(150, 3 + 14 + 1);
  TMySlider* vertical = add(200, 10, bpTopLeft);
  vertical->SetOrientation(soVertical);
  TMySlider* verticalFar = add(240, 10, bpBottomRight);
  verticalFar->SetOrientation(soVertical);
  host.Show();
  brwtest::SaveRender(&host, "MySlider");
}
