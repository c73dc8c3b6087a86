// The image size dialog on a real main window, offscreen: the units and
// their rounding, the filter choice, resampling off (only the resolution
// changes), all layers, the refusals; and the unit arithmetic as tables.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <set>

#include "MainWindowDriving.h"
#include "controls/Spin2.h"
#include "dialogs/image/ImageUnits.h"
#include "dialogs/image/Redim.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/StretchEx.h"
#include "pixel/TestBitmaps.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// A smooth picture: gradients, so that resampling kinds differ little.
QImage Smooth(int W, int H) {
  // Integer division keeps each gradient below 255: at W = 101 the last column gives 100 * 255 /
  // 101 = 252. The bottom-right colour therefore stays short of white, and no channel needs
  // clamping.
  QImage q(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) q.setPixel(x, y, qRgb(x * 255 / W, y * 255 / H, (x + y) * 127 / (W + H)));
  return q;
}

// Triggering an action does not open its menu, so aboutToShow is emitted by hand first and
// whatever the window does on that signal runs before the enabled state is read. A disabled item
// gives a failure and null, so callers assert on the result. A dialog that stays hidden is
// recorded as a failure but is still returned.
TRedimForm* OpenDialog(TMainForm& Form) {
  emit Form.MenuImage->aboutToShow();
  QAction* a = Form.findChild<QAction*>(QStringLiteral("MenuImageRedim"));
  if (!a || !a->isEnabled()) {
    ADD_FAILURE() << "Taille de l'image is not enabled";
    return nullptr;
  }
  a->trigger();
  if (!Form.RedimForm || !Form.RedimForm->isVisible()) ADD_FAILURE() << "no dialog shown";
  return Form.RedimForm;
}

// The text arrives one key at a time after the field has been emptied, so the dialog reacts to an
// empty field and to each prefix: typing 50 passes through 5. The expected values hold only for
// the last state.
void Type(QLineEdit* Edit, const QString& Text) {
  Edit->setFocus();
  Edit->selectAll();
  QTest::keyClick(Edit, Qt::Key_Delete);
  QTest::keyClicks(Edit, Text);
}

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

}  // namespace

// The half cases come from 50 % of 101 = 50.5, which goes to the even 50, while 51.5 goes up to
// 52. Resolutions of 0 and -5 both count as 72, so 2 inches give 144 pixels. In the other
// direction 283 / 72 * 2.54 is about 9.98 cm. Two sides that each pass ClampSide can still fail
// together in SizeWithinBitmapCap.
TEST(ImageUnits, ConversionsRoundHalfToEvenAndReadAnUnknownResolutionAs72) {
  EXPECT_EQ(RoundHalfEven(50.5), 50);
  EXPECT_EQ(RoundHalfEven(51.5), 52);
  EXPECT_EQ(UnitToPixels(50, iuPercent, 101, 72), 50);
  EXPECT_EQ(UnitToPixels(200, iuPercent, 300, 72), 600);
  EXPECT_EQ(UnitToPixels(2.54, iuCm, 0, 100), 100);
  EXPECT_EQ(UnitToPixels(2, iuInches, 0, 0), 144);
  EXPECT_EQ(UnitToPixels(2, iuInches, 0, -5), 144);
  EXPECT_NEAR(PixelsToUnit(283, iuCm, 0, 72), 9.98, 0.005);
  EXPECT_NEAR(PixelsToUnit(50, iuPercent, 200, 72), 25.0, 1e-9);
  EXPECT_EQ(ClampSide(0), 1);
  EXPECT_EQ(ClampSide(70000), 60000);
  EXPECT_FALSE(SizeWithinBitmapCap(60000, 60000));
  EXPECT_TRUE(SizeWithinBitmapCap(16384, 16384));
}

