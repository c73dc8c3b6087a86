/*
 * Tests an arrow button that holds a two-arrow up-down control, larger than the button and shifted
 * so that only the wanted arrow lies under it. Mouse events go straight to the inner control, and
 * the button's OnClick must follow at the moment its click mode sets. The up-down is offset, so
 * points are mapped from button to up-down coordinates first. It is also tested alone, for its
 * arrow rectangles and for the arrow it reports with a click.
 */
#include "controls/PrevNextBtn.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ControlsTestSupport.h"

TEST(PrevNextButton, ShowsOneArrowOfItsUpDown) {
  brwtest::THost host;
  auto* button = new TPrevNextButton(&host);
  EXPECT_EQ(button->size(), QSize(17, 17));  // the scroll-arrow width
  EXPECT_EQ(button->Style(), stDown);
  EXPECT_EQ(button->ClickMode(), cmUp);
  host.Show();
  const struct {
    TPNStyle style;
    QRect themed, classic;  // the up-down in the button
    TUDOrientation orientation;
    TUDBtnType visible;
  } cases[] = {
      {stUp, QRect(-1, -1, 19, 37), QRect(0, 0, 17, 35), udVertical, btNext},
      {stDown, QRect(-1, -19, 19, 37), QRect(0, -18, 17, 35), udVertical, btPrev},
      {stLeft, QRect(-1, -1, 37, 18), QRect(0, 0, 35, 17), udHorizontal, btPrev},
      {stRight, QRect(-19, -1, 37, 18), QRect(-18, 0, 35, 17), udHorizontal, btNext},
  };
  for (const auto& c : cases) {
    button->SetStyle(c.style);
    EXPECT_EQ(button->UpDown()->geometry(), c.themed) << c.style;
    EXPECT_EQ(button->UpDown()->Orientation(), c.orientation);
    // The button's middle lies on the arrow of its style.
    const QPoint middle = button->UpDown()->mapFrom(button, QPoint(8, 8));
    // For stDown the up-down starts at y = -19, so the button's 8 becomes 27 inside it, in the
    // lower half of its height of 37, where btPrev lies.
    EXPECT_TRUE(button->UpDown()->ButtonRect(c.visible).contains(middle)) << c.style;
    {
      brwtest::TProfileGuard classic(Win2000Profile);
      button->resize(17, 17);
      // Going to another style and back has the up-down placed again under the classic profile.
      button->SetStyle(c.style == stUp ? stDown : stUp);
      button->SetStyle(c.style);
      EXPECT_EQ(button->UpDown()->geometry(), c.classic) << c.style;
    }
    // The guard has ended, so the same detour brings back the themed placement.
    button->SetStyle(c.style == stUp ? stDown : stUp);
    button->SetStyle(c.style);
  }
}

