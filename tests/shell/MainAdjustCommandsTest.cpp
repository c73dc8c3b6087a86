// The Adjust menu on a real main window: the automatic corrections (their
// sample area, nothing-to-do cases and bytes against an independent numpy
// reference), the direct items, the quick-adjust chain, the tool bar and the
// colour dialogs' rows.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "FakeDocumentWindow.h"
#include "controls/ColorEditor.h"
#include "ProgramFolder.h"
#include "controls/MySlider.h"
#include "dialogs/adjust/ChgCoul2.h"
#include "dialogs/adjust/Histog.h"
#include "dialogs/adjust/Niv.h"
#include "dialogs/adjust/RVB.h"
#include "dialogs/filters/FiltreReg.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/PixelFilters.h"
#include "pixel/TestBitmaps.h"
#include "shell/AdjustRules.h"
#include "shell/MainForm.h"
#include "MainWindowDriving.h"

namespace {

using test_bitmaps::Px;
using test_bitmaps::SamePixels;

// Waits through SettlePreviews before handing back the same bitmap, so that the pixels are read
// after the pending preview work. The result is a reference to the live layer and not a snapshot:
// a test that needs an earlier state for a later comparison wraps it in CopyOfBitmap.
const TBitmap& Settled(const TBitmap& B) {
  SettlePreviews();
  return B;
}

// Finds the action by its object name among all descendants of the form. An unknown name throws,
// which gtest reports as a failure of the running test, so callers may use the result without a
// null check.
QAction* Action(TMainForm& Form, const char* Name) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Name));
  if (!a) throw std::runtime_error(std::string("no action ") + Name);
  return a;
}

// Runs a one-line import through the shell. Exit status 0 needs both an interpreter at that fixed
// path and an importable numpy; the output is thrown away, so a machine without them shows a
// skipped test and no noise.
bool HaveNumpy() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

