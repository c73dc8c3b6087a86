// The Edit menu on a real main window, offscreen: cut, copy and copy merged
// through the in-process clipboard, the pastes and their refusals, clear,
// the fill pattern, the purges, the popup twins and the tool-bar buttons,
// the fade dialog and the assemble dialog.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/Spin2.h"
#include "dialogs/edit/Assembl.h"
#include "controls/DlgEx.h"
#include "dialogs/edit/Att.h"
#include "dialogs/edit/CR.h"
#include "dialogs/edit/Detour.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "pixel/GeometryOps.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/TestBitmaps.h"
#include "platform/graphics/Hatch.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// The blend at 100 percent covers whatever a new bitmap holds, so the whole area is exactly C.
// Used as a layer mask, clBlack means opaque and clWhite transparent.
TBitmap Plain(int W, int H, TColor C) {
  TBitmap b(W, H, TPixelFormat::pf24bit);
  BlendRectWithColor24(b, C, 100, TRect{0, 0, W, H});
  return b;
}

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

// An unknown name fails the test but still returns null, so a caller that goes on to use the
// action has to check it or accept a crash.
QAction* Item(TMainForm& Form, const char* Name) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Name));
  EXPECT_NE(a, nullptr) << Name;
  return a;
}

// The fake user-interface services answer for the clipboard in the menu
// states; they are told what the real (in-process) clipboard holds.
void SyncClipboard(TPictureWindow& W) {
  // The fake holds its own copy of the image, so it goes stale whenever the clipboard changes. The
  // command states are worked out again only after the copy is fresh.
  W.program.ui.Clipboard = QGuiApplication::clipboard()->image();
  W.form.UpdateCommands();
}

// As a user does: the Edit menu (and the sub-menus on the way) drop down
// first, then the item, which must be enabled.
void Choose(TMainForm& Form, const char* Name);
// Use this form after a copy, cut or purge; the one taking only the main window trusts the
// clipboard state the fake already has.
void Choose(TPictureWindow& W, const char* Name) {
  SyncClipboard(W);
  Choose(W.form, Name);
}
// A failed ASSERT leaves only this helper, not the test that called it. Tests therefore check the
// outcome of the command as well, such as a step count or a visible dialog.
void Choose(TMainForm& Form, const char* Name) {
  QAction* a = Item(Form, Name);
  ASSERT_NE(a, nullptr);
  // trigger() opens no menu, so the signal that refreshes captions and enabled states is sent by
  // hand. The Edit menu goes first, then the walk climbs from the item's own menu outwards.
  emit Form.MenuEdition->aboutToShow();
  for (QObject* p = a->parent(); p; p = p->parent())
    if (auto* m = qobject_cast<QMenu*>(p)) {
      emit m->aboutToShow();
      ASSERT_TRUE(m->menuAction()->isEnabled()) << m->objectName().toStdString();
    }
  ASSERT_TRUE(a->isEnabled()) << Name;
  a->trigger();
}

// The rectangle is in document pixels with right and bottom excluded. On a layer that does not
// start at (0, 0), the caller has to add the layer's offset.
void Select(TMainForm& Form, const TRect& R) {
  Form.ActiveSelection()->SetSelRect(R);
  Form.ShowSelection();
}

// With no message the result is an empty string, so a comparison fails cleanly instead of reading
// the back of an empty list.
std::string LastMessage(TPictureWindow& W) {
  return W.program.ui.Messages.empty() ? std::string() : W.program.ui.Messages.back().Msg;
}

// The clipboard's image as a paste reads it.
TBitmap ClipboardImage() {
  // The mask is read because GetImage returns both, then dropped; tests that care about
  // transparency call GetImage themselves.
  TBitmap image, mask;
  EXPECT_TRUE(ClipboardData().GetImage(image, mask));
  return image;
}

// Works on a copy, so B is left alone. The result has the size of R: {20, 12, 45, 30} gives 25 x
// 18 pixels.
TBitmap Crop(const TBitmap& B, const TRect& R) {
  TBitmap source = CopyOfBitmap(B), c;
  CopyBitmapRect(source, c, R);
  return c;
}

}  // namespace

// ---- Cut, copy, clear ------------------------------------------------------------

TEST(EditMenu, CutAndClearRecordTheirKindAndEraseByTheLayersAlpha) {
  // The four rows cross cut and clear with a layer that has alpha and one that has none. Cutting
  // hides the selection, clearing leaves it.
  struct Row {
    const char* Item;
    bool OnAlphaLayer;
    // The undo kind the command must record: 7 on the plain background, 8 when the layer has a
    // mask that changes too.
    int Kind;
    bool SelectionStays;
  };
  const Row rows[] = {
      {"MenuEditionCouper", false, 7, false},
      {"MenuEditionCouper", true, 8, false},
      {"MenuEditionEffacer", false, 7, true},
      {"MenuEditionEffacer", true, 8, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Item) + (r.OnAlphaLayer ? " on a layer with alpha" : " on the background"));
    TPictureWindow w(QImageOfBitmap(RandomBitmap(60, 40, 3)));
    ASSERT_NE(w.doc, nullptr);
    TLayeredDocument& d = Doc(w.doc);
    w.form.BackgroundToolColor = 0x3366CC;
    if (r.OnAlphaLayer) {
      // The mask starts black all over, so white found in it later was put there by the command.
      const TBitmap opaque = Plain(30, 20, clBlack);
      AddImageLayer("#1", RandomBitmap(30, 20, 5), &opaque, 10, 10);
    }
    // Taken after the optional layer is added, so it names the new layer in the alpha rows and the
    // background in the others.
    TLayerItem& layer = *d.CurrentLayer();
    const TBitmap before = CopyOfBitmap(layer.Image);
    const TRect area{4, 3, 14, 9};  // in the layer's pixels
    // The selection is in document pixels, so the offset is added. With the layer at (10, 10), {4,
    // 3, 14, 9} becomes {14, 13, 24, 19}; on the background it stays as it is.
    Select(w.form, TRect{area.Left + layer.Offset.X, area.Top + layer.Offset.Y, area.Right + layer.Offset.X,
                         area.Bottom + layer.Offset.Y});
    Choose(w, r.Item);
    TUndoItem* item = w.form.ActiveUndoList()->Current();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetParam(upUndoKind), r.Kind);
    EXPECT_EQ(w.form.ActiveSelection()->Visible(), r.SelectionStays);
    // A layer with alpha is erased by turning its mask white, while the background is filled with
    // the background colour. The pixel at (Right, Bottom) is the first one outside and must not
    // change.
    if (r.OnAlphaLayer) {
      EXPECT_EQ(layer.Mask.GetPixelColor(area.Left, area.Top), clWhite);
      EXPECT_EQ(layer.Mask.GetPixelColor(area.Right - 1, area.Bottom - 1), clWhite);
      EXPECT_EQ(layer.Mask.GetPixelColor(area.Right, area.Bottom), clBlack);
    } else {
      EXPECT_EQ(layer.Image.GetPixelColor(area.Left, area.Top), TColor(0x3366CC));
      EXPECT_EQ(layer.Image.GetPixelColor(area.Right - 1, area.Bottom - 1), TColor(0x3366CC));
      EXPECT_EQ(layer.Image.GetPixelColor(area.Right, area.Bottom), before.GetPixelColor(area.Right, area.Bottom));
    }
    // The clipboard must hold the pixels from before the erasing, so the copy has to be made
    // before the layer is touched.
    if (std::string(r.Item) == "MenuEditionCouper") {
      EXPECT_TRUE(SamePixels(ClipboardImage(), Crop(before, area)));
    }
    w.form.Undo();
    EXPECT_TRUE(SamePixels(layer.Image, before));
  }
}

