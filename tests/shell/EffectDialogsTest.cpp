// The pattern, frame, shadow, contour and layer-transparency dialogs on a
// real main window: their size checks, the cut back to the selection and
// its outline, the undo region the outward effects widen, the object's own
// pixels kept, the ramps of the progressive contour and the alpha plane's
// dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <cstring>
#include <stdexcept>

#include "FakeDocumentWindow.h"
#include "ProgramFolder.h"
#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/MyDirection.h"
#include "controls/Spin2.h"
#include "dialogs/filters/FiltreCmp.h"
#include "dialogs/filters/FiltreDiv.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Blurs.h"
#include "pixel/ColorUtils.h"
#include "pixel/Gradients.h"
#include "pixel/LayerMerge.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"

namespace {

using test_bitmaps::Px;
using test_bitmaps::SamePixels;

// A snapshot to compare with after the dialogs have drawn on the layer.
TBitmap Copy(const TBitmap& B) {
  TBitmap c;
  AssignBitmap24(B, c);
  return c;
}
// Compares the three bytes of one pixel. Nothing checks the range, so X and Y must lie inside both
// bitmaps.
bool SamePixel(const TBitmap& A, const TBitmap& B, int X, int Y) {
  return std::memcmp(A.ScanLine(Y) + 3 * X, B.ScanLine(Y) + 3 * X, 3) == 0;
}
// Reads just the first byte of the pixel, which is enough for masks and alpha planes because their
// three bytes are equal. In a selection mask 0 is selected and 255 is not; in an alpha plane 0 is
// opaque and 255 transparent.
int Value(const TBitmap& B, int X, int Y) { return B.ScanLine(Y)[3 * X]; }

// Throws on an unknown name, so a renamed menu item fails the test with that name instead of
// crashing on a null pointer.
QAction* Action(TMainForm& Form, const char* Name) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Name));
  if (!a) throw std::runtime_error(std::string("no action ") + Name);
  return a;
}

// Each test gets a main window with a 64 x 48 document, and opens dialogs through the menu items
// as a user would. The members are destroyed in reverse order, the document before the window,
// which is why TearDown detaches the document first.
class EffectDialogsTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TDocumentWindow doc{64, 48};
  std::vector<std::string> warnings;
  void SetUp() override {
    // Collects the warnings so that a test can count and read them. The lambda holds this fixture,
    // so TearDown must take it out again.
    TFilterNForm::WarningHook = [this](const std::string& T) { warnings.push_back(T); };
    form.SetActiveDocument(doc.Refs());
    emit form.MenuFiltre->aboutToShow();
    for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
  }
  void TearDown() override {
    // The dialogs are reached through global pointers and can outlive a test, for instance after a
    // failed assertion. Those still showing are closed while the document is attached and the
    // hooks are set.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TFilterNForm*>(w); f && f->isVisible()) f->close();
    TFilterNForm::WarningHook = nullptr;
    // The ramp hooks capture local variables of a test by reference; left in place, the next
    // contour would write to variables that are gone.
    TProgCtrForm::RampHook = nullptr;
    form.SetActiveDocument({});
  }
  TLayeredDocument& Document() { return doc.View->Document(); }
  // The item as the menu offers it.
  void Open(const char* Item) {
    // Triggering a disabled action does nothing in Qt, so the menus are refreshed for the current
    // selection and the item is checked first. A failed assertion here leaves this helper but not
    // the calling test, which then goes on without the dialog.
    QAction* a = Action(form, Item);
    emit form.MenuFiltre->aboutToShow();
    for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
    ASSERT_TRUE(a->isEnabled()) << Item;
    a->trigger();
  }
  // Right and Bottom are exclusive: {10, 8, 40, 38} selects columns 10 to 39 and rows 8 to 37. The
  // inversion is cleared as well, so an earlier selection leaves no trace.
  void SelectRect(TRect R) {
    doc.Selection->SetShape(ssRect);
    doc.Selection->SetSelRect(R);
    doc.Selection->SetInverted(false);
    doc.Selection->Show();
  }
  // A lasso: a traced mask becomes a bitmap selection.
  void SelectLasso() {
    // The left edge slants: row 8 starts at column 10 and row 39 at column 25, since (39 - 8) / 2
    // is 15. The right edge stays at column 49, so the bounds are {10, 8, 50, 40} although the
    // shape is no rectangle.
    const TBitmap mask = test_bitmaps::MaskFrom(64, 48, [](int x, int y) {
      return (x >= 10 && x < 50 && y >= 8 && y < 40 && x - 10 >= (y - 8) / 2) ? 0 : 255;
    });
    TRect r;
    SetSelectionFromMask(mask, 0, r);
    doc.Selection->Show();
  }
  // A layer over the background with an alpha ramp (left opaque, right
  // transparent) current.
  void AddAlphaLayer() {
    // The fixed seed gives the same picture in each run. The mask is four times the column, so
    // column 16 holds 64, column 40 holds 160 and the last column 252; tests compare with these
    // numbers.
    TBitmap image = test_bitmaps::RandomBitmap(64, 48, 7u);
    const TBitmap mask = test_bitmaps::MaskFrom(64, 48, [](int x, int) { return x * 4; });
    Document().CurrentLayerIndex = Document().AddBitmapLayer(&image, &mask, "Calque", 255, TPoint{0, 0});
    form.SetActiveDocument(doc.Refs());
  }
  // Looked up anew on each call, so it follows CurrentLayerIndex. The tests use it after
  // AddAlphaLayer has given the current layer a mask.
  TBitmap& Alpha() { return Document().Layers[Document().CurrentLayerIndex].Mask; }
  // Null when there is no current step or when it is of another kind, so callers assert it before
  // reading the region.
  TUndoBmpItem* CurrentItem() { return dynamic_cast<TUndoBmpItem*>(doc.List.Current()); }
};

