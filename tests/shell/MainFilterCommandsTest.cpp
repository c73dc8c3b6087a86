// The Filter menu's direct commands through their menu items and tool
// buttons on a real main window: history captions, the pixels against an
// independent numpy reference of each recipe, Undo, Redo, Edit > Repeat,
// the selection, the texture pictures and the tool bar.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <chrono>
#include <thread>

#include "FakeDocumentWindow.h"
#include "ProgramFolder.h"
#include "dialogs/base/FiltreN.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Stream.h"
#include "shell/MainForm.h"
#include "MainWindowDriving.h"

namespace {

using test_bitmaps::SamePixels;

// Compares the three bytes at offset 3 * X of row Y, so both bitmaps must be 24-bit and X, Y must
// lie inside both; nothing is range-checked here.
bool SamePixel(const TBitmap& A, const TBitmap& B, int X, int Y) {
  return std::memcmp(A.ScanLine(Y) + 3 * X, B.ScanLine(Y) + 3 * X, 3) == 0;
}

// Every Filter sub-menu drops down once, as a user opening them would.
void DropDownFilterMenus(TMainForm& Form) {
  // Emitting the signal runs the connected slots without showing a menu. The main menu goes first,
  // and the list of sub-menus is taken only afterwards, so one created by that first signal is
  // still found; findChildren also descends into nested menus.
  emit Form.MenuFiltre->aboutToShow();
  for (QMenu* m : Form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
}

// Looks the action up by object name and throws when there is none, so callers may dereference the
// result without a null test; googletest reports the exception as a failure of the running test.
QAction* Action(TMainForm& Form, const char* Name) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Name));
  if (!a) throw std::runtime_error(std::string("no action ") + Name);
  return a;
}

// Member order matters: program is built before the window and outlives it, while doc is built
// last and destroyed first. Each test gets a fresh set of all three.
class MainFilterCommandsTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TDocumentWindow doc{16, 16};
  void SetUp() override {
    // The document is attached before the menus drop down, so that whatever they work out on
    // opening is worked out with an image present.
    form.SetActiveDocument(doc.Refs());
    DropDownFilterMenus(form);
  }
  // Runs while the members still exist. doc dies before form, so the window has to let go of it
  // here.
  void TearDown() override { form.SetActiveDocument({}); }
  // The item clicked (through its enabled state, as the menu offers it).
  void Click(const char* Name) {
    // trigger() does nothing on a disabled action, so the state is asserted first; otherwise a
    // greyed item would look like a filter without effect. ASSERT_TRUE leaves only this helper,
    // and the calling test carries on after the failure.
    QAction* a = Action(form, Name);
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
  }
};

// Every direct row: its history caption, and whether an independent
// reference of its recipe exists (the routines whose arithmetic is plain).
struct TDirectCase {
  // Serves three purposes: object name of the action, key in the map of references, and base name
  // of the raw file the script writes. The spelling must therefore match the script's key exactly.
  const char* Item;
  const char* Caption;
  // Setting this to true needs a case of the same name in the script, or there is no raw file to
  // load and the test stops before the first filter runs.
  bool Reference;
};

