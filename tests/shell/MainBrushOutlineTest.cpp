// The brush outline on a real main window, offscreen: a painting tool hides
// the pointer over the picture, so the document window must draw the
// brush's outline where the pointer is, follow the pointer off the view and
// back, and take it off again to the pixel when another tool is chosen.
#include <gtest/gtest.h>

#include <QImage>
#include <QMdiSubWindow>
#include <QTest>

#include "MainWindowDriving.h"
#include "document/tools/Outils.h"
#include "document/view/CurEx.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/ui/InputState.h"
#include "shell/MainForm.h"

namespace {

TEST(MainBrushOutline, APaintingToolShowsTheOutlineUnderThePointerAndAnotherToolTakesItOff) {
  struct TCase {
    const char* Name;
    TPaletteButton* TOutilsForm::*Button;
  };
  const TCase cases[] = {
      {"brush", &TOutilsForm::BtnPinceau1}, {"eraser", &TOutilsForm::BtnGomme},
      {"blur", &TOutilsForm::BtnGoutte},    {"smudge", &TOutilsForm::BtnDoigt},
      {"airbrush", &TOutilsForm::BtnAero},  {"clone", &TOutilsForm::BtnTampon},
      {"art brush", &TOutilsForm::BtnArt},
  };
  TProgramFolder program;
  TFakeInputState input;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TNewImgForm* doc = OpenAndShow(program, form, PlainPicture(200, 150, QColor(90, 120, 150)), "grey.png");
  ASSERT_NE(doc, nullptr);
  ShowWholePicture(form, *doc);

  QWidget* viewport = doc->Image->viewport();
  const QPoint p = OnView(*doc, TPoint{100, 75});
  input.SetCursorPosIn(viewport, p);
  auto moveOverPicture = [&] { MoveWith(viewport, p, Qt::NoButton); };
  QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
  moveOverPicture();
  const QImage plain = viewport->grab().toImage();

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QTest::mouseClick(OutilsForm->*c.Button, Qt::LeftButton);
    ASSERT_TRUE(OutilsForm->PaintToolActive());
    moveOverPicture();
    EXPECT_EQ(viewport->cursor().shape(), Qt::BlankCursor) << "the outline stands in for the pointer";
    EXPECT_TRUE(doc->BrushCursor->Shown);
    EXPECT_NE(viewport->grab().toImage(), plain) << "the outline is drawn on the view";

    // Off to the palette and back: the outline follows the pointer.
    const QPoint off(5, 5);
    input.SetCursorPosIn(OutilsForm, off);
    MoveWith(OutilsForm.data(), off, Qt::NoButton);
    EXPECT_FALSE(doc->BrushCursor->Shown) << "off the view";
    EXPECT_EQ(viewport->grab().toImage(), plain);
    input.SetCursorPosIn(viewport, p);
    moveOverPicture();
    EXPECT_TRUE(doc->BrushCursor->Shown) << "back over the picture";

    QTest::mouseClick(OutilsForm->BtnRemplir, Qt::LeftButton);
    EXPECT_FALSE(doc->BrushCursor->Shown);
    EXPECT_EQ(viewport->grab().toImage(), plain) << "no trace of the outline is left";
  }
  CloseDocuments();
}

}  // namespace
