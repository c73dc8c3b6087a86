/*
 * Checks the parameter-dialog base by showing real dialogs, changing their controls, closing them
 * and looking at what reached the settings file, the next dialog or the main form. TSampleForm
 * supplies one control for each kind of stored value, and a recording main form notes how dialogs
 * register themselves. Loading happens while a dialog is shown and saving while it is hidden, so
 * the usual order is show, edit, press BOk, then read the file or show a second instance. The
 * settings path and the memory switch are globals, so the DlgMainTest fixture sets them before a
 * dialog appears and clears them afterwards.
 */
#include "controls/DlgMain.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/ColorEditor.h"
#include "controls/MyDirection.h"
#include "controls/MyMenu.h"
#include "controls/SpecialEdit.h"
#include "controls/Spin2.h"
#include "pixel/FakeMainForm.h"
#include "platform/core/IniFile.h"
#include "platform/ui/ControlUtils.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as saved. A file that cannot be opened gives an empty
// string, not an error, so comparing the text before and after also works when nothing was
// written.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The value of key as it stands in the file (quotes kept).
std::string RawValue(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  // Sections are not looked at: the first line in the whole file that starts with the key and an
  // equals sign wins. Asking for SpinW on the line SpinW=250 returns 250. Keep the key names
  // distinct when a test saves more than one dialog.
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  // A marker instead of an empty string, so that a key that was not written differs from one
  // written with an empty value.
  return "<none>";
}

// A parameter dialog with one control of each remembered class, controls
// the memory leaves out, and OK and Cancel buttons.
class TSampleForm : public TMainDialogForm {
 public:
  TSampleForm() {
    // The object name becomes the section name in the settings file. WriteSection uses the same
    // text as its default, so the two must change together.
    setObjectName(QStringLiteral("SampleForm"));
    resize(320, 300);
    SpinW = Make<TSpinEdit2>("SpinW", 8, 8);
    SpinW->SetMinValue(1);
    SpinW->SetMaxValue(500);
    // 100 is the value that comes back when the field is emptied: EnterAndEscape and
    // SpinEditsRepairedWhenHidden both expect it, even after other values were set.
    SpinW->SetValue(100);
    FloatK = Make<TFloatSpinEdit>("FloatK", 80, 8);
    FloatK->SetMaxValue(10);
    FloatK->SetValue(1.5);
    ChkA = Make<QCheckBox>("ChkA", 8, 36);
    EdiName = Make<QLineEdit>("EdiName", 80, 36);
    EdiName->setText(QStringLiteral("design"));
    CbxList = Make<QComboBox>("CbxList", 8, 64);
    CbxList->addItems({QStringLiteral("Un"), QStringLiteral("Deux"), QStringLiteral("Trois")});
    // With this tag the list is stored by its text, so index 2 is saved as Trois. CbxIndex has no
    // tag and is stored by number.
    SetTag(CbxList, TagRememberItemText);
    CbxIndex = Make<QComboBox>("CbxIndex", 120, 64);
    CbxIndex->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Built by hand because Make passes the parent alone, and that QSlider constructor gives a
    // vertical slider.
    TbStrength = new QSlider(Qt::Horizontal, this);
    TbStrength->setObjectName(QStringLiteral("TbStrength"));
    TbStrength->setGeometry(8, 92, 100, 20);
    TbStrength->setRange(0, 100);
    ColEdit = Make<TColorEdit>("ColEdit", 120, 92);
    RgMode = Make<TRadioGroup>("RgMode", 8, 120);
    RgMode->resize(100, 80);
    RgMode->SetItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    DirEdit = Make<TDirectionEdit>("DirEdit", 120, 120);
    SpeFile = Make<TSpecialEdit>("SpeFile", 180, 120);
    // The tag makes a stored path count only if the file exists. A path to nowhere leaves the
    // present text, as UnreadableValuesAndMarkers shows.
    SetTag(SpeFile, TagExistingFile);
    // The leading underscore keeps a control out of the file, so a value set here must be back at
    // 0 in the next dialog.
    SpinOld = Make<TSpinEdit2>("_SpinOld", 8, 210);
    SpinOld->SetMaxValue(50);
    auto* gbOld = Make<QGroupBox>("_GBOld", 80, 210);
    // This name has no underscore of its own, so its absence from the file can only come from the
    // group box that holds it.
    ChkInOld = new QCheckBox(gbOld);
    ChkInOld->setObjectName(QStringLiteral("ChkInOld"));
    new QCheckBox(this);  // without a name
    Memo = Make<QPlainTextEdit>("_Memo", 180, 180);
    BOk = Make<QPushButton>("BOk", 150, 260);
    BCancel = Make<QPushButton>("BCancel", 230, 260);
    connect(BOk, &QPushButton::clicked, this, [this] { CloseAccepted(); });
    // OkButton is the button that Enter presses from another control, and the one that has the
    // focus when the dialog appears.
    OkButton = BOk;
    CancelButton = BCancel;  // no handler: the base closes

    // InShow is read when the signal arrives, not when the connection is made, which is how a
    // restored value is told from a later edit. The lambda is copied into each connection below,
    // so it outlives the constructor.
    const auto note = [this](const char* what) {
      Changes.push_back(std::string(what) + (InShow ? " in show" : ""));
    };
    // Connected after the start values are set, so the constructor leaves Changes empty and tests
    // see just what happens later.
    connect(SpinW, &TSpinEdit2::OnChange, this, [note] { note("SpinW"); });
    connect(TbStrength, &QSlider::valueChanged, this, [note] { note("TbStrength"); });
    connect(ChkA, &QCheckBox::toggled, this, [note] { note("ChkA"); });
    connect(ColEdit, &TColorEdit::OnChange, this, [note] { note("ColEdit"); });
  }