// Captions are not unique: both "Brume" items share one, and so do both "Lignes de balayage"
// items. Look rows up by Item, not by Caption.
const TDirectCase kDirectCases[] = {
    {"MenuFiltreAdoucir", "Adoucir", true},
    {"MenuFiltreFlou", "Flou", false},
    {"MenuFiltreLisser", "Lisser", false},
    {"MenuFiltreContoursNet", "Contours plus nets", false},
    {"MenuFiltreDurcir", "Plus net", true},
    {"MenuFiltreFlouInt", "Flou intérieur", false},
    {"MenuFiltreRelief3", "Relief adouci", true},
    {"MenuFiltreRelief", "Relief", true},
    {"MenuFiltreRelief2", "Encore plus de relief", true},
    {"MenuFiltreSaturer", "Raviver les couleurs", true},
    {"MenuFiltreDesaturer", "Ternir les couleurs", true},
    {"MenuFiltreGris", "Niveau de gris", true},
    {"MenuFiltreTeinteSepia", "Sépia", true},
    {"MenuFiltreNuit", "Effet nuit", true},
    {"MenuFiltreSoleil", "Effet coucher de soleil", true},
    {"MenuFiltreTeinteBleu", "Coloriser Bleu", true},
    {"MenuFiltreTeinteVert", "Coloriser Vert", true},
    {"MenuFiltreTeinteRouge", "Coloriser Rouge", true},
    {"MenuFiltreTeinteViolet", "Coloriser Violet", true},
    {"MenuFiltreTeinteJaune", "Coloriser Jaune", true},
    {"MenuFiltreContoursEncres", "Contours encrés", false},
    {"MenuFiltreBrume1", "Brume", false},
    {"MenuFiltreBrume2", "Brume", false},
    {"MenuFiltreFlouArt", "Flou artistique", false},
    {"MenuFiltreFragmenter", "Fragmentation", false},
    {"MenuFiltreVerre", "Verre", false},
    {"MenuFiltreReflet", "Reflet dans l'eau", false},
    {"MenuFiltreEllipse", "Ellipse", false},
    {"MenuFiltreDiffusion", "Diffusion", false},
    {"MenuLignes1", "Lignes de balayage", true},
    {"MenuLignes2", "Lignes de balayage", true},
    {"MenuFiltreVieillir1", "Vieillir Noir et blanc", false},
    {"MenuFiltreVieillir2", "Vieillir Sépia", false},
    {"MenuFiltreVieillir3", "Photo ancienne", false},
    {"MenuFiltrePapier", "Papier gaufré", false},
    {"MenuFiltrePhotocopie", "Photocopie", false},
    {"MenuFiltrePlatre", "Plâtre", true},
    {"MenuFiltreContoursCouleurs", "Contours en couleur", false},
    {"MenuFiltreContours", "Contours noirs", false},
    {"MenuFiltreCraie", "Craie blanche", false},
    {"MenuTextureCraquelure", "Craquelure", false},
    {"MenuTextureMaillageFin", "Maillage fin", false},
    {"MenuTextureMailleLarge", "Maillage large", false},
    {"MenuTextureToile", "Vieille toile", false},
    {"MenuTexturePapier", "Papier à grain", false},
    {"MenuTextureGres", "Grès", false},
    {"MenuTextureZebre", "Peau de zèbre", false},
    {"MenuTexture12", "1 pixel sur 2", true},
    {"MenuTextureGrille", "Grille", false},
    {"MenuTextureZigzag", "Zigzag", false},
};

