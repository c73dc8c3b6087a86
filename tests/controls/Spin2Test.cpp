/*
 * Covers the integer field TSpinEdit2, the decimal field TFloatSpinEdit, the number formatting
 * behind patterns such as "0.00" and the extraction of a number from a menu caption. Key presses
 * are filtered, but setText accepts anything; Value() then parses and clamps on reading, while the
 * text itself stays as it is until focus leaves. Values also arrive from SetValue, the arrows, the
 * Up and Down keys and a preset menu. The decimal separator comes from the default locale, so
 * tests that depend on it set the locale first.
 */
#include "controls/Spin2.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <climits>
#include <cmath>
#include <memory>

#include "ControlsTestSupport.h"
#include "platform/core/Clock.h"

using brwtest::TBeepCounter;
using brwtest::TDefaultLocale;

namespace {

// The edit shown in a window and focused, ready for typing.
template <typename Edit>
Edit* ShownEdit(brwtest::THost& host) {
  auto* edit = new Edit(&host);
  edit->move(10, 10);
  // Focus is requested after Show, since a widget in a hidden window cannot hold the keyboard
  // focus yet.
  host.Show();
  edit->setFocus();
  return edit;
}

}  // namespace

TEST(Spin2, FormatFloatPatterns) {
  TDefaultLocale french(QLocale::French);
  // Taken from the locale because the French group separator is a special space that differs
  // between versions of the locale data.
  const QString group = QLocale().groupSeparator();
  // A 0 forces a digit and a # shows one only if needed: 3.14159 in "00.0" becomes 03,1, while
  // "0.0#" gives 1,5 for 1.5 but 1,46 for 1.456. Other characters are copied without scaling, so
  // 12.5 with " %" stays 12,50.
  const struct {
    const char* format;
    double value;
    QString text;
  } cases[] = {
      {"0.00", 0, "0,00"},          {"0.00", 1.5, "1,50"},
      {"0.00", 0.125, "0,13"},      // an exact half goes away from zero
      {"0.00", 2.675, "2,67"},      // just below a half in binary
      {"0.00", -0.125, "-0,13"},    {"0.00", -0.001, "0,00"},  // no sign on zero
      {"0", 2.5, "3"},              {"0", -2.5, "-3"},
      {"0", 1234.4, "1234"},        {"#0", 0, "0"},
      {"#", 0, ""},                 {"0.0#", 1.5, "1,5"},
      {"0.0#", 1.456, "1,46"},      {"00.0", 3.14159, "03,1"},
      {"#,##0", 1234567.0, QStringLiteral("1") + group + "234" + group + "567"},
      {"0.00 %", 12.5, "12,50 %"},  {"'x='0", 7, "x=7"},
      {"0.00;(0.00)", -1, "-1,00"},  // one section only
      {"0", NAN, "NAN"},            {"0", -INFINITY, "-INF"},
      {"0.00", 1e20, "100000000000000000000,00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFloat(QString::fromLatin1(c.format), c.value), c.text)
        << c.format << " " << c.value;
  TDefaultLocale english(QLocale::English);
  EXPECT_EQ(FormatFloat(QStringLiteral("0.00"), 1.5), QStringLiteral("1.50"));
}

TEST(Spin2, PresetCaptions) {
  TDefaultLocale french(QLocale::French);
  // A leading & or letter is skipped, but a space ends the number even at the start: " 5" gives
  // nothing and "1 024 x 768" gives 1.
  const struct {
    const char* caption;
    const char* number;
  } cases[] = {
      {"12.5 %", "12,5"}, {"1 024 x 768", "1"}, {"&200", "200"}, {"-3px", "-3"},
      {"x50", "50"},      {"", ""},             {" 5", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PresetCaptionToNumberText(QString::fromUtf8(c.caption)), QString::fromUtf8(c.number))
        << c.caption;
}

TEST(Spin2, IntegerValueIsClampedAndCorrectedOnExit) {
  brwtest::THost host;
  auto* edit = ShownEdit<TSpinEdit2>(host);
  EXPECT_EQ(edit->text(), QStringLiteral("0"));
  EXPECT_EQ(edit->width(), 65);
  EXPECT_EQ(edit->Increment(), 1);
  edit->SetMinValue(1);
  edit->SetMaxValue(100);
  // Values outside 1 to 100 read as the nearer limit, unreadable or empty text as 1, and a leading
  // $ marks hexadecimal, so $10 is 16.
  const struct {
    const char* text;
    int value;
  } cases[] = {{"250", 100}, {"-4", 1}, {"abc", 1}, {"", 1}, {"42", 42}, {"$10", 16}};
  for (const auto& c : cases) {
    edit->setText(QString::fromLatin1(c.text));
    EXPECT_EQ(edit->Value(), c.value) << c.text;
  }
  // Value() already reads 100 here, but the text keeps 250 until the focus moves away.
  edit->setText(QStringLiteral("250"));
  auto* other = new QLineEdit(&host);
  other->move(10, 40);
  other->show();
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(edit->text(), QStringLiteral("100"));  // corrected on leaving

  edit->setFocus(Qt::TabFocusReason);
  edit->clear();
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(edit->text(), QString());  // an emptied field stays empty

  // Equal limits mean no limit.
  edit->SetMinValue(0);
  edit->SetMaxValue(0);
  edit->SetValue(-70000);
  EXPECT_EQ(edit->text(), QStringLiteral("-70000"));
  edit->SetValue(INT_MAX);
  edit->StepUp();  // saturates, never overflows
  EXPECT_EQ(edit->Value(), INT_MAX);
}

TEST(Spin2, TypingTakesOnlyNumberCharacters) {
  TDefaultLocale french(QLocale::French);
  brwtest::THost host;
  auto* edit = ShownEdit<TSpinEdit2>(host);
  TBeepCounter beeps;
  edit->clear();
  QTest::keyClicks(edit, QStringLiteral("1a2"));
  EXPECT_EQ(edit->text(), QStringLiteral("12"));
  EXPECT_EQ(beeps.count, 1);

  // The minus sign: only where negative values are possible, at the start.
  const struct {
    int min, max;
    bool allowed;
  } cases[] = {{0, 10, false}, {0, 0, true}, {-5, 5, true}, {3, 3, true}};
  // Equal limits mean no limit, so 3 to 3 admits a minus just as 0 to 0 does, while 0 to 10 has no
  // negative value to offer.
  for (const auto& c : cases) {
    edit->SetMinValue(c.min);
    edit->SetMaxValue(c.max);
    edit->setText(QStringLiteral("7"));
    edit->setCursorPosition(0);
    QTest::keyClick(edit, '-');
    EXPECT_EQ(edit->text(), c.allowed ? QStringLiteral("-7") : QStringLiteral("7")) << c.min;
    edit->setCursorPosition(edit->text().size());
    QTest::keyClick(edit, '-');  // never after the start
    EXPECT_EQ(edit->text().count(QLatin1Char('-')), c.allowed ? 1 : 0) << c.min;
  }
  // Editing keys keep their meaning.
  edit->setText(QStringLiteral("123"));
  edit->setCursorPosition(3);
  // Backspace arrives with a control character as its text, so the character filter has to let it
  // through.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), QStringLiteral("12"));
}

TEST(Spin2, FloatSeparatorFollowsFormatAndLocale) {
  TDefaultLocale french(QLocale::French);
  brwtest::THost host;
  auto* edit = ShownEdit<TFloatSpinEdit>(host);
  EXPECT_EQ(edit->text(), QStringLiteral("0,00"));
  EXPECT_EQ(edit->Format(), QStringLiteral("0.00"));
  TBeepCounter beeps;
  edit->clear();
  // After 1, the converted comma and 5, the second comma is refused and the 2 still goes in: 1,52.
  QTest::keyClicks(edit, QStringLiteral("1.5,2"));  // "." typed becomes ","
  EXPECT_EQ(edit->text(), QStringLiteral("1,52"));
  EXPECT_EQ(beeps.count, 1);  // the second separator
  EXPECT_DOUBLE_EQ(edit->Value(), 1.52);

  QSignalSpy changes(edit, &TCustomSpinEdit::OnChange);
  // The new pattern is applied to the value at once, 1.52 rounding to 2, without OnChange.
  edit->SetFormat(QStringLiteral("0"));
  EXPECT_EQ(edit->text(), QStringLiteral("2"));  // rewritten silently
  EXPECT_EQ(changes.count(), 0);
  edit->clear();
  QTest::keyClicks(edit, QStringLiteral("3,"));
  EXPECT_EQ(edit->text(), QStringLiteral("3"));  // no decimals in "0"
  edit->SetFormat(QString());
  EXPECT_EQ(edit->Format(), QStringLiteral("0.00"));
  EXPECT_EQ(edit->text(), QStringLiteral("3,00"));

  edit->SetMinValue(-1);
  edit->SetMaxValue(1);
  edit->SetValue(7.25);
  EXPECT_EQ(edit->text(), QStringLiteral("1,00"));
  // setText bypasses the key filter, so the point is not turned into a comma; the text cannot be
  // read and the lower limit stands in, as it does for an empty field.
  edit->setText(QStringLiteral("1.5"));  // not a number here
  EXPECT_DOUBLE_EQ(edit->Value(), -1);
  edit->clear();
  EXPECT_DOUBLE_EQ(edit->Value(), -1);
}

TEST(Spin2, StepsFromKeysAndArrows) {
  brwtest::THost host;
  auto* edit = ShownEdit<TSpinEdit2>(host);
  edit->SetMinValue(0);
  edit->SetMaxValue(10);
  edit->SetIncrement(3);
  QSignalSpy changes(edit, &TCustomSpinEdit::OnChange);
  edit->SetValue(5);
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->Value(), 8);
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->Value(), 10);  // clamped
  QTest::keyClick(edit, Qt::Key_Down);
  // Steps start from the clamped value: 8 + 3 stopped at 10, so one step down gives 7 and not 8.
  EXPECT_EQ(edit->Value(), 7);
  // One signal each for 5, 8, 10 and 7.
  EXPECT_EQ(changes.count(), 4);

  TMyUpDown* arrows = edit->UpDown();
  ASSERT_NE(arrows, nullptr);
  QTest::mouseClick(arrows, Qt::LeftButton, {}, arrows->ButtonRect(btNext).center());
  EXPECT_EQ(edit->Value(), 10);
  QTest::mouseClick(arrows, Qt::LeftButton, {}, arrows->ButtonRect(btPrev).center());
  EXPECT_EQ(edit->Value(), 7);

  TBeepCounter beeps;
  // Both inputs are refused while read-only, but just the arrow click beeps.
  edit->setReadOnly(true);
  QTest::keyClick(edit, Qt::Key_Up);
  QTest::mouseClick(arrows, Qt::LeftButton, {}, arrows->ButtonRect(btNext).center());
  EXPECT_EQ(edit->Value(), 7);
  EXPECT_EQ(beeps.count, 1);  // the arrow click
  edit->setReadOnly(false);

  // Without the arrows the keys do not step.
  edit->SetShowUpDown(false);
  EXPECT_EQ(edit->UpDown(), nullptr);
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->Value(), 7);

  // Silent setters.
  changes.clear();
  SetSpinValueSilently(edit, 2);
  EXPECT_EQ(edit->Value(), 2);
  EXPECT_EQ(changes.count(), 0);
  edit->SetValue(3);
  EXPECT_EQ(changes.count(), 1);
}

