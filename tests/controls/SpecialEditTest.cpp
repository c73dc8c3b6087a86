/*
 * Exercises TSpecialEdit, a field that shows either its stored text or the caption of an item
 * chosen in an attached QMenu, and the free functions that shorten texts and paths to a pixel
 * width. The first tests use setters and read back text, signals and geometry; the later ones send
 * mouse and key events to an edit in a shown host window. A menu runs inside the event that opens
 * it, so its OnNextPopup handler has to be registered before that event is sent. Reopening is
 * locked for 0.3 s, which one test steps over with a fake clock.
 */
#include "controls/SpecialEdit.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "ControlsTestSupport.h"
#include "platform/core/Clock.h"

namespace {

// A menu of the items A, separator, &B, C.
std::unique_ptr<QMenu> ListMenu() {
  auto menu = std::make_unique<QMenu>();
  menu->addAction(QStringLiteral("A"));
  // The separator makes the two ways of counting differ: C is action 3 of the menu but item 2 of
  // the edit.
  menu->addSeparator();
  menu->addAction(QStringLiteral("&B"));
  menu->addAction(QStringLiteral("C"));
  return menu;
}

}  // namespace

TEST(SpecialEdit, TextComesFromTheChosenItem) {
  TSpecialEdit edit;
  EXPECT_EQ(edit.width(), 80);
  EXPECT_EQ(edit.ItemIndex(), -1);
  EXPECT_EQ(edit.Color(), clWindow);
  QSignalSpy changes(&edit, &TSpecialEdit::OnChange);

  edit.SetText(QStringLiteral("/tmp/a.png"));
  edit.SetText(QStringLiteral("/tmp/a.png"));
  EXPECT_EQ(edit.Text(), QStringLiteral("/tmp/a.png"));
  EXPECT_EQ(changes.count(), 1);  // only a different text
  edit.SetItemIndex(2);           // no menu: stored, nothing shown or fired
  EXPECT_EQ(changes.count(), 1);

  // The index 2 stored earlier takes effect as soon as a menu is attached, and the caption hides
  // the stored text.
  const auto menu = ListMenu();
  edit.SetDropDownMenu(menu.get());
  EXPECT_EQ(edit.Text(), QStringLiteral("C"));
  edit.SetItemIndex(1);
  EXPECT_EQ(edit.Text(), QStringLiteral("B"));  // separators do not count; "&" removed
  EXPECT_EQ(changes.count(), 2);
  edit.SetItemIndex(3);
  EXPECT_EQ(edit.Text(), QString());  // past the end
  // With a menu attached SetText is dropped, not kept for later: once the menu is gone the old
  // path returns, not "ignored".
  edit.SetText(QStringLiteral("ignored"));
  EXPECT_EQ(edit.Text(), QString());
  edit.SetItemIndex(-5);
  EXPECT_EQ(edit.ItemIndex(), -1);

  const QList<QAction*> items = menu->actions();
  // Item 1 is &B, which sits at menu position 2 behind the separator; position 3 holds the last
  // item, so item 3 gives -1.
  const int menuIndex[] = {0, 2, 3, -1};
  for (int n = 0; n < 4; ++n) EXPECT_EQ(edit.MenuIndexOfItem(n), menuIndex[n]) << n;
  EXPECT_EQ(edit.MenuIndexOfItem(-1), -1);
  EXPECT_EQ(edit.ItemIndexOfMenuItem(items[3]), 2);
  EXPECT_EQ(edit.ItemIndexOfMenuItem(items[1]), 1);  // the separator: items before it
  // An action from outside the menu gives -1 rather than the number of items passed.
  QAction stranger;
  EXPECT_EQ(edit.ItemIndexOfMenuItem(&stranger), -1);
  edit.SetDropDownMenu(nullptr);
  EXPECT_EQ(edit.MenuIndexOfItem(0), -1);
  EXPECT_EQ(edit.Text(), QStringLiteral("/tmp/a.png"));  // the stored text again
}