// With no selection, a plain copy takes the whole current layer at its own size, and a merged copy
// takes the document's full area.
TEST(EditMenu, CopyWithoutASelectionTakesTheLayerAndCopyMergedTheComposedDocument) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(50, 40, 8)));
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  const TBitmap background = CopyOfBitmap(d.Layers[0].Image);
  const TBitmap top = RandomBitmap(20, 10, 9);
  // The added layer becomes the current one, which is why the first copy yields the 20 x 10
  // picture and not the background.
  AddImageLayer("#1", top, nullptr, 12, 7);
  Choose(w, "MenuEditionCopier");
  EXPECT_TRUE(SamePixels(ClipboardImage(), top));
  Choose(w, "MenuEditionCopierFusion");
  // An opaque layer in the normal mode at full opacity covers what lies under it.
  TBitmap composed = CopyOfBitmap(background);
  CopyBitmap24At(top, composed, 12, 7);
  EXPECT_TRUE(SamePixels(ClipboardImage(), composed));
  // Copying records no step. Neither does AddImageLayer, called here directly and not through a
  // command, so the history is still empty.
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
}

// ---- Pastes --------------------------------------------------------------------

TEST(EditMenu, PasteGoesBackToTheCopiedPlaceOnceAndUndoRemovesTheLayer) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(80, 60, 4)));
  ASSERT_NE(w.doc, nullptr);
  // The second paste is centred in the view. With the whole picture shown, that centre is the
  // picture's own, and the offset expected below can be worked out from the picture's size.
  ShowWholePicture(w.form, *w.doc);
  TLayeredDocument& d = Doc(w.doc);
  const TRect area{20, 12, 45, 30};
  Select(w.form, area);
  Choose(w, "MenuEditionCopier");
  Choose(w, "MenuEditionCollerSel");
  ASSERT_EQ(d.Layers.Count(), 2);
  // The first paste lands at (20, 12), where the copy was taken, and not in the centre.
  EXPECT_EQ(d.Layers[1].Offset, area.TopLeft());
  EXPECT_TRUE(SamePixels(d.Layers[1].Image, Crop(d.Layers[0].Image, area)));
  EXPECT_FALSE(w.form.ActiveSelection()->Visible());
  TUndoItem* item = w.form.ActiveUndoList()->Current();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetParam(upUndoKind), 17);
  EXPECT_EQ(item->Caption, "Coller");
  // The record is spent: a second paste is centred in the view.
  Choose(w, "MenuEditionCollerSel");
  ASSERT_EQ(d.Layers.Count(), 3);
  // The copied piece is 25 x 18, so the offset is (55 / 2, 42 / 2) = (27, 21), the half pixel
  // dropped.
  EXPECT_EQ(d.Layers[2].Offset, (TPoint{(80 - 25) / 2, (60 - 18) / 2}));
  // Two undos for two pastes: a paste is one step that takes its layer with it.
  w.form.Undo();
  w.form.Undo();
  EXPECT_EQ(d.Layers.Count(), 1);
}

TEST(EditMenu, PastesIntoAnEmptiedClipboardRecordNothing) {
  // The clipboard may be emptied by another program after the menu was
  // enabled: no step, and the refusal.
  TPictureWindow w(QImageOfBitmap(RandomBitmap(40, 30, 4)));
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  const TBitmap opaque = Plain(10, 10, clBlack);
  AddImageLayer("#1", RandomBitmap(10, 10, 2), &opaque, 0, 0);
  // The table runs on the background, which has no alpha. The alpha paste further down needs the
  // other layer, so the current layer is switched there.
  SelectLayer(0);
  const int steps = w.form.ActiveUndoList()->Count();
  QGuiApplication::clipboard()->clear();
  // The handlers are called as a menu enabled before the change would.
  struct Row {
    const char* Name;
    // Both CollerIn items share one handler, so the item passed as sender is what tells them
    // apart.
    void (TMainForm::*Handler)(QObject*);
  };
  const Row rows[] = {
      {"MenuEditionCollerSel", &TMainForm::MenuEditionCollerSelClick},
      {"MenuEditionCollageMasque", &TMainForm::MenuEditionCollageMasqueClick},
      {"MenuEditionCollageMasque2", &TMainForm::MenuEditionCollageMasque2Click},
      {"MenuEditionCollerIn1", &TMainForm::MenuEditionCollerInClick},
      {"MenuEditionCollerIn2", &TMainForm::MenuEditionCollerInClick},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    // Cleared for each row, otherwise the refusal of the previous handler would pass for the one
    // expected now.
    w.program.ui.Messages.clear();
    // Selected afresh for each handler, so a missing selection cannot be the cause of a refusal.
    Select(w.form, TRect{2, 2, 20, 20});
    (w.form.*r.Handler)(Item(w.form, r.Name));
    EXPECT_EQ(LastMessage(w), "Le presse-papiers est vide ou non reconnu !");
    EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
    EXPECT_EQ(d.Layers.Count(), 2);
  }
  // The alpha paste, on the layer with alpha.
  SelectLayer(1);
  // A bare action with the item's object name serves as the sender; it belongs to no menu.
  QAction alpha(QStringLiteral("Coller en tant que couche Alpha"));
  alpha.setObjectName(QStringLiteral("MenuEditionCollageAlpha"));
  w.program.ui.Messages.clear();
  w.form.MenuEditionCollageAlphaClick(&alpha);
  EXPECT_EQ(LastMessage(w), "Le presse-papiers est vide ou non reconnu !");
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
  // The paste button asks before anything.
  w.program.ui.Messages.clear();
  // The handler gets the tool-bar button as its sender here and must refuse in the same way,
  // adding no layer.
  w.form.MenuEditionCollerSelClick(w.form.BtnCollerSel);
  EXPECT_EQ(LastMessage(w), "Le presse-papiers est vide ou non reconnu !");
  EXPECT_EQ(d.Layers.Count(), 2);
}

// CollerIn1 keeps the image at its size and centres it; CollerIn2 scales it to the largest size
// that fits with its proportions kept. Both change the current layer and add none.
TEST(EditMenu, PasteIntoTheSelectionCentresOrFitsTheImage) {
  TPictureWindow w(QImageOfBitmap(Plain(60, 40, clWhite)));
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  const TBitmap red = Plain(10, 4, clRed);
  ClipboardData().Put(&red, nullptr, 0);
  Select(w.form, TRect{10, 10, 50, 30});
  Choose(w, "MenuEditionCollerIn1");
  ASSERT_NE(w.form.ActiveUndoList()->Current(), nullptr);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 7);
  // 10 x 4 centred in 40 x 20 from (10, 10): (25, 18) to (35, 22).
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(25, 18), clRed);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(34, 21), clRed);
  // (24, 18) is just left of the pasted image and (25, 22) just below it, so a shift of one pixel
  // would show.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(24, 18), clWhite);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(25, 22), clWhite);
  // Back to plain white, so red found after the second paste cannot be left over from the first.
  w.form.Undo();
  Select(w.form, TRect{10, 10, 50, 30});
  Choose(w, "MenuEditionCollerIn2");
  // Fitted keeping 10:4 into 40 x 20: 40 x 16 from (10, 12).
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(10, 12), clRed);
  // The scale is the smaller of 40 / 10 = 4 and 20 / 4 = 5, giving 40 x 16. The (20 - 16) / 2 = 2
  // rows left above make it start at 12, and row 27 is its last.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(49, 27), clRed);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(10, 11), clWhite);
}

