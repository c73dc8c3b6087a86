// The preferences dialog: its page list, what it shows from the settings,
// the key writes of OK in their order, the plug-in buttons, the dialogs a
// unit change frees (and the repeat record that pointed at one), and the
// whole road on a real main window: Outils > Préférences, grid 150, OK.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <fstream>

#include "MainWindowDriving.h"
#include "controls/DlgMain.h"
#include "controls/Spin2.h"
#include "dialogs/files/New.h"
#include "dialogs/image/Rec.h"
#include "dialogs/image/Redim.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/core/IniFile.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"
#include "shell/Prefs.h"

namespace {

// The keys of a settings file as "Section/Key=Value" lines, in file order.
std::vector<std::string> Keys(const TIniFile& Ini) {
  // Sections and keys come out in the order the ini object lists them, so comparing the result
  // with a fixed list checks order and completeness as well as values.
  std::vector<std::string> out;
  for (const std::string& s : Ini.ReadSections())
    for (const std::string& k : Ini.ReadSection(s)) out.push_back(s + "/" + k + "=" + Ini.ReadString(s, k, ""));
  return out;
}

// The default makes an absent key readable as "<missing>", which sets it apart from a key that is
// present with an empty value.
std::string Value(const TIniFile& Ini, const char* Section, const char* Key) {
  return Ini.ReadString(Section, Key, "<missing>");
}

}  // namespace

// The fields set here differ from what is expected for the untouched ones, whose lines in the list
// show the defaults of TPrefValues, such as History=12 and JpgCompression=-1. A true Disable field
// is stored as 0 under the positive key name: DisableWheelZoom becomes TrackBallZoom=0, and
// OldSkin becomes VistaSkin=0.
TEST(PreferencesRules, TheFileGetsEveryKeyInItsOrderWithTheInvertedBoxes) {
  TPrefValues v;
  v.OpenFolder = "/o/";
  v.SaveFolder = "/s/";
  v.GridCellSize = 150;
  // Colours are written as hexadecimal with red first, so these three bytes must come back as
  // #123456.
  v.ColorGrid = RGB(0x12, 0x34, 0x56);
  v.DisableAdvancedDisplay = true;
  v.DisableBkgTexture = true;
  v.DisableXPMenu = true;
  v.DisableSplashScreen = true;
  v.DisableWheelZoom = true;
  v.OldSkin = true;
  v.PluginButtons = {"a.zrl"};
  v.VistaColor3 = RGB(1, 2, 3);
  TIniFile ini;
  WritePrefValues(ini, v);
  const std::vector<std::string> expected = {
      "Params/Open=/o/", "Params/Save=/s/", "Params/UniqueDir=0", "Params/LockDir=0", "Params/ExifRotation=1",
      "Params/Force16M=1", "Params/JpgCompression=-1", "Params/DefaultFormat2=-1", "Params/PreserveFileDate=0",
      "Params/ImageUnit=0", "Params/PrintUnit=0", "Params/DialogParams=1", "Params/GridCellSize=150",
      "Params/ColorGrid=#123456", "Params/GridUnit=0", "Params/History=12", "Params/AdvancedDisplay=0",
      "Params/BkgTexture=0", "Params/XPMenu=0", "Params/AlphaBlendForm=0", "Params/PreserveExif=1",
      "Params/RunMulti=0", "Params/SplashScreen=0", "Params/LayerBounds=1", "Params/CursorEx=1",
      "Params/AlphaDraw=1", "Params/TrackBallZoom=0", "Params/AutoSelectLayer=1", "Params/LayerNumber=0",
      "Params/AutoExpandLayer=1", "Params/DialogXP=1", "Params/VistaSkin=0", "Params/VistaColor1=#474747",
      "Params/VistaColor2=#73ACC3", "Params/VistaColor3=#010203", "Tools/ToolsAlignment=2",
      "Plugins/LoadPlugins=1", "Plugins/Plugin1=a.zrl", "Plugins/8bfDir=", "Plugins/8bfMode=1",
      "Files/ClearFileListe=0"};
  // One comparison of the whole list: a key added, dropped or moved in WritePrefValues fails here
  // and the expected list has to follow.
  EXPECT_EQ(Keys(ini), expected);

  // Boxes that could not be used leave their keys alone; a single folder
  // writes no save folder.
  TIniFile other;
  // The two Disable fields are still true from above, so the missing keys below can only come from
  // the Enabled flags.
  v.AdvancedDisplayEnabled = v.XPMenuEnabled = false;
  v.UniqueDir = true;
  WritePrefValues(other, v);
  EXPECT_EQ(Value(other, "Params", "AdvancedDisplay"), "<missing>");
  EXPECT_EQ(Value(other, "Params", "XPMenu"), "<missing>");
  // The key itself is there with an empty value although v.SaveFolder still holds "/s/"; an absent
  // key would read as "<missing>".
  EXPECT_EQ(Value(other, "Params", "Save"), "");
}