// ---- Size checks -------------------------------------------------------------------

TEST_F(EffectDialogsTest, SizeChecksRefuseJustTooLargeValuesWithTheDialogOpen) {
  SelectRect(TRect{10, 8, 40, 38});  // 30 x 30
  struct TRow {
    const char* Item;
    // The address of the global pointer, not its value: a dialog may not exist before its item is
    // first opened, so the pointer is read after Open.
    TFilterNForm** Form;
    std::function<void(TFilterNForm*, int)> Set;
    int Accepted, Refused;
  };
  const auto slider = [](TFilterNForm* F, int V) { F->TBN->setValue(V); };
  // The limits belong to the 30 x 30 selection. Cells may reach half the side, 15. Bands on two
  // sides must leave something between them: 2 x 14 = 28 fits, 2 x 15 = 30 does not. The relief
  // needs 3P + 1, so 9 gives 28 and passes while 10 gives 31. A row that changes the selection
  // must change these numbers too.
  const TRow rows[] = {
      {"MenuFiltreMosaique", reinterpret_cast<TFilterNForm**>(&MosaicForm), slider, 15, 16},
      {"MenuFiltrePuzzle", reinterpret_cast<TFilterNForm**>(&PuzzleForm), slider, 15, 16},
      {"MenuFiltreQuadrillage", reinterpret_cast<TFilterNForm**>(&GridForm), slider, 15, 16},
      {"MenuFiltreCroix", reinterpret_cast<TFilterNForm**>(&CrossPointForm), slider, 15, 16},
      {"MenuEncadrementEncadrer", reinterpret_cast<TFilterNForm**>(&FrameForm),
       [](TFilterNForm* F, int V) { static_cast<TFrameForm*>(F)->SpinEdit2->SetValue(V); }, 14, 20},
      {"MenuEncadrementDiapositive", reinterpret_cast<TFilterNForm**>(&SlideForm),
       [](TFilterNForm* F, int V) { static_cast<TSlideForm*>(F)->SpinEdit2->SetValue(V); }, 14, 15},
      {"MenuEncadrementBouton3D", reinterpret_cast<TFilterNForm**>(&Button3DForm),
       [](TFilterNForm* F, int V) {
         auto* b = static_cast<TButton3DForm*>(F);
         b->RadioButton2->setChecked(true);
         b->SpinEdit1->SetValue(V);
       },
       14, 15},
      {"MenuEncadrementBouton3D", reinterpret_cast<TFilterNForm**>(&Button3DForm),
       [](TFilterNForm* F, int V) {
         auto* b = static_cast<TButton3DForm*>(F);
         b->RadioButton3->setChecked(true);
         b->SpinEdit1->SetValue(V);
       },
       7, 8},
      {"MenuEncadrementRelief", reinterpret_cast<TFilterNForm**>(&Frame3DForm), slider, 9, 10},
      {"MenuFiltreProgressif", reinterpret_cast<TFilterNForm**>(&ProgCtrForm),
       [](TFilterNForm* F, int V) { static_cast<TProgCtrForm*>(F)->SpinEdit2->SetValue(V); }, 14, 15},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Item);
    // The refused value comes first: its Cancel must bring the list back to the count read before
    // opening, and the accepted value then adds exactly one step. Accepted effects stay on the
    // layer, which does not matter since just the checks and counts are tested.
    for (const bool refused : {true, false}) {
      warnings.clear();
      const int items = doc.List.Count();
      Open(row.Item);
      TFilterNForm* f = *row.Form;
      ASSERT_TRUE(f && f->isVisible());
      row.Set(f, refused ? row.Refused : row.Accepted);
      f->BOk->click();
      if (refused) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], std::string(GetTrDldGlb2));
        EXPECT_TRUE(f->isVisible()) << "the refusal keeps the dialog open";
        f->BAnnuler->click();
        EXPECT_EQ(doc.List.Count(), items) << "Cancel takes the step back";
      } else {
        EXPECT_TRUE(warnings.empty());
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(doc.List.Count(), items + 1);
      }
    }
  }
}

// ---- Confine and stroke --------------------------------------------------------

TEST_F(EffectDialogsTest, TilesOnAnEllipseKeepTheOutsideAndOutlineItInTheTileColour) {
  // 48 x 36 pixels, about 1357 of the 3072 on the layer, so the counts expected below leave wide
  // room on both sides.
  const TRect r{8, 6, 56, 42};
  doc.SelectEllipse(r);
  const TBitmap before = Copy(doc.Layer());
  Open("MenuFiltreCarreaux");
  TilesForm->TBN->setValue(10);
  TilesForm->ColorEdit1->SetColor(TColor(0x0000FF));  // red
  TilesForm->BOk->click();
  ASSERT_EQ(doc.List.Count(), 1);
  // The hard selection mask (black selected) of the ellipse, with a margin
  // for the outline drawn on its edge.
  const std::unique_ptr<TBitmap> mask = ImageSelectionMask(false, false);
  ASSERT_TRUE(mask);
  int outside = 0, changedInside = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // True when any pixel of the 5 x 5 square around this one is at least partly selected.
      // Pixels in that margin but not selected are left unjudged, since the outline may or may not
      // cover them; those beyond it must be untouched.
      bool nearSelected = false;
      for (int dy = -2; dy <= 2 && !nearSelected; ++dy)
        for (int dx = -2; dx <= 2 && !nearSelected; ++dx) {
          const int xx = x + dx, yy = y + dy;
          nearSelected = xx >= 0 && yy >= 0 && xx < 64 && yy < 48 && Value(*mask, xx, yy) < 255;
        }
      if (!nearSelected) {
        ++outside;
        EXPECT_TRUE(SamePixel(doc.Layer(), before, x, y)) << x << "," << y;
      } else if (Value(*mask, x, y) == 0) {
        // Counted rather than required of each pixel, because an effect may give a pixel the value
        // it already had.
        changedInside += !SamePixel(doc.Layer(), before, x, y);
      }
    }
  EXPECT_GT(outside, 300);
  EXPECT_GT(changedInside, 200);
  // The outline passes through the ellipse's top and bottom middles.
  const TPixel24 top = Px(doc.Layer(), 31, 6), bottom = Px(doc.Layer(), 31, 41);
  EXPECT_EQ(top.R, 255);
  EXPECT_EQ(bottom.R, 255);
  // Leaves room for a little of the old colour under the line, while red itself must be full.
  EXPECT_LT(int(top.G) + top.B, 60);
  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
}