// The three ways in must each open exactly one more window, counted from the number open before
// the first.
TEST(EditMenu, PasteAsImageOpensAnUntitledDocumentFromMenuButtonAndPopup) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(30, 20, 1)));
  ASSERT_NE(w.doc, nullptr);
  const TBitmap picture = RandomBitmap(12, 9, 6);
  ClipboardData().Put(&picture, nullptr, 0);
  const size_t before = DocumentList().size();
  Choose(w, "MenuEditionCollerImg");
  ASSERT_EQ(DocumentList().size(), before + 1);
  EXPECT_TRUE(SamePixels(Doc(ActiveDocumentForm()).Layers[0].Image, picture));
  // The new window is now the active one, so the states are refreshed before the button is looked
  // at.
  SyncClipboard(w);
  ASSERT_TRUE(w.form.BtnCollerImg->isEnabled());
  w.form.BtnCollerImg->trigger();
  EXPECT_EQ(DocumentList().size(), before + 2);
  // The popup's items are refreshed when it is about to show, so the signal comes before the check
  // of the enabled state.
  emit w.form.PopForm->aboutToShow();
  QAction* pop = w.form.PopForm->findChild<QAction*>(QStringLiteral("PopFormColler"));
  ASSERT_TRUE(pop && pop->isEnabled());
  pop->trigger();
  EXPECT_EQ(DocumentList().size(), before + 3);
}

// ---- Undo from the menu and from the button -----------------------------------

namespace {
// Counts the paint events of the widget it watches. Returning false lets them through, so the
// widget still paints.
class TPaintCounter : public QObject {
 public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* E) override {
    if (E->type() == QEvent::Paint) ++Paints;
    return false;
  }
};
}  // namespace

// The sender passed to the undo handler decides how far the repaint goes: the menu item reaches
// the inactive document's view too, the button does not.
TEST(EditMenu, UndoFromTheMenuRepaintsEveryDocumentFromTheButtonNot) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(40, 30, 1)));
  ASSERT_NE(w.doc, nullptr);
  TNewImgForm* other = w.doc;
  TNewImgForm* active = OpenPicture(w.program, w.form, QImageOfBitmap(RandomBitmap(40, 30, 2)), "b.png");
  ASSERT_NE(active, nullptr);
  w.form.resize(1000, 760);
  // The two windows sit side by side, from x = 0 to 250 and from 400 to 650. With no overlap, work
  // in the active one cannot uncover the other and cause a paint of its own.
  other->SubWindow()->setGeometry(0, 0, 250, 200);
  active->SubWindow()->setGeometry(400, 0, 250, 200);
  active->ActivateDocument();
  QApplication::processEvents();
  TPaintCounter counter;
  other->Image->viewport()->installEventFilter(&counter);
  // Two steps are recorded, one for the button to undo and one for the menu.
  for (int i = 0; i < 2; ++i) {
    Select(w.form, TRect{1, 1, 10, 10});
    Choose(w, "MenuEditionEffacer");
  }
  // Paints still waiting from the setup and the two clears are delivered first, then the count
  // starts from zero. Without this they would be blamed on the undo.
  QApplication::processEvents();
  counter.Paints = 0;
  w.form.MenuEditionUndoClick(w.form.BtnUndo, false);
  QApplication::processEvents();
  EXPECT_EQ(counter.Paints, 0);
  w.form.MenuEditionUndoClick(w.form.MenuEditionUndo, false);
  QApplication::processEvents();
  // Only more than zero is asked for, since several update requests may be merged into one paint
  // event.
  EXPECT_GT(counter.Paints, 0);
  // Both steps are undone, so the list stands before its first one.
  EXPECT_EQ(w.form.ActiveUndoList()->ItemIndex(), -1);
  // The counter is a local destroyed before the window, so it is taken off the view first.
  other->Image->viewport()->removeEventFilter(&counter);
}

// ---- Pattern and purges ----------------------------------------------------------

TEST(EditMenu, FillPatternRepeatsUntilThePatternIsPurged) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(40, 30, 7)));
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  const TBitmap before = CopyOfBitmap(d.Layers[0].Image);
  // The pattern is the 4 x 3 block at the picture's corner. Pixel (10, 10) of the fill is expected
  // to repeat its pixel (10 % 4, 10 % 3) = (2, 1).
  Select(w.form, TRect{0, 0, 4, 3});
  Choose(w, "MenuEditionMotif");
  EXPECT_FALSE(GlobalPattern().IsEmpty());
  Select(w.form, TRect{10, 10, 30, 25});
  Choose(w, "MenuEditionRemplirMotif");
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 7);  // 10 without drawing on alpha
  // Tiled from the rectangle's origin.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(10, 10), before.GetPixelColor(10 % 4, 10 % 3));
  // Just outside the filled rectangle, so it keeps its old colour.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(9, 9), before.GetPixelColor(9, 9));
  emit w.form.MenuEdition->aboutToShow();
  EXPECT_TRUE(Item(w.form, "MenuEditionRepeter")->isEnabled());
  Choose(w, "MenuPurgerMotif");
  EXPECT_TRUE(GlobalPattern().IsEmpty());
  emit w.form.MenuEdition->aboutToShow();
  // The command to repeat was a pattern fill; with the pattern gone it has nothing to draw, so
  // Repeat is disabled together with the fill itself.
  EXPECT_FALSE(Item(w.form, "MenuEditionRepeter")->isEnabled());
  EXPECT_FALSE(Item(w.form, "MenuEditionRemplirMotif")->isEnabled());
}

// One document is changed and the other is not, so the test shows both that the marks are kept and
// that purging sets none.
TEST(EditMenu, PurgingTheHistoriesEmptiesEveryDocumentsAndKeepsTheModifiedMarks) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(40, 30, 1)));
  ASSERT_NE(w.doc, nullptr);
  TNewImgForm* first = w.doc;
  Select(w.form, TRect{1, 1, 10, 10});
  Choose(w, "MenuEditionEffacer");
  TNewImgForm* second = OpenPicture(w.program, w.form, QImageOfBitmap(RandomBitmap(40, 30, 2)), "b.png");
  ASSERT_NE(second, nullptr);
  // Both states are asserted before the purge; without them the same checks afterwards would prove
  // nothing.
  ASSERT_TRUE(first->IsModified());
  ASSERT_FALSE(second->IsModified());
  // Run while the second document is active, so emptying the first one's list shows that the purge
  // goes beyond the active window.
  Choose(w, "MenuPurgerHistorique");
  EXPECT_EQ(first->UndoList->Count(), 0);
  EXPECT_TRUE(first->IsModified());
  EXPECT_FALSE(second->IsModified());
  emit w.form.MenuEdition->aboutToShow();
  EXPECT_FALSE(w.form.MenuEditionUndo->isEnabled());
}

TEST(EditMenu, PurgingTheClipboardEmptiesIt) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(20, 20, 1)));
  ASSERT_NE(w.doc, nullptr);
  Choose(w, "MenuEditionCopier");
  // Asserted first, since an empty clipboard here would let the purge pass without doing anything.
  ASSERT_FALSE(QGuiApplication::clipboard()->image().isNull());
  Choose(w, "MenuPurgerClipboard");
  EXPECT_TRUE(QGuiApplication::clipboard()->image().isNull());
  // The fake still has the old image until it is told, and the paste item would stay enabled.
  SyncClipboard(w);
  emit w.form.MenuEdition->aboutToShow();
  EXPECT_FALSE(Item(w.form, "MenuEditionCollerSel")->isEnabled());
}

// ---- Popups and buttons ----------------------------------------------------------

