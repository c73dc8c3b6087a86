// The Layer menu's dialogs on a real main window, offscreen: the new
// background, the layer export (checked against Pillow and tiffinfo) and
// the layer options.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FakeImageFileUi.h"
#include "MainWindowDriving.h"
#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/layers/ExportLayer.h"
#include "dialogs/layers/NewBkg.h"
#include "dialogs/layers/OpCalque.h"
#include "dialogs/selection/SelParams.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/FailureText.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

using test_bitmaps::MaskFrom;
using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

TLayeredDocument& Doc(TNewImgForm* D) { return D->Image->Document(); }

void Choose(TMainForm& Form, const char* Item) { ChooseMenuItem(Form, Form.MenuCalque, Item); }

// The import is tried in the same interpreter that RunPython uses, with its output discarded. An
// exit status of 0 means that both Python and Pillow are there.
bool HavePillow() { return std::system("/usr/bin/python3 -c 'from PIL import Image' >/dev/null 2>&1") == 0; }

// The script is written next to its argument and receives it as its one parameter. For a folder
// path ending in a slash, the script lands inside that folder as ".check.py". The quotes allow
// spaces in the path but not a single quote. The script's exit status is the verdict.
bool RunPython(const std::string& Script, const std::string& Argument) {
  const std::string file = Argument + ".check.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(file) << Script;
  const std::string cmd = "/usr/bin/python3 '" + file + "' '" + Argument + "'";
  return std::system(cmd.c_str()) == 0;
}

// ---- The new background --------------------------------------------------------

TEST(NewBackgroundDialog, TheFormerBackgroundTakesTheNextNameAboveTheNewOne) {
  TPictureWindow w(PlainPicture(30, 20, Qt::blue), "blue.png");
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // Layers #1 and #2 are there so that the former background cannot simply become #1: the next
  // free name is #3, and the new background takes over #0.
  AddImageLayer("#1", RandomBitmap(5, 5, 1), nullptr, 1, 1);
  AddImageLayer("#2", RandomBitmap(5, 5, 2), nullptr, 3, 3);
  ASSERT_EQ(d.Layers[0].Name, "#0");
  Choose(w.form, "MenuCalqueFond1");
  ASSERT_NE(w.form.NewBkgForm, nullptr);
  TNewBkgForm& f = *w.form.NewBkgForm;
  EXPECT_TRUE(f.isVisible());
  // A colour picked on the image is the one used.
  f.ColorPicked(0x123456);
  // The dialog's colour control follows the pick, and OK reads the colour from the dialog. A pick
  // that reached only the picture would fail here, before the new layer is examined.
  EXPECT_EQ(f.ColorEdit->Color(), TColor(0x123456));
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_FALSE(f.isVisible());
  ASSERT_EQ(d.Layers.Count(), 4);
  EXPECT_EQ(d.Layers[0].Name, "#0");
  EXPECT_EQ(d.Layers[1].Name, "#3");
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(7, 7), TColor(0x123456));
  EXPECT_EQ(d.Layers[0].Image.Width(), 30);
  EXPECT_EQ(d.CurrentLayerIndex, 0);
  const TUndoItem* item = w.form.ActiveUndoList()->Current();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetParam(upUndoKind), 19);
  EXPECT_EQ(item->Caption, "Insérer un nouveau fond");
  w.form.Undo();
  // Undo has to restore both the pixels and the name: the blue picture is #0 again rather than #3.
  // Redo then has to rename it once more, not just insert a layer below it.
  ASSERT_EQ(d.Layers.Count(), 3);
  EXPECT_EQ(d.Layers[0].Name, "#0");
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(7, 7), TColor(clBlue));
  w.form.Redo();
  ASSERT_EQ(d.Layers.Count(), 4);
  EXPECT_EQ(d.Layers[1].Name, "#3");
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(7, 7), TColor(0x123456));
}

TEST(NewBackgroundDialog, CancelChangesNothing) {
  TPictureWindow w(PlainPicture(30, 20, Qt::blue), "blue.png");
  ASSERT_NE(w.doc, nullptr);
  Choose(w.form, "MenuCalqueFond1");
  // The count is taken with the dialog already open, so the comparison below measures the effect
  // of Cancel alone.
  const int steps = w.form.ActiveUndoList()->Count();
  QTest::mouseClick(w.form.NewBkgForm->BAnnuler, Qt::LeftButton);
  EXPECT_EQ(Doc(w.doc).Layers.Count(), 1);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
}

