// Layer > Transformation leaves the transformed layer's frame selected;
// Edition > Défaire and Refaire bring the selection back with the layer, for
// "Redimensionner le calque", "Distorsion" and "Transformation paramétrée...",
// on a real main window offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowDriving.h"
#include "dialogs/RotSel.h"
#include "dialogs/base/TransformSliders.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/tools/Outils.h"
#include "document/view/DeformControl.h"
#include "pixel/TestBitmaps.h"

namespace {

using test_bitmaps::RandomBitmap;

// A 60 x 40 picture with the layer "#1", 20 x 10 at (10, 8), current.
struct TLayerWindow : TPictureWindow {
  TLayerWindow() : TPictureWindow(QImageOfBitmap(RandomBitmap(60, 40, 50)), "undo.png") {
    if (!doc) return;
    ShowWholePicture(form, *doc);
    AddImageLayer("#1", RandomBitmap(20, 10, 51), nullptr, 10, 8);
    // The tool the transformations leave chosen, so the status bar shows
    // the layer's bounds before as after.
    OutilsForm->SelectTool(tnLayer);
    form.UpdateCommands();
    form.UpdateStatusBar();
  }
  ~TLayerWindow() {
    if (form.RotSelForm) form.RotSelForm->hide();
  }
  TLayerItem& Layer() const { return *doc->Image->Document().CurrentLayer(); }
  void Choose(const char* Item, QMenu* Menu) {
    ChooseMenuItem(form, Menu, Item);
    QApplication::processEvents();
  }
};

void DragFrameHandle(TLayerWindow& W, int Handle, int DX, int DY) {
  const TPoint from = W.form.DistortionControl->Points[Handle];
  DragOnView(*W.doc, from, TPoint{from.X + DX, from.Y + DY});
  QApplication::processEvents();
}

// What a user sees of the selection: the outline, the status bar's
// rectangle and the rectangle Copier and Effacer work on.
struct TSelectionSeen {
  bool Shown;
  std::string Status;
  TRect Operation;
};
TSelectionSeen Seen(TLayerWindow& W) {
  return {W.doc->Selection->Visible(), W.form.StatusPanels[3]->text().toStdString(), W.form.GetOperationRect()};
}
void ExpectSame(const TSelectionSeen& A, const TSelectionSeen& B, const char* When) {
  EXPECT_EQ(A.Shown, B.Shown) << When;
  EXPECT_EQ(A.Status, B.Status) << When;
  EXPECT_EQ(A.Operation, B.Operation) << When;
}

TEST(TransformUndoSelection, UndoAndRedoBringTheSelectionBackWithTheLayer) {
  struct TRow {
    const char* Item;
    // Changes the layer through the command's own controls and applies it.
    std::function<void(TLayerWindow&)> Apply;
  };
  const TRow rows[] = {
      {"MenuCalqueTransformEchelle",
       [](TLayerWindow& W) {
         DragFrameHandle(W, 2, 10, 6);
         QTest::keyClick(W.doc->Image, Qt::Key_Return);
       }},
      {"MenuCalqueTransformDistort",
       [](TLayerWindow& W) {
         DragFrameHandle(W, 1, 6, -4);
         QTest::keyClick(W.doc->Image, Qt::Key_Return);
       }},
      {"MenuCalqueTransformParams",
       [](TLayerWindow& W) {
         ASSERT_TRUE(W.form.RotSelForm && W.form.RotSelForm->isVisible());
         W.form.RotSelForm->Sliders->TBAngle->setValue(300);
         QTest::mouseRelease(W.form.RotSelForm->Sliders->TBAngle, Qt::LeftButton);
         QApplication::processEvents();
         W.form.RotSelForm->BOk->click();
       }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Item);
    TLayerWindow w;
    ASSERT_NE(w.doc, nullptr);
    const TBitmap image = CopyOfBitmap(w.Layer().Image);
    const TSelectionSeen before = Seen(w);
    ASSERT_FALSE(before.Shown);
    w.Choose(row.Item, w.form.MenuCalque);
    row.Apply(w);
    QApplication::processEvents();
    ASSERT_EQ(w.form.DistortionControl, nullptr);
    ASSERT_NE(w.Layer().Image.Width() * 100 + w.Layer().Image.Height(), 20 * 100 + 10) << "the layer was not changed";
    const TSelectionSeen after = Seen(w);
    ASSERT_TRUE(after.Shown) << "the frame is the selection";
    const TBitmap transformed = CopyOfBitmap(w.Layer().Image);

    w.Choose("MenuEditionUndo", w.form.MenuEdition);
    EXPECT_TRUE(test_bitmaps::SamePixels(w.Layer().Image, image));
    ExpectSame(Seen(w), before, "after Défaire");

    w.Choose("MenuEditionRedo", w.form.MenuEdition);
    EXPECT_TRUE(test_bitmaps::SamePixels(w.Layer().Image, transformed));
    ExpectSame(Seen(w), after, "after Refaire");

    w.Choose("MenuEditionUndo", w.form.MenuEdition);
    ExpectSame(Seen(w), before, "after a second Défaire");
  }
}

}  // namespace