  // The dialog becomes the Qt parent and deletes the control with itself, so the pointers below
  // must not be deleted or used once the dialog is gone.
  template <class T>
  T* Make(const char* name, int x, int y) {
    auto* w = new T(this);
    w->setObjectName(QString::fromLatin1(name));
    w->move(x, y);
    return w;
  }

  TSpinEdit2* SpinW;
  TFloatSpinEdit* FloatK;
  QCheckBox* ChkA;
  QLineEdit* EdiName;
  QComboBox* CbxList;
  QComboBox* CbxIndex;
  QSlider* TbStrength;
  TColorEdit* ColEdit;
  TRadioGroup* RgMode;
  TDirectionEdit* DirEdit;
  TSpecialEdit* SpeFile;
  TSpinEdit2* SpinOld;
  QCheckBox* ChkInOld;
  QPlainTextEdit* Memo;
  QPushButton* BOk;
  QPushButton* BCancel;
  // Signals in the order they arrived. Setting SpinW by hand adds "SpinW", while loading it during
  // a showing adds "SpinW in show".
  std::vector<std::string> Changes;
};

// Key clicks and frame sizes need a window that is really on the screen, so this waits for the
// exposure and not just for the call to show. A timeout is recorded as a failure but the test goes
// on.
void ShowActive(QWidget& w) {
  w.show();
  w.activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
}

// Each test writes its own dialogs settings file in a folder of its own.
class DlgMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(BRW_TEST_OUTPUT_DIR) / "DlgMain" / info->name();
    // Settings left by an earlier run would be loaded by the first dialog shown, so the folder is
    // emptied before it is made again.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Takes the name of the main settings file and derives the dialogs file from it.
    // Brindlewick.ini becomes BrindlewickDialogs.ini, which is the name IniPath expects.
    SetDialogsIniFileName((folder_ / "Brindlewick.ini").string());
    // The switch governs loading and saving alike. Tests of the switched-off state clear it
    // themselves, before they show a dialog.
    DialogParamsSwitch = true;
  }
  void TearDown() override {
    DialogParamsSwitch = false;
    DialogsIniFileName.clear();
    // The registered main window was a local of the test body and is already destroyed here, so
    // the global pointer must be cleared before the next test.
    SetApplicationMainForm(nullptr);
    // The dialogs of the test body are gone by now, so a count above 0 means that a hidden or
    // destroyed dialog left its link behind.
    EXPECT_EQ(ImageDialogLinkCount(), 0);
  }
  fs::path IniPath() const { return folder_ / "BrindlewickDialogs.ini"; }
  std::string IniText() const { return ReadFile(IniPath()); }
  // Writes key=value pairs into the section of the sample dialog.
  void WriteSection(const std::vector<std::pair<std::string, std::string>>& values,
                    const std::string& section = "SampleForm") const {
    TIniFile ini(IniPath());
    for (const auto& [k, v] : values) ini.WriteString(section, k, v);
    // A failed assertion returns from this helper alone; the test that called it carries on.
    ASSERT_TRUE(ini.UpdateFile());
  }

  fs::path folder_;
};

TEST(DlgMainFileName, DialogsFileBesideTheMainSettings) {
  const std::pair<const char*, const char*> rows[] = {
      {"/home/u/.config/Brindlewick/Brindlewick.ini", "/home/u/.config/Brindlewick/BrindlewickDialogs.ini"},
      {"/home/u/cfg.ini.d/Brindlewick.ini", "/home/u/cfg.ini.d/BrindlewickDialogs.ini"},  // only the name
      {"/x/BRINDLEWICK.INI", "/x/BRINDLEWICKDialogs.ini"},  // capitals still an extension
      {"/x/Brindlewick.Ini", "/x/BrindlewickDialogs.ini"},
      {"/x/settings", "/x/settingsDialogs.ini"},  // never the main file itself
      {"/x/settings.conf", "/x/settings.confDialogs.ini"},
      {"/x.ini/settings", "/x.ini/settingsDialogs.ini"},
      {"Brindlewick.ini.bak", "Brindlewick.ini.bakDialogs.ini"},
      {"Brindlewick.ini", "BrindlewickDialogs.ini"},
      {"", ""},
  };
  for (const auto& [main, dialogs] : rows) EXPECT_EQ(DialogsIniFileNameFor(main), dialogs) << main;
}

TEST_F(DlgMainTest, OwnSettingsFileStaysInTheFolder) {
  TMainDialogForm d;
  EXPECT_EQ(d.SettingsFileName(), IniPath().string());
  // Just the last part of the name is used, and it is placed in the folder of the dialogs file.
  // Names without a usable last part, such as .. and x/, give an empty path and not the folder
  // itself.
  const std::pair<const char*, fs::path> rows[] = {
      {"Batch.ini", folder_ / "Batch.ini"},
      {"../../Batch.ini", folder_ / "Batch.ini"},  // the name part only
      {"sub/Batch.ini", folder_ / "Batch.ini"},
      {"..", fs::path()},
      {"x/", fs::path()},
  };
  for (const auto& [own, expected] : rows) {
    // The path is worked out at each call, not when the dialog is built, so one dialog can serve
    // all the rows.
    d.OwnSettingsFile = QString::fromLatin1(own);
    EXPECT_EQ(d.SettingsFileName(), expected.string()) << own;
  }
  DialogsIniFileName.clear();
  EXPECT_EQ(d.SettingsFileName(), "");
}