TEST_F(EffectDialogsTest, PuzzleAtOpacityTenIsTheSavedPixelsAtNinetyPercentOverTheFullEffect) {
  const TBitmap before = Copy(doc.Layer());
  Open("MenuFiltrePuzzle");
  PuzzleForm->TBN->setValue(20);
  PuzzleForm->CheckBox4->setChecked(false);
  PuzzleForm->SpinEdit1->SetValue(100);
  PuzzleForm->BOk->click();
  const TBitmap full = Copy(doc.Layer());
  EXPECT_FALSE(SamePixels(full, before));
  form.Undo();
  Open("MenuFiltrePuzzle");
  // Only the opacity is set here. The test counts on the dialog keeping the size of 20 and the
  // unchecked box from its first use; if it went back to defaults, the two pictures could not
  // match.
  PuzzleForm->SpinEdit1->SetValue(10);
  PuzzleForm->BOk->click();
  TBitmap expected = Copy(full);
  // The saved pixels are laid over the full effect at 100 - 10 = 90, not the effect over the saved
  // pixels at 10. SamePixels allows no difference, so the reference has to be merged in the same
  // direction.
  MergeBitmap24(before, TRect{0, 0, 64, 48}, expected, 0, 0, TRect{0, 0, 64, 48}, 90);
  EXPECT_TRUE(SamePixels(doc.Layer(), expected));
  // The relief's map margin holds the light and shade copies.
  for (const auto& [t, m] : {std::pair{1, 1}, {2, 2}, {3, 2}, {4, 4}, {7, 5}}) EXPECT_EQ(TPuzzleForm::ReliefMargin(t), m);
}

TEST_F(EffectDialogsTest, PuzzleWithAHiddenEllipseKeepsItsShapeAndReliefRuns) {
  doc.SelectEllipse(TRect{8, 6, 56, 42});
  // The ellipse keeps its shape while hidden. The effect has to run without a visible selection
  // and must not replace that shape with a rectangle of its own.
  doc.Selection->Hide();
  const TBitmap before = Copy(doc.Layer());
  Open("MenuFiltrePuzzle");
  PuzzleForm->TBN->setValue(20);
  PuzzleForm->CheckBox4->setChecked(true);
  PuzzleForm->SpinEdit1->SetValue(100);
  EXPECT_FALSE(PuzzleForm->ColorEdit3->isEnabled()) << "the relief has no colour";
  PuzzleForm->BOk->click();
  EXPECT_FALSE(SamePixels(doc.Layer(), before));
  EXPECT_EQ(doc.Selection->Shape(), ssEllipse) << "showing the selection again gives the user's shape";
}

TEST_F(EffectDialogsTest, GridWithDrawingOnAlphaMakesItsLinesOpaqueInTheAlphaPlane) {
  AddAlphaLayer();
  ASSERT_TRUE(form.DrawOnAlpha());
  Open("MenuFiltreQuadrillage");
  GridForm->TBN->setValue(16);
  GridForm->CheckBox3->setChecked(false);
  GridForm->BOk->click();
  // The vertical lines lie between cells of 16: column 16 (or next to it).
  int opaque = 0;
  // Before the grid these columns held 56 to 72, so a 0 can come only from a line. Row 5 is well
  // above the first horizontal line near row 16, and column 40 lies midway between the lines near
  // 32 and 48.
  for (int x = 14; x < 19; ++x) opaque += Value(Alpha(), x, 5) == 0;
  EXPECT_GE(opaque, 1);
  EXPECT_EQ(Value(Alpha(), 40, 5), 160) << "between the lines the alpha stays";
  form.Undo();
  EXPECT_EQ(Value(Alpha(), 16, 5), 64);
}

// ---- Frames --------------------------------------------------------------------

TEST(FrameBands, CornersArePaintedOnceSoAtHalfOpacityACornerEqualsASide) {
  TBitmap b = test_bitmaps::Solid(20, 16, TColor(0x404040));
  // At opacity 50 a white band turns 64 into about 159. A corner painted by both its bands would
  // be mixed twice and reach about 207, so comparing it with the two sides reveals any overlap.
  TFrameForm::DrawFrameBands(b, nullptr, TRect{2, 2, 18, 14}, clWhite, 3, 50);
  const TPixel24 corner = Px(b, 2, 2), side = Px(b, 10, 2), left = Px(b, 2, 8), inside = Px(b, 10, 8);
  EXPECT_EQ(corner.R, side.R);
  EXPECT_EQ(corner.R, left.R);
  // Without this, the equalities above would also hold if nothing had been drawn.
  EXPECT_NE(corner.R, 0x40);
  EXPECT_EQ(inside.R, 0x40);
  EXPECT_EQ(Px(b, 1, 1).R, 0x40) << "outside the rectangle nothing";
}

