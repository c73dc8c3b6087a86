// The tool chosen on the real palette decides how the active view takes the
// mouse: only the selecting tools drive the selection outline, so a click
// with the bucket or a stroke that starts inside a shown selection paints.
#include <gtest/gtest.h>

#include <QCursor>
#include <QImage>
#include <QMdiSubWindow>
#include <QTest>

#include "ProgramFolder.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

TEST(MainMouseMode, ThePalettesToolSetsTheViewsModeAndABucketClickInsideTheSelectionFills) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage grey(120, 90, QImage::Format_RGB32);
  grey.fill(QColor(200, 200, 200));
  const std::string file = program.path + "grey.png";
  ASSERT_TRUE(grey.save(QString::fromStdString(file), "PNG"));
  ASSERT_TRUE(form.OpenFile(file, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  form.show();
  doc->SubWindow()->showMaximized();
  form.ShowToolPalette();
  ASSERT_TRUE(OutilsForm);

  struct TCase {
    const char* Button;
    bool Passive;
    TSelMode Mode;
  };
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
  doc->Selection->SetSelRect(TRect{20, 20, 80, 60});
  doc->Selection->Show();
  OutilsForm->SetToolColor(0x0000FF, false);
  QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
  const TUndoItem* before = doc->UndoList->Current();
  const TPoint at = doc->Image->ImageToScreenPoint(TPoint{50, 40});
  QTest::mouseClick(doc->Image->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(at.X, at.Y));
  const TBitmap& layer = doc->Image->Document().Layers[0].Image;
  EXPECT_NE(doc->UndoList->Current(), before) << "the click filled, in one undo step";
  EXPECT_EQ(layer.GetPixelColor(50, 40), TColor(0x0000FF));
  EXPECT_EQ(layer.GetPixelColor(10, 10), TColor(0xC8C8C8)) << "outside the selection";
  EXPECT_EQ(doc->Selection->SelRect().Left, 20) << "the selection did not move";
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

TEST(MainMouseMode, TheSelectionBarsShapeIsTheShapeDraggedInEveryWindow) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage grey(120, 90, QImage::Format_RGB32);
  grey.fill(QColor(200, 200, 200));
  const std::string a = program.path + "a.png", b = program.path + "b.png";
  ASSERT_TRUE(grey.save(QString::fromStdString(a), "PNG") && grey.save(QString::fromStdString(b), "PNG"));
  ASSERT_TRUE(form.OpenFile(a, true, false));
  form.show();
  form.ShowToolPalette();
  ASSERT_TRUE(OutilsForm);
  QTest::mouseClick(OutilsForm->BtnSel, Qt::LeftButton);
  QTest::mouseClick(OutilsForm->findChild<QWidget*>(QStringLiteral("TB1")), Qt::LeftButton);  // "Ellipse"
  // A window opened afterwards draws the ellipse too.
  ASSERT_TRUE(form.OpenFile(b, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_EQ(doc->FileName, b);
  doc->SubWindow()->showMaximized();

  QWidget* viewport = doc->Image->viewport();
  auto at = [&](TPoint P) {
    const TPoint s = doc->Image->ImageToScreenPoint(P);
    QCursor::setPos(viewport->mapToGlobal(QPoint(s.X, s.Y)));
    return QPoint(s.X, s.Y);
  };
  QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(TPoint{10, 10}));
  QTest::mouseMove(viewport, at(TPoint{40, 30}));
  QTest::mouseMove(viewport, at(TPoint{70, 50}));
  QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(TPoint{70, 50}));
  ASSERT_TRUE(doc->Selection->Visible());
  EXPECT_EQ(doc->Selection->Shape(), ssEllipse);
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

}  // namespace
