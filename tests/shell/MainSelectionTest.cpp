// The Selection menu, the selection popup and the keys of a document on a
// real main window, offscreen: the menu's rules as tables (cross-checked
// with numpy where Python has it), then its commands, the shape files, the
// popups' states and the keys.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMenu>
#include <QTest>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/Pixel24.h"
#include "platform/core/Texts.h"
#include "platform/ui/InputState.h"
#include "shell/MainForm.h"
#include "shell/SelectionRules.h"

namespace {

namespace fs = std::filesystem;

// The shell's exit status is 0 just when python3 is there and the import succeeds, so a missing
// interpreter and a missing module give the same answer. The output is thrown away to keep the
// test log readable.
bool HaveNumpy() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

// Runs the script from a temporary file and returns what it printed. The process id in the name
// keeps test processes that run side by side from overwriting each other's script. Error output is
// merged into the result, so a Python traceback comes back as text, and a shell that cannot be
// started gives an empty string.
std::string Python(const std::string& Script) {
  const std::string file = fs::temp_directory_path() / ("brw-sel-" + std::to_string(::getpid()) + ".py");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the interpreter opens it.
  std::ofstream(file) << Script;
  std::string out;
  if (FILE* f = popen(("/usr/bin/python3 " + file + " 2>&1").c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    // Waits for the interpreter to end, so the script is removed only after it has been used.
    pclose(f);
  }
  fs::remove(file);
  return out;
}

// Searches all descendants of the form by object name. The expectation reports a wrong name but
// does not stop the test, and null is still returned.
QAction* Named(TMainForm& Form, const char* Name) {
  QAction* a = Form.findChild<QAction*>(QString::fromLatin1(Name));
  EXPECT_NE(a, nullptr) << Name;
  return a;
}

QMenu* Menu(TMainForm& Form, const char* Name) {
  QMenu* m = Form.findChild<QMenu*>(QString::fromLatin1(Name));
  EXPECT_NE(m, nullptr) << Name;
  return m;
}

// Drops a menu down and up again, as the user does.
void Open(QMenu* M) {
  // popup() emits aboutToShow and returns without waiting for a choice, where exec() would block
  // the test. The tests call this before they read the enabled and checked states of the items.
  M->popup(QPoint(0, 0));
  M->hide();
}

// Counts the program's own message boxes (the reader's errors) and closes
// each with its default answer.
struct TBoxCounter {
  std::vector<std::string> Texts;
  TMessageBoxRunner previous;
  TBoxCounter() {
    // The lambda keeps a pointer to this object, so the counter has to stay where it was built
    // while its runner is installed. The destructor puts the earlier runner back, which limits the
    // counting to the enclosing scope.
    previous = SetMessageBoxRunner([this](TMsgDlgForm& Box) {
      (void)Box;
      Texts.push_back("box");
      return mrOk;
    });
  }
  ~TBoxCounter() { SetMessageBoxRunner(previous); }
};

// The selected pixels of the document (black = selected in the mask).
std::vector<bool> SelectedPixels(int W, int H) {
  // The result is row by row, W entries a row, and starts as not selected. With no mask, or for
  // pixels beyond the mask's own size, that value stands.
  std::vector<bool> out(size_t(W) * H, false);
  auto mask = DocumentSelectionMask(false, false);
  if (!mask) return out;
  for (int y = 0; y < H && y < mask->Height(); ++y) {
    const uint8_t* row = mask->ScanLine(y);
    // The mask has three bytes a pixel, and the first one is enough to tell black from the rest.
    for (int x = 0; x < W && x < mask->Width(); ++x) out[size_t(y) * W + x] = row[3 * x] == 0;
  }
  return out;
}

// A layer of W x H at (X, Y) whose mask is Alpha(x, y) (0 opaque, 255
// transparent), added above the current one.
template <class F>
void AddMaskedLayer(int X, int Y, int W, int H, F Alpha, TColor Colour = clRed) {
  TBitmap image, mask;
  NewBitmap24(image, W, H, Colour);
  NewBitmap24(mask, W, H, clBlack);
  for (int y = 0; y < H; ++y) {
    uint8_t* row = mask.ScanLine(y);
    // The three bytes of a mask pixel get the same value, so the mask is a grey picture whichever
    // channel is read.
    for (int x = 0; x < W; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(Alpha(x, y));
  }
  AddImageLayer("#1", image, &mask, X, Y);
}

// ---- The rules -----------------------------------------------------------------

struct TRatioCase {
  TRect Sel;
  // 0 is 2:1, 1 is 3:2, 2 is 4:3 and 3 is 16:9, long side to short side; -1 asks for a square.
  int Tag;
  int BackW, BackH;
  TRect Expected;
};

TEST(SelectionRules, RatioTable) {
  // The last row, traced: 20 x 100 is portrait, so W := Round(100 / 1.5) = 67, wider than the
  // picture's 50. W becomes 50 and H := Round(50 * 1.5) = 75. From the left edge 40 it would reach
  // 90, so it is moved back to start at 0.
  const TRatioCase cases[] = {
      // Portrait keeps its height: W := Round(300 / (16/9)) = 169.
      {{0, 0, 100, 300}, 3, 1000, 1000, {0, 0, 169, 300}},
      // Cut to the picture first (400 x 150), then H := 200 is too high.
      {{0, 0, 400, 300}, 0, 500, 150, {0, 0, 300, 150}},
      // Square of the shorter side at the same top-left.
      {{10, 20, 110, 70}, -1, 500, 500, {10, 20, 60, 70}},
      // Halves go to the even side: 5 / 2 = 2.5 gives 2, 7 / 2 = 3.5 gives 4.
      {{0, 0, 5, 1}, 0, 50, 50, {0, 0, 5, 2}},
      {{0, 0, 7, 1}, 0, 50, 50, {0, 0, 7, 4}},
      // A one-pixel portrait side never rounds to an empty selection.
      {{3, 3, 4, 4}, 0, 50, 50, {3, 3, 4, 4}},
      // Too wide for the picture: the width is the picture's, pushed inside.
      {{40, 0, 60, 100}, 1, 50, 200, {0, 0, 50, 75}},
  };
  for (const auto& c : cases) {
    const TRect r = AdaptSelectionRatio(c.Sel, c.Tag, TRect{0, 0, c.BackW, c.BackH});
    EXPECT_EQ(r, c.Expected) << c.Sel.Left << "," << c.Sel.Top << " " << c.Sel.Width() << "x" << c.Sel.Height()
                             << " tag " << c.Tag;
  }
}

// The same rule written from its description in numpy, over a grid of
// sizes, formats and pictures.
TEST(SelectionRules, RatioAgreesWithNumpy) {
  if (!HaveNumpy()) GTEST_SKIP() << "numpy is not installed";
  std::ostringstream cases;
  std::vector<std::array<int, 5>> list;
  // The sizes reach past the pictures on purpose: 250 is wider than 120 and 101 is higher than 90,
  // so the first cut is exercised too. The tags stay within 0 to 3 because the script uses them as
  // list indexes, where -1 would pick the last ratio instead of a square.
  for (int w : {1, 3, 5, 40, 99, 250})
    for (int h : {1, 2, 7, 60, 101})
      for (int tag = 0; tag < 4; ++tag)
        for (int bw : {120, 300}) list.push_back({w, h, tag, bw, 90});
  for (const auto& c : list) cases << c[0] << " " << c[1] << " " << c[2] << " " << c[3] << " " << c[4] << "\n";
  // np.round sends halves to the even side, the rounding the table above expects. For 250 x 60
  // with tag 0 in 300 x 90, the height would be 125, which is more than 90, so the script prints
  // 180 and 90. Equal sides take the portrait branch. The cases end with a line break, hence the
  // skipped empty row.
  const std::string out = Python(
      "import numpy as np\n"
      "ratios=[2.0,1.5,4.0/3.0,16.0/9.0]\n"
      "rows='''" + cases.str() + "'''.split('\\n')\n"
      "for line in rows:\n"
      "  if not line: continue\n"
      "  w,h,t,bw,bh=map(int,line.split())\n"
      "  w=min(w,bw); h=min(h,bh); r=ratios[t]\n"
      "  if h<w:\n"
      "    h=int(np.round(w/r))\n"
      "    if h>bh: h=bh; w=int(np.round(h*r))\n"
      "  else:\n"
      "    w=int(np.round(h/r))\n"
      "    if w>bw: w=bw; h=int(np.round(w*r))\n"
      "  w=max(w,1); h=max(h,1); w=min(w,bw); h=min(h,bh)\n"
      "  print(w,h)\n");
  std::istringstream in(out);
  for (const auto& c : list) {
    // The script prints its answers in the order of the list, so they are read in step with it. If
    // the output runs short or holds an error text, the values end as -1 or 0, which cannot match
    // a selection of at least one pixel.
    int w = -1, h = -1;
    in >> w >> h;
    const TRect r = AdaptSelectionRatio(TRect{0, 0, c[0], c[1]}, c[2], TRect{0, 0, c[3], c[4]});
    EXPECT_EQ(r.Width(), w) << c[0] << "x" << c[1] << " tag " << c[2] << " in " << c[3] << "x" << c[4];
    EXPECT_EQ(r.Height(), h) << c[0] << "x" << c[1] << " tag " << c[2] << " in " << c[3] << "x" << c[4];
  }
}

// The number is padded to two digits, and a longer one is written in full instead of being cut.
TEST(SelectionRules, FileProposals) {
  EXPECT_EQ(SelectionFileProposal("Selection", 1), "Selection01.zrs");
  EXPECT_EQ(SelectionFileProposal("Selection", 12), "Selection12.zrs");
  EXPECT_EQ(SelectionFileProposal("Selection", 100), "Selection100.zrs");
}

// ---- The menu on a real window ---------------------------------------------------

class MainSelection : public ::testing::Test {
 protected:
  // The window has to be declared first: the form, document and ui members below are taken from
  // it, and members are initialised in the order of their declaration.
  TPictureWindow window{PlainPicture(200, 100, Qt::white)};
  TMainForm& form = window.form;
  TNewImgForm* doc = window.doc;
  TFakeUiServices& ui = window.program.ui;
  TFakeImageFileUi files;
  void SetUp() override {
    ASSERT_NE(doc, nullptr);
    // The fake belongs to this fixture while the registration lies outside it, so TearDown clears
    // the pointer before the member is destroyed.
    SetImageFileUi(&files);
    // The copied shape is shared by the whole process. Without this reset, a copy made by an
    // earlier test would enable the paste item that the first menu test expects to be disabled.
    ShapeMemory() = TMemSel{};
    form.RememberedShapeKind = -1;
    form.SetColorCount(16777216);
  }
  void TearDown() override { SetImageFileUi(nullptr); }
  TSelectionControl& Sel() { return *doc->Selection; }
  // Gives a test a known plain selection whatever came before: the shape, rectangle and inversion
  // are set while it is hidden, and it is shown last. An inversion wanted by a test must therefore
  // be set after this call. The final argument 1 addresses the current selection; the shape
  // submenu test passes 2 for the shape of new ones.
  void SelectRect(const TRect& R) {
    form.HideSelection();
    form.SetSelectionShape(ssRect, false, 1);
    Sel().SetSelRect(R);
    Sel().SetInverted(false);
    form.ShowSelection();
  }
};

TEST_F(MainSelection, SelectAllAndTheMenuItemsFollowTheirRules) {
  Open(form.MenuSelection);
  EXPECT_TRUE(Named(form, "MenuSelTout")->isEnabled());
  EXPECT_FALSE(Named(form, "MenuSelInverser")->isEnabled());  // nothing selected
  EXPECT_FALSE(Named(form, "MenuSelColler")->isEnabled());    // nothing copied
  Named(form, "MenuSelTout")->trigger();
  EXPECT_TRUE(Sel().Visible());
  EXPECT_EQ(Sel().SelRect(), (TRect{0, 0, 200, 100}));
  EXPECT_EQ(Sel().Shape(), ssRect);
  Open(form.MenuSelection);
  for (const char* name : {"MenuSelInverser", "MenuSelParams", "MenuSelContracter", "MenuSelDilater", "MenuSelFrange",
                           "MenuSelCopier", "MenuSelEnregistrer", "MenuSelCharger"})
    EXPECT_TRUE(Named(form, name)->isEnabled()) << name;
  EXPECT_TRUE(Menu(form, "MenuSelAdapter")->menuAction()->isEnabled());
  EXPECT_FALSE(Named(form, "MenuSelCalque")->isEnabled());  // the background is current
}

TEST_F(MainSelection, ShapeSubmenusCheckTheirReferenceShape) {
  SelectRect(TRect{10, 10, 60, 40});
  QMenu* shapes = Menu(form, "MenuSelForme");
  Open(shapes);
  // Each item carries its shape in data(). The shape in use is checked and also disabled, since
  // choosing it again would change nothing.
  for (QAction* a : shapes->actions()) {
    const int tag = a->data().toInt();
    EXPECT_EQ(a->isChecked(), tag == ssRect) << a->text().toStdString();
    // "Polygone" needs a selection with points.
    EXPECT_EQ(a->isEnabled(), tag != ssRect && tag != ssPolygon) << a->text().toStdString();
  }
  Named(form, "MenuSelEllipse")->trigger();
  EXPECT_EQ(Sel().Shape(), ssEllipse);
  Open(form.PopSelForme);
  for (QAction* a : form.PopSelForme->actions()) EXPECT_EQ(a->isChecked(), a->data().toInt() == ssEllipse);

  // The image popup's copy is the shape of new selections.
  form.SetSelectionShape(ssLosange, false, 2);
  Open(form.PopImgForme);
  for (QAction* a : form.PopImgForme->actions()) {
    EXPECT_EQ(a->isChecked(), a->data().toInt() == ssLosange) << a->text().toStdString();
    EXPECT_EQ(a->isEnabled(), a->data().toInt() != ssLosange) << a->text().toStdString();
  }
  QAction* triangle = form.PopImgForme->findChild<QAction*>(QStringLiteral("PopImgSelTriangle1"));
  ASSERT_NE(triangle, nullptr);
  triangle->trigger();
  EXPECT_EQ(doc->Image->SelShape(), ssTriangle1);
  EXPECT_TRUE(doc->Image->MultiLine);
  EXPECT_EQ(Sel().Shape(), ssEllipse);  // the current selection keeps its own
}

TEST_F(MainSelection, InvertCentreRatioAndCorners) {
  SelectRect(TRect{0, 0, 50, 20});
  form.MenuSelInverserClick();
  EXPECT_TRUE(Sel().Inverted());
  form.MenuSelInverserClick();
  EXPECT_FALSE(Sel().Inverted());

  // 4 centres both ways: a 50 x 20 selection in the 200 x 100 picture starts at (200 - 50) / 2 =
  // 75 and (100 - 20) / 2 = 40.
  form.MenuSelCentreClick(4);
  EXPECT_EQ(Sel().SelRect(), (TRect{75, 40, 125, 60}));
  Sel().SetSelRect(TRect{0, 0, 50, 20});
  form.MenuSelCentreClick(10);  // vertically only
  EXPECT_EQ(Sel().SelRect(), (TRect{0, 40, 50, 60}));

  Named(form, "MenuSelAdapter4")->trigger();  // 16:9, landscape: H := Round(50 / 1.777) = 28
  EXPECT_EQ(Sel().SelRect(), (TRect{0, 40, 50, 68}));
  EXPECT_TRUE(Sel().KeepRatio);
  // The square takes the shorter side left by the previous step, 28, so the right edge moves from
  // 50 to 28 and the top-left corner stays.
  Named(form, "MenuSelAdapter0")->trigger();  // square
  EXPECT_EQ(Sel().SelRect(), (TRect{0, 40, 28, 68}));

  form.SetSelectionShape(ssRoundRect, false, 1);
  // The digit in the item's name is not the divisor: item 3 sets 2 and item 1 sets 4.
  Named(form, "MenuSelRoundRectDivisor3")->trigger();  // "Elevé"
  EXPECT_EQ(ShapeRoundRectDivisor, 2);
  EXPECT_TRUE(Sel().Visible());
  Open(Menu(form, "MenuSelRoundRectDivisor"));
  EXPECT_TRUE(Named(form, "MenuSelRoundRectDivisor3")->isChecked());
  EXPECT_FALSE(Named(form, "MenuSelRoundRectDivisor1")->isChecked());
  Named(form, "MenuSelRoundRectDivisor1")->trigger();
  EXPECT_EQ(ShapeRoundRectDivisor, 4);

  // The two smoothing submenus stay in step.
  Named(form, "MenuSelContourProgressif")->trigger();
  EXPECT_EQ(form.SelectionSmoothingTag, 2);
  for (QAction* a : form.PopSelLissage->actions()) EXPECT_EQ(a->isChecked(), a->data().toInt() == 2);
  form.PopSelLissage->actions().front()->trigger();
  EXPECT_EQ(form.SelectionSmoothingTag, 0);
  EXPECT_TRUE(Named(form, "MenuSelAucunLissage")->isChecked());
  EXPECT_FALSE(Named(form, "MenuSelContourProgressif")->isChecked());
}

TEST_F(MainSelection, PasteShapeKeepsOrFitsTheSize) {
  SelectRect(TRect{20, 10, 60, 30});
  form.SetSelectionShape(ssEllipse, false, 1);
  form.MenuSelCopierClick();
  EXPECT_EQ(ShapeMemory().Kind, ssEllipse);
  // The copy keeps the size but not the place: 20..60 by 10..30 is stored as 40 x 20 at the
  // origin.
  EXPECT_EQ(ShapeMemory().Rect, (TRect{0, 0, 40, 20}));

  SelectRect(TRect{100, 50, 180, 90});
  // Queued before the click, because the paste asks its question during the call. Yes keeps the
  // current 80 x 40 rectangle where it is and takes over only the copied kind.
  ui.MessageAnswers = {mrYes};  // keep the current size
  form.MenuSelCollerClick();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Msg, "Voulez-vous conserver les dimensions de la sélection actuelle ?");
  EXPECT_EQ(Sel().SelRect(), (TRect{100, 50, 180, 90}));
  EXPECT_EQ(Sel().Shape(), ssEllipse);
  EXPECT_TRUE(Sel().Visible());

  // "Non": a remembered size larger than the picture is fitted into it.
  ShapeMemory().Rect = TRect{0, 0, 400, 100};
  ui.MessageAnswers = {mrNo};
  form.MenuSelCollerClick();
  EXPECT_EQ(Sel().SelRect().Width(), 200);
  EXPECT_EQ(Sel().SelRect().Height(), 50);
  EXPECT_TRUE(Sel().Visible());
}

TEST_F(MainSelection, ShapeFilesRoundTripAndADamagedFileLeavesNothingShown) {
  SelectRect(TRect{30, 20, 90, 70});
  form.SetSelectionShape(ssTriangle2, false, 1);
  const std::string first = window.program.path + "mine.zrs";
  files.SaveAnswers = {first};
  form.MenuSelEnregistrerClick();
  ASSERT_TRUE(fs::exists(first));
  files.SaveAnswers = {window.program.path + "second.zrs"};
  form.MenuSelEnregistrerClick();
  ASSERT_EQ(files.ProposedNames.size(), 2u);
  EXPECT_EQ(files.ProposedNames[0], "Selection01.zrs");
  // The number moves on after the first save even though that file was stored under another name
  // than the one proposed.
  EXPECT_EQ(files.ProposedNames[1], "Selection02.zrs");

  // Back again: the same shape, kept size answered "Non" and placed in view.
  form.MenuSelToutClick();
  files.OpenAnswers = {{first}};
  ui.MessageAnswers = {mrNo};
  // Given just an extension, the call takes its file from the queued open answer. The damaged file
  // further down is passed as a full path, with no open answer queued.
  form.LoadSelectionShape(".zrs");
  EXPECT_EQ(Sel().Shape(), ssTriangle2);
  EXPECT_EQ(Sel().SelRect().Width(), 60);
  EXPECT_EQ(Sel().SelRect().Height(), 50);
  EXPECT_TRUE(Sel().Visible());

  // A damaged file: a rectangle shape, nothing shown, the reader's message.
  const std::string bad = window.program.path + "bad.zrs";
  std::ofstream(bad) << "not a selection\r\n12\r\n";
  // Installed only now, so it counts the damaged file's message and nothing from the successful
  // load before it.
  TBoxCounter boxes;
  ui.MessageAnswers = {mrYes};
  form.LoadSelectionShape(bad);
  EXPECT_EQ(Sel().Shape(), ssRect);
  EXPECT_FALSE(Sel().Visible());
  EXPECT_EQ(boxes.Texts.size(), 1u);
}

TEST_F(MainSelection, SelectLayerTakesItsBoundsOrItsTracedAlpha) {
  // An opaque layer: its rectangle.
  AddMaskedLayer(30, 20, 40, 30, [](int, int) { return 0; });
  form.MenuSelCalqueClick();
  EXPECT_TRUE(Sel().Visible());
  EXPECT_EQ(Sel().Shape(), ssRect);
  EXPECT_EQ(Sel().SelRect(), (TRect{30, 20, 70, 50}));

  // A hole and soft edges: the pixels not fully transparent, traced.
  const auto alpha = [](int x, int y) { return (x >= 10 && x < 20 && y >= 8 && y < 16) ? 255 : (x < 3 ? 254 : 0); };
  AddMaskedLayer(100, 40, 50, 30, alpha);
  form.MenuSelCalqueClick();
  ASSERT_TRUE(Sel().Visible());
  EXPECT_EQ(Sel().Shape(), ssBitmap);
  EXPECT_EQ(Sel().AntsColor1, TColor(0x37CD37));
  const std::vector<bool> got = SelectedPixels(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool inLayer = x >= 100 && x < 150 && y >= 40 && y < 70;
      const bool expected = inLayer && alpha(x - 100, y - 40) <= 254;
      // Stops at the first wrong pixel; a shifted mask would otherwise report thousands of
      // failures.
      ASSERT_EQ(got[size_t(y) * 200 + x], expected) << x << "," << y;
    }

  // Fully transparent: nothing to select.
  AddMaskedLayer(0, 0, 20, 20, [](int, int) { return 255; });
  form.MenuSelCalqueClick();
  EXPECT_FALSE(Sel().Visible());
}

struct TPopupCase {
  const char* What;
  // The state put on the document, its background layer and the selection; the next row of fields
  // holds which popup items must then be enabled.
  bool Indexed, Locked, Hidden, TransparentBackground, Inverted;
  bool Transform, Duplicate, Smoothing, Crop;
};

TEST_F(MainSelection, SelectionPopupStatesFollowTheDocument) {
  // Only the indexed image turns smoothing off. A hidden layer disables transforming, duplicating
  // and cropping together, whereas an inverted selection can still be duplicated because only
  // transforming and cropping are refused.
  const TPopupCase cases[] = {
      {"true colour", false, false, false, false, false, true, true, true, true},
      {"locked layer", false, true, false, false, false, true, true, true, false},
      {"hidden layer", false, false, true, false, false, false, false, true, false},
      {"transparent background", false, false, false, true, false, true, false, true, true},
      {"inverted", false, false, false, false, true, false, true, true, false},
      {"indexed", true, false, false, false, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    TLayeredDocument& d = doc->Image->Document();
    TLayerItem& layer = d.Layers[0];
    // Every case writes all the layer's flags and either makes or drops the mask, so nothing
    // carries over from the case before.
    layer.Locked = c.Locked;
    layer.Visible = !c.Hidden;
    if (c.TransparentBackground) layer.EnsureMask(false);
    else layer.Mask = TBitmap();
    form.SetColorCount(c.Indexed ? 256 : 16777216);
    SelectRect(TRect{10, 10, 50, 50});
    // Comes after SelectRect, which clears the inversion.
    Sel().SetInverted(c.Inverted);
    Open(form.PopSel);
    EXPECT_EQ(form.PopSelTransform->menuAction()->isEnabled(), c.Transform) << c.What;
    EXPECT_EQ(Named(form, "PopSelDupliquer")->isEnabled(), c.Duplicate) << c.What;
    EXPECT_EQ(form.PopSelLissage->menuAction()->isEnabled(), c.Smoothing) << c.What;
    // The Edit menu's "Copier" needs a visible layer.
    EXPECT_EQ(Named(form, "PopSelCopier")->isEnabled(), !c.Hidden) << c.What;
    // On the background the crop is the image's.
    EXPECT_EQ(Named(form, "PopSelRecadrer")->isEnabled(), c.Crop) << c.What;
    EXPECT_EQ(Named(form, "PopSelRecadrer")->text().toStdString(), GetTrMnuCropImage) << c.What;
  }
  // An indexed image crops only to a rectangle.
  TLayeredDocument& d = doc->Image->Document();
  d.Layers[0].Locked = 0;
  d.Layers[0].Visible = 1;
  // The table's indexed case allows the crop with a rectangle, so the ellipse is the only reason
  // for the refusal here.
  form.SetColorCount(256);
  form.HideSelection();
  form.SetSelectionShape(ssEllipse, false, 1);
  Sel().SetSelRect(TRect{10, 10, 50, 50});
  form.ShowSelection();
  Open(form.PopSel);
  EXPECT_FALSE(Named(form, "PopSelRecadrer")->isEnabled());
}

TEST_F(MainSelection, PopupCropCutsTheLayerOnALayerAndTheImageOnTheBackground) {
  TLayeredDocument& d = doc->Image->Document();
  const int width = d.Layers[0].Image.Width();
  AddMaskedLayer(5, 5, 60, 40, [](int, int) { return 0; });
  ASSERT_EQ(d.CurrentLayerIndex, 1);
  // The 20 x 20 selection lies wholly inside the layer, which covers 5..65 by 5..45, so the
  // cropped layer is exactly the selection's size.
  SelectRect(TRect{10, 10, 30, 30});
  Open(form.PopSel);
  QAction* crop = Named(form, "PopSelRecadrer");
  EXPECT_EQ(crop->text().toStdString(), GetTrMnuCropLayer);
  ASSERT_TRUE(crop->isEnabled());
  crop->trigger();
  EXPECT_EQ(d.Layers[1].Image.Width(), 20);
  EXPECT_EQ(d.Layers[0].Image.Width(), width) << "the background stays";
  EXPECT_EQ(form.ActiveUndoList()->Current()->Caption, GetTrMnuCropLayer);

  d.SetCurrentLayerIndex(0);
  SelectRect(TRect{10, 10, 30, 25});
  // The same action serves both crops. Its caption is read after the popup is opened again, now
  // that the background is current.
  Open(form.PopSel);
  EXPECT_EQ(crop->text().toStdString(), GetTrMnuCropImage);
  crop->trigger();
  EXPECT_EQ(d.Layers[0].Image.Width(), 20);
  EXPECT_EQ(d.Layers[0].Image.Height(), 15);
}

TEST_F(MainSelection, PopupDuplicateAndTransformMakeLayers) {
  // A picture with distinct pixels, so that a turn shows.
  TLayeredDocument& d = doc->Image->Document();
  TBitmap& back = d.Layers[0].Image;
  for (int y = 0; y < back.Height(); ++y)
    for (int x = 0; x < back.Width(); ++x) {
      // The first byte gives the column and the second twice the row; in 200 x 100 pixels neither
      // passes 255, so together they identify a pixel. The third wraps, as x + y reaches 298, and
      // is not compared below.
      uint8_t* p = back.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x);
      p[1] = uint8_t(y * 2);
      p[2] = uint8_t(x + y);
    }
  SelectRect(TRect{10, 5, 40, 25});
  Named(form, "PopSelDupliquer")->trigger();
  ASSERT_EQ(d.Layers.Count(), 2);
  ASSERT_NE(form.ActiveUndoList()->Current(), nullptr);
  EXPECT_EQ(form.ActiveUndoList()->Current()->Caption, "Dupliquer");
  // Takes the duplicate away again, so the turned block below becomes layer 1 of two.
  form.Undo();
  EXPECT_EQ(d.Layers.Count(), 1);

  // "Rotation 90° horaire" from the popup: a new layer of the turned block.
  d.SetCurrentLayerIndex(0);
  SelectRect(TRect{10, 5, 40, 25});
  QAction* turn = form.PopSelTransform->findChild<QAction*>(QStringLiteral("PopMenuTransform90h"));
  ASSERT_NE(turn, nullptr);
  turn->trigger();
  ASSERT_EQ(d.Layers.Count(), 2);
  const TLayerItem& made = d.Layers[1];
  ASSERT_EQ(made.Image.Width(), 20);
  ASSERT_EQ(made.Image.Height(), 30);
  // Clockwise: the new (x, y) is the old (y, H - 1 - x) of the 30 x 20 block.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 20; ++x) {
      const uint8_t* p = made.Image.ScanLine(y) + 3 * x;
      // For the new top-left pixel, x = 0 and y = 0 give ox = 10 and oy = 24, the old bottom-left
      // corner. For the new top-right one, x = 19 gives oy = 5, the old top-left corner, as a
      // clockwise turn requires.
      const int ox = 10 + y, oy = 5 + (20 - 1 - x);
      ASSERT_EQ(p[0], uint8_t(ox)) << x << "," << y;
      ASSERT_EQ(p[1], uint8_t(oy * 2)) << x << "," << y;
    }
  // The selection turned with it.
  EXPECT_EQ(Sel().SelRect().Width(), 20);
  EXPECT_EQ(Sel().SelRect().Height(), 30);
}

TEST_F(MainSelection, PopupsFollowTheMouseMode) {
  SelectRect(TRect{10, 10, 50, 50});
  form.UpdateMouseMode();
  EXPECT_EQ(form.SelectionPopupMenu(), form.PopSel);
  EXPECT_EQ(form.ImagePopupMenu(), form.PopImg);
  Named(form, "PopImgSelAll")->trigger();
  EXPECT_EQ(Sel().SelRect(), (TRect{0, 0, 200, 100}));
  Named(form, "PopSelMasquer")->trigger();
  EXPECT_FALSE(Sel().Visible());
}

// ---- Keys ---------------------------------------------------------------------------

TEST_F(MainSelection, LettersChooseShapesAndTools) {
  TFakeInputState input;
  ASSERT_NE(OutilsForm, nullptr);
  // Starting from the brush makes the switch to the selection tool visible; the same is done again
  // before the 'x' key.
  OutilsForm->SelectTool(tnBrush);
  QTest::keyClick(doc, 'j');
  EXPECT_EQ(doc->Image->SelShape(), ssPolygon);
  EXPECT_TRUE(doc->Image->MultiLine);
  EXPECT_TRUE(OutilsForm->SelectionToolActive());
  QTest::keyClick(doc, 'b');
  EXPECT_EQ(doc->Image->SelShape(), ssEllipse);
  EXPECT_FALSE(doc->Image->MultiLine);
  OutilsForm->SelectTool(tnBrush);
  QTest::keyClick(doc, 'x');  // no tool of its own: the selection tool only
  EXPECT_TRUE(OutilsForm->SelectionToolActive());
  EXPECT_EQ(doc->Image->SelShape(), ssEllipse);
  // Leaves the selection tool, so the Shift step below would show it if the letter switched back.
  QTest::keyClick(doc, 'p');
  EXPECT_FALSE(OutilsForm->SelectionToolActive());
  // With Shift a letter does nothing.
  input.SetModifiers(Qt::ShiftModifier);
  QTest::keyClick(doc, 'A', Qt::ShiftModifier);
  EXPECT_EQ(doc->Image->SelShape(), ssEllipse);
  EXPECT_FALSE(OutilsForm->SelectionToolActive());
}

TEST_F(MainSelection, LayerStepsEscapeAndArrows) {
  TFakeInputState input;
  TLayeredDocument& d = doc->Image->Document();
  AddMaskedLayer(0, 0, 20, 20, [](int, int) { return 0; });
  ASSERT_EQ(d.CurrentLayerIndex, 1);
  QTest::keyClick(doc, Qt::Key_F6);  // the top layer wraps to the background
  EXPECT_EQ(d.CurrentLayerIndex, 0);
  QTest::keyClick(doc, Qt::Key_F7);
  EXPECT_EQ(d.CurrentLayerIndex, 1);

  SelectRect(TRect{20, 20, 60, 50});
  QTest::keyClick(doc, Qt::Key_Right);
  EXPECT_EQ(Sel().SelRect(), (TRect{21, 20, 61, 50}));
  input.SetModifiers(Qt::ShiftModifier);
  // With Shift an arrow moves the selection by 8 pixels instead of 1, from 20 to 28 here, and the
  // size stays 40 x 30.
  QTest::keyClick(doc, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Sel().SelRect(), (TRect{21, 28, 61, 58}));
  input.SetModifiers(Qt::NoModifier);
  QTest::keyClick(doc, Qt::Key_Escape);
  EXPECT_FALSE(Sel().Visible());
}

TEST_F(MainSelection, SelectionButtonHintTellsWhatAClickDoes) {
  QAction* button = Named(form, "BtnSelection");
  ASSERT_NE(button, nullptr);
  // Brings the button up to date by hand, as no command has run yet in this test.
  form.UpdateCommands();
  EXPECT_FALSE(button->isEnabled());  // nothing to show yet
  Named(form, "MenuSelTout")->trigger();
  EXPECT_TRUE(button->isEnabled());
  EXPECT_EQ(button->toolTip(), QString::fromUtf8("Masquer la sélection [Ctrl+D]"));
  button->trigger();
  EXPECT_FALSE(Sel().Visible());
  EXPECT_EQ(button->toolTip(), QString::fromUtf8("Afficher la sélection [Ctrl+D]"));
  button->trigger();  // shown again where it was
  EXPECT_TRUE(Sel().Visible());
  EXPECT_EQ(Sel().SelRect(), (TRect{0, 0, 200, 100}));
  form.ShortcutsInHints = false;
  // The hint is read after the selection is hidden, an event that gives the button a new text, now
  // without the shortcut.
  form.HideSelection();
  EXPECT_EQ(button->toolTip(), QString::fromUtf8("Afficher la sélection"));
}

// Records the tool-tip requests that reach a widget.
struct TToolTipRecorder : QObject {
  int Count = 0;
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::ToolTip) ++Count;
    // Returning false lets the request travel on to the other filters and the widget, so the
    // recorder counts without changing the outcome.
    return false;
  }
};