TEST(SlideMount, BlurRadiusAndCornerSizesFollowTheirIndexes) {
  EXPECT_EQ(TSlideForm::BlurRadius(0), 1);
  EXPECT_EQ(TSlideForm::BlurRadius(1), 4);
  EXPECT_EQ(TSlideForm::CornerSize(0), 20);
  EXPECT_EQ(TSlideForm::CornerSize(1), 60);
  // Inside the opening's corner: open with the small rounding, masked with
  // the large one.
  TBitmap small = test_bitmaps::Solid(120, 100, clBlack), large = test_bitmaps::Solid(120, 100, clBlack);
  // The two masks differ only in the last argument, the corner index. With a border of 10, the
  // pixel at 16, 16 lies 6 pixels inside the opening on both axes: the small rounding leaves it
  // open and the large one cuts it off. The centre stays open in both, and column 3 is in the
  // mount.
  TSlideForm::BuildSlideMask(small, TRect{0, 0, 120, 100}, 10, 0, 0);
  TSlideForm::BuildSlideMask(large, TRect{0, 0, 120, 100}, 10, 0, 1);
  EXPECT_GT(Value(small, 16, 16), 200);
  EXPECT_LT(Value(large, 16, 16), 60);
  EXPECT_EQ(Value(small, 60, 50), 255);
  EXPECT_EQ(Value(large, 60, 50), 255);
  EXPECT_EQ(Value(large, 3, 50), 0);
}

TEST(RaisedBorders, AVanishingInsideKeepsTheBevelWhenSmoothed) {
  // W = 3P + 1 passes the check; the inside rectangle is inverted.
  const int p = 4;
  // With P = 4 this is 13 x 13, the smallest square the size check lets through, where no inside
  // is left to put back.
  const TRect rect{0, 0, 3 * p + 1, 3 * p + 1};
  const TBitmap before = test_bitmaps::Solid(13, 13, TColor(0x808080));
  TBitmap layer = Copy(before);
  TFrame3DForm::RenderBorders(layer, before, rect, p, true);
  // Only the raised rings and the blur: nothing copied back over them.
  TBitmap expected = Copy(before);
  // The reference repeats the two drawing steps in their order, rings and then blur. Blurring
  // first would leave the rings hard, and the exact comparison would fail.
  DrawBevelRings(expected, TRect{p, p, 2 * p + 1, 2 * p + 1}, p, 60, false);
  GaussianBlur(&expected, rect, 1);
  EXPECT_TRUE(SamePixels(layer, expected));
}

TEST_F(EffectDialogsTest, TheRippleDialogFirstShowsItsAmplitude) {
  Open("MenuFiltreOnde");
  ASSERT_TRUE(RippleForm);
  // Read before any control is moved, so the label has to be filled when the dialog opens and not
  // just when its slider changes.
  EXPECT_EQ(RippleForm->LblAmplitude->text(), QString::fromUtf8("Amplitude : 20"));
  RippleForm->BOk->click();
  EXPECT_EQ(doc.List.Count(), 1);
}

TEST_F(EffectDialogsTest, TheFrameItemsWaitForAPlainRectangle) {
  doc.SelectEllipse(TRect{8, 6, 56, 42});
  emit form.MenuFiltre->aboutToShow();
  // The enabled state is worked out when the menus are about to show. After a change of selection
  // the signals must be sent again, or the old state would be read; Open does this for itself.
  for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
  EXPECT_FALSE(form.findChild<QMenu*>(QStringLiteral("MenuEncadrement"))->menuAction()->isEnabled());
  SelectRect(TRect{8, 6, 56, 42});
  Open("MenuEncadrementEncadrer");
  FrameForm->SpinEdit2->SetValue(5);
  const TBitmap before = Copy(doc.Layer());
  FrameForm->BOk->click();
  // The band is 5 wide from the corner at 8, 6. That pixel changes, the one at 30, 20 is far
  // inside the band, and 7, 5 is just outside the rectangle.
  EXPECT_FALSE(SamePixel(doc.Layer(), before, 8, 6));
  EXPECT_TRUE(SamePixel(doc.Layer(), before, 30, 20));
  EXPECT_TRUE(SamePixel(doc.Layer(), before, 7, 5));
  EXPECT_TRUE(form.RepeatEnabled());
  doc.SelectEllipse(TRect{8, 6, 56, 42});
  EXPECT_FALSE(form.RepeatEnabled()) << "Edit > Repeat follows the same rule";
}

// ---- Drop shadow -------------------------------------------------------------------

TEST_F(EffectDialogsTest, AShadowWidensTheUndoRegionAndKeepsTheObject) {
  const TRect r{20, 12, 44, 32};
  for (const int style : {0, 1}) {
    SCOPED_TRACE(style);
    doc.SelectEllipse(r);
    const TBitmap before = Copy(doc.Layer());
    Open("MenuFiltreOmbre");
    ASSERT_TRUE(ShadowForm);
    ShadowForm->SpinEdit3->SetValue(-10);
    ShadowForm->SpinEdit4->SetValue(5);
    ShadowForm->SpinEdit2->SetValue(100);
    SetRadioGroupIndexSilently(ShadowForm->RadioGroup5, style);
    // A preview followed by OK must apply the shadow once and as one step: the single Undo below
    // has to bring back the layer as it was before the dialog opened.
    ShadowForm->BApercu->click();
    ShadowForm->BOk->click();
    ASSERT_TRUE(CurrentItem());
    // The second style spreads 6 pixels further on every side. With offsets -10 and 5 the region
    // is {10, 12, 44, 37} for style 0 and {4, 6, 50, 43} for style 1. Both fit in 64 x 48, so no
    // clipping hides a wrong margin.
    const int g = style == 1 ? 6 : 0;
    EXPECT_EQ(CurrentItem()->Region(), (TRect{r.Left - 10 - g, r.Top - g, r.Right + g, r.Bottom + 5 + g}));
    // The shadow lies left of and below the object; the object is itself.
    EXPECT_FALSE(SamePixel(doc.Layer(), before, r.Left - 8, 24));
    // A pixel counts as the object's own when it and its four neighbours are fully selected. The
    // rim is left out, since the shadow may blend there.
    const std::unique_ptr<TBitmap> mask = ImageSelectionMask(false, false);
    for (int y = r.Top; y < r.Bottom; ++y)
      for (int x = r.Left; x < r.Right; ++x)
        if (Value(*mask, x, y) == 0 && Value(*mask, x - 1, y) == 0 && Value(*mask, x + 1, y) == 0 &&
            Value(*mask, x, y - 1) == 0 && Value(*mask, x, y + 1) == 0)
          ASSERT_TRUE(SamePixel(doc.Layer(), before, x, y)) << x << "," << y;
    const TBitmap after = Copy(doc.Layer());
    form.Undo();
    EXPECT_TRUE(SamePixels(doc.Layer(), before)) << "Undo restores the whole shadow";
    form.Redo();
    EXPECT_TRUE(SamePixels(doc.Layer(), after));
    // Edit > Repeat: a step of its own with the same widened region.
    ASSERT_TRUE(form.RepeatEnabled());
    // The repeat draws on a layer that already has the shadow. The first Undo must therefore
    // return to that state, and the second gives the next style an untouched layer.
    const int items = doc.List.Count();
    form.RepeatLastOperation();
    ASSERT_EQ(doc.List.Count(), items + 1);
    EXPECT_EQ(CurrentItem()->Region(), (TRect{r.Left - 10 - g, r.Top - g, r.Right + g, r.Bottom + 5 + g}));
    form.Undo();
    EXPECT_TRUE(SamePixels(doc.Layer(), after));
    form.Undo();
  }
}

