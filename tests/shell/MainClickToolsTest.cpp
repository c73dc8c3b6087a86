// The click tools used with the mouse on a real main window, offscreen: the
// fill bucket fills the clicked area with the button's colour in one undo
// step, and Undo gives every byte back; the magic wand makes the area it
// finds the selection; a line leaves what its opacity lacks of the earlier
// pixels showing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "ProgramFolder.h"
#include "controls/Spin2.h"
#include "document/model/LayeredDocument.h"
#include "document/paint/PaintDispatch.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/core/Folders.h"
#include "shell/MainForm.h"

namespace {

// A white 200 x 150 picture split by a black bar at x 95..104.
TNewImgForm* OpenSplitPicture(TProgramFolder& Program, TMainForm& Form) {
  QImage picture(200, 150, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter(&picture).fillRect(95, 0, 10, 150, Qt::black);
  const std::string file = Program.path + "split.png";
  if (!picture.save(QString::fromStdString(file), "PNG") || !Form.OpenFile(file, true, false)) return nullptr;
  return ActiveDocumentForm();
}

void ExpectSameBytes(const TBitmap& A, const TBitmap& B) {
  ASSERT_EQ(A.Width(), B.Width());
  ASSERT_EQ(A.Height(), B.Height());
  for (int y = 0; y < A.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(A.ScanLine(y), B.ScanLine(y), 3 * size_t(A.Width()))) << "row " << y;
}

TEST(MainClickTools, TheFillBucketFillsTheClickedAreaWithTheButtonsColourAndUndoesToTheByte) {
  struct TCase {
    Qt::MouseButton Button;
    TColor Expected;
  };
  const TColor foreground = 0x0000FF, background = 0x00FF00;  // red, green (BGR)
  for (const TCase c : {TCase{Qt::LeftButton, foreground}, TCase{Qt::RightButton, background}}) {
    SCOPED_TRACE(c.Button == Qt::LeftButton ? "left" : "right");
    TProgramFolder program;
    TMainForm form{{QStringLiteral("-noplugins")}};
    TNewImgForm* doc = OpenSplitPicture(program, form);
    ASSERT_NE(doc, nullptr);
    form.show();
    form.ShowToolPalette();
    ASSERT_TRUE(OutilsForm);
    OutilsForm->SetToolColor(foreground, false);
    OutilsForm->SetToolColor(background, true);
    ASSERT_TRUE(OutilsForm->BtnRemplir->isEnabled());
    QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
    ASSERT_TRUE(OutilsForm->FillToolActive());

    TLayeredDocument& d = doc->Image->Document();
    const TBitmap before = d.Layers[0].Image;
    const TUndoItem* last = doc->UndoList->Current();
    const TPoint at = doc->Image->ImageToScreenPoint(TPoint{30, 40});
    QTest::mouseClick(doc->Image->viewport(), c.Button, Qt::NoModifier, QPoint(at.X, at.Y));

    const TBitmap& after = d.Layers[0].Image;
    EXPECT_EQ(after.GetPixelColor(0, 0), c.Expected) << "the clicked area is filled";
    EXPECT_EQ(after.GetPixelColor(94, 149), c.Expected);
    EXPECT_EQ(after.GetPixelColor(100, 75), TColor(0x000000)) << "the bar stops the fill";
    EXPECT_EQ(after.GetPixelColor(150, 75), TColor(0xFFFFFF)) << "the far side is not connected";
    ASSERT_NE(doc->UndoList->Current(), last) << "one undo step for the click";

    form.Undo();
    ExpectSameBytes(d.Layers[0].Image, before);
    for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
  }
}

TEST(MainClickTools, TheMagicWandSelectsTheConnectedAreaOrEveryMatchingPixel) {
  struct TCase {
    bool ByColour;
    TRect Expected;  // the selection's rectangle in document pixels
  };
  for (const TCase c : {TCase{false, TRect{0, 0, 95, 150}}, TCase{true, TRect{0, 0, 200, 150}}}) {
    SCOPED_TRACE(c.ByColour ? "Couleur" : "connected");
    TProgramFolder program;
    TMainForm form{{QStringLiteral("-noplugins")}};
    TNewImgForm* doc = OpenSplitPicture(program, form);
    ASSERT_NE(doc, nullptr);
    form.show();
    form.ShowToolPalette();
    ASSERT_TRUE(OutilsForm);
    QTest::mouseClick(OutilsForm->BtnMagic, Qt::LeftButton);
    ASSERT_TRUE(OutilsForm->MagicWandActive());
    OutilsForm->CBMagicCouleur->setChecked(c.ByColour);

    const TBitmap before = doc->Image->Document().Layers[0].Image;
    const TPoint at = doc->Image->ImageToScreenPoint(TPoint{30, 40});
    // The right button does nothing with the wand.
    QTest::mouseClick(doc->Image->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(at.X, at.Y));
    ASSERT_TRUE(doc->Selection);
    EXPECT_FALSE(doc->Selection->Visible());
    QTest::mouseClick(doc->Image->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(at.X, at.Y));
    EXPECT_TRUE(doc->Selection->Visible());
    const TRect r = doc->Selection->SelRect();
    EXPECT_EQ(r.Left, c.Expected.Left);
    EXPECT_EQ(r.Top, c.Expected.Top);
    EXPECT_EQ(r.Right, c.Expected.Right);
    EXPECT_EQ(r.Bottom, c.Expected.Bottom);
    ExpectSameBytes(doc->Image->Document().Layers[0].Image, before);
    for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
  }
}

TEST(MainClickTools, ALineAtAnOpacityLetsTheRestOfTheEarlierPixelsShowAndUndoesToTheByte) {
  struct TCase {
    int Opacity;
    int Grey;  // the line's middle on white, black foreground
  };
  for (const TCase c : {TCase{100, 0}, TCase{40, 153}}) {
    SCOPED_TRACE(c.Opacity);
    TProgramFolder program;
    TMainForm form{{QStringLiteral("-noplugins")}};
    TNewImgForm* doc = OpenSplitPicture(program, form);
    ASSERT_NE(doc, nullptr);
    form.show();
    form.ShowToolPalette();
    ASSERT_TRUE(OutilsForm);
    OutilsForm->SetToolColor(0x000000, false);
    OutilsForm->SELineWidth->SetValue(5);
    OutilsForm->SELineOpacite->SetValue(c.Opacity);
    OutilsForm->CBLisserLigne->setChecked(false);

    TLayeredDocument& d = doc->Image->Document();
    const TBitmap before = d.Layers[0].Image;
    const TUndoItem* last = doc->UndoList->Current();
    const TPoint a = doc->Image->ImageToScreenPoint(TPoint{20, 40});
    const TPoint b = doc->Image->ImageToScreenPoint(TPoint{80, 40});
    DrawToolLine(*OutilsForm, *doc, TRect{a.X, a.Y, b.X, b.Y});

    const TBitmap& after = d.Layers[0].Image;
    const uint8_t* mid = after.ScanLine(40) + 3 * 50;
    EXPECT_NEAR(mid[0], c.Grey, 1);
    EXPECT_NEAR(mid[1], c.Grey, 1);
    EXPECT_EQ(after.GetPixelColor(50, 60), TColor(0xFFFFFF)) << "away from the line nothing changes";
    ASSERT_NE(doc->UndoList->Current(), last) << "one undo step for the line";

    form.Undo();
    ExpectSameBytes(d.Layers[0].Image, before);
    for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
  }
}

}  // namespace
