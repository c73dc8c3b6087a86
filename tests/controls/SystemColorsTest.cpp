#include "platform/ui/SystemColors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <memory>

#include "platform/ui/SystemMetrics.h"

TEST(SystemColors, ConvertsColourValues) {
  EXPECT_EQ(ToQColor(clBtnFace), QColor(0xF0, 0xF0, 0xF0));  // the fixed default
  EXPECT_EQ(ToQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
  EXPECT_EQ(ToQColor(clNone), QColor(Qt::transparent));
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
  desktop.setColor(QPalette::Disabled, QPalette::Text, QColor(0x77, 0x77, 0x77));
  const TColor captionBefore = GetSysColor(COLOR_ACTIVECAPTION);
  ApplyDesktopPalette(desktop);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(0xFE, 0xFD, 0xFC));
  EXPECT_EQ(GetSysColor(COLOR_BTNSHADOW), RGB(0x40, 0x40, 0x40));
  EXPECT_EQ(GetSysColor(COLOR_GRAYTEXT), RGB(0x77, 0x77, 0x77));
  EXPECT_EQ(GetSysColor(COLOR_ACTIVECAPTION), captionBefore);  // no Qt role

  const QPalette back = PaletteFromSysColors();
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
  EXPECT_EQ(GetSystemMetrics(-1), 0);
  EXPECT_EQ(GetSystemMetrics(SystemMetricCount), 0);

  const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ApplyDesktopMetrics(*fusion);
  EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), fusion->pixelMetric(QStyle::PM_ScrollBarExtent));
  EXPECT_EQ(GetSystemMetrics(SM_CXEDGE), 2);
  ResetSystemMetrics();
  EXPECT_EQ(GetSystemMetrics(SM_CXHSCROLL), 17);
}