TEST_F(DlgMainTest, RemembersPositionAndValuesOfAcceptedDialogs) {
  // Fixes the decimal separator, so that 2.25 is written with a point whatever the machine's
  // language is.
  brwtest::TDefaultLocale locale(QLocale::C);
  const fs::path picture = folder_ / "picture.png";
  // SpeFile takes back a path only if the file is there, so the picture has to exist before the
  // second dialog is shown. Its content does not matter.
  std::ofstream(picture) << "x";
  {
    TSampleForm a;
    ShowActive(a);
    // Edited after the showing, because a showing loads stored values and would overwrite earlier
    // changes once the file exists.
    a.SpinW->SetValue(250);
    a.FloatK->SetValue(2.25);
    a.ChkA->setChecked(true);
    a.EdiName->setText(QStringLiteral("  two words "));
    a.CbxList->setCurrentIndex(2);
    a.CbxIndex->setCurrentIndex(1);
    a.TbStrength->setValue(40);
    a.ColEdit->SetColor(RGB(0x12, 0x34, 0x56));
    a.RgMode->SetItemIndex(2);
    a.DirEdit->SetDirection(5);
    a.SpeFile->SetText(QString::fromStdString(picture.string()));
    a.SpinOld->SetValue(7);
    a.ChkInOld->setChecked(true);
    a.move(120, 90);
    QTest::mouseClick(a.BOk, Qt::LeftButton);
    EXPECT_FALSE(a.isVisible());
    EXPECT_TRUE(a.Accepted);
  }
  const TIniFile ini(IniPath());
  // The order counts: position first, then the controls in the order in which the constructor
  // creates them.
  const std::vector<std::string> keys = {"$Left", "$Top", "SpinW", "FloatK", "ChkA", "EdiName", "CbxList",
                                         "CbxIndex", "TbStrength", "ColEdit", "RgMode", "DirEdit", "SpeFile"};
  EXPECT_EQ(ini.ReadSection("SampleForm"), keys);  // nothing for "_" names or their children
  const std::string text = IniText();
  // The quotes around EdiName keep its outer blanks. CbxList is saved as a word, CbxIndex and
  // RgMode as numbers from 0, and the colour as red, green, blue in hexadecimal, so RGB(0x12,
  // 0x34, 0x56) gives #123456.
  const std::pair<const char*, std::string> values[] = {
      {"$Left", "120"}, {"$Top", "90"},          {"SpinW", "250"},  {"FloatK", "2.25"},
      {"ChkA", "1"},    {"EdiName", "\"  two words \""},            {"CbxList", "Trois"},
      {"CbxIndex", "1"}, {"TbStrength", "40"},   {"ColEdit", "#123456"}, {"RgMode", "2"},
      {"DirEdit", "5"}, {"SpeFile", picture.string()},
  };
  for (const auto& [key, value] : values) EXPECT_EQ(RawValue(text, key), value) << key;

  // A new dialog starts from the constructor's values, such as 100 in SpinW, so the values
  // expected below can only come from the file.
  TSampleForm b;
  ShowActive(b);
  EXPECT_EQ(b.pos(), QPoint(120, 90));
  EXPECT_EQ(b.SpinW->Value(), 250);
  EXPECT_DOUBLE_EQ(b.FloatK->Value(), 2.25);
  EXPECT_TRUE(b.ChkA->isChecked());
  EXPECT_EQ(b.EdiName->text(), QStringLiteral("  two words "));
  EXPECT_EQ(b.CbxList->currentIndex(), 2);
  EXPECT_EQ(b.CbxIndex->currentIndex(), 1);
  EXPECT_EQ(b.TbStrength->value(), 40);
  EXPECT_EQ(b.ColEdit->Color(), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(b.RgMode->ItemIndex(), 2);
  EXPECT_EQ(b.DirEdit->Direction(), 5);
  EXPECT_EQ(b.SpeFile->Text().toStdString(), picture.string());
  EXPECT_EQ(b.SpinOld->Value(), 0);
  EXPECT_FALSE(b.ChkInOld->isChecked());
  EXPECT_TRUE(b.ValuesLoaded);
  // Restored silently by default, except the trackbar.
  EXPECT_EQ(b.Changes, std::vector<std::string>{"TbStrength in show"});
  b.hide();
}

TEST_F(DlgMainTest, CancelledDialogsWriteNothing) {
  {
    TSampleForm a;
    ShowActive(a);
    a.SpinW->SetValue(250);
    a.BOk->click();
  }
  // The file as the accepted dialog left it, with SpinW at 250. The cancelled rounds below are
  // compared with this text.
  const std::string saved = IniText();
  TSampleForm b;
  ShowActive(b);
  b.SpinW->SetValue(300);
  b.ChkA->setChecked(true);
  QTest::mouseClick(b.BCancel, Qt::LeftButton);  // the base's close
  EXPECT_FALSE(b.isVisible());
  EXPECT_FALSE(b.Accepted);
  EXPECT_EQ(IniText(), saved);
  EXPECT_EQ(b.SpinW->Value(), 300);  // kept until the next showing loads
  ShowActive(b);
  EXPECT_EQ(b.SpinW->Value(), 250);
  b.SpinW->SetValue(301);
  b.close();  // the title-bar button
  EXPECT_EQ(IniText(), saved);

  // A dialog that saves on every hiding.
  b.SaveOnlyWhenAccepted = false;
  // With these two settings BCancel also saves, so 310 reaches the file although nothing was
  // accepted.
  b.SaveOnHide = true;
  ShowActive(b);
  b.SpinW->SetValue(310);
  b.BCancel->click();
  EXPECT_EQ(RawValue(IniText(), "SpinW"), "310");
}

TEST_F(DlgMainTest, EnterAndEscape) {
  TSampleForm d;
  ShowActive(d);
  EXPECT_TRUE(d.KeyHandling);
  EXPECT_EQ(d.focusWidget(), d.BOk);  // the OK button by default

  // An emptied spin edit takes back its first value; OK is not pressed.
  d.SpinW->SetValue(250);
  d.SpinW->setFocus();
  // Empties the text without giving a new number, which is the state that Enter repairs instead of
  // pressing OK.
  d.SpinW->clear();
  EXPECT_TRUE(d.HasEmptySpinEdit());
  // Setting 250 was logged, so the log is cleared to show that the repair reports exactly one
  // change.
  d.Changes.clear();
  QTest::keyClick(d.SpinW, Qt::Key_Return);
  // 100 is the constructor's value; the 250 set just before is not what comes back. The focus then
  // moves to BOk while the dialog stays open.
  EXPECT_EQ(d.SpinW->text(), QStringLiteral("100"));
  EXPECT_EQ(d.Changes, std::vector<std::string>{"SpinW"});
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(d.Accepted);
  EXPECT_EQ(d.focusWidget(), d.BOk);

  // No OK in a memo.
  d.Memo->setFocus();
  // Enter belongs to the text here, where it starts a new line, so the dialog must not close.
  QTest::keyClick(d.Memo, Qt::Key_Return);
  EXPECT_TRUE(d.isVisible());

  // Enter elsewhere presses OK.
  d.ChkA->setFocus();
  QTest::keyClick(d.ChkA, Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(d.Accepted);

  // A focused button takes Enter itself.
  ShowActive(d);
  d.BCancel->setFocus();
  QTest::keyClick(d.BCancel, Qt::Key_Return);
  EXPECT_FALSE(d.isVisible());
  // Accepted was left true by the round before, so false here shows two things: BCancel and not
  // BOk took the key, and the old result does not carry over.
  EXPECT_FALSE(d.Accepted);

  ShowActive(d);
  d.EdiName->setFocus();
  QTest::keyClick(d.EdiName, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(d.Accepted);

  // Esc without a usable Cancel button does nothing at all.
  ShowActive(d);
  d.BCancel->setEnabled(false);
  d.EdiName->setFocus();
  QTest::keyClick(d.EdiName, Qt::Key_Escape);
  EXPECT_TRUE(d.isVisible());
  // A dialog's own key handler comes first.
  QObject::connect(&d, &TMainDialogForm::OnKeyPress, &d, [](int& key) {
    // Setting the key to 0 swallows it. Without this handler, Enter in EdiName would press OK as
    // it did from ChkA.
    if (key == 13) key = 0;
  });
  QTest::keyClick(d.EdiName, Qt::Key_Return);
  EXPECT_TRUE(d.isVisible());
  d.hide();
}

TEST_F(DlgMainTest, SpinEditsRepairedWhenHidden) {
  DialogParamsSwitch = false;  // no values loaded
  TSampleForm d;
  ShowActive(d);
  d.SpinW->clear();
  // Typing can leave a number outside the range in the text. Hiding brings 12 down to the maximum
  // of 10 and rewrites the text to match.
  d.FloatK->setText(QStringLiteral("12"));  // above its maximum
  d.Changes.clear();
  d.BCancel->click();
  EXPECT_EQ(d.SpinW->text(), QStringLiteral("100"));
  EXPECT_DOUBLE_EQ(d.FloatK->Value(), 10);
  EXPECT_EQ(d.FloatK->text(), d.FloatK->GetValueText());
  // Unlike the repair by Enter, which reports SpinW, the repair on hiding is silent, so a dialog
  // that is closing does not react to it.
  EXPECT_TRUE(d.Changes.empty());
  EXPECT_FALSE(fs::exists(IniPath()));
}

TEST_F(DlgMainTest, VisibleEnabledPrefixAndSkippedControls) {
  {
    TSampleForm a;
    // With dsfVisibleEnabled two digits stand before each value: visible, then enabled. The
    // position flag is missing, so $Left is not written either.
    a.StorageFlags = dsfValues | dsfVisibleEnabled;
    ShowActive(a);
    a.ChkA->setChecked(true);
    a.ChkA->setEnabled(false);
    a.EdiName->setText(QStringLiteral("a b"));
    a.SpinW->hide();
    a.BOk->click();
  }
  const std::string text = IniText();
  EXPECT_EQ(RawValue(text, "ChkA"), "101");  // visible, disabled, checked
  EXPECT_EQ(RawValue(text, "EdiName"), "11\"a b\"");
  // Hidden gives 0, enabled gives 1, and the value 100 follows, hence 01100. Read without the
  // flag, the same text would be taken for a plain number, so loading needs the flags used for
  // saving.
  EXPECT_EQ(RawValue(text, "SpinW"), "01100");
  EXPECT_EQ(RawValue(text, "$Left"), "<none>");
  // The second round loads what the first one saved, so a prefix or quote that was added twice
  // would show up after the loop.
  for (int round = 0; round < 2; ++round) {  // the quotes do not pile up
    TSampleForm b;
    b.StorageFlags = dsfValues | dsfVisibleEnabled;
    ShowActive(b);
    EXPECT_TRUE(b.ChkA->isChecked());
    EXPECT_FALSE(b.ChkA->isEnabled());
    EXPECT_TRUE(b.SpinW->isHidden());
    EXPECT_EQ(b.EdiName->text(), QStringLiteral("a b"));
    b.BOk->click();
  }
  EXPECT_EQ(RawValue(IniText(), "EdiName"), "11\"a b\"");

  TSampleForm c;
  // Another object name means another section, so the values saved above cannot be mistaken for
  // those of this dialog.
  c.setObjectName(QStringLiteral("SkipForm"));
  // With the skip flags such controls are left out completely; no prefix records their state.
  c.StorageFlags = dsfValues | dsfSkipHidden | dsfSkipDisabled;
  ShowActive(c);
  c.ChkA->setEnabled(false);
  c.SpinW->hide();
  c.BOk->click();
  const std::vector<std::string> keys = TIniFile(IniPath()).ReadSection("SkipForm");
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "ChkA"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "SpinW"), 0);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "EdiName"), 1);
}

