// The Image menu's geometry commands in one session on a real main window: a
// photo made by Pillow, framed by a wide band of one colour, with a second
// layer in its middle; halved with all layers, the canvas grown towards the
// top left with the band's colour picked on the view, fitted, turned a
// quarter with all layers, turned freely and skewed with the band's colour
// picked again, shifted with the live preview, cropped in two clicks, the
// band trimmed by the automatic crop, framed, shadowed and the shadow
// repeated from the Edit menu. The PNG saved at the end is read back by
// Pillow, and Undo down to the start gives the opened pixels byte for byte.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/Spin2.h"
#include "dialogs/image/Adapt.h"
#include "dialogs/image/CadreExt.h"
#include "dialogs/image/Decaler.h"
#include "dialogs/image/ImageUnits.h"
#include "dialogs/image/Inclin.h"
#include "dialogs/image/Rec.h"
#include "dialogs/image/Redim.h"
#include "dialogs/image/Rot.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// A menu item chosen as a user does: its menu (and the sub-menu it sits in)
// drops down first, then the item, which must be enabled.
void Type(QLineEdit* Edit, const QString& Text) {
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

// Each channel of A within Tolerance of B's.
bool Near(TColor A, TColor B, int Tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)) > Tolerance) return false;
  return true;
}

}  // namespace

