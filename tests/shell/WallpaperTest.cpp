// The desktop wallpaper: the menu's three items on a real main window with a
// fake desktop (what file, which placement, what size and depth), "Non"
// writing nothing, and each desktop's argument lists.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "shell/MainForm.h"
#include "shell/Wallpaper.h"

namespace {

namespace fs = std::filesystem;

// Records each request instead of touching the real desktop, and returns Answer, so a test can
// play a desktop that refuses by setting it to false.
struct TFakeSetter : TWallpaperSetter {
  std::vector<std::pair<std::string, TWallpaperPlacement>> Calls;
  bool Answer = true;
  bool Set(const std::string& FileName, TWallpaperPlacement Placement) override {
    Calls.emplace_back(FileName, Placement);
    return Answer;
  }
};

// Width, height and bits per pixel of a BMP file's header.
struct TBmpHeader {
  int W = 0, H = 0, Bits = 0;
};
// Reads the fields at their fixed offsets in the first 30 bytes: width at 18, height at 22, bits
// per pixel at 28. The height is taken without its sign because a BMP stored top row first has a
// negative one. The buffer starts zeroed, so a file that cannot be opened gives 0, 0, 0 and fails
// the size checks.
TBmpHeader ReadBmpHeader(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  unsigned char b[30] = {};
  in.read(reinterpret_cast<char*>(b), 30);
  // Little-endian, built byte by byte whatever the host's order: 1280 is stored as 0, 5, 0, 0 and
  // comes back as 5 << 8.
  auto i32 = [&](int o) { return int(b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)); };
  return {i32(18), std::abs(i32(22)), b[28] | (b[29] << 8)};
}

// The form is a member, so it is built before SetUp redirects the data folder and destroyed after
// TearDown has restored it. The setter is registered by address, which is why TearDown withdraws
// it before the members go.
class WallpaperTest : public ::testing::Test {
 protected:
  QTemporaryDir data;
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TFakeSetter setter;
  std::string oldData;
  void SetUp() override {
    // Copied into a string at once, since the pointer from getenv may not survive the setenv
    // below.
    if (const char* d = std::getenv("XDG_DATA_HOME")) oldData = d;
    setenv("XDG_DATA_HOME", data.path().toUtf8().constData(), 1);
    SetWallpaperSetter(&setter);
    // A fixed screen makes the fitted size predictable on any machine.
    TMainForm::DesktopScreenSizeOverride = QSize(1280, 1024);
  }
  void TearDown() override {
    SetWallpaperSetter(nullptr);
    TMainForm::DesktopScreenSizeOverride.reset();
    // A variable that was unset or empty before the test ends up unset.
    if (oldData.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    CloseDocuments();
  }
  // Follows the XDG_DATA_HOME set in SetUp, so the file lands in the temporary folder and goes
  // with it.
  std::string Wallpaper() { return data.path().toStdString() + "/brindlewick/Papier-peint-Brindlewick.bmp"; }
};

TEST_F(WallpaperTest, TiledKeepsTheSizeFittedFillsTheScreenNoWritesNothing) {
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(64, 64, QColor(10, 200, 30)), "w.png"));
  QAction* tile = form.findChild<QAction*>(QStringLiteral("MenuPapierPeintMosaique"));
  ASSERT_TRUE(tile);
  form.UpdateCommands();
  EXPECT_TRUE(tile->isEnabled());
  // "Non": no file, no desktop call.
  program.ui.MessageAnswers = {mrNo};
  // The queued answer is consumed by the question this raises. Messages keeps growing through the
  // test, which is why the count after the second trigger is 2.
  tile->trigger();
  EXPECT_EQ(program.ui.Messages.back().Msg, "Voulez-vous définir l'image actuelle comme papier peint ?");
  EXPECT_FALSE(fs::exists(Wallpaper()));
  EXPECT_TRUE(setter.Calls.empty());

  program.ui.MessageAnswers = {mrYes};
  tile->trigger();
  // Stops the test here if no call came, before Calls[0] is read.
  ASSERT_EQ(setter.Calls.size(), 1u);
  EXPECT_EQ(setter.Calls[0].first, Wallpaper());
  EXPECT_EQ(setter.Calls[0].second, TWallpaperPlacement::Tiled);
  TBmpHeader h = ReadBmpHeader(Wallpaper());
  EXPECT_EQ(h.W, 64);
  EXPECT_EQ(h.H, 64);
  EXPECT_EQ(h.Bits, 24);
  // No message confirms it.
  EXPECT_EQ(program.ui.Messages.size(), 2u);

  // Leaves the 320 x 200 picture as the only one open for the next command.
  CloseDocuments();
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(320, 200, QColor(200, 20, 30)), "f.png"));
  program.ui.MessageAnswers = {mrYes};
  // Item 2 enlarges the picture itself and then asks for centring. The scale is the smaller of
  // 1280 / 320 = 4 and 1024 / 200 = 5.12, so the file is 1280 x 800 and not the full 1024 high.
  form.MenuPapierPeintClick(2);
  ASSERT_EQ(setter.Calls.size(), 2u);
  EXPECT_EQ(setter.Calls[1].second, TWallpaperPlacement::Centred);
  h = ReadBmpHeader(Wallpaper());
  EXPECT_EQ(h.W, 1280);
  EXPECT_EQ(h.H, 800);
  QImage back(QString::fromStdString(Wallpaper()));
  EXPECT_EQ(back.pixelColor(640, 400), QColor(200, 20, 30));
}

