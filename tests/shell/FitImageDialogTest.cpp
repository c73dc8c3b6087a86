// The fit image dialog: the fitted sizes as a table, and on a real main
// window the presets, distortion, the same-size case and a key-coloured
// background that must keep its key pixels exact.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "MainWindowDriving.h"
#include "controls/Spin2.h"
#include "dialogs/image/Adapt.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"

namespace {

// Emits aboutToShow by hand because the item is triggered without opening the menu, and its
// enabled state is read straight afterwards. A disabled item gives null; a dialog that fails to
// show records a failure but still returns the form pointer, so callers test for null before using
// it.
TAdapterForm* OpenDialog(TMainForm& Form) {
  emit Form.MenuImage->aboutToShow();
  QAction* a = Form.findChild<QAction*>(QStringLiteral("MenuImageAdapter"));
  if (!a || !a->isEnabled()) {
    ADD_FAILURE() << "Adapter l'image is not enabled";
    return nullptr;
  }
  a->trigger();
  if (!Form.AdapterForm || !Form.AdapterForm->isVisible()) ADD_FAILURE() << "no dialog shown";
  return Form.AdapterForm;
}

// Sends real key events instead of calling setText, so the edit reacts as it does to a user. The
// old text is selected and deleted first, otherwise the new digits would join it.
void Type(QLineEdit* Edit, const QString& Text) {
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

}  // namespace

TEST(FitImage, SizesFitTheLimitsKeepingTheRatioOrExactlyWithDistortion) {
  struct Row {
    int W, H, LW, LH;
    bool Distort;
    int NW, NH;
  };
  // Without distortion the smaller of the two ratios scales both sides: 1000x500 in 800x600 gives
  // 0.8 and 1.2, hence 800x400. The 400x300 row shows that small pictures are enlarged too.
  const Row rows[] = {
      {4000, 3000, 800, 600, false, 800, 600}, {4000, 3000, 800, 800, false, 800, 600},
      {400, 300, 800, 600, false, 800, 600},   {1000, 500, 800, 600, false, 800, 400},
      {1000, 500, 800, 600, true, 800, 600},
  };
  for (const Row& r : rows) {
    int w = 0, h = 0;
    FitImageSize(r.W, r.H, r.LW, r.LH, r.Distort, w, h);
    EXPECT_EQ(w, r.NW) << r.W << "x" << r.H << " in " << r.LW << "x" << r.LH;
    EXPECT_EQ(h, r.NH);
  }
}

TEST(FitImageDialog, PresetsTypingSameSizeAndKeyColourPixels) {
  // Two colours: the key and another, in blocks, so a smooth resize would
  // blend them.
  QImage picture(100, 50, QImage::Format_RGB32);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) picture.setPixel(x, y, ((x / 10 + y / 10) & 1) ? qRgb(206, 237, 220) : qRgb(10, 20, 30));
  TPictureWindow w(picture);
  ASSERT_NE(w.doc, nullptr);
  TBitmap& bg = w.doc->Image->Document().Layers[0].Image;
  // TColor holds blue in the high byte and red in the low one, so this is qRgb(206, 237, 220) from
  // the picture above.
  bg.SetTransparentColor(0xDCEDCE);
  bg.SetTransparent(true);
  TAdapterForm* f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->CBOptimiser->isEnabled());
  EXPECT_TRUE(f->CBOptimiser->isChecked());
  f->LstTaille->setCurrentIndex(4);  // 1024 x 768
  EXPECT_EQ(f->EdiL->Value(), 1024);
  EXPECT_EQ(f->EdiH->Value(), 768);
  Type(f->EdiL, QStringLiteral("300"));
  EXPECT_EQ(f->LstTaille->currentText(), QStringLiteral("<Personnalisé>"));
  Type(f->EdiH, QStringLiteral("600"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  // 100x50 in 300x600 allows factors 3 and 12; 3 wins, so the height becomes 150, not the typed
  // 600.
  ASSERT_EQ(bg.Width(), 300);
  ASSERT_EQ(bg.Height(), 150);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 300; ++x) {
      // A blended pixel would be a third colour, so only the two originals are accepted; 0x1E140A
      // is qRgb(10, 20, 30).
      const TColor c = bg.GetPixelColor(x, y);
      ASSERT_TRUE(c == TColor(0xDCEDCE) || c == TColor(0x1E140A)) << x << "," << y;
    }
  const int steps = w.form.ActiveUndoList()->Count();
  // The same size again: nothing recorded.
  f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
  // A single undo must reach the 100 pixel width, which also shows that the second OK left no step
  // on top.
  w.form.Undo();
  EXPECT_EQ(w.doc->Image->Document().Layers[0].Image.Width(), 100);
}