// ---- The layer export ---------------------------------------------------------------

TEST(ExportLayer, TheProposedNameIsABaseNameWithTheFormatsExtension) {
  // A known extension is replaced, leading dots go, and slashes and control characters become
  // underscores. So "../x.jpg" loses its dots, turns into "_x" and gets ".png". A name with
  // nothing left becomes a single underscore. The literal with \x01 is split in two because the
  // following c is a hexadecimal digit and would otherwise belong to the escape.
  const struct {
    const char* Layer;
    int Format;
    const char* Expected;
  } rows[] = {
      {"#3", elfPng, "#3.png"},           {"#3", elfTiff, "#3.tif"},
      {"#3", elfBmp, "#3.bmp"},           {"#3", elfGif, "#3.gif"},
      {"photo.jpg", elfPng, "photo.png"}, {"../x.jpg", elfPng, "_x.png"},
      {"a/b", elfPng, "a_b.png"},
      {"..hidden", elfGif, "hidden.gif"}, {"a\nb\x01" "c", elfBmp, "a_b_c.bmp"},
      {"...", elfPng, "_.png"},           {"", elfTiff, "_.tif"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(ExportLayerFileName(r.Layer, ExportLayerExtension(r.Format)), r.Expected) << r.Layer;
}

// A picture with a masked 16 x 12 layer as the current one, and a fake file dialog in place of the
// real one. If the window has no document, the constructor stops early, so each test asserts on
// doc before using the layer.
struct TExportWindow : TPictureWindow {
  TFakeImageFileUi files;
  TExportWindow() : TPictureWindow(PlainPicture(40, 30, Qt::white), "page.png") {
    SetImageFileUi(&files);
    if (!doc) return;
    AddImageLayer("#1", RandomBitmap(16, 12, 21), nullptr, 4, 4);
    // A soft mask: every value from transparent to opaque.
    TLayerItem& l = Doc(doc).Layers[1];
    // Mask values measure transparency, so the alpha in a file is 255 minus the mask. At (15, 11)
    // the sum is 471, the mask 471 % 256 = 215 and the alpha 40. Neighbouring pixels differ, which
    // makes a shifted or transposed plane visible.
    l.Mask = MaskFrom(16, 12, [](int x, int y) { return (x * 16 + y * 21) % 256; });
    // The mask was set directly on the layer, behind the window's back. The commands must be
    // refreshed before the export item is chosen, because the export needs a layer with alpha.
    form.UpdateCommands();
  }
  // This body runs before the member files is destroyed, so the global pointer is cleared while
  // the object it names still exists.
  ~TExportWindow() { SetImageFileUi(nullptr); }
  // The export of the current layer in Format to File: the dialog shows, OK.
  void Export(int Format, const std::string& File) {
    // The assertions here leave only this function when they fail; the test that called it goes
    // on.
    Choose(form, "MenuCalqueExporter");
    ASSERT_NE(form.ExportLayerForm, nullptr);
    ASSERT_TRUE(form.ExportLayerForm->isVisible());
    form.ExportLayerForm->RGFormat->SetItemIndex(Format);
    // The answer must be queued before the click, because OK asks for the file name while the
    // click is being handled. Without an answer the fake behaves like a cancelled dialog, which is
    // what the cancelling test uses.
    files.SaveAnswers.push_back(File);
    QTest::mouseClick(form.ExportLayerForm->BOk, Qt::LeftButton);
  }
};

TEST(ExportLayer, CancellingTheSaveDialogKeepsTheExportDialogOpenWithItsFormat) {
  TExportWindow w;
  ASSERT_NE(w.doc, nullptr);
  Choose(w.form, "MenuCalqueExporter");
  TExportLayerForm& f = *w.form.ExportLayerForm;
  f.RGFormat->SetItemIndex(elfTiff);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  // One proposed name shows that the save dialog really was asked. Otherwise a click on OK that
  // did nothing would also leave the export dialog open and pass.
  ASSERT_EQ(w.files.ProposedNames.size(), 1u);
  // The layer's name as the panel shows it.
  EXPECT_EQ(w.files.ProposedNames[0], Doc(w.doc).Layers[1].GetDisplayName() + ".tif");
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.RGFormat->ItemIndex(), elfTiff);
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  EXPECT_FALSE(f.isVisible());
}

TEST(ExportLayer, AFailedExportLeavesTheExistingFileWholeAndSaysSo) {
  TExportWindow w;
  ASSERT_NE(w.doc, nullptr);
  // A folder where the file should go: nothing can be renamed over it.
  const std::string target = w.program.path + "taken.png";
  // The target is a folder with a file in it, so replacing it must fail at the very last step,
  // after the image has been written elsewhere. The file inside then shows that the folder was not
  // emptied on the way.
  std::filesystem::create_directories(target);
  std::ofstream(target + "/keep.txt") << "kept";
  w.Export(elfPng, target);
  ASSERT_FALSE(w.program.ui.Messages.empty());
  // The sentence, then why: nothing can be renamed over a folder.
  EXPECT_EQ(w.program.ui.Messages.back().Msg, FormatText(GetOeMsgErrorSaving, target) + "\r" + SystemErrorText(EISDIR));
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_TRUE(std::filesystem::exists(target + "/keep.txt"));
  // Nothing is left beside it.
  int entries = 0;
  // A temporary file named after the target would contain "taken" as well. The count of 1 is the
  // folder itself, so anything left over from the failed export raises it.
  for (const auto& e : std::filesystem::directory_iterator(w.program.path))
    if (e.path().filename().string().find("taken") != std::string::npos) ++entries;
  EXPECT_EQ(entries, 1);
  // The document was not changed.
  EXPECT_EQ(Doc(w.doc).Layers.Count(), 2);
}

TEST(ExportLayer, AnExportIntoAFolderThatIsGoneSaysSo) {
  TExportWindow w;
  ASSERT_NE(w.doc, nullptr);
  const std::string target = w.program.path + "gone/layer.png";
  w.Export(elfPng, target);
  ASSERT_FALSE(w.program.ui.Messages.empty());
  // The reason given is the missing folder rather than a system error text, and the next check
  // shows that the export does not create the folder on its own.
  EXPECT_EQ(w.program.ui.Messages.back().Msg, FormatText(GetOeMsgErrorSaving, target) + "\r" + GetMsgFolderGone);
  EXPECT_FALSE(std::filesystem::exists(w.program.path + "gone"));
}

TEST(ExportLayerCrossCheck, PillowReadsEveryFormatWithTheLayersAlpha) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed";
  TExportWindow w;
  ASSERT_NE(w.doc, nullptr);
  const TLayerItem& l = Doc(w.doc).Layers[1];
  // The layer's planes for the checks.
  const std::string dir = w.program.path;
  {
    // One line per pixel, row by row, as red, green, blue and mask. A TColor holds red in its low
    // byte, hence the order of the shifts. The mask is a 24-bit bitmap, so its value is read from
    // the first of three bytes. The enclosing block closes the file before the script reads it.
    std::ofstream planes(dir + "planes.txt");
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const TColor c = l.Image.GetPixelColor(x, y);
        planes << (c & 0xFF) << " " << ((c >> 8) & 0xFF) << " " << ((c >> 16) & 0xFF) << " "
               << int(l.Mask.ScanLine(y)[3 * x]) << "\n";
      }
  }
  w.Export(elfPng, dir + "a.png");
  w.Export(elfTiff, dir + "a.tif");
  w.Export(elfBmp, dir + "a.bmp");
  w.Export(elfGif, dir + "a.gif");
  ASSERT_TRUE(w.program.ui.Messages.empty()) << w.program.ui.Messages.back().Msg;
  EXPECT_EQ(Doc(w.doc).Layers.Count(), 2);
  // Pillow lists pixels row by row too, so index i means the same pixel in both. PNG, TIFF and BMP
  // must give back the exact colours with alpha 255 - mask. GIF has one transparent index and no
  // partial alpha: a mask of 129 or more must be transparent, and 128 or less must not.
  const std::string script = R"(
