// The hue variation dialog on a real main window: both methods against an
// independent numpy reference of their integer arithmetic, OK as one
// history step that Edit > Repeat runs again, Cancel leaving everything as
// it was, the thumbnail honouring the selection and the transparency, and
// the hue strip's ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "FakeDocumentWindow.h"
#include "ProgramFolder.h"
#include "dialogs/adjust/Variante.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/ColorUtils.h"
#include "pixel/PixelFilters.h"
#include "pixel/TestBitmaps.h"
#include "shell/MainForm.h"
#include "MainWindowDriving.h"

namespace {

using test_bitmaps::Px;
using test_bitmaps::SamePixels;

// The lookup goes by object name through the form's whole tree of children. It throws on an
// unknown name instead of returning null, so callers can use the result in the same expression,
// and gtest reports the exception as a failure of the running test.
QAction* Action(TMainForm& Form, const char* Name) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Name));
  if (!a) throw std::runtime_error(std::string("no action ") + Name);
  return a;
}

// The exit status is 0 only if the interpreter starts and the import succeeds. The interpreter
// path is the one Reference runs, so a yes here holds for that call too.
bool HaveNumpy() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

// The two methods written again from their description, on rows of blue,
// green, red bytes within the rectangle x0..x1, y0..y1: the grey
// Trunc(0.11 B + 0.59 G + 0.30 R) in extended precision; v + 12 (c - v)
// div 100 toward the hue's colour; v + (v - 128) 17 div 100; v + 33 (v - g)
// div 100 with g the pixel's grey; every division truncating toward zero
// and every step clamped. The second method: the integer HSV conversions,
// each pixel taking the hue of the colour.
constexpr const char* kScript = R"(import sys
import numpy as np
src, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
method, hue = int(sys.argv[5]), int(sys.argv[6])
x0, y0, x1, y1 = (int(v) for v in sys.argv[7:11])
img = np.fromfile(src, dtype=np.uint8).reshape(h, w, 3).astype(np.int64)
L = np.longdouble
def tdiv(a, b):
    return np.where(a >= 0, a // b, -((-a) // b))
def hsv_to_rgb(H, S, V):
    H, S, V = (np.asarray(a, dtype=np.int64) for a in (H, S, V))
    f = H % 60
    sv = S * V
    p = V - sv // 255
    q = V - sv * f // 15300
    t = V - sv * (60 - f) // 15300
    sec = H // 60
    table = {0: (V, t, p), 1: (q, V, p), 2: (p, V, t), 3: (p, q, V), 4: (t, p, V), 5: (V, p, q)}
    r, g, b = (np.zeros_like(V) for _ in range(3))
    for k, (a, c, d) in table.items():
        m = sec == k
        r, g, b = np.where(m, a, r), np.where(m, c, g), np.where(m, d, b)
    grey = (S == 0) | (V == 0)
    return np.where(grey, V, r), np.where(grey, V, g), np.where(grey, V, b)
def rgb_to_hsv(R, G, B):
    V = np.maximum(np.maximum(R, G), B)
    d = V - np.minimum(np.minimum(R, G), B)
    S = np.where(V == 0, 0, d * 255 // np.maximum(V, 1))
    dd = np.maximum(d, 1)
    H = np.where(R == V, tdiv((G - B) * 60, dd),
                 np.where(G == V, tdiv((B - R) * 60, dd) + 120, tdiv((R - G) * 60, dd) + 240))
    H = np.where(S == 0, 0, H)
    H = np.where(H < 0, H + 360, H)
    return H, S, V
cr, cg, cb = (int(v) for v in hsv_to_rgb(hue, 255, 255))
part = img[y0:y1, x0:x1]
b, g, r = part[..., 0], part[..., 1], part[..., 2]
def grey_of(b, g, r):
    return np.trunc(L('0.11') * b.astype(L) + L('0.59') * g.astype(L) + L('0.30') * r.astype(L)).astype(np.int64)
if method == 1:
    v = grey_of(b, g, r)
    chans = [v.copy(), v.copy(), v.copy()]
    for i, c in enumerate((cb, cg, cr)):
        chans[i] = np.clip(chans[i] + tdiv(12 * (c - chans[i]), 100), 0, 255)
    for i in range(3):
        chans[i] = np.clip(chans[i] + tdiv((chans[i] - 128) * 17, 100), 0, 255)
    gr = grey_of(*chans)
    for i in range(3):
        chans[i] = np.clip(chans[i] + tdiv(33 * (chans[i] - gr), 100), 0, 255)
    nb, ng, nr = chans
else:
    H0, _, _ = rgb_to_hsv(np.int64(cr), np.int64(cg), np.int64(cb))
    _, S, V = rgb_to_hsv(r, g, b)
    nr, ng, nb = hsv_to_rgb(np.full_like(S, int(H0)), S, V)
res = img.copy()
res[y0:y1, x0:x1, 0], res[y0:y1, x0:x1, 1], res[y0:y1, x0:x1, 2] = nb, ng, nr
res.astype(np.uint8).tofile(out)
)";

// The reference's answer for Picture, or an empty bitmap without numpy.
TBitmap Reference(const TBitmap& Picture, int Method, int Hue, TRect R) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time apart. Within one process the
  // folder name is the same for each call, which works because the calls follow one another and
  // the folder is removed at the end of each.
  const fs::path dir = fs::temp_directory_path() / ("brw_huevar_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The script reshapes the file to h rows of w pixels of 3 bytes, so the data must have no header
  // and no row padding: a 40 x 30 picture is exactly 3600 bytes. The size travels on the command
  // line instead.
  WriteRawPixels(dir / "in.raw", Picture);
  // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
  // and closed before the command below reads it.
  std::ofstream(dir / "ref.py") << kScript;
  // The order of the arguments is the order of sys.argv in the script: source, width, height,
  // output, method, hue, then the rectangle. Right and Bottom are exclusive, since they become the
  // ends of numpy slices: 5..25 covers 20 columns.
  const std::string cmd = "/usr/bin/python3 '" + (dir / "ref.py").string() + "' '" + (dir / "in.raw").string() + "' " +
                          std::to_string(Picture.Width()) + " " + std::to_string(Picture.Height()) + " '" +
                          (dir / "out.raw").string() + "' " + std::to_string(Method) + " " + std::to_string(Hue) +
                          " " + std::to_string(R.Left) + " " + std::to_string(R.Top) + " " + std::to_string(R.Right) +
                          " " + std::to_string(R.Bottom);
  TBitmap out;
  // A command that fails and an output that can't be read end the same way, with an empty bitmap.
  // Clear drops whatever a partial read may have put there, so a caller can tell failure by
  // Empty().
  if (std::system(cmd.c_str()) != 0 || !ReadRawPixels(dir / "out.raw", Picture.Width(), Picture.Height(), out)) out.Clear();
  std::error_code ec;
  // The overload with an error code does not throw, so a folder that can't be removed does not
  // spoil the comparison.
  fs::remove_all(dir, ec);
  return out;
}

// Members are destroyed in reverse order: the document before the main window, the window before
// the program folder. The window refers to the document through Refs(), so TearDown detaches it
// before that destruction starts.
class HueVariationTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  std::unique_ptr<TDocumentWindow> doc = std::make_unique<TDocumentWindow>(40, 30);
  void SetUp() override { Attach(); }
  void TearDown() override {
    if (VarianteForm && VarianteForm->isVisible()) VarianteForm->close();
    form.SetActiveDocument({});
  }
  // The tests trigger actions without opening a menu, so the steps that normally come with opening
  // it are made by hand: the document is set first, then the signal and the updates settle the
  // enabled states for it.
  void Attach() {
    form.SetActiveDocument(doc->Refs());
    emit form.MenuReglage->aboutToShow();
    form.UpdateMenu("MenuReglage");
    form.UpdateCommands();
  }
  // The old document is detached before the assignment destroys it. References taken from doc
  // earlier, such as its layer, are dead after this call, so the tests take their copies
  // afterwards.
  void Replace(const TBitmap& Picture) {
    form.SetActiveDocument({});
    doc = std::make_unique<TDocumentWindow>(Picture.Width(), Picture.Height());
    CopyBitmap24Whole(Picture, doc->Layer());
    Attach();
  }
  // The ASSERT macros return from the function they stand in, which is why this one is void. A
  // failure here leaves Open but not the test that called it. The enabled check comes first
  // because triggering a disabled action does nothing.
  void Open() {
    QAction* a = Action(form, "MenuReglageVariante");
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    ASSERT_TRUE(VarianteForm && VarianteForm->isVisible());
  }
  bool RepeatOn() {
    emit form.MenuEdition->aboutToShow();
    form.UpdateMenu("MenuEdition");
    return form.MenuEditionRepeter->isEnabled();
  }
  // The thumbnail's pixel at (X, Y) of the layer's reduced copy, tinted or
  // not: it differs from the untinted copy there.
  bool TintedAt(int X, int Y) const {
    // Placed says where the reduced copy lies inside Picture, so the same point is read with that
    // offset in the one and without it in the other. The answer is meaningful only for a colour
    // the tint changes: black under the second method would count as untinted.
    const TRect& p = VarianteForm->Placed;
    const TPixel24 shown = Px(VarianteForm->Picture, p.Left + X, p.Top + Y);
    const TPixel24 plain = Px(VarianteForm->Thumbnail, X, Y);
    return shown.R != plain.R || shown.G != plain.G || shown.B != plain.B;
  }
};

}  // namespace

