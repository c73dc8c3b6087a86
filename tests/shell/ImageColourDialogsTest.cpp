// The Image menu's colour dialogs and the caption stamp on a real main
// window, offscreen: the transparency mask from a colour, the transparent
// colour, the indexed colours and the stamp, opened from their menu items
// and buttons, driven by their controls and by clicks on the picture; and
// their rules as tables.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/base/FiltreN.h"
#include "dialogs/colour/CoulTrans.h"
#include "dialogs/colour/Index.h"
#include "dialogs/colour/MaskCoul.h"
#include "dialogs/image/Copyright.h"
#include "dialogs/image/Horizon.h"
#include "dialogs/image/Perspective.h"
#include "controls/MySlider.h"
#include "platform/core/TextFormat.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/ColorCount.h"
#include "pixel/GreyMask.h"
#include "pixel/MaskEdgeEffects.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Random.h"
#include "platform/core/Texts.h"
#include "platform/ui/TextMask.h"

namespace {

using test_bitmaps::SamePixels;

// Smooth ramps with a block of pure red and one of near red: colours near
// and far from a key at every distance.
QImage Fixture(int W = 64, int H = 48) {
  // The second block runs from red 230 to 239, green 30 and blue 28 to 39, so all of it lies
  // within 29 of the pure block's (250, 10, 10) in any channel: a tolerance of 30 takes it in, a
  // tolerance of 0 leaves it out. The picture must be at least 40 x 24 to hold both blocks whole.
  QImage q(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      QRgb c = qRgb(x * 255 / W, y * 255 / H, (x * 7 + y * 3) & 0xFF);
      if (x >= 8 && x < 24 && y >= 8 && y < 24) c = qRgb(250, 10, 10);
      if (x >= 30 && x < 40 && y >= 8 && y < 20) c = qRgb(230 + (x - 30), 30, 20 + y);
      q.setPixel(x, y, c);
    }
  return q;
}

void Choose(TMainForm& Form, const char* Item) { ChooseMenuItem(Form, Form.MenuImage, Item); }

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }
TBitmap& Background(TNewImgForm* D) { return Doc(D).Layers[0].Image; }
int Steps(TPictureWindow& W) { return W.form.ActiveUndoList()->Count(); }

// The three channels are compared one by one, and a difference equal to the tolerance still counts
// as within. For (250, 10, 10) and (230, 30, 28) the largest difference is 20, so 20 accepts the
// pair and 19 refuses it.
bool Within(TColor A, TColor B, int Tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)) > Tolerance) return false;
  return true;
}

// A reference built pixel by pixel: F(source colour) gives the result.
TBitmap Mapped(const TBitmap& Source, const std::function<TColor(TColor)>& F) {
  // The copy gives the result its size. The colours are read from Source and not from the copy, so
  // F sees the unchanged picture throughout.
  TBitmap r = CopyOfBitmap(Source);
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) r.SetPixelColor(x, y, F(Source.GetPixelColor(x, y)));
  return r;
}

// The size of the set is the number of distinct colours, which is how the palette tests check that
// a reduction kept to its limit.
std::set<TColor> Colours(const TBitmap& B) {
  std::set<TColor> s;
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) s.insert(B.GetPixelColor(x, y));
  return s;
}

}  // namespace

// ---- Transparency mask ------------------------------------------------------------

TEST(MaskDialog, AColourWithinTheToleranceBecomesWhiteAndEverythingElseBlack) {
  for (int tolerance : {0, 30, 100}) {
    SCOPED_TRACE(tolerance);
    // A new window for each tolerance also means a new dialog, so the suggested values are checked
    // each time as they stand at a first opening.
    TPictureWindow w(Fixture());
    ASSERT_NE(w.doc, nullptr);
    ShowWholePicture(w.form, *w.doc);
    const TBitmap before = CopyOfBitmap(Background(w.doc));
    Choose(w.form, "MenuImageMaskTransp");
    TMaskCoulForm* f = w.form.MaskCoulForm;
    ASSERT_TRUE(f && f->isVisible());
    // Suggested: the top-left pixel, tolerance 30, "Lissage".
    EXPECT_EQ(f->ColorEdit->Color(), before.GetPixelColor(0, 0));
    EXPECT_EQ(f->TBN->value(), 30);
    EXPECT_EQ(f->RGEffet->ItemIndex(), 1);
    ClickOnView(*w.doc, TPoint{10, 10});
    EXPECT_EQ(f->ColorEdit->Color(), before.GetPixelColor(10, 10));
    f->TBN->setValue(tolerance);
    EXPECT_EQ(f->LblN->text().toStdString(), "Tolérance : " + std::to_string(tolerance));
    // Entry 0 leaves the edges hard. The suggested entry 1 would soften them, and a reference made
    // of pure black and white could no longer match.
    f->RGEffet->SetItemIndex(0);
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    // The key is read from the copy because the picture itself has become a mask by now.
    const TColor key = before.GetPixelColor(10, 10);
    EXPECT_TRUE(SamePixels(Background(w.doc),
                           Mapped(before, [&](TColor c) { return Within(c, key, tolerance) ? clWhite : clBlack; })));
    EXPECT_EQ(w.form.GetColorCount(), 256);
    EXPECT_EQ(Steps(w), 1);
    EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Masque de transparence");
    w.form.Undo();
    EXPECT_TRUE(SamePixels(Background(w.doc), before));
  }
}

TEST(MaskDialog, EdgeEffectIsTheSharedRoutineAndOkComputesOnlyWhatChanged) {
  TPictureWindow w(Fixture());
  ASSERT_NE(w.doc, nullptr);
  const TBitmap before = CopyOfBitmap(Background(w.doc));
  for (int effect : {3, 4}) {
    SCOPED_TRACE(effect);
    Choose(w.form, "MenuImageMaskTransp");
    TMaskCoulForm* f = w.form.MaskCoulForm;
    ASSERT_TRUE(f && f->isVisible());
    // The low byte of a TColor is red, so 0x0A0AFA is red 250, green 10, blue 10.
    f->ColorPicked(0x0A0AFA);  // the red block
    f->RGEffet->SetItemIndex(effect);
    // The dialog object is kept from one opening to the next and its counter goes on, so the test
    // compares differences and not totals.
    const int computed = f->MasksComputed;
    // The same seed is set here and again before the reference is computed, so both draw the same
    // random numbers. ReseedFromClock must be off, or the dialog would replace this seed with one
    // that can't be repeated.
    SetRandSeed(99);
    f->ReseedFromClock = false;
    QTest::mouseClick(f->BApercu, Qt::LeftButton);
    EXPECT_EQ(f->MasksComputed, computed + 1);
    // An unchanged preview and OK: no second computation.
    QTest::mouseClick(f->BApercu, Qt::LeftButton);
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    EXPECT_EQ(f->MasksComputed, computed + 1);
    TBitmap expected = CopyOfBitmap(before);
    // The reference works in place, with the same bitmap as source and target, and uses 30 because
    // the test leaves the suggested tolerance as it is.
    MaskExcludingColor(expected, expected, 0x0A0AFA, 30, true, TRect{0, 0, 64, 48});
    SetRandSeed(99);
    ApplyMaskEdgeEffect(expected, effect, false);
    EXPECT_TRUE(SamePixels(Background(w.doc), expected));
    w.form.Undo();
    EXPECT_TRUE(SamePixels(Background(w.doc), before));
    // The same dialog serves the next pass and the check after the loop, so the flag goes back to
    // its normal value.
    f->ReseedFromClock = true;
  }
  // OK without a preview computes once.
  Choose(w.form, "MenuImageMaskTransp");
  TMaskCoulForm* f = w.form.MaskCoulForm;
  const int computed = f->MasksComputed;
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(f->MasksComputed, computed + 1);
}

