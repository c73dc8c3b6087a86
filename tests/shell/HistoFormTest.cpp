// The undo-history window on a real main window with a document of the
// test's own making.
#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <set>

#include "FakeDocumentWindow.h"
#include "MainWindowDriving.h"
#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Folders.h"
#include "shell/HistoForm.h"
#include "shell/MainForm.h"

namespace {

// The tests run real commands on a document, move through its history from the window's list and
// compare pixels or command states before and after. Row 0 stands for the state before any step
// and row n for the state after step n, so a row is one more than the undo list's index. Choosing
// a row only sets the button's text; the click performs the undos or redos needed to reach it.
// Same compares three bytes per pixel and leaves out row padding, so both bitmaps must be 24-bit.
bool Same(const TBitmap& A, const TBitmap& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  for (int y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(3 * A.Width())) != 0) return false;
  return true;
}

// A separate copy is needed because the tests hold the layer by reference, and undo and redo
// change its pixels in place.
TBitmap Copy(const TBitmap& B) {
  TBitmap c;
  c.Assign(B);
  return c;
}

TEST(HistoForm, RowZeroUndoesEverythingAndUndoneRowsAreGrey) {
  TProgramFolder program;
  TFakeUiServices& ui = program.ui;
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    TDocumentWindow doc(30, 20, 5);
    TMyImageLayered* view = doc.View;
    // The document is declared after the form and so destroyed before it, which is why the form is
    // given an empty document at the end of the block.
    form.SetActiveDocument(doc.Refs());
    TBitmap& layer = view->Document().Layers[0].Image;
    const TBitmap original = Copy(layer);

    // Six steps, each filling a band with its own grey.
    for (int i = 0; i < 6; ++i) {
      ASSERT_TRUE(form.RunDirectCommand(
          "Pas " + std::to_string(i + 1), 7,
          [i](TBitmap& L, const TRect&) {
            // Step i fills rows 3i to 3i + 2 with grey 40i: the last one fills rows 15 to 17 with
            // 200, within the 20 rows. The bands never overlap, so each step leaves its own trace.
            for (int y = 3 * i; y < 3 * i + 3; ++y) std::memset(L.ScanLine(y), 40 * i, size_t(3 * L.Width()));
          },
          0, 0));
    }
    const TBitmap after = Copy(layer);
    THistoForm histo(form);
    histo.FormShow();
    ASSERT_EQ(histo.List->count(), 7);
    EXPECT_EQ(histo.List->item(0)->text(), QStringLiteral("<Aucun>"));
    EXPECT_EQ(histo.List->item(6)->text(), QStringLiteral("Pas 6"));
    EXPECT_EQ(histo.CurrentRow, 6);
    EXPECT_FALSE(histo.BUndoRedo->isEnabled());

    // Row 0: everything undone.
    histo.List->setCurrentRow(0);
    EXPECT_EQ(histo.BUndoRedo->text(), QStringLiteral("Défaire"));
    histo.BUndoRedo->click();
    EXPECT_EQ(doc.List.ItemIndex(), -1);
    EXPECT_TRUE(Same(layer, original));
    // The last row: everything again.
    histo.List->setCurrentRow(6);
    EXPECT_EQ(histo.BUndoRedo->text(), QStringLiteral("Refaire"));
    histo.BUndoRedo->click();
    EXPECT_TRUE(Same(layer, after));

    // Five undos outside the window: the last five rows are grey and offer
    // "Refaire".
    for (int i = 0; i < 5; ++i) form.Undo();
    histo.FormShow();
    // Five undos out of six leave one step applied, hence row 1; rows 2 to 6 are the undone ones.
    EXPECT_EQ(histo.CurrentRow, 1);
    const QColor grey = histo.palette().color(QPalette::Disabled, QPalette::Text);
    for (int row = 0; row < 7; ++row)
      EXPECT_EQ(histo.List->item(row)->foreground().color() == grey, row >= 2) << row;
    EXPECT_TRUE(histo.List->item(1)->font().bold());
    histo.List->setCurrentRow(4);
    EXPECT_EQ(histo.BUndoRedo->text(), QStringLiteral("Refaire"));

    histo.BCopy->click();
    // The 13 characters are the 7 of the first row, a newline and the 5 of "Pas 1".
    EXPECT_EQ(ui.ClipboardText().substr(0, 13), "<Aucun>\nPas 1");
    form.SetActiveDocument({});
  }
  SetProgramFolderForTesting({});
}

TEST(HistoForm, ClosingItGivesBackEveryCommandItHeld) {
  TProgramFolder program;
  {
    TMainForm form{{QStringLiteral("-noplugins")}};
    TBitmap picture;
    picture.SetPixelFormat(TPixelFormat::pf24bit);
    picture.SetSize(16, 12);
    form.NewImageWindow(&picture, nullptr, program.path + "a.bmp", 0, 16777216);
    ASSERT_TRUE(form.RunDirectCommand("Pas", 7, [](TBitmap& L, const TRect&) { L.SetPixelColor(1, 1, 0xFF); }, 0, 0));
    form.UpdateCommands();
    auto enabledActions = [&form] {
      std::set<QString> names;
      // Actions without an object name are left out, since they could not be told apart in the
      // set.
      for (QAction* a : form.findChildren<QAction*>())
        if (a->isEnabled() && !a->objectName().isEmpty()) names.insert(a->objectName());
      return names;
    };
    const std::set<QString> before = enabledActions();
    form.MenuEditionHistoriques->trigger();
    ASSERT_TRUE(form.HistoForm && form.HistoForm->isVisible());
    // A step back and forth through the window, then Ok.
    form.HistoForm->List->setCurrentRow(0);
    form.HistoForm->BUndoRedo->click();
    form.HistoForm->List->setCurrentRow(1);
    form.HistoForm->BUndoRedo->click();
    form.HistoForm->BOk->click();
    EXPECT_FALSE(form.HistoForm->isVisible());
    EXPECT_EQ(form.ToolDialog(), nullptr);
    const std::set<QString> after = enabledActions();
    // Only losses count: commands that are enabled now but were not before do not fail the test.
    for (const QString& name : before) EXPECT_TRUE(after.count(name)) << name.toStdString() << " stays disabled";
    CloseDocuments();
  }
}

}  // namespace