// Twenty-two names go in, so Plugin20 is the last key written and p21.zrl and p22.zrl are dropped.
// The second call uses the same ini to show that a shorter list also removes the keys left by a
// longer one.
TEST(PreferencesRules, PluginButtonsStopAtTwentyAndEmptyListsDeleteTheKeys) {
  TIniFile ini;
  std::vector<std::string> names;
  for (int i = 1; i <= 22; ++i) names.push_back("p" + std::to_string(i) + ".zrl");
  WritePluginButtons(ini, names);
  EXPECT_EQ(Value(ini, "Plugins", "Plugin1"), "p1.zrl");
  EXPECT_EQ(Value(ini, "Plugins", "Plugin20"), "p20.zrl");
  EXPECT_EQ(Value(ini, "Plugins", "Plugin21"), "<missing>");
  WritePluginButtons(ini, {});
  EXPECT_TRUE(ini.ReadSection("Plugins").empty());
}

// Both labels fit 58 columns shared between text and dashes, the half rounded down: 20 characters
// leave 38, so 19 a side, and 23 characters leave 35, so 17 a side. Counting UTF-8 bytes would
// take the two accented letters as four and shorten the dashes.
TEST(PreferencesRules, MemoryLabelAndRestartNote) {
  EXPECT_EQ(MemoryLabelText("Mémoire conseillée (Mo)"),
            "<----------------- Mémoire conseillée (Mo) ----------------->");
  // Columns count characters: a 20-letter text gets 19 dashes each side.
  EXPECT_EQ(MemoryLabelText("Recommended memory!!"), "<" + std::string(19, '-') + " Recommended memory!! " +
                                                         std::string(19, '-') + ">");
  // The family word is cut out but the space before it stays, so the expected text ends in a
  // blank.
  EXPECT_EQ(RestartNoteText("Nécessite un redémarrage de Brindlewick Kestra"),
            "Nécessite un redémarrage de Brindlewick ");
  // The match is case-sensitive and just the first one goes: the lower-case word stays, the second
  // word is removed leaving two spaces, and the third stays.
  EXPECT_EQ(RestartNoteText("kestra Kestra Kestra"), "kestra  Kestra");
}

// Applying changes the running settings, while writing changes the file. Values that take effect
// at the next start must be skipped by the first and still reach the second, so the settings
// object and the ini are checked separately.
TEST(PreferencesRules, ApplyKeepsTheRunningLookUntilTheNextStart) {
  TMainSettings s;
  TPrefValues v = PrefValuesFromSettings(s);
  v.GridCellSize = 300;
  v.DisableWheelZoom = true;
  v.OldSkin = true;
  v.RunMulti = true;
  v.UniqueDir = true;
  v.SaveFolder = "/elsewhere/";
  ApplyPrefValues(v, s);
  EXPECT_EQ(s.GridCellSize, 300);
  EXPECT_FALSE(s.TrackBallZoom);
  EXPECT_TRUE(s.VistaSkin);   // next start
  EXPECT_FALSE(s.RunMulti);   // next start
  EXPECT_EQ(s.SaveFolder, "");  // one folder for both
  // The next start reads the large cell size as it was written.
  TIniFile ini;
  WritePrefValues(ini, v);
  TMainSettings read;
  ReadMainSettings(ini, TSettingsContext{}, read);
  EXPECT_EQ(read.GridCellSize, 300);
}

class PrefFormTest : public ::testing::Test {
 protected:
  // GoogleTest builds the fixture and its form before SetUp, and does so afresh for each test, so
  // no test sees the page or values another one left.
  void SetUp() override { ResetTextsForTesting(); }
  TPrefForm form;
};