// The two automatic corrections written again from their description: the
// middle-half sample, per-channel averages (sum div count) of the bytes in
// 77..177 and gamma tables Trunc(255 (v / 255)^(1 / (133 / avg))); the grey
// zones below 77, 77..177 and above, percents rounded half to even, and
// v + p (v - pivot) div 100 (truncating) on each half.
constexpr const char* kAutoScript = R"(import sys
import numpy as np
src, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
img = np.fromfile(src, dtype=np.uint8).reshape(h, w, 3).astype(np.int64)  # B, G, R
def sample(a):
    x0, x1 = sorted((3 * w // 4, w - 3 * w // 4))
    y0, y1 = sorted((3 * h // 4, h - 3 * h // 4))
    return a[y0:y1, x0:x1]
L = np.longdouble
s = sample(img)
levels = img.copy()
for i in range(3):
    v = s[..., i]
    inr = v[(v >= 77) & (v <= 177)]
    avg = int(inr.sum()) // len(inr)
    gm = L(133) / L(avg)
    t = np.trunc(L(255) * (np.arange(256, dtype=L) / L(255)) ** (L(1) / gm)).astype(np.int64)
    levels[..., i] = t[img[..., i]]
levels.astype(np.uint8).tofile(out + '/levels.raw')
b, g, r = (s[..., i].astype(L) for i in range(3))
grey = np.trunc(L('0.11') * b + L('0.59') * g + L('0.30') * r)
dark, light = int((grey < 77).sum()), int((grey > 177).sum())
mid = grey.size - dark - light
pd, pm, pl = (int(np.rint(100 * n / grey.size)) for n in (dark, mid, light))
def tdiv(a, b):
    return np.where(a >= 0, a // b, -((-a) // b))
def rng(a, p, lo, hi, pivot):
    m = (a >= lo) & (a <= hi)
    return np.where(m, np.clip(a + tdiv(p * (a - pivot), 100), 0, 255), a)
c = rng(img, int((pm - pd) / 2), 0, 127, 127)
c = rng(c, int((pm - pl) / 2), 128, 255, 128)
c.astype(np.uint8).tofile(out + '/contrast.raw')
print(int((pm - pd) / 2), int((pm - pl) / 2))
)";

// Mid tones around 128 with a few dark and light pixels.
TBitmap MidTonePicture(int W, int H) {
  TBitmap b(W, H, TPixelFormat::pf24bit);
  // The fixed seed gives the same picture on every run, so the percents worked out by the
  // reference do not move between runs.
  std::mt19937 rng(7);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // One column in thirteen of each row gets a dark value from 0 to 59, the others a value from
      // 90 to 169. For example x = 1, y = 2 gives 7 + 6 = 13, a multiple of 13, hence a dark
      // pixel. With the channel formulas below, the dark values give a grey under 77 and the
      // others a grey between 100 and 168, so no pixel falls near a zone limit.
      const int v = (x * 7 + y * 3) % 13 == 0 ? int(rng() % 60) : 90 + int(rng() % 80);
      // The bytes go in as blue, green, red. The three formulas differ so that each channel has
      // its own average, and a correction that mixed up two channels would not match the
      // reference.
      test_bitmaps::SetPx(b, x, y, TPixel24{uint8_t(v), uint8_t(std::min(255, v + 10)), uint8_t(v / 2 + 60)});
    }
  return b;
}

// A main window with one attached document, whose layer and history the tests read directly. The
// members are built in the order program folder, form, document and destroyed in reverse, so the
// document goes first; that is why the form must let go of it in TearDown. The default document is
// 16 by 16, the size that the rectangles {0, 0, 16, 16} in the tests rely on.
class MainAdjustCommandsTest : public ::testing::Test {
 protected:
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  std::unique_ptr<TDocumentWindow> doc = std::make_unique<TDocumentWindow>(16, 16);
  void SetUp() override { Attach(); }
  // The form drops its references while the document still exists; the document is destroyed right
  // after this, before the form.
  void TearDown() override { form.SetActiveDocument({}); }
  void Attach() {
    form.SetActiveDocument(doc->Refs());
    // No menu is really opened here, so the signal that Qt sends on opening is emitted by hand.
    // Together with the two update calls it brings the enabled states in line with the document
    // just attached, which Click depends on.
    emit form.MenuReglage->aboutToShow();
    form.UpdateMenu("MenuReglage");
    form.UpdateCommands();
  }
  // Swaps in a new document holding a copy of Picture, with a history of its own that starts
  // empty. The form is detached first, because the assignment destroys the old window. References
  // taken earlier from doc, such as its layer or its layered document, are dead after this call
  // and must be fetched again.
  void Replace(const TBitmap& Picture) {
    form.SetActiveDocument({});
    doc = std::make_unique<TDocumentWindow>(Picture.Width(), Picture.Height());
    CopyBitmap24Whole(Picture, doc->Layer());
    Attach();
  }
  void Click(const char* Name) {
    QAction* a = Action(form, Name);
    // Triggering a disabled action does nothing in Qt, so without this check a disabled item would
    // show up later as a puzzling pixel or history mismatch. The assertion leaves this helper
    // only: the calling test goes on.
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
  }
  bool RepeatOn() {
    // The state of the Repeat item is refreshed when its menu opens, so the opening is imitated
    // before the item is asked.
    emit form.MenuEdition->aboutToShow();
    form.UpdateMenu("MenuEdition");
    return form.MenuEditionRepeter->isEnabled();
  }
};

}  // namespace

TEST(AdjustRules, TheSampleAreaIsTheMiddleHalf) {
  struct TCase {
    int W;
    int Left, Right;  // columns of a rectangle starting at 10
  };
  // The expected columns follow from 3W/4 and W - 3W/4 in whole numbers, put in ascending order. A
  // width of 10 gives 7 and 3, hence 13 to 17; a width of 3 gives 2 and 1, hence a single column;
  // a width of 2 gives 1 and 1, an empty area. The right edge is exclusive.
  const TCase cases[] = {{2, 11, 11}, {3, 11, 12}, {4, 11, 13}, {10, 13, 17}, {0, 10, 10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.W);
    const TRect s = AutoSampleArea(TRect{10, 20, 10 + c.W, 20 + c.W});
    EXPECT_EQ(s.Left, c.Left);
    EXPECT_EQ(s.Right, c.Right);
    // The rectangle is a square, so the rows must repeat the columns once each origin, 20 and 10,
    // is taken off.
    EXPECT_EQ(s.Top - 20, c.Left - 10);
    EXPECT_EQ(s.Bottom - 20, c.Right - 10);
  }
}

TEST(AdjustRules, NothingToCorrectOnAnEmptySampleOrAChannelOutsideTheRange) {
  double r, g, b;
  int dark, light;
  const TBitmap grey = test_bitmaps::Filled(10, 10, test_bitmaps::Grey(128));
  EXPECT_TRUE(AutoLevelGammas(grey, AutoSampleArea(TRect{0, 0, 10, 10}), r, g, b));
  // Each byte is 128, inside 77..177, so the average is 128 and the factor is 133 / 128, a little
  // over 1: the picture is to be brightened slightly.
  EXPECT_DOUBLE_EQ(r, 133.0 / 128);
  // Two pixels wide: the sample is empty (no division by zero).
  EXPECT_FALSE(AutoLevelGammas(grey, AutoSampleArea(TRect{0, 0, 2, 10}), r, g, b));
  EXPECT_FALSE(AutoContrastPercents(grey, AutoSampleArea(TRect{0, 0, 2, 10}), dark, light));
  // Red all above 177.
  const TBitmap reddish = test_bitmaps::Filled(10, 10, TPixel24{128, 128, 200});
  // Blue and green at 128 are in range, so one channel without usable bytes is enough to refuse
  // the whole correction. The full rectangle is passed, which rules out an empty sample as the
  // cause.
  EXPECT_FALSE(AutoLevelGammas(reddish, TRect{0, 0, 10, 10}, r, g, b));
}

TEST_F(MainAdjustCommandsTest, AutoLevelsWithNoRedInRangeChangesNothingAndKeepsTheRepeat) {
  // Blue 128, green 100, red 30. The negative turns them into 127, 155 and 225: red alone ends
  // above 177. It also leaves one history step and a repeatable operation, which the refused
  // correction must not disturb.
  Replace(test_bitmaps::Filled(16, 16, TPixel24{128, 100, 30}));
  Click("MenuReglageNegatif");
  ASSERT_EQ(doc->List.Count(), 1);
  const TBitmap negated = CopyOfBitmap(Settled(doc->Layer()));  // red 225 now
  Click("MenuReglageNivAuto");
  EXPECT_EQ(doc->List.Count(), 1) << "no step that changed nothing";
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), negated));
  EXPECT_EQ(form.LastFilter.Caption, "Négatif");
  // The refused command must not leave its working copy of the picture behind.
  EXPECT_TRUE(form.OperationImage()->Empty());
}