TEST(PrevNextButton, ClickModes) {
  brwtest::THost host;
  auto* button = new TPrevNextButton(&host);
  button->move(20, 20);
  QSignalSpy clicks(button, &TPrevNextButton::OnClick);
  host.Show();
  const QPoint middle(8, 8);
  TMyUpDown* upDown = button->UpDown();
  const QPoint inner = upDown->mapFrom(button, middle);

  // cmUp: on release over the button, not when the pointer left it.
  QTest::mousePress(upDown, Qt::LeftButton, {}, inner);
  EXPECT_EQ(clicks.count(), 0);
  QTest::mouseRelease(upDown, Qt::LeftButton, {}, inner);
  EXPECT_EQ(clicks.count(), 1);
  QTest::mousePress(upDown, Qt::LeftButton, {}, inner);
  // x = 40 is outside the button, which is 17 wide. QTest still delivers the release to upDown, as
  // a mouse grab would.
  QTest::mouseRelease(upDown, Qt::LeftButton, {}, upDown->mapFrom(button, QPoint(40, 8)));
  EXPECT_EQ(clicks.count(), 1);

  // cmDown: at the press, before the release.
  button->SetClickMode(cmDown);
  QTest::mousePress(upDown, Qt::LeftButton, {}, inner);
  EXPECT_EQ(clicks.count(), 2);
  QTest::mouseRelease(upDown, Qt::LeftButton, {}, inner);
  EXPECT_EQ(clicks.count(), 2);

  // cmMulti: at the press and again while held.
  button->SetClickMode(cmMulti);
  QTest::mousePress(upDown, Qt::LeftButton, {}, inner);
  EXPECT_EQ(clicks.count(), 3);
  // The press brought the count to 3, so reaching 5 takes two repeats. The 5000 ms only limit how
  // long a failure takes.
  EXPECT_TRUE(QTest::qWaitFor([&] { return clicks.count() >= 5; }, 5000));
  QTest::mouseRelease(upDown, Qt::LeftButton, {}, inner);
  // More repeats than the two awaited may have come in, so the count is read after the release
  // instead of being assumed.
  const int held = static_cast<int>(clicks.count());
  // Waits longer than the repeat delay, so that a timer still running would show up as an extra
  // click.
  QTest::qWait(TMyUpDown::RepeatDelayMs + 50);
  EXPECT_EQ(clicks.count(), held);  // the repeat stops with the release

  // Disabled: no clicks at all.
  button->setEnabled(false);
  // Qt disables child widgets along with their parent.
  EXPECT_FALSE(upDown->isEnabled());
  QTest::mouseClick(upDown, Qt::LeftButton, {}, inner);
  EXPECT_EQ(clicks.count(), held);
}

TEST(PrevNextButton, UpDownReportsWhichArrow) {
  brwtest::THost host;
  auto* upDown = new TMyUpDown(&host);
  upDown->setGeometry(10, 10, 15, 21);
  QSignalSpy clicks(upDown, &TMyUpDown::OnClick);
  host.Show();
  // The odd pixel goes to the second arrow: 21 splits into 10 and 11, and across, 15 into 7 and 8.
  // Upright, btNext comes first; lying, btPrev does.
  EXPECT_EQ(upDown->ButtonRect(btNext), QRect(0, 0, 15, 10));
  EXPECT_EQ(upDown->ButtonRect(btPrev), QRect(0, 10, 15, 11));
  QTest::mouseClick(upDown, Qt::LeftButton, {}, QPoint(7, 3));
  QTest::mouseClick(upDown, Qt::LeftButton, {}, QPoint(7, 18));
  ASSERT_EQ(clicks.count(), 2);
  EXPECT_EQ(clicks[0][0].value<TUDBtnType>(), btNext);
  EXPECT_EQ(clicks[1][0].value<TUDBtnType>(), btPrev);
  upDown->SetOrientation(udHorizontal);
  EXPECT_EQ(upDown->ButtonRect(btPrev), QRect(0, 0, 7, 21));
  EXPECT_EQ(upDown->ButtonRect(btNext), QRect(7, 0, 8, 21));
}

TEST(PrevNextButton, Render) {
  brwtest::THost host(180, 70);
  const TPNStyle styles[] = {stDown, stUp, stLeft, stRight};
  for (int i = 0; i < 4; ++i) {
    // The host is the Qt parent and deletes these widgets.
    auto* b = new TPrevNextButton(&host);
    b->move(10 + 25 * i, 10);
    b->SetStyle(styles[i]);
    auto* d = new TPrevNextButton(&host);
    d->move(10 + 25 * i, 40);
    d->SetStyle(styles[i]);
    d->setEnabled(false);
  }
  auto* upDown = new TMyUpDown(&host);
  upDown->setGeometry(120, 10, 15, 40);
  {
    brwtest::TProfileGuard classic(Win2000Profile);
    auto* b = new TPrevNextButton(&host);
    b->move(150, 10);
  }
  host.Show();
  brwtest::SaveRender(&host, "PrevNextBtn");
}