// The recipes written again from their description: integer correlation
// with the edge pixels repeated and a division truncating toward zero, the
// strength mix of the unclamped sum, grey = Trunc(0.11 B + 0.59 G + 0.30 R), gamma tables
// Trunc(255 (v / 255)^(1 / gamma)), the percent steps of brightness and
// saturation, bands and tiles blended by percent.
constexpr const char* kReferenceScript = R"(import sys
import numpy as np
src, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
img = np.fromfile(src, dtype=np.uint8).reshape(h, w, 3).astype(np.int64)  # B, G, R
def tdiv(a, b):
    return np.where(a >= 0, a // b, -((-a) // b))
def kernel(a, k, div, strength):
    p = np.pad(a, ((1, 1), (1, 1), (0, 0)), mode='edge')
    s = np.zeros_like(a)
    for ky in range(3):
        for kx in range(3):
            s += k[ky][kx] * p[ky:ky + h, kx:kx + w]
    c = tdiv(s, div)
    return np.clip(c, 0, 255) if strength == 100 else np.clip(a + tdiv(strength * (c - a), 100), 0, 255)
L = np.longdouble
def grey(a):
    b, g, r = (a[..., i].astype(L) for i in range(3))
    v = np.trunc(L('0.11') * b + L('0.59') * g + L('0.30') * r).astype(np.int64)
    return np.stack([v, v, v], axis=-1)
def table(gm):
    if gm <= 0 or gm == 1:
        return np.arange(256)
    v = np.arange(256, dtype=L)
    return np.trunc(L(255) * (v / L(255)) ** (L(1) / L(gm))).astype(np.int64)
def chgamma(a, r, g, b):
    o = a.copy()
    for i, gm in enumerate((b, g, r)):
        o[..., i] = table(gm)[a[..., i]]
    return o
def bright(a, r, g, b):
    o = a.copy()
    for i, p in enumerate((b, g, r)):
        v = a[..., i]
        o[..., i] = v + tdiv(p * v, 100) if p < 0 else v + tdiv(p * (255 - v), 100)
    return np.clip(o, 0, 255)
def sat(a, p):
    return np.clip(a + tdiv(p * (a - grey(a)), 100), 0, 255)
def mix(a, colour, p, where):
    o = a.copy()
    c = np.array(colour)[None, None, :]
    m = a + tdiv(p * (c - a), 100)
    o[where] = m[where]
    return o
rows = np.arange(h)[:, None].repeat(w, 1)
cols = np.arange(w)[None, :].repeat(h, 0)
soften = [[1, 2, 1], [2, 20, 2], [1, 2, 1]]
sharpen = [[-1, -2, -1], [-2, 28, -2], [-1, -2, -1]]
relief = [[0, 1, 0], [1, 1, -1], [0, -1, 0]]
strong = [[0, 2, 0], [2, 1, -2], [0, -2, 0]]
soft = [[0, 2, 0], [2, 7, -2], [0, -2, 0]]
plaster = [[0, -3, -3], [0, 6, 0], [0, 0, 0]]
cases = {
    'MenuFiltreAdoucir': kernel(img, soften, 32, 100),
    'MenuFiltreDurcir': kernel(img, sharpen, 16, 100),
    'MenuFiltreRelief': kernel(img, relief, 1, 100),
    'MenuFiltreRelief2': kernel(img, strong, 1, 77),
    'MenuFiltreRelief3': kernel(img, soft, 7, 100),
    'MenuFiltrePlatre': grey(255 - kernel(img, plaster, 1, 100)),
    'MenuFiltreGris': grey(img),
    'MenuFiltreTeinteSepia': chgamma(grey(img), 1.2, 1.0, 0.5),
    'MenuFiltreNuit': chgamma(chgamma(img, 0.5, 0.5, 0.5), 0.6, 0.6, 1.1),
    'MenuFiltreSoleil': chgamma(chgamma(img, 0.5, 0.5, 0.5), 3.0, 0.9, 0.9),
    'MenuFiltreTeinteBleu': bright(grey(img), -5, -5, 30),
    'MenuFiltreTeinteVert': bright(grey(img), -5, 20, -5),
    'MenuFiltreTeinteRouge': bright(grey(img), 30, -5, -5),
    'MenuFiltreTeinteViolet': bright(grey(img), 20, -5, 20),
    'MenuFiltreTeinteJaune': bright(grey(img), 10, 10, -88),
    'MenuFiltreSaturer': sat(img, 50),
    'MenuFiltreDesaturer': sat(img, -70),
    'MenuLignes1': mix(img, (0, 0, 0), 40, rows % 2 == 1),
    'MenuLignes2': mix(img, (255, 255, 255), 40, rows % 2 == 1),
    'MenuTexture12': mix(img, (0, 0, 0), 55, (rows + cols) % 2 == 0),
}
for name, a in cases.items():
    a.astype(np.uint8).tofile(out + '/' + name + '.raw')
)";

// Tries the same interpreter path that later runs the script. A missing interpreter and a failed
// import both give a non-zero status, and the redirection keeps their messages out of the test
// output.
bool HaveNumpy() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

