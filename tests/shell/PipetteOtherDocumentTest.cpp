// A colour-picking dialog opened on one document while another is open: a
// click on the other document's picture picks the colour there, the dialog
// goes on working on its own document, and Annuler leaves both documents
// and both histories as they were. Every kind of dialog with a pipette, on
// a real main window offscreen, the click sent as the window system sends
// it (the clicked window takes the focus).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "MainWindowDriving.h"
#include "controls/DlgMain.h"
#include "controls/MySlider.h"
#include "dialogs/adjust/Histog.h"
#include "dialogs/base/FiltreN.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/TestBitmaps.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;


// The top menu an item is reached from.
QMenu* TopMenuOf(TMainForm& Form, const char* Item) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Item));
  QMenu* top = nullptr;
  for (QObject* p = a ? a->parent() : nullptr; p; p = p->parent())
    if (auto* m = qobject_cast<QMenu*>(p)) top = m;
  return top;
}

struct TDocumentShot {
  TBitmap Image;
  int Steps;
};
TDocumentShot Shot(TNewImgForm& D) { return {CopyOfBitmap(D.Image->Document().Layers[0].Image), D.UndoList->Count()}; }
void ExpectAsShot(TNewImgForm& D, const TDocumentShot& S, const char* Name) {
  EXPECT_TRUE(SamePixels(D.Image->Document().Layers[0].Image, S.Image)) << Name << "'s picture";
  EXPECT_EQ(D.UndoList->Count(), S.Steps) << Name << "'s history";
}

TEST(PipetteOnAnotherDocument, PicksThereWorksOnItsOwnDocumentAndAnnulerLeavesBothAsTheyWere) {
  const char* const dialogs[] = {
      "MenuReglageHistog",     "MenuReglageRemplacer", "MenuReglageRemplacer2", "MenuFiltreDegrade",
      "MenuFiltreCarreaux",    "MenuImageZone",        "MenuImageRotLibre",     "MenuImageEncadrerExt",
      "MenuImageOmbrageExt",   "MenuImageCouleurTrans", "MenuCalqueFond1",
  };
  for (const char* item : dialogs) {
    SCOPED_TRACE(item);
    TProgramFolder program;
    TMainForm form{{QStringLiteral("-noplugins")}};
    // A, then B: B is active; both windows side by side, A's picture in view.
    TNewImgForm* a = OpenPicture(program, form, QImageOfBitmap(RandomBitmap(120, 90, 61)), "a.png");
    ASSERT_NE(a, nullptr);
    TNewImgForm* b = OpenPicture(program, form, QImageOfBitmap(RandomBitmap(120, 90, 62)), "b.png");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(ShowWithPalette(form));
    form.resize(1000, 760);
    a->SubWindow()->setGeometry(0, 0, 300, 260);
    b->SubWindow()->setGeometry(320, 0, 300, 260);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    b->BringToFront();
    QApplication::processEvents();
    ASSERT_EQ(ActiveDocumentForm(), b);
    const TDocumentShot shotA = Shot(*a), shotB = Shot(*b);

    QMenu* menu = TopMenuOf(form, item);
    ASSERT_NE(menu, nullptr);
    ChooseMenuItem(form, menu, item);
    QApplication::processEvents();
    auto* dialog = dynamic_cast<TPipetteForm*>(form.PipetteDialog());
    ASSERT_NE(dialog, nullptr) << "no colour-picking dialog";
    ASSERT_TRUE(dialog->isVisible());

    // A dark pixel of A: the histogram's black point can go there (it
    // stays below the midtone).
    TPoint at{30, 20};
    const auto level = [](TColor c) { return std::max({c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}); };
    for (int i = 0; i < 90 * 60 && level(a->Image->Document().GetPixelAt(at.X, at.Y, true)) >= 100; ++i)
      at = {10 + i % 90, 10 + i / 90};
    const TColor picked = a->Image->Document().GetPixelAt(at.X, at.Y, true);
    ASSERT_LT(level(picked), 100);
    ASSERT_TRUE(a->Image->PointOnVisibleImage({OnView(*a, at).x(), OnView(*a, at).y()}));
    // The click as the window system gives it: the main window comes to the
    // front (the dialog had the focus), then the press reaches A's view.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    ClickOnView(*a, at);
    QApplication::processEvents();
    SettlePreviews();
    EXPECT_EQ(ActiveDocumentForm(), b) << "the dialog's document stays the active one";
    ExpectAsShot(*a, shotA, "A");
    if (auto* histogram = dynamic_cast<THistogForm*>(dialog)) {
      // The black point is the brightest channel of A's pixel there.
      EXPECT_EQ(histogram->SliderIn->GetThumbValue(0), int(level(picked)));
    }

    ASSERT_TRUE(dialog->CancelButton);
    dialog->CancelButton->click();
    QApplication::processEvents();
    SettlePreviews();
    EXPECT_FALSE(dialog->isVisible());
    ExpectAsShot(*a, shotA, "A");
    ExpectAsShot(*b, shotB, "B");
    EXPECT_EQ(form.PipetteDialog(), nullptr);
    CloseDocuments();
  }
}

}  // namespace