TEST(MaskDialog, CancelRestoresAndLeavesNoStepAndAKeyedPictureGivesExactlyItsKeysMask) {
  TPictureWindow w(Fixture());
  ASSERT_NE(w.doc, nullptr);
  const TBitmap before = CopyOfBitmap(Background(w.doc));
  // Cancel has two cases to cover: nothing was computed yet, or a preview has already replaced the
  // pixels. Both must end with the original picture and an empty list.
  for (bool preview : {false, true}) {
    Choose(w.form, "MenuImageMaskTransp");
    TMaskCoulForm* f = w.form.MaskCoulForm;
    if (preview) QTest::mouseClick(f->BApercu, Qt::LeftButton);
    QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    EXPECT_TRUE(SamePixels(Background(w.doc), before));
    EXPECT_EQ(Steps(w), 0);
  }
  // The key colour, exactly, and nothing to pick or soften.
  TBitmap& bg = Background(w.doc);
  // The key is taken from the pure red block, which leaves the near-red one as a trap: with any
  // tolerance above 28 it would turn white as well.
  const TColor key = bg.GetPixelColor(10, 10);
  bg.SetTransparentColor(key);
  bg.SetTransparent(true);
  Choose(w.form, "MenuImageMaskTransp");
  TMaskCoulForm* f = w.form.MaskCoulForm;
  EXPECT_EQ(f->ColorEdit->Color(), key);
  EXPECT_EQ(f->TBN->value(), 0);
  EXPECT_FALSE(f->TBN->isEnabled());
  EXPECT_EQ(f->RGEffet->ItemIndex(), 0);
  EXPECT_EQ(f->PlacementMode, dpOwnsImage);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  // The comparison is for equality, without a tolerance, because the dialog fixed it at 0. The
  // result is a plain black and white picture, so its transparency must be off afterwards.
  EXPECT_TRUE(SamePixels(bg, Mapped(before, [&](TColor c) { return c == key ? clWhite : clBlack; })));
  EXPECT_FALSE(bg.Transparent());
}

TEST(MaskDialog, TwoLayersAreRefusedWithTheMergeMessage) {
  TPictureWindow w(Fixture());
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", test_bitmaps::RandomBitmap(10, 10, 2), nullptr, 5, 5);
  for (const char* item : {"MenuImageMaskTransp", "MenuModeIndex"}) {
    SCOPED_TRACE(item);
    // The messages are cleared so that the last one belongs to this pass and can't be left over
    // from the other command.
    w.program.ui.Messages.clear();
    QAction* a = w.form.findChild<QAction*>(QString::fromLatin1(item));
    ASSERT_NE(a, nullptr);
    // The handlers are called directly and not through the menu, so the refusal inside them is
    // reached whatever the enabled state of the item.
    if (std::string(item) == "MenuModeIndex") w.form.MenuModeIndexClick(a);
    else w.form.MenuImageMaskTranspClick(a);
    ASSERT_FALSE(w.program.ui.Messages.empty());
    EXPECT_EQ(w.program.ui.Messages.back().Msg, "Vous devez fusionner tous les calques avant de continuer !");
    EXPECT_EQ(Steps(w), 0);
  }
  EXPECT_FALSE(w.form.MaskCoulForm && w.form.MaskCoulForm->isVisible());
  EXPECT_FALSE(w.form.IndexForm && w.form.IndexForm->isVisible());
}

// ---- Transparent colour -----------------------------------------------------------

TEST(TransparentColourDialog, WithoutAKeyTheTopLeftColourAndItsNeighboursBecomeTheKey) {
  for (int tolerance : {0, 30}) {
    SCOPED_TRACE(tolerance);
    TPictureWindow w(Fixture());
    ASSERT_NE(w.doc, nullptr);
    ShowWholePicture(w.form, *w.doc);
    const TBitmap before = CopyOfBitmap(Background(w.doc));
    Choose(w.form, "MenuImageCouleurTrans");
    TCouleurTransForm* f = w.form.CouleurTransForm;
    ASSERT_TRUE(f && f->isVisible());
    // Combining with a key and switching transparency off have a meaning only on a picture that
    // already has a key, so on this one both choices are hidden.
    EXPECT_FALSE(f->RBCombiner->isVisible());
    EXPECT_FALSE(f->CBAnnulerTransp->isVisible());
    EXPECT_EQ(f->ColorEdit->Color(), before.GetPixelColor(0, 0));
    EXPECT_EQ(f->TBN->value(), 30);
    // Picked by a click on the red block.
    ClickOnView(*w.doc, TPoint{12, 12});
    const TColor key = before.GetPixelColor(12, 12);
    EXPECT_EQ(f->ColorEdit->Color(), key);
    f->TBN->setValue(tolerance);
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    const TBitmap& bg = Background(w.doc);
    EXPECT_TRUE(bg.Transparent());
    EXPECT_EQ(bg.TransparentColor(), key);
    // A bitmap has one transparent colour, so the neighbours must be painted in the key's colour
    // to become transparent with it. At tolerance 30 the pixel (35, 12), which is (235, 30, 32),
    // turns into (250, 10, 10); at 0 it keeps its colour.
    EXPECT_TRUE(SamePixels(bg, Mapped(before, [&](TColor c) { return Within(c, key, tolerance) ? key : c; })));
    EXPECT_EQ(Steps(w), 1);
    w.form.Undo();
    EXPECT_TRUE(SamePixels(Background(w.doc), before));
    EXPECT_FALSE(Background(w.doc).Transparent());
  }
}

TEST(TransparentColourDialog, CombineSnapsOntoTheOldKeyReplaceMakesANewOneAndOffGivesEverythingBack) {
  TPictureWindow w(Fixture());
  ASSERT_NE(w.doc, nullptr);
  TBitmap& bg = Background(w.doc);
  const TColor oldKey = bg.GetPixelColor(10, 10);  // the red block
  bg.SetTransparentColor(oldKey);
  bg.SetTransparent(true);
  const TBitmap before = CopyOfBitmap(bg);
  // The chosen colour is (235, 30, 32). A tolerance of 10 around it takes the whole near-red block
  // but not the old key, which is 15, 20 and 22 away, so the two blocks can be told apart in the
  // result.
  const TColor chosen = before.GetPixelColor(35, 12);  // the near-red block
  struct Case {
    bool combine, off, preview;
  };
  // OK without a preview computes after the dialog has closed: the options
  // still count then.
  for (const Case c : {Case{true, false, false}, Case{true, false, true}, Case{false, false, false},
                       Case{true, true, true}}) {
    SCOPED_TRACE(std::to_string(c.combine) + std::to_string(c.off) + std::to_string(c.preview));
    Choose(w.form, "MenuImageCouleurTrans");
    TCouleurTransForm* f = w.form.CouleurTransForm;
    ASSERT_TRUE(f && f->isVisible());
    EXPECT_TRUE(f->RBCombiner->isVisible());
    EXPECT_TRUE(f->CBAnnulerTransp->isVisible());
    EXPECT_EQ(f->ColorEdit->Color(), oldKey);
    f->ColorPicked(chosen);
    f->TBN->setValue(10);
    (c.combine ? f->RBCombiner : f->RBRemplacer)->setChecked(true);
    // The preview comes before the transparency is switched off, so the last case proves that
    // switching it off also takes back pixels the preview has already painted.
    if (c.preview) QTest::mouseClick(f->BApercu, Qt::LeftButton);
    if (c.off) {
      f->CBAnnulerTransp->click();
      EXPECT_FALSE(f->TBN->isEnabled());
      EXPECT_FALSE(f->BApercu->isEnabled());
    }
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    if (c.off) {
      // Switching transparency off makes no change to the colours: only the flag goes, and the
      // former key becomes an ordinary visible colour.
      EXPECT_TRUE(SamePixels(bg, before));
      EXPECT_FALSE(bg.Transparent());
    } else {
      // Combining paints the chosen colours in the old key, so both blocks end up transparent.
      // Replacing makes the chosen colour the key, and the old red block, whose pixels stay as
      // they are, becomes visible again.
      const TColor key = c.combine ? oldKey : chosen;
      EXPECT_TRUE(bg.Transparent());
      EXPECT_EQ(bg.TransparentColor(), key);
      EXPECT_TRUE(SamePixels(bg, Mapped(before, [&](TColor p) { return Within(p, chosen, 10) ? key : p; })));
    }
    // Undo has to bring back the key as well as the pixels, because the next pass expects a keyed
    // picture when it opens the dialog.
    w.form.Undo();
    EXPECT_TRUE(SamePixels(bg, before));
    EXPECT_TRUE(bg.Transparent());
    EXPECT_EQ(bg.TransparentColor(), oldKey);
  }
  // Cancel after a preview: the picture as it was, no step (the new step
  // dropped the undone ones, and the cancel its own).
  Choose(w.form, "MenuImageCouleurTrans");
  TCouleurTransForm* f = w.form.CouleurTransForm;
  f->ColorPicked(chosen);
  f->RBRemplacer->setChecked(true);
  QTest::mouseClick(f->BApercu, Qt::LeftButton);
  // The preview has put the new key on the picture itself. This check makes sure that the cancel
  // below has something to take back.
  EXPECT_EQ(bg.TransparentColor(), chosen);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_TRUE(SamePixels(bg, before));
  EXPECT_EQ(bg.TransparentColor(), oldKey);
  EXPECT_EQ(Steps(w), 0);
}

