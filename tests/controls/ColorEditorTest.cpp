#include "controls/ColorEditor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ControlsTestSupport.h"
#include "platform/core/Clock.h"

namespace {

// Puts back every program-wide setting the colour edits read.
class TColorEditState {
 public:
  TColorEditState() { ColorPopupGuard() = TReopenGuard(); }
  ~TColorEditState() {
    SetColorEditCustomText(QString());
    SetColorEditDefaultText(QString());
    SetColorPopupDefaultColor(clNone);
    SetColorDialogHook({});
    ColorPopupGuard() = TReopenGuard();
  }
  TColorEditState(const TColorEditState&) = delete;
  TColorEditState& operator=(const TColorEditState&) = delete;
};

// A fake colour dialog: counts its runs, remembers the colour it was shown
// and answers with a fixed colour or a cancel.
struct TFakeColorDialog {
  int runs = 0;
  TColor shown = clNone;
  TColor answer = clNone;  // clNone: cancelled
  TFakeColorDialog() {
    SetColorDialogHook([this](TColor& color, QWidget*) {
      ++runs;
      shown = color;
      if (answer == clNone) return false;
      color = answer;
      return true;
    });
  }
};

struct TEditFixture {
  TColorEditState state;
  TScopedFakeClock clock;
  brwtest::THost host{200, 60};
  TColorEdit* edit = new TColorEdit(&host);
  TEditFixture() {
    edit->move(10, 10);
    host.Show();
  }
  TColorPicker* Picker() { return edit->Picker(); }
  void ClickSwatch() { QTest::mouseClick(Picker(), Qt::LeftButton, {}, QPoint(10, 5)); }
  void ClickButton() {
    TMyUpDown* upDown = edit->DropButton()->UpDown();
    QTest::mouseClick(upDown, Qt::LeftButton, {}, upDown->mapFrom(edit->DropButton(), QPoint(7, 7)));
  }
  void Close() {
    Picker()->DropDown(false);
    clock.AdvanceMs(TReopenGuard::DelayMs);
  }
};

}  // namespace

TEST(ColorEdit, Layout) {
  TColorEditState state;
  brwtest::THost host;
  auto* edit = new TColorEdit(&host);
  host.Show();
  EXPECT_EQ(edit->width(), 80);
  EXPECT_EQ(edit->height(), edit->CalcHeight());
  EXPECT_EQ(edit->CalcHeight(), QFontMetrics(edit->font()).height() + 8);
  const int inner = edit->height() - 4;
  // The drop button on the right 15 pixels of the client area, the picker
  // on the rest less 16 with themes.
  EXPECT_EQ(edit->DropButton()->geometry(), QRect(63, 2, 15, inner));
  EXPECT_EQ(edit->Picker()->geometry(), QRect(2, 2, 60, inner));
  EXPECT_EQ(edit->Picker()->Margin(), 0);
  EXPECT_EQ(edit->DropButton()->Style(), stDown);
  EXPECT_TRUE(edit->Picker()->Embedded());
  EXPECT_FALSE(edit->Picker()->ClickDropDown());
  EXPECT_TRUE(edit->Picker()->Transparent());
  EXPECT_EQ(edit->Picker()->Hint(), QStringLiteral("#000000"));
  // Too low a height is raised to the font's.
  edit->resize(100, 5);
  EXPECT_EQ(edit->height(), edit->CalcHeight());
  EXPECT_EQ(edit->DropButton()->geometry(), QRect(83, 2, 15, inner));
  {
    brwtest::TProfileGuard classic(Win2000Profile);
    edit->resize(80, 30);
    EXPECT_EQ(edit->Picker()->geometry(), QRect(2, 2, 61, 26));
    EXPECT_EQ(edit->Picker()->Margin(), 1);
  }
}

