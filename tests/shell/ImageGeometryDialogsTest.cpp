// The Image menu's geometry dialogs on a real main window, offscreen: free
// rotation and skew with their previews, the offset with its live preview
// and Cancel, the outer frame and shadow with Edit > Repeat; and the small
// rules behind them as tables.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <stdexcept>

#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/Spin2.h"
#include "dialogs/image/CadreExt.h"
#include "dialogs/image/Decaler.h"
#include "dialogs/image/GeometryPreview.h"
#include "dialogs/image/Inclin.h"
#include "dialogs/image/Rot.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/Distortions.h"
#include "pixel/GeometryOps.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "pixel/scanlines.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// Finds the command by its object name and triggers it. Being a void helper, its ASSERTs leave
// only this function and not the test, so a test that uses the form afterwards has to check the
// form itself. The item's name is added to every message to tell which command failed.
void Choose(TMainForm& Form, const char* Item) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Item));
  ASSERT_NE(a, nullptr) << Item;
  // The menu is announced as opening before the enabled state is read, so that whatever is
  // connected to that signal has updated the item first.
  emit Form.MenuImage->aboutToShow();
  ASSERT_TRUE(a->isEnabled()) << Item;
  // A property that was never set reads as false, so only an action explicitly marked as pending
  // stops here.
  ASSERT_FALSE(a->property("commandPending").toBool()) << Item;
  a->trigger();
}

// Enters the text through key events, so the edit reacts after each character: "400" passes
// through "4" and "40". The old text is selected and deleted first, otherwise the digits would be
// added to it.
void Type(QLineEdit* Edit, const QString& Text) {
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

// Dereferences the window's document without a check, which is why each test asserts that w.doc is
// not null before its first call.
TLayeredDocument& Doc(TPictureWindow& W) { return W.doc->Image->Document(); }

// Red grows with x and green with y, so a shift, a turn or swapped axes change the pixels. At the
// widths used here, up to 200, no two columns share a red value. Integer division keeps red below
// 255: with W = 100 the last column gets 99 * 255 / 100 = 252.
QImage Gradient(int W, int H) {
  QImage q(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) q.setPixel(x, y, qRgb(x * 255 / W, y * 255 / H, (x * 7 + y * 3) & 255));
  return q;
}

// A second layer of W x H at (X, Y).
void AddLayer(TLayeredDocument& D, int W, int H, int X, int Y) {
  // The layer goes straight into the document's list and not through a command. The fixed seed 7
  // gives the same pixels for the same size on each run.
  auto l = std::make_unique<TLayerItem>();
  l->Kind = lkBitmap;
  l->Image = RandomBitmap(W, H, 7);
  l->Offset = TPoint{X, Y};
  D.Layers.Add(std::move(l));
  // Layer 0 is made current, so the commands start from the background and the added layer has to
  // follow as one of the others.
  D.CurrentLayerIndex = 0;
}

// Tests compare this count before and after an action, so steps already in the list do not matter.
int Steps(TPictureWindow& W) { return W.form.ActiveUndoList()->Count(); }

}  // namespace

// ---- The rules -----------------------------------------------------------------

TEST(ImageGeometryRules, SkewFactorsShadowPlacesAndPreviewSizes) {
  // Starting from 1 proves that the unused axis is really written as 0 and not just left alone.
  double fx = 1, fy = 1;
  SkewFactorsFor(20, false, fx, fy);
  EXPECT_DOUBLE_EQ(fx, -0.2);
  EXPECT_DOUBLE_EQ(fy, 0);
  SkewFactorsFor(20, true, fx, fy);
  EXPECT_DOUBLE_EQ(fx, 0);
  EXPECT_DOUBLE_EQ(fy, -0.2);

  // The first three values go into ShadowLayoutFor; the rest are the expected canvas size, shadow
  // corner and image corner.
  struct Row {
    int Size, Margin, Side, CW, CH, SX, SY, IX, IY;
  };
  // All rows use a 200 x 100 picture. The canvas grows by the size once and by the margin on both
  // sides: 200 + 12 + 2 * 10 = 232. The shadow lies to the top left for side 0, bottom left for 1,
  // top right for 2 and bottom right for 3. With side 0 the shadow starts at the margin, 10, and
  // the image at 10 + 12 = 22.
  const Row rows[] = {
      {12, 0, 3, 212, 112, 12, 12, 0, 0},
      {12, 10, 0, 232, 132, 10, 10, 22, 22},
      {12, 0, 1, 212, 112, 0, 12, 12, 0},
      {12, 0, 2, 212, 112, 12, 0, 0, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Side);
    const TShadowLayout l = ShadowLayoutFor(200, 100, r.Size, r.Margin, r.Side);
    EXPECT_EQ(l.CanvasW, r.CW);
    EXPECT_EQ(l.CanvasH, r.CH);
    EXPECT_EQ(l.Shadow, (TPoint{r.SX, r.SY}));
    EXPECT_EQ(l.Image, (TPoint{r.IX, r.IY}));
  }

  int w = 0, h = 0;
  // The longer side decides the scale: 338 / 2000 = 0.169, and 1000 * 0.169 = 169. The second call
  // already fits the box and keeps its size.
  PreviewSourceSize(2000, 1000, 338, 338, w, h);
  EXPECT_EQ(w, 338);
  EXPECT_EQ(h, 169);
  PreviewSourceSize(100, 80, 338, 338, w, h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 80);
}