// Runs the whole table on one window. A row relies on the one before it having put back the pixels
// and emptied the history, which is why the loop ends with Undo and Clear.
TEST_F(MainFilterCommandsTest, EveryDirectItemIsOneStepThatUndoesRedoesAndMatchesItsRecipe) {
  // This copy is both the input handed to the script and the state that Undo has to bring back for
  // each row.
  const TBitmap original = CopyOfBitmap(doc.Layer());
  std::map<std::string, TBitmap> references;
  // Asked once and kept: without numpy the loop still checks captions, Undo and Redo, and only the
  // comparison with the references is left out.
  const bool numpy = HaveNumpy();
  if (numpy) {
    const std::filesystem::path dir = std::filesystem::path(program.path) / "filter-references";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(dir / "ref.py") << kReferenceScript;
    // The script expects bare B, G, R bytes without row padding: 16 * 16 * 3 = 768 bytes. Any
    // other length makes its reshape fail.
    WriteRawPixels(dir / "in.raw", original);
    // The two sizes repeat those of the fixture's document and must change with it. The single
    // quotes keep a path containing spaces in one argument.
    const std::string cmd = "/usr/bin/python3 '" + (dir / "ref.py").string() + "' '" + (dir / "in.raw").string() +
                            "' 16 16 '" + dir.string() + "'";
    // An exception in the script gives a non-zero status. Stopping here avoids a string of
    // misleading failures about unreadable files.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    for (const TDirectCase& c : kDirectCases)
      if (c.Reference) {
        // Indexing the map creates an empty bitmap for the item, which the call then fills from
        // the file.
        ASSERT_TRUE(ReadRawPixels(dir / (std::string(c.Item) + ".raw"), 16, 16, references[c.Item]));
      }
  }
  // Division rounding shows in the comparison below. "1 pixel sur 2" mixes 55 % black where x + y
  // is even: a channel of 101 gives 55 * (0 - 101) = -5555, divided by 100 and truncated to -55,
  // hence 46. Rounding down would give -56 and 45, and the row would fail.
  for (const TDirectCase& c : kDirectCases) {
    SCOPED_TRACE(c.Item);
    // Click asserts the enabled state, so the menus are opened again after the history changes
    // made by the previous row.
    DropDownFilterMenus(form);
    Click(c.Item);
    // Exactly one step, even for recipes that chain several routines, such as the two gamma passes
    // of "Effet nuit".
    ASSERT_EQ(doc.List.Count(), 1);
    EXPECT_EQ(doc.List.Current()->Caption, c.Caption);
    EXPECT_TRUE(form.OperationImage()->Empty()) << "the operation was ended";
    EXPECT_EQ(form.LastFilter.Caption, c.Caption);
    // Has to be taken before Undo, since it is what Redo is compared with.
    const TBitmap result = CopyOfBitmap(doc.Layer());
    if (numpy && c.Reference) {
      EXPECT_TRUE(SamePixels(result, references[c.Item]));
    }
    form.Undo();
    EXPECT_TRUE(SamePixels(doc.Layer(), original)) << "undo";
    form.Redo();
    EXPECT_TRUE(SamePixels(doc.Layer(), result)) << "redo";
    // Leaves the original pixels on the layer before the history is dropped, so that the next
    // row's reference, computed from the original, still applies.
    form.Undo();
    doc.List.Clear();
  }
  EXPECT_TRUE(program.ui.Messages.empty());
  // Comes last so that the other checks have already run. A failure recorded earlier still makes
  // the test fail rather than count as skipped.
  if (!numpy) GTEST_SKIP() << "numpy for /usr/bin/python3 is not installed: pixels not compared (python3-numpy)";
}

// The expected second result is not computed by hand: the same item is clicked on another window
// that starts from the first result, and the two layers must agree byte for byte.
TEST_F(MainFilterCommandsTest, RepeatRunsTheSameItemAgainAsANewStep) {
  const TBitmap original = CopyOfBitmap(doc.Layer());
  Click("MenuFiltreRelief2");
  const TBitmap once = CopyOfBitmap(doc.Layer());
  ASSERT_TRUE(form.RepeatEnabled());
  EXPECT_EQ(form.RepeatCaption(), "Répéter Encore plus de relief");
  // The Edit menu is not opened here, so the item is enabled by hand; trigger() would otherwise be
  // ignored.
  form.MenuEditionRepeter->setEnabled(true);
  form.MenuEditionRepeter->trigger();
  ASSERT_EQ(doc.List.Count(), 2);
  EXPECT_EQ(doc.List.Current()->Caption, "Encore plus de relief");
  // The second step is the strong relief at 77 % of the first result.
  TBitmap twice = CopyOfBitmap(once);
  {
    // Run the same item on a second window holding the first result.
    TDocumentWindow other{16, 16};
    CopyBitmap24Whole(once, other.Layer());
    form.SetActiveDocument(other.Refs());
    // The menus are opened again for the second window, because Click checks the item's state
    // against the document now active.
    DropDownFilterMenus(form);
    Click("MenuFiltreRelief2");
    twice = CopyOfBitmap(other.Layer());
    // Must happen before the block closes: the other window is destroyed there, and the Undo calls
    // below have to act on doc.
    form.SetActiveDocument(doc.Refs());
  }
  EXPECT_TRUE(SamePixels(doc.Layer(), twice));
  // The steps come off in reverse order: first back to the single relief, then to the untouched
  // layer.
  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), once));
  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), original));
}

