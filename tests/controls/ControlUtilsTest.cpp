/*
 * Checks the control helpers: object tags, the reopen delay, the beep hook, plain-text labels and
 * hints, and the end of a slider move. Tests that depend on the clock or the beep handler first
 * put a scoped replacement in place. The slider test shows and focuses its window before sending
 * simulated input.
 */
#include "platform/ui/ControlUtils.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <memory>

#include "ControlsTestSupport.h"
#include "platform/core/Clock.h"

TEST(ControlUtils, TagHoldsAnIntOrAWeakObject) {
  QObject menu;
  EXPECT_EQ(GetTag(&menu), 0);
  SetTag(&menu, -771);
  EXPECT_EQ(GetTag(&menu), -771);
  EXPECT_EQ(GetTagObject(&menu), nullptr);

  auto edit = std::make_unique<QObject>();
  SetTagObject(&menu, edit.get());
  EXPECT_EQ(GetTagObject(&menu), edit.get());
  // Storing the object displaced -771, so the integer reads 0.
  EXPECT_EQ(GetTag(&menu), 0);
  edit.reset();
  EXPECT_EQ(GetTagObject(&menu), nullptr);  // never dangling
  EXPECT_EQ(GetTag(nullptr), 0);
}

TEST(ControlUtils, ReopenGuardWaitsThreeTenthsOnTheClock) {
  TScopedFakeClock clock;
  TReopenGuard guard;
  EXPECT_TRUE(guard.CanOpen());
  guard.Note();
  EXPECT_FALSE(guard.CanOpen());
  // 299 ms is refused and 299 + 1 = 300 ms allowed, so the limit is inclusive.
  clock.AdvanceMs(299);
  EXPECT_FALSE(guard.CanOpen());
  clock.AdvanceMs(1);
  EXPECT_TRUE(guard.CanOpen());
}

TEST(ControlUtils, BeepGoesThroughTheInstalledHandler) {
  brwtest::TBeepCounter beeps;
  MessageBeep();
  MessageBeep();
  EXPECT_EQ(beeps.count, 2);
}

TEST(ControlUtils, LabelsAndHintsStayPlainText) {
  QLabel label;
  SetPlainLabelText(&label, QStringLiteral("<b>calque</b>"));
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.text(), QStringLiteral("<b>calque</b>"));

  EXPECT_EQ(PlainToolTip(QStringLiteral("Fond")), QStringLiteral("Fond"));
  // Markup is escaped rather than stripped, so the user sees the tags as typed.
  const QString rich = PlainToolTip(QStringLiteral("<i>a & b</i>"));
  EXPECT_TRUE(rich.contains(QStringLiteral("&lt;i&gt;a &amp; b&lt;/i&gt;")));
  QWidget widget;
  SetPlainToolTip(&widget, QStringLiteral("<b>x"));
  EXPECT_FALSE(widget.toolTip().contains(QStringLiteral("<b>x")));
}

TEST(ControlUtils, TrackBarReleaseCoversKeysAndGrooveClicks) {
  brwtest::THost host(220, 40);
  auto* slider = new QSlider(Qt::Horizontal, &host);
  slider->setGeometry(10, 10, 200, 20);
  slider->setRange(0, 100);
  auto* release = new TTrackBarRelease(slider);
  QSignalSpy spy(release, &TTrackBarRelease::Released);
  host.Show();
  slider->setFocus();

  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->value(), 1);
  EXPECT_EQ(spy.count(), 1);
  QTest::keyClick(slider, Qt::Key_A);  // moves nothing, ends nothing
  EXPECT_EQ(spy.count(), 1);
  // The last argument marks the event as auto-repeat, which keyClick does not do, so it is built
  // and sent by hand.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(slider, &repeat);  // held key: not yet the end
  EXPECT_EQ(spy.count(), 1);

  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(180, 10));  // the groove
  // The style decides whether a groove click pages or jumps to the pointer, so only a rise above 1
  // is checked.
  EXPECT_GT(slider->value(), 1);
  EXPECT_EQ(spy.count(), 2);
}