TEST(ImageGeometryAcceptance, ResizeCanvasTurnsShiftCropsFrameAndShadowThenUndoToTheStart) {
  if (!HavePythonModules("PIL")) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  TPictureWindow w(PlainPicture(8, 8));
  ASSERT_NE(w.doc, nullptr);
  const std::string folder = w.program.path;
  // 400 x 300: a band of 80 of (40, 90, 160) around a bright gradient.
  ASSERT_EQ(RunPythonScript("from PIL import Image\n"
                   "im = Image.new('RGB', (400, 300), (40, 90, 160))\n"
                   "px = im.load()\n"
                   "for y in range(80, 220):\n"
                   "  for x in range(80, 320):\n"
                   "    px[x, y] = (x - 60, 230 - (y - 80) // 2, (x * y) % 40 + 200)\n"
                   "im.save('" + folder + "photo.png')\n"
                   "print('ok')\n",
                   folder),
            "ok");
  ASSERT_TRUE(w.form.OpenFile(folder + "photo.png", true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  ShowWholePicture(w.form, *doc);
  TLayeredDocument& d = doc->Image->Document();
  const TColor band = 0xA05A28;  // (40, 90, 160)
  ASSERT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), band);
  AddImageLayer("#1", RandomBitmap(40, 30, 5), nullptr, 180, 135);
  SelectLayer(0);
  ASSERT_EQ(d.Layers.Count(), 2);
  const TBitmap opened = CopyOfBitmap(d.Layers[0].Image);
  const TBitmap layerOpened = CopyOfBitmap(d.Layers[1].Image);
  int steps = 0;
  const auto width = [&] { return d.Layers[0].Image.Width(); };
  const auto height = [&] { return d.Layers[0].Image.Height(); };

  // Taille de l'image: 50 % with all layers.
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageRedim");
  TRedimForm* redim = w.form.RedimForm;
  ASSERT_TRUE(redim && redim->isVisible());
  ASSERT_TRUE(redim->CBTous->isVisible());
  if (!redim->CBTous->isChecked()) redim->CBTous->click();
  redim->CmbUnit->setCurrentIndex(iuPercent);
  Type(redim->EdiL, QStringLiteral("50"));
  QTest::mouseClick(redim->BOk, Qt::LeftButton);
  ++steps;
  ASSERT_EQ(width(), 200);
  ASSERT_EQ(height(), 150);
  EXPECT_EQ(d.Layers[1].Image.Width(), 20);
  EXPECT_EQ(d.Layers[1].Image.Height(), 15);
  EXPECT_EQ(d.Layers[1].Offset.X, 90);
  const TPoint layerHalved = d.Layers[1].Offset;

  // Taille de la zone de travail: 240 x 180 anchored bottom right, the fill
  // colour picked on the band.
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageZone");
  TRecadrerForm* canvas = w.form.RecadrerForm;
  ASSERT_TRUE(canvas && canvas->isVisible());
  ClickOnView(*doc, TPoint{3, 3});
  EXPECT_EQ(canvas->ColorEdit->Color(), band);
  canvas->TB[8]->click();
  Type(canvas->EdiL, QStringLiteral("240"));
  Type(canvas->EdiH, QStringLiteral("180"));
  QTest::mouseClick(canvas->BOk, Qt::LeftButton);
  ++steps;
  ASSERT_EQ(width(), 240);
  ASSERT_EQ(height(), 180);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), band);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(39, 29), band);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{layerHalved.X + 40, layerHalved.Y + 30}));

  // Adapter l'image: into 300 x 300, all layers, enlarged keeping the ratio.
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageAdapter");
  TAdapterForm* fit = w.form.AdapterForm;
  ASSERT_TRUE(fit && fit->isVisible());
  if (fit->CBTous->isVisible() && !fit->CBTous->isChecked()) fit->CBTous->click();
  if (fit->CBDeformer->isChecked()) fit->CBDeformer->click();
  Type(fit->EdiL, QStringLiteral("300"));
  Type(fit->EdiH, QStringLiteral("300"));
  QTest::mouseClick(fit->BOk, Qt::LeftButton);
  ++steps;
  ASSERT_EQ(width(), 300);
  ASSERT_EQ(height(), 225);
  EXPECT_TRUE(Near(d.Layers[0].Image.GetPixelColor(5, 5), band, 2));

  // Rotation 90° horaire of all layers: the layer turns about the picture
  // with it.
  const TPoint layerBeforeTurn = d.Layers[1].Offset;
  const int layerW = d.Layers[1].Image.Width(), layerH = d.Layers[1].Image.Height();
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageRot90_2");
  ++steps;
  ASSERT_EQ(width(), 225);
  ASSERT_EQ(height(), 300);
  EXPECT_EQ(d.Layers[1].Image.Width(), layerH);
  EXPECT_EQ(d.Layers[1].Image.Height(), layerW);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{225 - layerBeforeTurn.Y - layerH, layerBeforeTurn.X}));

  // Rotation libre of 10° with all layers, the corners filled with the
  // band's colour picked on the view.
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageRotLibre");
  TRotForm* rot = w.form.RotForm;
  ASSERT_TRUE(rot && rot->isVisible());
  ASSERT_FALSE(rot->CBTous->isHidden());
  if (!rot->CBTous->isChecked()) rot->CBTous->click();
  ClickOnView(*doc, TPoint{3, 3});
  EXPECT_TRUE(Near(rot->ColorEdit->Color(), band, 2));
  rot->ColorEdit->SetColor(band);
  Type(rot->SEAngle, QStringLiteral("10"));
  EXPECT_FALSE(rot->ImgApercu->pixmap().isNull());
  const TBitmap layerBeforeRot = CopyOfBitmap(d.Layers[1].Image);
  QTest::mouseClick(rot->BOk, Qt::LeftButton);
  ++steps;
  EXPECT_FALSE(rot->isVisible());
  EXPECT_GT(width(), 225);
  EXPECT_GT(height(), 300);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), band);
  EXPECT_FALSE(SamePixels(d.Layers[1].Image, layerBeforeRot));

  // Inclinaison of 10 % left to right, the band's colour picked again.
  const int beforeSkew = width();
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageIncliner");
  TInclinerForm* skew = w.form.InclinerForm;
  ASSERT_TRUE(skew && skew->isVisible());
  ClickOnView(*doc, TPoint{2, 2});
  EXPECT_EQ(skew->ColorEdit->Color(), band);
  QTest::mouseClick(skew->RBHorz, Qt::LeftButton);
  skew->TB->setValue(10);
  skew->SliderReleased();
  QTest::mouseClick(skew->BOk, Qt::LeftButton);
  ++steps;
  EXPECT_NEAR(width(), beforeSkew + height() / 10.0, 1);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), band);

  // Décaler by (10, 5) with the live preview on, then OK.
  const TBitmap beforeShift = CopyOfBitmap(d.Layers[0].Image);
  const TPoint layerBeforeShift = d.Layers[1].Offset;
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageDecaler");
  TDecalerForm* shift = w.form.DecalerForm;
  ASSERT_TRUE(shift && shift->isVisible());
  if (!shift->CBPreview->isChecked()) QTest::mouseClick(shift->CBPreview, Qt::LeftButton);
  Type(shift->SEDX, QStringLiteral("10"));
  Type(shift->SEDY, QStringLiteral("5"));
  EXPECT_TRUE(shift->PreviewShown);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(10, 5), beforeShift.GetPixelColor(0, 0));
  QTest::mouseClick(shift->BOk, Qt::LeftButton);
  ++steps;
  EXPECT_FALSE(shift->isVisible());
  for (int x = 0; x < width(); x += 17)
    ASSERT_EQ(d.Layers[0].Image.GetPixelColor((x + 10) % width(), 5), beforeShift.GetPixelColor(x, 0)) << x;
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{layerBeforeShift.X + 10, layerBeforeShift.Y + 5}));
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);

  // Recadrer in two clicks: the proposed area, then the crop.
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageRecadrer");
  TSelectionControl* sel = w.form.ActiveSelection();
  ASSERT_TRUE(sel->Visible());
  const TRect proposed = sel->SelRect();
  EXPECT_GT(proposed.Left, 0);
  EXPECT_GT(proposed.Top, 0);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
  const TBitmap beforeCrop = CopyOfBitmap(d.Layers[0].Image);
  const TPoint layerBeforeCrop = d.Layers[1].Offset;
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageRecadrer");
  ++steps;
  ASSERT_EQ(width(), proposed.Right - proposed.Left);
  ASSERT_EQ(height(), proposed.Bottom - proposed.Top);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), beforeCrop.GetPixelColor(proposed.Left, proposed.Top));
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{layerBeforeCrop.X - proposed.Left, layerBeforeCrop.Y - proposed.Top}));

  // Recadrage automatique: what is left of the band goes.
  const int croppedW = width(), croppedH = height();
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageRecadrerAuto");
  ++steps;
  ASSERT_LT(width(), croppedW);
  ASSERT_LT(height(), croppedH);
  // The gradient is turned, so the band still fills the corners, but each
  // side touches the gradient.
  const TBitmap& trimmed = d.Layers[0].Image;
  const auto sideTouches = [&](int X0, int Y0, int DX, int DY, int N) {
    for (int i = 0; i < N; ++i)
      if (!Near(trimmed.GetPixelColor(X0 + i * DX, Y0 + i * DY), band, 33)) return true;
    return false;
  };
  EXPECT_TRUE(sideTouches(0, 0, 1, 0, width()));
  EXPECT_TRUE(sideTouches(0, height() - 1, 1, 0, width()));
  EXPECT_TRUE(sideTouches(0, 0, 0, 1, height()));
  EXPECT_TRUE(sideTouches(width() - 1, 0, 0, 1, height()));
  EXPECT_TRUE(Near(trimmed.GetPixelColor(0, 0), band, 2));
  const int contentW = width(), contentH = height();

  // Encadrer extérieur: a red frame of 20.
  const TPoint layerBeforeFrame = d.Layers[1].Offset;
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageEncadrerExt");
  TCadreExtForm* frame = w.form.CadreExtForm;
  ASSERT_TRUE(frame && frame->isVisible());
  frame->ColorEdit->SetColor(TColor(0x0000FF));
  QTest::mouseClick(frame->BOk, Qt::LeftButton);
  ++steps;
  ASSERT_EQ(width(), contentW + 40);
  ASSERT_EQ(height(), contentH + 40);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{layerBeforeFrame.X + 20, layerBeforeFrame.Y + 20}));

  // Ombre portée extérieure: flat, black, 12 to the bottom right; then
  // Edit > Répéter adds a second one.
  ChooseMenuItem(w.form, w.form.MenuImage, "MenuImageOmbrageExt");
  TOmbreExtForm* shadow = w.form.OmbreExtForm;
  ASSERT_TRUE(shadow && shadow->isVisible());
  shadow->RGPos->SetItemIndex(3);
  shadow->RGStyle->SetItemIndex(0);
  SetSpinValueSilently(shadow->SE2, 100);
  SetSpinValueSilently(shadow->SE3, 0);
  SetSpinValueSilently(shadow->SE1, 12);
  QTest::mouseClick(shadow->BOk, Qt::LeftButton);
  ++steps;
  ASSERT_EQ(width(), contentW + 52);
  ASSERT_EQ(height(), contentH + 52);
  emit w.form.MenuEdition->aboutToShow();
  ASSERT_TRUE(w.form.MenuEditionRepeter->isEnabled());
  w.form.MenuEditionRepeter->trigger();
  ++steps;
  const int finalW = contentW + 64, finalH = contentH + 64;
  ASSERT_EQ(width(), finalW);
  ASSERT_EQ(height(), finalH);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);

  // The PNG, judged by Pillow: its size, the frame's corner, the outer
  // shadow's corner, the white left beside each shadow, and the frame
  // inside the first shadow.
  ASSERT_EQ(w.form.SaveDocument(doc, folder + "final.png"), 1);
  char expected[200];
  std::snprintf(expected, sizeof expected, "(%d, %d) (255, 0, 0) (0, 0, 0) (255, 255, 255) (255, 255, 255) (255, 0, 0)",
                finalW, finalH);
  EXPECT_EQ(RunPythonScript("from PIL import Image\n"
                   "im = Image.open('" + folder + "final.png').convert('RGB')\n"
                   "w, h = im.size\n"
                   "print(im.size, im.getpixel((5, 5)), im.getpixel((w - 1, h - 1)), im.getpixel((w - 3, 3)),"
                   " im.getpixel((w - 15, 3)), im.getpixel((w - 30, 30)))\n",
                   folder),
            expected);

  // Undo down to the start: the opened picture, byte for byte, and the
  // layer where it was.
  for (int i = 0; i < steps; ++i) w.form.Undo();
  ExpectSameBytes(d.Layers[0].Image, opened);
  ASSERT_EQ(d.Layers.Count(), 2);
  EXPECT_TRUE(SamePixels(d.Layers[1].Image, layerOpened));
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{180, 135}));
  doc->MarkSaved();
}