TEST(EditMenu, PopupTwinsRunTheEditCommands) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(40, 30, 5)));
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  const TBitmap before = CopyOfBitmap(d.Layers[0].Image);
  Select(w.form, TRect{5, 5, 15, 15});
  // Enabled states in the popup are set as it opens, so the signal comes before they are read.
  emit w.form.PopSel->aboutToShow();
  for (const char* name : {"PopSelCouper", "PopSelCopier", "PopSelEffacer"})
    EXPECT_TRUE(w.form.PopSel->findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
  w.form.PopSel->findChild<QAction*>(QStringLiteral("PopSelCopier"))->trigger();
  EXPECT_TRUE(SamePixels(ClipboardImage(), Crop(before, TRect{5, 5, 15, 15})));
  w.form.PopSel->findChild<QAction*>(QStringLiteral("PopSelCouper"))->trigger();
  // The copy recorded nothing; the single step is the cut.
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 1);
  EXPECT_FALSE(w.form.ActiveSelection()->Visible());
  // The picture's popup: undo, then paste back.
  emit w.form.PopImg->aboutToShow();
  QAction* undo = w.form.PopImg->findChild<QAction*>(QStringLiteral("PopImgUndo"));
  QAction* paste = w.form.PopImg->findChild<QAction*>(QStringLiteral("PopImgColler"));
  ASSERT_TRUE(undo && paste);
  EXPECT_TRUE(undo->isEnabled());
  // The item names the step it would undo, from that step's caption.
  EXPECT_EQ(undo->text().toStdString(), "Défaire Couper");
  undo->trigger();
  EXPECT_TRUE(SamePixels(d.Layers[0].Image, before));
  // The cut filled the clipboard after the fake was last told, so without this the paste item
  // could still be disabled.
  SyncClipboard(w);
  emit w.form.PopImg->aboutToShow();
  ASSERT_TRUE(paste->isEnabled());
  paste->trigger();
  ASSERT_EQ(d.Layers.Count(), 2);
  // The paste returns to (5, 5), the corner of the cut rectangle, even though the cut was undone
  // in between.
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{5, 5}));
  // The copy button copies the current layer.
  SyncClipboard(w);
  // The pasted layer is current and no selection is left, so the button copies the whole 10 x 10
  // layer.
  ASSERT_TRUE(w.form.BtnCopier->isEnabled());
  w.form.BtnCopier->trigger();
  EXPECT_TRUE(SamePixels(ClipboardImage(), d.Layers[1].Image));
}

// ---- Fade -------------------------------------------------------------------------

namespace {

// Each byte of the operation's result moved toward the one from before by
// (100 - Opacity) percent, the division toward zero.
TBitmap Faded(const TBitmap& Before, const TBitmap& Result, int Opacity) {
  TBitmap out = CopyOfBitmap(Result);
  for (int y = 0; y < out.Height(); ++y) {
    const uint8_t* b = Before.ScanLine(y);
    uint8_t* o = out.ScanLine(y);
    // With 200 before, 100 after and opacity 60, this gives 100 + 40 * 100 / 100 = 140. Rounding
    // shows when the difference is negative: 0 before, 255 after and opacity 50 give -12750 / 100
    // = -127, so 128. Only the three bytes of each pixel are visited, not the padding of the row.
    for (int i = 0; i < 3 * out.Width(); ++i) o[i] = uint8_t(o[i] + (100 - Opacity) * (b[i] - o[i]) / 100);
  }
  return out;
}

// The common start of the fade tests: a window whose last step is a blur, with the layer's pixels
// kept from before and after it. These two copies are the ends between which a fade must blend.
struct TBlurred {
  TPictureWindow w{QImageOfBitmap(RandomBitmap(48, 36, 11))};
  TBitmap before, result;
  TBlurred() {
    // ASSERT cannot be used in a constructor, so a picture that failed to open just leaves the
    // bitmaps empty. Each test checks w.doc first for that reason.
    if (!w.doc) return;
    before = CopyOfBitmap(Layer());
    w.form.FilterCommandClick(w.form.BtnFlou);
    result = CopyOfBitmap(Layer());
  }
  TBitmap& Layer() { return Doc(w.doc).Layers[0].Image; }
  // Null means the dialog is not showing, whether the item was disabled or the command refused.
  // The tests call this again for each opening and use the pointer it returns.
  TAttenuerForm* Open() {
    Choose(w, "MenuAttenuer");
    return w.form.AttenuerForm && w.form.AttenuerForm->isVisible() ? w.form.AttenuerForm : nullptr;
  }
  // The slider moved and let go, as the mouse does.
  static void Slide(TAttenuerForm* F, int Value) {
    F->TBN->setValue(Value);
    // setValue() does not send this signal, and the dialog recomputes the picture on the release,
    // so it is sent by hand.
    emit F->TBN->sliderReleased();
  }
};

}  // namespace

TEST(EditFade, TheBlendFollowsTheOpacityBetweenBeforeAndResult) {
  TBlurred b;
  ASSERT_NE(b.w.doc, nullptr);
  // If the blur changed nothing, any opacity would give the same pixels and the checks below would
  // be empty.
  ASSERT_FALSE(SamePixels(b.before, b.result));
  emit b.w.form.MenuEdition->aboutToShow();
  EXPECT_EQ(b.w.form.MenuAttenuer->text().toStdString(), "Atténuer Flou...");
  TAttenuerForm* f = b.Open();
  ASSERT_NE(f, nullptr);
  // A new fade starts at 100, which shows the operation's full result.
  EXPECT_EQ(f->TBN->value(), 100);
  EXPECT_EQ(f->LblN->text().toStdString(), "Opacité : 100%");
  EXPECT_EQ(f->windowTitle().toStdString(), "Atténuer Flou");
  // Going to 0 and then back to 100 shows that the blend is always made from the two kept
  // pictures. Blending from what the layer shows at the moment could not bring the result back.
  for (int opacity : {50, 0, 100, 37}) {
    SCOPED_TRACE(opacity);
    TBlurred::Slide(f, opacity);
    EXPECT_TRUE(SamePixels(b.Layer(), Faded(b.before, b.result, opacity)));
  }
  // Ties the helper to its limit: at opacity 0 it must give the picture from before the operation.
  EXPECT_TRUE(SamePixels(Faded(b.before, b.result, 0), b.before));
  TBlurred::Slide(f, 50);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
  TUndoList& list = *b.w.form.ActiveUndoList();
  // The blur and the fade are separate steps; moving the slider five times added only one.
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Current()->GetParam(upUndoKind), 23);
  EXPECT_EQ(list.Current()->GetParam(upFadePercent), 50);
  EXPECT_EQ(list.Current()->Caption, "Atténuer Flou");
  // Undo takes the fade away: the full result shows.
  b.w.form.Undo();
  EXPECT_TRUE(SamePixels(b.Layer(), b.result));
}

// The title names the operation, so it can be longer than the dialog is
// wide: the dialog widens to show it whole (a window manager cuts a title
// that does not fit), and its slider and buttons follow the new width.
TEST(EditFade, ALongOperationNameWidensTheDialogToShowItsTitle) {
  TBlurred b;
  ASSERT_NE(b.w.doc, nullptr);
  TAttenuerForm* f = b.Open();
  ASSERT_NE(f, nullptr);
  const int designed = f->width();
  EXPECT_EQ(designed, 298);
  for (const char* title : {"Atténuer Contour et remplissage", "Atténuer Contour et remplissage des calques visibles"}) {
    SCOPED_TRACE(title);
    f->setWindowTitle(QString::fromUtf8(title));
    // The title is changed directly, with no reopening, so the dialog must react to the change of
    // title itself.
    EXPECT_GE(f->width(), DialogTitleWidth(f, f->windowTitle()));
    EXPECT_EQ(f->height(), 121);
    // right() is the last pixel inside, one less than x plus width, so this keeps 8 free pixels at
    // the edge. The Cancel button below keeps 13.
    EXPECT_EQ(f->TBN->geometry().right(), f->width() - 9);
    EXPECT_EQ(f->BAnnuler->geometry().right(), f->width() - 14);
    // The buttons move together, so the distance between them does not grow with the dialog.
    EXPECT_EQ(f->BAnnuler->x() - f->BOk->x(), 86);
  }
  EXPECT_GT(f->width(), designed);
}

