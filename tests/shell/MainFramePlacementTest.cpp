// The main window's rectangle is the frame's: the title bar lands on the
// screen, and the position read back at exit is the one applied.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include "ProgramFolder.h"
#include "shell/MainForm.h"
#include "shell/MainSettings.h"

namespace {

TEST(MainFramePlacement, TheFrameTakesTheRectangleAndKeepsItAcrossStarts) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  const QRect available = form.screen()->availableGeometry();
  // A fake screen the size of the real one: the rectangle is clamped into it.
  const TRect screen{available.left(), available.top(), available.left() + available.width(),
                     available.top() + available.height()};
  struct TCase {
    int X, Y, W, H;
  } cases[] = {{-1, -1, -1, -1}, {0, 0, 700, 500}, {-40, -30, 640, 480}, {50, 40, 650, 490}};
  for (const TCase& c : cases) {
    form.Settings.X = c.X;
    form.Settings.Y = c.Y;
    form.Settings.W = c.W;
    form.Settings.H = c.H;
    const TRect r = MainWindowRect(c.X, c.Y, c.W, c.H, screen);
    form.ApplySettingsToFrame();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    const QRect frame = form.frameGeometry();
    EXPECT_EQ(QPoint(r.Left, r.Top), frame.topLeft()) << "stored " << c.X << "," << c.Y;
    EXPECT_GE(frame.top(), available.top()) << "the title bar is off the screen";
    form.GatherSettingsFromFrame();
    EXPECT_EQ(r.Left, form.Settings.X);
    EXPECT_EQ(r.Top, form.Settings.Y);
    form.hide();
  }
}

}  // namespace