TEST_F(HueVariationTest, BothMethodsMatchTheReferenceAndRepeatTintsAgain) {
  if (!HaveNumpy()) GTEST_SKIP() << "no numpy";
  struct TCase {
    int Method;
    int Hue;
  };
  // Hues 0 and 359 are the two ends of the range. The seed depends on the hue, 53 for hue 50 and 3
  // for hue 0, so the four cases run on different pictures.
  for (const TCase c : {TCase{1, 50}, TCase{1, 359}, TCase{2, 200}, TCase{2, 0}}) {
    SCOPED_TRACE(testing::Message() << "method " << c.Method << " hue " << c.Hue);
    Replace(test_bitmaps::RandomBitmap(40, 30, 3u + unsigned(c.Hue)));
    const TBitmap before = CopyOfBitmap(doc->Layer());
    Open();
    VarianteForm->TBN->setValue(c.Hue);
    (c.Method == 1 ? VarianteForm->RB1 : VarianteForm->RB2)->click();
    EXPECT_EQ(doc->List.Count(), 0) << "the thumbnail alone changes before OK";
    EXPECT_TRUE(SamePixels(doc->Layer(), before));
    VarianteForm->BOk->click();
    EXPECT_FALSE(VarianteForm->isVisible());
    ASSERT_EQ(doc->List.Count(), 1);
    EXPECT_EQ(doc->List.Current()->Caption, "Variation de teinte");
    const TBitmap expected = Reference(before, c.Method, c.Hue, TRect{0, 0, 40, 30});
    ASSERT_FALSE(expected.Empty()) << "the reference ran";
    EXPECT_TRUE(SamePixels(doc->Layer(), expected));
    // Edit > Repeat: a new step, the same hue and method on what is there.
    ASSERT_TRUE(RepeatOn());
    const TBitmap once = CopyOfBitmap(doc->Layer());
    form.MenuEditionRepeter->trigger();
    ASSERT_EQ(doc->List.Count(), 2);
    // The second pass is compared with the program's own routine, applied to the result of the
    // first. The first pass has just been checked against numpy, so what is left to prove is that
    // Repeat used the same colour and method on the current pixels, not on the original ones.
    TBitmap twice = CopyOfBitmap(once);
    HueVariationRect24(twice, HSVToColor(c.Hue, 255, 255), c.Method == 1, TRect{0, 0, 40, 30});
    EXPECT_TRUE(SamePixels(doc->Layer(), twice));
    // Two steps are on the list, the dialog's and the repeat's, so it takes two undos to reach the
    // starting pixels.
    form.Undo();
    form.Undo();
    EXPECT_TRUE(SamePixels(doc->Layer(), before));
  }
}

