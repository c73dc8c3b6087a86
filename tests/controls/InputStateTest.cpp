// Input state outside events: the shift state of key and mouse events, Caps
// Lock followed from the key events, and the fake that tests install.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "platform/ui/InputState.h"

// Modifier flags, the event's own key and the mouse buttons all end up in one set of ss bits, so
// each case compares the whole set.
TEST(InputState, ShiftStateOfEvents) {
  const QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
  // The release still carries ShiftModifier while the press above carries none, so the event's own
  // key decides: pressing Shift adds ssShift, releasing it removes the bit.
  const QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
  const QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(ShiftStateOf(shiftDown), ssShift);
  EXPECT_EQ(ShiftStateOf(shiftUp), 0u);
  EXPECT_EQ(ShiftStateOf(ctrlA), ssCtrl | ssAlt);
  const QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                        Qt::ShiftModifier);
  EXPECT_EQ(ShiftStateOf(dbl), ssShift | ssLeft | ssDouble);
  EXPECT_EQ(ShiftStateOf(Qt::NoModifier, Qt::RightButton | Qt::MiddleButton), ssRight | ssMiddle);
}

TEST(InputState, CapsLockFollowsTheKeyEvents) {
  QWidget w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // The lock may be on or off at the start. One press and release toggles it, and the click below
  // toggles it back.
  const bool before = IsCapsLockOn();
  QTest::keyPress(&w, Qt::Key_CapsLock);
  EXPECT_TRUE(IsCapsLockOn());  // held down counts
  QTest::keyRelease(&w, Qt::Key_CapsLock);
  EXPECT_EQ(IsCapsLockOn(), !before);
  QTest::keyClick(&w, Qt::Key_CapsLock);
  EXPECT_EQ(IsCapsLockOn(), before);
}

TEST(InputState, AFakeIsInstalledForItsLifetime) {
  const TInputState* real = &InputState();
  {
    // The inner braces end the fake's life before the last check, which needs the previous object
    // back.
    TFakeInputState fake;
    EXPECT_EQ(&InputState(), &fake);
    fake.SetModifiers(Qt::ShiftModifier);
    fake.SetCapsLock(true);
    EXPECT_TRUE(IsShiftDown());
    EXPECT_TRUE(IsCapsLockOn());
    QWidget w;
    w.move(30, 40);
    fake.SetCursorPosIn(&w, QPoint(5, 6));
    EXPECT_EQ(CursorPosIn(&w), QPoint(5, 6));
  }
  EXPECT_EQ(&InputState(), real);
}