TEST_F(MainAdjustCommandsTest, TheAutomaticCorrectionsMatchTheReference) {
  if (!HaveNumpy()) GTEST_SKIP() << "numpy missing";
  const TBitmap picture = MidTonePicture(24, 20);
  const std::filesystem::path dir = std::filesystem::path(program.path) / "auto";
  std::filesystem::create_directories(dir);
  // The stream is a temporary, closed at the end of this statement, so the script is completely on
  // disk before Python starts.
  std::ofstream(dir / "ref.py") << kAutoScript;
  WriteRawPixels(dir / "in.raw", picture);
  // Arguments in the script's order: source pixels, width, height, output folder. The two numbers
  // it prints go to percents.txt, and the quotes keep a folder name with spaces in one piece.
  const std::string cmd = "/usr/bin/python3 '" + (dir / "ref.py").string() + "' '" + (dir / "in.raw").string() +
                          "' 24 20 '" + dir.string() + "' > '" + (dir / "percents.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  TBitmap levels, contrast;
  ASSERT_TRUE(ReadRawPixels(dir / "levels.raw", 24, 20, levels));
  ASSERT_TRUE(ReadRawPixels(dir / "contrast.raw", 24, 20, contrast));
  int dark = 0, light = 0;
  std::ifstream(dir / "percents.txt") >> dark >> light;
  // The sample is columns 6 to 17 and rows 5 to 14, 120 pixels, of which 9 are dark and none
  // light. That is 7.5 and 92.5 percent, rounded half to even to 8 and 92, so the script prints
  // (92 - 8) / 2 = 42 and (92 - 0) / 2 = 46.
  EXPECT_GT(dark, 0) << "mid tones dominate: darker shadows";
  EXPECT_GT(light, 0) << "and lighter highlights";

  Replace(picture);
  Click("MenuReglageNivAuto");
  ASSERT_EQ(doc->List.Count(), 1);
  EXPECT_EQ(doc->List.Current()->Caption, "Niveaux automatiques");
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), levels));
  form.Undo();
  // Besides testing Undo, this puts the original picture back, which the contrast reference was
  // computed from. Without it the next comparison would start from the levelled picture.
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), picture));

  Action(form, "BtnAutoCtr")->trigger();
  EXPECT_EQ(doc->List.Current()->Caption, "Contraste automatique");
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), contrast));
  // Edit > Repeat runs the correction again on what the layer shows now.
  ASSERT_TRUE(RepeatOn());
  form.RepeatLastOperation();
  // The undone levels step is no longer counted: the contrast is the first step and its repetition
  // the second.
  EXPECT_EQ(doc->List.Count(), 2);
}

TEST_F(MainAdjustCommandsTest, DirectItemsAreOneStepEach) {
  struct TCase {
    const char* Item;
    const char* Caption;
    std::function<void(TBitmap&, const TRect&)> Reference;
  };
  // The cases run one after the other on the same document, so each one starts from the result of
  // the one before. A null Reference marks the item that is checked by a property of its result
  // and not byte by byte.
  const TCase cases[] = {
      {"MenuReglageTonsSombres", "Renforcer les tons sombres",
       [](TBitmap& L, const TRect& R) { RangeContrastRect24(L, 33, 0, 100, 100, R); }},
      {"MenuReglageTonsClairs", "Renforcer les tons clairs",
       [](TBitmap& L, const TRect& R) { RangeContrastRect24(L, 33, 150, 255, 150, R); }},
      {"MenuReglageNegatif", "Négatif", [](TBitmap& L, const TRect& R) { InvertRect24(L, R); }},
      {"MenuReglageTramage", "Tramage", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Item);
    // Copied before the click: the reference routine must start from the same pixels as the
    // command, and Settled alone would follow the layer as it changes.
    const TBitmap before = CopyOfBitmap(Settled(doc->Layer()));
    const int count = doc->List.Count();
    Click(c.Item);
    ASSERT_EQ(doc->List.Count(), count + 1);
    EXPECT_EQ(doc->List.Current()->Caption, c.Caption);
    EXPECT_EQ(form.LastFilter.Caption, c.Caption);
    if (c.Reference) {
      TBitmap expected = CopyOfBitmap(before);
      c.Reference(expected, TRect{0, 0, 16, 16});
      EXPECT_TRUE(SamePixels(Settled(doc->Layer()), expected));
    } else {
      // Inside its border the dither leaves only black and white.
      for (int y = 0; y < 15; ++y)
        for (int x = 1; x < 15; ++x) {
          // The loops leave out the first and last columns and the last row, which this check does
          // not cover. Equal channels with red at 0 or 255 mean pure black or pure white.
          const TPixel24 p = Px(Settled(doc->Layer()), x, y);
          ASSERT_TRUE((p.R == 0 || p.R == 255) && p.R == p.G && p.G == p.B) << x << "," << y;
        }
    }
  }
}

// ---- The quick-adjust chain --------------------------------------------------------

namespace {

// What a case does between the start and the final check. Plus and Minus press the brightness
// buttons; the others are events that may or may not end the run of presses that is kept as a
// single step.
enum TStep { Plus, Minus, SelectionChange, OtherLayer, Blur, UndoStep };

// One sequence of steps with its expected end. Applied is replayed on a copy of the starting
// pixels, so it lists the net changes the layer should show, not the presses: three presses that
// form one chain give a single entry.
struct TChainCase {
  const char* Name;
  std::vector<TStep> Steps;
  int Items;                 // history length at the end
  std::vector<int> Applied;  // the brightness steps the layer shows, in order
};

}  // namespace