TEST(TransparentColourDialog, TheButtonOnAnotherLayerLeavesTheBackgroundAndTheMenuSelectsIt) {
  TPictureWindow w(Fixture());
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", test_bitmaps::RandomBitmap(10, 10, 2), nullptr, 5, 5);
  SelectLayer(1);
  ASSERT_NE(w.form.BtnTransparent, nullptr);
  w.form.UpdateCommands();
  // The button and the menu item share one handler and differ in the sender passed to it. With
  // layer 1 current, the button means that layer and must not open the background's dialog.
  w.form.MenuImageCouleurTransClick(w.form.BtnTransparent);
  EXPECT_FALSE(w.form.CouleurTransForm && w.form.CouleurTransForm->isVisible());
  // The layer's own transparent colour: the Layer menu's dialog, on layer 1.
  auto* layerDialog = qobject_cast<TFilterNForm*>(w.form.ToolDialog());
  ASSERT_NE(layerDialog, nullptr);
  EXPECT_EQ(Doc(w.doc).CurrentLayerIndex, 1);
  // The layer's dialog has its step on the list while it is open, and the cancel takes the step
  // off again, so the count goes 1 and then 0.
  EXPECT_EQ(Steps(w), 1);
  layerDialog->BAnnuler->click();
  EXPECT_EQ(Steps(w), 0);
  // From the menu the background becomes current; with two layers the
  // dialog still works on the background only.
  w.form.MenuImageCouleurTransClick(w.form.findChild<QAction*>(QStringLiteral("MenuImageCouleurTrans")));
  EXPECT_EQ(Doc(w.doc).CurrentLayerIndex, 0);
  ASSERT_TRUE(w.form.CouleurTransForm && w.form.CouleurTransForm->isVisible());
  QTest::mouseClick(w.form.CouleurTransForm->BAnnuler, Qt::LeftButton);
  EXPECT_EQ(Steps(w), 0);
}

// ---- Indexed colours ----------------------------------------------------------------

TEST(IndexedColours, TheCountAndFlagRules) {
  using namespace index_rules;
  // The choices double from 8 up to 256, and the seventh stays at 256.
  const int counts[] = {8, 16, 32, 64, 128, 256, 256};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(OptimisedColorCount(i), counts[i]) << i;
  // True adds 1 and a count of 256 adds 64, independently of each other: 65 is both, 64 and 1 are
  // one of them, 0 is neither.
  EXPECT_EQ(OptimisedFlags(256, true), 65);
  EXPECT_EQ(OptimisedFlags(256, false), 64);
  EXPECT_EQ(OptimisedFlags(16, true), 1);
  EXPECT_EQ(OptimisedFlags(16, false), 0);
  // On the first page there is work only if the picture has more colours than the palette: 64 for
  // a palette of 64 is still none, 65 is the first to need it. The second page has work even for 2
  // colours against 256.
  EXPECT_FALSE(HasWork(0, 64, 40));
  EXPECT_FALSE(HasWork(0, 64, 64));
  EXPECT_TRUE(HasWork(0, 64, 65));
  EXPECT_TRUE(HasWork(1, 256, 2));
  const int system[] = {2, 2, 4, 16, 256, 20, 256, 256};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(index_rules::SystemColorCount(i), system[i]) << i;
}

TEST(IndexedColours, EverySystemPaletteLeavesItsColoursAndRecordsItsCount) {
  QImage picture = Fixture(96, 64);
  // These two greys are near the ends of the scale. The palette with index 4 has to move them to 3
  // and 253, and the checks for that index look for both the old and the new values.
  picture.setPixel(0, 1, qRgb(2, 2, 2));
  picture.setPixel(1, 1, qRgb(252, 252, 252));
  TPictureWindow w(picture);
  ASSERT_NE(w.doc, nullptr);
  const TBitmap before = CopyOfBitmap(Background(w.doc));
  // The two tables differ in their last entry: that palette leaves at most 6 * 6 * 6 = 216
  // colours, but the document records 256.
  const int maxColours[] = {2, 2, 4, 16, 256, 20, 216};
  const int recorded[] = {2, 2, 4, 16, 256, 20, 256};
  for (int index = 0; index < 7; ++index) {
    SCOPED_TRACE(index);
    Choose(w.form, "MenuModeIndex");
    TIndexForm* f = w.form.IndexForm;
    ASSERT_TRUE(f && f->isVisible());
    f->PageControl->setCurrentIndex(1);
    f->RGAuto->SetItemIndex(index);
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    const TBitmap& bg = Background(w.doc);
    const std::set<TColor> left = Colours(bg);
    EXPECT_LE(int(left.size()), maxColours[index]);
    // A picture gone flat would satisfy the upper limit, so at least two colours must be left.
    EXPECT_GE(int(left.size()), 2);
    EXPECT_EQ(w.form.GetColorCount(), recorded[index]);
    if (index == 0) {
      TBitmap expected = CopyOfBitmap(before);
      // The first palette is a plain threshold at 128 without diffusion, which is why this case
      // can be compared pixel by pixel.
      ThresholdRect24(expected, 128, clBlack, clWhite, TRect{0, 0, 96, 64});
      EXPECT_TRUE(SamePixels(bg, expected));
    }
    if (index == 4) {
      EXPECT_EQ(left.count(0x020202), 0u);
      EXPECT_EQ(left.count(0xFCFCFC), 0u);
      EXPECT_EQ(left.count(0x030303), 1u);
      EXPECT_EQ(left.count(0xFDFDFD), 1u);
    }
    if (index == 6) {
      // The six levels of this palette are 0, 51, 102, 153, 204 and 255, so each channel must
      // divide by 51 without a remainder.
      for (TColor c : left)
        for (int shift : {0, 8, 16}) EXPECT_EQ(((c >> shift) & 0xFF) % 51, 0u) << std::hex << c;
    }
    // The next palette must start from the full picture. Without the undo it would reduce a
    // picture already reduced.
    w.form.Undo();
    EXPECT_TRUE(SamePixels(Background(w.doc), before));
  }
}

TEST(IndexedColours, OptimisedPaletteOnlyWhenThePictureHasMoreColoursAndLivePreviewFollowsDiffusion) {
  // 40 colours and "64 couleurs": nothing to reduce, 64 recorded.
  QImage few(40, 10, QImage::Format_RGB32);
  // A column has a single colour and no two columns share one, since red runs 0, 6, 12 up to 234.
  // That makes exactly 40 colours.
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 10; ++y) few.setPixel(x, y, qRgb(x * 6, 255 - x * 6, 17));
  TPictureWindow w(few);
  ASSERT_NE(w.doc, nullptr);
  const TBitmap before = CopyOfBitmap(Background(w.doc));
  Choose(w.form, "MenuModeIndex");
  TIndexForm* f = w.form.IndexForm;
  ASSERT_TRUE(f && f->isVisible());
  f->PageControl->setCurrentIndex(0);
  f->RGManuel->SetItemIndex(3);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  // The pixels stay the same to the last one, yet the command is not without effect: the
  // document's colour count becomes 64, the size of the chosen palette and not the 40 colours in
  // use.
  EXPECT_TRUE(SamePixels(Background(w.doc), before));
  EXPECT_EQ(w.form.GetColorCount(), 64);
  w.form.Undo();

  TPictureWindow photo(Fixture(96, 64));
  ASSERT_NE(photo.doc, nullptr);
  const TBitmap original = CopyOfBitmap(Background(photo.doc));
  Choose(photo.form, "MenuModeIndex");
  // The second window has a dialog of its own, so f must be pointed at it. Kept as it was, it
  // would still drive the first window's dialog.
  f = photo.form.IndexForm;
  f->PageControl->setCurrentIndex(0);
  f->RGManuel->SetItemIndex(1);  // 16
  f->CBPreview->click();
  // With the live preview on, changes are shown by themselves, and the preview button has nothing
  // left to do.
  EXPECT_FALSE(f->BApercu->isEnabled());
  EXPECT_TRUE(f->PreviewShown);
  // A copy is needed because the next click changes the background in place. It is what the result
  // without diffusion is compared with.
  const TBitmap dithered = CopyOfBitmap(Background(photo.doc));
  EXPECT_LE(Colours(dithered).size(), 16u);
  f->CBDiffusion->click();  // previews again, without diffusion
  EXPECT_FALSE(SamePixels(Background(photo.doc), dithered));
  EXPECT_LE(Colours(Background(photo.doc)).size(), 16u);
  // Live preview off: the picture comes back.
  f->CBPreview->click();
  EXPECT_TRUE(SamePixels(Background(photo.doc), original));
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_EQ(Steps(photo), 0);
}