TEST(ImageGeometryRules, RotatedAndSkewedSizesAreThoseTheRoutinesMake) {
  // Unequal, odd sides bring out rounding differences and swapped width and height.
  const TBitmap src = RandomBitmap(61, 37, 3);
  for (double angle : {15.0, -15.0, 30.0, 45.0, 90.0, 133.5, -270.0}) {
    SCOPED_TRACE(angle);
    TBitmap dst;
    // The size of the bitmap actually produced is the reference for RotatedSize. Nearest sampling
    // is enough because no pixel is compared.
    RotateBitmap(src, dst, true, angle, clWhite, ikNearest);
    int64_t nw = 0, nh = 0;
    RotatedSize(61, 37, angle, true, nw, nh);
    EXPECT_EQ(nw, dst.Width());
    EXPECT_EQ(nh, dst.Height());
    // With the flag false the canvas keeps the source size whatever the angle.
    RotatedSize(61, 37, angle, false, nw, nh);
    EXPECT_EQ(nw, 61);
    EXPECT_EQ(nh, 37);
  }
  // 200 x 100 by 30 degrees: convert +distort SRT with +repage gives a
  // bounding box of 223 x 187 for the same turn.
  int64_t nw = 0, nh = 0;
  // Width 200 * cos 30 + 100 * sin 30 = 173.2 + 50 = 223.2, height 200 * sin 30 + 100 * cos 30 =
  // 100 + 86.6 = 186.6, each rounded to the nearest pixel.
  RotatedSize(200, 100, 30, true, nw, nh);
  EXPECT_EQ(nw, 223);
  EXPECT_EQ(nh, 187);
  // A horizontal skew adds the factor's absolute value times the height: 200 + 0.2 * 100 = 220.
  // The vertical one below adds 0.25 * 200 = 50 to the height.
  SkewedSize(200, 100, -0.2, 0, nw, nh);
  EXPECT_EQ(nw, 220);
  EXPECT_EQ(nh, 100);
  SkewedSize(200, 100, 0, 0.25, nw, nh);
  EXPECT_EQ(nw, 200);
  EXPECT_EQ(nh, 150);
}

// ---- Free rotation and skew --------------------------------------------------------

TEST(RotationDialog, PreviewClampsTheAngleAndOkTurnsEveryLayerOnce) {
  TPictureWindow w(Gradient(200, 100));
  ASSERT_NE(w.doc, nullptr);
  AddLayer(Doc(w), 40, 30, 10, 10);
  const TBitmap before = CopyOfBitmap(Doc(w).Layers[0].Image);
  const TBitmap layerBefore = CopyOfBitmap(Doc(w).Layers[1].Image);
  Choose(w.form, "MenuImageRotLibre");
  TRotForm* f = w.form.RotForm;
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->isVisible());
  EXPECT_FALSE(f->CBTous->isHidden());
  EXPECT_EQ(f->PreviewSource().Width(), 200);  // never enlarged beyond the picture
  EXPECT_FALSE(f->ImgApercu->pixmap().isNull());
  Type(f->SEAngle, QStringLiteral("400"));
  EXPECT_DOUBLE_EQ(f->PreviewAngle(), 359.99);
  Type(f->SEAngle, QStringLiteral("30"));
  int64_t nw = 0, nh = 0;
  RotatedSize(200, 100, 30, true, nw, nh);
  EXPECT_EQ(f->PreviewResult().Width(), nw);  // the source is the picture's own size
  const int steps = Steps(w);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  // Both layers are turned within one undo step, so the single Undo below must bring back the
  // pixels of both and the layer's offset.
  ASSERT_EQ(Steps(w), steps + 1);
  TBitmap expected;
  // Computed from the untouched full-size picture with bicubic sampling and white corners, the
  // result OK has to match pixel for pixel.
  RotateBitmap(before, expected, true, 30, clWhite, ikBicubic);
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, expected));
  EXPECT_FALSE(SamePixels(Doc(w).Layers[1].Image, layerBefore));  // turned too
  w.form.Undo();
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, before));
  EXPECT_TRUE(SamePixels(Doc(w).Layers[1].Image, layerBefore));
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{10, 10}));
}