TEST_F(DlgMainTest, ChangeSignalsWhileRestoring) {
  WriteSection({{"SpinW", "250"}, {"TbStrength", "40"}});
  struct Row {
    uint8_t flags;
    std::vector<std::string> changes;
  };
  // The two silent flags are independent: dsfSilent holds back SpinW but not the slider,
  // dsfSilentTrackBars the reverse. The expected order is the order in which the controls were
  // created.
  const Row rows[] = {
      {dsfValues, {"SpinW in show", "TbStrength in show"}},
      {dsfValues | dsfSilent, {"TbStrength in show"}},
      {dsfValues | dsfSilentTrackBars, {"SpinW in show"}},
      {dsfValues | dsfSilent | dsfSilentTrackBars, {}},
  };
  for (const Row& r : rows) {
    // Each row needs a new dialog. One that already held 250 and 40 would not change while loading
    // and would send no signal, whatever the flags. Hiding it unaccepted leaves the written
    // section as it was.
    TSampleForm d;
    d.StorageFlags = r.flags;
    ShowActive(d);
    // The cast makes the message show a number; a uint8_t would be printed as a character.
    EXPECT_EQ(d.Changes, r.changes) << int(r.flags);
    EXPECT_FALSE(d.InShow);
    EXPECT_EQ(d.SpinW->Value(), 250);
    EXPECT_EQ(d.TbStrength->value(), 40);
    d.hide();
  }
}