TEST(EditFade, FadingAgainEditsTheSameStepWithItsStoredOpacity) {
  TBlurred b;
  ASSERT_NE(b.w.doc, nullptr);
  TAttenuerForm* f = b.Open();
  ASSERT_NE(f, nullptr);
  TBlurred::Slide(f, 60);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap at60 = Faded(b.before, b.result, 60);
  EXPECT_TRUE(SamePixels(b.Layer(), at60));
  emit b.w.form.MenuEdition->aboutToShow();
  // The last step is now the fade, yet the caption still names the blur: fading again goes on with
  // the same operation and does not fade the fade.
  EXPECT_EQ(b.w.form.MenuAttenuer->text().toStdString(), "Atténuer Flou...");
  f = b.Open();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->TBN->value(), 60);
  // The dialog is editing the step that exists. Cancel must therefore restore its stored opacity
  // of 60 and keep the step, where a new fade would drop it.
  EXPECT_FALSE(f->NewFade);
  TBlurred::Slide(f, 10);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_TRUE(SamePixels(b.Layer(), at60));
  EXPECT_EQ(b.w.form.ActiveUndoList()->Count(), 2);
  f = b.Open();
  ASSERT_NE(f, nullptr);
  TBlurred::Slide(f, 30);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  // Blended from the original pictures: starting from the pixels at 60 would give a different mix.
  EXPECT_TRUE(SamePixels(b.Layer(), Faded(b.before, b.result, 30)));
  TUndoList& list = *b.w.form.ActiveUndoList();
  // Still the blur and one fade: the new opacity replaces the stored one and no step is added.
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Current()->GetParam(upFadePercent), 30);
}

TEST(EditFade, CancelOnANewFadeDropsItsStepAndOkPreviewsAValueSetWithoutARelease) {
  TBlurred b;
  ASSERT_NE(b.w.doc, nullptr);
  TAttenuerForm* f = b.Open();
  ASSERT_NE(f, nullptr);
  TBlurred::Slide(f, 20);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_TRUE(SamePixels(b.Layer(), b.result));
  // Only the blur is left, so a cancelled new fade leaves no trace in the history.
  EXPECT_EQ(b.w.form.ActiveUndoList()->Count(), 1);
  // A wheel step sets the value with no release: OK shows it before it keeps it.
  f = b.Open();
  ASSERT_NE(f, nullptr);
  // The signal is left out on purpose: the picture still shows opacity 100 when OK is clicked, and
  // OK has to bring it up to 45.
  f->TBN->setValue(45);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(b.w.form.ActiveUndoList()->Current()->GetParam(upFadePercent), 45);
  EXPECT_TRUE(SamePixels(b.Layer(), Faded(b.before, b.result, 45)));
  // OK without moving at all: a fade step at 100 and the result unchanged.
  b.w.form.Undo();
  f = b.Open();
  ASSERT_NE(f, nullptr);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(b.w.form.ActiveUndoList()->Current()->GetParam(upFadePercent), 100);
  EXPECT_TRUE(SamePixels(b.Layer(), b.result));
}

// ---- Assemble -----------------------------------------------------------------------

TEST(EditAssemble, TheLayoutOfEachSide) {
  // Side runs from 0 to 3 for right, below, left and above. ClipAt is where the clipboard's image
  // goes, and Shift how far the old image and its layers move, which is zero unless the new image
  // comes first.
  struct Row {
    int Side, W, H, Anchor;
    TPoint ClipAt, Shift;
  };
  const Row rows[] = {
      {0, 400, 250, 0, {300, 0}, {0, 0}},
      {1, 300, 450, 0, {0, 200}, {0, 0}},
      {2, 400, 250, 2, {0, 0}, {100, 0}},
      {3, 300, 450, 6, {0, 0}, {0, 250}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Side);
    // A 300 x 200 document meets a 100 x 250 image. Side by side, the widths add to 400 and the
    // larger height, 250, is kept; one above the other, the width stays 300 and the heights add to
    // 450.
    const TAssembleLayout l = AssembleLayout(r.Side, 300, 200, 100, 250);
    EXPECT_EQ(l.Width, r.W);
    EXPECT_EQ(l.Height, r.H);
    EXPECT_EQ(l.Anchor, r.Anchor);
    EXPECT_EQ(l.ClipAt, r.ClipAt);
    EXPECT_EQ(l.LayerShift, r.Shift);
  }
}

TEST(EditAssemble, TheAlphaCases) {
  // A document with alpha and a foreign image without a mask: the pasted
  // part is opaque, the rest of the new area transparent.
  TBitmap bg = RandomBitmap(30, 20, 1), alpha = Plain(30, 20, clBlack);
  AssembleImage(bg, &alpha, RandomBitmap(10, 25, 2), TBitmap(), 0, clRed);
  ASSERT_EQ(alpha.Width(), 40);
  ASSERT_EQ(alpha.Height(), 25);
  // (35, 24) is in the pasted strip and opaque. (5, 22) is in the strip added under the old 20
  // rows, so it is transparent, and (5, 5) is old picture.
  EXPECT_EQ(alpha.GetPixelColor(35, 24), clBlack);
  EXPECT_EQ(alpha.GetPixelColor(5, 22), clWhite);
  EXPECT_EQ(alpha.GetPixelColor(5, 5), clBlack);
  // A copy with transparent parts into a document without alpha: they
  // take the background colour.
  TBitmap plain = RandomBitmap(30, 20, 1);
  TBitmap mask = Plain(10, 20, clBlack);
  // The top five rows of the mask become transparent and the rest stays opaque.
  BlendRectWithColor24(mask, clWhite, 100, TRect{0, 0, 10, 5});
  const TBitmap clip = RandomBitmap(10, 20, 3);
  AssembleImage(plain, nullptr, clip, mask, 0, clRed);
  // Column 32 is column 2 of the pasted image. Row 2 falls in the transparent part and turns red,
  // row 12 in the opaque part and keeps its pixel.
  EXPECT_EQ(plain.GetPixelColor(32, 2), clRed);
  EXPECT_EQ(plain.GetPixelColor(32, 12), clip.GetPixelColor(2, 12));
}

