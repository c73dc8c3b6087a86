// The layer tool's option page on a real main window: it shows the current
// layer, and a click or a typed opacity changes that layer in one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include "MainWindowDriving.h"
#include "controls/Spin2.h"
#include "document/model/LayeredDocument.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

// A white picture with a black layer over all of it, that layer current and
// the layer tool chosen.
struct TLayerPageWindow : TPictureWindow {
  TLayerPageWindow() : TPictureWindow(PlainPicture(40, 30, Qt::white)) {
    if (!doc) return;
    TBitmap black;
    black.SetPixelFormat(TPixelFormat::pf24bit);
    black.SetSize(40, 30);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) black.SetPixelColor(x, y, 0);
    Layers().AddLayerFromBitmap(black, TPoint{0, 0}, "Calque 1", 100);
    Layers().SetCurrentLayerIndex(1);
    form.EndOperation();
    OutilsForm->SelectTool(tnLayer);
    QApplication::processEvents();
  }
  TLayeredDocument& Layers() { return doc->Image->Document(); }
  TLayerItem& Layer() { return Layers().Layers[1]; }
  int UndoCount() { return doc->UndoList ? doc->UndoList->Count() : 0; }
  // The red of the composed picture's middle pixel.
  int ComposedRed() { return int(Layers().GetPixelAt(20, 15, true) & 0xFF); }
};

TEST(LayerPage, VisibleAndLockBoxesChangeTheLayer) {
  TLayerPageWindow w;
  ASSERT_TRUE(w.doc);
  TOutilsForm& page = *OutilsForm;
  ASSERT_TRUE(page.CBVisible->isEnabled());
  ASSERT_TRUE(page.CBVisible->isChecked());
  EXPECT_EQ(0, w.ComposedRed());
  const int undoBefore = w.UndoCount();

  QTest::mouseClick(page.CBVisible, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(page.CBVisible->isChecked());
  EXPECT_EQ(0, w.Layer().Visible);
  EXPECT_EQ(255, w.ComposedRed()) << "the hidden layer is still drawn";
  EXPECT_EQ(undoBefore + 1, w.UndoCount());

  QTest::mouseClick(page.CBVisible, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(page.CBVisible->isChecked());
  EXPECT_EQ(1, w.Layer().Visible);
  EXPECT_EQ(0, w.ComposedRed());

  QTest::mouseClick(page.CBLocked, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(page.CBLocked->isChecked());
  EXPECT_EQ(1, w.Layer().Locked);
  // Consecutive changes of one layer's options are one undo step.
  EXPECT_EQ(undoBefore + 1, w.UndoCount());
}

TEST(LayerPage, TypedOpacityIsTheShownAndTheDrawnOpacity) {
  TLayerPageWindow w;
  ASSERT_TRUE(w.doc);
  TSpinEdit2& field = *OutilsForm->SELayerAlpha;
  ASSERT_TRUE(field.isEnabled());
  const int undoBefore = w.UndoCount();
  for (const int typed : {50, 75, 100, 25}) {
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, QString::number(typed));
    QTest::keyClick(&field, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(QString::number(typed), field.text());
    EXPECT_EQ(typed, w.Layer().Opacity);
    // Black over white at Opacity percent.
    EXPECT_NEAR(255 * (100 - typed) / 100, w.ComposedRed(), 2) << "typed " << typed;
  }
  EXPECT_EQ(undoBefore + 1, w.UndoCount());
}

// The page follows the current layer when another layer becomes current.
TEST(LayerPage, FollowsTheCurrentLayer) {
  TLayerPageWindow w;
  ASSERT_TRUE(w.doc);
  w.Layer().Opacity = 40;
  w.Layer().Visible = 0;
  w.Layers().SetCurrentLayerIndex(0);
  w.form.UpdateCommandStates();
  QApplication::processEvents();
  EXPECT_TRUE(OutilsForm->CBVisible->isChecked());
  w.Layers().SetCurrentLayerIndex(1);
  w.form.UpdateCommandStates();
  QApplication::processEvents();
  EXPECT_FALSE(OutilsForm->CBVisible->isChecked());
  EXPECT_EQ(QStringLiteral("40"), OutilsForm->SELayerAlpha->text());
}

}  // namespace