TEST_F(HueVariationTest, OkInsideASelectionTintsOnlyThere) {
  if (!HaveNumpy()) GTEST_SKIP() << "no numpy";
  Replace(test_bitmaps::RandomBitmap(40, 30, 21u));
  const TBitmap before = CopyOfBitmap(doc->Layer());
  // A rectangle: the routine's own rectangle, no mask in between.
  doc->Selection->SetShape(ssRect);
  doc->Selection->SetSelRect(TRect{5, 4, 25, 20});
  doc->Selection->Show();
  Open();
  VarianteForm->TBN->setValue(120);
  VarianteForm->RB2->click();
  VarianteForm->BOk->click();
  ASSERT_EQ(doc->List.Count(), 1);
  // The script starts from a copy of the whole picture and writes only the slice, so this one
  // comparison proves both the tint inside the 20 x 16 rectangle and the untouched pixels around
  // it.
  EXPECT_TRUE(SamePixels(doc->Layer(), Reference(before, 2, 120, TRect{5, 4, 25, 20})));
}

TEST_F(HueVariationTest, CancelLeavesTheLayerTheHistoryAndTheRepeatAlone) {
  // A first command gives the history a step and the repeat a caption. With both empty, a dialog
  // that cleared them on Cancel would look the same as one that left them alone.
  Action(form, "MenuReglageNegatif")->trigger();
  ASSERT_EQ(doc->List.Count(), 1);
  const TBitmap negative = CopyOfBitmap(doc->Layer());
  Open();
  VarianteForm->TBN->setValue(300);
  VarianteForm->ImgDegradeMouseDown(10);
  VarianteForm->RB2->click();
  VarianteForm->BAnnuler->click();
  EXPECT_FALSE(VarianteForm->isVisible());
  EXPECT_TRUE(SamePixels(doc->Layer(), negative));
  EXPECT_EQ(doc->List.Count(), 1);
  EXPECT_EQ(form.LastFilter.Caption, "Négatif") << "the repeat stays the previous command";
}