// The pixels are compared with the output of ImageMagick's convert if it can be run. Where it is
// absent, only that comparison is skipped and the fixed checks still hold.
TEST(EditAssemble, RightEqualsConvertAppendAndTopMovesTheLayers) {
  TProgramFolder scratch;
  const TBitmap doc = RandomBitmap(300, 200, 4), clip = RandomBitmap(100, 250, 5);
  const std::string a = scratch.path + "a.png", c = scratch.path + "c.png", out = scratch.path + "out.png";
  ASSERT_TRUE(QImageOfBitmap(doc).save(QString::fromStdString(a)));
  ASSERT_TRUE(QImageOfBitmap(clip).save(QString::fromStdString(c)));
  const std::string cmd = "convert '" + a + "' '" + c + "' -background '#204060' -gravity NorthWest +append '" + out + "'";
  const bool haveConvert = std::system(cmd.c_str()) == 0;

  TPictureWindow w(QImageOfBitmap(doc));
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // The same colour as '#204060' in the command above: a TColor has red in its lowest byte, so the
  // digits come in the order blue, green, red.
  w.form.BackgroundToolColor = 0x604020;
  ClipboardData().Put(&clip, nullptr, 0);
  Choose(w, "MenuEditionAssembler");
  TAssemblerForm* f = w.form.AssemblerForm;
  ASSERT_TRUE(f && f->isVisible());
  f->RGPos->SetItemIndex(0);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& bg = d.Layers[0].Image;
  ASSERT_EQ(bg.Width(), 400);
  ASSERT_EQ(bg.Height(), 250);
  // The old image is 200 rows high beside a 250-row one, so rows 200 to 249 under it are new and
  // take the background colour.
  EXPECT_EQ(bg.GetPixelColor(0, 200), TColor(0x604020));
  EXPECT_EQ(bg.GetPixelColor(299, 249), TColor(0x604020));
  EXPECT_EQ(bg.GetPixelColor(300, 249), clip.GetPixelColor(0, 249));
  if (haveConvert) {
    QImage expected(QString::fromStdString(out));
    ASSERT_EQ(expected.size(), QSize(400, 250));
    // The lambda rebuilds the QImage as a 24-bit bitmap, moving red to the low byte and blue to
    // the third, so that both sides can be compared directly.
    EXPECT_TRUE(SamePixels(bg, [&] {
      TBitmap e(400, 250, TPixelFormat::pf24bit);
      for (int y = 0; y < 250; ++y)
        for (int x = 0; x < 400; ++x) {
          const QRgb p = expected.pixel(x, y);
          e.SetPixelColor(x, y, TColor(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16)));
        }
      return e;
    }()));
  }
  w.form.Undo();
  ASSERT_EQ(d.Layers[0].Image.Width(), 300);

  // Above: the old image lies under the clipboard's, the other layers move down.
  AddImageLayer("#1", RandomBitmap(10, 10, 6), nullptr, 20, 30);
  // The added layer had become the current one, so the background is selected again before the
  // dialog opens.
  SelectLayer(0);
  Choose(w, "MenuEditionAssembler");
  f->RGPos->SetItemIndex(3);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  ASSERT_EQ(d.Layers[0].Image.Width(), 300);
  ASSERT_EQ(d.Layers[0].Image.Height(), 450);
  // The old picture's first pixel is now 250 rows down, the height of the image placed above it.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(0, 250), doc.GetPixelColor(0, 0));
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(5, 5), clip.GetPixelColor(5, 5));
  // The layer moves down with the old picture, 30 + 250 = 280, so it still covers the same part of
  // it.
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{20, 280}));
  w.form.Undo();
  EXPECT_EQ(d.Layers[0].Image.Height(), 200);
  // One undo must bring back the size, the pixels and the layer's place together, as the next
  // check completes.
  EXPECT_TRUE(SamePixels(d.Layers[0].Image, doc));
  EXPECT_EQ(d.Layers[1].Offset, (TPoint{20, 30}));
}

TEST(EditAssemble, AnEmptiedClipboardAtOkKeepsTheDialogOpenAndRecordsNothing) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(30, 20, 4)));
  ASSERT_NE(w.doc, nullptr);
  const TBitmap clip = RandomBitmap(10, 10, 5);
  ClipboardData().Put(&clip, nullptr, 0);
  Choose(w, "MenuEditionAssembler");
  TAssemblerForm* f = w.form.AssemblerForm;
  ASSERT_TRUE(f && f->isVisible());
  // Emptied while the dialog is open: the check made when the menu enabled the item no longer
  // holds, so OK has to look again.
  QGuiApplication::clipboard()->clear();
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  // The dialog stays up after the refusal, so the user can copy something and try once more or
  // cancel.
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(LastMessage(w), "Le presse-papiers est vide ou non reconnu !");
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
  EXPECT_EQ(Doc(w.doc).Layers[0].Image.Width(), 30);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_FALSE(f->isVisible());
}

// ---- Contour and fill ------------------------------------------------------------------

namespace {

// Calls the command's handler directly, so the menu's enabled state plays no part. Null means the
// dialog is not showing.
TCRForm* OpenCR(TMainForm& Form) {
  Form.MenuEditionContourRemplClick(Form.EditAction("MenuEditionContourRempl"));
  return Form.CRForm && Form.CRForm->isVisible() ? Form.CRForm : nullptr;
}

}  // namespace

TEST(EditContourFill, CrossHatchAtHalfOpacityPaintsHalfStrengthLinesAndKeepsThePixelsBetween) {
  TPictureWindow w(QImageOfBitmap(Plain(24, 24, clWhite)));
  ASSERT_NE(w.doc, nullptr);
  const TRect area{2, 3, 20, 21};
  Select(w.form, area);
  TCRForm* f = OpenCR(w.form);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->CBLisser->isVisible());  // a rectangle is never smoothed
  // The clicks toggle, so they rely on how a fresh dialog starts: the outline is switched off and
  // the fill on. The expected pixels below have no outline.
  f->CBContour->click();
  f->CBRempl->click();
  ASSERT_TRUE(f->CmbStyle->isEnabled());
  f->CmbStyle->setCurrentIndex(5);
  f->ColorEdit2->SetColor(clRed);
  f->TBOpacite->setValue(50);
  QTest::mouseClick(f->BApercu, Qt::LeftButton);
  // Read after the preview, because what matters is whether OK adds another computation to it.
  const int applications = f->Applications;
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(f->Applications, applications);  // OK after the preview recomputes nothing
  const TBitmap& layer = Doc(w.doc).Layers[0].Image;
  // Pure red at half strength over white: red stays 255, green and blue drop to half of 255,
  // rounded down to 127.
  const TColor half = TColor(0xFF | (127 << 8) | (127 << 16));
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x) {
      // The hatch is counted from the rectangle's corner and not from the picture's, so (2, 3) is
      // its origin.
      const bool line = area.Contains(TPoint{x, y}) && HatchCovers(THatchStyle::Cross, x, y, area.Left, area.Top);
      // ASSERT stops at the first wrong pixel; EXPECT could report all 576.
      ASSERT_EQ(layer.GetPixelColor(x, y), line ? half : clWhite) << x << "," << y;
    }
  TUndoItem* item = w.form.ActiveUndoList()->Current();
  ASSERT_NE(item, nullptr);
  // Kind 10 records the colour alone (7) while nothing is drawn on alpha.
  EXPECT_EQ(item->GetParam(upUndoKind), 7);
  w.form.Undo();
  EXPECT_TRUE(SamePixels(layer, Plain(24, 24, clWhite)));
}

TEST(EditContourFill, TheSliderRecomputesOnReleaseAndCancelPutsThePixelsBack) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(30, 30, 2)));
  ASSERT_NE(w.doc, nullptr);
  const TBitmap before = CopyOfBitmap(Doc(w.doc).Layers[0].Image);
  Select(w.form, TRect{4, 4, 20, 20});
  TCRForm* f = OpenCR(w.form);
  ASSERT_NE(f, nullptr);
  f->CBPreview->click();
  const int first = f->Applications;
  EXPECT_GE(first, 1);
  EXPECT_FALSE(SamePixels(Doc(w.doc).Layers[0].Image, before));
  // Two moves without a release, as in the middle of a drag, must not start a computation.
  f->TBOpacite->setValue(40);
  f->TBOpacite->setValue(30);
  EXPECT_EQ(f->Applications, first);
  emit f->TBOpacite->sliderReleased();
  // The release computes once, for the last value, however many moves came before it.
  EXPECT_EQ(f->Applications, first + 1);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  EXPECT_TRUE(SamePixels(Doc(w.doc).Layers[0].Image, before));
  // The preview changed the layer's pixels, but only OK records a step, so cancelling leaves the
  // history empty.
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
  f->CBPreview->click();  // left as it was
}

TEST(EditContourFill, SmoothingIsOfferedForShapesOtherThanTheRectangle) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(30, 30, 2)));
  ASSERT_NE(w.doc, nullptr);
  // The shape is set before the rectangle, so the selection is already an ellipse when it is shown
  // and when the dialog opens.
  w.form.ActiveSelection()->SetShape(ssEllipse);
  Select(w.form, TRect{4, 4, 24, 24});
  TCRForm* f = OpenCR(w.form);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->CBLisser->isVisible());
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
}

