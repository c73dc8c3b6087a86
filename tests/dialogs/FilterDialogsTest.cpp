// The parametric filter dialog as a state machine against a recording fake
// of the main window's services, its construction and layout, and the
// blur, sharpen and artistic dialogs built on it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <atomic>
#include <chrono>
#include "pixel/Progress.h"

#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/MyDirection.h"
#include "dialogs/base/FiltreN.h"
#include "dialogs/base/PreviewRunner.h"
#include "dialogs/filters/FiltreArt.h"
#include "dialogs/filters/FiltreReg.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "platform/core/Random.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace {

// Records every call; the layer and the before-operation copy are its own.
struct TRecordingServices : TMainFormServices {
  // Entries stand in call order, and an argument a test cares about is part of the text, so a test
  // can tell two calls of the same method apart.
  std::vector<std::string> Calls;
  // Mutable because the const accessors ActiveLayerBitmap and OperationImage hand out writable
  // pointers. At 8 pixels of 3 bytes, a row is the 24 bytes that the fixture's SetUp fills.
  mutable TBitmap Layer{8, 6, TPixelFormat::pf24bit};
  mutable TBitmap Before;
  std::function<void(QObject*, QObject*)> Repeat;
  QObject* RepeatTarget = nullptr;
  std::map<std::string, std::string> Captions{{"MenuFiltreFlouGauss", "Flou gaussien..."},
                                              {"MenuFiltreCraie", "Craie blanche"},
                                              {"MenuFiltreFusain", "Fusain / Sanguine..."}};
  // Matches the whole entry, not a prefix: Count("CancelOperation") leaves out "CancelOperation
  // restore", so a test that wants no cancel at all has to ask for both.
  int Count(const std::string& Call) const { return int(std::count(Calls.begin(), Calls.end(), Call)); }

  void BeginProgress(const std::string&, bool) override { Calls.push_back("BeginProgress"); }
  void EndProgress() override { Calls.push_back("EndProgress"); }
  // The snapshot taken here is what RestorePreview and CancelOperation copy back, so a dialog has
  // to be opened after this call. The kind is logged as a number: kind 7 gives "PushUndo 7 Flou
  // gaussien".
  bool PushUndo(uint8_t Kind, const std::string& Caption) override {
    Calls.push_back("PushUndo " + std::to_string(Kind) + " " + Caption);
    AssignBitmap24(Layer, Before);
    return true;
  }
  // Before is kept, so the layer can be put back again before each new preview of the same
  // operation.
  void RestorePreview() override {
    Calls.push_back("RestorePreview");
    CopyBitmap24Whole(Before, Layer);
  }
  void ClipToSelection(int) override { Calls.push_back("ClipToSelection"); }
  // The copy back has to come before Before is cleared. The two log texts let a test see whether
  // the dialog asked for the image to be restored or just dropped the operation.
  void CancelOperation(bool RestoreImage) override {
    Calls.push_back(RestoreImage ? "CancelOperation restore" : "CancelOperation");
    if (RestoreImage) CopyBitmap24Whole(Before, Layer);
    Before.Clear();
  }
  // Keeps the callback and its target so that a test can play Edit > Repeat itself by calling
  // Repeat(RepeatTarget, nullptr).
  void SetRepeatLast(const std::string& Caption, QObject*, std::function<void(QObject*, QObject*)> Callback,
                     QObject* Target, int WorkCode) override {
    Calls.push_back("SetRepeatLast " + Caption + " " + std::to_string(WorkCode));
    Repeat = std::move(Callback);
    RepeatTarget = Target;
  }
  void ClearRepeatLast() override {
    Calls.push_back("ClearRepeatLast");
    Repeat = nullptr;
  }
  void EndOperation() override { Calls.push_back("EndOperation"); }
  TBitmap* ActiveLayerBitmap() const override { return &Layer; }
  TBitmap* OperationImage() const override { return &Before; }
  TRect GetOperationRect() const override { return TRect{0, 0, Layer.Width(), Layer.Height()}; }
  // An unknown menu name answers an empty string, so dialogs whose command is not in Captions
  // still build.
  std::string MenuItemCaption(const std::string& Name) const override {
    auto it = Captions.find(Name);
    return it == Captions.end() ? std::string() : it->second;
  }
  void ShowErrorMessage(const std::string& Text) override { Calls.push_back("Error " + Text); }
  // The worker preview is offered only when asked for (no selection: no mask).
  bool Worker = false;
  // The answer decides where a preview runs: false, the default, keeps it on the interface thread,
  // and WorkerPreviewTest turns it on. The null mask and empty region stand for "no selection".
  bool PreviewConfinement(int, std::shared_ptr<const TBitmap>& Mask, TRect& Region) override {
    Mask.reset();
    Region = TRect{};
    return Worker;
  }
};