TEST_F(DlgMainTest, UnreadableValuesAndMarkers) {
  brwtest::TDefaultLocale locale(QLocale::French);
  WriteSection({{"$Left", "abc"},
                {"$Top", "5000"},
                {"SpinW", "abc"},           // 0, clamped to the minimum
                {"FloatK", "3.5"},          // "." is the locale's separator
                {"ChkA", "0"},
                {"CbxList", "Quatre"},      // no longer in the list
                {"CbxIndex", "2"},
                {"TbStrength", "x"},
                {"ColEdit", "zzz"},         // black
                {"RgMode", "1"},
                {"SpeFile", "/no/such/file.png"},
                {"EdiName", "ERR!"}});      // the marker of a missing key
  TSampleForm d;
  // The start values differ from the fallback results, so a control that was reset can be told
  // from one left alone: red must become black and 9 must become 0, while the text "kept" must
  // stay.
  d.ColEdit->SetColor(clRed);
  d.ChkA->setChecked(true);
  d.TbStrength->setValue(9);
  d.SpeFile->SetText(QStringLiteral("kept"));
  d.move(30, 40);
  ShowActive(d);
  EXPECT_EQ(d.pos().x(), 30);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // 5000 is below the screen, so the dialog is pushed up to 4 pixels from the lower edge. On a
  // screen 600 high, a frame of 300 ends at 600 - 300 - 4 = 296. The unreadable $Left leaves x at
  // 30.
  EXPECT_EQ(d.pos().y(), screen.height() - d.frameGeometry().height() - 4);  // back on the screen
  EXPECT_EQ(d.SpinW->Value(), 1);
  EXPECT_DOUBLE_EQ(d.FloatK->Value(), 3.5);
  EXPECT_FALSE(d.ChkA->isChecked());
  // An unknown text clears the selection; it does not keep the old entry or pick the first.
  EXPECT_EQ(d.CbxList->currentIndex(), -1);
  EXPECT_EQ(d.CbxIndex->currentIndex(), 2);
  EXPECT_EQ(d.TbStrength->value(), 0);
  EXPECT_EQ(d.ColEdit->Color(), clBlack);
  EXPECT_EQ(d.RgMode->ItemIndex(), 1);
  EXPECT_EQ(d.SpeFile->Text(), QStringLiteral("kept"));
  EXPECT_EQ(d.EdiName->text(), QStringLiteral("design"));
  d.BOk->click();
  // Loading accepted the point, but saving writes the comma of the French locale.
  EXPECT_EQ(RawValue(IniText(), "FloatK"), "3,5");
}

TEST_F(DlgMainTest, MemorySwitchedOff) {
  WriteSection({{"SpinW", "250"}});
  const std::string before = IniText();
  DialogParamsSwitch = false;
  TSampleForm d;
  ShowActive(d);
  EXPECT_EQ(d.SpinW->Value(), 100);
  d.SpinW->SetValue(300);
  d.BOk->click();
  EXPECT_TRUE(d.Accepted);
  // Accepting works as usual with the memory off. The stored 250 was neither loaded nor
  // overwritten by 300.
  EXPECT_EQ(IniText(), before);
}

// Extra values and controls of other classes taken in by the dialog.
class TExtraForm : public TSampleForm {
 public:
  TExtraForm() {
    setObjectName(QStringLiteral("ExtraForm"));
    // Makes the base ask for two further values, with indexes 0 and 1, stored as $Var0 and $Var1.
    ExtraValueCount = 2;
    PageCtl = Make<QTabWidget>("PageCtl", 8, 230);
    for (const char* name : {"TabSheet1", "TabSheet2"}) {
      auto* page = new QWidget;
      page->setObjectName(QString::fromLatin1(name));
      PageCtl->addTab(page, QString::fromLatin1(name));
    }
    // The parent is the second page, so this check box is reached through the tab widget and is
    // not a direct child of the dialog.
    ChkPage = new QCheckBox(PageCtl->widget(1));
    ChkPage->setObjectName(QStringLiteral("ChkPage"));
    SbLock = Make<QToolButton>("SbLock", 290, 8);
    SbLock->setCheckable(true);
  }
  QTabWidget* PageCtl;
  QCheckBox* ChkPage;
  QToolButton* SbLock;
  // Calls to SetExtraValue in order. It stays empty on a first showing, when the file holds
  // nothing to hand back.
  std::vector<std::pair<int, QString>> ExtrasSet;