TEST(EditContourFill, AtTwoHundredAndFiftySixColoursBothColoursComeFromTheFirstPixel) {
  TBitmap picture = RandomBitmap(20, 20, 3);
  TPictureWindow w(QImageOfBitmap(picture));
  ASSERT_NE(w.doc, nullptr);
  w.form.SetColorCount(256);
  Select(w.form, TRect{2, 2, 12, 12});
  TCRForm* f = OpenCR(w.form);
  ASSERT_NE(f, nullptr);
  // Pixel (0, 0) lies outside the selection, which starts at (2, 2): the colour comes from the
  // layer's first pixel and not from the selected area.
  const TColor first = Doc(w.doc).Layers[0].Image.GetPixelColor(0, 0);
  EXPECT_EQ(f->ColorEdit1->Color(), first);
  EXPECT_EQ(f->ColorEdit2->Color(), first);
  EXPECT_TRUE(f->ColorEdit1->ReadOnly());
  EXPECT_TRUE(f->ColorEdit2->ReadOnly());
  EXPECT_FALSE(f->CBPreview->isChecked());
  EXPECT_FALSE(f->CBLisser->isVisible());
  // With the fill on, the pattern choices would be expected to open up; at 256 colours they stay
  // disabled.
  f->CBRempl->click();
  EXPECT_FALSE(f->CBMotif->isEnabled());
  EXPECT_FALSE(f->CBMotif2->isEnabled());
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  w.form.SetColorCount(16777216);
}

TEST(EditContourFill, RepeatDrawsTheSameOnTheCurrentSelection) {
  TPictureWindow w(QImageOfBitmap(Plain(40, 30, clWhite)));
  ASSERT_NE(w.doc, nullptr);
  Select(w.form, TRect{2, 2, 10, 10});
  TCRForm* f = OpenCR(w.form);
  ASSERT_NE(f, nullptr);
  f->CBContour->setChecked(false);
  f->CBRempl->setChecked(true);
  // setChecked() sends no clicked signal, so the controls that depend on the two boxes are brought
  // up to date by hand.
  f->UpdateControlStates();
  f->CmbStyle->setCurrentIndex(0);
  f->ColorEdit2->SetColor(clBlue);
  f->TBOpacite->setValue(100);
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  const TBitmap& layer = Doc(w.doc).Layers[0].Image;
  EXPECT_EQ(layer.GetPixelColor(5, 5), clBlue);
  // The repeat must use the settings confirmed with OK but the selection of this moment, so a
  // second rectangle apart from the first is chosen.
  Select(w.form, TRect{20, 12, 30, 20});
  emit w.form.MenuEdition->aboutToShow();
  ASSERT_TRUE(Item(w.form, "MenuEditionRepeter")->isEnabled());
  Item(w.form, "MenuEditionRepeter")->trigger();
  EXPECT_EQ(layer.GetPixelColor(25, 15), clBlue);
  // (15, 15) lies between the two rectangles, so white here means that neither fill went past its
  // own area.
  EXPECT_EQ(layer.GetPixelColor(15, 15), clWhite);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 2);
  w.form.Undo();
  EXPECT_EQ(layer.GetPixelColor(25, 15), clWhite);
  // The first fill survives the undo: the repeat is a step of its own.
  EXPECT_EQ(layer.GetPixelColor(5, 5), clBlue);
}

// ---- The optimised cut-out --------------------------------------------------------------

namespace {

// One colour on pure white, so the outline to find is known exactly: the object fills (20, 10) to
// (39, 29).
TBitmap ObjectOnWhite() {
  TBitmap b = Plain(60, 40, clWhite);
  BlendRectWithColor24(b, 0x204080, 100, TRect{20, 10, 40, 30});
  return b;
}

// A failure inside Choose does not stop the test, so the dialog's visibility is checked again and
// null returned when it did not open.
TDetourForm* OpenDetour(TPictureWindow& W) {
  Choose(W, "MenuEditionDetourage");
  return W.form.DetourForm && W.form.DetourForm->isVisible() ? W.form.DetourForm : nullptr;
}

}  // namespace

TEST(EditCutOut, TheDialogGrowsWithTheRectangleWithinTheMainWindow) {
  TPictureWindow w(QImageOfBitmap(RandomBitmap(900, 700, 1)));
  ASSERT_NE(w.doc, nullptr);
  // A fixed main window size is needed, since the dialog's largest size is derived from it.
  w.form.resize(1000, 760);
  Select(w.form, TRect{0, 0, 50, 40});
  TDetourForm* f = OpenDetour(w);
  ASSERT_NE(f, nullptr);
  // A small rectangle gives the dialog its least size; it does not shrink to fit 50 x 40.
  EXPECT_EQ(f->width(), 617);
  EXPECT_EQ(f->height(), 421);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
  Select(w.form, TRect{0, 0, 900, 700});
  f = OpenDetour(w);
  ASSERT_NE(f, nullptr);
  // The 900 x 700 rectangle would need more room than there is, so the dialog stops at the main
  // window's size less 133: 867 x 627.
  EXPECT_EQ(f->width(), 1000 - 133);
  EXPECT_EQ(f->height(), 760 - 133);
  QTest::mouseClick(f->BAnnuler, Qt::LeftButton);
}

TEST(EditCutOut, ANewImageOfTheRectangleWithTheMaskAsAlphaAndTheSourceUntouched) {
  TPictureWindow w(QImageOfBitmap(ObjectOnWhite()));
  ASSERT_NE(w.doc, nullptr);
  TNewImgForm* source = w.doc;
  const TBitmap before = CopyOfBitmap(Doc(source).Layers[0].Image);
  // The rectangle is 40 x 30 and starts at (10, 5), so the object's corner (20, 10) becomes (10,
  // 5) in the new image.
  Select(w.form, TRect{10, 5, 50, 35});
  TDetourForm* f = OpenDetour(w);
  ASSERT_NE(f, nullptr);
  f->RGEffet->SetItemIndex(0);
  // Index 1 sends the result to a new image; index 0, used in the next test, sends it to the
  // clipboard.
  f->RGResultat->SetItemIndex(1);
  const int detections = f->Detections;
  const size_t documents = DocumentList().size();
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(f->Detections, detections + 1);  // OK without a preview detects once
  ASSERT_EQ(DocumentList().size(), documents + 1);
  TLayeredDocument& made = Doc(ActiveDocumentForm());
  ASSERT_EQ(made.Layers[0].Image.Width(), 40);
  ASSERT_EQ(made.Layers[0].Image.Height(), 30);
  EXPECT_TRUE(SamePixels(made.Layers[0].Image, Crop(before, TRect{10, 5, 50, 35})));
  const TBitmap& alpha = made.Layers[0].Mask;
  ASSERT_EQ(alpha.Width(), 40);
  EXPECT_EQ(alpha.GetPixelColor(0, 0), clWhite);    // background: transparent
  // (15, 10) here is (25, 15) in the source picture, well inside the object.
  EXPECT_EQ(alpha.GetPixelColor(15, 10), clBlack);  // the object: opaque
  EXPECT_TRUE(SamePixels(Doc(source).Layers[0].Image, before));
  EXPECT_EQ(source->UndoList->Count(), 0);
}