TEST(Spin2, FocusSelectsAllUnlessClicked) {
  brwtest::THost host;
  auto* edit = ShownEdit<TSpinEdit2>(host);
  auto* other = new QLineEdit(&host);
  other->move(10, 40);
  other->show();
  edit->setText(QStringLiteral("123"));
  other->setFocus();
  edit->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(edit->selectedText(), QStringLiteral("123"));
  other->setFocus();
  // A focus gained by clicking leaves the cursor where the user put it, with nothing selected.
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(8, edit->height() / 2));
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->selectedText(), QString());
  other->setFocus();
  edit->SetAutoSelect(false);
  edit->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(edit->selectedText(), QString());
}

TEST(Spin2, LayoutKeepsTextClearOfTheButtons) {
  brwtest::THost host(120, 40);
  TSpinEdit2& edit = *new TSpinEdit2(&host);
  host.Show();
  const int minimum = QFontMetrics(edit.font()).height() + 8;
  EXPECT_EQ(edit.height(), minimum);
  edit.resize(65, 4);
  EXPECT_EQ(edit.height(), minimum);
  edit.resize(80, 24);
  // Client area 76 x 20 inside the 2-pixel frame; themed arrows grown by one.
  EXPECT_EQ(edit.UpDown()->geometry(), QRect(80 - 2 + 1 - 15, 1, 15, 22));
  EXPECT_EQ(edit.textMargins().right(), 15);
  edit.SetShowDropButton(true);
  EXPECT_EQ(edit.DropButton()->geometry(), QRect(78 - 15, 2, 15, 20));
  // From the right: drop button at 63, one free column at 62, arrows from 47 to 61. The text
  // margin is 15 + 1 + 15 = 31.
  EXPECT_EQ(edit.UpDown()->geometry(), QRect(78 - 15 - 1 - 15, 1, 15, 22));
  EXPECT_EQ(edit.textMargins().right(), 31);
  EXPECT_EQ(edit.DropButton()->Style(), stDown);
  {
    brwtest::TProfileGuard classic(Win2000Profile);
    edit.SetShowDropButton(false);
    // The width has to differ from 80, as a resize to the same size sends no event. Classic arrows
    // are 13 wide and do not grow: 79 - 13 = 66.
    edit.resize(81, 24);  // lays out again
    EXPECT_EQ(edit.UpDown()->geometry(), QRect(79 - 13, 2, 13, 20));
    EXPECT_EQ(edit.textMargins().right(), 13);
  }
  edit.setEnabled(false);
  EXPECT_FALSE(edit.UpDown()->isEnabled());
}