// A dialog whose work is counted: each application adds 1 to pixel (0, 0).
class TCountingForm : public TFilterNForm {
 public:
  // The name also picks the section of the settings file: two forms built with the same name share
  // remembered values, and tests with different names stay apart.
  explicit TCountingForm(const char* Name = "CountingForm") {
    Setup(Name, "MenuFiltreFlouGauss", 1, 12, 3, 1, GetTrFmtRadius, "Rayon : %d pixels");
  }
  int Applied = 0;
  bool Effect = true, Fits = true, Throws = false;
  bool HasEffect() override { return Effect; }
  bool CheckParams() override { return Fits; }
  // The render captures the form itself, so Applied, and Throws as it stands when the render runs,
  // are those of the live object. This suits runs on the interface thread; TSlowForm copies its
  // values instead.
  TFilterRender MakeRender() override {
    return [this](TBitmap& L, const TBitmap&, const TRect&) {
      ++Applied;
      // Adds to what it finds instead of writing a fixed value, so a second application over a
      // layer that was not restored shows as +2.
      L.ScanLine(0)[0] = uint8_t(L.ScanLine(0)[0] + 1);
      // Written before the throw, so a failing run leaves a visible trace: SetUp gives row 1 the
      // value 41, and 99 there means a half-done render.
      L.ScanLine(1)[0] = 99;
      if (Throws) throw std::runtime_error("échec");
    };
  }
};

class FilterDialogTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  TRecordingServices fake;
  TMainFormServices* previous = nullptr;
  std::vector<std::string> warnings;
  // The fake has to be installed before a form is built, since forms take their captions from it.
  // The settings file lies in the test's own temporary directory, so nothing is remembered from
  // one test to the next.
  void SetUp() override {
    previous = SetMainFormServices(&fake);
    SetDialogsIniFileName((dir.path() + QStringLiteral("/Brindlewick.ini")).toStdString());
    DialogParamsSwitch = true;
    TFilterNForm::WarningHook = [this](const std::string& T) { warnings.push_back(T); };
    // Row y holds 40 + y in its 24 bytes, so row 0 starts at 40 and row 1 at 41, and a misplaced
    // row would show.
    for (int y = 0; y < fake.Layer.Height(); ++y) std::memset(fake.Layer.ScanLine(y), 40 + y, 24);
  }
  // The hook, the resolution, the switch, the file name, the services and the texts are shared by
  // the whole process. What a test changed has to be undone here or the next one would start with
  // it.
  void TearDown() override {
    TFilterNForm::WarningHook = nullptr;
    TFilterNForm::DpiForTesting = 0;
    DialogParamsSwitch = false;
    SetDialogsIniFileName("");
    SetMainFormServices(previous);
    ResetTextsForTesting();
  }
  // The menu command's part: the undo item, then the dialog shown.
  void Open(TFilterNForm& Form) {
    // The caption has no dots on purpose: a repeat pushes the menu's "Flou gaussien...", so the
    // two entries are counted apart.
    fake.PushUndo(7, "Flou gaussien");
    Form.show();
  }
  // A settings file that was not written gives an empty string, so a search in it finds nothing
  // instead of failing here.
  std::string Settings() const {
    std::ifstream f(DialogsIniFileName);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(FilterDialogTest, OkRightAfterOpeningAppliesOnceAndRegistersTheRepeat) {
  TCountingForm form;
  Open(form);
  EXPECT_EQ(form.Applied, 0) << "no preview without the live box";
  form.BOk->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Applied, 1);
  EXPECT_EQ(fake.Count("SetRepeatLast Flou gaussien... 0"), 1);
  EXPECT_EQ(fake.Count("ClipToSelection"), 1);
  // Compares the two counts rather than fixing a number: what matters is that a progress that was
  // begun is also ended.
  EXPECT_EQ(fake.Count("BeginProgress"), fake.Count("EndProgress"));
  EXPECT_EQ(fake.Count("CancelOperation"), 0);
  EXPECT_EQ(fake.Count("CancelOperation restore"), 0);

  // Edit > Repeat: a new undo item of the repeat kind, one application.
  ASSERT_TRUE(fake.Repeat);
  fake.Repeat(fake.RepeatTarget, nullptr);
  EXPECT_EQ(fake.Count("PushUndo 7 Flou gaussien..."), 1);
  EXPECT_EQ(form.Applied, 2);
}