TEST_F(EffectDialogsTest, CancellingAShadowRestoresItOutsideTheSelection) {
  doc.SelectEllipse(TRect{20, 12, 44, 32});
  const TBitmap before = Copy(doc.Layer());
  Open("MenuFiltreOmbre");
  ShadowForm->SpinEdit3->SetValue(-10);
  ShadowForm->SpinEdit4->SetValue(5);
  ShadowForm->BApercu->click();
  // The first preview reached left of the object and this one reaches right, to column 52. Cancel
  // has to restore both places, so pixels saved for the last region alone would leave part of the
  // first shadow behind.
  ShadowForm->SpinEdit3->SetValue(8);  // a second preview elsewhere
  ShadowForm->BApercu->click();
  ShadowForm->BAnnuler->click();
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
  EXPECT_EQ(doc.List.Count(), 0);
}

TEST_F(EffectDialogsTest, ShadowAndOutwardContourKeepTheObjectsAlpha) {
  AddAlphaLayer();
  ASSERT_TRUE(form.DrawOnAlpha());
  const TRect r{20, 12, 44, 32};
  for (const char* item : {"MenuFiltreOmbre", "MenuFiltreProgressif"}) {
    SCOPED_TRACE(item);
    doc.SelectEllipse(r);
    const TBitmap colour = Copy(doc.Layer()), alpha = Copy(Alpha());
    Open(item);
    // The pointer may be null, or may belong to a dialog left hidden by an earlier use, so both
    // are checked to learn which effect is open. The contour is switched to the outside, as the
    // shadow falls there by itself.
    if (ProgCtrForm && ProgCtrForm->isVisible()) {
      ProgCtrForm->CheckBox3->setChecked(true);
      ProgCtrForm->SpinEdit2->SetValue(6);
    }
    TFilterNForm* f = ShadowForm && ShadowForm->isVisible() ? static_cast<TFilterNForm*>(ShadowForm)
                                                            : static_cast<TFilterNForm*>(ProgCtrForm);
    f->BOk->click();
    const std::unique_ptr<TBitmap> mask = ImageSelectionMask(false, false);
    int changedOutside = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 1; x < 63; ++x) {
        // The row test comes first so that the rows above and below are read only when they exist;
        // the column loop runs from 1 to 62 for the same reason. Inside the object both the colour
        // and the alpha must be unchanged.
        if (y > 0 && y < 47 && Value(*mask, x, y) == 0 && Value(*mask, x - 1, y) == 0 &&
            Value(*mask, x + 1, y) == 0 && Value(*mask, x, y - 1) == 0 && Value(*mask, x, y + 1) == 0) {
          ASSERT_TRUE(SamePixel(doc.Layer(), colour, x, y)) << x << "," << y;
          ASSERT_TRUE(SamePixel(Alpha(), alpha, x, y)) << x << "," << y;
        } else if (Value(*mask, x, y) == 255) {
          // Only fully unselected pixels count; those on a soft edge belong to neither group.
          changedOutside += !SamePixel(Alpha(), alpha, x, y);
        }
      }
    EXPECT_GT(changedOutside, 20) << "the effect reached the alpha plane outside the object";
    form.Undo();
    EXPECT_TRUE(SamePixels(Alpha(), alpha));
    EXPECT_TRUE(SamePixels(doc.Layer(), colour));
  }
}

// ---- Progressive contour -------------------------------------------------------

TEST_F(EffectDialogsTest, TheInwardRingsOfARectangleGreyStepByStep) {
  SelectRect(TRect{10, 8, 50, 40});
  TBitmap ramp;
  bool drawn = false;
  // Copies the ramp while the hook runs, because the bitmap belongs to the dialog and may not
  // outlast the call. Drawn tells whether the ramp was made ring by ring or in the other way used
  // for traced shapes.
  TProgCtrForm::RampHook = [&](const TBitmap& M, bool Drawn) {
    AssignBitmap24(M, ramp);
    drawn = Drawn;
  };
  Open("MenuFiltreProgressif");
  ProgCtrForm->SpinEdit2->SetValue(5);
  SetRadioGroupIndexSilently(ProgCtrForm->RadioGroup4, 0);
  ProgCtrForm->BOk->click();
  ASSERT_FALSE(ramp.Empty());
  EXPECT_TRUE(drawn);
  // With a width of 5 the rows going inward hold 0, 51, 102, 153, 204 and 255, then stay at 255.
  // So 0 marks the edge, where the contour is strongest, and 255 the part it leaves alone.
  for (int k = 0; k <= 7; ++k) EXPECT_EQ(Value(ramp, 30, 8 + k), std::min(255, k * 255 / 5)) << "ring " << k;
  // The same step counted from the left side: two pixels in gives 102.
  EXPECT_EQ(Value(ramp, 10 + 2, 20), 2 * 255 / 5);
}

