// The settings file: every key with its default, the clamping and marker
// rules, the window rectangle and the recent list.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "platform/core/IniFile.h"
#include "shell/MainSettings.h"

namespace fs = std::filesystem;

namespace {

// The tests push ini text through TIniFile and ReadMainSettings and compare the fields that come
// out, write a settings object back with WriteMainSettings, and place the main window with
// MainWindowRect. ReadFrom starts each read from a fresh TMainSettings, so a field the text does
// not mention shows what the reader falls back to. Part of that fallback comes from the context:
// its first member is the open folder used when none is usable, its third sets the print unit, and
// a false last member leaves the plugin list empty.
TMainSettings ReadFrom(const std::string& text, const TSettingsContext& context = {"/prog/", 9, 0, true}) {
  TIniFile ini;
  ini.FromText(text);
  TMainSettings s;
  ReadMainSettings(ini, context, s);
  return s;
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is on disk before the next line runs. The folder must already exist, because a failed open
// reports nothing.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

}  // namespace

TEST(Settings, EmptyFileGivesEveryDefault) {
  const TMainSettings s = ReadFrom("");
  // An untouched object supplies the expected flag values, so the flag loop below holds no second
  // copy of the defaults.
  const TMainSettings d;
  EXPECT_EQ(s.X, -1);
  // The open folder falls back to the context's folder, while the save folder has no fallback and
  // stays empty.
  EXPECT_EQ(s.OpenFolder, "/prog/");
  EXPECT_EQ(s.SaveFolder, "");
  EXPECT_EQ(s.History, 12);
  EXPECT_EQ(s.JpgCompression, -1);
  EXPECT_EQ(s.DefaultFormat, -1);
  EXPECT_EQ(s.GridCellSize, 20);
  EXPECT_EQ(s.ColorGrid, TColor(0xC0C0C0));
  EXPECT_EQ(s.ThumbSize, 1);
  EXPECT_EQ(s.ToolsAlignment, 2);
  EXPECT_TRUE(s.RecentFiles.empty());
  // Every flag keeps its declared default.
  const bool TMainSettings::*flags[] = {
      &TMainSettings::Maximize,      &TMainSettings::LockDir,        &TMainSettings::UniqueDir,
      &TMainSettings::ExifRotation,  &TMainSettings::Force16M,       &TMainSettings::MaximizeImgWin,
      &TMainSettings::Preview,       &TMainSettings::XPMenu,         &TMainSettings::AdvancedDisplay,
      &TMainSettings::VistaSkin,     &TMainSettings::BkgTexture,     &TMainSettings::Antialias,
      &TMainSettings::BorderShadow,  &TMainSettings::PreserveFileDate, &TMainSettings::PreserveExif,
      &TMainSettings::AlphaBlendForm, &TMainSettings::TrackBallZoom, &TMainSettings::CursorEx,
      &TMainSettings::LayerBounds,   &TMainSettings::RawCameraWB,    &TMainSettings::AlphaDraw,
      &TMainSettings::AutoSelectLayer, &TMainSettings::LayerNumber,  &TMainSettings::AutoExpandLayer,
      &TMainSettings::DialogXP,      &TMainSettings::ExtensionShell, &TMainSettings::DialogParams,
      &TMainSettings::RunMulti,      &TMainSettings::SplashScreen,   &TMainSettings::ClearFileListe,
      &TMainSettings::FilterBar,     &TMainSettings::ToolsPalette,   &TMainSettings::PluginsBar,
      &TMainSettings::LoadPlugins,   &TMainSettings::Mode8bf};
  // The member pointer selects the same field in both objects. A new flag takes part once its
  // address is added to the array.
  for (auto f : flags) EXPECT_EQ(s.*f, d.*f);
}

TEST(Settings, FlagsTurnOnlyOnTheirNonDefaultValue) {
  struct Case {
    const char* text;
    bool TMainSettings::*field;
    bool expected;
  };
  // A flag leaves its default only on the exact opposite mark. ExifRotation starts true, so "0"
  // switches it off but "no" leaves it on; LockDir starts false, so "1" switches it on but "yes"
  // does not.
  const Case cases[] = {
      {"[Params]\nExifRotation=0", &TMainSettings::ExifRotation, false},
      {"[Params]\nExifRotation=no", &TMainSettings::ExifRotation, true},
      {"[Params]\nLockDir=1", &TMainSettings::LockDir, true},
      {"[Params]\nLockDir=yes", &TMainSettings::LockDir, false},
      {"[Params]\nForce16M=0", &TMainSettings::Force16M, false},
      {"[Params]\nAlphaDraw=0", &TMainSettings::AlphaDraw, false},
      {"[Params]\nRunMulti=1", &TMainSettings::RunMulti, true},
      {"[Params]\nSplashScreen=0", &TMainSettings::SplashScreen, false},
      {"[Params]\nPreview=0", &TMainSettings::Preview, false},
      // The Vista look is read only with the advanced display on.
      {"[Params]\nAdvancedDisplay=0\nVistaSkin=1", &TMainSettings::VistaSkin, false},
      {"[Params]\nExtensionShell=1", &TMainSettings::ExtensionShell, true},
      {"[Tools]\nFilterBar=ERR", &TMainSettings::FilterBar, true},
      {"[Tools]\nToolsPalette=0", &TMainSettings::ToolsPalette, false},
      {"[Plugins]\nPluginsBar=1", &TMainSettings::PluginsBar, true},
      {"[Plugins]\n8bfMode=0", &TMainSettings::Mode8bf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Every row parses its own text into a new object, so no row can inherit a value from the one
    // before.
    EXPECT_EQ(ReadFrom(c.text).*(c.field), c.expected);
  }
}

TEST(Settings, IntegersAndColoursAreClamped) {
  struct Case {
    const char* text;
    int TMainSettings::*field;
    int expected;
  };
  // For JpgCompression, -1 is a value of its own and passes unclamped, while 0 and 5 rise to 10
  // and 250 falls to 100. Text that is no number gives the default, -1. A window X of -300 is kept
  // as it is, since positions are corrected later by MainWindowRect.
  const Case cases[] = {
      {"[Params]\nJpgCompression=5", &TMainSettings::JpgCompression, 10},
      {"[Params]\nJpgCompression=0", &TMainSettings::JpgCompression, 10},
      {"[Params]\nJpgCompression=-1", &TMainSettings::JpgCompression, -1},
      {"[Params]\nJpgCompression=250", &TMainSettings::JpgCompression, 100},
      {"[Params]\nJpgCompression=abc", &TMainSettings::JpgCompression, -1},
      {"[Params]\nHistory=0", &TMainSettings::History, 1},
      {"[Params]\nHistory=99", &TMainSettings::History, 24},
      // What the preferences write (up to 300) stays at the next start.
      {"[Params]\nGridCellSize=250", &TMainSettings::GridCellSize, 250},
      {"[Params]\nGridCellSize=301", &TMainSettings::GridCellSize, 300},
      {"[Params]\nDefaultFormat2=42", &TMainSettings::DefaultFormat, 8},
      {"[Params]\nThumbSize=7", &TMainSettings::ThumbSize, 3},
      {"[Params]\nImageUnit=-4", &TMainSettings::ImageUnit, 0},
      {"[Tools]\nToolsAlignment=0", &TMainSettings::ToolsAlignment, 0},
      {"[Position]\nX=-300", &TMainSettings::X, -300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadFrom(c.text).*(c.field), c.expected);
  }
  // TColor keeps red in the low byte, so the text #102030 becomes 0x302010 and clRed is 0x0000FF.
  // Five digits are no colour, and the default grey stays.
  EXPECT_EQ(ReadFrom("[Params]\nColorGrid=clRed").ColorGrid, TColor(0x0000FF));
  EXPECT_EQ(ReadFrom("[Params]\nColorGrid=#12345").ColorGrid, TColor(0xC0C0C0));
  EXPECT_EQ(ReadFrom("[Params]\nColorGrid=#102030").ColorGrid, TColor(0x302010));
  // The print unit's default follows the language library.
  EXPECT_EQ(ReadFrom("", {"/p/", 9, 1, true}).PrintUnit, 1);
}

TEST(Settings, FoldersAndListsNeedWhatTheyName) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  // Only the save folder is created, so the open folder named in the text does not exist when the
  // settings are read.
  fs::create_directory(d + "/save");
  Touch(d + "/a.png");
  Touch(d + "/b.png");
  const std::string text = "[Params]\nSave=" + d + "/save\nOpen=" + d + "/missing\n[Files]\nFile1=" + d +
                           "/a.png\nFile2=" + d + "/deleted.png\nFile3=\nFile4=" + d + "/b.png\nFile13=" + d +
                           "/a.png\n[Plugins]\nPlugin1=x.zrl\nPlugin2=\nPlugin20=y.zrl\nPlugin21=z.zrl\n8bfDir=" + d +
                           "/nope";
  const TMainSettings s = ReadFrom(text);
  // The text names the folder without a final slash and the reader adds it.
  EXPECT_EQ(s.SaveFolder, d + "/save/");
  EXPECT_EQ(s.OpenFolder, "/prog/");  // a missing folder is ignored
  // The order of the keys is kept and gaps close up: File2 names no existing file and File3 is
  // empty, so File4 becomes the second entry.
  EXPECT_EQ(s.RecentFiles, (std::vector<std::string>{d + "/a.png", d + "/b.png"}));
  // Plugin names are kept without a file behind them. An empty slot is skipped, and slot 20 is
  // still read while slot 21 is not.
  EXPECT_EQ(s.PluginButtonList, (std::vector<std::string>{"x.zrl", "y.zrl"}));
  EXPECT_EQ(s.Dir8bf, "");
  // ClearFileListe wins even though two of the listed files exist.
  EXPECT_TRUE(ReadFrom(text + "\n[Files]\nClearFileListe=1").RecentFiles.empty());
  EXPECT_TRUE(ReadFrom(text, {"/p/", 9, 0, false}).PluginButtonList.empty());
}

TEST(Settings, ExitWritesItsKeysAndDropsStaleRecentEntries) {
  TIniFile ini;
  // The old file holds three recent entries and a History that differs from the default, so that
  // leftovers and unwanted writes both show up below.
  ini.FromText("[Position]\nX=5\nY=6\nW=700\nH=500\n[Files]\nFile1=/old1\nFile2=/old2\nFile3=/old3\n"
               "[Params]\nHistory=7\n");
  TMainSettings s;
  s.X = 20, s.Y = 30, s.W = 900, s.H = 700;
  s.OpenFolder = "/o/", s.SaveFolder = "/s/";
  s.Antialias = true;
  s.ThumbSize = 3;
  s.RecentFiles = {"/new1"};
  s.ToolsPalette = false;

  // Maximised: only the flag; the last normal rectangle stays.
  WriteMainSettings(ini, s, true);
  EXPECT_EQ(ini.ReadString("Position", "X", ""), "5");
  EXPECT_EQ(ini.ReadString("Position", "Maximize", ""), "1");
  WriteMainSettings(ini, s, false);
  EXPECT_EQ(ini.ReadString("Position", "W", ""), "900");
  // The "0" has to be written out, because the first call left a "1" in the same ini and a skipped
  // key would keep the window maximised.
  EXPECT_EQ(ini.ReadString("Position", "Maximize", ""), "0");
  EXPECT_EQ(ini.ReadString("Params", "Open", ""), "/o/");
  EXPECT_EQ(ini.ReadString("Params", "Antialias", ""), "1");
  EXPECT_EQ(ini.ReadString("Params", "ThumbSize", ""), "3");
  EXPECT_EQ(ini.ReadString("Params", "History", ""), "7");  // a preference: not written at exit
  EXPECT_FALSE(ini.ValueExists("Params", "ExtensionShell"));
  EXPECT_EQ(ini.ReadString("Tools", "ToolsPalette", ""), "0");
  EXPECT_EQ(ini.ReadString("Files", "File1", ""), "/new1");
  // The new list has one entry, so the keys of the longer old list must be deleted, or they would
  // be read as recent files at the next start.
  EXPECT_FALSE(ini.ValueExists("Files", "File2"));
  EXPECT_FALSE(ini.ValueExists("Files", "File3"));

  // Locked folders are not written; the extension key only as "1".
  TIniFile locked;
  // The settings still hold "/o/" as open folder and the ini is new, so a missing Open key can
  // come only from the lock.
  s.LockDir = true;
  s.ExtensionShell = true;
  WriteMainSettings(locked, s, false);
  EXPECT_FALSE(locked.ValueExists("Params", "Open"));
  EXPECT_EQ(locked.ReadString("Params", "ExtensionShell", ""), "1");

  // What is written reads back the same.
  TMainSettings back;
  ReadMainSettings(ini, {"/p/", 9, 0, true}, back);
  EXPECT_EQ(back.W, 900);
  EXPECT_TRUE(back.Antialias);
  EXPECT_EQ(back.ThumbSize, 3);
  EXPECT_FALSE(back.ToolsPalette);
}

TEST(Settings, WindowRectangle) {
  const TRect screen{0, 0, 1280, 1024};
  struct Case {
    int x, y, w, h;
    TRect expected;
  };
  // An X of -1 discards the other three numbers and gives 800 x 600 at an offset of 10. In the
  // third row 1000 + 800 passes 1280, so the left edge moves to 1280 - 800 = 480, and the top to
  // 1024 - 600 = 424. In the fifth row the corners 500 and 200 swap, and the 300 x 200 rectangle
  // then grows to 640 x 480.
  const Case cases[] = {
      {-1, 50, 900, 700, {10, 10, 810, 610}},
      {100, 100, 300, 200, {100, 100, 740, 580}},        // grown to 640 x 480
      {1000, 900, 800, 600, {480, 424, 1280, 1024}},     // pushed back onto the screen
      {-200, -50, 700, 500, {0, 0, 700, 500}},
      {500, 400, -300, -200, {200, 200, 840, 680}},      // corners ordered first
      {0, 0, 3000, 2000, {0, 0, 1280, 1024}},            // cut to the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.w << "," << c.h);
    const TRect r = MainWindowRect(c.x, c.y, c.w, c.h, screen);
    EXPECT_EQ(r.Left, c.expected.Left);
    EXPECT_EQ(r.Top, c.expected.Top);
    EXPECT_EQ(r.Right, c.expected.Right);
    EXPECT_EQ(r.Bottom, c.expected.Bottom);
  }
  // The first start on a usable area that does not begin at the origin.
  EXPECT_EQ(MainWindowRect(-1, -1, -1, -1, TRect{100, 30, 1280, 1024}), (TRect{110, 40, 910, 640}));
  // The default rectangle would end at 810 and 610, beyond a 700 x 500 area, so it is cut to that
  // size and moved to the origin.
  EXPECT_EQ(MainWindowRect(-1, -1, -1, -1, TRect{0, 0, 700, 500}), (TRect{0, 0, 700, 500}));
}