TEST(EditCutOut, ThePreviewIsNotRepeatedAtOkAndTheClipboardGetsTheMask) {
  TPictureWindow w(QImageOfBitmap(ObjectOnWhite()));
  ASSERT_NE(w.doc, nullptr);
  Select(w.form, TRect{0, 0, 60, 40});
  TDetourForm* f = OpenDetour(w);
  ASSERT_NE(f, nullptr);
  f->RGEffet->SetItemIndex(0);
  QTest::mouseClick(f->BApercu, Qt::LeftButton);
  // Read after the preview has made its detection, so that one more at OK would show.
  const int detections = f->Detections;
  // The checkerboard shows where the background was found.
  EXPECT_EQ(f->OutputMask.GetPixelColor(0, 0), clWhite);
  f->RGResultat->SetItemIndex(0);  // the result alone needs no new detection
  QTest::mouseClick(f->BOk, Qt::LeftButton);
  EXPECT_EQ(f->Detections, detections);
  TBitmap image, mask;
  // The image arrives whole, background included; only the mask carries the cut-out.
  ASSERT_TRUE(ClipboardData().GetImage(image, mask));
  EXPECT_TRUE(SamePixels(image, ObjectOnWhite()));
  ASSERT_EQ(mask.Width(), 60);
  EXPECT_EQ(mask.GetPixelColor(5, 5), clWhite);
  EXPECT_EQ(mask.GetPixelColor(25, 15), clBlack);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), 0);
}

// ---- A session through the whole menu ----------------------------------------------------

TEST(EditMenuSession, CopyPasteCutStrokeFadeCutOutAssembleAndPurge) {
  TPictureWindow w(QImageOfBitmap(Plain(80, 60, clWhite)));
  ASSERT_NE(w.doc, nullptr);
  ShowWholePicture(w.form, *w.doc);
  TNewImgForm* first = w.doc;
  TLayeredDocument& d = Doc(first);
  AddImageLayer("#1", RandomBitmap(30, 20, 4), nullptr, 10, 10);
  // The reference is kept while other windows open and become active, so the step counts below are
  // always those of the first document.
  TUndoList& history = *first->UndoList;

  // Copy and paste back: a third layer exactly over the copied area.
  Select(w.form, TRect{15, 12, 35, 25});
  Choose(w, "MenuEditionCopier");
  Choose(w, "MenuEditionCollerSel");
  ASSERT_EQ(d.Layers.Count(), 3);
  EXPECT_EQ(d.Layers[2].Offset, (TPoint{15, 12}));
  // The copy was made from the layer at (10, 10), so the document rectangle {15, 12, 35, 25} is
  // {5, 2, 25, 15} in its pixels.
  EXPECT_TRUE(SamePixels(d.Layers[2].Image, Crop(d.Layers[1].Image, TRect{5, 2, 25, 15})));
  // Only the paste counts: the layer added by hand and the copy recorded nothing.
  EXPECT_EQ(history.Count(), 1);

  // Cut from the background: the area takes the background colour.
  SelectLayer(0);
  w.form.BackgroundToolColor = 0x00FF00;
  Select(w.form, TRect{50, 30, 70, 50});
  Choose(w, "MenuEditionCouper");
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(60, 40), TColor(0x00FF00));
  EXPECT_EQ(history.Count(), 2);

  // Paste as an image: a new window with the white cut.
  Choose(w, "MenuEditionCollerImg");
  TNewImgForm* pasted = ActiveDocumentForm();
  // The paste made its own window active, so the first document has to be activated again before
  // the next command or that command would act on the new one.
  ASSERT_NE(pasted, first);
  EXPECT_EQ(Doc(pasted).Layers[0].Image.Width(), 20);
  EXPECT_EQ(Doc(pasted).Layers[0].Image.GetPixelColor(3, 3), clWhite);
  first->ActivateDocument();
  QApplication::processEvents();
  ASSERT_EQ(ActiveDocumentForm(), first);

  // Outline and hatched fill of a selection on the background.
  Select(w.form, TRect{2, 40, 26, 58});
  Choose(w, "MenuEditionContourRempl");
  TCRForm* cr = w.form.CRForm;
  ASSERT_TRUE(cr && cr->isVisible());
  cr->CBContour->setChecked(true);
  cr->CBRempl->setChecked(true);
  // The boxes were set by code and not clicked, so the dependent controls need this call.
  cr->UpdateControlStates();
  cr->ColorEdit1->SetColor(clBlack);
  cr->ColorEdit2->SetColor(clRed);
  cr->CmbStyle->setCurrentIndex(1);
  cr->SELargeur->SetValue(1);
  cr->TBOpacite->setValue(100);
  QTest::mouseClick(cr->BOk, Qt::LeftButton);
  const TBitmap& bg = d.Layers[0].Image;
  EXPECT_EQ(bg.GetPixelColor(2, 40), clBlack);     // the outline
  // Row 43 is 3 rows below the top of the rectangle at 40, so hatch lines are counted from the
  // rectangle.
  EXPECT_EQ(bg.GetPixelColor(10, 43), clRed);      // a hatch line, row 3 of the rectangle
  EXPECT_EQ(bg.GetPixelColor(10, 45), clWhite);    // between the lines
  EXPECT_EQ(history.Count(), 3);

  // Fade it to half: one more step, the red line half way back to white.
  Choose(w, "MenuAttenuer");
  TAttenuerForm* fade = w.form.AttenuerForm;
  ASSERT_TRUE(fade && fade->isVisible());
  fade->TBN->setValue(50);
  emit fade->TBN->sliderReleased();
  QTest::mouseClick(fade->BOk, Qt::LeftButton);
  // The stroke left green and blue at 0 where they had been 255: 0 + 50 * 255 / 100 = 127. Red was
  // 255 both times and stays.
  EXPECT_EQ(bg.GetPixelColor(10, 43), TColor(0xFF | (127 << 8) | (127 << 16)));
  EXPECT_EQ(history.Count(), 4);
  EXPECT_EQ(history.Current()->Caption, "Atténuer Contour et remplissage");

  // The cut-out into a new image: the source and its history untouched.
  Select(w.form, TRect{0, 0, 80, 60});
  // Copied after the fade, because the cut-out has to leave the picture as it is now and not as it
  // was opened.
  const TBitmap beforeCutOut = CopyOfBitmap(bg);
  Choose(w, "MenuEditionDetourage");
  TDetourForm* cut = w.form.DetourForm;
  ASSERT_TRUE(cut && cut->isVisible());
  cut->RGResultat->SetItemIndex(1);
  QTest::mouseClick(cut->BOk, Qt::LeftButton);
  TNewImgForm* cutOut = ActiveDocumentForm();
  ASSERT_NE(cutOut, first);
  // The new image got a mask, which shows that the result went there with its alpha; the clipboard
  // still holds the earlier cut.
  EXPECT_FALSE(Doc(cutOut).Layers[0].Mask.Empty());
  EXPECT_TRUE(SamePixels(bg, beforeCutOut));
  EXPECT_EQ(history.Count(), 4);
  first->ActivateDocument();
  QApplication::processEvents();

  // Assemble the clipboard (the 20 x 20 cut) to the right.
  Choose(w, "MenuEditionAssembler");
  ASSERT_TRUE(w.form.AssemblerForm && w.form.AssemblerForm->isVisible());
  w.form.AssemblerForm->RGPos->SetItemIndex(0);
  QTest::mouseClick(w.form.AssemblerForm->BOk, Qt::LeftButton);
  // 80 + 20 = 100. Column 85 is column 5 of the added piece, which was white when it was cut.
  EXPECT_EQ(d.Layers[0].Image.Width(), 100);
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(85, 5), clWhite);
  // The five steps are the paste, the cut, the stroke, the fade and the assembly. The copy, the
  // paste as an image and the cut-out left this history alone.
  EXPECT_EQ(history.Count(), 5);

  // Purge the histories: empty, still modified.
  Choose(w, "MenuPurgerHistorique");
  EXPECT_EQ(history.Count(), 0);
  // The modified mark does not depend on the steps that were purged, so the document still counts
  // as changed.
  EXPECT_TRUE(first->IsModified());
}