TEST_F(EffectDialogsTest, TheContourMethodFollowsTheShape) {
  bool drawn = false;
  int calls = 0;
  TProgCtrForm::RampHook = [&](const TBitmap&, bool Drawn) {
    drawn = Drawn;
    ++calls;
  };
  doc.SelectEllipse(TRect{10, 8, 50, 40});
  Open("MenuFiltreProgressif");
  ProgCtrForm->SpinEdit2->SetValue(4);
  ProgCtrForm->BOk->click();
  // One OK makes one ramp; opening the dialog and setting the width must not make another.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(drawn);
  SelectLasso();
  ASSERT_EQ(doc.Selection->Shape(), ssBitmap);
  // Taken after the first contour, which is not undone, so the comparison below shows what the
  // second one alone did.
  const TBitmap before = Copy(doc.Layer());
  Open("MenuFiltreProgressif");
  ProgCtrForm->BOk->click();
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(drawn);
  // The ramp's scratch never touched the layer outside the selection.
  const std::unique_ptr<TBitmap> mask = ImageSelectionMask(false, true);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (Value(*mask, x, y) == 255) ASSERT_TRUE(SamePixel(doc.Layer(), before, x, y)) << x << "," << y;
}

TEST_F(EffectDialogsTest, AnOutwardContourOnALassoWidensTheUndoRegionAndKeepsTheObject) {
  SelectLasso();
  const TRect r = doc.Selection->SelRect();
  // The region expected below is built from these bounds, so a change to the lasso is caught here
  // first.
  ASSERT_EQ(r, (TRect{10, 8, 50, 40}));
  const TBitmap before = Copy(doc.Layer());
  Open("MenuFiltreProgressif");
  ProgCtrForm->CheckBox3->setChecked(true);
  ProgCtrForm->SpinEdit2->SetValue(4);
  SetRadioGroupIndexSilently(ProgCtrForm->RadioGroup4, 0);
  ProgCtrForm->BOk->click();
  ASSERT_TRUE(CurrentItem());
  // A width of 4 widens the region by 6 on every side, to {4, 2, 56, 46}. If it were narrower than
  // what is drawn, Undo would leave a rim of the contour on the layer.
  EXPECT_EQ(CurrentItem()->Region(), (TRect{r.Left - 6, r.Top - 6, r.Right + 6, r.Bottom + 6}));
  const std::unique_ptr<TBitmap> mask = ImageSelectionMask(false, false);
  int ring = 0;
  for (int y = 1; y < 47; ++y)
    for (int x = 1; x < 63; ++x) {
      if (Value(*mask, x, y) == 0 && Value(*mask, x - 1, y) == 0 && Value(*mask, x + 1, y) == 0 &&
          Value(*mask, x, y - 1) == 0 && Value(*mask, x, y + 1) == 0)
        ASSERT_TRUE(SamePixel(doc.Layer(), before, x, y)) << x << "," << y;
      // Counts unselected pixels that changed, which shows that the contour really was drawn
      // outward.
      ring += Value(*mask, x, y) == 255 && !SamePixel(doc.Layer(), before, x, y);
    }
  EXPECT_GT(ring, 100) << "the contour lies around the object";
  EXPECT_TRUE(SamePixel(doc.Layer(), before, 60, 2)) << "beyond the contour's width";
  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
}

TEST_F(EffectDialogsTest, TracedContoursAtTheLayersEdgeStayInside) {
  // A traced shape touching three edges: the grown areas reach outside.
  const TBitmap traced = test_bitmaps::MaskFrom(64, 48, [](int x, int y) { return x < 24 + y / 4 ? 0 : 255; });
  for (const bool outside : {false, true}) {
    SCOPED_TRACE(outside);
    TRect r;
    SetSelectionFromMask(traced, 0, r);
    doc.Selection->Show();
    ASSERT_EQ(doc.Selection->Shape(), ssBitmap);
    const TBitmap before = Copy(doc.Layer());
    Open("MenuFiltreProgressif");
    ProgCtrForm->CheckBox3->setChecked(outside);
    ProgCtrForm->SpinEdit2->SetValue(6);
    ProgCtrForm->BOk->click();
    ASSERT_EQ(doc.List.Count(), 1);
    EXPECT_FALSE(SamePixels(doc.Layer(), before));
    // In row 20 the shape ends at column 28, far more than the contour's 6 pixels from column 63.
    EXPECT_TRUE(SamePixel(doc.Layer(), before, 63, 20)) << "far from the shape";
    form.Undo();
    EXPECT_TRUE(SamePixels(doc.Layer(), before));
    // Emptied so that the count of exactly 1 holds again in the second pass.
    doc.List.Clear();
  }
}