TEST(IndexedColours, AKeyedPictureAsksFirstAndACancelGivesItsTransparencyBack) {
  TPictureWindow w(Fixture());
  ASSERT_NE(w.doc, nullptr);
  TBitmap& bg = Background(w.doc);
  bg.SetTransparentColor(bg.GetPixelColor(10, 10));
  bg.SetTransparent(true);
  const TBitmap before = CopyOfBitmap(bg);
  // "Non": nothing happens.
  w.program.ui.MessageAnswers.push_back(mrNo);
  Choose(w.form, "MenuModeIndex");
  ASSERT_FALSE(w.program.ui.Messages.empty());
  // The question is asked before the dialog exists, so it is found in the recorded messages even
  // though no dialog has been shown.
  EXPECT_EQ(w.program.ui.Messages.back().Msg.substr(0, 40), std::string(GetTrDlgMain13).substr(0, 40));
  EXPECT_FALSE(w.form.IndexForm && w.form.IndexForm->isVisible());
  EXPECT_TRUE(bg.Transparent());
  EXPECT_EQ(Steps(w), 0);
  // "Oui": the key is dropped before the dialog shows; a cancel without a
  // preview puts it back and leaves no step.
  w.program.ui.MessageAnswers.push_back(mrYes);
  Choose(w.form, "MenuModeIndex");
  ASSERT_TRUE(w.form.IndexForm && w.form.IndexForm->isVisible());
  EXPECT_FALSE(bg.Transparent());
  // No preview has run, so the only change to take back is the dropped key. A cancel that undid
  // previews alone would leave the picture without its transparency.
  QTest::mouseClick(w.form.IndexForm->BAnnuler, Qt::LeftButton);
  EXPECT_TRUE(bg.Transparent());
  EXPECT_TRUE(SamePixels(bg, before));
  EXPECT_EQ(Steps(w), 0);
}

// ---- Caption stamp ------------------------------------------------------------------

TEST(CaptionStamp, BandGeometry) {
  using namespace caption_rules;
  struct Row {
    TBandPosition position;
    bool outside;
    int newHeight, contentY, offset;
    TRect band;
  };
  // For a text 14 high on a 100 x 50 picture the band is 14 + 2 = 16. Outside at the top the
  // height becomes 66 and the picture starts at row 16; outside at the bottom it starts at 0 and
  // the band takes rows 50 to 65. Inside at the bottom the band begins at 50 - 16 = 34. Centred,
  // it is just the 14 rows from (50 - 14) / 2 = 18.
  const Row rows[] = {
      {BandTop, true, 66, 16, 16, {0, 0, 100, 16}},
      {BandBottom, true, 66, 0, 0, {0, 50, 100, 66}},
      {BandTop, false, 50, 0, 0, {0, 0, 100, 16}},
      {BandBottom, false, 50, 0, 0, {0, 34, 100, 50}},
      // A centred band is H high and never outside.
      {BandCenter, false, 50, 0, 0, {0, 18, 100, 32}},
      {BandCenter, true, 50, 0, 0, {0, 18, 100, 32}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.position) + (r.outside ? " outside" : " inside"));
    const TCaptionGeometry g = Geometry(100, 50, 14, r.position, r.outside);
    EXPECT_EQ(g.NewHeight, r.newHeight);
    EXPECT_EQ(g.ContentY, r.contentY);
    EXPECT_EQ(g.BandOffset, r.offset);
    EXPECT_EQ(g.Band, r.band);
  }
}

TEST(CaptionStamp, MacrosIgnoreCaseInTheirOrder) {
  using caption_rules::ExpandMacros;
  // The name macro drops folder and extension and the ne form keeps the extension. A name with
  // neither comes through whole, and text that is no complete macro, such as an unknown letter or
  // a missing closing bracket, stays as typed.
  const std::string file = "/home/u/pictures/photo.jpg";
  EXPECT_EQ(ExpandMacros("<#N>", file, "17/12/2026", 800, 616), "photo");
  EXPECT_EQ(ExpandMacros("<#N> <#w> x <#H>", file, "d", 800, 616), "photo 800 x 616");
  EXPECT_EQ(ExpandMacros("<#ne> <#NE>", file, "d", 1, 1), "photo.jpg photo.jpg");
  EXPECT_EQ(ExpandMacros("(c) <#d> <#n>", file, "17/12/2026", 1, 1), "(c) 17/12/2026 photo");
  EXPECT_EQ(ExpandMacros("<#x> <#w", file, "d", 1, 1), "<#x> <#w");
  EXPECT_EQ(ExpandMacros("<#n>", "Sans titre 3", "d", 1, 1), "Sans titre 3");
}

namespace {

// ASSERT can't be used in a function that returns a value, so the failure is recorded and the
// pointer returned all the same. It may be null, and the callers check that before they use it.
TCopyrightForm* OpenStamp(TMainForm& Form) {
  Choose(Form, "MenuImageCopyright");
  if (!Form.CopyrightForm || !Form.CopyrightForm->isVisible()) ADD_FAILURE() << "no caption stamp dialog";
  return Form.CopyrightForm;
}

// Without an Arial on the machine the face already chosen stays. That is why the tests measure
// heights and widths with the dialog's own font and contain no fixed text sizes.
void SetFace(TCopyrightForm* F, int Size) {
  const int arial = F->CmbPolices->findText(QStringLiteral("Arial"), Qt::MatchFixedString);
  if (arial >= 0) F->CmbPolices->setCurrentIndex(arial);
  F->SETxtSize->SetValue(Size);
}

}  // namespace