TEST_F(MainAdjustCommandsTest, TheQuickChain) {
  // Presses in one chain are summed and applied afresh to the starting picture: plus, plus, minus
  // is 8 + 8 - 8 = 8 in one step, and a sum of 0 removes the step altogether. After a selection
  // change the second press is a step of its own, so 8 and -8 are replayed in turn. Blur followed
  // by its undo leaves the chain intact, so the minus still cancels the plus.
  const TChainCase cases[] = {
      {"plus minus", {Plus, Minus}, 0, {}},
      {"plus selection minus", {Plus, SelectionChange, Minus}, 2, {8, -8}},
      {"plus other-layer minus", {Plus, OtherLayer, Minus}, 2, {-8}},
      {"plus plus minus", {Plus, Plus, Minus}, 1, {8}},
      {"plus minus minus", {Plus, Minus, Minus}, 1, {-8}},
      {"plus blur undo minus", {Plus, Blur, UndoStep, Minus}, 0, {}},
  };
  for (const TChainCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Replace(test_bitmaps::RandomBitmap(16, 16, 3u));
    // Taken after Replace, which destroyed the document of the previous case.
    TLayeredDocument& d = doc->View->Document();
    TBitmap expected = CopyOfBitmap(Settled(doc->Layer()));
    // The loop's body is the switch itself, so a break ends the current step and the loop goes on
    // to the next.
    for (TStep s : c.Steps) switch (s) {
        case Plus: Click("BtnLumPlus"); break;
        case Minus: Click("BtnLumMoins"); break;
        // Ends the chain by a direct call to the form, with no selection being changed.
        case SelectionChange: form.EndQuickAdjustChain(); break;
        case OtherLayer: {
          TBitmap image = test_bitmaps::RandomBitmap(16, 16, 9u);
          // The layer is added straight to the model, so it makes no history step: the 2 expected
          // for this case are the plus and the minus. The new layer becomes current, and from here
          // the expected pixels are those of its image; this is why the case lists -8 alone.
          d.CurrentLayerIndex = d.AddBitmapLayer(&image, nullptr, "Calque", 255, TPoint{0, 0});
          expected = CopyOfBitmap(image);
          break;
        }
        case Blur:
          emit form.MenuFiltre->aboutToShow();
          // The filter items sit in submenus, each refreshed by its own opening signal. Emitting
          // them all gets the blur item enabled for Click.
          for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
          Click("MenuFiltreFlou");
          break;
        case UndoStep: form.Undo(); break;
      }
    // Replayed one call at a time: 8 followed by -8 need not give back the original bytes near the
    // ends of the range, so the entries must not be added up here.
    for (int step : c.Applied) BrightnessRect24(expected, step, TRect{0, 0, 16, 16});
    EXPECT_EQ(doc->List.Count(), c.Items);
    EXPECT_TRUE(SamePixels(Settled(doc->Layer()), expected));
    EXPECT_TRUE(form.OperationImage()->Empty());
    if (c.Items == 0) {
      EXPECT_FALSE(RepeatOn()) << "the taken-back step leaves no repeat";
    }
  }
}

TEST_F(MainAdjustCommandsTest, TheQuickButtonsSitInFrontOfTheFilterButtonsWithTheirHints) {
  std::vector<std::string> names, hints;
  for (QAction* a : form.ToolBar3->actions()) {
    // A separator is written as a bar, so that the comparison covers the grouping of the buttons
    // as well as their order.
    names.push_back(a->isSeparator() ? "|" : a->objectName().toStdString());
    if (a->objectName().startsWith(QLatin1String("Btn")) && !a->isSeparator())
      hints.push_back(a->toolTip().toStdString());
  }
  const std::vector<std::string> front = {"BtnAutoNiv", "BtnAutoCtr", "|", "BtnLumMoins", "BtnLumPlus", "BtnCtrMoins",
                                          "BtnCtrPlus", "BtnColMoins", "BtnColPlus", "BtnGamMoins", "BtnGamPlus", "|",
                                          "BtnRGB", "BtnHistog", "BtnVariante", "|", "BtnAdoucir"};
  // Stops the test on a shorter tool bar; the range taken on the next line would otherwise run
  // past the end of the vector.
  ASSERT_GE(names.size(), front.size());
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + long(front.size())), front);
  // One hint for each of the thirteen buttons before BtnAdoucir. Separators were not collected, so
  // the positions here run on without gaps.
  const std::vector<std::string> expected = {"Niveaux automatiques", "Contraste automatique", "Luminosité (-)",
                                             "Luminosité (+)", "Contraste (-)", "Contraste (+)", "Saturation (-)",
                                             "Saturation (+)", "Correction gamma (-)", "Correction gamma (+)",
                                             "Balance des couleurs", "Histogramme", "Variation de teinte"};
  EXPECT_EQ(std::vector<std::string>(hints.begin(), hints.begin() + long(expected.size())), expected);
}