TEST_F(WallpaperTest, SixteenColourDocumentGivesAFourBitFileAlsoWhenFitted) {
  QImage picture(40, 20, QImage::Format_RGB32);
  // Bands three pixels wide: x / 3 runs from 0 to 13, giving 14 hues from 0 to 351, which fit
  // within 16 colours.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) picture.setPixelColor(x, y, QColor::fromHsv((x / 3) * 27 % 360, 255, 255));
  ASSERT_TRUE(OpenPicture(program, form, picture, "p.png"));
  form.SetColorCount(16);
  // Tag 0 keeps the width of 40 and tag 2 enlarges to 1280. Both must stay at 4 bits, so the
  // enlargement may not bring in colours beyond the 16 that such a file can index.
  for (int tag : {0, 2}) {
    program.ui.MessageAnswers = {mrYes};
    form.MenuPapierPeintClick(tag);
    const TBmpHeader h = ReadBmpHeader(Wallpaper());
    EXPECT_EQ(h.Bits, 4) << tag;
    EXPECT_EQ(h.W, tag == 2 ? 1280 : 40);
    QProcess identify;
    identify.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%w %h %z %k"),
                                                 QString::fromStdString(Wallpaper())});
    // The colour count needs ImageMagick's identify. Where it is missing, waitForFinished returns
    // false and this check is skipped, while the header checks above still hold.
    if (identify.waitForFinished(20000) && identify.exitCode() == 0) {
      const QStringList parts = QString::fromLatin1(identify.readAllStandardOutput()).split(QLatin1Char(' '));
      ASSERT_EQ(parts.size(), 4);
      EXPECT_LE(parts[3].toInt(), 16) << tag;
    }
  }
}

// When the setter answers false, a second message follows the question, hence two queued answers.
// The picture has been written by then and stays on disk.
TEST_F(WallpaperTest, DesktopWithoutATool) {
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(8, 8), "u.png"));
  setter.Answer = false;
  program.ui.MessageAnswers = {mrYes, mrOk};
  form.MenuPapierPeintClick(0);
  EXPECT_TRUE(fs::exists(Wallpaper()));
  ASSERT_EQ(program.ui.Messages.size(), 2u);
  EXPECT_NE(program.ui.Messages[1].Msg.find("ne peut pas"), std::string::npos);
}

// Desktops that take a URI need the space as %20 and the # as %23, since a bare # would start a
// fragment. Those that take a path get it unescaped, as a single list element that needs no
// quoting. An unknown desktop gives an empty list.
TEST(WallpaperCommandsTest, EachDesktopsArgumentList) {
  const std::string file = "/home/u/.local/share/brindlewick/Papier peint#1.bmp";
  const QString uri = QStringLiteral("file:///home/u/.local/share/brindlewick/Papier%20peint%231.bmp");
  const QString path = QString::fromStdString(file);
  struct {
    const char* Desktop;
    TWallpaperPlacement Placement;
    std::vector<QStringList> Expected;
  } cases[] = {
      {"ubuntu:GNOME",
       TWallpaperPlacement::Tiled,
       {{"gsettings", "set", "org.gnome.desktop.background", "picture-uri", uri},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-uri-dark", uri},
        {"gsettings", "set", "org.gnome.desktop.background", "picture-options", "wallpaper"}}},
      {"X-Cinnamon",
       TWallpaperPlacement::Centred,
       {{"gsettings", "set", "org.cinnamon.desktop.background", "picture-uri", uri},
        {"gsettings", "set", "org.cinnamon.desktop.background", "picture-options", "centered"}}},
      {"MATE",
       TWallpaperPlacement::Centred,
       {{"gsettings", "set", "org.mate.background", "picture-filename", path},
        {"gsettings", "set", "org.mate.background", "picture-options", "centered"}}},
      {"XFCE",
       TWallpaperPlacement::Tiled,
       {{"xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitor0/workspace0/last-image", "-s", path},
        {"xfconf-query", "-c", "xfce4-desktop", "-p", "/backdrop/screen0/monitor0/workspace0/image-style", "-s",
         "2"}}},
      {"KDE", TWallpaperPlacement::Tiled, {{"plasma-apply-wallpaperimage", "--fill-mode", "tile", path}}},
      {"LXQt",
       TWallpaperPlacement::Centred,
       {{"pcmanfm-qt", "--set-wallpaper", path, "--wallpaper-mode", "center"}}},
      {"LXDE", TWallpaperPlacement::Tiled, {{"pcmanfm", "--set-wallpaper", path, "--wallpaper-mode", "tile"}}},
      {"Unknown", TWallpaperPlacement::Centred, {}},
  };
  // The comparison covers the order of the commands as well as their arguments.
  for (const auto& c : cases) EXPECT_EQ(WallpaperCommands(c.Desktop, file, c.Placement), c.Expected) << c.Desktop;
}

}  // namespace