TEST(SpecialEdit, ShortensTextsToTheWidth) {
  const QFontMetrics fm(QApplication::font());
  const QString plain = QStringLiteral("Une phrase bien trop longue pour ce champ");
  // Widths are measured with the same metrics the function gets, so the checks do not depend on
  // the size of the installed font.
  const int width = fm.horizontalAdvance(QStringLiteral("Une phrase"));
  const QString shortened = MinimizeTextToWidth(plain, fm, width);
  ASSERT_TRUE(shortened.endsWith(QStringLiteral("...")));
  const QString prefix = shortened.chopped(3);
  EXPECT_TRUE(plain.startsWith(prefix));
  EXPECT_LE(fm.horizontalAdvance(shortened), width);
  // One more character would not fit.
  EXPECT_GT(fm.horizontalAdvance(plain.left(prefix.size() + 1) + QStringLiteral("...")), width);
  EXPECT_EQ(MinimizeTextToWidth(QStringLiteral("court"), fm, 500), QStringLiteral("court"));
  // The dots are the least that comes back: at 1 pixel the result is wider than the width asked
  // for.
  EXPECT_EQ(MinimizeTextToWidth(QStringLiteral("WW"), fm, 1), QStringLiteral("..."));
  EXPECT_EQ(MinimizeTextToWidth(QStringLiteral("W"), fm, 1), QStringLiteral("..."));

  const QString path = QStringLiteral("/home/claire/Images/Vacances/2023/Bretagne/plage.png");
  // The limit is exactly the width of the expected result, so an equal width has to count as
  // fitting. Folders go from the left: home, claire, Images and Vacances are replaced by one "..."
  // while the root stays.
  const QString mid = MinimizePathToWidth(
      path, fm, fm.horizontalAdvance(QStringLiteral("/.../2023/Bretagne/plage.png")));
  EXPECT_EQ(mid, QStringLiteral("/.../2023/Bretagne/plage.png"));
  EXPECT_EQ(MinimizePathToWidth(path, fm, fm.horizontalAdvance(QStringLiteral("/.../plage.png"))),
            QStringLiteral("/.../plage.png"));
  // The root and the dots go last, leaving the bare file name.
  EXPECT_EQ(MinimizePathToWidth(path, fm, fm.horizontalAdvance(QStringLiteral("plage.png"))),
            QStringLiteral("plage.png"));
  // The drive counts as the root and the backslash is kept as separator; only Docs is dropped.
  EXPECT_EQ(MinimizePathToWidth(QStringLiteral("C:\\Docs\\Sub\\f.bmp"), fm,
                                fm.horizontalAdvance(QStringLiteral("C:\\...\\Sub\\f.bmp"))),
            QStringLiteral("C:\\...\\Sub\\f.bmp"));
  EXPECT_EQ(MinimizePathToWidth(path, fm, 10000), path);
  // The start decides: a slash, "~/" or a drive letter with a colon. In "a/b" the slash comes too
  // late.
  for (const char* p : {"/a", "~/a", "C:\\a", "D:"}) EXPECT_TRUE(LooksLikePath(QString::fromLatin1(p))) << p;
  for (const char* p : {"a/b", "Fond", ""}) EXPECT_FALSE(LooksLikePath(QString::fromLatin1(p))) << p;

  // What the field paints: shortened, then the display-text signal.
  TSpecialEdit edit;
  edit.resize(120, edit.height());
  edit.SetText(path);
  EXPECT_EQ(edit.DisplayText(), path);
  edit.SetMinimizeText(true);
  const QString shown = edit.DisplayText();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/...")) && shown.endsWith(QStringLiteral("plage.png")))
      << shown.toStdString();
  // The handler gets the display text by reference and changes it in place, after the shortening.
  QObject::connect(&edit, &TSpecialEdit::OnDisplayText, [](QString& text) { text += "!"; });
  EXPECT_TRUE(edit.DisplayText().endsWith(QStringLiteral("!")));
  EXPECT_EQ(edit.Text(), path);  // the text itself stays whole
}

TEST(SpecialEdit, HeightFollowsTheFont) {
  TSpecialEdit edit;
  const int expected = QFontMetrics(edit.font()).height() + 8;
  EXPECT_EQ(edit.CalcHeight(), expected);
  EXPECT_EQ(edit.height(), expected);
  // The computed height is a lower bound only: a font 16 pixels high gives 24, so 5 becomes 24
  // while 34 is kept.
  edit.resize(80, 5);
  EXPECT_EQ(edit.height(), expected);  // raised
  edit.resize(80, expected + 10);
  EXPECT_EQ(edit.height(), expected + 10);
  edit.SetCtl3D(false);
  EXPECT_EQ(edit.CalcHeight(), expected - 2);
}

