// The tool chosen on the real palette decides how the active view takes the
// mouse: only the selecting tools drive the selection outline, so a click
// with the bucket or a stroke that starts inside a shown selection paints.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QMdiSubWindow>
#include <QTest>

#include "MainWindowDriving.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

// Clicks six palette buttons in turn and reads the resulting mode back from the open document,
// then fills with the bucket inside a shown selection to prove that the click reaches the painting
// code.
TEST(MainMouseMode, ThePalettesToolSetsTheViewsModeAndABucketClickInsideTheSelectionFills) {
  // Declared before the form, so it is destroyed after it.
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TNewImgForm* doc = OpenPicture(program, form, PlainPicture(120, 90, QColor(200, 200, 200)), "grey.png");
  ASSERT_NE(doc, nullptr);
  form.show();
  doc->SubWindow()->showMaximized();
  ASSERT_TRUE(ShowWithPalette(form));

  struct TCase {
    const char* Button;
    bool Passive;
    TSelMode Mode;
  };
  // Passive and Mode vary independently: BtnLigne is passive yet has a mode of its own, while
  // BtnMagic has smNone without being passive. Both values are therefore checked for each button.
  for (const TCase c : {TCase{"BtnPinceau1", true, smNone}, TCase{"BtnRemplir", true, smNone},
                        TCase{"BtnLigne", true, smLine}, TCase{"BtnLayer", false, smMoveLayer},
                        TCase{"BtnMagic", false, smNone}, TCase{"BtnSel", false, smShape}}) {
    SCOPED_TRACE(c.Button);
    QTest::mouseClick(OutilsForm->findChild<QWidget*>(QString::fromLatin1(c.Button)), Qt::LeftButton);
    EXPECT_EQ(doc->Selection->Passive(), c.Passive);
    EXPECT_EQ(doc->Image->SelectionMode, c.Mode);
  }

  // A shown selection, then the bucket clicked inside it.
  doc->Selection->SetShape(ssRect);
  // The click at (50, 40) falls inside this rectangle and the probe at (10, 10) outside it, so one
  // fill tests both sides of the edge.
  doc->Selection->SetSelRect(TRect{20, 20, 80, 60});
  doc->Selection->Show();
  // TColor keeps red in the low byte, so this is pure red, distinct from the grey 0xC8C8C8 of the
  // picture.
  OutilsForm->SetToolColor(0x0000FF, false);
  QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
  // Kept only to compare pointers after the click; it is never dereferenced.
  const TUndoItem* before = doc->UndoList->Current();
  ClickOnView(*doc, TPoint{50, 40});
  const TBitmap& layer = doc->Image->Document().Layers[0].Image;
  EXPECT_NE(doc->UndoList->Current(), before) << "the click filled, in one undo step";
  EXPECT_EQ(layer.GetPixelColor(50, 40), TColor(0x0000FF));
  EXPECT_EQ(layer.GetPixelColor(10, 10), TColor(0xC8C8C8)) << "outside the selection";
  EXPECT_EQ(doc->Selection->SelRect().Left, 20) << "the selection did not move";
  CloseDocuments();
}

// One picture is open before the shape is chosen and another is opened afterwards; the drag
// happens in the later one.
TEST(MainMouseMode, TheSelectionBarsShapeIsTheShapeDraggedInEveryWindow) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  const QImage grey = PlainPicture(120, 90, QColor(200, 200, 200));
  ASSERT_TRUE(OpenPicture(program, form, grey, "a.png"));
  ASSERT_TRUE(ShowWithPalette(form));
  QTest::mouseClick(OutilsForm->BtnSel, Qt::LeftButton);
  QTest::mouseClick(OutilsForm->findChild<QWidget*>(QStringLiteral("TB1")), Qt::LeftButton);  // "Ellipse"
  // A window opened afterwards draws the ellipse too.
  TNewImgForm* doc = OpenPicture(program, form, grey, "b.png");
  ASSERT_NE(doc, nullptr);
  // Makes sure the drag below runs in the second window, not in the one already open when the
  // shape was clicked.
  ASSERT_EQ(doc->FileName, program.path + "b.png");
  doc->SubWindow()->showMaximized();

  DragThrough(doc->Image->viewport(),
              {OnView(*doc, TPoint{10, 10}), OnView(*doc, TPoint{40, 30}), OnView(*doc, TPoint{70, 50})},
              TMoves::PointerFollows);
  ASSERT_TRUE(doc->Selection->Visible());
  // The test never calls SetShape, so the ellipse can only come from the button click.
  EXPECT_EQ(doc->Selection->Shape(), ssEllipse);
  CloseDocuments();
}

}  // namespace