TEST_F(HueVariationTest, TheThumbnailShowsTheTintWhereTheOperationActs) {
  // The colour is given as blue 60, green 120, red 200, so a blue other than 60 later means a
  // tinted pixel.
  Replace(test_bitmaps::Filled(100, 80, TPixel24{60, 120, 200}));
  struct TCase {
    bool Inverted;
    bool Centre, Corner;  // tinted there
  };
  for (const TCase c : {TCase{false, true, false}, TCase{true, false, true}}) {
    SCOPED_TRACE(c.Inverted ? "inverted" : "plain");
    // The ellipse fills the box 20..80 by 10..70 and so has its centre at (50, 40). The points (2,
    // 2) and (97, 77) lie outside it, and inverting the selection swaps the two answers.
    doc->SelectEllipse(TRect{20, 10, 80, 70}, c.Inverted);
    Open();
    ASSERT_FALSE(VarianteForm->Thumbnail.Empty());
    ASSERT_EQ(VarianteForm->Thumbnail.Width(), 100) << "a small layer is never enlarged";
    VarianteForm->TBN->setValue(200);
    VarianteForm->RB1->click();
    EXPECT_EQ(TintedAt(50, 40), c.Centre);
    EXPECT_EQ(TintedAt(2, 2), c.Corner);
    EXPECT_EQ(TintedAt(97, 77), c.Corner);
    // OK acts where the thumbnail showed it.
    VarianteForm->BOk->click();
    ASSERT_EQ(doc->List.Count(), 1);
    // By the reference's arithmetic for hue 200, colour (0, 170, 255): the grey is 137, blue goes
    // 137 + 14 = 151, then 151 + 3 = 154, then with a grey of 136 it is 154 + 5 = 159. That is far
    // from 60, so the test can't miss a tint.
    EXPECT_EQ(Px(doc->Layer(), 50, 40).B != 60, c.Centre);
    EXPECT_EQ(Px(doc->Layer(), 2, 2).B != 60, c.Corner);
    // The second case needs the plain colour and an empty list again: Undo gives back the pixels,
    // and Clear makes the next count start from 0.
    form.Undo();
    doc->List.Clear();
    EXPECT_FALSE(VarianteForm->isVisible());
    EXPECT_TRUE(VarianteForm->Thumbnail.Empty()) << "the thumbnails go when the dialog hides";
  }
}

