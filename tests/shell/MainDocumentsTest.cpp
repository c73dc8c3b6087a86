// Document windows opened, run through the road and closed by the main
// window, offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <fstream>

#include "ProgramFolder.h"
#include "controls/MyMsgDlg.h"
#include "document/selection/SelectionControl.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/window/ImgForm.h"
#include "pixel/Blurs.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Folders.h"
#include "shell/MainForm.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// The null receiver delivers the waiting deferred deletes of any object. Nothing in these tests
// runs an event loop after a close, so the list checks below count on this call.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The Maximise item decides how a window opens while no document is open. Once one is open, later
// windows follow the mode already in force, so the three windows here must be opened in this
// order.
TEST(MainDocuments, NewWindowsFollowTheMaximiseItemAndTheRoadRunsOnThem) {
  TProgramFolder program;
  TMainForm form({QStringLiteral("-noplugins")});
  const TBitmap picture = RandomBitmap(60, 40, 5);

  form.MenuAffichageMaximiser->setChecked(true);
  TNewImgForm* a = form.NewImageWindow(&picture, nullptr, "", 3, 16777216);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(form.OpenMaximised);
  a->ActivateDocument();
  ASSERT_EQ(form.ActiveImage(), a->Image);
  EXPECT_EQ(form.ActiveUndoList(), a->UndoList.get());

  // Unticked while a document is open: the next window opens maximised too.
  form.MenuAffichageMaximiser->setChecked(false);
  TNewImgForm* b = form.NewImageWindow(&picture, nullptr, "", 3, 16777216);
  EXPECT_TRUE(form.OpenMaximised);

  // The plain blur inside an ellipse, on a real document window.
  a->ActivateDocument();
  ASSERT_EQ(form.ActiveImage(), a->Image);
  a->Selection->SetShape(ssEllipse);
  // Right and bottom are excluded: the last pixel inside is (49, 31).
  a->Selection->SetSelRect(TRect{10, 8, 50, 32});
  a->Selection->Show();
  TBitmap before;
  // A copy is needed because the command changes the layer's own bitmap.
  AssignBitmap24(*form.ActiveLayerBitmap(), before);
  ASSERT_TRUE(form.RunDirectCommand(
      "Flou", 7, [](TBitmap& L, const TRect& R) { Blur3x3(&L, R); }, 1, 2));
  const TBitmap& layer = *form.ActiveLayerBitmap();
  EXPECT_FALSE(SamePixels(layer, before));
  // The four corners lie in the rectangle but outside the ellipse, so a blur that ignored the
  // shape would change them; (0, 0) lies outside both. A pixel takes three bytes, so x = 49 starts
  // at byte 147.
  for (TPoint p : {TPoint{10, 8}, TPoint{49, 8}, TPoint{10, 31}, TPoint{49, 31}, TPoint{0, 0}})
    EXPECT_EQ(std::memcmp(layer.ScanLine(p.Y) + 3 * p.X, before.ScanLine(p.Y) + 3 * p.X, 3), 0)
        << p.X << "," << p.Y;
  EXPECT_TRUE(a->IsModified());
  form.Undo();
  EXPECT_TRUE(SamePixels(*form.ActiveLayerBitmap(), before));

  // Closing: the save question of a modified window, Cancel keeps it.
  form.Redo();
  int asked = 0;
  // The runner answers in place of a modal dialog, which would wait for a user. The one it
  // replaces is kept and put back.
  const TMessageBoxRunner previous = SetMessageBoxRunner([&](TMsgDlgForm&) {
    ++asked;
    return mrCancel;
  });
  EXPECT_FALSE(form.CloseImageWindow(a, false));
  SetMessageBoxRunner(previous);
  EXPECT_EQ(asked, 1);
  // With true the modified window closes, whereas false led to the question and Cancel kept it
  // open.
  EXPECT_TRUE(form.CloseImageWindow(a, true));
  EXPECT_TRUE(form.CloseImageWindow(b, true));
  FlushDeletes();
  EXPECT_TRUE(DocumentList().empty());
  EXPECT_FALSE(form.HasActiveImage());

  // No document open: the next window opens normal.
  TNewImgForm* c = form.NewImageWindow(&picture, nullptr, "", 3, 16777216);
  EXPECT_FALSE(form.OpenMaximised);
  form.CloseImageWindow(c, true);
  FlushDeletes();
}

TEST(MainDocuments, ReplacingTheActiveImageStartsItsHistoryAfresh) {
  TProgramFolder program;
  TMainForm form({QStringLiteral("-noplugins")});
  const TBitmap picture = RandomBitmap(30, 20, 5);
  TNewImgForm* a = form.NewImageWindow(&picture, nullptr, "/tmp/old.png", 0, 16777216);
  a->ActivateDocument();
  // A recorded step gives the replacement a history to empty.
  ASSERT_TRUE(form.PushUndo(7, "Flou"));
  TLayeredDocument other;
  const TBitmap bigger = RandomBitmap(50, 35, 6);
  other.NewFromBitmap(&bigger, nullptr, "Fond");
  // Set by hand as a loader would leave it: the window was opened with 16777216 colours, and the
  // 256 expected below can come only from here.
  form.LastLoadedColorCount = 256;
  form.ReplaceActiveImage(other, "/tmp/new.png");
  EXPECT_EQ(a->UndoList->Count(), 0);
  EXPECT_FALSE(a->IsModified());
  EXPECT_EQ(a->FileName, "/tmp/new.png");
  EXPECT_EQ(form.GetColorCount(), 256);
  EXPECT_TRUE(SamePixels(*form.BackgroundBitmap(), bigger));
  EXPECT_EQ(a->Image->Document().CurrentLayerIndex, 0);
  form.CloseImageWindow(a, true);
  FlushDeletes();
}

}  // namespace