TEST_F(EffectDialogsTest, WithoutASelectionTheOutsideBoxIsOffAndTheLayerIsFollowed) {
  SelectRect(TRect{10, 8, 50, 40});
  Open("MenuFiltreProgressif");
  EXPECT_TRUE(ProgCtrForm->CheckBox3->isEnabled());
  // Leaves the box checked on purpose, though the dialog is cancelled: the next opening, without a
  // visible selection, has to clear it as well as disable it.
  ProgCtrForm->CheckBox3->setChecked(true);
  ProgCtrForm->BAnnuler->click();
  doc.SelectEllipse(TRect{10, 8, 50, 40});
  doc.Selection->Hide();
  const TBitmap before = Copy(doc.Layer());
  Open("MenuFiltreProgressif");
  EXPECT_FALSE(ProgCtrForm->CheckBox3->isEnabled());
  EXPECT_FALSE(ProgCtrForm->CheckBox3->isChecked());
  ProgCtrForm->SpinEdit2->SetValue(3);
  SetRadioGroupIndexSilently(ProgCtrForm->RadioGroup4, 0);
  ProgCtrForm->BOk->click();
  // The rectangle of the layer: its corner takes the full colour (black).
  EXPECT_EQ(Px(doc.Layer(), 0, 0).R, 0);
  EXPECT_EQ(Px(doc.Layer(), 63, 47).G, 0);
  // The centre is far from all four edges of the layer, so a contour of width 3 must leave it
  // alone.
  EXPECT_TRUE(SamePixel(doc.Layer(), before, 32, 24));
  EXPECT_EQ(doc.Selection->Shape(), ssEllipse) << "the hidden selection keeps its shape";
}

// ---- 3D contour ----------------------------------------------------------------

TEST_F(EffectDialogsTest, The3DContourPutsTheLightOnTheChosenCornersSide) {
  TBitmap grey = test_bitmaps::Solid(64, 48, TColor(0x808080));
  // Written straight to the layer without an undo step, so each Undo in the loop returns to this
  // even grey. Light and shade can then be told from the starting value 0x80.
  CopyBitmap24Whole(grey, doc.Layer());
  SelectRect(TRect{10, 8, 50, 40});
  struct TCase {
    int Position;
    TPoint Light, Shade;
  };
  // Column 12 is 2 pixels in from the left edge and column 47 is 2 in from the last selected
  // column, 49. Positions 0 and 1 light the left side, 2 and 3 the right. Row 24 is the middle,
  // away from the top and bottom edges that would tell the paired positions apart.
  const TCase cases[] = {{0, {12, 24}, {47, 24}}, {1, {12, 24}, {47, 24}}, {2, {47, 24}, {12, 24}},
                         {3, {47, 24}, {12, 24}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Position);
    Open("MenuFiltreCtr3D");
    ASSERT_TRUE(Border3DForm);
    SetRadioGroupIndexSilently(Border3DForm->RadioGroup7, c.Position);
    Border3DForm->SpinEdit6->SetValue(100);
    Border3DForm->BOk->click();
    EXPECT_GT(Px(doc.Layer(), c.Light.X, c.Light.Y).R, 0xA0);
    EXPECT_LT(Px(doc.Layer(), c.Shade.X, c.Shade.Y).R, 0x60);
    EXPECT_NEAR(Px(doc.Layer(), 30, 24).R, 0x80, 3) << "the middle barely changes";
    form.Undo();
  }
  // Both colours unchecked: nothing changes, yet the step counts.
  const TBitmap before = Copy(doc.Layer());
  Open("MenuFiltreCtr3D");
  Border3DForm->CheckBox1->setChecked(false);
  Border3DForm->CheckBox3->setChecked(false);
  EXPECT_FALSE(Border3DForm->ColorEdit2->isEnabled());
  Border3DForm->BOk->click();
  EXPECT_FALSE(Border3DForm->isVisible());
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
  EXPECT_TRUE(form.RepeatEnabled());
}

TEST_F(EffectDialogsTest, The3DContourWithoutASelectionSelectsThePictureFirst) {
  ASSERT_FALSE(doc.Selection->Visible());
  Open("MenuFiltreCtr3D");
  EXPECT_TRUE(doc.Selection->Visible());
  // The selection is made on opening, before OK, and spans the whole 64 x 48 picture.
  EXPECT_EQ(doc.Selection->SelRect(), (TRect{0, 0, 64, 48}));
  Border3DForm->BAnnuler->click();
}

// ---- Layer transparency --------------------------------------------------------

TEST_F(EffectDialogsTest, OpacityScalesOrResetsTheAlphaPlane) {
  AddAlphaLayer();
  const TBitmap alpha = Copy(Alpha());
  form.OpenAlphaOpacityDialog();
  ASSERT_TRUE(AlphaOpacity && AlphaOpacity->isVisible());
  ASSERT_EQ(AlphaOpacity->TBN->value(), 100);
  AlphaOpacity->BOk->click();
  EXPECT_TRUE(SamePixels(Alpha(), alpha)) << "100 without reset changes nothing";
  form.OpenAlphaOpacityDialog();
  AlphaOpacity->TBN->setValue(30);
  AlphaOpacity->CheckBox1->setChecked(true);
  AlphaOpacity->BOk->click();
  // With the reset, the old ramp no longer counts and every pixel gets the same value: 70 % of 255
  // is 178.5, which rounds to 179. The uneven steps sample many columns without reading the whole
  // plane.
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 5) ASSERT_EQ(Value(Alpha(), x, y), 179) << x << "," << y;
  EXPECT_TRUE(form.RepeatEnabled());
  EXPECT_TRUE(SamePixels(doc.Layer(), Document().Layers[Document().CurrentLayerIndex].Image));
  form.Undo();
  EXPECT_TRUE(SamePixels(Alpha(), alpha));
  // Scaling: 60 moves every value 40 % toward transparent.
  form.OpenAlphaOpacityDialog();
  AlphaOpacity->TBN->setValue(60);
  AlphaOpacity->BApercu->click();
  // The first column was fully opaque, so it shows the whole shift: 40 * 255 / 100 = 102. Just the
  // preview is applied here, and Cancel must take it back.
  EXPECT_EQ(Value(Alpha(), 0, 0), 0 + 40 * 255 / 100);
  AlphaOpacity->BAnnuler->click();
  EXPECT_TRUE(SamePixels(Alpha(), alpha)) << "Cancel restores the alpha plane";
  EXPECT_EQ(doc.List.Count(), 1);
}

