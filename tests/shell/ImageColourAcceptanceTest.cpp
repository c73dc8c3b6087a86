// The Image menu's colour, stamp and correction dialogs in one session on a
// real main window: a photo made by Pillow reduced to 16 indexed colours and
// saved as GIF, a colour made transparent by a click on the view and saved
// again, a transparency mask saved as PNG, a caption stamped outside at the
// bottom and repeated, the horizon and perspective corrections with their
// handles moved; Pillow reads the files back, and Undo down to the start
// gives the opened pixels byte for byte.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/MySlider.h"
#include "dialogs/colour/CoulTrans.h"
#include "dialogs/colour/Index.h"
#include "dialogs/colour/MaskCoul.h"
#include "dialogs/image/Copyright.h"
#include "dialogs/image/Horizon.h"
#include "dialogs/image/Perspective.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "platform/ui/TextMask.h"

namespace {

namespace fs = std::filesystem;

void Choose(TMainForm& Form, const char* Item) { ChooseMenuItem(Form, Form.MenuImage, Item); }

}  // namespace

TEST(ImageColourAcceptance, IndexedTransparentMaskStampAndCorrectionsThenUndoToTheStart) {
  if (!HavePythonModules("PIL")) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  TPictureWindow w(PlainPicture(8, 8));
  ASSERT_NE(w.doc, nullptr);
  const std::string folder = w.program.path;
  ASSERT_EQ(RunPythonScript("from PIL import Image\n"
                   "im = Image.new('RGB', (240, 180))\n"
                   "px = im.load()\n"
                   "for y in range(180):\n"
                   "  for x in range(240):\n"
                   "    px[x, y] = (x, (y * 7 + x) % 256, (x * y) % 200)\n"
                   "for y in range(20):\n"
                   "  for x in range(20):\n"
                   "    px[x, y] = (250, 250, 250)\n"
                   "im.save('" + folder + "photo.png')\n"
                   "print('ok')\n",
                   folder),
            "ok");
  ASSERT_TRUE(w.form.OpenFile(folder + "photo.png", true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  ShowWholePicture(w.form, *doc);
  TLayeredDocument& d = doc->Image->Document();
  TBitmap opened;
  AssignBitmap24(d.Layers[0].Image, opened);
  int steps = 0;

  // Mode > Couleurs indexées: 16 colours with diffusion, saved as GIF.
  Choose(w.form, "MenuModeIndex");
  TIndexForm* index = w.form.IndexForm;
  ASSERT_TRUE(index && index->isVisible());
  index->PageControl->setCurrentIndex(0);
  index->RGManuel->SetItemIndex(1);
  QTest::mouseClick(index->BOk, Qt::LeftButton);
  ++steps;
  EXPECT_EQ(w.form.GetColorCount(), 16);
  ASSERT_EQ(w.form.SaveDocument(doc, folder + "indexed.gif"), 1);
  EXPECT_EQ(RunPythonScript("from PIL import Image\n"
                   "im = Image.open('" + folder + "indexed.gif').convert('RGB')\n"
                   "print(len(im.getcolors(1000)) <= 16, im.size)\n",
                   folder),
            "True (240, 180)");

  // Couleur de transparence: the white corner clicked on the view.
  Choose(w.form, "MenuImageCouleurTrans");
  TCouleurTransForm* trans = w.form.CouleurTransForm;
  ASSERT_TRUE(trans && trans->isVisible());
  ClickOnView(*doc, TPoint{5, 5});
  const TColor key = d.Layers[0].Image.GetPixelColor(5, 5);
  QTest::mouseClick(trans->BOk, Qt::LeftButton);
  ++steps;
  ASSERT_TRUE(d.Layers[0].Image.Transparent());
  EXPECT_EQ(d.Layers[0].Image.TransparentColor(), key);
  ASSERT_EQ(w.form.SaveDocument(doc, folder + "keyed.gif"), 1);
  char expected[64];
  std::snprintf(expected, sizeof expected, "(%u, %u, %u) True", unsigned(key & 0xFF), unsigned((key >> 8) & 0xFF),
                unsigned((key >> 16) & 0xFF));
  EXPECT_EQ(RunPythonScript("from PIL import Image\n"
                   "im = Image.open('" + folder + "keyed.gif')\n"
                   "t = im.info['transparency']\n"
                   "pal = im.getpalette()\n"
                   "print(tuple(pal[3 * t:3 * t + 3]), im.getpixel((5, 5)) == t)\n",
                   folder),
            expected);

  // Masque de transparence of the key colour, saved as PNG.
  Choose(w.form, "MenuImageMaskTransp");
  TMaskCoulForm* mask = w.form.MaskCoulForm;
  ASSERT_TRUE(mask && mask->isVisible());
  EXPECT_EQ(mask->ColorEdit->Color(), key);
  QTest::mouseClick(mask->BOk, Qt::LeftButton);
  ++steps;
  EXPECT_EQ(w.form.GetColorCount(), 256);
  ASSERT_EQ(w.form.SaveDocument(doc, folder + "mask.png"), 1);
  EXPECT_EQ(RunPythonScript("from PIL import Image\n"
                   "im = Image.open('" + folder + "mask.png').convert('RGB')\n"
                   "c = set(im.getdata())\n"
                   "print(c <= {(0, 0, 0), (255, 255, 255)}, im.getpixel((5, 5)), im.getpixel((100, 100)))\n",
                   folder),
            "True (255, 255, 255) (0, 0, 0)");

  // Back to true colour, then a caption outside at the bottom, repeated.
  Choose(w.form, "MenuModeRGB");
  ++steps;
  Choose(w.form, "MenuImageCopyright");
  TCopyrightForm* stamp = w.form.CopyrightForm;
  ASSERT_TRUE(stamp && stamp->isVisible());
  stamp->RBBottom->setChecked(true);
  stamp->CBTxtExt->setChecked(true);
  stamp->EdiCopyright->setText(QStringLiteral("<#w> x <#h>"));
  const int band = TextExtent("M", stamp->StampFont()).cy + 2;
  QTest::mouseClick(stamp->BOk, Qt::LeftButton);
  ++steps;
  EXPECT_EQ(d.Layers[0].Image.Height(), 180 + band);
  ASSERT_TRUE(w.form.RepeatEnabled());
  w.form.RepeatLastOperation();
  ++steps;
  EXPECT_EQ(d.Layers[0].Image.Height(), 180 + 2 * band);

  // The two corrections, run by their handlers with their handles moved.
  w.form.MenuImageHorizonClick(nullptr);
  THorizonForm* horizon = w.form.HorizonForm;
  ASSERT_TRUE(horizon && horizon->isVisible());
  TMySlider* top = horizon->Grid.SliderTop;
  const QPoint from = top->ThumbHitRect(0).center();
  QTest::mousePress(top, Qt::LeftButton, Qt::NoModifier, from);
  MoveWith(top, from + QPoint(6, 0));
  QTest::mouseRelease(top, Qt::LeftButton, Qt::NoModifier, from + QPoint(6, 0));
  ASSERT_NE(horizon->TiltAngle, 0);
  QTest::mouseClick(horizon->BOk, Qt::LeftButton);
  ++steps;
  w.form.MenuImagePerspectiveClick(nullptr);
  TPerspectiveForm* perspective = w.form.PerspectiveForm;
  ASSERT_TRUE(perspective && perspective->isVisible());
  QTest::mouseClick(perspective->Grid.ImgGrille, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
  QTest::mouseClick(perspective->BOk, Qt::LeftButton);
  ++steps;
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);

  // Undo down to the start: the opened picture, byte for byte.
  for (int i = 0; i < steps; ++i) w.form.Undo();
  ExpectSameBytes(d.Layers[0].Image, opened);
  EXPECT_FALSE(d.Layers[0].Image.Transparent());
  doc->MarkSaved();
}
