/*
 * Checks the conversion between TColor and QColor, the tables behind GetSysColor and
 * GetSystemMetrics, and the drawing of a disabled slider with the palette built from the colour
 * table. ApplyDesktopPalette and ApplyDesktopMetrics overwrite entries that later calls read, and
 * the matching reset functions bring the fixed defaults back. A test that applies desktop values
 * therefore has to reset them, or the tests after it in the same process would see them.
 */
#include "platform/ui/SystemColors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QSlider>
#include <QStyle>
#include <QStyleFactory>
#include <memory>
#include <utility>

#include "platform/ui/SystemMetrics.h"

TEST(SystemColors, ConvertsColourValues) {
  EXPECT_EQ(ToQColor(clBtnFace), QColor(0xF0, 0xF0, 0xF0));  // the fixed default
  EXPECT_EQ(ToQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
  EXPECT_EQ(ToQColor(clNone), QColor(Qt::transparent));
  // clDefault becomes an invalid colour, and an invalid colour comes back as clNone, so clDefault
  // does not survive a round trip.
  EXPECT_FALSE(ToQColor(clDefault).isValid());

  EXPECT_EQ(FromQColor(QColor(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(FromQColor(QColor(1, 2, 3, 128)), RGB(1, 2, 3));  // alpha dropped
  EXPECT_EQ(FromQColor(QColor(Qt::transparent)), clNone);
  EXPECT_EQ(FromQColor(QColor()), clNone);
}

TEST(SystemColors, DesktopPaletteFillsTheTableAndComesBack) {
  QPalette desktop;
  desktop.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
  desktop.setColor(QPalette::Base, QColor(0xFE, 0xFD, 0xFC));
  desktop.setColor(QPalette::Dark, QColor(0x40, 0x40, 0x40));
  // Grey text is read from the disabled group, so setting Text for that group alone is enough.
  desktop.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x77));
  const TColor captionBefore = GetSysColor(COLOR_ACTIVECAPTION);
  ApplyDesktopPalette(desktop);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(0xFE, 0xFD, 0xFC));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(0x40, 0x40, 0x40));
  EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT), RGB(0x77, 0x77, 0x77));
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), captionBefore);  // no Qt role

  const QPalette back = PaletteFromSysColors();
  // The button face colour returns in the Window role, although it went in as Button.
  EXPECT_EQ(back.color(QPalette::Window), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(back.color(QPalette::Base), QColor(0xFE, 0xFD, 0xFC));
  EXPECT_EQ(back.color(QPalette::Disabled, QPalette::WindowText), QColor(0x77, 0x77, 0x77));
  ResetSysColors();
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0xF0, 0xF0, 0xF0));
}

TEST(SystemMetrics, FixedDefaultsUntilTheDesktopIsApplied) {
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  EXPECT_EQ(GetSystemMetrics(SM_CYBORDER), 1);
  EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), 17);
  // An index just outside the table, on either side, gives 0.
  EXPECT_EQ(GetSystemMetrics(-1), 0);
  EXPECT_EQ(GetSystemMetrics(SystemMetricCount), 0);

  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ApplyDesktopMetrics(*fusion);
  EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), fusion->pixelMetric(QStyle::PM_ScrollBarExtent));
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  ResetSystemMetrics();
  EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), 17);
}

// A disabled control is drawn as disabled: a slider whose group is greyed
// shows neither the selection colour on its groove nor the look of the same
// slider enabled, as its greyed label does.
TEST(SystemColors, ADisabledSliderIsDrawnGreyed) {
  const QPalette palette = PaletteFromSysColors();
  EXPECT_NE(palette.color(QPalette::Disabled, QPalette::Highlight),
            palette.color(QPalette::Active, QPalette::Highlight));
  QWidget group;
  group.setPalette(palette);
  auto* slider = new QSlider(Qt::Horizontal, &group);
  slider->setRange(10, 100);
  // 80 in the range 10 to 100 fills 70/90 of the groove, leaving plenty of selection colour to
  // count.
  slider->setValue(80);
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setGeometry(0, 0, 280, 28);
  group.resize(280, 28);
  // Pixels of the selection colour's hue (a strong blue), shaded or not.
  const auto highlightPixels = [&] {
    const QImage shot = slider->grab().toImage();
    // Each comparison adds 0 or 1: a grey pixel has a blue minus red of 0, a strong blue one more
    // than 80.
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) n += qBlue(shot.pixel(x, y)) - qRed(shot.pixel(x, y)) > 80;
    return std::make_pair(n, shot);
  };
  const auto [enabledHighlight, enabled] = highlightPixels();
  // Disabling the parent disables the slider too, so the enabled picture has to be taken before.
  group.setEnabled(false);
  ASSERT_FALSE(slider->isEnabled());
  const auto [disabledHighlight, disabled] = highlightPixels();
  EXPECT_GT(enabledHighlight, 0) << "the enabled groove shows the selection colour";
  EXPECT_EQ(disabledHighlight, 0) << "the disabled groove still shows the selection colour";
  EXPECT_NE(enabled, disabled);
}