TEST_F(MainAdjustCommandsTest, EachQuickPairStepsItsRoutine) {
  struct TCase {
    const char* Button;
    std::function<void(TBitmap&, const TRect&)> Reference;
  };
  const TCase cases[] = {
      {"BtnCtrPlus", [](TBitmap& L, const TRect& R) { ContrastRect24(L, 10, R); }},
      {"BtnCtrMoins", [](TBitmap& L, const TRect& R) { ContrastRect24(L, -10, R); }},
      {"BtnColPlus", [](TBitmap& L, const TRect& R) { SaturationRect24(L, 20, R); }},
      {"BtnColMoins", [](TBitmap& L, const TRect& R) { SaturationRect24(L, -20, R); }},
      {"BtnGamPlus", [](TBitmap& L, const TRect& R) { GammaRect24(L, R, 1.2); }},
      {"BtnGamMoins", [](TBitmap& L, const TRect& R) { GammaRect24(L, R, 0.8); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Button);
    // A new document for each button, so that the history count is 1 each time and the presses
    // cannot add up.
    Replace(test_bitmaps::RandomBitmap(16, 16, 5u));
    TBitmap expected = CopyOfBitmap(Settled(doc->Layer()));
    c.Reference(expected, TRect{0, 0, 16, 16});
    Click(c.Button);
    EXPECT_EQ(doc->List.Count(), 1);
    // The history caption is compared with the button's own hint, so the two texts have to be
    // changed together.
    EXPECT_EQ(doc->List.Current()->Caption, Action(form, c.Button)->toolTip().toStdString());
    EXPECT_TRUE(SamePixels(Settled(doc->Layer()), expected));
  }
}

TEST_F(MainAdjustCommandsTest, EveryBuiltItemIsEnabledAndTheDialogRowsOpenTheirDialogs) {
  const char* const built[] = {"MenuReglageLC",       "MenuReglageTS",         "MenuReglageGamma", "MenuReglageRVB",
                               "MenuReglageNiveaux",
                               "MenuReglageNivAuto",  "MenuReglageCtrAuto",    "MenuReglageTonsSombres",
                               "MenuReglageTonsClairs", "MenuReglageInversionRVB", "MenuReglageRemplacer",
                               "MenuReglageBichromie", "MenuReglageTramage",   "MenuReglageNegatif",
                               "MenuReglagePosteriser", "MenuReglageHistog", "MenuReglageRemplacer2"};
  for (const char* name : built) EXPECT_TRUE(Action(form, name)->isEnabled()) << name;
  struct TCase {
    const char* Item;
    const char* Caption;
  };
  // The last two items belong to the filter menu, which is why both menus are refreshed before
  // each click below.
  const TCase dialogs[] = {{"MenuReglageInversionRVB", "Inversion RVB"},
                           {"MenuReglagePosteriser", "Postériser"},
                           {"MenuFiltreBruit", "Ajouter du bruit"},
                           {"MenuFiltreFiltre", "Filtre coloré"}};
  for (const TCase& c : dialogs) {
    SCOPED_TRACE(c.Item);
    emit form.MenuFiltre->aboutToShow();
    for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
    form.UpdateMenu("MenuReglage");
    Click(c.Item);
    // The step is already in the history while the dialog is open; OK then leaves the count at 1.
    ASSERT_EQ(doc->List.Count(), 1);
    QWidget* dialog = QApplication::activeModalWidget();
    (void)dialog;
    TFilterNForm* shown = nullptr;
    // The dialogs share the base class TFilterNForm, so the visible one is found by that type and
    // identified by its title afterwards.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TFilterNForm*>(w); f && f->isVisible()) shown = f;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle().toStdString(), c.Caption);
    shown->BOk->click();
    EXPECT_EQ(doc->List.Count(), 1);
    form.Undo();
    // Undo alone need not empty the list, and the next pass expects a count of exactly 1 once its
    // dialog opens.
    doc->List.Clear();
  }
}

TEST_F(MainAdjustCommandsTest, BrightnessContrastAtZeroLeavesNoStep) {
  Click("MenuReglageLC");
  ASSERT_TRUE(LumCtrForm && LumCtrForm->isVisible());
  // While a dialog is open, the operation image holds the picture as it was before the operation,
  // whatever the layer is showing. The dialog tests take their reference from it.
  const TBitmap before = CopyOfBitmap(*form.OperationImage());
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), before)) << "nothing applied at opening";
  LumCtrForm->BOk->click();
  EXPECT_EQ(doc->List.Count(), 0);
  // Remembered values are applied at once when the dialog opens again.
  Click("MenuReglageLC");
  LumCtrForm->TBN->setValue(50);
  // Setting the value from code is not a mouse release, so the release handler, which makes the
  // preview, is called by hand.
  LumCtrForm->SliderReleased();
  LumCtrForm->BOk->click();
  ASSERT_EQ(doc->List.Count(), 1);
  const TBitmap applied = CopyOfBitmap(Settled(doc->Layer()));
  form.Undo();
  Click("MenuReglageLC");
  // The slider is not touched this time: the 50 remembered from the last OK must produce the same
  // pixels on opening. Cancel then has a real change to take back.
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), applied));
  LumCtrForm->BAnnuler->click();
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), before));
}

// ---- The colour dialogs --------------------------------------------------------------

TEST(ColorAdjustDialogs, SliderValuesReachTheRoutinesAtFourFifths) {
  // Four fifths, rounded to the nearest whole number: 13 gives 10.4 and so 10, -3 gives -2.4 and
  // so -2. The case 1 gives 0.8 and so 1, which tells rounding from truncation.
  const std::pair<int, int> cases[] = {{100, 80}, {13, 10}, {-3, -2}, {-100, -80}, {0, 0}, {1, 1}};
  for (auto [slider, percent] : cases) EXPECT_EQ(FourFifths(slider), percent) << slider;
}

TEST_F(MainAdjustCommandsTest, HueOnRedTurnsEveryChannelButSaturatesRedOnly) {
  Click("MenuReglageTS");
  ASSERT_TRUE(HueSatForm && HueSatForm->isVisible());
  const TBitmap before = CopyOfBitmap(*form.OperationImage());
  HueSatForm->ComboBox2->setCurrentIndex(1);  // "Rouge"
  HueSatForm->TBN->setValue(40);
  HueSatForm->TrackBar1->setValue(-50);
  HueSatForm->SliderReleased();
  TBitmap expected = CopyOfBitmap(before);
  HueShiftRect24(expected, 40, TRect{0, 0, 16, 16});
  // The order of the two reference calls counts: the hue is turned first, for all channels, and
  // the saturation then works on the turned colours, with 0 for green and blue. Both slider values
  // go in unscaled.
  ChannelSaturationRect24(expected, -50, 0, 0, TRect{0, 0, 16, 16});
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), expected));
  // "Réinitialiser" puts the layer back at once and leaves neutral values.
  HueSatForm->BReset->click();
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), before));
  EXPECT_EQ(HueSatForm->TBN->value(), 0);
  EXPECT_EQ(HueSatForm->TrackBar1->value(), 0);
  EXPECT_EQ(HueSatForm->ComboBox2->currentIndex(), 0);
  HueSatForm->BOk->click();
  // Reset left neutral values, so OK finds nothing to apply and the step made at opening goes
  // away.
  EXPECT_EQ(doc->List.Count(), 0);
}