TEST_F(HueVariationTest, TransparentPartsShowWhiteInTheThumbnail) {
  TLayeredDocument& d = doc->View->Document();
  TBitmap image = test_bitmaps::Filled(40, 30, TPixel24{0, 0, 0});
  // Opaque (black) on the left half, transparent (white) on the right.
  TBitmap mask = test_bitmaps::Solid(40, 30, clBlack);
  for (int y = 0; y < 30; ++y)
    for (int x = 20; x < 40; ++x) test_bitmaps::SetPx(mask, x, y, test_bitmaps::Grey(255));
  // The new layer becomes the current one, and Attach runs again so that the window and its
  // commands take note of the layer with a mask.
  d.CurrentLayerIndex = d.AddBitmapLayer(&image, &mask, "Calque", 255, TPoint{0, 0});
  Attach();
  ASSERT_TRUE(form.LayerHasAlpha());
  Open();
  // The second method keeps the value of a pixel, so black stays black. The first would lift it:
  // toward a channel of 255 its first step gives 0 + 12 * 255 / 100 = 30.
  VarianteForm->RB2->click();
  const TRect& p = VarianteForm->Placed;
  const TPixel24 clear = Px(VarianteForm->Picture, p.Left + 30, p.Top + 15);
  EXPECT_EQ(clear.R, 255);
  EXPECT_EQ(clear.G, 255);
  EXPECT_EQ(clear.B, 255);
  const TPixel24 solid = Px(VarianteForm->Picture, p.Left + 5, p.Top + 15);
  EXPECT_EQ(solid.R, 0) << "the opaque black part stays black (no hue on black)";
}

TEST_F(HueVariationTest, TheStripsEndsAndTheTrackbarsLabel) {
  Open();
  // At 360 pixels the strip has one column for a degree, so a click's x is the hue itself and the
  // last column, 359, is the last hue.
  ASSERT_EQ(VarianteForm->ImgDegrade->width(), 360);
  QTest::mouseClick(VarianteForm->ImgDegrade, Qt::LeftButton, {}, QPoint(0, 5));
  EXPECT_EQ(VarianteForm->TBN->value(), 0);
  EXPECT_EQ(VarianteForm->LblN->text().toStdString(), "0°");
  QTest::mouseClick(VarianteForm->ImgDegrade, Qt::LeftButton, {}, QPoint(359, 5));
  EXPECT_EQ(VarianteForm->TBN->value(), 359);
  // Hue 359 lies in the last sixth with 59 of 60 parts done: blue is 255 - 65025 * 59 / 15300 =
  // 255 - 250 = 5, with red full and green at 0.
  EXPECT_EQ(VarianteForm->PnlCouleur->palette().color(QPalette::Window), QColor(255, 0, 5));
  EXPECT_EQ(VarianteForm->PlacementMode, dpModal);
  // The tool bar's button opens the same dialog.
  VarianteForm->BAnnuler->click();
  QAction* button = Action(form, "BtnVariante");
  form.UpdateCommands();
  ASSERT_TRUE(button->isEnabled());
  button->trigger();
  EXPECT_TRUE(VarianteForm->isVisible());
  EXPECT_EQ(doc->List.Count(), 0);
}