TEST(Spin2, PresetMenu) {
  TDefaultLocale french(QLocale::French);
  TScopedFakeClock clock;
  brwtest::THost host;
  auto* edit = ShownEdit<TFloatSpinEdit>(host);
  edit->SetShowDropButton(true);
  QMenu menu;
  menu.addAction(QStringLiteral("12.5 %"));
  menu.addAction(QStringLiteral("1 024 x 768"));
  QMenu* sub = menu.addMenu(QStringLiteral("Plus"));
  sub->addAction(QStringLiteral("99"));
  int opened = 0;
  QObject::connect(&menu, &QMenu::aboutToShow, [&] { ++opened; });
  edit->SetDropDownMenu(&menu);
  QSignalSpy changes(edit, &TCustomSpinEdit::OnChange);
  QSignalSpy picks(edit, &TCustomSpinEdit::OnSelectItem);
  TMyUpDown* drop = edit->DropButton()->UpDown();
  const QPoint onDrop = drop->mapFrom(edit->DropButton(), QPoint(7, 7));

  QPoint shownAt;
  brwtest::OnNextPopup([&](QMenu* m) {
    shownAt = m->pos();
    brwtest::ClickMenuItem(m, m->actions()[0]);
  });
  QTest::mouseClick(drop, Qt::LeftButton, {}, onDrop);
  EXPECT_EQ(shownAt, DropDownPoint(edit));
  EXPECT_EQ(GetTagObject(&menu), edit);  // a shared menu knows its edit
  // The text is the number cut from "12.5 %", not the value formatted with "0.00", which would be
  // 12,50.
  EXPECT_EQ(edit->text(), QStringLiteral("12,5"));
  ASSERT_EQ(picks.count(), 1);
  // The argument tells whether the pick changed the field, here from 0,00 to 12,5.
  EXPECT_TRUE(picks[0][0].toBool());
  EXPECT_EQ(changes.count(), 1);

  // A second click within 0.3 s of the menu closing opens nothing.
  QTest::mouseClick(drop, Qt::LeftButton, {}, onDrop);
  EXPECT_EQ(opened, 1);
  clock.AdvanceMs(300);

  // The same number again: a pick without a change.
  brwtest::OnNextPopup([](QMenu* m) { brwtest::ClickMenuItem(m, m->actions()[0]); });
  QTest::mouseClick(drop, Qt::LeftButton, {}, onDrop);
  EXPECT_EQ(opened, 2);
  ASSERT_EQ(picks.count(), 2);
  EXPECT_FALSE(picks[1][0].toBool());
  EXPECT_EQ(changes.count(), 1);
  clock.AdvanceMs(300);

  // Read-only: a beep and no menu.
  TBeepCounter beeps;
  edit->setReadOnly(true);
  QTest::mouseClick(drop, Qt::LeftButton, {}, onDrop);
  EXPECT_EQ(beeps.count, 1);
  EXPECT_EQ(opened, 2);
}

TEST(Spin2, Render) {
  TDefaultLocale french(QLocale::French);
  brwtest::THost host(200, 130);
  auto* plain = new TSpinEdit2(&host);
  plain->move(10, 10);
  plain->SetValue(42);
  auto* presets = new TFloatSpinEdit(&host);
  presets->setGeometry(90, 10, 90, presets->height());
  presets->SetShowDropButton(true);
  presets->SetValue(12.5);
  auto* bare = new TSpinEdit2(&host);
  bare->move(10, 40);
  bare->SetShowUpDown(false);
  bare->SetValue(-7);
  auto* disabled = new TSpinEdit2(&host);
  disabled->move(90, 40);
  disabled->SetValue(3);
  disabled->setEnabled(false);
  auto* tall = new TSpinEdit2(&host);
  tall->setGeometry(10, 70, 65, 40);
  auto* flat = new TSpinEdit2(&host);
  flat->move(90, 70);
  flat->SetCtl3D(false);
  host.Show();
  // The states set above have no checks here; the saved picture shows them.
  brwtest::SaveRender(&host, "Spin2");
}
