// The canvas size dialog on a real main window, offscreen: the nine anchors
// against ImageMagick's -extent, shrinking and odd differences, the fill of
// an image with alpha and of an indexed one, a colour picked on the image,
// and the refusals that leave the document and its history alone.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <fstream>

#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/Spin2.h"
#include "dialogs/image/ImageUnits.h"
#include "dialogs/image/Rec.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// Red and green stay below 255 because x < W and y < H, so no pixel is white and a white fill can
// be told from the picture. Blue wraps at 256, so neighbouring pixels differ and a shift by one
// pixel shows.
QImage Smooth(int W, int H) {
  QImage q(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) q.setPixel(x, y, qRgb(x * 255 / W, y * 255 / H, (x * 7 + y * 3) & 0xFF));
  return q;
}

TRecadrerForm* OpenDialog(TMainForm& Form) {
  // The signal is sent by hand as if the menu were opening, so that the window can bring its
  // entries up to date before the enabled state is read. A disabled entry gives nullptr, which
  // callers must check.
  emit Form.MenuImage->aboutToShow();
  QAction* a = Form.findChild<QAction*>(QStringLiteral("MenuImageZone"));
  if (!a || !a->isEnabled()) {
    ADD_FAILURE() << "Taille de la zone de travail is not enabled";
    return nullptr;
  }
  a->trigger();
  if (!Form.RecadrerForm || !Form.RecadrerForm->isVisible()) ADD_FAILURE() << "no dialog shown";
  return Form.RecadrerForm;
}

// The text is entered with real key events, so the field's handlers run as they would for a user.
// The old text is selected and deleted first, otherwise the digits would be added to it.
void Type(QLineEdit* Edit, const QString& Text) {
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

void SetSize(TRecadrerForm* F, int W, int H) {
  Type(F->EdiL, QString::number(W));
  Type(F->EdiH, QString::number(H));
}

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

}  // namespace

// Going from 200 to 100 wide around the centre puts the picture at (100 - 200) / 2 = -50. Old
// column 50 becomes column 0 and the layer at x = 60 moves to 10. The height does not change, so y
// stays 20. One undo must bring back the pixels and the offset together.
TEST(CanvasSizeDialog, ShrinkingCentredCutsBothSidesAndMovesTheLayers) {
  TPictureWindow w(Smooth(200, 100));
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", RandomBitmap(10, 10, 2), nullptr, 60, 20);
  SelectLayer(0);
  TLayeredDocument& d = Doc(w.doc);
  // A copy is needed because the resize replaces the pixels of the layer itself.
  const TBitmap before = CopyOfBitmap(d.Layers[0].Image);
  TRecadrerForm* f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Anchor, 4);
  SetSize(f, 100, 100);
  EXPECT_EQ(f->EdiLargeur->text(), QStringLiteral("100"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  ASSERT_EQ(d.Layers[0].Image.Width(), 100);
  EXPECT_EQ(f->PlacedRect.Left, -50);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 0), before.GetPixelColor(50, 0));
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{10, 20}));
  w.form.Undo();
  EXPECT_TRUE(SamePixels(d.Layers[0].Image, before));
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{60, 20}));
  w.form.Redo();
  EXPECT_EQ(d.Layers[0].Image.Width(), 100);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{10, 20}));
}

// Half of an odd difference is cut towards zero: (100 - 101) / 2 and (100 - 99) / 2 both give 0.
// Rounding down would put the first picture at -1 and lose its left column instead of its right
// one.
TEST(CanvasSizeDialog, OddDifferencesCentredPlaceThePictureAtZero) {
  for (const int oldW : {101, 99}) {
    SCOPED_TRACE(oldW);
    TPictureWindow w(Smooth(oldW, 20));
    ASSERT_NE(w.doc, nullptr);
    const TColor corner = Doc(w.doc).Layers[0].Image.GetPixelColor(0, 0);
    TRecadrerForm* f = OpenDialog(w.form);
    ASSERT_NE(f, nullptr);
    SetSize(f, 100, 20);
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    EXPECT_EQ(Doc(w.doc).Layers[0].Image.Width(), 100);
    EXPECT_EQ(f->PlacedRect.Left, 0);
    EXPECT_EQ(Doc(w.doc).Layers[0].Image.GetPixelColor(0, 0), corner);
  }
}