import sys
from PIL import Image
d = sys.argv[1]
rows = [list(map(int, l.split())) for l in open(d + 'planes.txt')]
def at(i): return rows[i]
ok = True
for name in ('a.png', 'a.tif', 'a.bmp'):
    im = Image.open(d + name)
    im.load()
    if im.mode != 'RGBA' or im.size != (16, 12):
        print(name, im.mode, im.size); ok = False; continue
    px = list(im.getdata())
    for i, (r, g, b, a) in enumerate(px):
        R, G, B, M = at(i)
        if (r, g, b, a) != (R, G, B, 255 - M):
            print(name, i, (r, g, b, a), (R, G, B, 255 - M)); ok = False; break
gif = Image.open(d + 'a.gif')
t = gif.info.get('transparency')
idx = list(gif.getdata())
for i, v in enumerate(idx):
    if (v == t) != (at(i)[3] >= 129):
        print('gif', i, v, t, at(i)[3]); ok = False; break
sys.exit(0 if ok else 1)
)";
  EXPECT_TRUE(RunPython(script, dir));
  // Without tiffinfo this check is passed over and the rest of the test still counts. The pattern
  // stops at "1<", so it asks for exactly one extra sample without fixing the name tiffinfo prints
  // for its kind.
  if (std::system("command -v tiffinfo >/dev/null 2>&1") == 0) {
    const std::string cmd = "tiffinfo '" + dir + "a.tif' 2>/dev/null | grep -q 'Extra Samples: 1<'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "tiffinfo names no extra sample";
  }
}