TEST_F(MainAdjustCommandsTest, GammaShowsTheFactorAndAppliesItToTheChosenChannels) {
  Click("MenuReglageGamma");
  ASSERT_TRUE(GammaForm && GammaForm->isVisible());
  EXPECT_EQ(GammaForm->LblN->text().toStdString(), "Niveau : 1.00");
  const TBitmap before = CopyOfBitmap(*form.OperationImage());
  GammaForm->ComboBox1->setCurrentIndex(4);  // cyan: green and blue
  // The slider counts hundredths: 150 is a factor of 1.50, as the label shows. The chosen entry
  // leaves red at 1.0 in the reference call below, whose factors come in the order red, green,
  // blue.
  GammaForm->TBN->setValue(150);
  GammaForm->SliderReleased();
  EXPECT_EQ(GammaForm->LblN->text().toStdString(), "Niveau : 1.50");
  TBitmap expected = CopyOfBitmap(before);
  ChannelGammaRect24(expected, TRect{0, 0, 16, 16}, 1.0, 1.5, 1.5);
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), expected));
  GammaForm->BOk->click();
  EXPECT_EQ(doc->List.Count(), 1);
  EXPECT_EQ(form.LastFilter.Caption, "Correction gamma");
  // The form is reached through a global and its values can outlive one opening, so they are set
  // back to neutral at the end.
  GammaForm->ResetParams();
}

TEST_F(MainAdjustCommandsTest, TheColourFilterInvertedPushesAwayFromItsColour) {
  emit form.MenuFiltre->aboutToShow();
  for (QMenu* m : form.MenuFiltre->findChildren<QMenu*>()) emit m->aboutToShow();
  Click("MenuFiltreFiltre");
  ASSERT_TRUE(ColoredLayerForm && ColoredLayerForm->isVisible());
  const TBitmap before = CopyOfBitmap(*form.OperationImage());
  ColoredLayerForm->CheckBox2->setChecked(true);
  ColoredLayerForm->BApercuClick();
  TBitmap expected = CopyOfBitmap(before);
  // The inverted box shows up as a negative blend amount, -30, with the same colour.
  BlendRectWithColor24(expected, clMaroon, -30, TRect{0, 0, 16, 16});
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), expected));
  ColoredLayerForm->BAnnuler->click();
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), before));
  EXPECT_EQ(doc->List.Count(), 0);
  ColoredLayerForm->CheckBox2->setChecked(false);
}

TEST_F(MainAdjustCommandsTest, ColourReplacementAtToleranceZeroReplacesExactMatchesOnly) {
  TBitmap picture = test_bitmaps::Filled(16, 16, test_bitmaps::Grey(254));
  // The picked colour and its background differ by one level, 255 against 254, so even a tolerance
  // of 1 taken for 0 would change the odd columns.
  for (int x = 0; x < 16; x += 2) test_bitmaps::SetPx(picture, x, 3, test_bitmaps::Grey(255));
  Replace(picture);
  Click("MenuReglageRemplacer");
  ASSERT_TRUE(ReplaceColorForm && ReplaceColorForm->isVisible());
  ReplaceColorForm->TBN->setValue(0);
  // A colour picked on the image goes to the edit whose pipette is down.
  ReplaceColorForm->ColorPicked(clWhite);
  // The first pick went to edit 1 without a click, so its pipette was the one down. The last line
  // of the test presses it again to restore that state.
  ReplaceColorForm->Pipette2->click();
  ReplaceColorForm->ColorPicked(clRed);
  EXPECT_EQ(ReplaceColorForm->ColorEdit1->Color(), clWhite);
  EXPECT_EQ(ReplaceColorForm->ColorEdit2->Color(), clRed);
  ReplaceColorForm->BApercuClick();
  for (int x = 0; x < 16; ++x) {
    const TPixel24 p = Px(Settled(doc->Layer()), x, 3);
    if (x % 2 == 0) {
      EXPECT_EQ(p.R, 255);
      EXPECT_EQ(p.G, 0);
    } else {
      EXPECT_EQ(p.R, 254);
      EXPECT_EQ(p.G, 254);
    }
  }
  ReplaceColorForm->BAnnuler->click();
  ReplaceColorForm->Pipette1->click();
}

// ---- Colour balance and tones ------------------------------------------------------

TEST_F(MainAdjustCommandsTest, TheTonesDialogSpreadsTheDarkAndLightLevels) {
  TBitmap ramp(256, 1, TPixelFormat::pf24bit);
  // The column number is the level, so a pixel read at x shows what became of level x.
  for (int x = 0; x < 256; ++x) test_bitmaps::SetPx(ramp, x, 0, test_bitmaps::Grey(x));
  struct TCase {
    int Threshold1, Intensity1, Threshold2, Intensity2;
    std::vector<std::pair<int, int>> Levels;  // level before, after
  };
  // In the first case the dark side is pushed fully down: 50 falls to 0, the threshold 100 stays,
  // and 101 is out of reach. In the second the light side is pulled fully to its threshold: 200
  // and 255 both land on 150, while 149 and 50 stay. An intensity of 0 leaves its side alone.
  const TCase cases[] = {
      {100, 100, 150, 0, {{50, 0}, {100, 100}, {101, 101}, {200, 200}}},
      {100, 0, 150, -100, {{150, 150}, {200, 150}, {255, 150}, {149, 149}, {50, 50}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Intensity1);
    Replace(ramp);
    Click("MenuReglageNiveaux");
    ASSERT_TRUE(NiveauxForm && NiveauxForm->isVisible());
    NiveauxForm->TBSeuil1->setValue(c.Threshold1);
    NiveauxForm->TBInt1->setValue(c.Intensity1);
    NiveauxForm->TBSeuil2->setValue(c.Threshold2);
    NiveauxForm->TBInt2->setValue(c.Intensity2);
    // A change without a release (a wheel step) is applied by OK.
    NiveauxForm->BOk->click();
    ASSERT_EQ(doc->List.Count(), 1);
    for (auto [before, after] : c.Levels) EXPECT_EQ(Px(Settled(doc->Layer()), before, 0).G, after) << before;
    // Sets the dialog back to its neutral values before the next pass.
    NiveauxForm->ResetParams();
  }
  // Both intensities at 0 (the remembered values reset): OK leaves no step.
  Replace(ramp);
  Click("MenuReglageNiveaux");
  NiveauxForm->BReset->click();
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), ramp));
  NiveauxForm->BOk->click();
  EXPECT_EQ(doc->List.Count(), 0);
}