 protected:
  void FilterStoredControl(QWidget* Component, bool& Store) override {
    // Store arrives with the base's own decision and is changed in place. Controls not named here
    // keep that decision.
    if (Component == ChkA) Store = false;
    if (qobject_cast<QTabWidget*>(Component) || qobject_cast<QToolButton*>(Component)) Store = true;
  }
  void GetExtraValue(int Index, QString& Value) override {
    // The second value has a # and a blank, to show that extra values are stored and returned as
    // plain text.
    Value = Index == 0 ? QStringLiteral("alpha") : QStringLiteral("#1 2");
  }
  void SetExtraValue(int Index, const QString& Value) override { ExtrasSet.emplace_back(Index, Value); }
};

TEST_F(DlgMainTest, ExtraValuesAndFilteredControls) {
  {
    TExtraForm a;
    ShowActive(a);
    EXPECT_TRUE(a.ExtrasSet.empty());
    a.PageCtl->setCurrentIndex(1);
    a.ChkPage->setChecked(true);
    a.SbLock->setChecked(true);
    a.BOk->click();
  }
  const std::vector<std::string> keys = TIniFile(IniPath()).ReadSection("ExtraForm");
  // Guards the step back of five from the end just below, which would be undefined on a shorter
  // list.
  ASSERT_GE(keys.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 5, keys.end()),
            (std::vector<std::string>{"PageCtl", "ChkPage", "SbLock", "$Var0", "$Var1"}));
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "ChkA"), 0);
  // Parts of the page control are not the dialog's controls.
  for (const std::string& k : keys) EXPECT_EQ(k.find("Scroll"), std::string::npos) << k;
  const std::string text = IniText();
  EXPECT_EQ(RawValue(text, "PageCtl"), "1");
  EXPECT_EQ(RawValue(text, "SbLock"), "1");
  EXPECT_EQ(RawValue(text, "$Var1"), "#1 2");

  TExtraForm b;
  ShowActive(b);
  EXPECT_EQ(b.PageCtl->currentIndex(), 1);
  EXPECT_TRUE(b.ChkPage->isChecked());
  EXPECT_TRUE(b.SbLock->isChecked());
  const std::vector<std::pair<int, QString>> extras = {{0, QStringLiteral("alpha")},
                                                       {1, QStringLiteral("#1 2")}};
  EXPECT_EQ(b.ExtrasSet, extras);
  b.hide();
}

// The fake's dialog registrations as "Name X" with letters for the forms.
std::vector<std::string> CallsOf(const TFakeMainForm& fake, const std::map<const QWidget*, char>& letters) {
  std::vector<std::string> out;
  for (const auto& c : fake.Calls) {
    const auto it = letters.find(c.Form);
    // A registered dialog gives its letter, an unknown one a question mark and a null form a dash.
    // Registering d as the tool dialog gives "SetToolDialog A", and clearing it gives
    // "SetToolDialog -".
    out.push_back(c.Name + " " + (c.Form ? std::string(1, it == letters.end() ? '?' : it->second) : "-"));
  }
  return out;
}

TEST_F(DlgMainTest, PlacementModes) {
  struct Row {
    uint8_t mode;
    std::vector<std::string> show, hide;
  };
  // Expected calls for each mode, in order. A colour-picking dialog registers twice, as pipette
  // first and then as tool dialog, and clears both in the same order.
  const Row rows[] = {
      {dpNone, {}, {}},
      {dpModal, {"SetModalDialog A"}, {"SetModalDialog -"}},
      {dpOwnsImage, {"SetToolDialog A"}, {"SetToolDialog -"}},
      {dpPicksColors, {"SetPipetteDialog A", "SetToolDialog A"}, {"SetPipetteDialog -", "SetToolDialog -"}},
  };
  QWidget main;
  main.resize(600, 500);
  SetApplicationMainForm(&main);
  ShowActive(main);
  for (const Row& r : rows) {
    TFakeMainForm fake;
    TSampleForm d;
    d.PlacementMode = r.mode;
    const std::map<const QWidget*, char> letters = {{&d, 'A'}};
    // The plain show is enough, because registration and modality are settled inside the call,
    // before the window is drawn.
    d.show();
    EXPECT_EQ(CallsOf(fake, letters), r.show) << int(r.mode);
    EXPECT_EQ(d.windowModality(), r.mode == dpModal ? Qt::ApplicationModal : Qt::NonModal);
    // Modal by application modality: the main window and its dialogs stay enabled.
    EXPECT_TRUE(main.isEnabled());
    EXPECT_TRUE(d.isEnabled());
    // Cleared so that the second comparison sees nothing but the calls made by hiding.
    fake.Calls.clear();
    d.hide();
    EXPECT_EQ(CallsOf(fake, letters), r.hide) << int(r.mode);
    EXPECT_EQ(fake.ModalLevel, 0);
    EXPECT_EQ(fake.ToolDialog(), nullptr);
    EXPECT_EQ(fake.PipetteDialog(), nullptr);
  }
  // Back to a floating dialog after a modal showing.
  TFakeMainForm fake;
  TSampleForm d;
  d.PlacementMode = dpModal;
  d.show();
  d.hide();
  d.PlacementMode = dpNone;
  d.show();
  EXPECT_EQ(d.windowModality(), Qt::NonModal);
  d.hide();
}