TEST(ExportLayerCrossCheck, ALayerWithoutAlphaGivesAnOpaquePng) {
  if (!HavePillow()) GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed";
  TExportWindow w;
  ASSERT_NE(w.doc, nullptr);
  // The export needs alpha; a fully opaque mask is still one.
  TBitmap& mask = Doc(w.doc).Layers[1].Mask;
  mask = MaskFrom(16, 12, [](int, int) { return 0; });
  w.form.UpdateCommands();
  // Written straight from the planes without a mask, as for a layer that has none.
  const std::string file = w.program.path + "plain.png";
  // The writer is called directly with a null mask, past the menu and the dialog. An image written
  // with an alpha plane would open as RGBA, so the mode RGB shows that none was added.
  ExportLayerToFile(elfPng, Doc(w.doc).Layers[1].Image, nullptr, file);
  EXPECT_TRUE(RunPython("import sys\nfrom PIL import Image\n"
                        "im = Image.open(sys.argv[1])\nsys.exit(0 if im.mode == 'RGB' else 1)\n",
                        file));
}

}  // namespace

// ---- The layer options ----------------------------------------------------------

namespace {

// Setting a style writes the size and the diffusion and must leave the colour alone; reading works
// the style back out of those two fields. Style 1 is size 6 without diffusion, style 2 is size 4
// with it. The reading is wider than the writing: a size of 9 still counts as style 1.
TEST(LayerOptionsRules, ShadowStylesAndGammaMapBothWays) {
  const struct {
    int Size;
    bool Diffuse;
    int Style;
  } styles[] = {{0, false, 0}, {6, false, 1}, {4, true, 2}};
  for (const auto& r : styles) {
    TLayerShadow s;
    s.Colour = 0x123456;
    SetShadowStyle(s, r.Style);
    EXPECT_EQ(s.Size, r.Size) << r.Style;
    EXPECT_EQ(s.Diffusion != 0, r.Diffuse) << r.Style;
    EXPECT_EQ(ShadowStyleOf(s), r.Style);
    EXPECT_EQ(s.Colour, TColor(0x123456));  // the other fields stay
  }
  // A size other than 0 without diffusion reads as the soft edge.
  TLayerShadow odd;
  odd.Size = 9;
  EXPECT_EQ(ShadowStyleOf(odd), 1);
  // The slider position is ten times the gamma, cut rather than rounded, so 1.29 gives 12. Because
  // of the cut, a product falling just below a whole number would come back one lower; these
  // positions check that the round trip does not lose one.
  for (int p : {1, 7, 10, 23, 30}) EXPECT_EQ(SliderOfGamma(GammaOfSlider(p)), p);
  EXPECT_EQ(SliderOfGamma(1.29), 12);  // truncated
}

struct TOptionsWindow : TPictureWindow {
  TOptionsWindow() : TPictureWindow(PlainPicture(40, 30, Qt::white), "page.png") {
    if (!doc) return;
    AddImageLayer("#1", RandomBitmap(10, 10, 31), nullptr, 3, 3);
    form.UpdateCommands();
  }
  // Chooses a menu item and returns the window's options dialog. The window keeps one dialog for
  // all its layers, so tests open it again and go on using the reference from the first call.
  TOpCalqueForm& Open(const char* Item = "MenuCalqueOptions") {
    Choose(form, Item);
    return *form.OpCalqueForm;
  }
};

TEST(LayerOptionsDialog, CancelPutsEveryPropertyBackAndLeavesNoStep) {
  TOptionsWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayerItem& l = Doc(w.doc).Layers[1];
  l.Opacity = 73;
  l.BlendMode = 5;
  // This field has no control in the dialog. Giving it a value other than the default shows
  // whether applying the controls rewrites the whole shadow or just the fields they stand for.
  l.Shadow.Reserved3 = 77;
  TLayerItem before;
  // A snapshot in a separate layer, since the dialog changes the real one while it is open. Cancel
  // is judged against these values, not against the defaults.
  before.AssignProperties(l);
  const int steps = w.form.ActiveUndoList()->Count();
  TOpCalqueForm& f = w.Open();
  ASSERT_TRUE(f.isVisible());
  EXPECT_TRUE(f.PageControl->isVisibleTo(&f));
  EXPECT_EQ(f.PageControl->currentWidget(), f.TshStd);
  EXPECT_EQ(f.TBOpacite->value(), 73);
  // Live on the layer.
  f.CBOmbre->click();
  EXPECT_EQ(l.Shadow.Enabled, 1);
  f.TBOpacite->setValue(40);
  EXPECT_EQ(l.Opacity, 73);  // a move shows its value only
  // Applying happens on release, so a drag of the slider does not recompose the picture at each
  // position. The release is sent alone because setValue has already moved the slider.
  QTest::mouseRelease(f.TBOpacite, Qt::LeftButton);
  EXPECT_EQ(l.Opacity, 40);
  // A key moves it and applies as it comes up.
  QTest::keyClick(f.TBOpacite, Qt::Key_Left);
  EXPECT_NE(f.TBOpacite->value(), 40);
  EXPECT_EQ(l.Opacity, f.TBOpacite->value());
  f.RGStyle->SetItemIndex(2);
  EXPECT_EQ(l.Shadow.Size, 4);
  EXPECT_EQ(l.Shadow.Reserved3, 77);  // bytes the dialog does not show stay
  // The open dialog holds one step for all the changes made so far: the shadow, two opacities and
  // the style. Cancel has to take exactly that step away again.
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps + 1);
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  EXPECT_EQ(l.Opacity, before.Opacity);
  EXPECT_EQ(l.Shadow, before.Shadow);
  EXPECT_EQ(l.BlendMode, before.BlendMode);
  EXPECT_EQ(l.Name, before.Name);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
}