TEST_F(MainAdjustCommandsTest, ColourBalanceReopensWithItsValuesAndRepeats) {
  // Blue 40, green 90, red 0. With red at 0, the full slider has the whole range to cross and must
  // end at 255, while green shows that the other channels are not touched.
  Replace(test_bitmaps::Filled(16, 16, TPixel24{40, 90, 0}));
  Action(form, "BtnRGB")->trigger();
  ASSERT_TRUE(RVBForm && RVBForm->isVisible());
  const TBitmap before = CopyOfBitmap(*form.OperationImage());
  RVBForm->TBRouge->setValue(100);
  RVBForm->SliderReleased();
  EXPECT_EQ(Px(Settled(doc->Layer()), 0, 0).R, 255);
  EXPECT_EQ(Px(Settled(doc->Layer()), 0, 0).G, 90);
  // Reset puts the layer back without a new preview.
  RVBForm->BReset->click();
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), before));
  EXPECT_EQ(RVBForm->TBRouge->value(), 0);
  RVBForm->TBRouge->setValue(20);
  RVBForm->TBBleu->setValue(-10);
  RVBForm->SliderReleased();
  RVBForm->BOk->click();
  ASSERT_EQ(doc->List.Count(), 1);
  TBitmap expected = CopyOfBitmap(before);
  ChannelBrightnessRect24(expected, 20, 0, -10, TRect{0, 0, 16, 16});
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), expected));
  // Edit > Repeat applies the same balance once more.
  ASSERT_TRUE(RepeatOn());
  form.RepeatLastOperation();
  ASSERT_EQ(doc->List.Count(), 2);
  // Applied to the expected picture a second time: Repeat works on the current layer, not on the
  // original.
  ChannelBrightnessRect24(expected, 20, 0, -10, TRect{0, 0, 16, 16});
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), expected));
  // Reopened with (20, 0, -10): previewed at once.
  form.Undo();
  form.Undo();
  // Two undos take back the balance and its repetition, so the layer is the original again; the
  // list is then emptied.
  doc->List.Clear();
  Action(form, "MenuReglageRVB")->trigger();
  TBitmap once = CopyOfBitmap(before);
  ChannelBrightnessRect24(once, 20, 0, -10, TRect{0, 0, 16, 16});
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), once));
  RVBForm->BAnnuler->click();
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), before));
  RVBForm->ResetParams();
}

// ---- The histogram ---------------------------------------------------------------------

TEST(HistogramLevels, TheMidtoneThumbAndTheGamma) {
  // The middle thumb runs from gamma 10 at the black end through 1 in the middle to 0.1 at the
  // white end.
  EXPECT_DOUBLE_EQ(THistogForm::GammaOfMidtone(0, 255, 0), 10.0);
  EXPECT_DOUBLE_EQ(THistogForm::GammaOfMidtone(0, 255, 255), 0.1);
  EXPECT_DOUBLE_EQ(THistogForm::GammaOfMidtone(0, 255, 127), 1.0);
  EXPECT_DOUBLE_EQ(THistogForm::GammaOfMidtone(40, 40, 40), 1.0) << "no division by zero";
  // The white thumb moved with gamma 2.00: mid - below / 9.
  EXPECT_EQ(THistogForm::MidtoneOfGamma(0, 200, 2.0), int(std::nearbyint(100 - 100.0 / 9)));
  EXPECT_EQ(THistogForm::MidtoneOfGamma(0, 200, 1.0), 100);
  EXPECT_EQ(THistogForm::MidtoneOfGamma(0, 200, 0.1), 200);
}

TEST_F(MainAdjustCommandsTest, TheHistogramDoesNotOpenForAHundredPixels) {
  Replace(test_bitmaps::RandomBitmap(10, 10, 2u));
  Action(form, "BtnHistog")->trigger();
  EXPECT_EQ(doc->List.Count(), 0);
  // The form may not have been created at all, which is just as good an outcome as a hidden one.
  EXPECT_TRUE(!HistogForm || !HistogForm->isVisible());
}

TEST_F(MainAdjustCommandsTest, TheHistogramOfAWhiteImageAndItsLevels) {
  Replace(test_bitmaps::Filled(16, 16, test_bitmaps::Grey(255)));
  Click("MenuReglageHistog");
  ASSERT_TRUE(HistogForm && HistogForm->isVisible());
  ASSERT_EQ(doc->List.Count(), 1);
  EXPECT_EQ(HistogForm->LblMoyenne->text().toStdString(), "Moyenne : 255.00");
  EXPECT_EQ(HistogForm->LblMediane->text().toStdString(), "Médiane : 255");
  EXPECT_EQ(HistogForm->LblPixels->text().toStdString(), "256 pixels");
  EXPECT_EQ(HistogForm->LblInMin->text().toStdString(), "Minimum : 0");
  // The bar of 255 is cut at the top; the bar of 0 is empty.
  const TBitmap& picture = HistogForm->HistoPicture;
  // Level v is drawn in column v + 1, so 255 is at 256 and 0 at 1. Bars are black on white: black
  // in the top row means a full-height bar, and white near the bottom of column 1 an empty one.
  EXPECT_EQ(Px(picture, 256, 0).R, 0);
  EXPECT_EQ(Px(picture, 256, picture.Height() - 2).R, 0);
  EXPECT_EQ(Px(picture, 1, picture.Height() - 2).R, 255);
  // OK with neutral levels leaves no step.
  HistogForm->BOkClick();
  EXPECT_EQ(doc->List.Count(), 0);
}