// The combo holds 11 entries, numbered 0 to 10, with one page left out. A position in the list is
// therefore not to be taken for a page number; the tests compare CurrentPage with the named
// constants instead.
TEST_F(PrefFormTest, ThePageListSkipsThe8bfPageAndWraps) {
  ASSERT_EQ(form.CmbPrefs->count(), 11);
  EXPECT_EQ(form.CmbPrefs->itemText(7).toStdString(), "Compression JPEG");
  EXPECT_EQ(form.CmbPrefs->itemText(10).toStdString(), "Vista & Windows 7");
  for (int i = 0; i < form.CmbPrefs->count(); ++i)
    EXPECT_NE(form.CmbPrefs->itemText(i).toStdString(), "8BF");
  form.CmbPrefs->setCurrentIndex(7);
  form.CmbPrefsChange();
  EXPECT_EQ(form.CurrentPage(), TPrefForm::pgJpeg);
  form.CmbPrefs->setCurrentIndex(0);
  // Previous counts from the combo's index, just set to 0, and not from the JPEG page chosen
  // before: it wraps to 10, and Next then wraps from 10 back to 0. Both buttons also switch the
  // page without a call to CmbPrefsChange.
  form.BtnPrevClick();
  EXPECT_EQ(form.CmbPrefs->currentIndex(), 10);
  EXPECT_EQ(form.CurrentPage(), TPrefForm::pgVista);
  form.BtnNextClick();
  EXPECT_EQ(form.CurrentPage(), TPrefForm::pgDir);
  // Without a language library the notes lose the family word only.
  EXPECT_EQ(form.Label11->text().toStdString(), "Nécessite un redémarrage de Brindlewick ");
  EXPECT_EQ(form.Label13->text(), form.Label11->text());
}

// In both settings -1 means that no value is fixed. The controls still have to show something,
// here 90 and the first format, but disabled; ReadValues must give back -1 and not those displayed
// values, or pressing OK unchanged would alter the settings.
TEST_F(PrefFormTest, AskedCompressionAndNoDefaultFormatComeBackAsTheyWere) {
  TMainSettings s;  // JpgCompression -1, DefaultFormat -1
  form.FormShow(PrefValuesFromSettings(s));
  EXPECT_TRUE(form.RBDialogJpeg->isChecked());
  EXPECT_EQ(form.TBCompress->value(), 90);
  EXPECT_FALSE(form.TBCompress->isEnabled());
  EXPECT_FALSE(form.CBFormatDefaut->isChecked());
  EXPECT_EQ(form.LstFormatDefaut->currentIndex(), 0);
  EXPECT_FALSE(form.LstFormatDefaut->isEnabled());
  const TPrefValues v = form.ReadValues();
  EXPECT_EQ(v.JpgCompression, -1);
  EXPECT_EQ(v.DefaultFormat, -1);
  // Forced at 70, format 2.
  s.JpgCompression = 70;
  s.DefaultFormat = 2;
  // Showing the same form again with fixed values must undo the disabled state left by the first
  // FormShow.
  form.FormShow(PrefValuesFromSettings(s));
  EXPECT_TRUE(form.TBCompress->isEnabled());
  EXPECT_EQ(form.ReadValues().JpgCompression, 70);
  EXPECT_EQ(form.ReadValues().DefaultFormat, 2);
  EXPECT_EQ(form.LblTaux->text().toStdString(), "Compression : 70");
  // The label does not repeat the slider's position: position 5 reads as 10 histories.
  form.TBHisto->setValue(5);
  EXPECT_EQ(form.LblHisto->text().toStdString(), "Historiques par image : 10");
}