TEST_F(MainFilterCommandsTest, ToolButtonsShareTheirItemsCaptionAndRepeat) {
  // Brings the buttons' enabled state up to date; triggering a disabled one would do nothing.
  form.UpdateCommands();
  ASSERT_TRUE(form.BtnFlou->isEnabled());
  form.BtnFlou->trigger();
  ASSERT_EQ(doc.List.Count(), 1);
  EXPECT_EQ(doc.List.Current()->Caption, "Flou");
  // The button stands for the menu item in Edit > Repeat.
  EXPECT_EQ(form.LastFilter.Sender, Action(form, "MenuFiltreFlou"));
  // Nothing is undone between the buttons, so each filter works on the previous result and the
  // history grows to three steps.
  form.BtnGris->trigger();
  EXPECT_EQ(doc.List.Current()->Caption, "Niveau de gris");
  form.BtnAdoucir->trigger();
  EXPECT_EQ(doc.List.Current()->Caption, "Adoucir");
  EXPECT_EQ(doc.List.Count(), 3);

  // The buttons' order and hints.
  QStringList names;
  // Separators become "|", so the string below pins the grouping as well as the order. Adding or
  // moving a button means editing that string.
  for (QAction* a : form.ToolBar3->actions()) names << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
  EXPECT_EQ(names.join(QLatin1Char(' ')).toStdString(),
            "BtnAutoNiv BtnAutoCtr | BtnLumMoins BtnLumPlus BtnCtrMoins BtnCtrPlus BtnColMoins BtnColPlus BtnGamMoins "
            "BtnGamPlus | BtnRGB BtnHistog BtnVariante | "
            "BtnAdoucir BtnFlou BtnDurcir BtnReinforce BtnAntipoussiere | BtnGris BtnSepia BtnPhotoAncienne BtnDegrade BtnGorvane | BtnSymVert BtnSymHorz BtnRotation90a BtnRotation90h");
  EXPECT_EQ(form.BtnSepia->toolTip().toStdString(), "Sépia");
  EXPECT_EQ(form.BtnPhotoAncienne->toolTip().toStdString(), "Photo ancienne");

  // "Barre des filtres" hides and shows the bar.
  form.show();
  // The window was shown first because isVisible() is false for a child of a hidden window,
  // whatever the child's own setting; the second check could not pass otherwise.
  form.MenuAffichageBarreFiltres->setChecked(false);
  EXPECT_FALSE(form.ToolBar3->isVisible());
  form.MenuAffichageBarreFiltres->setChecked(true);
  EXPECT_TRUE(form.ToolBar3->isVisible());
  form.hide();
}

TEST_F(MainFilterCommandsTest, ButtonsAskWhetherTheImageIsFreeAndMenuOnlyItemsDoNot) {
  // A plain widget that is never shown: handing it to the form is enough to make the image count
  // as taken.
  QWidget toolDialog;
  form.SetToolDialog(&toolDialog);
  const TBitmap before = CopyOfBitmap(doc.Layer());
  // A button's command asks and is refused with a beep.
  form.FilterCommandClick(form.BtnSepia);
  EXPECT_EQ(doc.List.Count(), 0);
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
  EXPECT_GE(program.ui.Beeps, 1);
  // "Lisser" has no button and runs through its handler regardless.
  form.FilterCommandClick(Action(form, "MenuFiltreLisser"));
  EXPECT_EQ(doc.List.Count(), 1);
  // toolDialog is a local and dies before the fixture's form, so the form must not keep its
  // address.
  form.SetToolDialog(nullptr);
}

