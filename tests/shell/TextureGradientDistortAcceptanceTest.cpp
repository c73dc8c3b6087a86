// A user's session with the custom kernel, gradient, texture and distortion
// dialogs on the real window: a photo made by Pillow, "Dégradé..." with its
// colour picked on the image and Edition > Répéter, "Autre..." of
// "Texture" with a file chosen in the open dialog and turned once,
// "Spirale..." inside an elliptic selection undone and redone,
// "Personnalisé..." with a shift kernel, and the work saved as PNG and
// checked with Pillow against a numpy reference of the kernel.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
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
#include "controls/Spin2.h"
#include "dialogs/filters/FiltreDegrade.h"
#include "dialogs/filters/Perso.h"
#include "dialogs/filters/Spir.h"
#include "dialogs/filters/TextureDlg.h"
#include "dialogs/filters/TubeDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "shell/MainForm.h"

namespace {

bool InEllipse(const TRect& R, int X, int Y, double Margin) {
  const double cx = (R.Left + R.Right) / 2.0, cy = (R.Top + R.Bottom) / 2.0;
  const double rx = R.Width() / 2.0 + Margin, ry = R.Height() / 2.0 + Margin;
  const double dx = (X + 0.5 - cx) / rx, dy = (Y + 0.5 - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

TEST(TextureGradientDistortAcceptance, ASessionSavedAndCheckedAgainstNumpy) {
  if (!HavePythonModules("PIL, numpy")) GTEST_SKIP() << "Pillow and numpy for /usr/bin/python3 are not installed";
  TProgramFolder program;
  const std::string photo = WriteRandomPhoto(program.path, 64, 48, 47, 4, 5);
  const std::string script = program.path + "check.py";
  TMainForm form{{QStringLiteral("-noplugins")}};
  TFakeImageFileUi files;
  TImageFileUi* previousUi = SetImageFileUi(&files);
  TNewImgForm* doc = OpenPhotoWhole(form, photo);
  ASSERT_NE(doc, nullptr);
  TLayeredDocument& d = doc->Image->Document();
  TBitmap& layer = d.Layers[0].Image;
  TUndoList& history = *doc->UndoList;
  const TBitmap opened = CopyOfBitmap(layer);

  // The gradient's button waits on the filter bar, enabled.
  form.UpdateCommands();
  ASSERT_NE(form.BtnDegrade, nullptr);
  EXPECT_TRUE(form.ToolBar3->actions().contains(form.BtnDegrade));
  EXPECT_TRUE(form.BtnDegrade->isEnabled());

  // ---- "Dégradé...": colour 1 picked on the image, both ends opaque.
  ChooseMenuItem(form, form.MenuFiltre, "MenuFiltreDegrade");
  ASSERT_NE(GradientForm, nullptr);
  ASSERT_TRUE(GradientForm->isVisible());
  ASSERT_TRUE(GradientForm->SB1->isChecked());
  ClickOnView(*doc, TPoint{30, 20});
  const TColor picked = opened.GetPixelColor(30, 20);
  EXPECT_EQ(GradientForm->ColorEdit1->Color(), picked);
  GradientForm->TBAlpha1->setValue(100);
  GradientForm->TBAlpha2->setValue(100);
  GradientForm->BOk->click();
  ASSERT_EQ(history.Count(), 1);
  EXPECT_EQ(history.Current()->Caption, "Dégradé");
  EXPECT_EQ(layer.GetPixelColor(0, 24), picked) << "colour 1 at the left";
  ChooseMenuItem(form, form.MenuEdition, "MenuEditionRepeter");
  ASSERT_EQ(history.Count(), 2);
  EXPECT_EQ(history.Current()->Caption, "Dégradé");

  // ---- "Autre..." of "Texture": a file chosen in the open dialog, turned.
  TBitmap texture(8, 8, TPixelFormat::pf24bit);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const uint8_t v = uint8_t(x < 4 ? 40 : 220);
      uint8_t* p = texture.ScanLine(y) + 3 * x;
      p[0] = p[1] = p[2] = v;
    }
  const std::string textureFile = program.path + "stripes.bmp";
  texture.SaveToFile(textureFile);
  const TBitmap beforeTexture = CopyOfBitmap(layer);
  ChooseMenuItem(form, form.MenuFiltre, "MenuTextureAutre");
  ASSERT_NE(TextureForm, nullptr);
  ASSERT_TRUE(TextureForm->isVisible());
  files.OpenAnswers = {{textureFile}};
  TextureForm->BtnParcourir->click();
  ASSERT_FALSE(files.OpenFolders.empty());
  EXPECT_EQ(files.OpenFolders.back(), form.TexturesFolder);
  TextureForm->BtnRotation->click();
  TextureForm->TBOpacite->setValue(100);
  TextureForm->BOk->click();
  ASSERT_EQ(history.Count(), 3);
  EXPECT_EQ(history.Current()->Caption, "Texture");
  // Turned a quarter: the stripes run across, dark on top.
  EXPECT_LT(layer.GetPixelColor(20, 1) & 0xFF, beforeTexture.GetPixelColor(20, 1) & 0xFF);
  const TBitmap textured = CopyOfBitmap(layer);

  // ---- "Spirale..." inside an elliptic selection; undone and redone.
  const TRect oval{8, 6, 56, 42};
  doc->Selection->SetShape(ssEllipse);
  doc->Selection->SetSelRect(oval);
  doc->Selection->Show();
  ChooseMenuItem(form, form.MenuFiltre, "MenuFiltreSpirale");
  ASSERT_NE(TwirlForm, nullptr);
  ASSERT_TRUE(TwirlForm->isVisible());
  EXPECT_EQ(history.Count(), 3) << "nothing pushed until OK";
  EXPECT_FALSE(TwirlForm->PreviewPicture.Empty());
  // The thumbnail keeps the picture outside the ellipse.
  ASSERT_NE(TwirlForm->PreviewMask, nullptr);
  const TBitmap& m = *TwirlForm->PreviewMask;
  EXPECT_EQ(m.Width(), TwirlForm->PreviewSource.Width());
  EXPECT_EQ(m.ScanLine(0)[0], 0) << "outside";
  EXPECT_EQ(m.ScanLine(m.Height() / 2)[3 * (m.Width() / 2)], 255) << "inside";
  TwirlForm->TBN->setValue(40);
  TwirlForm->BOk->click();
  ASSERT_EQ(history.Count(), 4);
  EXPECT_EQ(history.Current()->Caption, "Spirale");
  EXPECT_EQ(history.Current()->GetParam(upNoFade), 1) << "no Atténuer for a resampled result";
  int outside = 0, inside = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool changed = layer.GetPixelColor(x, y) != textured.GetPixelColor(x, y);
      if (!InEllipse(oval, x, y, 1.5) && changed) ++outside;
      if (InEllipse(oval, x, y, -3) && changed) ++inside;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 100);
  const TBitmap twirled = CopyOfBitmap(layer);
  form.Undo();
  ExpectSameBytes(layer, textured);
  form.Redo();
  ExpectSameBytes(layer, twirled);
  doc->Selection->Hide();

  // ---- "Personnalisé...": 1 at the top-left weight moves the picture.
  ChooseMenuItem(form, form.MenuFiltre, "MenuFiltrePerso");
  ASSERT_NE(PersoForm, nullptr);
  ASSERT_TRUE(PersoForm->isVisible());
  PersoForm->SE[12]->SetValue(0);
  PersoForm->SE[0]->SetValue(1);
  PersoForm->BOk->click();
  ASSERT_EQ(history.Count(), 5);
  EXPECT_EQ(history.Current()->Caption, "Personnalisé");

  // ---- Saved as PNG; Pillow reads it back, numpy shifts the twirled layer.
  const std::string saved = program.path + "session.png";
  ASSERT_EQ(form.SaveDocument(saved, "", false, false), 1);
  const std::string before = program.path + "twirled.rgb";
  {
    std::ofstream out(before, std::ios::binary);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const TPixel24 p = test_bitmaps::Px(twirled, x, y);
        const char rgb[3] = {char(p.R), char(p.G), char(p.B)};
        out.write(rgb, 3);
      }
  }
  std::ofstream(script) << "import numpy as np\nfrom PIL import Image\n"
                           "a = np.frombuffer(open('"
                        << before
                        << "', 'rb').read(), np.uint8).reshape(48, 64, 3)\n"
                           "p = np.pad(a, ((2, 2), (2, 2), (0, 0)), mode='edge')\n"
                           "expected = p[0:48, 0:64]\n"
                           "got = np.asarray(Image.open('"
                        << saved
                        << "').convert('RGB'))\n"
                           "raise SystemExit(0 if (got == expected).all() else 1)\n";
  EXPECT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
  EXPECT_TRUE(program.ui.Messages.empty()) << program.ui.Messages.front().Msg;
  SetImageFileUi(previousUi);
  CloseDocuments();
}

// The tube's item never shows, but its handler opens the dialog on an
// operation of its own.
TEST(TextureGradientDistortAcceptance, TheTubeRunsFromItsHandlerWhileItsItemStaysHidden) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  ASSERT_NE(OpenPicture(program, form, PlainPicture(40, 30)), nullptr);
  form.show();
  emit form.MenuFiltre->aboutToShow();
  QAction* item = form.findChild<QAction*>(QStringLiteral("MenuQuessel"));
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isVisible());
  form.MenuQuesselClick();
  ASSERT_NE(TubeForm, nullptr);
  EXPECT_TRUE(TubeForm->isVisible());
  EXPECT_FALSE(TubeForm->BOk->isEnabled()) << "no tube yet";
  TubeForm->BAnnuler->click();
  EXPECT_EQ(ActiveDocumentForm()->UndoList->Count(), 0) << "the cancelled operation leaves no step";
  CloseDocuments();
}

}  // namespace