// Item 0 chooses by the larger enlargement of the two sides: above 2.0 gives filter 4, otherwise
// 5. The row from 100 x 100 to 50 x 300 shows that one side is enough, even when the other
// shrinks. Items 1 to 7 map to the filter one below them.
TEST(ImageUnits, AutomaticFilterAndTheNearestPath) {
  struct Row {
    int Item, OldW, OldH, NewW, NewH, Filter;
  };
  const Row rows[] = {
      {0, 100, 100, 300, 150, 4},  // 3.0 > 2.0: B-Spline
      {0, 100, 100, 200, 200, 5},  // exactly 2.0 is not above it
      {0, 100, 100, 50, 60, 5},    // shrinking
      {0, 100, 100, 50, 300, 4},
      {1, 10, 10, 20, 20, 0},  {2, 10, 10, 20, 20, 1}, {3, 10, 10, 20, 20, 2}, {4, 10, 10, 20, 20, 3},
      {5, 10, 10, 20, 20, 4},  {6, 10, 10, 20, 20, 5}, {7, 10, 10, 20, 20, 6},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ResampleFilterFor(r.Item, r.OldW, r.OldH, r.NewW, r.NewH), r.Filter) << r.Item << " " << r.NewW;
  // The first call is the one accepted case. Each refusal below differs from it in one argument,
  // including a side of 1 pixel in the old size or in the new one.
  EXPECT_TRUE(UsesFilteredResize(0, false, 10, 10, 20, 20));
  EXPECT_FALSE(UsesFilteredResize(1, false, 10, 10, 20, 20));
  EXPECT_FALSE(UsesFilteredResize(0, true, 10, 10, 20, 20));
  EXPECT_FALSE(UsesFilteredResize(0, false, 1, 10, 20, 20));
  EXPECT_FALSE(UsesFilteredResize(0, false, 10, 10, 20, 1));
}

TEST(ImageSizeDialog, LanczosAtHalfSizeEqualsTheResamplerAndUndoes) {
  TPictureWindow w(Smooth(101, 80));
  ASSERT_NE(w.doc, nullptr);
  // A copy is taken because the dialog replaces the layer's pixels. It serves twice: as the
  // resampler's input for the expected picture, and as the reference after Undo.
  const TBitmap before = CopyOfBitmap(Doc(w.doc).Layers[0].Image);
  TRedimForm* f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->EdiLargeur->text(), QStringLiteral("101"));
  f->CmbUnit->setCurrentIndex(iuPercent);
  f->CmbFiltres->setCurrentIndex(6);
  Type(f->EdiL, QStringLiteral("50"));
  // 50.5 rounds to 50; the height follows the proportions.
  EXPECT_EQ(f->EdiLargeur->text(), QStringLiteral("50"));
  EXPECT_EQ(f->EdiHauteur->text(), QStringLiteral("40"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  const TBitmap& bg = Doc(w.doc).Layers[0].Image;
  ASSERT_EQ(bg.Width(), 50);
  ASSERT_EQ(bg.Height(), 40);
  TBitmap src = CopyOfBitmap(before), expected;
  // List item 6 stands for filter 5, so the direct call takes 5. Comparing pixel by pixel shows
  // that the dialog adds no step of its own to the resampler's output.
  FilteredResize(50, 40, 5, 0, src, expected);
  EXPECT_TRUE(SamePixels(bg, expected));
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Taille de l'image");
  w.form.Undo();
  EXPECT_TRUE(SamePixels(Doc(w.doc).Layers[0].Image, before));
}

// With resampling off, typing a width recomputes the resolution from the fixed pixel count: 283 /
// (5 / 2.54) = 143.764. The field shows this as 143.76, which is why it is compared with the
// rounded figure, while the document's resolution gets the looser tolerance of 0.01.
TEST(ImageSizeDialog, WithoutResamplingOnlyThePrintedSizeChanges) {
  TPictureWindow w(Smooth(283, 100));
  ASSERT_NE(w.doc, nullptr);
  Doc(w.doc).ResolutionX = 72;
  TRedimForm* f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  f->CmbUnit->setCurrentIndex(iuCm);
  EXPECT_NEAR(f->EdiL->Value(), 9.98, 0.001);
  ASSERT_TRUE(f->CBResample->isEnabled());
  f->CBResample->click();
  ASSERT_FALSE(f->CBResample->isChecked());
  // A width of 0 changes nothing: no division by it.
  Type(f->EdiL, QStringLiteral("0"));
  EXPECT_NEAR(f->EdiRes->Value(), 72, 1e-9);
  Type(f->EdiL, QStringLiteral("5"));
  EXPECT_NEAR(f->EdiRes->Value(), 143.76, 0.001);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  TLayeredDocument& d = Doc(w.doc);
  EXPECT_EQ(d.Layers[0].Image.Width(), 283);
  EXPECT_NEAR(d.ResolutionX, 283 / (5 / 2.54), 0.01);
  // The change of resolution is still one step in the undo list, of kind 0, and undoing it brings
  // back 72 although no pixel was touched.
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 0);
  w.form.Undo();
  EXPECT_NEAR(d.ResolutionX, 72, 0.001);
}