TEST(SpecialEdit, DropDownPicksAnItem) {
  TScopedFakeClock clock;
  brwtest::THost host;
  auto* edit = new TSpecialEdit(&host);
  edit->setGeometry(10, 10, 120, edit->height());
  const auto menu = ListMenu();
  edit->SetDropDownMenu(menu.get());
  edit->SetItemIndex(0);
  edit->SetShowButton(true);
  host.Show();

  std::vector<std::string> events;
  QObject::connect(edit, &TSpecialEdit::OnSelectItem, [&](bool changed) {
    events.push_back(changed ? "select changed" : "select");
  });
  QObject::connect(edit, &TSpecialEdit::OnClick, [&] { events.push_back("click"); });
  QObject::connect(edit, &TSpecialEdit::OnBtnClick, [&] { events.push_back("button"); });

  QPoint shownAt;
  bool checkedA = false;
  brwtest::OnNextPopup([&](QMenu* m) {
    shownAt = m->pos();
    // The tick follows ItemIndex 0; action 2 is B, as the separator counts here.
    checkedA = m->actions()[0]->isChecked() && !m->actions()[2]->isChecked();
    brwtest::ClickMenuItem(m, m->actions()[3]);  // C
  });
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_EQ(shownAt, DropDownPoint(edit));
  EXPECT_TRUE(checkedA);
  EXPECT_EQ(edit->ItemIndex(), 2);
  EXPECT_EQ(edit->Text(), QStringLiteral("C"));
  // The pick is handled before the click returns.
  EXPECT_EQ(events, (std::vector<std::string>{"select changed", "click"}));

  // Within 0.3 s of the menu closing, no new drop-down; the click still fires.
  events.clear();
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_EQ(events, (std::vector<std::string>{"click"}));
  // Exactly 300 ms is enough: the next click already opens the menu.
  clock.AdvanceMs(300);

  // The drop button drops down too, then reports itself; the same item again
  // is a pick without a change.
  events.clear();
  brwtest::OnNextPopup([](QMenu* m) { brwtest::ClickMenuItem(m, m->actions()[3]); });
  TMyUpDown* arrow = edit->DropButton()->UpDown();
  // mapFrom turns a point of the drop button into one of the arrow inside it, which receives the
  // event.
  QTest::mouseClick(arrow, Qt::LeftButton, {}, arrow->mapFrom(edit->DropButton(), QPoint(7, 7)));
  EXPECT_EQ(events, (std::vector<std::string>{"select", "button"}));
  clock.AdvanceMs(300);

  // Escape closes the menu without a pick; the keys Right and Down click.
  events.clear();
  brwtest::OnNextPopup([](QMenu* m) { m->close(); });
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(events, (std::vector<std::string>{"click"}));
  EXPECT_EQ(edit->ItemIndex(), 2);
}

TEST(SpecialEdit, ReadOnlyClicksWithoutDroppingDown) {
  brwtest::THost host;
  auto* edit = new TSpecialEdit(&host);
  edit->move(10, 10);
  const auto menu = ListMenu();
  int opened = 0;
  QObject::connect(menu.get(), &QMenu::aboutToShow, [&] { ++opened; });
  edit->SetDropDownMenu(menu.get());
  edit->SetShowButton(true);
  edit->SetReadOnly(true);
  QSignalSpy clicks(edit, &TSpecialEdit::OnClick);
  host.Show();
  EXPECT_FALSE(edit->DropButton()->isEnabled());
  QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(10, 5));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(opened, 0);
  edit->SetReadOnly(false);
  EXPECT_TRUE(edit->DropButton()->isEnabled());
  // The button is enabled only while the edit is both enabled and writable.
  edit->setEnabled(false);
  EXPECT_FALSE(edit->DropButton()->isEnabled());
  edit->setEnabled(true);
  EXPECT_TRUE(edit->DropButton()->isEnabled());

  // The button takes the right 15 pixels of the client area, full height.
  const QRect client = edit->ClientRect();
  // QRect::right() is the last column inside, hence the + 1.
  EXPECT_EQ(edit->DropButton()->geometry(),
            QRect(client.right() + 1 - 15, client.top(), 15, client.height()));
  edit->SetBorderStyle(bsNone);
  EXPECT_EQ(edit->DropButton()->geometry(), QRect(edit->width() - 15, 0, 15, edit->height()));
  // At the width of 80 the text gets 80 - 16 - 4 = 60 pixels: 16 for the button and a one-pixel
  // gap, 2 as margin on each side.
  EXPECT_EQ(edit->TextRect(), QRect(2, 2, edit->width() - 16 - 4, edit->height() - 4));

  EXPECT_EQ(edit->ButtonStyle(), stDown);
  edit->SetButtonStyle(stRight);
  EXPECT_EQ(edit->DropButton()->Style(), stRight);
  // Hiding the button also forgets its style, so stRight is gone and stDown reads back.
  edit->SetShowButton(false);
  EXPECT_EQ(edit->DropButton(), nullptr);
  EXPECT_EQ(edit->ButtonStyle(), stDown);
}

TEST(SpecialEdit, Render) {
  brwtest::THost host(200, 130);
  const auto menu = ListMenu();
  auto add = [&](int y) {
    auto* e = new TSpecialEdit(&host);
    e->setGeometry(10, y, 180, e->height());
    return e;
  };
  TSpecialEdit* path = add(10);
  path->SetMinimizeText(true);
  path->SetText(QStringLiteral("/home/claire/Images/Vacances/2023/Bretagne/plage.png"));
  TSpecialEdit* list = add(40);
  list->SetDropDownMenu(menu.get());
  list->SetItemIndex(1);
  list->SetShowButton(true);
  TSpecialEdit* disabled = add(70);
  disabled->SetText(QStringLiteral("Désactivé <b>pas de HTML</b>"));
  disabled->SetShowButton(true);
  disabled->setEnabled(false);
  TSpecialEdit* flat = add(100);
  flat->SetCtl3D(false);
  flat->SetText(QStringLiteral("Sans relief"));
  host.Show();
  brwtest::SaveRender(&host, "SpecialEdit");
}