TEST(RotationDialog, AnAlphaImageFillsTransparentCornersAndZeroChangesNothing) {
  TPictureWindow w(Gradient(80, 60));
  ASSERT_NE(w.doc, nullptr);
  TBitmap& mask = Doc(w).Layers[0].Mask;
  // In a mask 0 is opaque and 255 transparent. Its presence makes this an alpha image, for which
  // the dialog locks the corner colour at white.
  NewBitmap24(mask, 80, 60, clBlack);  // opaque everywhere
  Choose(w.form, "MenuImageRotLibre");
  TRotForm* f = w.form.RotForm;
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->ColorEdit->isEnabled());
  EXPECT_EQ(f->ColorEdit->Color(), TColor(clWhite));
  const int steps = Steps(w);
  Type(f->SEAngle, QStringLiteral("0"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  // An angle of 0 closes the dialog without adding an undo step.
  EXPECT_EQ(Steps(w), steps);
  Choose(w.form, "MenuImageRotLibre");
  Type(f->SEAngle, QStringLiteral("45"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& m = Doc(w).Layers[0].Mask;
  // The mask must grow with the image, otherwise the two would no longer match pixel for pixel.
  ASSERT_EQ(m.Width(), Doc(w).Layers[0].Image.Width());
  EXPECT_EQ(m.GetPixelColor(0, 0) & 0xFF, 255u);  // a corner: transparent
  EXPECT_EQ(m.GetPixelColor(m.Width() / 2, m.Height() / 2) & 0xFF, 0u);
}

TEST(SkewDialog, LabelFollowsTheAxisAndOkShearsByTheInvertedFactor) {
  TPictureWindow w(Gradient(100, 50));
  ASSERT_NE(w.doc, nullptr);
  const TBitmap before = CopyOfBitmap(Doc(w).Layers[0].Image);
  Choose(w.form, "MenuImageIncliner");
  TInclinerForm* f = w.form.InclinerForm;
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->isVisible());
  f->TB->setValue(20);
  EXPECT_EQ(f->Lbl->text(), QStringLiteral("Inclinaison haut/bas : 20%"));
  // Called directly because setValue involves no mouse release; the preview is read only after it.
  // Its width is 100 + 0.2 * 50 = 110.
  f->SliderReleased();
  EXPECT_EQ(f->PreviewResult().Width(), 110);
  QTest::mouseClick(f->RBVert, Qt::LeftButton);
  EXPECT_EQ(f->Lbl->text(), QStringLiteral("Inclinaison gauche/droite : 20%"));
  // Back to the horizontal axis, since the expected picture below is skewed along x only.
  QTest::mouseClick(f->RBHorz, Qt::LeftButton);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  TBitmap expected;
  FilterSkew(before, expected, clWhite, -0.2, 0, ikBicubic);
  EXPECT_EQ(Doc(w).Layers[0].Image.Width(), 110);
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, expected));
  w.form.Undo();
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, before));
}

// ---- Offset ----------------------------------------------------------------------

TEST(OffsetDialog, ShiftsWithWrapMovesLayersAndUndoesThem) {
  TPictureWindow w(Gradient(100, 40));
  ASSERT_NE(w.doc, nullptr);
  AddLayer(Doc(w), 20, 20, 5, 5);
  const TBitmap before = CopyOfBitmap(Doc(w).Layers[0].Image);
  const int steps = Steps(w);
  Choose(w.form, "MenuImageDecaler");
  TDecalerForm* f = w.form.DecalerForm;
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->isVisible());
  Type(f->SEDX, QStringLiteral("10"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  ASSERT_EQ(Steps(w), steps + 1);
  const TBitmap& bg = Doc(w).Layers[0].Image;
  for (int y = 0; y < 40; ++y) {
    // The shift wraps: column 90 lands on (90 + 10) % 100 = 0, and column 0 on 10.
    ASSERT_EQ(bg.GetPixelColor(0, y), before.GetPixelColor(90, y)) << y;
    ASSERT_EQ(bg.GetPixelColor(10, y), before.GetPixelColor(0, y)) << y;
  }
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{15, 5}));
  w.form.Undo();
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, before));
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{5, 5}));
  w.form.Redo();
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{15, 5}));
  EXPECT_EQ(Doc(w).Layers[0].Image.GetPixelColor(0, 0), before.GetPixelColor(90, 0));
}