TEST_F(MainSelection, ToolWindowHintsAreOffDuringADrag) {
  ASSERT_TRUE(OutilsForm);
  QWidget* palette = OutilsForm;
  QWidget* plugins = form.PnlPlugins;
  QWidget* elsewhere = form.MdiArea;
  ASSERT_NE(plugins, nullptr);
  std::vector<std::unique_ptr<TToolTipRecorder>> recorders;
  auto ask = [](QWidget* W) {
    // sendEvent delivers at once, so the event can live on the stack and the counts are final when
    // ask returns.
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), W->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(W, &e);
  };
  for (QWidget* w : {palette, plugins, elsewhere}) {
    recorders.push_back(std::make_unique<TToolTipRecorder>());
    // Qt runs the filter installed last first. The recorders go on before the hints are switched
    // off, since one added later could count a request ahead of a filter that stops it. Their
    // order in the list gives the indexes used below: palette, plugins, document area.
    w->installEventFilter(recorders.back().get());
  }
  // A band dragged on the document: the hints go off, and come back at its end.
  form.SetToolWindowsEnabled(false, false);
  EXPECT_FALSE(form.ToolHintsShown());
  form.SetToolWindowsEnabled(false, false);  // twice is once
  for (QWidget* w : {palette, plugins, elsewhere}) ask(w);
  EXPECT_EQ(recorders[0]->Count, 0);
  EXPECT_EQ(recorders[1]->Count, 0);
  EXPECT_EQ(recorders[2]->Count, 1);  // the document area keeps its hints
  // One call turns the hints on again after two that turned them off, so the calls are not counted
  // as a nesting depth.
  form.SetToolWindowsEnabled(true, false);
  EXPECT_TRUE(form.ToolHintsShown());
  for (QWidget* w : {palette, plugins}) ask(w);
  EXPECT_EQ(recorders[0]->Count, 1);
  EXPECT_EQ(recorders[1]->Count, 1);
}

}  // namespace