TEST(CaptionStamp, AnOutsideBandGrowsThePictureAndMovesTheLayersOnlyAtTheTop) {
  for (bool top : {true, false}) {
    SCOPED_TRACE(top ? "top" : "bottom");
    TPictureWindow w(Fixture(120, 60));
    ASSERT_NE(w.doc, nullptr);
    AddImageLayer("#1", test_bitmaps::RandomBitmap(10, 10, 2), nullptr, 5, 7);
    SelectLayer(0);
    const TBitmap before = CopyOfBitmap(Background(w.doc));
    TCopyrightForm* f = OpenStamp(w.form);
    ASSERT_NE(f, nullptr);
    SetFace(f, 12);
    (top ? f->RBTop : f->RBBottom)->setChecked(true);
    f->CBTxtExt->setChecked(true);
    f->EdiCopyright->setText(QStringLiteral("<#w> x <#h>"));
    // The height comes from the letter M in the font as chosen at this moment, so it must be
    // measured after the face and size are set. The band is this height plus 2.
    const int h = TextExtent("M", f->StampFont()).cy;
    QTest::mouseClick(f->BOk, Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    const TBitmap& bg = Background(w.doc);
    ASSERT_EQ(bg.Height(), 60 + h + 2);
    EXPECT_EQ(bg.Width(), 120);
    // A band at the top pushes the old picture and the layers above it down by its height. One at
    // the bottom is added after the last row, so nothing moves.
    const int shift = top ? h + 2 : 0;
    EXPECT_EQ(f->BandOffset, shift);
    for (int y = 0; y < 60; y += 7)
      for (int x = 0; x < 120; x += 5) ASSERT_EQ(bg.GetPixelColor(x, y + shift), before.GetPixelColor(x, y));
    // The band is black but where the white text is.
    const int bandTop = top ? 0 : 60;
    int white = 0;
    for (int y = bandTop; y < bandTop + h + 2; ++y)
      for (int x = 0; x < 120; ++x) {
        const TColor c = bg.GetPixelColor(x, y);
        // White text smoothed over black gives greys at its edges, so the three channels must be
        // equal all over the band. A coloured pixel would mean that some of the picture or another
        // colour got in.
        EXPECT_TRUE((c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF)) << x << "," << y;
        white += c == clWhite;
      }
    // The colour check above would pass on a band with no text at all. Counting fully white pixels
    // proves that the caption was drawn.
    EXPECT_GT(white, 10);
    EXPECT_EQ(Doc(w.doc).Layers[1].Offset, (TPoint{5, 7 + shift}));
    w.form.Undo();
    EXPECT_TRUE(SamePixels(Background(w.doc), before));
    // The step covers the offsets of the layers as well as the background's pixels, so one undo
    // has to put back both.
    EXPECT_EQ(Doc(w.doc).Layers[1].Offset, (TPoint{5, 7}));
  }
}

TEST(CaptionStamp, TheOptionsInterlock) {
  TPictureWindow w(Fixture());
  ASSERT_NE(w.doc, nullptr);
  TCopyrightForm* f = OpenStamp(w.form);
  ASSERT_NE(f, nullptr);
  f->CBTxtExt->setChecked(true);
  // An outside band has no picture beneath it to shine through, so the opacity is locked while
  // that option is on.
  EXPECT_FALSE(f->SEOpacite->isEnabled());
  // A centred band can't lie outside, so this choice both clears and locks the option, and the
  // opacity is free again. Going back to the top unlocks the option but does not tick it, which is
  // why the test ticks it again.
  f->RBCenter->setChecked(true);
  EXPECT_FALSE(f->CBTxtExt->isEnabled());
  EXPECT_FALSE(f->CBTxtExt->isChecked());
  EXPECT_TRUE(f->SEOpacite->isEnabled());
  f->RBTop->setChecked(true);
  EXPECT_TRUE(f->CBTxtExt->isEnabled());
  f->CBTxtExt->setChecked(true);
  f->CBTxtFond->setChecked(false);  // no band colour: no outside band
  EXPECT_FALSE(f->CBTxtExt->isChecked());
  EXPECT_FALSE(f->EdiTxtFondColor->isEnabled());
  f->CBTxtExt->setChecked(true);  // an outside band is always filled
  EXPECT_TRUE(f->CBTxtFond->isChecked());
  EXPECT_TRUE(f->EdiTxtFondColor->isEnabled());
  // The menu's items append their macros after a blank.
  f->EdiCopyright->setText(QStringLiteral("Image"));
  f->PopupClick(3);
  EXPECT_EQ(f->EdiCopyright->text(), QStringLiteral("Image <#w> x <#h>"));
  f->EdiCopyright->clear();
  // The field is empty this time, so the text goes in without a leading blank. The blank is there
  // to separate it from a caption already typed.
  f->PopupClick(6);
  EXPECT_EQ(f->EdiCopyright->text(), QStringLiteral("Copyright ©"));
  // An empty caption is refused and the dialog stays.
  f->EdiCopyright->clear();
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_TRUE(f->isVisible());
  ASSERT_FALSE(w.program.ui.Messages.empty());
  EXPECT_EQ(w.program.ui.Messages.back().Msg, "Renseignez tous les champs avant de continuer !");
  EXPECT_EQ(Steps(w), 0);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_EQ(Steps(w), 0);
}

TEST(CaptionStamp, AnInsideCentredBandAtFortyPercentAndItsRepeat) {
  TPictureWindow w(Fixture(120, 60));
  ASSERT_NE(w.doc, nullptr);
  const TBitmap before = CopyOfBitmap(Background(w.doc));
  TCopyrightForm* f = OpenStamp(w.form);
  ASSERT_NE(f, nullptr);
  SetFace(f, 12);
  f->RBCenter->setChecked(true);
  f->CBTxtFond->setChecked(true);
  // The band colour is red 192, green 64, blue 32. Three different channels make a mix-up of their
  // order show in the comparison below.
  f->EdiTxtFondColor->SetColor(0x2040C0);
  f->SEOpacite->SetValue(40);
  f->SBGauche->setChecked(true);
  f->EdiCopyright->setText(QStringLiteral("<#d>"));
  const int h = TextExtent("M", f->StampFont()).cy;
  const std::string today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
  // The macro gives today's date in the system's short format, so the width is measured on that
  // same text. The caption is aligned left, and the columns beyond this width plus 4 hold the band
  // alone.
  const int textWidth = TextExtent(today, f->StampFont()).cx;
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = Background(w.doc);
  ASSERT_EQ(bg.Height(), 60);
  // A centred band is h high, without the 2 extra rows of the others, and starts at half of what
  // is left.
  const int top = (60 - h) / 2;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      const TColor was = before.GetPixelColor(x, y), now = bg.GetPixelColor(x, y);
      const bool inBand = y >= top && y < top + h;
      if (!inBand) {
        ASSERT_EQ(now, was) << x << "," << y;
      } else if (x >= textWidth + 4) {
        // Away from the glyphs: 40 % of the band colour over the picture.
        for (int shift : {0, 8, 16}) {
          const int c = int((0x2040C0 >> shift) & 0xFF), v = int((was >> shift) & 0xFF);
          // Example: a channel at 100 under the band's red 192 becomes 100 + 92 * 40 / 100 = 136.
          // One level of difference is allowed for rounding.
          ASSERT_NEAR(int((now >> shift) & 0xFF), v + (c - v) * 40 / 100, 1) << x << "," << y;
        }
      }
    }
  EXPECT_EQ(Steps(w), 1);
  // Edit > Repeat stamps again with the same values.
  const TBitmap once = CopyOfBitmap(bg);
  ASSERT_TRUE(w.form.RepeatEnabled());
  w.form.RepeatLastOperation();
  EXPECT_EQ(Steps(w), 2);
  // Repeating blends the band over its own result, so a channel at 136 moves on to 136 + 56 * 40 /
  // 100 = 158. An unchanged picture would mean that the repeat did nothing.
  EXPECT_FALSE(SamePixels(bg, once));
  w.form.Undo();
  EXPECT_TRUE(SamePixels(bg, once));
  // A background with alpha no longer meets the stamp's condition: Repeat
  // leaves it alone and makes no step.
  Doc(w.doc).Layers[0].EnsureMask(false);
  // Both the count and the current item are kept, because a step dropped and replaced by another
  // would leave the count as it was.
  TUndoItem* current = w.form.ActiveUndoList()->Current();
  const int count = Steps(w);
  w.form.RepeatLastOperation();
  EXPECT_EQ(Steps(w), count);
  EXPECT_EQ(w.form.ActiveUndoList()->Current(), current);
  EXPECT_TRUE(SamePixels(bg, once));
  // The mask must have the height of its image. A stamp that had grown one without the other would
  // show here.
  EXPECT_EQ(Doc(w.doc).Layers[0].Mask.Height(), bg.Height());
}

// ---- Horizon correction ---------------------------------------------------------------

