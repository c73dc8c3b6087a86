// The main window's stored rectangle is the frame's: the title bar lands on
// the screen, and the position written at exit is the one applied, so the
// window does not creep down by its title bar at every start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <string>

#include "ProgramFolder.h"
#include "platform/core/IniFile.h"
#include "shell/MainForm.h"
#include "shell/MainSettings.h"

namespace {

TEST(MainFramePlacement, TheFrameTakesTheRectangleAndKeepsItAcrossStarts) {
  struct TCase {
    int X, Y, W, H;
  } cases[] = {{-1, -1, -1, -1}, {0, 0, 700, 500}, {-40, -30, 640, 480}, {50, 40, 650, 490}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    std::string settings = "[Params]\nRunMulti=1\nSplashScreen=0\n";
    if (c.X != -1)
      settings += "[Position]\nX=" + std::to_string(c.X) + "\nY=" + std::to_string(c.Y) + "\nW=" + std::to_string(c.W) +
                  "\nH=" + std::to_string(c.H) + "\n";
    TProgramFolder program(settings);
    TRect r;
    {
      TMainForm form{{QStringLiteral("-noplugins")}};
      // The screen the window opens on, as the placement saw it.
      const QRect available = form.screen()->availableGeometry();
      const TRect screen{available.left(), available.top(), available.left() + available.width(),
                         available.top() + available.height()};
      r = MainWindowRect(c.X, c.Y, c.W, c.H, screen);
      form.ShowMainWindow();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      QApplication::processEvents();
      const QRect frame = form.frameGeometry();
      EXPECT_EQ(QPoint(r.Left, r.Top), frame.topLeft());
      EXPECT_GE(frame.top(), available.top()) << "the title bar is off the screen";
      form.SaveSettings();
    }
    const TIniFile ini(program.ini);
    EXPECT_EQ(ini.ReadString("Position", "X", ""), std::to_string(r.Left));
    EXPECT_EQ(ini.ReadString("Position", "Y", ""), std::to_string(r.Top));
  }
}

}  // namespace
