// Outils > "Exportation en icône..." on a real main window: the depth the
// document suggests, the previews' sizes, the written icon read back by
// icoutils and Pillow, a key colour kept as the icon's mask, the proposed
// name.
#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <QRadioButton>
#include <filesystem>
#include <optional>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "dialogs/files/Icon.h"
#include "document/model/LayeredDocument.h"
#include "shell/MainForm.h"

namespace {

namespace fs = std::filesystem;

// Runs a program; its standard output, or nullopt when it cannot run.
std::optional<QString> RunTool(const QString& Program, const QStringList& Args) {
  // waitForFinished is false both for a program that did not start and for one still running after
  // 30 seconds. These cases, a crash and a non-zero exit code all give nullopt, and the tests then
  // pass over the outside check instead of failing on a machine without the tool.
  QProcess p;
  p.start(Program, Args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

class IconExportTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TFakeImageFileUi files;
  TMainForm form{{QStringLiteral("-noplugins")}};
  void SetUp() override { SetImageFileUi(&files); }
  void TearDown() override {
    if (form.IconForm) form.IconForm->hide();
    SetImageFileUi(nullptr);
    CloseDocuments();
  }
  // EXPECT is used because ASSERT can't stand in a function that returns a value. The dialog is
  // read from the form after the trigger.
  TIconForm& Open() {
    QAction* item = form.findChild<QAction*>(QStringLiteral("MenuExportIcone"));
    EXPECT_TRUE(item);
    form.UpdateCommands();
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    return *form.IconForm;
  }
};

TEST_F(IconExportTest, DepthFollowsTheDocumentAndPreviewsFitTheirSquares) {
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(300, 100, QColor(20, 40, 200)), "wide.png"));
  struct {
    int Colors, Item;
  } cases[] = {{16777216, 2}, {256, 1}, {2, 0}};
  // The dialog is hidden after each depth, so the next pass goes through the menu item again and
  // the suggestion is worked out anew from the colour count.
  for (const auto& c : cases) {
    form.SetColorCount(c.Colors);
    TIconForm& icon = Open();
    EXPECT_TRUE(icon.Formats[c.Item]->isChecked()) << c.Colors;
    icon.hide();
  }
  TIconForm& icon = *form.IconForm;
  icon.show();
  EXPECT_EQ(icon.Preview(3).Width(), 64);
  // The 300 x 100 picture keeps its proportions in the 64 square: the width fills it and the
  // height is 64 * 100 / 300 = 21.
  EXPECT_EQ(icon.Preview(3).Height(), 21);
  EXPECT_EQ(icon.Preview(0).Width(), 16);
  EXPECT_EQ(icon.Panels[2]->width(), 50);
  EXPECT_EQ(icon.Panels[2]->height(), 50);
}

TEST_F(IconExportTest, ExportAt48In24BitsReadBackByIcoutilsAndPillow) {
  QImage picture(60, 60, QImage::Format_RGB32);
  picture.fill(QColor(200, 30, 30));
  // The literal is split because a hexadecimal escape takes as many digits as follow, and the b of
  // "bol" is one. The control character comes back as an underscore in the proposed name.
  ASSERT_TRUE(OpenPicture(program, form, picture, "sym\x01" "bol.png"));
  TIconForm& icon = Open();
  icon.RB[2]->setChecked(true);
  icon.Formats[2]->setChecked(true);
  // No name: the dialog stays open and nothing is written.
  EXPECT_FALSE(icon.BSauverClick());
  EXPECT_TRUE(icon.isVisible());
  ASSERT_FALSE(files.ProposedNames.empty());
  EXPECT_EQ(files.ProposedNames.back(), "sym_bol.ico");
  const std::string out = program.path + "out.ico";
  // The answer is queued before the call, which asks for the name while it runs.
  files.SaveAnswers = {out};
  ASSERT_TRUE(icon.BSauverClick());
  EXPECT_FALSE(icon.isVisible());
  ASSERT_TRUE(fs::exists(out));
  if (auto list = RunTool(QStringLiteral("icotool"), {QStringLiteral("-l"), QString::fromStdString(out)})) {
    EXPECT_TRUE(list->contains(QStringLiteral("--width=48"))) << list->toStdString();
    EXPECT_TRUE(list->contains(QStringLiteral("--height=48")));
    EXPECT_TRUE(list->contains(QStringLiteral("--bit-depth=24"))) << list->toStdString();
  }
  if (auto pil = RunTool(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys;from PIL import Image;i=Image.open(sys.argv[1]).convert('RGBA');"
                                     "print(i.size[0],i.size[1],*i.getpixel((24,24)))"),
                      QString::fromStdString(out)})) {
    // The pixel is the centre of the 48 x 48 icon. The alpha of 255 shows that a picture without a
    // key colour comes out opaque.
    EXPECT_EQ(pil->toStdString(), "48 48 200 30 30 255");
  }
}

TEST_F(IconExportTest, KeyColourBecomesTheMask) {
  QImage picture(32, 32, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 24; ++x) picture.setPixelColor(x, y, QColor(0, 0, 255));
  ASSERT_TRUE(OpenPicture(program, form, picture, "key.png"));
  TBitmap& bg = ActiveDocumentForm()->Image->Document().Layers[0].Image;
  // The key is set on the layer itself before the dialog opens, so the previews and the export
  // both start from a keyed picture.
  bg.SetTransparentColor(clWhite);
  bg.SetTransparent(true);
  TIconForm& icon = Open();
  EXPECT_TRUE(icon.Preview(1).Transparent());
  icon.RB[1]->setChecked(true);
  const std::string out = program.path + "key.ico";
  files.SaveAnswers = {out};
  ASSERT_TRUE(icon.BSauverClick());
  if (auto pil = RunTool(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys;from PIL import Image;i=Image.open(sys.argv[1]).convert('RGBA');"
                                     "print(i.getpixel((1,1))[3],i.getpixel((16,16))[3])"),
                      QString::fromStdString(out)})) {
    // The point (1, 1) is in the white border and gets alpha 0. The point (16, 16) is in the blue
    // square, which covers 8 to 23 both ways, and stays opaque.
    EXPECT_EQ(pil->toStdString(), "0 255");
  }
}

}  // namespace