TEST(CanvasSizeDialog, EveryAnchorEqualsConvertExtentWithAPickedColour) {
  TProgramFolder scratch;
  const std::string source = scratch.path + "source.png";
  ASSERT_TRUE(Smooth(40, 30).save(QString::fromStdString(source)));
  TPictureWindow w(Smooth(40, 30));
  ASSERT_NE(w.doc, nullptr);
  ShowWholePicture(w.form, *w.doc);
  // The order must match the TB buttons, row by row from the top left, so index 4 is the centre.
  // The picture grows by 20 on both axes, an even number, so the centred offset is exactly 10 and
  // rounding plays no part.
  const char* gravity[] = {"NorthWest", "North", "NorthEast", "West",     "Center",
                           "East",      "SouthWest", "South", "SouthEast"};
  for (int anchor = 0; anchor < 9; ++anchor) {
    SCOPED_TRACE(gravity[anchor]);
    const std::string out = scratch.path + "extent.png";
    const std::string cmd = "convert '" + source + "' -background '#102030' -gravity " + gravity[anchor] +
                            " -extent 60x50 '" + out + "'";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no ImageMagick";
    QImage expected(QString::fromStdString(out));
    ASSERT_EQ(expected.width(), 60);
    TRecadrerForm* f = OpenDialog(w.form);
    ASSERT_NE(f, nullptr);
    // The fill colour is picked on the picture: its pixel (0, 0) first,
    // then set exactly.
    ClickOnView(*w.doc, TPoint{0, 0});
    EXPECT_EQ(f->ColorEdit->Color(), Doc(w.doc).Layers[0].Image.GetPixelColor(0, 0));
    // A TColor has red in its lowest byte, so 0x302010 is the same colour as #102030 in the
    // command above.
    f->ColorEdit->SetColor(0x302010);
    f->TB[size_t(anchor)]->click();
    SetSize(f, 60, 50);
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    const TBitmap& bg = Doc(w.doc).Layers[0].Image;
    ASSERT_EQ(bg.Width(), 60);
    ASSERT_EQ(bg.Height(), 50);
    int differences = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 60; ++x) {
        const QRgb e = expected.pixel(x, y);
        const TColor c = bg.GetPixelColor(x, y);
        // The pixel is repacked from Qt's order into that of TColor, and each mismatch adds one to
        // the count.
        differences += TColor(qRed(e) | (qGreen(e) << 8) | (qBlue(e) << 16)) != c;
      }
    EXPECT_EQ(differences, 0);
    // The undo restores the 40x30 picture, so each anchor starts from the same state.
    w.form.Undo();
    ASSERT_EQ(Doc(w.doc).Layers[0].Image.Width(), 40);
  }
}

TEST(CanvasSizeDialog, AlphaPicturesGetATransparentNewAreaAndIndexedOnesTheirCornerColour) {
  {
    TPictureWindow w(Smooth(40, 30));
    ASSERT_NE(w.doc, nullptr);
    TLayerItem& bg = Doc(w.doc).Layers[0];
    // The mask gives the picture transparency, so there is no fill colour to choose: the colour
    // field is disabled and shows white.
    bg.EnsureMask(false);
    TRecadrerForm* f = OpenDialog(w.form);
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->ColorEdit->isEnabled());
    EXPECT_EQ(f->ColorEdit->Color(), clWhite);
    f->TB[0]->click();
    SetSize(f, 50, 40);
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    ASSERT_EQ(bg.Image.Width(), 50);
    ASSERT_EQ(bg.Mask.Width(), 50);
    // With the top left anchor the old picture covers columns 0 to 39 and rows 0 to 29, so (45,
    // 35) lies in the new area and (5, 5) in the old one. In the mask, white is transparent and 0
    // is opaque.
    EXPECT_EQ(bg.Image.GetPixelColor(45, 35), clWhite);
    EXPECT_EQ(bg.Mask.GetPixelColor(45, 35), clWhite);  // transparent
    EXPECT_EQ(bg.Mask.GetPixelColor(5, 5), TColor(0));
  }
  {
    TPictureWindow w(Smooth(30, 20));
    ASSERT_NE(w.doc, nullptr);
    // With a palette of sixteen colours the fill is fixed to the colour of the corner pixel. The
    // field shows it but cannot be edited, and a pattern is not offered.
    w.form.SetColorCount(16);
    TRecadrerForm* f = OpenDialog(w.form);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->ColorEdit->Color(), Doc(w.doc).Layers[0].Image.GetPixelColor(0, 0));
    EXPECT_TRUE(f->ColorEdit->ReadOnly());
    EXPECT_FALSE(f->CBMotif->isEnabled());
    f->CloseClick();
  }
}

TEST(CanvasSizeDialog, PercentSameSizeAndAnUnreadablePattern) {
  TPictureWindow w(Smooth(300, 200));
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  TRecadrerForm* f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  // The old size closes the dialog and records nothing.
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
  // A pattern file that is no picture: the dialog stays, nothing changes.
  const std::string bad = w.program.path + "broken.png";
  std::ofstream(bad) << "not a picture";
  f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  f->EdiMotif->setText(QString::fromStdString(bad));
  f->CBMotif->setChecked(true);
  // setChecked does not emit clicked, so the handler is called by hand after each change of the
  // box.
  f->CBMotifClick();
  SetSize(f, 320, 220);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  ASSERT_FALSE(w.program.ui.Messages.empty());
  EXPECT_EQ(w.program.ui.Messages.back().Msg, "Impossible d'ouvrir l'image dans le fichier \"" + bad + "\" !");
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
  EXPECT_EQ(d.Layers[0].Image.Width(), 300);
  // The pattern has to be switched off again, or the next OK would be refused for the same file.
  f->CBMotif->setChecked(false);
  f->CBMotifClick();
  // 200 % in percent.
  f->CmbUnit->setCurrentIndex(iuPercent);
  SetSize(f, 200, 200);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(d.Layers[0].Image.Width(), 600);
  EXPECT_EQ(d.Layers[0].Image.Height(), 400);
}