TEST_F(FilterDialogTest, PreviewTwiceWithoutAChangeAppliesOnceAndOkAddsNothing) {
  TCountingForm form;
  Open(form);
  form.BApercu->click();
  form.BApercu->click();
  EXPECT_EQ(form.Applied, 1);
  form.BOk->click();
  EXPECT_EQ(form.Applied, 1);
  // A change after a preview: the next preview starts from the saved copy.
  Open(form);
  // The second opening took a new copy of the layer, so this preview applies again (Applied 2),
  // and the one after the slider change makes 3.
  form.BApercu->click();
  form.TBN->setValue(5);
  form.BApercu->click();
  EXPECT_EQ(form.Applied, 3);
  // Traced on the first byte: 40 becomes 41 in the first round, the second opening saves 41, and
  // both later previews give 42. Without the restore between them the last would give 43.
  EXPECT_EQ(fake.Layer.ScanLine(0)[0], fake.Before.ScanLine(0)[0] + 1) << "applied once over the restored layer";
  form.close();
}

TEST_F(FilterDialogTest, CancelAfterAPreviewRestoresAndRemovesTheItem) {
  TCountingForm form;
  // A copy of its own is needed, as CancelOperation clears Before and leaves nothing to compare
  // with.
  const TBitmap original = [&] {
    TBitmap b;
    AssignBitmap24(fake.Layer, b);
    return b;
  }();
  Open(form);
  form.BApercu->click();
  EXPECT_NE(fake.Layer.ScanLine(0)[0], original.ScanLine(0)[0]);
  form.BAnnuler->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(fake.Count("CancelOperation restore"), 1);
  EXPECT_EQ(std::memcmp(fake.Layer.ScanLine(0), original.ScanLine(0), 3), 0);
  EXPECT_EQ(fake.Count("SetRepeatLast Flou gaussien... 0"), 0);
}

TEST_F(FilterDialogTest, OkWithoutEffectCancelsTheOperation) {
  TCountingForm form;
  // With no effect to apply, OK closes the dialog by way of the cancel path, so neither an undo
  // item nor a repeat is left for work that changed nothing.
  form.Effect = false;
  Open(form);
  form.BOk->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Applied, 0);
  EXPECT_EQ(fake.Count("CancelOperation restore"), 1) << "changed values count as shown, so the layer comes back";
  EXPECT_EQ(fake.Count("SetRepeatLast Flou gaussien... 0"), 0);
}

TEST_F(FilterDialogTest, TheLiveBoxRememberedCheckedPreviewsAtShowing) {
  {
    TCountingForm form("LiveForm");
    Open(form);
    form.CBRealTime->setChecked(true);
    EXPECT_EQ(form.Applied, 1) << "checking the box previews at once";
    EXPECT_FALSE(form.BApercu->isEnabled());
    // A slider release previews; moving alone does not.
    form.TBN->setValue(7);
    EXPECT_EQ(form.Applied, 1);
    // setValue moves the slider without a mouse release, so the release is sent by hand to set off
    // the preview.
    QTest::mouseRelease(form.TBN, Qt::LeftButton);
    EXPECT_EQ(form.Applied, 2);
    form.BOk->click();
    EXPECT_EQ(form.Applied, 2);
  }
  EXPECT_NE(Settings().find("CBRealTime"), std::string::npos);
  // A second object of the same name reads what the first one saved. Its own Applied starts at 0,
  // so the 1 expected below comes from the preview at showing.
  TCountingForm again("LiveForm");
  Open(again);
  EXPECT_TRUE(again.CBRealTime->isChecked());
  EXPECT_EQ(again.TBN->value(), 7);
  EXPECT_EQ(again.Applied, 1);
  EXPECT_EQ(again.LblN->text().toStdString(), "Rayon : 7 pixels");
  // Unchecking puts the layer back until the next preview.
  again.CBRealTime->setChecked(false);
  EXPECT_FALSE(again.PreviewShown);
  // With ParamsChanged set, the next preview or OK computes again instead of taking the layer, now
  // put back, as up to date.
  EXPECT_TRUE(again.ParamsChanged);
  again.close();
}

TEST_F(FilterDialogTest, HiddenPreviewControlsApplyOnEveryChangeAndAreNotRemembered) {
  class THiddenForm : public TCountingForm {
   public:
    THiddenForm() : TCountingForm("HiddenForm") {
      Box = AddCheckBox("Option", false, 8);
      // The layout comes after the added controls, so that they are placed, and the preview
      // controls are hidden last.
      LayoutControls();
      HidePreviewControls();
    }
    QCheckBox* Box;
  } form;
  Open(form);
  EXPECT_EQ(form.Applied, 1) << "previews at showing";
  form.Box->setChecked(true);
  EXPECT_EQ(form.Applied, 2);
  form.BOk->click();
  const std::string settings = Settings();
  EXPECT_NE(settings.find("CheckBox1"), std::string::npos);
  EXPECT_EQ(settings.find("CBRealTime"), std::string::npos);
}

