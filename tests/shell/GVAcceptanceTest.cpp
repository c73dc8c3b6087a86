// A user's session with the mask tool on the real window: a photo and a
// mask made by Pillow, Filtre > "Gorvane..." with the mask chosen in the
// open dialog, a preview, OK and Edition > Répéter, the history undone; then
// the same mask handed over by the image browser from the Masks folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "controls/ColorEditor.h"
#include "controls/SpecialEdit.h"
#include "dialogs/GreyFileImage.h"
#include "dialogs/filters/GV.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "shell/Explore.h"
#include "shell/MainForm.h"

namespace {

TEST(GVAcceptance, TheMaskToolFromTheMenuAndFromTheBrowser) {
  if (!HavePythonModules("PIL")) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed";
  TProgramFolder program;
  std::filesystem::create_directories(program.path + "Masks");
  const std::string photo = program.path + "photo.png";
  const std::string mask = program.path + "Masks/half.png";
  const std::string script = program.path + "make.py";
  std::ofstream(script) << "from PIL import Image\nimport random\nrandom.seed(53)\n"
                           "im = Image.new('RGB', (64, 48))\n"
                           "im.putdata([(random.randrange(256), (x * 4) % 256, (y * 5) % 256) "
                           "for y in range(48) for x in range(64)])\n"
                           "im.save('"
                        << photo
                        << "')\n"
                           "m = Image.new('L', (32, 24), 255)\n"
                           "m.paste(0, (0, 0, 16, 24))\n"
                           "m.save('"
                        << mask << "')\n";
  ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
  TMainForm form{{QStringLiteral("-noplugins")}};
  TFakeImageFileUi files;
  TImageFileUi* previousUi = SetImageFileUi(&files);
  ASSERT_TRUE(form.OpenFile(photo, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  form.resize(1000, 760);
  form.show();
  ShowWholePicture(form, *doc);
  TLayeredDocument& d = doc->Image->Document();
  TBitmap& layer = d.Layers[0].Image;
  TUndoList& history = *doc->UndoList;
  const TBitmap opened = CopyOfBitmap(layer);

  // The button waits on the filter bar, enabled.
  form.UpdateCommands();
  QAction* button = form.findChild<QAction*>(QStringLiteral("BtnGorvane"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(form.ToolBar3->actions().contains(button));
  EXPECT_TRUE(button->isEnabled());

  // ---- Filtre > "Gorvane...": the mask chosen in the open dialog.
  ChooseMenuItem(form, form.MenuFiltre, "MenuGorvane");
  ASSERT_NE(GVForm, nullptr);
  ASSERT_TRUE(GVForm->isVisible());
  EXPECT_EQ(GVForm->windowTitle(), QStringLiteral("Gorvane"));
  files.OpenAnswers = {{mask}};
  GVForm->SBMasque->click();
  ASSERT_FALSE(files.OpenFolders.empty());
  EXPECT_EQ(files.OpenFolders.back(), form.MasksFolder);
  ASSERT_TRUE(GVForm->Mask->Loaded());
  GVForm->ColorEdit->SetColor(0x0000FF);
  GVForm->BApercu->click();
  const TColor red = 0x0000FF;
  // Stretched twice over the picture: red on its left half.
  EXPECT_EQ(layer.GetPixelColor(5, 5), red);
  EXPECT_EQ(layer.GetPixelColor(50, 40), opened.GetPixelColor(50, 40));
  if (const char* shots = std::getenv("BRW_SCREENSHOT_DIR")) {
    // For a look at the preview: the window and the dialog as drawn.
    QApplication::processEvents();
    form.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/mask_preview_window.png"));
    GVForm->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/mask_preview_dialog.png"));
  }
  GVForm->BOk->click();
  EXPECT_FALSE(GVForm->isVisible());
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history.Current()->Caption, "Gorvane");
  EXPECT_EQ(d.Layers.Count(), 1);

  // ---- Edition > Répéter: the mask read again, a step of its own.
  ChooseMenuItem(form, form.MenuEdition, "MenuEditionRepeter");
  ASSERT_EQ(history.Count(), 2);
  EXPECT_EQ(history.Current()->Caption, "Gorvane");
  EXPECT_EQ(layer.GetPixelColor(5, 5), red);
  ChooseMenuItem(form, form.MenuEdition, "MenuEditionUndo");
  ChooseMenuItem(form, form.MenuEdition, "MenuEditionUndo");
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 5) ASSERT_EQ(layer.GetPixelColor(x, y), opened.GetPixelColor(x, y));

  // ---- The browser hands the mask over ("Lancer Gorvone avec ce masque...").
  form.ShowImageBrowser(true);
  ASSERT_TRUE(form.ExplorForm);
  TExplorForm& browser = *form.ExplorForm;
  browser.DetectFolders();
  browser.Explore(form.MasksFolder);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.Scanning(); }, 60000));
  ASSERT_EQ(browser.Model()->Count(), 1);
  browser.ListView()->setCurrentIndex(browser.Model()->index(0));
  browser.MenuActionClick();
  EXPECT_TRUE(browser.Item("MenuActionMasque")->isVisible());
  browser.OpenChosen();
  ASSERT_TRUE(GVForm->isVisible());
  EXPECT_EQ(GVForm->EdiMasque->Text().toStdString(), mask);
  ASSERT_TRUE(GVForm->Mask->Loaded());
  GVForm->BOk->click();
  EXPECT_EQ(history.Current()->Caption, "Gorvane");
  EXPECT_EQ(layer.GetPixelColor(5, 5), red);
  EXPECT_EQ(layer.GetPixelColor(50, 40), opened.GetPixelColor(50, 40));

  SetImageFileUi(previousUi);
  CloseDocuments();
}

}  // namespace