TEST_F(DlgMainTest, NestedDialogsGiveBackWhatTheyFound) {
  TFakeMainForm fake;
  TSampleForm a, b, c;
  a.PlacementMode = dpPicksColors;
  b.PlacementMode = dpOwnsImage;
  c.PlacementMode = dpPicksColors;

  // Each hiding gives back the registration of the dialog below.
  a.show();
  b.show();
  c.show();
  EXPECT_EQ(fake.PipetteDialog(), &c);
  EXPECT_EQ(ImageDialogLinkCount(), 3);
  c.hide();
  // a is still open and picks colours, but b lies above it and does not, so no pipette dialog is
  // registered until b is hidden too.
  EXPECT_EQ(fake.PipetteDialog(), nullptr);
  EXPECT_EQ(fake.ToolDialog(), &b);
  b.hide();
  EXPECT_EQ(fake.PipetteDialog(), &a);
  EXPECT_EQ(fake.ToolDialog(), &a);
  a.hide();  // nothing hidden stays registered
  EXPECT_EQ(fake.PipetteDialog(), nullptr);
  EXPECT_EQ(fake.ToolDialog(), nullptr);

  // A modal dialog above a colour-picking one.
  b.PlacementMode = dpModal;
  a.show();
  b.show();
  // The modal dialog suspends the pipette of the one below, and hiding it brings that registration
  // back.
  EXPECT_EQ(fake.PipetteDialog(), nullptr);
  EXPECT_EQ(fake.ModalLevel, 1);
  b.hide();
  EXPECT_EQ(fake.ModalLevel, 0);
  EXPECT_EQ(fake.PipetteDialog(), &a);
  a.hide();
  EXPECT_EQ(fake.ToolDialog(), nullptr);

  // Hidden out of order: the open dialog keeps its registration, and the
  // hidden one is not given back later.
  b.PlacementMode = dpOwnsImage;
  a.show();
  b.show();
  a.hide();
  EXPECT_EQ(fake.ToolDialog(), &b);
  EXPECT_EQ(fake.PipetteDialog(), nullptr);
  b.hide();
  EXPECT_EQ(fake.ToolDialog(), nullptr);
  EXPECT_EQ(fake.PipetteDialog(), nullptr);

  // A dialog freed while shown unregisters.
  {
    TSampleForm gone;
    gone.PlacementMode = dpPicksColors;
    a.show();
    gone.show();
    EXPECT_EQ(fake.PipetteDialog(), &gone);
  }
  // Leaving the block destroyed the dialog while it was visible, and a got its registration back
  // just as after an ordinary hiding.
  EXPECT_EQ(fake.PipetteDialog(), &a);
  a.hide();
  EXPECT_EQ(fake.PipetteDialog(), nullptr);
}

// A colour-picking dialog that shows the picked colour in its colour edit.
class TPickForm : public TPipetteForm {
 public:
  TPickForm() {
    setObjectName(QStringLiteral("PickForm"));
    PlacementMode = dpPicksColors;
    ColPicked = new TColorEdit(this);
    ColPicked->setObjectName(QStringLiteral("ColPicked"));
    BOk = new QPushButton(this);
    connect(BOk, &QPushButton::clicked, this, [this] { CloseAccepted(); });
    OkButton = BOk;
  }
  // The colour goes into a stored control, so a picked colour is saved like one typed by hand once
  // the dialog is accepted.
  void ColorPicked(TColor Color) override { ColPicked->SetColor(Color); }
  TColorEdit* ColPicked;
  QPushButton* BOk;
};

TEST_F(DlgMainTest, PipetteReceivesThePickedColour) {
  TFakeMainForm fake;
  TPickForm d;
  ShowActive(d);
  // What the document window does on a click while the dialog is registered.
  auto* pipette = qobject_cast<TPipetteForm*>(fake.PipetteDialog());
  // Stops here on a mismatch, since the next line uses the pointer.
  ASSERT_EQ(pipette, &d);
  pipette->ColorPicked(RGB(200, 10, 30));
  EXPECT_EQ(d.ColPicked->Color(), RGB(200, 10, 30));
  d.BOk->click();
  EXPECT_EQ(fake.PipetteDialog(), nullptr);
  // 200, 10 and 30 are C8, 0A and 1E in hexadecimal, written red first.
  EXPECT_EQ(RawValue(IniText(), "ColPicked"), "#C80A1E");
}

TEST_F(DlgMainTest, PositionOnTheMainWindowAndTheScreen) {
  QWidget main;
  main.setGeometry(100, 50, 600, 400);
  ShowActive(main);
  SetApplicationMainForm(&main);
  // Read after the main window is shown, so that its frame is included.
  const QRect m = main.frameGeometry();
  {
    TMainDialogForm d;
    d.resize(300, 200);
    d.show();  // centred at the first showing (its frame not known yet)
    // For a main window without a frame at (100, 50), 600 by 400, a 300 by 200 dialog lands at
    // (100 + 150, 50 + 100), that is (250, 150).
    EXPECT_EQ(d.pos(), QPoint(m.x() + (m.width() - 300) / 2, m.y() + (m.height() - 200) / 2));
    d.hide();
    d.resize(900, 900);  // larger than the main window: its corner
    d.CentreOnMainForm();
    // Plain centring would give x = 100 + (600 - 900) / 2 = -50, left of the main window and off
    // the screen, so its corner is used instead.
    EXPECT_EQ(d.pos(), m.topLeft());
  }
  {
    TMainDialogForm d;
    d.StorageFlags = dsfValues;
    d.move(7, 9);
    d.show();  // without the position flag it stays where it was put
    EXPECT_EQ(d.pos(), QPoint(7, 9));
    d.hide();
  }
  TMainDialogForm d;
  d.resize(300, 200);
  ShowActive(d);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The frame's size is known only once the window is exposed, and the limits below are reckoned
  // from the frame, not the inner size.
  const QSize f = d.frameGeometry().size();
  struct Row {
    QPoint wanted, placed;
    bool vista;
  };
  // In the rows marked vista the dialog keeps 4 pixels from the screen edges, so (-50, 2) becomes
  // (4, 4). In the others the margin is 0: -5 becomes 0 and a y of 3 stays 3.
  const Row rows[] = {
      {{10, 10}, {10, 10}, true},
      {{-50, 2}, {4, 4}, true},
      {{5000, 5000}, {screen.width() - f.width() - 4, screen.height() - f.height() - 4}, true},
      {{-5, -5}, {0, 0}, false},
      {{5000, 3}, {screen.width() - f.width(), 3}, false},
  };
  for (const Row& r : rows) {
    // Filled only for rows that need the other profile, and destroyed at the end of each pass so
    // that it cannot reach the next row.
    std::unique_ptr<brwtest::TProfileGuard> guard;
    if (!r.vista) guard = std::make_unique<brwtest::TProfileGuard>(Win2000Profile);
    d.MoveOnScreen(r.wanted.x(), r.wanted.y());
    EXPECT_EQ(d.pos(), r.placed) << r.wanted.x() << "," << r.wanted.y();
  }
  d.hide();
}

