// The slider panel of the free transform dialogs: its ranges, its labels in
// the user's decimal notation and from translated words holding "%", and the
// release it reports after a drag, a key and a wheel step, so
// that every value a label shows has been released.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>

#include "controls/FoncUtils.h"
#include "dialogs/base/TransformSliders.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

std::string S(const QString& Text) { return Text.toStdString(); }

void Wheel(QSlider* Slider, int Delta) {
  const QPointF at(Slider->width() / 2.0, Slider->height() / 2.0);
  QWheelEvent e(at, Slider->mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
  QApplication::sendEvent(Slider, &e);
}

class TransformSlidersTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ResetTextsForTesting();
    ResetTextFormatForTesting();
  }
};

TEST_F(TransformSlidersTest, RangesStepsAndDefaultLabels) {
  TTransformSliders p;
  struct Row {
    QSlider* slider;
    int min, max, value, page, ticks;
  } rows[] = {
      {p.TBAngle, -1000, 1000, 0, 100, 100},
      {p.TBEchelle, 30, 230, 100, 10, 10},
      {p.TBIX, -50, 50, 0, 10, 5},
      {p.TBIY, -50, 50, 0, 10, 5},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(S(r.slider->objectName()));
    EXPECT_EQ(r.slider->minimum(), r.min);
    EXPECT_EQ(r.slider->maximum(), r.max);
    EXPECT_EQ(r.slider->value(), r.value);
    EXPECT_EQ(r.slider->pageStep(), r.page);
    EXPECT_EQ(r.slider->tickInterval(), r.ticks);
  }
  EXPECT_EQ(S(p.GB1->title()), " Rotation / Echelle ");
  EXPECT_EQ(S(p.GB3->title()), " Incliner ");
  EXPECT_EQ(S(p.LblAngle->text()), "Angle : 0.00\xC2\xB0");
  EXPECT_EQ(S(p.LblEchelle->text()), "Echelle : 100%");
  EXPECT_EQ(S(p.LblIX->text()), "Axe horizontal : 0%");
  EXPECT_EQ(S(p.LblIY->text()), "Axe vertical : 0%");
  EXPECT_TRUE(p.IsIdentity());
  EXPECT_FALSE(p.ValuesChanged);
}

TEST_F(TransformSlidersTest, LabelsFollowPositionsInTheUsersNotation) {
  SetTextDecimalSeparator(',');
  TTransformSliders p;
  p.TBAngle->setValue(450);
  p.TBEchelle->setValue(230);
  p.TBIX->setValue(-50);
  p.TBIY->setValue(7);
  EXPECT_EQ(S(p.LblAngle->text()), "Angle : 45,00\xC2\xB0");
  EXPECT_EQ(S(p.LblEchelle->text()), "Echelle : 230%");
  EXPECT_EQ(S(p.LblIX->text()), "Axe horizontal : -50%");
  EXPECT_EQ(S(p.LblIY->text()), "Axe vertical : 7%");
  p.TBAngle->setValue(-5);
  EXPECT_EQ(S(p.LblAngle->text()), "Angle : -0,50\xC2\xB0");
  EXPECT_TRUE(p.ValuesChanged);
  EXPECT_EQ(p.Angle(), -5);
  EXPECT_EQ(p.Scale(), 230);
  EXPECT_EQ(p.SkewX(), -50);
  EXPECT_EQ(p.SkewY(), 7);

  p.ValuesChanged = false;
  p.Reset();
  EXPECT_TRUE(p.IsIdentity());
  EXPECT_TRUE(p.ValuesChanged);
  EXPECT_EQ(S(p.LblAngle->text()), "Angle : 0,00\xC2\xB0");
}

// Translated words are glued before the placeholder: a "%" in them, or a
// placeholder-like "%d" or "%s", is shown as written and never takes a value.
TEST_F(TransformSlidersTest, TranslatedWordsWithPercentSignsStayText) {
  TranslationLoaded = true;
  GetTrLblAngle = "Winkel 100% %s";
  GetTrLblHorzAxis = "horizontal %d";
  GetTrLblVertAxis = "vertical %n%";
  GetTrMnuRotate = "Drehen";
  GetTrLblScale = "Ma\xC3\x9F%stab";
  GetTrMnuSkew = "&Neigen";
  GetTrFmtScale = "Ma\xC3\x9F" "stab : %d%%";
  TTransformSliders p;
  p.TBAngle->setValue(-123);
  p.TBIX->setValue(12);
  p.TBIY->setValue(-3);
  p.TBEchelle->setValue(55);
  EXPECT_EQ(S(p.LblAngle->text()), "Winkel 100% %s -12.30\xC2\xB0");
  EXPECT_EQ(S(p.LblIX->text()), "Horizontal %d : 12%");
  EXPECT_EQ(S(p.LblIY->text()), "Vertical %n% : -3%");
  EXPECT_EQ(S(p.LblEchelle->text()), "Ma\xC3\x9F" "stab : 55%");
  EXPECT_EQ(S(p.GB1->title()), FormatCaptionText("Drehen / Ma\xC3\x9F%stab", 0));
  EXPECT_EQ(S(p.GB3->title()), " Neigen ");
}

// A drag, a key and a wheel step each end in a release while the label shows the
// new value; a key held down reports once, when it is let go.
TEST_F(TransformSlidersTest, DragKeyAndWheelEachEndInARelease) {
  TTransformSliders p;
  p.resize(288, 250);
  p.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
  QSignalSpy released(&p, &TTransformSliders::Released);

  // A thumb dragged: the label moves, the release comes with the button.
  QSlider* s = p.TBIX;
  const QPoint mid(s->width() / 2, s->height() / 2);
  QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, mid);
  QTest::mouseMove(s, QPoint(s->width() - 3, mid.y()));
  EXPECT_GT(s->value(), 0);
  EXPECT_TRUE(p.ValuesChanged);
  EXPECT_EQ(released.count(), 0);
  QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->width() - 3, mid.y()));
  EXPECT_EQ(released.count(), 1);
  EXPECT_EQ(S(p.LblIX->text()), "Axe horizontal : " + std::to_string(s->value()) + "%");

  // Keys: held down (auto-repeated) it moves, the release comes at the end.
  p.TBAngle->setFocus();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QKeyEvent repeatRelease(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
  QKeyEvent repeatPress(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(p.TBAngle, &press);
  QApplication::sendEvent(p.TBAngle, &repeatRelease);
  QApplication::sendEvent(p.TBAngle, &repeatPress);
  EXPECT_EQ(p.TBAngle->value(), 2);
  EXPECT_EQ(released.count(), 1);
  QTest::keyRelease(p.TBAngle, Qt::Key_Right);
  EXPECT_EQ(released.count(), 2);
  EXPECT_EQ(S(p.LblAngle->text()), "Angle : 0.20\xC2\xB0");

  // A wheel step: the slider moves first, the release follows it.
  int valueAtRelease = 0;
  QObject::connect(&p, &TTransformSliders::Released, &p, [&] { valueAtRelease = p.TBIY->value(); });
  Wheel(p.TBIY, 120);
  ASSERT_NE(p.TBIY->value(), 0);
  QTest::qWait(1);
  QApplication::processEvents();
  EXPECT_EQ(released.count(), 3);
  EXPECT_EQ(valueAtRelease, p.TBIY->value());
  EXPECT_EQ(S(p.LblIY->text()), "Axe vertical : " + std::to_string(valueAtRelease) + "%");
}

}  // namespace
