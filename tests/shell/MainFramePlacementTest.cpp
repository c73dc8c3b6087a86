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

// A desktop panel along the top and left: the usable area starts below and
// right of it, and the window, title bar included, lands inside it on the
// first start and from a stored position above or left of it.
TEST(MainFramePlacement, TheFrameStaysInsideAFakeScreen) {
  const TRect screen{60, 40, 1300, 900};
  TMainForm::MainScreenOverride = screen;
  struct TCase {
    int X, Y, W, H;
    QPoint Expected;
  } cases[] = {{-1, -1, -1, -1, {70, 50}}, {0, 0, 700, 500, {60, 40}}, {1200, 800, 800, 500, {500, 400}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    std::string settings = "[Params]\nRunMulti=1\nSplashScreen=0\n";
    if (c.X != -1)
      settings += "[Position]\nX=" + std::to_string(c.X) + "\nY=" + std::to_string(c.Y) + "\nW=" + std::to_string(c.W) +
                  "\nH=" + std::to_string(c.H) + "\n";
    TProgramFolder program(settings);
    TMainForm form{{QStringLiteral("-noplugins")}};
    form.ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    const QRect frame = form.frameGeometry();
    EXPECT_EQ(frame.topLeft(), c.Expected);
    EXPECT_GE(frame.top(), screen.Top) << "the title bar is under the panel";
    EXPECT_GE(frame.left(), screen.Left);
  }
  TMainForm::MainScreenOverride.reset();
}

// On X11 a position given to a native window that exists already is taken
// as its client area's (static gravity): the title bar of a window placed
// at the top of the screen goes above it. The frame's position can only
// reach the window manager as the frame's when the native window is made
// at the first show, so nothing before it, the splash included, may make
// it. Then the frame lands on the rectangle, title bar included.
TEST(MainFramePlacement, TheNativeWindowWaitsForTheFirstShowSplashIncluded) {
  const TRect screen{60, 40, 1300, 900};
  TMainForm::MainScreenOverride = screen;
  for (const char* splash : {"1", "0"}) {
    SCOPED_TRACE(std::string("splash ") + splash);
    TProgramFolder program(std::string("[Params]\nRunMulti=1\nSplashScreen=") + splash + "\n");
    TMainForm form{{QStringLiteral("-noplugins")}};
    EXPECT_EQ(form.Splash != nullptr, splash[0] == '1');
    EXPECT_FALSE(form.testAttribute(Qt::WA_WState_Created)) << "the native window is made before the frame is placed";
    form.ShowMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(70, 50));
  }
  TMainForm::MainScreenOverride.reset();
}

// The stored size is the frame's too: the window's border comes off the
// client when the size is applied and goes back on when it is saved, so a
// start, a save and a second start give one frame size, the stored one.
TEST(MainFramePlacement, TheFrameSizeIsTheStoredSizeAcrossStarts) {
  struct TCase {
    int X, Y, W, H;
  } cases[] = {{-1, -1, -1, -1}, {30, 20, 700, 500}, {30, 20, 641, 481}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    std::string settings = "[Params]\nRunMulti=1\nSplashScreen=0\n";
    if (c.X != -1)
      settings += "[Position]\nX=" + std::to_string(c.X) + "\nY=" + std::to_string(c.Y) + "\nW=" + std::to_string(c.W) +
                  "\nH=" + std::to_string(c.H) + "\n";
    TProgramFolder program(settings);
    QSize first;
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE(start == 0 ? "first start" : "second start");
      TMainForm form{{QStringLiteral("-noplugins")}};
      const QRect available = form.screen()->availableGeometry();
      const TRect screen{available.left(), available.top(), available.left() + available.width(),
                         available.top() + available.height()};
      form.ShowMainWindow();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      QApplication::processEvents();
      const QRect frame = form.frameGeometry();
      // The test is void on a platform that draws no border.
      ASSERT_NE(frame.size(), form.geometry().size()) << "the window has no border here";
      if (start == 0) {
        const TRect r = MainWindowRect(c.X, c.Y, c.W, c.H, screen);
        // The window's menus and bars set a least size the frame cannot go under.
        const QSize least = form.minimumSize() + (frame.size() - form.geometry().size());
        EXPECT_EQ(frame.size(), QSize(r.Width(), r.Height()).expandedTo(least));
        first = frame.size();
      } else {
        EXPECT_EQ(frame.size(), first);
      }
      form.SaveSettings();
      const TIniFile ini(program.ini);
      EXPECT_EQ(ini.ReadString("Position", "W", ""), std::to_string(frame.width()));
      EXPECT_EQ(ini.ReadString("Position", "H", ""), std::to_string(frame.height()));
    }
  }
}

}  // namespace