TEST(OffsetDialog, LivePreviewThenCancelOrZeroLeavesDocumentAndHistoryAsBefore) {
  TPictureWindow w(Gradient(100, 40));
  ASSERT_NE(w.doc, nullptr);
  AddLayer(Doc(w), 20, 20, 5, 5);
  NewBitmap24(Doc(w).Layers[0].Mask, 100, 40, clBlack);
  // One white pixel in a black mask serves as a marker whose position can be followed.
  Doc(w).Layers[0].Mask.SetPixelColor(3, 3, clWhite);
  const TBitmap before = CopyOfBitmap(Doc(w).Layers[0].Image);
  const int steps = Steps(w);
  Choose(w.form, "MenuImageDecaler");
  TDecalerForm* f = w.form.DecalerForm;
  ASSERT_NE(f, nullptr);
  QTest::mouseClick(f->CBPreview, Qt::LeftButton);
  EXPECT_FALSE(f->BApercu->isEnabled());
  Type(f->SEDX, QStringLiteral("7"));
  Type(f->SEDY, QStringLiteral("3"));
  f->RBHaut->click();
  EXPECT_TRUE(f->PreviewShown);
  // RBHaut turns the vertical shift upwards, so the layer goes to (5 + 7, 5 - 3) and the mask's
  // marker from (3, 3) to (10, 0).
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{12, 2}));
  // The mask moves with the picture.
  EXPECT_EQ(Doc(w).Layers[0].Mask.GetPixelColor(10, 0), TColor(clWhite));
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, before));
  EXPECT_EQ(Doc(w).Layers[0].Mask.GetPixelColor(3, 3), TColor(clWhite));
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{5, 5}));
  EXPECT_EQ(Steps(w), steps);

  // Live off after a preview takes it back and marks the values changed;
  // back to 0 and OK records nothing.
  Choose(w.form, "MenuImageDecaler");
  EXPECT_TRUE(f->PreviewShown);  // the remembered values preview at once
  QTest::mouseClick(f->CBPreview, Qt::LeftButton);
  EXPECT_FALSE(f->PreviewShown);
  EXPECT_TRUE(f->ParamsChanged);
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, before));
  QTest::mouseClick(f->BApercu, Qt::LeftButton);
  EXPECT_TRUE(f->PreviewShown);
  // Live preview is off here, so the shifted picture may still be showing when OK is pressed; OK
  // with zeros has to end on the original pixels.
  Type(f->SEDX, QStringLiteral("0"));
  Type(f->SEDY, QStringLiteral("0"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, before));
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{5, 5}));
  EXPECT_EQ(Steps(w), steps);
}

TEST(OffsetDialog, AShiftThatFailsHalfWayIsStillTakenBackByCancel) {
  TPictureWindow w(Gradient(100, 40));
  ASSERT_NE(w.doc, nullptr);
  AddLayer(Doc(w), 20, 20, 5, 5);
  const TBitmap before = CopyOfBitmap(Doc(w).Layers[0].Image);
  const int steps = Steps(w);
  Choose(w.form, "MenuImageDecaler");
  TDecalerForm* f = w.form.DecalerForm;
  ASSERT_NE(f, nullptr);
  // With live preview off, typing the values does not run the failing routine; only the preview
  // button does.
  if (f->CBPreview->isChecked()) QTest::mouseClick(f->CBPreview, Qt::LeftButton);
  const auto real = f->ShiftRoutine;
  // Moves the pixels first and throws afterwards, leaving the picture changed by an operation that
  // did not finish.
  f->ShiftRoutine = [](TBitmap& B, int DX, int) {
    WrapShiftHorizontal(B, DX);
    throw std::runtime_error("no memory");
  };
  Type(f->SEDX, QStringLiteral("10"));
  Type(f->SEDY, QStringLiteral("0"));
  QTest::mouseClick(f->BApercu, Qt::LeftButton);
  f->ShiftRoutine = real;
  // The preview counts as shown even though the routine threw, so there is something for Cancel to
  // take back.
  EXPECT_TRUE(f->PreviewShown);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, before));
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{5, 5}));
  EXPECT_EQ(Steps(w), steps);
}

// ---- Outer frame and shadow ---------------------------------------------------------