TEST(HorizonCorrection, RangesLinkedHandlesAngleAndCrop) {
  using namespace horizon_rules;
  // The grid takes one cell for 33 pixels, rounded down: 400 / 33 = 12 and 300 / 33 = 9. The two
  // ranges stand in the ratio of the sides, 1500 / 1125 = 4 / 3.
  const TRanges r = Ranges(400, 300);
  EXPECT_EQ(r.SideRange, 1500);
  EXPECT_EQ(r.TopRange, 1125);
  EXPECT_EQ(r.Columns, 12);
  EXPECT_EQ(r.Rows, 9);
  // Under 33 pixels in one direction: the frame lines only, no division by 0.
  EXPECT_EQ(Ranges(400, 20).Rows, 1);
  EXPECT_EQ(Ranges(20, 400).Columns, 1);
  // The lines run from the first pixel to the last, so a length of 20 ends at 19 and three cells
  // over 100 pixels fall at multiples of 33.
  EXPECT_EQ(GridPositions(1, 20), (std::vector<int>{0, 19}));
  EXPECT_EQ(GridPositions(3, 100), (std::vector<int>{0, 33, 66, 99}));
  // The top thumb 100 tenths to the right on a 400 x 300 grid.
  const int topMid = 3999 / 2, sideMid = 2999 / 2;
  const THandles v = Link({topMid + 100, topMid, sideMid, sideMid}, hTop, topMid, sideMid, r.AspectRatio);
  EXPECT_EQ(v.Bottom, topMid - 100);
  EXPECT_EQ(v.Left, sideMid - 133);
  EXPECT_EQ(v.Right, sideMid + 133);
  EXPECT_NEAR(TiltAngle(v.Top, topMid, v.Left, sideMid, 400, 300), -3.81, 0.005);
  // Moving any other handle back links to the same lines.
  const THandles back = Link(v, hLeft, topMid, sideMid, r.AspectRatio);
  EXPECT_EQ(back.Top, topMid + 100);
  EXPECT_EQ(back.Bottom, topMid - 100);
  // The crop of 1000 x 800 at 5 degrees.
  EXPECT_EQ(CropRect(1000, 800, 5), (TRect{32, 42, 968, 758}));
  EXPECT_EQ(CropRect(1000, 800, -5), (TRect{32, 42, 968, 758}));
  EXPECT_EQ(CropRect(1000, 800, 0), (TRect{0, 0, 1000, 800}));
  // A very elongated picture at a tilt that leaves no pixel stays whole.
  EXPECT_EQ(CropRect(10000, 100, 0.6), (TRect{0, 0, 10000, 100}));
}