TEST(ColorEdit, ColourAndOnChange) {
  TEditFixture f;
  QSignalSpy changes(f.edit, &TColorEdit::OnChange);
  f.edit->SetColor(clBlack);
  EXPECT_EQ(changes.count(), 0);
  f.edit->SetColor(RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(f.edit->Color(), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(f.Picker()->SelectionColor(), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(f.Picker()->Hint(), QStringLiteral("#123456"));
  // A choice in the popup reaches the edit's OnChange.
  f.edit->DropDown();
  ASSERT_TRUE(f.Picker()->DroppedDown());
  QTest::mouseClick(f.Picker()->Popup(), Qt::LeftButton, {},
                    f.Picker()->Popup()->CellRect(13).center());
  EXPECT_EQ(f.edit->Color(), clBlue);
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(f.Picker()->Hint(), QStringLiteral("#0000FF"));
}

TEST(ColorEdit, DialogOnSwatchPopupOnButtonAndKeys) {
  TEditFixture f;
  TFakeColorDialog fake;
  TColorDialog dialog;
  f.edit->SetColorDialog(&dialog);
  f.edit->SetColor(clGreen);
  QSignalSpy changes(f.edit, &TColorEdit::OnChange);

  // The swatch runs the dialog from the current colour; a confirmed
  // dialog sets the colour.
  fake.answer = RGB(10, 20, 30);
  f.ClickSwatch();
  EXPECT_EQ(fake.runs, 1);
  EXPECT_EQ(fake.shown, clGreen);
  EXPECT_FALSE(f.Picker()->DroppedDown());
  EXPECT_EQ(f.edit->Color(), RGB(10, 20, 30));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(f.edit->hasFocus());
  // A cancelled one changes nothing.
  fake.answer = clNone;
  f.ClickSwatch();
  EXPECT_EQ(fake.runs, 2);
  EXPECT_EQ(f.edit->Color(), RGB(10, 20, 30));
  EXPECT_EQ(changes.count(), 1);

  // The drop button and the Right and Down keys open the popup instead.
  f.ClickButton();
  EXPECT_TRUE(f.Picker()->DroppedDown());
  f.Close();
  for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Down}) {
    QTest::keyClick(f.edit, key);
    EXPECT_TRUE(f.Picker()->DroppedDown()) << key;
    f.Close();
  }
  QTest::keyClick(f.edit, Qt::Key_Left);
  EXPECT_FALSE(f.Picker()->DroppedDown());
  EXPECT_EQ(fake.runs, 2);

  // Without a dialog the swatch opens the popup.
  f.edit->SetColorDialog(nullptr);
  f.ClickSwatch();
  EXPECT_TRUE(f.Picker()->DroppedDown());
  EXPECT_EQ(fake.runs, 2);
  // A dialog that went away is not used.
  f.Close();
  auto* gone = new TColorDialog;
  f.edit->SetColorDialog(gone);
  delete gone;
  f.ClickSwatch();
  EXPECT_TRUE(f.Picker()->DroppedDown());
  EXPECT_EQ(fake.runs, 2);
}

TEST(ColorEdit, ReopenGuard) {
  TEditFixture f;
  f.edit->DropDown();
  ASSERT_TRUE(f.Picker()->DroppedDown());
  f.Picker()->DropDown(false);
  // Within 0.3 s of the closing nothing opens, by any way.
  f.clock.AdvanceMs(TReopenGuard::DelayMs - 1);
  f.edit->DropDown();
  f.ClickButton();
  f.ClickSwatch();
  QTest::keyClick(f.edit, Qt::Key_Down);
  EXPECT_FALSE(f.Picker()->DroppedDown());
  f.clock.AdvanceMs(1);
  f.ClickButton();
  EXPECT_TRUE(f.Picker()->DroppedDown());
  // The guard is shared by every colour popup.
  f.Picker()->DropDown(false);
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  auto* other = new TColorEdit(&f.host);
  other->move(10, 35);
  other->show();
  other->DropDown();
  ASSERT_TRUE(other->Picker()->DroppedDown());
  other->Picker()->DropDown(false);
  f.edit->DropDown();
  EXPECT_FALSE(f.Picker()->DroppedDown());
}

TEST(ColorEdit, ReadOnly) {
  TEditFixture f;
  TFakeColorDialog fake;
  TColorDialog dialog;
  fake.answer = clRed;
  f.edit->SetColorDialog(&dialog);
  f.edit->SetReadOnly(true);
  EXPECT_FALSE(f.edit->DropButton()->isEnabled());
  f.ClickSwatch();
  QTest::keyClick(f.edit, Qt::Key_Down);
  EXPECT_EQ(fake.runs, 0);
  EXPECT_FALSE(f.Picker()->DroppedDown());
  EXPECT_EQ(f.edit->Color(), clBlack);
  f.edit->SetReadOnly(false);
  EXPECT_TRUE(f.edit->DropButton()->isEnabled());
  // Disabling follows to the picker and the button.
  f.edit->setEnabled(false);
  EXPECT_FALSE(f.Picker()->isEnabled());
  EXPECT_FALSE(f.edit->DropButton()->isEnabled());
  f.edit->setEnabled(true);
  EXPECT_TRUE(f.edit->DropButton()->isEnabled());
}

TEST(ColorEdit, ProgramWideTextsAndDefaultColour) {
  TColorEditState state;
  TScopedFakeClock clock;
  SetColorEditCustomText(QStringLiteral("Autre couleur"));
  SetColorEditDefaultText(QStringLiteral("bidon"));
  SetColorPopupDefaultColor(0);
  brwtest::THost host;
  auto* edit = new TColorEdit(&host);
  edit->move(10, 10);
  host.Show();
  EXPECT_EQ(edit->CustomText(), QStringLiteral("Autre couleur"));
  EXPECT_EQ(edit->DefaultText(), QStringLiteral("bidon"));
  // The program-wide texts win over the edit's own.
  edit->SetCustomText(QStringLiteral("Autres couleurs..."));
  EXPECT_EQ(edit->CustomText(), QStringLiteral("Autre couleur"));

  // The tool palette's foreground colour is the default entry's colour.
  SetColorPopupDefaultColor(clRed);
  edit->SetColor(clBlue);
  edit->DropDown();
  TColorPopup* popup = edit->Picker()->Popup();
  ASSERT_TRUE(edit->Picker()->DroppedDown());
  // The popup hangs under the edit, not under its inner picker.
  EXPECT_EQ(popup->pos(), edit->mapToGlobal(QPoint(0, edit->height() - 1)));
  QTest::mouseClick(popup, Qt::LeftButton, {}, popup->DefaultRect().center());
  EXPECT_FALSE(edit->Picker()->DroppedDown());
  EXPECT_EQ(edit->Color(), clRed);

  // Without the program-wide texts an edit keeps its own.
  SetColorEditCustomText(QString());
  auto* own = new TColorEdit(&host);
  EXPECT_EQ(own->CustomText(), QString());
  own->SetCustomText(QStringLiteral("Autres couleurs..."));
  EXPECT_EQ(own->CustomText(), QStringLiteral("Autres couleurs..."));
}

TEST(ColorEdit, Render) {
  TColorEditState state;
  brwtest::THost host(200, 80);
  auto* a = new TColorEdit(&host);
  a->move(10, 10);
  a->SetColor(TColorPopup::FixedColor(21));
  auto* b = new TColorEdit(&host);
  b->move(100, 10);
  b->SetColor(clYellow);
  b->SetReadOnly(true);
  auto* c = new TColorEdit(&host);
  c->move(10, 45);
  c->SetColor(clRed);
  c->setEnabled(false);
  host.Show();
  brwtest::SaveRender(&host, "ColorEdit");
}