TEST_F(EffectDialogsTest, TheGradientOnlyAddsTransparencyTowardTheChosenSide) {
  AddAlphaLayer();
  // Opaque everywhere but a transparent stripe at the left.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) std::memset(Alpha().ScanLine(y) + 3 * x, x < 4 ? 255 : 0, 3);
  const TBitmap alpha = Copy(Alpha());
  // The level is multiplied by 5 to give a percentage: 20 ends in full white and 10 in a middle
  // grey of about 127. That is why the right edge is expected to reach 248 and 120, a little below
  // those ends.
  for (const int level : {20, 10}) {
    SCOPED_TRACE(level);
    form.MenuCalqueDegrade1Click();
    ASSERT_TRUE(AlphaGradientForm && AlphaGradientForm->isVisible());
    AlphaGradientForm->DirectionEdit1->SetDirection(2);  // right
    AlphaGradientForm->TBN->setValue(level);
    AlphaGradientForm->BOk->click();
    // The reference: the linear gradient from the grey at the right to black
    // at the left, merged keeping the larger value.
    TBitmap expected = test_bitmaps::Solid(64, 48, clBlack);
    // Drawn with the same gradient function the reference relies on, with kind 4 for direction 2.
    // The layer is opaque right of the stripe, so there the result is this gradient itself.
    DrawGradient(expected, BlendColor(clBlack, clWhite, 5 * level), 100, clBlack, 100, 4, TRect{0, 0, 64, 48});
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        // Taking the larger value means a pixel can become more transparent but not more opaque.
        // In column 1 the 255 beats the dark end of the gradient, while in the opaque part 0 gives
        // way to it.
        const int want = std::max(Value(expected, x, y), Value(alpha, x, y));
        ASSERT_EQ(Value(Alpha(), x, y), want) << x << "," << y;
      }
    EXPECT_GE(Value(Alpha(), 63, 10), level == 20 ? 248 : 120);
    EXPECT_EQ(Value(Alpha(), 1, 10), 255) << "already transparent stays";
    form.Undo();
  }
  // The kinds do not follow the order of the directions: 0 gives 3, 6 gives 2 and 7 gives 6.
  // Renumbering either side would change the gradient drawn without any error.
  EXPECT_EQ(TAlphaGradientForm::GradientKind(0), 3);
  EXPECT_EQ(TAlphaGradientForm::GradientKind(6), 2);
  EXPECT_EQ(TAlphaGradientForm::GradientKind(7), 6);
}

TEST_F(EffectDialogsTest, TheTransparencyColourMakesExactlyThatColourTransparentAndIsNotRepeatable) {
  AddAlphaLayer();
  TBitmap& image = doc.Layer();
  // Plants one exact colour at two places, 7, 5 and 50, 30, where the alpha is 28 and 200. Both
  // are below 255, so turning transparent is a visible change.
  std::memset(image.ScanLine(5) + 3 * 7, 0x12, 3);
  std::memset(image.ScanLine(30) + 3 * 50, 0x12, 3);
  const TBitmap alpha = Copy(Alpha());
  const int opaqueBefore = Value(alpha, 7, 5);
  EXPECT_LT(opaqueBefore, 255);
  form.OpenAlphaColorDialog();
  ASSERT_TRUE(AlphaColorForm && AlphaColorForm->isVisible());
  AlphaColorForm->ColorEdit1->SetColor(TColor(0x121212));
  // With both sliders at 0, colours merely close to the chosen one must stay as they are.
  AlphaColorForm->TBN->setValue(0);
  AlphaColorForm->TrackBar2->setValue(0);
  AlphaColorForm->BOk->click();
  int changed = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) changed += Value(Alpha(), x, y) != Value(alpha, x, y);
  EXPECT_EQ(Value(Alpha(), 7, 5), 255);
  EXPECT_EQ(Value(Alpha(), 50, 30), 255);
  // The two planted pixels are all that may change; a third would mean that another colour was
  // matched too.
  EXPECT_LE(changed, 2);
  EXPECT_FALSE(form.RepeatEnabled());
}

TEST_F(EffectDialogsTest, AlphaCommandsRefuseAnAreaOffTheLayerAndRepeatNeedsAlpha) {
  AddAlphaLayer();
  const TBitmap alpha = Copy(Alpha());
  form.MenuCalqueBordProgressifClick();
  ASSERT_TRUE(AlphaProgContour && AlphaProgContour->isVisible());
  EXPECT_EQ(AlphaProgContour->windowTitle(), QStringLiteral("Contour progressif"));
  AlphaProgContour->BOk->click();
  EXPECT_EQ(doc.List.Count(), 1);
  // The step's caption differs from the window's title checked above, so neither can be derived
  // from the other.
  EXPECT_EQ(doc.List.Current()->Caption, "Effet de bord");
  EXPECT_FALSE(SamePixels(Alpha(), alpha)) << "the edge was feathered";
  EXPECT_TRUE(form.RepeatEnabled());
  // The background has no alpha: Edit > Repeat waits.
  Document().CurrentLayerIndex = 0;
  EXPECT_FALSE(form.RepeatEnabled());
  Document().CurrentLayerIndex = 1;
  // A selection off the layer: nothing to process.
  Document().Layers[1].Offset = TPoint{0, 0};
  // Starts beyond column 63 and row 47, so it shares no pixel with the layer. Both commands must
  // then return without opening a dialog or adding a step.
  SelectRect(TRect{70, 60, 90, 80});
  const int items = doc.List.Count();
  form.OpenAlphaOpacityDialog();
  form.MenuCalqueDegrade1Click();
  EXPECT_EQ(doc.List.Count(), items);
  // Accepts a null pointer as well as a hidden dialog, since the dialog may not have been made
  // yet.
  EXPECT_FALSE(AlphaOpacity && AlphaOpacity->isVisible());
}

}  // namespace