namespace {

// A drag of a slider's thumb by Pixels along its axis.
void DragThumb(TMySlider* S, int Pixels) {
  // The start is taken from the thumb's present place, so the drag works wherever the thumb
  // stands. The move must be sent between press and release, and a vertical slider gets the
  // distance in y.
  const QPoint from = S->ThumbHitRect(0).center();
  const QPoint to = S->Orientation() == soHorizontal ? from + QPoint(Pixels, 0) : from + QPoint(0, Pixels);
  QTest::mousePress(S, Qt::LeftButton, Qt::NoModifier, from);
  MoveWith(S, to);
  QTest::mouseRelease(S, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace

TEST(HorizonCorrection, ADraggedHandleTurnsAndCropsTheBackgroundAndTheLayersKeepTheirPlace) {
  TPictureWindow w(Fixture(400, 300));
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", test_bitmaps::RandomBitmap(10, 10, 2), nullptr, 50, 60);
  SelectLayer(0);
  const TBitmap before = CopyOfBitmap(Background(w.doc));
  // At this window size the grid picture comes out as 400 x 300, the size of the picture itself,
  // so grid measures can be compared with picture measures without scaling.
  w.form.resize(1000, 760);
  w.form.MenuImageHorizonClick(nullptr);
  THorizonForm* f = w.form.HorizonForm;
  ASSERT_TRUE(f && f->isVisible());
  EXPECT_EQ(f->Grid.Wg(), 400);
  EXPECT_EQ(f->Grid.Hg(), 300);
  EXPECT_EQ(f->TiltAngle, 0);
  EXPECT_EQ(f->LblAngle->text().toStdString(), FormatText("%.2f°", 0.0));
  // The starting handles: OK closes without a step.
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(Steps(w), 0);

  w.form.MenuImageHorizonClick(nullptr);
  ASSERT_TRUE(f->isVisible());
  // The handles start in the middle of their range. A linked pair mirrors about it, so the two
  // values of a pair add up to twice the middle, which the checks below use.
  const int topMid = f->Grid.SliderTop->Max() / 2, sideMid = f->Grid.SliderLeft->Max() / 2;
  const TBitmap gridBefore = CopyOfBitmap(f->Grid.GridPicture);
  DragThumb(f->Grid.SliderTop, 12);
  const horizon_rules::THandles v = f->Handles();
  ASSERT_GT(v.Top, topMid);
  EXPECT_EQ(v.Bottom, 2 * topMid - v.Top);
  EXPECT_LT(v.Left, sideMid);
  EXPECT_EQ(v.Right, 2 * sideMid - v.Left);
  EXPECT_LT(f->TiltAngle, 0);
  // The label shows the angle with its sign turned round: a drag to the right makes TiltAngle
  // negative and the text positive.
  EXPECT_EQ(f->LblAngle->text().toStdString(), FormatText("%.2f°", -f->TiltAngle));
  EXPECT_FALSE(SamePixels(f->Grid.GridPicture, gridBefore));  // the grid followed
  const double tilt = f->TiltAngle;
  // The crop is worked out before OK from the angle in the dialog. The check that it is smaller
  // than the picture keeps the size comparisons below from passing without a crop.
  const TRect crop = horizon_rules::CropRect(400, 300, tilt);
  ASSERT_NE(crop, (TRect{0, 0, 400, 300}));
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(Steps(w), 1);
  const TBitmap& bg = Background(w.doc);
  EXPECT_EQ(bg.Width(), crop.Width());
  EXPECT_EQ(bg.Height(), crop.Height());
  // The crop moves the background's origin, so the layer's offset loses the columns and rows cut
  // at the left and top. It then stays over the same part of the picture.
  EXPECT_EQ(Doc(w.doc).Layers[1].Offset, (TPoint{50 - crop.Left, 60 - crop.Top}));
  // The centre stays where it was (a turn about it).
  const TColor centre = before.GetPixelColor(200, 150), now = bg.GetPixelColor(200 - crop.Left, 150 - crop.Top);
  for (int shift : {0, 8, 16}) EXPECT_NEAR(int((now >> shift) & 0xFF), int((centre >> shift) & 0xFF), 12);
  w.form.Undo();
  EXPECT_TRUE(SamePixels(Background(w.doc), before));
  EXPECT_EQ(Doc(w.doc).Layers[1].Offset, (TPoint{50, 60}));
}

TEST(HorizonCorrection, SmallPicturesAreRefusedAndAnElongatedOneStaysWhole) {
  // A width of 99 is refused although the height is 200, so one short side is enough. The next
  // picture, exactly 100 high, is accepted.
  TPictureWindow w(Fixture(99, 200));
  ASSERT_NE(w.doc, nullptr);
  w.form.MenuImageHorizonClick(nullptr);
  ASSERT_FALSE(w.program.ui.Messages.empty());
  EXPECT_EQ(w.program.ui.Messages.back().Msg, std::string(GetTrDldGlb2));
  EXPECT_FALSE(w.form.HorizonForm && w.form.HorizonForm->isVisible());

  TPictureWindow e(Fixture(10000, 100));
  ASSERT_NE(e.doc, nullptr);
  e.form.MenuImageHorizonClick(nullptr);
  THorizonForm* f = e.form.HorizonForm;
  ASSERT_TRUE(f && f->isVisible());
  // Shrunk to fit the window, this picture has a grid only a few pixels high. The row count must
  // still be at least 1, because the line positions are divided by it.
  EXPECT_GE(f->Ranges.Rows, 1);
  // The largest tilt the side handles allow.
  f->Grid.SliderLeft->SetThumbValue(0, 0);
  EXPECT_NE(f->TiltAngle, 0);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = Background(e.doc);
  // Whatever crop this tilt leads to, the background must keep some pixels in both directions.
  EXPECT_GT(bg.Width(), 0);
  EXPECT_GT(bg.Height(), 0);
}

// ---- Perspective correction -----------------------------------------------------------

TEST(PerspectiveCorrection, LimitsMirrorCornersAndScale) {
  using namespace perspective_rules;
  // A 400 x 300 grid picture: Max 399 and 299.
  EXPECT_EQ(LimitThumb(0, 300, 399), 147);
  EXPECT_EQ(LimitThumb(1, 100, 399), 252);
  EXPECT_EQ(LimitThumb(0, 200, 299), 110);
  EXPECT_EQ(LimitThumb(1, 100, 299), 189);
  EXPECT_EQ(LimitThumb(0, 20, 399), 20);
  EXPECT_EQ(Mirror(10, 399), 389);
  // Only the top thumbs moved to 50 and 349.
  const THandles h{50, 349, 0, 399, 0, 299, 0, 299};
  // The corners go clockwise from the top left. The scaling, the zones and the expected lists in
  // these tests rely on that order.
  const std::array<TPoint, 4> c = Corners(h, 400, 300);
  EXPECT_EQ(c[0], (TPoint{50, 0}));
  EXPECT_EQ(c[1], (TPoint{349, 0}));
  EXPECT_EQ(c[2], (TPoint{399, 299}));
  EXPECT_EQ(c[3], (TPoint{0, 299}));
  std::array<TPoint, 4> scaled = c;
  TRect source{0, 0, 399, 299};
  // The four corners and the box are scaled in place by the same factor: 349 * 4 = 1396. The last
  // grid position is 399, so the box ends at 1596.
  ScaleCorrection(scaled, source, 4.0);
  EXPECT_EQ(scaled[0], (TPoint{200, 0}));
  EXPECT_EQ(scaled[1], (TPoint{1396, 0}));
  EXPECT_EQ(scaled[2], (TPoint{1596, 1196}));
  EXPECT_EQ(scaled[3], (TPoint{0, 1196}));
  EXPECT_EQ(source, (TRect{0, 0, 1596, 1196}));
  // The zones are numbered like the corners, clockwise from the top left. The middle belongs to
  // none of them and gives -1, so a click there has no corner to move.
  EXPECT_EQ(CornerZone(10, 20, 400, 300), 0);
  EXPECT_EQ(CornerZone(390, 20, 400, 300), 1);
  EXPECT_EQ(CornerZone(390, 290, 400, 300), 2);
  EXPECT_EQ(CornerZone(10, 290, 400, 300), 3);
  EXPECT_EQ(CornerZone(200, 150, 400, 300), -1);
}

TEST(PerspectiveCorrection, ACornerClickAndSymmetryStraightenTheBackgroundOntoItsBox) {
  TPictureWindow w(Fixture(400, 300));
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", test_bitmaps::RandomBitmap(10, 10, 2), nullptr, 50, 60);
  SelectLayer(0);
  const TBitmap before = CopyOfBitmap(Background(w.doc));
  w.form.MenuImagePerspectiveClick(nullptr);
  TPerspectiveForm* f = w.form.PerspectiveForm;
  ASSERT_TRUE(f && f->isVisible());
  // The starting handles: the whole picture, OK closes without a step.
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(Steps(w), 0);
  w.form.MenuImagePerspectiveClick(nullptr);
  ASSERT_TRUE(f->isVisible());
  const int wg = f->Grid.Wg(), hg = f->Grid.Hg();
  // The scale is read while the dialog is open. It turns the grid's corners into picture
  // coordinates further down, so the test holds for whatever grid size the window allows.
  const double scale = f->ScaleToImage;
  // A click at (10, 20) in the top-left zone, mirrored by the symmetry.
  QTest::mouseClick(f->Grid.ImgGrille, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
  const perspective_rules::THandles h = f->Handles();
  EXPECT_EQ(h.Top0, 10);
  EXPECT_EQ(h.Left0, 20);
  // The thumbs count from 0 to the size less 1, so the mirror image of 10 is wg - 1 - 10. Symmetry
  // is on when the dialog opens, and the test relies on that.
  EXPECT_EQ(h.Top1, wg - 1 - 10);
  EXPECT_EQ(h.Left1, hg - 1 - 20);
  // Without the symmetry only the clicked corner's thumbs move.
  f->CBSymetrie->setChecked(false);
  QTest::mouseClick(f->Grid.ImgGrille, Qt::LeftButton, Qt::NoModifier, QPoint(wg - 5, hg - 8));
  EXPECT_EQ(f->Handles().Bottom1, wg - 5);
  EXPECT_EQ(f->Handles().Right1, hg - 8);
  // The other bottom thumb still has its starting value, which proves that the click moved one
  // corner and not its mirror image too.
  EXPECT_EQ(f->Handles().Bottom0, 0);
  std::array<TPoint, 4> corners = perspective_rules::Corners(f->Handles(), wg, hg);
  TRect source{0, 0, 0, 0};
  // The box around the quadrilateral is rebuilt from the corners. All four may decide the right
  // and bottom edges, while the left edge depends on the two left corners and the top edge on the
  // two upper ones.
  for (const TPoint& p : corners) {
    source.Right = std::max(source.Right, p.X);
    source.Bottom = std::max(source.Bottom, p.Y);
  }
  source.Left = std::min(corners[0].X, corners[3].X);
  source.Top = std::min(corners[0].Y, corners[1].Y);
  // The scaling changes the corners in place, so from here on they are picture coordinates. The
  // pixel comparison below reads the original at corners[0] and depends on that.
  perspective_rules::ScaleCorrection(corners, source, scale);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(Steps(w), 1);
  const TBitmap& bg = Background(w.doc);
  EXPECT_EQ(bg.Width(), source.Width());
  EXPECT_EQ(bg.Height(), source.Height());
  EXPECT_EQ(Doc(w.doc).Layers[1].Offset, (TPoint{50 - source.Left, 60 - source.Top}));
  // The quadrilateral's top-left corner lands on the box's.
  const TColor was = before.GetPixelColor(corners[0].X, corners[0].Y), now = bg.GetPixelColor(0, 0);
  // Stretching mixes pixels around the corner, so a margin of 24 levels is allowed. It is still
  // enough to notice a corner taken from the wrong place.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(int((now >> shift) & 0xFF), int((was >> shift) & 0xFF), 24);
  w.form.Undo();
  EXPECT_TRUE(SamePixels(Background(w.doc), before));
  EXPECT_EQ(Doc(w.doc).Layers[1].Offset, (TPoint{50, 60}));
}

TEST(PerspectiveCorrection, TheSixteenHundredPictureLosesThreePixelsAndMovesNoLayer) {
  TPictureWindow w(Fixture(1600, 1200));
  ASSERT_NE(w.doc, nullptr);
  AddImageLayer("#1", test_bitmaps::RandomBitmap(10, 10, 2), nullptr, 50, 60);
  SelectLayer(0);
  // A main window that leaves a 400 x 300 grid picture (ScaleToImage 4).
  w.form.resize(801, 600);
  w.form.MenuImagePerspectiveClick(nullptr);
  TPerspectiveForm* f = w.form.PerspectiveForm;
  ASSERT_TRUE(f && f->isVisible());
  ASSERT_EQ(f->Grid.Wg(), 400);
  ASSERT_EQ(f->Grid.Hg(), 300);
  EXPECT_EQ(f->ScaleToImage, 4.0);
  f->CBSymetrie->setChecked(false);
  // The same handles as in the table of rules above. The bottom corners stay at the edges, so the
  // box still starts at (0, 0) and the layer keeps its offset, while the size is 399 * 4 by 299 *
  // 4.
  f->Grid.SliderTop->SetThumbValue(0, 50);
  f->Grid.SliderTop->SetThumbValue(1, 349);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = Background(w.doc);
  EXPECT_EQ(bg.Width(), 1596);
  EXPECT_EQ(bg.Height(), 1196);
  EXPECT_EQ(Doc(w.doc).Layers[1].Offset, (TPoint{50, 60}));
}

// The committed turn agrees with ImageMagick's turn about the centre on a
// smooth picture (a PSNR bound: the two resamplers differ).
TEST(HorizonCorrection, TheTurnAgreesWithConvertDistortSRT) {
  // The picture has slow waves and no hard edges. At an edge two ways of resampling can differ
  // strongly, and the comparison would measure that instead of the angle.
  QImage smooth(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      smooth.setPixel(x, y, qRgb(128 + int(100 * std::sin(x / 23.0)), 128 + int(100 * std::cos(y / 17.0)), (x + y) / 3));
  TPictureWindow w(smooth);
  ASSERT_NE(w.doc, nullptr);
  const std::string source = w.program.path + "smooth.png", out = w.program.path + "turned.png";
  ASSERT_TRUE(smooth.save(QString::fromStdString(source)));
  w.form.resize(1000, 760);
  w.form.MenuImageHorizonClick(nullptr);
  THorizonForm* f = w.form.HorizonForm;
  ASSERT_TRUE(f && f->isVisible());
  // Without the crop both results are 400 x 300 and can be compared at the same coordinates.
  f->CBCrop->setChecked(false);
  // The handle goes 150 tenths, or 15 pixels, from the middle at half a width of 200, which is a
  // tilt of about 4.3 degrees.
  f->Grid.SliderLeft->SetThumbValue(0, f->Grid.SliderLeft->Max() / 2 - 150);
  const double tilt = f->TiltAngle;
  // With a tilt near 0 the two pictures would agree even if the direction of the turn were wrong.
  ASSERT_GT(std::abs(tilt), 1.0);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const std::string cmd = "convert '" + source + "' -background white -virtual-pixel background -distort SRT " +
                          std::to_string(tilt) + " '" + out + "'";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no ImageMagick";
  const QImage expected(QString::fromStdString(out));
  ASSERT_EQ(expected.width(), 400);
  const TBitmap& bg = Background(w.doc);
  ASSERT_EQ(bg.Width(), 400);
  double sum = 0;
  int n = 0;
  // The turn uncovers wedges that reach about 15 rows into the picture at this angle. A border of
  // 30 pixels keeps them out of the sum, so it covers pixels both programs took from the picture.
  for (int y = 30; y < 270; ++y)
    for (int x = 30; x < 370; ++x) {
      const TColor c = bg.GetPixelColor(x, y);
      const QRgb e = expected.pixel(x, y);
      const int d[] = {int(c & 0xFF) - qRed(e), int((c >> 8) & 0xFF) - qGreen(e), int((c >> 16) & 0xFF) - qBlue(e)};
      for (int v : d) sum += v * v;
      n += 3;
    }
  // The lower limit of 1e-9 avoids a division by zero for identical pictures. A bound of 30 dB is
  // a mean square error of about 65, or some 8 levels in a channel.
  const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(1e-9, sum / n));
  EXPECT_GT(psnr, 30.0) << "angle " << tilt;
}

// The optimised palette against ImageMagick's on the same picture: no more
// colours, and an error of the same order (a bound, not bytes).
TEST(IndexedColours, OptimisedPaletteIsAsGoodAsConvertColors) {
  const QImage photo = Fixture(160, 120);
  TPictureWindow w(photo);
  ASSERT_NE(w.doc, nullptr);
  const std::string source = w.program.path + "photo.png", out = w.program.path + "im16.png";
  ASSERT_TRUE(photo.save(QString::fromStdString(source)));
  const std::string cmd = "convert '" + source + "' -dither FloydSteinberg -colors 16 '" + out + "'";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no ImageMagick";
  // A picture with 16 colours may come back as an indexed image, so it is converted to have the
  // same pixel format as the original.
  const QImage theirs = QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(theirs.width(), 160);
  Choose(w.form, "MenuModeIndex");
  TIndexForm* f = w.form.IndexForm;
  ASSERT_TRUE(f && f->isVisible());
  f->PageControl->setCurrentIndex(0);
  f->RGManuel->SetItemIndex(1);
  // The click is made only when the option is off, since it would otherwise switch diffusion off.
  // Both sides must use it, or the errors could not be compared.
  if (!f->CBDiffusion->isChecked()) f->CBDiffusion->click();
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = Background(w.doc);
  EXPECT_LE(Colours(bg).size(), 16u);
  double ours = 0, imagemagick = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) {
      const QRgb p = photo.pixel(x, y), t = theirs.pixel(x, y);
      const TColor c = bg.GetPixelColor(x, y);
      ours += std::abs(int(c & 0xFF) - qRed(p)) + std::abs(int((c >> 8) & 0xFF) - qGreen(p)) +
              std::abs(int((c >> 16) & 0xFF) - qBlue(p));
      imagemagick += std::abs(qRed(t) - qRed(p)) + std::abs(qGreen(t) - qGreen(p)) + std::abs(qBlue(t) - qBlue(p));
    }
  // The error may be half as large again as ImageMagick's, plus one level for each of the 160 *
  // 120 pixels. The added part keeps the bound reasonable when the other error is very small.
  EXPECT_LE(ours, 1.5 * imagemagick + 160 * 120);
}

// The straightened background agrees with ImageMagick's perspective
// distortion of the same quadrilateral onto its box (a PSNR bound: the two
// resamplers differ).
TEST(PerspectiveCorrection, TheStretchAgreesWithConvertDistortPerspective) {
  QImage smooth(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x)
      smooth.setPixel(x, y, qRgb(128 + int(100 * std::sin(x / 29.0)), 128 + int(100 * std::cos(y / 19.0)), (x + 2 * y) / 4));
  TPictureWindow w(smooth);
  ASSERT_NE(w.doc, nullptr);
  const std::string source = w.program.path + "smooth.png", out = w.program.path + "straight.png";
  ASSERT_TRUE(smooth.save(QString::fromStdString(source)));
  w.form.resize(1000, 760);
  w.form.MenuImagePerspectiveClick(nullptr);
  TPerspectiveForm* f = w.form.PerspectiveForm;
  ASSERT_TRUE(f && f->isVisible());
  // At a scale of 1 the grid's coordinates are those of the picture, so the corners can go to the
  // command as they are.
  ASSERT_EQ(f->ScaleToImage, 1.0);
  // Symmetry is on, so this click also moves the mirrored thumbs: the first corner becomes (40,
  // 30), the second gets x = 359 and the fourth y = 269.
  QTest::mouseClick(f->Grid.ImgGrille, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
  const std::array<TPoint, 4> c = perspective_rules::Corners(f->Handles(), 400, 300);
  // The minimum starts at the far end and the maximum at 0, so the first corner replaces both.
  int minX = 400, minY = 300, maxX = 0, maxY = 0;
  for (const TPoint& p : c) {
    minX = std::min(minX, p.X), minY = std::min(minY, p.Y);
    maxX = std::max(maxX, p.X), maxY = std::max(maxY, p.Y);
  }
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = Background(w.doc);
  // The size is the difference of the extremes without one more, the same as the width of the box
  // in the tests above: 0 to 399 gives 399 columns.
  ASSERT_EQ(bg.Width(), maxX - minX);
  ASSERT_EQ(bg.Height(), maxY - minY);
  auto pair = [](TPoint s, int dx, int dy) {
    return std::to_string(s.X) + "," + std::to_string(s.Y) + " " + std::to_string(dx) + "," + std::to_string(dy);
  };
  // The four pairs must follow the order of the corners, clockwise from the top left. Two of them
  // exchanged would ask for a twisted picture.
  const std::string points = pair(c[0], minX, minY) + " " + pair(c[1], maxX, minY) + " " + pair(c[2], maxX, maxY) +
                             " " + pair(c[3], minX, maxY);
  // The distortion keeps the size of the source picture, so the box is cut out afterwards. Without
  // +repage the file would keep the cut's offset inside the larger canvas.
  const std::string cmd = "convert '" + source + "' -virtual-pixel edge -distort Perspective '" + points +
                          "' -crop " + std::to_string(bg.Width()) + "x" + std::to_string(bg.Height()) + "+" +
                          std::to_string(minX) + "+" + std::to_string(minY) + " +repage '" + out + "'";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no ImageMagick";
  const QImage expected(QString::fromStdString(out));
  ASSERT_EQ(expected.width(), bg.Width());
  double sum = 0;
  int n = 0;
  // The outer 10 pixels are left out because there the two programs may fill in from beyond the
  // picture's edge differently.
  for (int y = 10; y < bg.Height() - 10; ++y)
    for (int x = 10; x < bg.Width() - 10; ++x) {
      const TColor p = bg.GetPixelColor(x, y);
      const QRgb e = expected.pixel(x, y);
      const int d[] = {int(p & 0xFF) - qRed(e), int((p >> 8) & 0xFF) - qGreen(e), int((p >> 16) & 0xFF) - qBlue(e)};
      for (int v : d) sum += v * v;
      n += 3;
    }
  const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(1e-9, sum / n));
  // The control points are printed on failure, so the same distortion can be run by hand.
  EXPECT_GT(psnr, 30.0) << points;
}