TEST(LayerOptionsDialog, OkIsOneOptionsStepThatUndoes) {
  TOptionsWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayerItem& l = Doc(w.doc).Layers[1];
  TOpCalqueForm& f = w.Open();
  f.CBOmbre->click();
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(l.Shadow.Enabled, 1);
  const TUndoItem* item = w.form.ActiveUndoList()->Current();
  EXPECT_EQ(item->GetParam(upUndoKind), 13);
  EXPECT_EQ(item->Caption, "Calque > Options");
  w.form.Undo();
  EXPECT_EQ(l.Shadow.Enabled, 0);
}

// When the current step already is an options step of the same layer, the dialog records none of
// its own at opening. Cancel must then restore the properties without removing the step it found,
// or the user's earlier change could no longer be undone.
TEST(LayerOptionsDialog, AnEarlierStepOfTheLayerSurvivesCancel) {
  TOptionsWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayerItem& l = Doc(w.doc).Layers[1];
  // "Visible" from the popup is an options step of this layer.
  emit w.form.PopCalque->aboutToShow();
  w.form.findChild<QAction*>(QStringLiteral("PopCalqueVisible"))->trigger();
  ASSERT_EQ(l.Visible, 0);
  // The second trigger makes the layer visible again, so the dialog starts from an ordinary layer
  // while the toggle's step stays current.
  w.form.findChild<QAction*>(QStringLiteral("PopCalqueVisible"))->trigger();
  ASSERT_EQ(l.Visible, 1);
  const int steps = w.form.ActiveUndoList()->Count();
  const TUndoItem* toggle = w.form.ActiveUndoList()->Current();
  ASSERT_EQ(toggle->GetParam(upUndoKind), 13);
  TOpCalqueForm& f = w.Open();
  EXPECT_FALSE(f.PushedAtShow());
  f.CBOmbre->click();
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  EXPECT_EQ(l.Shadow.Enabled, 0);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
  // Comparing the pointer and not just the count shows that the same step is still there, not one
  // removed and replaced by another.
  EXPECT_EQ(w.form.ActiveUndoList()->Current(), toggle);
}