TEST_F(MainAdjustCommandsTest, TheHistogramPreviewsOnReleaseAndPicksTheBlackPoint) {
  TBitmap ramp(256, 2, TPixelFormat::pf24bit);
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 2; ++y) test_bitmaps::SetPx(ramp, x, y, test_bitmaps::Grey(x));
  Replace(ramp);
  Click("MenuReglageHistog");
  ASSERT_TRUE(HistogForm && HistogForm->isVisible());
  // The white thumb dragged with the mouse to 200; the preview follows the release.
  TMySlider* in = HistogForm->SliderIn;
  const QPoint from = in->ThumbPoint(2), to(in->PositionOfValue(200), from.y());
  QTest::mousePress(in, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(in, to);
  QTest::mouseRelease(in, Qt::LeftButton, Qt::NoModifier, to);
  // The value is read back because a mouse position is a whole pixel and need not fall exactly on
  // 200. The later checks use this value.
  const int white = in->GetThumbValue(2);
  ASSERT_LT(white, 255);
  // Moving the white thumb keeps gamma at 1.0, so the middle thumb has to follow to the new
  // centre.
  EXPECT_EQ(in->GetThumbValue(1), THistogForm::MidtoneOfGamma(0, white, 1.0));
  EXPECT_EQ(Px(Settled(doc->Layer()), white, 0).R, 255);
  // The black point picked on the image: SB1 is down.
  HistogForm->ColorPicked(TColor(0x141414));
  // 0x14 is 20 in each channel, so the picked grey gives a black point of 20.
  EXPECT_EQ(in->GetThumbValue(0), 20);
  const auto t = LevelsTable(20, white, 1.0, 0, 255);
  for (int x = 0; x < 256; ++x) ASSERT_EQ(Px(Settled(doc->Layer()), x, 0).G, t[x]) << x;
  HistogForm->BOkClick();
  EXPECT_FALSE(HistogForm->isVisible());
  ASSERT_EQ(doc->List.Count(), 1);
  EXPECT_EQ(form.LastFilter.Caption, "Histogramme");
  // Changing the channel puts the layer back and resets the levels.
  form.Undo();
  doc->List.Clear();
  Click("MenuReglageHistog");
  HistogForm->ColorPicked(TColor(0x141414));
  // Proves that the pick changed the layer, so that the comparison after the channel change means
  // something.
  EXPECT_NE(Px(Settled(doc->Layer()), 30, 0).R, 30);
  HistogForm->CmbCouche->setCurrentIndex(1);
  HistogForm->CmbCoucheChange();
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), ramp));
  // The slider pointer was taken at the first opening and is still used here: the test relies on
  // the same form object being opened again.
  EXPECT_EQ(in->GetThumbValue(0), 0);
  HistogForm->close();
  EXPECT_EQ(doc->List.Count(), 0);
}

// ---- Replacing a colour range ----------------------------------------------------------

TEST_F(MainAdjustCommandsTest, ARangeTakesTheHueOfColourTwo) {
  TBitmap picture = test_bitmaps::Filled(16, 16, TPixel24{255, 255, 0});  // aqua
  // One level of blue away from the filled colour, to test tolerance 0. The grey pixel has no
  // saturation, so giving it another hue cannot change it.
  test_bitmaps::SetPx(picture, 1, 1, TPixel24{254, 255, 0});
  test_bitmaps::SetPx(picture, 2, 2, test_bitmaps::Grey(128));
  Replace(picture);
  Click("MenuReglageRemplacer2");
  ASSERT_TRUE(ChgCouleur2Form && ChgCouleur2Form->isVisible());
  ChgCouleur2Form->ColorPicked(TColor(0xFFFF00));  // aqua as colour 1
  ChgCouleur2Form->TBN2->setValue(0);
  // The last column of the strip is hue 359; the first hue 0 (red).
  ChgCouleur2Form->StripClicked(ChgCouleur2Form->ImgDegrade->width() - 1);
  EXPECT_EQ(ChgCouleur2Form->TBN->value(), 359);
  ChgCouleur2Form->StripClicked(0);
  EXPECT_EQ(ChgCouleur2Form->TBN->value(), 0);
  ChgCouleur2Form->BApercuClick();
  EXPECT_EQ(Px(Settled(doc->Layer()), 0, 0).R, 255) << "exact match: red hue, same saturation and value";
  EXPECT_EQ(Px(Settled(doc->Layer()), 0, 0).B, 0);
  EXPECT_EQ(Px(Settled(doc->Layer()), 1, 1).B, 254) << "tolerance 0: the near colour stays";
  // Tolerance 200 round grey 128 matches every pixel; a grey keeps its grey.
  ChgCouleur2Form->ColorPicked(TColor(0x808080));
  ChgCouleur2Form->TBN2->setValue(200);
  // The handler is called directly, so the new tolerance is taken in before the preview is asked
  // for.
  ChgCouleur2Form->ParamChanged(false);
  ChgCouleur2Form->BApercuClick();
  EXPECT_EQ(Px(Settled(doc->Layer()), 1, 1).R, 255);
  EXPECT_EQ(Px(Settled(doc->Layer()), 2, 2).R, 128);
  EXPECT_EQ(Px(Settled(doc->Layer()), 2, 2).G, 128);
  // Live preview unchecked: the layer back; OK previews again.
  ChgCouleur2Form->CBRealTime->setChecked(true);
  // Checked first and then unchecked, so that the change to unchecked really happens whatever the
  // state of the box was.
  ChgCouleur2Form->CBRealTime->setChecked(false);
  EXPECT_TRUE(SamePixels(Settled(doc->Layer()), picture));
  ChgCouleur2Form->BOk->click();
  ASSERT_EQ(doc->List.Count(), 1);
  // The layer held the original picture when OK was clicked, so red here shows that OK applied the
  // replacement itself.
  EXPECT_EQ(Px(Settled(doc->Layer()), 0, 0).R, 255);
  EXPECT_EQ(Px(Settled(doc->Layer()), 0, 0).B, 0);
  EXPECT_EQ(form.LastFilter.Caption, "Remplacer une gamme");
}