// Refusals checked before the dialog closes as accepted: it stays open,
// nothing is registered and the layer is not left stale.
TEST_F(FilterDialogTest, ARefusalOnOkKeepsTheDialogOpen) {
  TCountingForm form;
  Open(form);
  form.Fits = false;
  form.BOk->click();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.Accepted);
  EXPECT_EQ(form.Applied, 0);
  EXPECT_EQ(fake.Count("SetRepeatLast Flou gaussien... 0"), 0);
  // The same dialog has to be usable after a refusal. Applied reaching just 1 at the end also
  // shows that the refused click did no work.
  form.Fits = true;
  form.BOk->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.Applied, 1);
}

TEST_F(FilterDialogTest, AFailingFirstPreviewIsPutBackByCancel) {
  TCountingForm form;
  form.Throws = true;
  Open(form);
  const uint8_t before = fake.Layer.ScanLine(1)[0];
  form.BApercu->click();
  // The text of the exception the render threw is passed on to the services as the error message.
  EXPECT_EQ(fake.Count("Error échec"), 1);
  EXPECT_EQ(fake.Layer.ScanLine(1)[0], 99) << "the routine wrote before it failed";
  EXPECT_TRUE(form.ParamsChanged);
  // No preview counts as shown after the failure, yet Cancel has to restore: row 1 goes from 99
  // back to 41.
  form.BAnnuler->click();
  EXPECT_EQ(fake.Count("CancelOperation restore"), 1);
  EXPECT_EQ(fake.Layer.ScanLine(1)[0], before);
  EXPECT_EQ(fake.Count("BeginProgress"), fake.Count("EndProgress"));
}

TEST_F(FilterDialogTest, ARepeatThatCannotApplyPushesNoItem) {
  TCountingForm form;
  Open(form);
  form.BOk->click();
  ASSERT_TRUE(fake.Repeat);
  form.Fits = false;
  fake.Repeat(fake.RepeatTarget, nullptr);
  // The parameters are checked before the undo item is pushed; the other way round, a refused
  // repeat would leave an empty item in the undo list.
  EXPECT_EQ(fake.Count("PushUndo 7 Flou gaussien..."), 0);
  EXPECT_EQ(form.Applied, 1);
}

TEST_F(FilterDialogTest, AddedControlsAreNamedInOrderAndRememberedAfterOk) {
  {
    TCharcoalForm form;
    // One number runs through the added controls of every kind: TrackBar1, RadioButton2,
    // RadioButton3, CheckBox4. These names are the keys in the settings file, so adding a control
    // in the middle would shift the saved values of those after it.
    EXPECT_EQ(form.TBHighlights->objectName().toStdString(), "TrackBar1");
    EXPECT_EQ(form.RBCharcoal->objectName().toStdString(), "RadioButton2");
    EXPECT_EQ(form.RBBlood->objectName().toStdString(), "RadioButton3");
    EXPECT_EQ(form.CBChalk->objectName().toStdString(), "CheckBox4");
    EXPECT_EQ(form.LblN->text().toStdString(), "Tons sombres : 30");
    EXPECT_EQ(form.LblHighlights->text().toStdString(), "Tons clairs : 170");
    EXPECT_EQ(form.CBChalk->text().toStdString(), "Craie blanche");
    Open(form);
    form.CBChalk->setChecked(false);
    // Without chalk the highlights slider waits, its value still passed.
    EXPECT_FALSE(form.TBHighlights->isEnabled());
    // Checking this button unchecks the other one of its pair, which is why RadioButton2=0 is
    // expected beside RadioButton3=1.
    form.RBBlood->setChecked(true);
    form.TBHighlights->setValue(150);
    form.BOk->click();
  }
  const std::string settings = Settings();
  EXPECT_NE(settings.find("[CharcoalForm]"), std::string::npos);
  for (const char* name : {"TrackBar1=150", "RadioButton2=0", "RadioButton3=1", "CheckBox4=0"})
    EXPECT_NE(settings.find(name), std::string::npos) << name << "\n" << settings;
}