TEST(ImageSizeDialog, AKeyColourBackgroundResizesNearestWithTheListDisabled) {
  TPictureWindow w(Smooth(40, 30));
  ASSERT_NE(w.doc, nullptr);
  TBitmap& bg = Doc(w.doc).Layers[0].Image;
  // Taking the key colour from pixel (0, 0) ensures that at least one pixel of the picture has it,
  // so the nearest-pixel rule is tested on a picture that really has transparent parts.
  bg.SetTransparentColor(bg.GetPixelColor(0, 0));
  bg.SetTransparent(true);
  const TBitmap before = CopyOfBitmap(bg);
  TRedimForm* f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->CmbFiltres->isEnabled());
  EXPECT_EQ(f->CmbFiltres->currentIndex(), 0);
  Type(f->EdiL, QStringLiteral("80"));
  // 40 x 30 doubled is 80 x 60, so each old pixel should become a 2 x 2 block. This is what the x
  // / 2, y / 2 lookup at the end relies on.
  EXPECT_EQ(f->EdiHauteur->text(), QStringLiteral("60"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  TBitmap& now = Doc(w.doc).Layers[0].Image;
  ASSERT_EQ(now.Width(), 80);
  // Every pixel is one of the old ones: no blend smears the key colour.
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(now.GetPixelColor(x, y), before.GetPixelColor(x / 2, y / 2));
}

// The picture is 100 x 50, so typing 60000 makes the height 30000. After the refusal the same open
// dialog accepts 200, a factor of 2, and the second layer goes from 20 x 10 at (10, 20) to a width
// of 40 at (20, 40): offsets scale with the pixels.
TEST(ImageSizeDialog, AllLayersFollowAndATooLargeSizeIsRefusedWithTheDialogOpen) {
  TPictureWindow w(Smooth(100, 50));
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", RandomBitmap(20, 10, 3), nullptr, 10, 20);
  SelectLayer(0);
  TLayeredDocument& d = Doc(w.doc);
  TRedimForm* f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(f->CBTous->isVisible());
  EXPECT_TRUE(f->CBTous->isChecked());
  // 60000 x 30000 passes the fields' limits but not the bitmap's.
  Type(f->EdiL, QStringLiteral("60000"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  ASSERT_FALSE(w.program.ui.Messages.empty());
  EXPECT_EQ(w.program.ui.Messages.back().Msg, "L'image serait trop grande (60000 x 30000) !");
  EXPECT_TRUE(f->isVisible());
  // Zero steps shows that the size is checked before anything is recorded. It also shows that
  // AddImageLayer, used to prepare the picture, records no step itself.
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
  EXPECT_EQ(d.Layers[0].Image.Width(), 100);
  Type(f->EdiL, QStringLiteral("200"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(d.Layers[0].Image.Width(), 200);
  EXPECT_EQ(d.Layers[1].Image.Width(), 40);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{20, 40}));
  w.form.Undo();
  EXPECT_EQ(d.Layers[1].Image.Width(), 20);
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{10, 20}));
}

TEST(ImageSizeDialog, AnIndexedPictureIsReducedBackToItsColourCount) {
  TPictureWindow w(Smooth(40, 30));
  ASSERT_NE(w.doc, nullptr);
  w.form.SetColorCount(16);
  TRedimForm* f = OpenDialog(w.form);
  ASSERT_NE(f, nullptr);
  Type(f->EdiL, QStringLiteral("70"));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = Doc(w.doc).Layers[0].Image;
  ASSERT_EQ(bg.Width(), 70);
  // A blending filter would create colours between the 16 existing ones. Counting the distinct
  // colours of the enlarged picture shows that it was brought back to the palette's size; fewer
  // than 16 is accepted.
  std::set<TColor> colours;
  for (int y = 0; y < bg.Height(); ++y)
    for (int x = 0; x < bg.Width(); ++x) colours.insert(bg.GetPixelColor(x, y));
  EXPECT_LE(colours.size(), 16u);
}