TEST_F(DlgMainTest, ShowAndWaitUntilHidden) {
  TSampleForm d;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  bool defaultCursorMeanwhile = false;
  // A timer of 0 fires only when an event loop runs, and here that is the one inside ShowAndWait.
  // The dialog is therefore already shown when the lambda edits and accepts it.
  QTimer::singleShot(0, &d, [&] {
    defaultCursorMeanwhile = QGuiApplication::overrideCursor() == nullptr;
    d.SpinW->SetValue(260);
    d.BOk->click();
  });
  // The dialog is the timer's context, so if the test ends earlier the timer dies with it and the
  // captured reference is not used.
  QTimer::singleShot(5000, &d, [&] { d.hide(); });  // never hang the run
  d.ShowAndWait();
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(d.Accepted);
  EXPECT_TRUE(defaultCursorMeanwhile);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Takes the wait cursor off again, since override cursors belong to the whole application and
  // would last into later tests.
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(RawValue(IniText(), "SpinW"), "260");
}

TEST_F(DlgMainTest, SuspendedShowingAndHidingDoNothing) {
  WriteSection({{"SpinW", "250"}});
  TFakeMainForm fake;
  TSampleForm d;
  d.PlacementMode = dpOwnsImage;
  int shows = 0, hides = 0;
  QObject::connect(&d, &TMainDialogForm::OnShow, &d, [&] { ++shows; });
  QObject::connect(&d, &TMainDialogForm::OnHide, &d, [&] { ++hides; });
  ShowActive(d);
  d.SpinW->SetValue(300);
  // Set so that an ordinary hiding would save the 300. That the file still says 250 is then due to
  // Suspended alone.
  d.Accepted = true;
  d.Suspended = true;  // as batch processing hides itself while it works
  d.hide();
  d.show();
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(hides, 0);
  EXPECT_EQ(d.SpinW->Value(), 300);
  EXPECT_EQ(RawValue(IniText(), "SpinW"), "250");
  // The registration also outlasts a suspended hiding, so the main form still knows the dialog as
  // its tool dialog.
  EXPECT_EQ(fake.ToolDialog(), &d);
  d.Suspended = false;
  d.BOk->click();
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(fake.ToolDialog(), nullptr);
  EXPECT_EQ(RawValue(IniText(), "SpinW"), "300");
}

TEST(DlgMainRoutines, ToolButtonsAndRadioGroups) {
  QToolBar bar;
  QAction* fallback = new QAction(&bar);
  QAction* a0 = bar.addAction(QStringLiteral("0"));
  QAction* a1 = bar.addAction(QStringLiteral("1"));
  QAction* a2 = bar.addAction(QStringLiteral("2"));
  QAction* a3 = bar.addAction(QStringLiteral("3"));
  for (QAction* a : {a1, a2}) {
    a->setCheckable(true);
    a->setChecked(true);
  }
  SetTag(a0, 4);
  SetTag(a2, 4);
  SetMenuItemImageIndex(a1, 7);
  SetMenuItemImageIndex(a3, 9);
  // a1 and a2 are both down, and a0 and a2 share the tag 4. In both searches a2, the later button,
  // is returned; the fallback comes back when nothing matches.
  EXPECT_EQ(FindDownToolButton(&bar, fallback), a2);
  EXPECT_EQ(FindToolButtonByTag(&bar, 4, fallback), a2);
  EXPECT_EQ(FindToolButtonByTag(&bar, 5, fallback), fallback);
  EXPECT_EQ(FindToolButtonByImageIndex(&bar, 7, fallback), a1);
  EXPECT_EQ(FindToolButtonByImageIndex(&bar, 8, fallback), fallback);
  a1->setChecked(false);
  a2->setChecked(false);
  EXPECT_EQ(FindDownToolButton(&bar, fallback), fallback);

  TRadioGroup group;
  group.resize(120, 90);
  group.SetColumns(2);
  group.SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  int clicks = 0;
  QObject::connect(&group, &TRadioGroup::OnClick, [&] { ++clicks; });
  EXPECT_EQ(group.ItemIndex(), -1);
  group.SetItemIndex(7);  // clamped
  EXPECT_EQ(group.ItemIndex(), 2);
  EXPECT_EQ(clicks, 1);
  // The same change as SetItemIndex but without OnClick, so the count stays at the 1 left by the
  // clamped call above.
  SetRadioGroupIndexSilently(&group, 0);
  EXPECT_EQ(group.ItemIndex(), 0);
  EXPECT_EQ(clicks, 1);
  group.SetItemIndex(-1);
  EXPECT_EQ(group.ItemIndex(), -1);
  EXPECT_FALSE(group.Button(0)->isChecked());
  // Two columns of two rows, the second column beside the first.
  EXPECT_EQ(group.Button(2)->x(), group.Button(0)->x() + (120 - 10) / 2);
  EXPECT_EQ(group.Button(1)->y(), group.Button(0)->y() + group.Button(0)->height());

  TFakeMainForm fake;
  // The free routine passes the request on to the main form, here the fake, which must see exactly
  // one call.
  UpdateActiveImageView();
  ASSERT_EQ(fake.Calls.size(), 1u);
  EXPECT_EQ(fake.Calls[0].Name, "UpdateActiveImageView");
}

}  // namespace