TEST_F(FilterDialogTest, LayoutAndSizesAtTwoResolutions) {
  class TBuilt : public TFilterNForm {
   public:
    TBuilt() {
      Colour = AddColorEdit(clRed, 8);
      Combo = AddComboBox(8);
      Group = AddRadioGroup("mode", 8);
      LayoutControls();
    }
    TColorEdit* Colour;
    QComboBox* Combo;
    TRadioGroup* Group;
  };
  {
    // Set before the form is built, because the sizes are worked out in the constructor. 144 is
    // 1.5 times 96, so the colour box of 81 pixels becomes 121.5, rounded to 122.
    TFilterNForm::DpiForTesting = 144;
    TBuilt form;
    EXPECT_EQ(form.Colour->width(), 122);
    EXPECT_EQ(form.Combo->width(), 160);
    EXPECT_EQ(form.Group->height(), 98);
    EXPECT_EQ(form.Group->title().toStdString(), " Mode ");
    EXPECT_TRUE(form.HasPickColorEdit);
  }
  TFilterNForm::DpiForTesting = 96;
  TBuilt form;
  EXPECT_EQ(form.Colour->width(), 81);
  // The positions below are chained from the bottom of the last added control: 24 down to the live
  // box, 8 to the buttons, 16 to the lower edge. A change in one gap moves everything under it.
  const int last = form.Group->y() + form.Group->height();
  EXPECT_EQ(form.CBRealTime->y(), last + 24);
  EXPECT_EQ(form.BApercu->y(), form.CBRealTime->y() + form.CBRealTime->height() + 8);
  EXPECT_EQ(form.BOk->y(), form.BApercu->y());
  EXPECT_EQ(form.height(), form.BApercu->y() + form.BApercu->height() + 16);
}

// A translated format that is not the built-in one's shape never reaches a
// formatter: the built-in text stands in.
TEST_F(FilterDialogTest, AHostileTranslatedFormatFallsBackToTheBuiltIn) {
  // Three conversions where the built-in text has a single %d: handed to a formatter, %s and %n
  // would read arguments that were not passed.
  GetTrFmtRadius = "%s%n%d";
  TranslationLoaded = true;
  TGaussBlurForm form;
  EXPECT_EQ(form.LblN->text().toStdString(), "Rayon : 3 pixels");
  GetTrFmtRadius = "Radius: %d px";
  TGaussBlurForm english;
  EXPECT_EQ(english.LblN->text().toStdString(), "Radius: 3 px");
  // A doubled percent sign prints one sign and takes no argument, so this format fits the built-in
  // one although its %% stands elsewhere.
  EXPECT_EQ(FormatLabel("100 %% : %d", 5, "Gain : %d%%"), "100 % : 5");
  EXPECT_EQ(EscapePercent("50%") + " : %d", "50%% : %d");
  // Text put into a format has to be escaped first, or the sign in "50%" would begin a conversion
  // of its own.
  EXPECT_EQ(FormatLabel(EscapePercent("50%") + " : %d", 7, "x : %d"), "50% : 7");
}

TEST(FilterFamilies, ArgumentsTheDialogsHandToTheirRoutines) {
  EXPECT_EQ(TBlackPencilForm::StrokeLength(3000, 2000, 4), 16);
  // At this size the length falls by one a level, from 16 at level 1 to 8 at level 9.
  for (int level = 1; level <= 9; ++level) EXPECT_EQ(TBlackPencilForm::StrokeLength(1600, 1200, level), 17 - level);
  EXPECT_EQ(TPointForm::DotSize(1), 6);
  EXPECT_EQ(TPointForm::DotSize(30), 35);
  EXPECT_EQ(TPointForm::Step(7, true), 9);
  EXPECT_EQ(TPointForm::Step(7, false), 8);
  // The eight modes are all different, so two swapped entries in the dialog's mapping would be
  // caught.
  const int modes[8] = {6, 3, 4, 7, 2, 1, 0, 5};
  for (int point = 0; point < 8; ++point) EXPECT_EQ(TEstampForm::ReliefMode(point), modes[point]) << point;
}

TEST_F(FilterDialogTest, NoiseRemovalIsRememberedApartFromTheUnsharpMask) {
  TDeNoiseForm denoise;
  TUnsharpMaskForm unsharp;
  EXPECT_EQ(denoise.objectName().toStdString(), "TDeNoiseForm");
  EXPECT_EQ(unsharp.objectName().toStdString(), "TUnsharpMaskForm");
  EXPECT_EQ(denoise.LblN->text().toStdString(), "Gain : 50%");
  EXPECT_EQ(denoise.TBN->maximum(), 100);
  EXPECT_EQ(denoise.CBSmooth, nullptr);
  EXPECT_EQ(denoise.RBLuminosity->objectName().toStdString(), "RadioButton4");
  EXPECT_EQ(denoise.RBColor->text().toStdString(), "Couleur");
  EXPECT_EQ(unsharp.LblRadius->text().toStdString(), "Rayon : 1 pixels");
  // Gain 0: nothing at all changes, not even the smoothing pre-pass.
  unsharp.TBN->setValue(0);
  TBitmap layer(12, 9, TPixelFormat::pf24bit);
  // Neighbouring bytes differ strongly, so even a light smoothing would change them and fail the
  // comparison of the 36 bytes a row.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 36; ++x) layer.ScanLine(y)[x] = uint8_t((x * 37 + y * 91) & 255);
  TBitmap before;
  AssignBitmap24(layer, before);
  unsharp.MakeRender()(layer, before, TRect{0, 0, 12, 9});
  for (int y = 0; y < 9; ++y) EXPECT_EQ(std::memcmp(layer.ScanLine(y), before.ScanLine(y), 36), 0);
}