TEST_F(PrefFormTest, TheDisableBoxesAndPluginChecksReachTheFile) {
  TPrefValues shown;
  // Each entry pairs a displayed name with a file name. The list is set before FormShow so that
  // the rows exist when the stored buttons are matched, by file name, to their check marks.
  form.Plugins = {{"Un", "un.zrl"}, {"Deux", "deux.zrl"}, {"Trois", "trois.zrl"}};
  shown.PluginButtons = {"deux.zrl"};
  form.FormShow(shown);
  ASSERT_EQ(form.LstPlgPerso->count(), 3);
  EXPECT_EQ(form.LstPlgPerso->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(form.LstPlgPerso->item(0)->checkState(), Qt::Unchecked);
  form.LstPlgPerso->item(2)->setCheckState(Qt::Checked);
  struct {
    QCheckBox* Box;
    const char* Key;
  } boxes[] = {{form.CBAffichageAvance, "AdvancedDisplay"},
               {form.CBAffichageFond, "BkgTexture"},
               {form.CBmenuXP, "XPMenu"},
               {form.CBSplashScreen, "SplashScreen"},
               {form.CBZoomMolette, "TrackBallZoom"},
               {form.CBOldSkin, "VistaSkin"}};
  // Ticking a box means switching the feature off, so each of the six keys must be written as 0.
  for (const auto& b : boxes) b.Box->setChecked(true);
  TIniFile ini;
  WritePrefValues(ini, form.ReadValues());
  for (const auto& b : boxes) EXPECT_EQ(Value(ini, "Params", b.Key), "0") << b.Key;
  // Buttons are numbered by their place among the checked rows: "un.zrl" is unchecked, so the
  // second row becomes Plugin1 and the third Plugin2, with no gap.
  EXPECT_EQ(Value(ini, "Plugins", "Plugin1"), "deux.zrl");
  EXPECT_EQ(Value(ini, "Plugins", "Plugin2"), "trois.zrl");
  EXPECT_EQ(Value(ini, "Plugins", "Plugin3"), "<missing>");
}

TEST_F(PrefFormTest, StartupOnlyValuesComeFromTheFile) {
  TIniFile ini;
  // The file deliberately leaves out BkgTexture and AlphaBlendForm to exercise the fallback, and
  // has an empty Plugin1 before a filled Plugin2: the empty name is skipped, not kept as a blank
  // button.
  ini.FromText("[Params]\nAdvancedDisplay=0\nSplashScreen=0\nRunMulti=1\n[Plugins]\nLoadPlugins=0\nPlugin1=\nPlugin2=b.zrl\n");
  TMainSettings running;
  running.AlphaBlendForm = true;
  TPrefValues v = PrefValuesFromSettings(running);
  // The order matters: v is first filled from the running settings, then the keys found in the
  // file override it.
  LoadPrefStartupValues(ini, running, v);
  EXPECT_TRUE(v.DisableAdvancedDisplay);
  EXPECT_TRUE(v.DisableSplashScreen);
  EXPECT_TRUE(v.RunMulti);
  EXPECT_FALSE(v.LoadPlugins);
  EXPECT_FALSE(v.DisableBkgTexture);
  EXPECT_TRUE(v.AlphaBlendForm);  // missing key: the running state
  EXPECT_EQ(v.PluginButtons, std::vector<std::string>{"b.zrl"});
}

TEST_F(PrefFormTest, ResetAsksThenDeletesTheDialogsFile) {
  TProgramFolder program;
  // DialogsIniFileName is shared by the whole program, so its value is kept here and put back at
  // the end for the tests that follow.
  const std::string saved = DialogsIniFileName;
  DialogsIniFileName = program.path + "BrindlewickDialogs.ini";
  std::ofstream(DialogsIniFileName) << "[X]\nY=1\n";
  // The answers are used in order: the first click gets No and must leave the file, the second
  // gets Yes and must delete it.
  program.ui.MessageAnswers = {mrNo, mrYes};
  form.BResetDialogClick();
  EXPECT_TRUE(std::filesystem::exists(DialogsIniFileName));
  ASSERT_FALSE(program.ui.Messages.empty());
  EXPECT_EQ(program.ui.Messages.back().Msg,
            "Voulez-vous supprimer le fichier de sauvegarde des paramètres ?\r(Nécessite un redémarrage de "
            "Brindlewick )");
  form.BResetDialogClick();
  EXPECT_FALSE(std::filesystem::exists(DialogsIniFileName));
  DialogsIniFileName = saved;
}

// ---- On a real main window ---------------------------------------------------

class MainPreferencesTest : public ::testing::Test {
 protected:
  // Declared before the form, so the program folder is ready when the main window is built and
  // outlives it on destruction.
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  void TearDown() override { CloseDocuments(); }
  QAction* Action(const char* Name) { return form.findChild<QAction*>(QString::fromLatin1(Name)); }
  // Runs the command; While runs on the shown dialog, which it closes.
  void RunPreferences(const std::function<void(TPrefForm&)>& While) {
    bool shown = false;
    // Queued before the command is triggered, because the dialog's own event loop holds trigger()
    // until the dialog closes. While must therefore close it, or the test never gets past that
    // call.
    QTimer::singleShot(0, &form, [&] {
      ASSERT_TRUE(form.PrefForm && form.PrefForm->isVisible());
      shown = true;
      While(*form.PrefForm);
    });
    QAction* a = Action("MenuParams");
    ASSERT_TRUE(a && a->isEnabled());
    a->trigger();
    // Catches a command that returns without having shown the dialog, in which case the checks
    // inside While would not have run.
    EXPECT_TRUE(shown);
  }
};

TEST_F(MainPreferencesTest, GridCellSizeAppliesAtOnceIsWrittenAndReadAtTheNextStart) {
  TNewImgForm* doc = OpenPicture(program, form, PlainPicture(40, 30), "g.png");
  ASSERT_TRUE(doc);
  // Read before OK, to be compared key by key with the file afterwards.
  const TIniFile before(program.ini);
  RunPreferences([](TPrefForm& f) {
    f.CmbPrefs->setCurrentIndex(4);
    f.CmbPrefsChange();
    EXPECT_EQ(f.CurrentPage(), TPrefForm::pgOutils);
    f.SETailleGrille->SetValue(150);
    f.BOk->click();
  });
  // The document was opened before the change, so this shows that open pictures get the new grid
  // too, not just later ones.
  EXPECT_EQ(doc->Image->GridWidth, 150);
  EXPECT_EQ(form.Settings.GridCellSize, 150);
  const TIniFile after(program.ini);
  EXPECT_EQ(Value(after, "Params", "GridCellSize"), "150");
  // The keys the file had before keep their values, except those OK writes.
  for (const std::string& k : before.ReadSection("Params"))
    if (k != "RunMulti" && k != "SplashScreen")
      EXPECT_EQ(Value(after, "Params", k.c_str()), Value(before, "Params", k.c_str())) << k;
  EXPECT_EQ(Value(after, "Params", "RunMulti"), "1");
  EXPECT_EQ(Value(after, "Params", "SplashScreen"), "0");
  CloseDocuments();
  // A second main window on the same program folder stands for the next start: its 150 has to come
  // from the file.
  TMainForm next{{QStringLiteral("-noplugins")}};
  EXPECT_EQ(next.Settings.GridCellSize, 150);
}

TEST_F(MainPreferencesTest, AnImageUnitChangeFreesTheSizeDialogsOnlyOnOk) {
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(40, 30), "u.png"));
  auto makeDialogs = [&] {
    CreateFormOnce(form.RedimForm);
    CreateFormOnce(form.RecadrerForm);
    CreateFormOnce(form.NewForm);
  };
  makeDialogs();
  // A repeat record on one of them.
  int runs = 0;
  // The record names RedimForm, one of the dialogs about to be freed, and counts its runs instead
  // of doing real work.
  form.SetRepeatLast("Taille", nullptr, [&](QObject*, QObject*) { ++runs; }, form.RedimForm, 0);
  // Cancelled after choosing another unit: the setting stays 0 and the three dialogs survive.
  RunPreferences([](TPrefForm& f) {
    f.LstUnit->setCurrentIndex(1);
    f.BAnnuler->click();
  });
  EXPECT_TRUE(form.RedimForm && form.RecadrerForm && form.NewForm);
  EXPECT_EQ(form.Settings.ImageUnit, 0);
  RunPreferences([](TPrefForm& f) {
    // The change cancelled in the previous round must not linger, or an OK without a new choice
    // would free the dialogs.
    EXPECT_FALSE(f.ImageUnitChanged);
    f.LstUnit->setCurrentIndex(2);
    EXPECT_TRUE(f.ImageUnitChanged);
    f.BOk->click();
  });
  // The pointers must be null as well as the dialogs gone, since CreateFormOnce is given these
  // same pointers.
  EXPECT_EQ(form.RedimForm, nullptr);
  EXPECT_EQ(form.RecadrerForm, nullptr);
  EXPECT_EQ(form.NewForm, nullptr);
  EXPECT_EQ(form.Settings.ImageUnit, 2);
  // Répéter no longer runs into the freed dialog.
  EXPECT_FALSE(form.RepeatEnabled());
  // Called although the command is disabled, to show that the stored action itself is out of reach
  // and not merely its menu item.
  form.RepeatLastOperation();
  EXPECT_EQ(runs, 0);
}