TEST_F(MainFilterCommandsTest, ASelectionConfinesTheFilter) {
  const TBitmap before = CopyOfBitmap(doc.Layer());
  // A rectangle: nothing outside it changes.
  doc.Selection->SetShape(ssRect);
  // Right and bottom are exclusive: columns 3 to 10 and rows 4 to 11, which makes 8 * 8 = 64
  // pixels.
  doc.Selection->SetSelRect(TRect{3, 4, 11, 12});
  doc.Selection->Show();
  Click("MenuFiltreTeinteSepia");
  int changedInside = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 3 && x < 11 && y >= 4 && y < 12;
      if (!inside)
        EXPECT_TRUE(SamePixel(doc.Layer(), before, x, y)) << x << "," << y;
      else
        changedInside += !SamePixel(doc.Layer(), before, x, y);
    }
  // More than half of the 64 pixels must differ. The check does not ask for all of them, as a
  // pixel may happen to map to its own colour.
  EXPECT_GT(changedInside, 32);
  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
}

// Needs a layer with a mask and another size, so it builds its own window, in the same order as
// the fixture: program, form, document.
TEST(MainFilterEllipse, EllipseOnALayerWithAlphaReshapesTheMaskAndCannotBeFaded) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TDocumentWindow doc{20, 16};
  TLayeredDocument& d = doc.View->Document();
  // A layer with an opaque alpha mask over the background.
  TBitmap image = test_bitmaps::RandomBitmap(20, 16, 5u);
  // In this mask black (0) means opaque and white (255) transparent, so the layer starts fully
  // opaque.
  TBitmap mask = test_bitmaps::Solid(20, 16, clBlack);
  // The new layer is made current before the document is attached, since the filter is expected to
  // work on the current layer and its mask.
  d.CurrentLayerIndex = d.AddBitmapLayer(&image, &mask, "Calque", 255, TPoint{0, 0});
  form.SetActiveDocument(doc.Refs());
  ASSERT_TRUE(form.LayerHasAlpha());
  DropDownFilterMenus(form);
  Action(form, "MenuFiltreEllipse")->trigger();
  ASSERT_EQ(doc.List.Count(), 1);
  const TBitmap& alpha = d.Layers[d.CurrentLayerIndex].Mask;
  // Corners lie outside the ellipse: transparent (white) now; the centre
  // stays opaque.
  EXPECT_EQ(test_bitmaps::Px(alpha, 0, 0).R, 255);
  EXPECT_EQ(test_bitmaps::Px(alpha, 19, 15).R, 255);
  EXPECT_EQ(test_bitmaps::Px(alpha, 10, 8).R, 0);
  // The step carries the mark that forbids fading; the disabled menu item checked below is its
  // visible effect.
  EXPECT_NE(doc.List.Current()->GetParam(upNoFade), 0);
  emit form.MenuEdition->aboutToShow();
  form.UpdateMenu("MenuEdition");
  EXPECT_FALSE(form.MenuAttenuer->isEnabled());
  form.Undo();
  // The mask is fetched again through the document instead of reusing alpha, so the check does not
  // depend on Undo keeping the same bitmap object.
  EXPECT_TRUE(SamePixels(d.Layers[d.CurrentLayerIndex].Mask, mask));
  // Does what the fixture's TearDown does: the window lets go of doc, which is destroyed before
  // it.
  form.SetActiveDocument({});
}

// A recipe that fails half-way leaves its step so that Undo restores the
// layer; the operation and the progress are closed and no repeat is set.
TEST_F(MainFilterCommandsTest, AFailingRecipeKeepsItsStepForUndo) {
  const TBitmap before = CopyOfBitmap(doc.Layer());
  // Starts with no repeat recorded, so the empty Callback checked at the end shows that the failed
  // command set none.
  form.LastFilter = {};
  // "Vieille toile" reads a texture; one made unreadable makes it fail
  // after the first of its routines has run.
  form.ApplyTextureResource(doc.Layer(), "TXT5", 17, true, TRect{0, 0, 16, 16});
  // Confirms beforehand that the second routine throws and the first does not, so that the command
  // below really fails half-way.
  EXPECT_THROW(form.ApplyTextureResource(doc.Layer(), "TXT9", 15, false, TRect{0, 0, 16, 16}), std::exception);
  // The trial call with "TXT5" has already altered the layer, so the pixels are put back before
  // the real run.
  CopyBitmap24Whole(before, doc.Layer());
  // The exception thrown inside the lambda must not reach the test: the command catches it,
  // reports one message and returns false.
  const bool ran = form.RunDirectCommand(
      "Vieille toile", 7,
      [&](TBitmap& L, const TRect& R) {
        form.ApplyTextureResource(L, "TXT5", 17, true, R);
        form.ApplyTextureResource(L, "TXT9", 15, false, R);
      },
      1, 0, nullptr, false);
  EXPECT_FALSE(ran);
  ASSERT_EQ(doc.List.Count(), 1);
  ASSERT_EQ(program.ui.Messages.size(), 1u);
  EXPECT_TRUE(form.OperationImage()->Empty());
  EXPECT_FALSE(form.LastFilter.Callback);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor was taken back";
  // The first routine's pixels are still on the layer. Without this check the Undo below could
  // pass with nothing to restore.
  EXPECT_FALSE(SamePixels(doc.Layer(), before));
  form.Undo();
  EXPECT_TRUE(SamePixels(doc.Layer(), before));
}