TEST(LayerOptionsDialog, TheBackgroundShowsOnlyTheOpacityAndALowOpacityWaitsForAChange) {
  TOptionsWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  // The background gets a mask with its five left columns transparent. It is set directly on the
  // layer, so the commands are refreshed before the options item is chosen.
  d.Layers[0].Mask = MaskFrom(40, 30, [](int x, int) { return x < 5 ? 255 : 0; });
  SelectLayer(0);
  w.form.UpdateCommands();
  TOpCalqueForm& f = w.Open();
  EXPECT_FALSE(f.PageControl->isVisibleTo(&f));
  // The pages are hidden for the background, and the dialog shrinks to what is left instead of
  // keeping an empty area.
  EXPECT_LT(f.height(), 120);
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  SelectLayer(1);
  d.Layers[1].Opacity = 5;
  w.form.UpdateCommands();
  w.Open();
  // An opacity of 5 is displayed as 10, but the layer must keep its 5 until the user moves the
  // slider. Merely opening the dialog would otherwise change the picture.
  EXPECT_EQ(f.TBOpacite->value(), 10);
  EXPECT_EQ(d.Layers[1].Opacity, 5);
  f.TBOpacite->setValue(12);
  QTest::mouseRelease(f.TBOpacite, Qt::LeftButton);
  EXPECT_EQ(d.Layers[1].Opacity, 12);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
}

TEST(LayerOptionsDialog, NewColourAndAdjustmentLayersAreFinishedHereOrRemoved) {
  TOptionsWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  const int steps = w.form.ActiveUndoList()->Count();
  // The layer is inserted before the dialog appears, so its settings can be seen at once. The
  // dialog then owns the decision: Cancel removes both the layer and its step, while OK keeps them
  // as one step.
  TOpCalqueForm& f = w.Open("MenuCalqueCouleur");
  ASSERT_EQ(d.Layers.Count(), 3);
  EXPECT_EQ(d.Layers[2].Kind, lkColor);
  EXPECT_EQ(d.Layers[2].Opacity, 50);
  EXPECT_EQ(f.windowTitle().toStdString(), "Nouveau");
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  EXPECT_EQ(d.Layers.Count(), 2);
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps);
  w.Open("MenuCalqueCouleur");
  f.ColorEdit->SetColor(0x00FF00);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  ASSERT_EQ(d.Layers.Count(), 3);
  EXPECT_EQ(d.Layers[2].Colour, TColor(0x00FF00));
  EXPECT_EQ(w.form.ActiveUndoList()->Count(), steps + 1);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Nouveau > Couleur");
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->GetParam(upUndoKind), 17);
  w.form.Undo();
  EXPECT_EQ(d.Layers.Count(), 2);
  w.form.Redo();
  EXPECT_EQ(d.Layers.Count(), 3);
  // An adjustment layer; "Réinitialiser" also makes it opaque.
  w.Open("MenuCalqueReglage");
  ASSERT_EQ(d.Layers.Count(), 4);
  EXPECT_EQ(d.Layers[3].Kind, lkAdjustment);
  EXPECT_TRUE(f.BReset->isVisibleTo(&f));
  f.TBOpacite->setValue(30);
  f.TBLuminosite->setValue(40);
  // The opacity was moved to 30 above without a release of its own. Releasing the brightness
  // slider applies the controls together, so both values reach the layer.
  QTest::mouseRelease(f.TBLuminosite, Qt::LeftButton);
  EXPECT_EQ(d.Layers[3].Adjustment.Brightness, 40);
  EXPECT_EQ(d.Layers[3].Opacity, 30);
  QTest::mouseClick(f.BReset, Qt::LeftButton);
  EXPECT_EQ(d.Layers[3].Opacity, 100);
  EXPECT_EQ(d.Layers[3].Adjustment, TLayerAdjustment{});
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  EXPECT_EQ(w.form.ActiveUndoList()->Current()->Caption, "Nouveau > Réglage");
}

