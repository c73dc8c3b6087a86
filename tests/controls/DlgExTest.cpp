#include "controls/DlgEx.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QLabel>
#include <string>

#include "ControlsTestSupport.h"
#include "controls/XPParams.h"

namespace {

// Puts the dialog settings and the main window back after a test.
class DlgExTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetDialogSettingsForTesting(); }
  void TearDown() override {
    SetApplicationMainForm(nullptr);
    ResetDialogSettingsForTesting();
  }
};

// An installed family other than the application font, as the database
// spells it.
QString OtherInstalledFamily() {
  for (const QString& f : QFontDatabase::families())
    if (f.compare(QApplication::font().family(), Qt::CaseInsensitive) != 0) return f;
  return {};
}

// A form that notes, in its own constructor, the font its base gave it.
class TRecordingForm : public TDialogFormEx {
 public:
  TRecordingForm() {
    seenFamily = font().family();
    seenSize = font().pointSize();
    child = new QLabel(this);
  }
  QString seenFamily;
  int seenSize = 0;
  QLabel* child;
};

TEST_F(DlgExTest, DefaultFontByProfile) {
  struct Row {
    TSystemProfile profile;
    std::string name;
    int size;
  };
  const Row rows[] = {{NewestProfile, "", 0}, {XPProfile, "Tahoma", 8},
                      {Win2000Profile, "MS Sans Serif", 8}};
  for (const Row& r : rows) {
    brwtest::TProfileGuard guard(r.profile);
    std::string name = "x";
    int size = -1;
    GetDefaultDialogFont(name, size);
    EXPECT_EQ(name, r.name);
    EXPECT_EQ(size, r.size);
  }
  // The system font on the newest profile is the application font.
  QFont f(QStringLiteral("Serif"), 20);
  SetDefaultDialogFont(f);
  EXPECT_EQ(f.family(), QApplication::font().family());
  EXPECT_EQ(f.pointSize(), QApplication::font().pointSize());
  {
    brwtest::TProfileGuard guard(XPProfile);
    SetDefaultDialogFont(f);
    EXPECT_EQ(f.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(f.pointSize(), 8);
  }
}

TEST_F(DlgExTest, FontFromText) {
  const QString family = OtherInstalledFamily();
  ASSERT_FALSE(family.isEmpty());
  const std::string name = family.toStdString();
  const std::string upper = family.toUpper().toStdString();
  struct Row {
    std::string text;
    std::string name;  // expected DialogFontName
    int size;          // expected DialogFontSize
  };
  // Each row starts from DialogFontName "" and DialogFontSize 10.
  const Row rows[] = {
      {name, name, 10},                                   // name alone keeps the size
      {upper + ", 20", upper, 12},                        // case-blind, clamped high
      {"  " + name + " ,3", name, 7},                     // trimmed, clamped low
      {name + ",x", name, 8},                             // not a number
      {name + ", 9", name, 9},                            //
      {" " + name, "", 10},                               // without a comma: not trimmed
      {"No Such Font Brindlewick,9", "", 10},             // not installed
      {"", "", 10},                                       //
  };
  for (const Row& r : rows) {
    DialogFontName.clear();
    DialogFontSize = 10;
    SetDialogFontFromText(r.text);
    EXPECT_EQ(DialogFontName, r.name) << r.text;
    EXPECT_EQ(DialogFontSize, r.size) << r.text;
  }
}

TEST_F(DlgExTest, LookAppliedBeforeTheFormsOwnConstructor) {
  const QString family = OtherInstalledFamily();
  SetDialogFontFromText(family.toStdString() + ",11");
  DialogAlphaSwitch = true;
  TRecordingForm form;
  EXPECT_TRUE(form.UseDialogFont);
  EXPECT_EQ(form.seenFamily, family);
  EXPECT_EQ(form.seenSize, 11);
  EXPECT_EQ(form.child->font().family(), family);  // children follow
  EXPECT_TRUE(form.UseAlphaBlend);
  EXPECT_TRUE(form.AlphaBlend());
  EXPECT_EQ(form.AlphaBlendValue(), 233);
  EXPECT_NEAR(form.windowOpacity(), 233 / 255.0, 0.01);

  // Later changes reach only forms created afterwards.
  DialogAlphaSwitch = false;
  SetDialogFontFromText(family.toStdString() + ",7");
  EXPECT_TRUE(form.UseAlphaBlend);
  EXPECT_EQ(form.font().pointSize(), 11);
  TRecordingForm later;
  EXPECT_FALSE(later.UseAlphaBlend);
  EXPECT_FALSE(later.AlphaBlend());
  EXPECT_EQ(later.seenSize, 7);
  EXPECT_DOUBLE_EQ(later.windowOpacity(), 1.0);
}

TEST_F(DlgExTest, AlphaSwitchFollowsTheProfile) {
  EXPECT_TRUE(DialogAlphaSwitch);
  brwtest::TProfileGuard guard(XPProfile);
  ResetDialogSettingsForTesting();
  EXPECT_FALSE(DialogAlphaSwitch);
  EXPECT_EQ(DialogFontName, "Tahoma");
  EXPECT_EQ(DialogFontSize, 8);
}

TEST_F(DlgExTest, OwnerWindow) {
  QWidget main;
  QWidget other;
  {
    TDialogFormEx alone;
    EXPECT_EQ(alone.parentWidget(), nullptr);
  }
  SetApplicationMainForm(&main);
  TDialogFormEx owned;
  EXPECT_EQ(owned.parentWidget(), &main);
  EXPECT_TRUE(owned.isWindow());  // a window of its own above the main one
  TDialogFormEx explicitOwner(&other);
  EXPECT_EQ(explicitOwner.parentWidget(), &other);
}

TEST_F(DlgExTest, CreateFormOnceCreatesOneForm) {
  TRecordingForm* form = nullptr;
  CreateFormOnce(form);
  ASSERT_NE(form, nullptr);
  TRecordingForm* first = form;
  CreateFormOnce(form);
  EXPECT_EQ(form, first);
  QPointer<TRecordingForm> guard(form);
  FreeApplicationForms();  // as at exit
  EXPECT_TRUE(guard.isNull());
  FreeApplicationForms();  // nothing left to free
}

TEST_F(DlgExTest, FreeApplicationFormsSkipsFormsAlreadyFreed) {
  TDialogFormEx* a = nullptr;
  TRecordingForm* b = nullptr;
  CreateFormOnce(a);
  CreateFormOnce(b);
  delete a;
  QPointer<TRecordingForm> guard(b);
  FreeApplicationForms();
  EXPECT_TRUE(guard.isNull());
}

}  // namespace