// Every dialog builds, takes its section name and applies on its own
// render through OK.
TEST_F(FilterDialogTest, EveryDialogAppliesThroughOk) {
  // The order matters at the end of the test, where forms[7] has to be the TEstampForm.
  std::vector<std::unique_ptr<TFilterNForm>> forms;
  forms.emplace_back(new TMinForm);
  forms.emplace_back(new TMaxForm);
  forms.emplace_back(new TSharpMoreForm);
  forms.emplace_back(new TUnsharpMaskForm);
  forms.emplace_back(new TDeNoiseForm);
  forms.emplace_back(new TBoxBlurForm);
  forms.emplace_back(new TGaussBlurForm);
  forms.emplace_back(new TEstampForm);
  forms.emplace_back(new TRadialBlurForm);
  forms.emplace_back(new TCircularBlurForm);
  forms.emplace_back(new TDirectionBlurForm);
  forms.emplace_back(new TAeroForm);
  forms.emplace_back(new TCrystalForm);
  forms.emplace_back(new TAquaForm);
  forms.emplace_back(new TOilForm);
  forms.emplace_back(new TKnifForm);
  forms.emplace_back(new TSmudgeForm);
  forms.emplace_back(new TIndiaInkForm);
  forms.emplace_back(new TPointForm);
  forms.emplace_back(new TCharcoalForm);
  forms.emplace_back(new TBlackPencilForm);
  forms.emplace_back(new TPastelsForm);
  forms.emplace_back(new TComicsForm);
  forms.emplace_back(new TColorPencilForm);
  // Replaced before Open, so the undo copy takes the same 24 by 18 size. The pattern is written
  // anew for each form because the previous OK changed the layer.
  fake.Layer = TBitmap(24, 18, TPixelFormat::pf24bit);
  for (auto& f : forms) {
    SCOPED_TRACE(f->objectName().toStdString());
    for (int y = 0; y < 18; ++y)
      for (int x = 0; x < 72; ++x) fake.Layer.ScanLine(y)[x] = uint8_t((x * 53 + y * 29) & 255);
    // Cleared so that the counts of exactly one below belong to this dialog alone.
    fake.Calls.clear();
    Open(*f);
    f->BOk->click();
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(fake.Count("ClipToSelection"), 1);
    EXPECT_EQ(fake.Count("EndOperation"), 1);
    EXPECT_EQ(fake.Count("BeginProgress"), fake.Count("EndProgress"));
    for (const std::string& c : fake.Calls) EXPECT_EQ(c.rfind("Error", 0), std::string::npos) << c;
  }
  EXPECT_EQ(forms[7]->TBN, nullptr) << "the relief dialog has no slider";
}

// ---- The preview on a worker thread ------------------------------------------------

// Until Open is set, a render on the worker waits at its row steps (and
// stops there when aborted); on the interface thread it never waits.
struct TLatch {
  // Atomic because the worker and the test thread both touch these while a job runs. Completed is
  // indexed by the slider level, which has to stay below 16.
  std::atomic<bool> Open{false};
  std::atomic<int> Started{0};
  std::atomic<int> Completed[16] = {};
  // Taken where the latch is built, the test's own thread, which is how a render knows whether it
  // may wait.
  std::thread::id Ui = std::this_thread::get_id();
};