TEST(LayerOptionsDialog, TheRememberedColourIsReadWithDialogMemoryOff) {
  TOptionsWindow w;
  ASSERT_NE(w.doc, nullptr);
  TLayeredDocument& d = Doc(w.doc);
  const bool memory = DialogParamsSwitch;
  // This switch is global. Its former value is kept in memory and put back at the end, so later
  // tests do not depend on this one.
  DialogParamsSwitch = true;
  TOpCalqueForm& f = w.Open("MenuCalqueCouleur");
  f.ColorEdit->SetColor(0x0000FF);
  f.CBInverser->click();
  f.TBOpacite->setValue(64);
  QTest::mouseRelease(f.TBOpacite, Qt::LeftButton);
  QTest::mouseClick(f.BOk, Qt::LeftButton);
  // Other values in the controls meanwhile; memory off.
  f.ColorEdit->SetColor(0xFFFFFF);
  f.CBInverser->setChecked(false);
  // The colour, the inversion and the stored opacity are all changed after OK. The values expected
  // below can therefore come only from what was remembered at OK, not from what the dialog still
  // holds.
  f.StoredOpacity[1] = 50;
  DialogParamsSwitch = false;
  w.Open("MenuCalqueCouleur");
  const TLayerItem& l = d.Layers[d.CurrentLayerIndex];
  EXPECT_EQ(l.Colour, TColor(0x0000FF));
  EXPECT_EQ(l.Invert, 1);
  EXPECT_EQ(l.Opacity, 64);
  QTest::mouseClick(f.BAnnuler, Qt::LeftButton);
  DialogParamsSwitch = memory;
}

}  // namespace

// ---- A user's session with the Layer menu ---------------------------------------

