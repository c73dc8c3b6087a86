// The zoom tool bar on a real main window, offscreen: its five buttons in
// front of the bar with their hints, enabled with an image only, and each
// zooming the view as its View menu item does.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QToolBar>

#include "ProgramFolder.h"
#include "controls/SpecialEdit.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

// Goes from an empty window, where the five buttons are disabled, to an open picture, then
// triggers four of them and reads the zoom back from the view and from the zoom list.
TEST(ZoomToolBar, TheButtonsStandFirstWithTheirHintsAndZoomTheView) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.resize(1000, 760);
  form.show();
  const char* const names[] = {"BtnZoomPlus", "BtnZoomMoins", "BtnZoom100", "BtnZoomAuto", "BtnZoomPe"};
  const char* const hints[] = {"Zoom avant [+]", "Zoom arrière [-]", "Taille réelle [=]", "Zoom automatique [*]",
                               "Plein écran / Diaporama [Ctrl+F]"};
  const QList<QAction*> bar = form.ToolBar2->actions();
  // bar[5] is read below, so at least six actions are needed.
  ASSERT_GT(bar.size(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(bar[i]->objectName().toStdString(), names[i]);
    EXPECT_EQ(bar[i]->toolTip().toStdString(), hints[i]);
    EXPECT_FALSE(bar[i]->isEnabled()) << "no image";
  }
  EXPECT_TRUE(bar[5]->isSeparator());

  QImage picture(800, 600, QImage::Format_RGB32);
  picture.fill(QColor(40, 90, 160));
  const std::string file = program.path + "zoom.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(file), "PNG"));
  ASSERT_TRUE(form.OpenFile(file, true, false));
  TNewImgForm* doc = ActiveDocumentForm();
  ASSERT_NE(doc, nullptr);
  QApplication::processEvents();
  form.UpdateCommands();
  for (const char* n : names) EXPECT_TRUE(form.findChild<QAction*>(QString::fromLatin1(n))->isEnabled()) << n;
  QAction* plus = bar[0];
  QAction* minus = bar[1];
  QAction* actual = bar[2];
  QAction* automatic = bar[3];

  // From 50 %: in to 66 %, out to 50 %, actual size, then fitted again.
  form.EdiZoom->SetItemIndex(4);
  // Emits the selection signal by hand, as a user's pick would, so that entry 4 is applied to the
  // view as 50 %.
  emit form.EdiZoom->OnSelectItem(true);
  QApplication::processEvents();
  ASSERT_DOUBLE_EQ(doc->Image->Zoom(), 0.5);
  plus->trigger();
  // The tolerance accepts both 0.66 and an exact two thirds.
  EXPECT_NEAR(doc->Image->Zoom(), 2.0 / 3.0, 0.01);
  minus->trigger();
  EXPECT_DOUBLE_EQ(doc->Image->Zoom(), 0.5);
  actual->trigger();
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(doc->Image->Zoom(), 1.0);
  // Entry 7 is actual size and entry 0, checked below, is automatic.
  EXPECT_EQ(form.EdiZoom->ItemIndex(), 7);
  EXPECT_FALSE(actual->isEnabled()) << "already at actual size";
  automatic->trigger();
  QApplication::processEvents();
  EXPECT_EQ(form.EdiZoom->ItemIndex(), 0);
  // The 800 x 600 picture does not fit the view of a 1000 x 760 window at full size, so fitting
  // must shrink it, which enables the actual size button again.
  EXPECT_LT(doc->Image->Zoom(), 1.0);
  EXPECT_TRUE(actual->isEnabled());
  // Walks a copy of the list, so documents leaving it as they are destroyed cannot upset the loop.
  for (TNewImgForm* f : std::vector<TNewImgForm*>(DocumentList())) delete f->SubWindow();
}

}  // namespace