TEST(OuterFrameDialog, FramesMovesLayersRepeatsAndRefusesATransparentRepeat) {
  TPictureWindow w(Gradient(200, 100));
  ASSERT_NE(w.doc, nullptr);
  AddLayer(Doc(w), 20, 20, 5, 5);
  const TBitmap before = CopyOfBitmap(Doc(w).Layers[0].Image);
  Choose(w.form, "MenuImageEncadrerExt");
  TCadreExtForm* f = w.form.CadreExtForm;
  ASSERT_NE(f, nullptr);
  // TColor keeps red in the low byte, so 0x0000FF is red.
  f->ColorEdit->SetColor(TColor(0x0000FF));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = Doc(w).Layers[0].Image;
  ASSERT_EQ(bg.Width(), 240);
  ASSERT_EQ(bg.Height(), 140);
  TBitmap expected = CopyOfBitmap(before);
  AddBorder(expected, 20, TColor(0x0000FF), true);
  EXPECT_TRUE(SamePixels(bg, expected));
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{25, 25}));
  // Edit > Repeat: a second frame around the first.
  ASSERT_TRUE(w.form.RepeatEnabled());
  const int steps = Steps(w);
  w.form.RepeatLastOperation();
  EXPECT_EQ(Doc(w).Layers[0].Image.Width(), 280);
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{45, 45}));
  EXPECT_EQ(Steps(w), steps + 1);
  // One Undo for the repeated frame and one for the first.
  w.form.Undo();
  w.form.Undo();
  EXPECT_TRUE(SamePixels(Doc(w).Layers[0].Image, before));
  EXPECT_EQ(Doc(w).Layers[1].Offset, (TPoint{5, 5}));
  // The repeat skips the menu's rule: on a transparent background nothing
  // is recorded.
  Doc(w).Layers[0].Image.SetTransparentColor(0xDCEDCE);
  Doc(w).Layers[0].Image.SetTransparent(true);
  const int now = Steps(w);
  // Apply is called directly on the closed form, past the menu and its enabled state. It must
  // return false and leave the width at 200.
  EXPECT_FALSE(f->Apply(nullptr));
  EXPECT_EQ(Steps(w), now);
  EXPECT_EQ(Doc(w).Layers[0].Image.Width(), 200);
}

TEST(OuterShadowDialog, FlatIsHardEdgedSoftIsBlurredAndTheImageSitsByTheTable) {
  TPictureWindow w(Gradient(200, 100));
  ASSERT_NE(w.doc, nullptr);
  const TBitmap before = CopyOfBitmap(Doc(w).Layers[0].Image);
  Choose(w.form, "MenuImageOmbrageExt");
  TOmbreExtForm* f = w.form.OmbreExtForm;
  ASSERT_NE(f, nullptr);
  f->RGPos->SetItemIndex(3);
  f->RGStyle->SetItemIndex(0);
  SetSpinValueSilently(f->SE2, 100);
  SetSpinValueSilently(f->SE3, 0);
  SetSpinValueSilently(f->SE1, 12);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = Doc(w).Layers[0].Image;
  ASSERT_EQ(bg.Width(), 212);
  ASSERT_EQ(bg.Height(), 112);
  EXPECT_EQ(bg.GetPixelColor(0, 0), before.GetPixelColor(0, 0));
  // x = 205 is right of the 200-pixel image. The shadow starts at y = 12, so y = 5 is still
  // background and y = 20 is in shadow.
  EXPECT_EQ(bg.GetPixelColor(205, 5), TColor(clWhite));   // the background
  EXPECT_EQ(bg.GetPixelColor(205, 20), TColor(clBlack));  // the flat shadow
  EXPECT_EQ(bg.GetPixelColor(211, 111), TColor(clBlack));
  w.form.Undo();
  Choose(w.form, "MenuImageOmbrageExt");
  f->RGStyle->SetItemIndex(1);
  f->RGPos->SetItemIndex(0);
  // Only the margin is changed; the size of 12 is kept from the first run, which gives 200 + 12 +
  // 2 * 10 = 232.
  SetSpinValueSilently(f->SE3, 10);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  ASSERT_EQ(bg.Width(), 232);
  EXPECT_EQ(bg.GetPixelColor(22, 22), before.GetPixelColor(0, 0));
  // Soft: the shadow's outer rim is lighter than its inside, solid well
  // inside the 6-pixel edge.
  const int rim = bg.GetPixelColor(10, 60) & 0xFF, inside = bg.GetPixelColor(18, 60) & 0xFF;
  EXPECT_GT(rim, 150);
  EXPECT_LT(inside, 80);
}