namespace {

TEST(LayerMenuSession, FromOnePictureThroughNewLayersOrderMergesAndExportBackToOne) {
  TPictureWindow w(PlainPicture(60, 40, QColor(200, 100, 50)), "session.png");
  ASSERT_NE(w.doc, nullptr);
  TFakeImageFileUi files;
  SetImageFileUi(&files);
  TLayeredDocument& d = Doc(w.doc);
  TUndoList& history = *w.form.ActiveUndoList();
  // Lists the names from the background upwards, separated by commas, so one string checks the
  // number, the names and the order of the layers.
  const auto names = [&d] {
    std::string s;
    for (int i = 0; i < d.Layers.Count(); ++i) s += (i ? "," : "") + d.Layers[i].Name;
    return s;
  };
  const auto last = [&history] { return history.Current() ? history.Current()->Caption : std::string(); };
  // A blank layer of the whole picture.
  Choose(w.form, "MenuCalqueVierge");
  ASSERT_NE(w.form.SelParamsForm, nullptr);
  ASSERT_TRUE(w.form.SelParamsForm->isVisible());
  QTest::mouseClick(w.form.SelParamsForm->BOk, Qt::LeftButton);
  ASSERT_EQ(names(), "#0,#1");
  const int afterBlank = history.Count();
  EXPECT_GE(afterBlank, 1);
  // A colour layer, finished with OK.
  Choose(w.form, "MenuCalqueCouleur");
  QTest::mouseClick(w.form.OpCalqueForm->BOk, Qt::LeftButton);
  EXPECT_EQ(names(), "#0,#1,#2");
  EXPECT_EQ(last(), "Nouveau > Couleur");
  // The blank layer gets a picture of its own, then a name.
  SelectLayer(1);
  // Picture and mask are replaced without a step, so the history holds menu commands only. Both
  // take the size of the blank layer. One pixel in three is fully transparent and the others have
  // a mask of 40, an alpha of 215.
  d.Layers[1].Image = RandomBitmap(d.Layers[1].Image.Width(), d.Layers[1].Image.Height(), 41);
  d.Layers[1].Mask = MaskFrom(d.Layers[1].Image.Width(), d.Layers[1].Image.Height(),
                              [](int x, int y) { return (x + y) % 3 == 0 ? 255 : 40; });
  w.form.UpdateCommands();
  // Renaming asks for the text while the command runs, so the answer has to wait in the queue
  // beforehand.
  w.program.ui.InputAnswers.push_back("dessin");
  Choose(w.form, "MenuCalqueRenommer");
  EXPECT_EQ(names(), "#0,dessin,#2");
  EXPECT_EQ(last(), "Renommer");
  // To the top, hidden and shown with the others.
  Choose(w.form, "MenuCalqueOrdre1");
  EXPECT_EQ(names(), "#0,#2,dessin");
  EXPECT_EQ(d.CurrentLayerIndex, 2);
  EXPECT_EQ(last(), GetTrLblMoveLayer);
  // Chosen with "dessin" current: that layer is hidden and the background stays visible.
  // Afterwards the background is current, so the layer has to be selected again before the flip.
  Choose(w.form, "MenuCalqueMasquerTout");
  EXPECT_EQ(d.Layers[2].Visible, 0);
  EXPECT_EQ(d.Layers[0].Visible, 1);
  Choose(w.form, "MenuCalqueAfficherTout");
  EXPECT_EQ(d.Layers[2].Visible, 1);
  SelectLayer(2);  // both left the background current
  w.form.UpdateCommands();
  // Flipped, exported as PNG with its alpha.
  const TBitmap unflipped = d.Layers[2].Image;
  Choose(w.form, "MenuCalqueSymVert");
  // The first pixel of the row must be the former last one: left and right change places, as the
  // caption says.
  EXPECT_EQ(d.Layers[2].Image.GetPixelColor(0, 0), unflipped.GetPixelColor(unflipped.Width() - 1, 0));
  EXPECT_EQ(last(), "Symétrie horizontale");
  const std::string png = w.program.path + "dessin.png";
  Choose(w.form, "MenuCalqueExporter");
  ASSERT_NE(w.form.ExportLayerForm, nullptr);
  files.SaveAnswers.push_back(png);
  QTest::mouseClick(w.form.ExportLayerForm->BOk, Qt::LeftButton);
  ASSERT_FALSE(files.ProposedNames.empty());
  EXPECT_EQ(files.ProposedNames.back(), "dessin.png");
  ASSERT_TRUE(std::filesystem::exists(png));
  if (HavePillow()) {
    const TLayerItem& l = d.Layers[2];
    // Width, height and the alpha of the top-left pixel in one string, taken from the layer after
    // the flip. The script builds the same string from the PNG, so a single comparison covers all
    // three.
    const std::string expect = std::to_string(l.Image.Width()) + " " + std::to_string(l.Image.Height()) + " " +
                               std::to_string(255 - l.Mask.ScanLine(0)[0]);
    EXPECT_TRUE(RunPython("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                          "w, h = im.size\nok = im.mode == 'RGBA' and '%d %d %d' % (w, h, im.getpixel((0, 0))[3]) == '" +
                              expect + "'\nsys.exit(0 if ok else 1)\n",
                          png));
  }
  // Merged into the colour layer below? It is not a bitmap layer: refused.
  emit w.form.MenuCalque->aboutToShow();
  EXPECT_FALSE(w.form.findChild<QAction*>(QStringLiteral("MenuCalqueFusionPrev"))->isEnabled());
  // One place down puts "dessin" directly above the background, which is a bitmap layer, so
  // merging downwards becomes possible.
  Choose(w.form, "MenuCalqueOrdre3");
  EXPECT_EQ(names(), "#0,dessin,#2");
  Choose(w.form, "MenuCalqueFusionPrev");
  EXPECT_EQ(names(), "#0,#2");
  EXPECT_EQ(last(), "Fusionner avec le calque inférieur");
  // A new background under everything, then everything merged.
  Choose(w.form, "MenuCalqueFond2");
  // The former background becomes #3 although #1 is free by now: the number follows the highest
  // one in use, here #2.
  EXPECT_EQ(names(), "#0,#3,#2");
  Choose(w.form, "MenuCalqueFusionAll");
  EXPECT_EQ(names(), "#0");
  EXPECT_EQ(last(), "Fusionner tous les calques");
  // Every step undoes back to the single picture.
  for (int i = 0; i < 40 && history.Current(); ++i) w.form.Undo();
  EXPECT_EQ(names(), "#0");
  // The start colour (200, 100, 50) is C8, 64 and 32 in hexadecimal. With red in the low byte it
  // reads 0x3264C8.
  EXPECT_EQ(d.Layers[0].Image.GetPixelColor(5, 5), TColor(0x3264C8));
  SetImageFileUi(nullptr);
}

}  // namespace
