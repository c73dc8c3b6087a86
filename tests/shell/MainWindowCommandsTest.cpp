// The Window menu's tilings (strips that fill the area and do not overlap,
// minimised windows left alone) and the View menu's "Taille réelle" and
// "Zoom automatique", on a real main window offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include "controls/SpecialEdit.h"
#include <QMdiArea>
#include <QMdiSubWindow>

#include "MainWindowDriving.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

// Tests TileRects alone as plain geometry, then the menu items that use the windows and the zoom
// on a main window with four pictures open. The second test is one sequence: a window is
// minimised, the others are tiled both ways, then the first document is zoomed. UpdateCommands
// runs before the first tiling and again after the active document changes, so the actions are
// triggered with their states refreshed.
TEST(TileRects, StripsFillTheAreaWithoutOverlap) {
  const QRect area(0, 0, 700, 500);
  for (int n : {1, 2, 3, 7})
    for (bool horizontal : {true, false}) {
      const std::vector<QRect> r = TileRects(area, n, horizontal);
      ASSERT_EQ(int(r.size()), n);
      int64_t sum = 0;
      for (int i = 0; i < n; ++i) {
        sum += int64_t(r[i].width()) * r[i].height();
        EXPECT_TRUE(area.contains(r[i])) << n;
        for (int j = i + 1; j < n; ++j) EXPECT_FALSE(r[i].intersects(r[j])) << n << " " << i << " " << j;
      }
      // Inside the area, without overlap and with the full sum, the strips can leave no gap. Three
      // horizontal strips of 500 make 166 each with 2 left over, which must land in some strip.
      EXPECT_EQ(sum, int64_t(700) * 500) << n;
      EXPECT_EQ(horizontal ? r[0].width() : r[0].height(), horizontal ? 700 : 500);
    }
  EXPECT_TRUE(TileRects(area, 0, true).empty());
}

TEST(MainWindowCommands, TilesAndZoomItems) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.resize(1000, 760);
  form.show();
  for (const char* n : {"a.png", "b.png", "c.png", "d.png"}) ASSERT_TRUE(OpenPicture(program, form, PlainPicture(1400, 1000), n));
  DocumentList()[3]->SubWindow()->showMinimized();
  QAction* vertical = form.findChild<QAction*>(QStringLiteral("MenuFenetreMosaiqueV"));
  ASSERT_TRUE(vertical);
  form.UpdateCommands();
  vertical->trigger();
  const QRect area = form.MdiArea->viewport()->rect();
  std::vector<QRect> shown;
  for (int i = 0; i < 3; ++i) shown.push_back(DocumentList()[size_t(i)]->SubWindow()->geometry());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shown[size_t(i)].height(), area.height());
    for (int j = i + 1; j < 3; ++j) EXPECT_FALSE(shown[size_t(i)].intersects(shown[size_t(j)]));
  }
  EXPECT_TRUE(DocumentList()[3]->SubWindow()->isMinimized());
  form.findChild<QAction*>(QStringLiteral("MenuFenetreMosaiqueH"))->trigger();
  EXPECT_EQ(DocumentList()[0]->SubWindow()->geometry().width(), area.width());

  QAction* actual = form.findChild<QAction*>(QStringLiteral("MenuZoom100"));
  ASSERT_TRUE(actual);
  // ActiveDocumentForm, read below, must answer this document and not the one last opened.
  DocumentList()[0]->BringToFront();
  form.UpdateCommands();
  actual->trigger();
  EXPECT_DOUBLE_EQ(ActiveDocumentForm()->Image->Zoom(), 1.0);
  // Index 7 is the box's 100% step; index 0, expected after the next trigger, is "<Auto>".
  EXPECT_EQ(form.EdiZoom->ItemIndex(), 7);
  form.findChild<QAction*>(QStringLiteral("MenuZoomAuto"))->trigger();
  EXPECT_EQ(form.EdiZoom->ItemIndex(), 0);
  EXPECT_TRUE(ActiveDocumentForm()->ZoomFitted);
  CloseDocuments();
}

}  // namespace