// The texture pictures: their sizes and depths, and the red key of the
// keyed ones leaving the pixels under it alone.
TEST(FilterTextures, PicturesHaveTheirSizesAndTheKeyedOnesLeaveRedAlone) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  struct TPicture {
    const char* Name;
    int W, H;
    TPixelFormat Format;
  };
  const TPicture pictures[] = {{"TXT1", 32, 32, TPixelFormat::pf1bit}, {"TXT2", 96, 96, TPixelFormat::pf1bit},
                               {"TXT3", 96, 96, TPixelFormat::pf1bit}, {"TXT4", 8, 9, TPixelFormat::pf4bit},
                               {"TXT5", 6, 6, TPixelFormat::pf4bit},   {"TXT6", 20, 18, TPixelFormat::pf4bit},
                               {"TXT7", 9, 9, TPixelFormat::pf4bit},   {"TXT8", 135, 71, TPixelFormat::pf1bit}};
  // Registers the pictures.
  TBitmap scratch = test_bitmaps::Solid(4, 4, clGray);
  // Has to come before the loop, which opens the pictures by resource path; the result in scratch
  // is not used.
  form.ApplyTextureResource(scratch, "TXT1", 10, false, TRect{0, 0, 4, 4});
  for (const TPicture& p : pictures) {
    SCOPED_TRACE(p.Name);
    QFile file(QStringLiteral(":/textures/%1.bmp").arg(QLatin1String(p.Name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    TMemoryStream stream(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    TBitmap b;
    b.LoadFromStream(stream);
    EXPECT_EQ(b.Width(), p.W);
    EXPECT_EQ(b.Height(), p.H);
    // Checked before the conversion to 24 bits on the next line, which replaces the stored depth.
    EXPECT_EQ(b.PixelFormat(), p.Format);
    b.SetPixelFormat(TPixelFormat::pf24bit);
    // Becomes true as soon as one pixel is pure red. Only "TXT5", "TXT6" and "TXT7" may contain
    // that colour, and the first two go on to the tiling check.
    bool red = false;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) red = red || b.GetPixelColor(x, y) == clRed;
    const std::string name = p.Name;
    EXPECT_EQ(red, name == "TXT5" || name == "TXT6" || name == "TXT7");
    if (name != "TXT5" && name != "TXT6") continue;
    // Tiled colour-keyed over a photo: the pixels under red stay as they were.
    TBitmap photo = test_bitmaps::RandomBitmap(2 * p.W + 3, 2 * p.H + 1, 9u);
    // The photo is deliberately no multiple of the tile: for the 6 x 6 "TXT5" it is 15 x 13, so
    // the tiles at the right and bottom edges are cut off.
    const TBitmap before = CopyOfBitmap(photo);
    form.ApplyTextureResource(photo, p.Name, 22, true, TRect{0, 0, photo.Width(), photo.Height()});
    int kept = 0, changed = 0;
    for (int y = 0; y < photo.Height(); ++y)
      for (int x = 0; x < photo.Width(); ++x) {
        // Finds the tile pixel that covers x, y, with tiling starting at the photo's corner: for a
        // tile 6 wide, x = 13 falls on column 1.
        if (b.GetPixelColor(x % p.W, y % p.H) == clRed) {
          EXPECT_TRUE(SamePixel(photo, before, x, y)) << x << "," << y;
          ++kept;
        } else {
          changed += !SamePixel(photo, before, x, y);
        }
      }
    // Both counts must be positive, or the loop would pass without having met a red pixel or a
    // drawn one.
    EXPECT_GT(kept, 0);
    EXPECT_GT(changed, 0);
  }
}

}  // namespace

namespace {

// The dialog rows through the real window: "Flou gaussien..." previews on
// the layer, OK leaves one step named after the item and Edit > Repeat;
// "Peinture à l'huile..." cancelled leaves none and the layer as it was.
TEST_F(MainFilterCommandsTest, DialogItemsOpenTheirDialogOnOneOperation) {
  const TBitmap before = CopyOfBitmap(doc.Layer());
  Click("MenuFiltreFlouGauss");
  QWidget* gauss = form.ToolDialog();
  ASSERT_NE(gauss, nullptr) << "the dialog owns the image while shown";
  EXPECT_EQ(gauss->objectName().toStdString(), "GaussBlurForm");
  EXPECT_EQ(gauss->windowTitle().toStdString(), "Flou gaussien");
  auto* ok = gauss->findChild<QPushButton*>(QStringLiteral("BOk"));
  ASSERT_NE(ok, nullptr);
  ok->click();
  EXPECT_EQ(form.ToolDialog(), nullptr);
  ASSERT_EQ(doc.List.Count(), 1);
  EXPECT_EQ(doc.List.Current()->Caption, "Flou gaussien");
  EXPECT_FALSE(SamePixels(doc.Layer(), before));
  EXPECT_TRUE(form.OperationImage()->Empty());
  ASSERT_TRUE(form.RepeatEnabled());
  // Repeating adds the second step directly, without going through OK in the dialog again.
  form.RepeatLastOperation();
  EXPECT_EQ(doc.List.Count(), 2);
  // Holds the layer after two blurs, the state to which cancelling the next dialog must return.
  const TBitmap twice = CopyOfBitmap(doc.Layer());

  DropDownFilterMenus(form);
  Click("MenuFiltreHuile");
  QWidget* oil = form.ToolDialog();
  ASSERT_NE(oil, nullptr);
  oil->findChild<QPushButton*>(QStringLiteral("BApercu"))->click();
  // The preview computes on a worker; the layer takes it when it is done.
  auto* oilForm = qobject_cast<TFilterNForm*>(oil);
  ASSERT_NE(oilForm, nullptr);
  // Waits at most 20000 rounds of at least 1 ms, so roughly 20 seconds or more. Events are
  // processed in each round because the finished preview is taken over on this thread; merely
  // sleeping would never let it arrive.
  for (int i = 0; i < 20000 && oilForm->PreviewPending(); ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Tells a finished preview from a wait that ran out, since the loop ends in both cases.
  EXPECT_TRUE(oilForm->PreviewShown);
  // The preview must really have changed the layer, otherwise the comparison after cancelling
  // would prove nothing.
  EXPECT_FALSE(SamePixels(doc.Layer(), twice));
  oil->findChild<QPushButton*>(QStringLiteral("BAnnuler"))->click();
  EXPECT_EQ(doc.List.Count(), 2);
  EXPECT_TRUE(SamePixels(doc.Layer(), twice));
  EXPECT_TRUE(program.ui.Messages.empty());

  // While a dialog owns the image the dialog buttons do nothing.
  DropDownFilterMenus(form);
  Click("MenuFiltreFlouGauss");
  form.UpdateCommands();
  // Earlier beeps are counted out, so that each of the two refused buttons must add exactly one.
  const int beeps = program.ui.Beeps;
  form.FilterDialogClick(form.BtnReinforce);
  form.FilterDialogClick(form.BtnAntipoussiere);
  EXPECT_EQ(program.ui.Beeps, beeps + 2);
  EXPECT_EQ(form.ToolDialog()->objectName().toStdString(), "GaussBlurForm");
  // Closing without OK counts as a cancel: the history stays at two steps.
  form.ToolDialog()->close();
  EXPECT_EQ(doc.List.Count(), 2);
}

}  // namespace