class TSlowForm : public TFilterNForm {
 public:
  explicit TSlowForm(TLatch& Latch) : latch_(Latch) {
    Setup("SlowForm", "MenuFiltreFlouGauss", 1, 12, 3, 1, GetTrFmtRadius, "Rayon : %d pixels");
  }
  bool Throws = false;
  TFilterRender MakeRender() override {
    // The values are copied on the interface thread when the render is made, so moving the slider
    // later does not alter a running job. The latch goes along as a pointer and has to outlive the
    // job; the fixture owns it.
    const int level = Level();
    const bool throws = Throws;
    TLatch* latch = &latch_;
    return [level, throws, latch](TBitmap& L, const TBitmap&, const TRect& R) {
      ++latch->Started;
      while (std::this_thread::get_id() != latch->Ui && !latch->Open) {
        // A false answer means the job was aborted. Returning here, before the layer is written
        // and Completed is raised, is what lets the tests tell a stopped job from a finished one.
        if (!FilterProgressStep(1, 0)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (throws) throw std::runtime_error("échec");
      // Fills the region with ten times the level, so the layer tells whose result it holds: 30
      // for level 3, 50 for 5, 70 for 7.
      for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = 3 * R.Left; x < 3 * R.Right; ++x) L.ScanLine(y)[x] = uint8_t(level * 10);
      ++latch->Completed[level];
    };
  }

 private:
  TLatch& latch_;
};

void ExpectSameBytes(const TBitmap& A, const TBitmap& B) {
  ASSERT_EQ(A.Width(), B.Width());
  ASSERT_EQ(A.Height(), B.Height());
  // Compares 3 bytes a pixel and leaves out whatever padding follows in a row.
  for (int y = 0; y < A.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(A.ScanLine(y), B.ScanLine(y), 3 * size_t(A.Width()))) << "row " << y;
}

// Runs the event loop until Done answers true (false after 20 s).
template <class F>
bool RunUntil(F Done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // A finished job reaches the dialog through the event loop, so sleeping alone would wait in
    // vain. Done is asked first, so a condition already met runs no events.
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool Filled(const TBitmap& B, uint8_t V) {
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < 3 * B.Width(); ++x)
      if (B.ScanLine(y)[x] != V) return false;
  return true;
}

class WorkerPreviewTest : public FilterDialogTest {
 protected:
  TLatch latch;
  void SetUp() override {
    FilterDialogTest::SetUp();
    fake.Worker = true;
  }
};

TEST_F(WorkerPreviewTest, ASecondRequestAbortsTheFirstAndOnlyTheLatestReachesTheLayer) {
  TSlowForm form(latch);
  Open(form);
  TBitmap original;
  AssignBitmap24(fake.Layer, original);
  form.BApercu->click();
  // The latch is shut, so once started the job stays at its row steps and the next lines meet it
  // while it is still pending.
  ASSERT_TRUE(RunUntil([&] { return latch.Started == 1; }));
  EXPECT_TRUE(form.PreviewPending());
  EXPECT_FALSE(form.PreviewShown);
  form.TBN->setValue(5);
  form.BApercu->click();
  // The first job stops at its next row step; the second one starts.
  ASSERT_TRUE(RunUntil([&] { return latch.Started == 2; }));
  // The first job was stopped and the second still waits, so the layer has to be untouched here.
  ExpectSameBytes(fake.Layer, original);
  latch.Open = true;
  ASSERT_TRUE(RunUntil([&] { return !form.PreviewPending(); }));
  EXPECT_EQ(latch.Completed[3], 0);
  EXPECT_EQ(latch.Completed[5], 1);
  EXPECT_TRUE(Filled(fake.Layer, 50));
  EXPECT_TRUE(form.PreviewShown);
  EXPECT_FALSE(form.ParamsChanged);
  EXPECT_EQ(fake.Count("BeginProgress"), 0) << "no busy cursor: the window stays live";
  // OK with a finished preview of the current values applies nothing more.
  form.BOk->click();
  // Still 2 after OK: the preview on the layer was accepted as the result and no third render
  // started.
  EXPECT_EQ(latch.Started, 2);
  EXPECT_EQ(fake.Count("SetRepeatLast Flou gaussien... 0"), 1);
  EXPECT_TRUE(Filled(fake.Layer, 50));
}

// A change made while the job computes keeps ParamsChanged; OK while a job
// still runs stops it and applies on the interface thread.
TEST_F(WorkerPreviewTest, OkDuringAJobStopsItAndAppliesTheCurrentValuesAtOnce) {
  TSlowForm form(latch);
  Open(form);
  form.CBRealTime->setChecked(true);
  ASSERT_TRUE(RunUntil([&] { return latch.Started == 1; }));
  form.TBN->setValue(7);
  EXPECT_TRUE(form.ParamsChanged);
  // The latch is still shut. OK can finish all the same because a render on the interface thread
  // does not wait, and it takes level 7, hence the 70 below.
  form.BOk->click();
  EXPECT_FALSE(form.PreviewPending());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(latch.Completed[3], 0);
  EXPECT_EQ(latch.Completed[7], 1);
  EXPECT_TRUE(Filled(fake.Layer, 70));
  EXPECT_EQ(fake.Count("ClipToSelection"), 1);
  EXPECT_EQ(fake.Count("SetRepeatLast Flou gaussien... 0"), 1);
  // Lets go a worker that might still be waiting, then runs the events, so a late result would
  // show on the layer.
  latch.Open = true;
  QCoreApplication::processEvents();
  EXPECT_TRUE(Filled(fake.Layer, 70));
}

// Cancel, unchecking the live box and Reset stop the job: its result never
// reaches the layer, even when the routine would have finished later.
TEST_F(WorkerPreviewTest, AJobStoppedByTheDialogNeverReachesTheLayer) {
  TBitmap original;
  AssignBitmap24(fake.Layer, original);
  // Way 0 cancels, way 1 checks and unchecks the live box, way 2 resets, which starts a second
  // job, and then closes over it.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    TSlowForm form(latch);
    // Set back before each way, since the wait below looks for exactly one started job. The form
    // of the previous way is gone by then.
    latch.Started = 0;
    latch.Open = false;
    Open(form);
    form.BApercu->click();
    ASSERT_TRUE(RunUntil([&] { return latch.Started == 1; }));
    if (way == 0) {
      form.BAnnuler->click();
      EXPECT_EQ(fake.Count("CancelOperation"), 1) << "nothing was shown: nothing to put back";
      fake.Calls.clear();
    } else if (way == 1) {
      form.CBRealTime->setChecked(true);
      form.CBRealTime->setChecked(false);
    } else {
      form.ResetClick();
      ASSERT_TRUE(RunUntil([&] { return latch.Started == 2; }));
      form.close();
    }
    EXPECT_FALSE(form.PreviewPending());
    latch.Open = true;
    QCoreApplication::processEvents();
    ExpectSameBytes(fake.Layer, original);
    EXPECT_FALSE(form.PreviewShown);
    form.close();
  }
}

TEST_F(WorkerPreviewTest, AFailingJobLeavesTheLayerAndReportsItsMessage) {
  TSlowForm form(latch);
  form.Throws = true;
  // Opened beforehand, so the worker goes straight to its throw instead of waiting.
  latch.Open = true;
  Open(form);
  TBitmap original;
  AssignBitmap24(fake.Layer, original);
  form.BApercu->click();
  ASSERT_TRUE(RunUntil([&] { return !form.PreviewPending(); }));
  EXPECT_EQ(fake.Count("Error échec"), 1);
  ExpectSameBytes(fake.Layer, original);
  EXPECT_FALSE(form.PreviewShown);
  // The failed values still count as not applied, so a later preview or OK would compute them
  // again.
  EXPECT_TRUE(form.ParamsChanged);
  form.BAnnuler->click();
  ExpectSameBytes(fake.Layer, original);
}

// The job draws from a generator of its own, seeded from the program's:
// the program's sequence and progress state stay as they were, and the
// bytes are those of the same work on the interface thread.
class TRandomForm : public TFilterNForm {
 public:
  TRandomForm() { Setup("RandomForm", "MenuFiltreFlouGauss", 1, 12, 3, 1, GetTrFmtRadius, "Rayon : %d pixels"); }
  TFilterRender MakeRender() override {
    return [](TBitmap& L, const TBitmap&, const TRect& R) {
      // Alters the progress state on purpose: if the job shared it with the program, the test
      // below would find 2 passes instead of 1.
      SetFilterPasses(2);
      TFilterProgressScope progress(R.Height());
      for (int y = R.Top; y < R.Bottom; ++y) {
        progress.Step(y - R.Top);
        for (int x = 3 * R.Left; x < 3 * R.Right; ++x) L.ScanLine(y)[x] = uint8_t(Random(256));
      }
    };
  }
};

TEST_F(WorkerPreviewTest, AJobLeavesTheProgramsRandomSequenceAndProgressAlone) {
  fake.Layer = TBitmap(40, 30, TPixelFormat::pf24bit);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 120; ++x) fake.Layer.ScanLine(y)[x] = uint8_t((x * 53 + y * 29) & 255);
  TRandomForm random;
  TRadialBlurForm radial;  // two passes of the progress
  // The casts give both pointers the base type, without which the braced list would have no single
  // element type.
  for (TFilterNForm* form : {static_cast<TFilterNForm*>(&random), static_cast<TFilterNForm*>(&radial)}) {
    SCOPED_TRACE(form->objectName().toStdString());
    Open(*form);
    SetFilterPasses(1);
    // Set after Open and right before the click, so the job's generator starts from a known seed
    // and a number drawn from the program's own would show.
    SetRandSeed(4242);
    form->BApercu->click();
    ASSERT_TRUE(form->PreviewPending());
    ASSERT_TRUE(RunUntil([&] { return !form->PreviewPending(); }));
    ASSERT_TRUE(form->PreviewShown);
    EXPECT_EQ(RandSeed(), 4242u);
    EXPECT_EQ(FilterProgressState().Passes, 1);
    EXPECT_FALSE(FilterProgressState().Running);
    TBitmap worker;
    AssignBitmap24(fake.Layer, worker);
    // The same values on the interface thread from the same seed.
    form->ParamsChanged = true;
    SetRandSeed(4242);
    ASSERT_TRUE(form->PreviewNow());
    EXPECT_FALSE(form->PreviewPending());
    // Equal bytes show that the worker started from the same seed and from the restored layer, not
    // from its own earlier result.
    ExpectSameBytes(fake.Layer, worker);
    if (form == &random) {
      EXPECT_NE(RandSeed(), 4242u) << "the interface thread's run draws from the program's generator";
    }
    form->close();
  }
}

}  // namespace
