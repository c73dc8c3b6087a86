#include "controls/ColorPicker.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <set>

#include "ControlsTestSupport.h"
#include "platform/core/Clock.h"

namespace {

// Puts the program-wide popup state back: the default colour and the
// re-open guard (a fresh guard has never been noted).
class TPopupStateGuard {
 public:
  TPopupStateGuard() { ColorPopupGuard() = TReopenGuard(); }
  ~TPopupStateGuard() {
    ColorPopupDefaultColor = clNone;
    ColorPopupGuard() = TReopenGuard();
  }
  TPopupStateGuard(const TPopupStateGuard&) = delete;
  TPopupStateGuard& operator=(const TPopupStateGuard&) = delete;
};

// A shown host with one picker; the popup is driven through its widget.
struct TPickerFixture {
  TPopupStateGuard state;
  TScopedFakeClock clock;
  brwtest::THost host{200, 60};
  TColorPicker* picker = new TColorPicker(&host);
  TPickerFixture() {
    picker->move(10, 10);
    host.Show();
  }
  TColorPopup* Popup() { return picker->Popup(); }
  void Open() {
    picker->DropDown(true);
    ASSERT_TRUE(picker->DroppedDown());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Popup()));
  }
  QPoint Centre(int entry) {
    if (entry == TColorPopup::DefaultEntry) return Popup()->DefaultRect().center();
    if (entry == TColorPopup::CustomEntry) return Popup()->CustomRect().center();
    return Popup()->CellRect(entry).center();
  }
};

QPoint CellCentre(const TCombArray& cell) { return {cell.X, cell.Y}; }

}  // namespace

TEST(ColorPopup, LayoutWithoutSpecialEntries) {
  TColorPicker picker;
  TColorPopup* popup = picker.Popup();
  EXPECT_EQ(popup->Edge(), 2);
  EXPECT_EQ(popup->Spacing(), 4);
  EXPECT_EQ(popup->CombRadius(), 66);
  EXPECT_EQ(popup->HexSize(), 12);
  // 8 x 19 + 2 edges + 2 spacings wide, 5 x 19 + 4 edges high.
  EXPECT_EQ(popup->FullSize(), QSize(164, 103));
  EXPECT_EQ(popup->ShortHeight(), 103);
  EXPECT_EQ(popup->CellRect(0), QRect(6, 4, 19, 19));
  EXPECT_EQ(popup->CellRect(9), QRect(25, 23, 19, 19));
  EXPECT_EQ(popup->CellRect(39), QRect(139, 80, 19, 19));
  EXPECT_TRUE(popup->CellRect(40).isNull());
  EXPECT_EQ(popup->EntryAt(QPoint(6, 4)), 0);
  EXPECT_EQ(popup->EntryAt(QPoint(5, 4)), TColorPopup::NoEntry);
  EXPECT_EQ(popup->EntryAt(QPoint(157, 98)), 39);
  picker.SetPopupSpacing(-3);
  EXPECT_EQ(popup->Spacing(), 0);
  EXPECT_EQ(popup->FullSize().width(), 156);
}

TEST(ColorPopup, LayoutWithEverything) {
  TColorPicker picker;
  picker.SetDefaultText(QStringLiteral("Défaut"));
  picker.SetCustomText(QStringLiteral("&Autre couleur"));
  picker.SetShowSystemColors(true);
  TColorPopup* popup = picker.Popup();
  const QFontMetrics fm(popup->font());
  const int textHeight = std::max(fm.height(), 14) + 10;  // 4 edges + 2 added
  const int e = 2;

  EXPECT_EQ(popup->DefaultRect(), QRect(6, 2 * e, 152, textHeight));
  // The grid under the default entry and its two edges.
  const int gridTop = 2 * e + textHeight + 2 * e;
  EXPECT_EQ(popup->CellRect(0).top(), gridTop);
  // System colours 3 edges under the grid, 8 to a row.
  const int systemTop = gridTop + 5 * 19 + 3 * e;
  EXPECT_EQ(popup->CellRect(40), QRect(6, systemTop, 19, 19));
  EXPECT_EQ(popup->CellRect(64), QRect(6, systemTop + 3 * 19, 19, 19));
  const int customTop = 5 * 19 + 4 * e + textHeight + 2 * e + 4 * 19 + 2 * e;
  EXPECT_EQ(popup->CustomRect(), QRect(6, customTop, 152, textHeight));
  EXPECT_EQ(popup->CustomSwatchRect(),
            QRect(158 - 19, customTop + (textHeight - 19) / 2, 19, 19));
  EXPECT_EQ(popup->ShortHeight(), customTop + textHeight + 2 * e);
  // The combs below: the colour comb square, the grey strip overlapping it
  // by 4 pixels, the brightness bar right of the comb.
  const int combTop = popup->ShortHeight();
  EXPECT_EQ(popup->CombRect(), QRect(6, combTop, 132, 132));
  EXPECT_EQ(popup->GreyRect(), QRect(2, combTop + 128, 160, 24));
  EXPECT_EQ(popup->BrightnessRect(), QRect(142, combTop + 12, 20, 108));
  EXPECT_EQ(popup->FullSize(), QSize(164, combTop + 128 + 24 + 2 * e));

  EXPECT_EQ(popup->EntryAt(popup->DefaultRect().center()), TColorPopup::DefaultEntry);
  EXPECT_EQ(popup->EntryAt(popup->CustomRect().center()), TColorPopup::CustomEntry);
  EXPECT_EQ(popup->EntryAt(popup->CellRect(64).center()), 64);
  EXPECT_EQ(popup->EntryAt(popup->CellRect(64).center() + QPoint(19, 0)),
            TColorPopup::NoEntry);

  // A long caption widens the window; the entries follow.
  picker.SetCustomText(QStringLiteral("Une autre couleur, bien plus longue que la grille"));
  const int wide = fm.horizontalAdvance(picker.CustomText()) + 2 * e + 19 + 12;
  EXPECT_EQ(popup->FullSize().width(), wide);
  EXPECT_EQ(popup->DefaultRect().width(), wide - 12);
}

TEST(ColorPopup, Combs) {
  TColorPicker picker;
  picker.SetCustomText(QStringLiteral("Autre"));
  TColorPopup* popup = picker.Popup();
  const auto& comb = popup->ColorComb();
  ASSERT_EQ(comb.size(), 127u);
  ASSERT_EQ(popup->GreyComb().size(), 17u);

  // Cells sit apart, inside the comb area.
  std::set<std::pair<int, int>> places;
  const QRect area = popup->CombRect().adjusted(-3, -3, 3, 3);
  for (const auto& c : comb) {
    places.insert({c.X, c.Y});
    EXPECT_TRUE(area.contains(CellCentre(c))) << c.X << "," << c.Y;
  }
  EXPECT_EQ(places.size(), 127u);

  // The centre is white; the six corners, 54 pixels away (six rows of 9),
  // are magenta straight below, then red, yellow, green, cyan and blue
  // against the clock.
  const QPoint centre = popup->CombRect().center() + QPoint(1, 1);
  EXPECT_EQ(CellCentre(comb[0]), centre);
  EXPECT_EQ(comb[0].Color, clWhite);
  auto colourAt = [&](double angle) {
    const double a = angle * M_PI / 180;
    const QPoint p(centre.x() + static_cast<int>(std::lround(54 * std::cos(a))),
                   centre.y() + static_cast<int>(std::lround(54 * std::sin(a))));
    for (const auto& c : comb)
      if (std::abs(c.X - p.x()) <= 1 && std::abs(c.Y - p.y()) <= 1) return c.Color;
    return clNone;
  };
  EXPECT_EQ(colourAt(90), RGB(255, 0, 255));
  EXPECT_EQ(colourAt(30), RGB(255, 0, 0));
  EXPECT_EQ(colourAt(-30), RGB(255, 255, 0));
  EXPECT_EQ(colourAt(-90), RGB(0, 255, 0));
  EXPECT_EQ(colourAt(-150), RGB(0, 255, 255));
  EXPECT_EQ(colourAt(150), RGB(0, 0, 255));

  // The grey comb runs from white through 225, 210, ... 15 to black.
  const auto& grey = popup->GreyComb();
  EXPECT_EQ(grey.front().Color, clWhite);
  EXPECT_EQ(grey.back().Color, clBlack);
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(grey[k].Color, RGB(240 - 15 * k, 240 - 15 * k, 240 - 15 * k));

  // The brightness dims the centre only, and the comb is built again.
  popup->SetBrightness(0.5);
  EXPECT_EQ(popup->ColorComb()[0].Color, RGB(128, 128, 128));
  EXPECT_EQ(colourAt(30), RGB(255, 0, 0));
  popup->SetBrightness(-2);
  EXPECT_EQ(popup->Brightness(), 0.0);
  EXPECT_EQ(popup->ColorComb()[0].Color, clBlack);
}

TEST(ColorPopup, EntryOfColour) {
  TColorPicker picker;
  TColorPopup* popup = picker.Popup();
  picker.SetCustomText(QStringLiteral("Autre"));
  const TColor combColour = popup->ColorComb()[8].Color;
  ASSERT_EQ(TColorPopup::FixedColor(15), RGB(128, 128, 128));  // Gray-50%
  const struct {
    const char* name;
    TColor color;
    bool system;
    int selected;
    int comb;
  } cases[] = {
      {"Gray-50%", RGB(128, 128, 128), false, 15, 0},
      {"an arbitrary colour", 0x123456, false, TColorPopup::NoEntry, 0},
      {"none", clNone, false, TColorPopup::NoEntry, 0},
      {"default", clDefault, false, TColorPopup::DefaultEntry, 0},
      {"white is a fixed cell before a grey", clWhite, false, 39, 0},
      {"a system colour, shown", clBtnFace, true, 55, 0},
      {"a system colour by its value first", clBtnHighlight, true, 60, 0},
      {"its RGB when hidden: no match", clBtnFace, false, TColorPopup::NoEntry, 0},
      {"a system colour's RGB", RGB(0xA0, 0xA0, 0xA0), true, 56, 0},
      {"a grey of the comb", RGB(225, 225, 225), false, TColorPopup::CustomEntry, -2},
      {"a colour of the comb", combColour, false, TColorPopup::CustomEntry, 9},
  };
  for (const auto& c : cases) {
    picker.SetShowSystemColors(c.system);
    popup->SelectEntryOfColor(c.color);
    EXPECT_EQ(popup->Selected(), c.selected) << c.name;
    EXPECT_EQ(popup->CombSelection(), c.comb) << c.name;
  }
  // Without a custom entry the combs stand for nothing.
  picker.SetCustomText(QString());
  popup->SelectEntryOfColor(RGB(225, 225, 225));
  EXPECT_EQ(popup->Selected(), TColorPopup::NoEntry);
  // Emptying the custom text drops a custom selection.
  picker.SetCustomText(QStringLiteral("Autre"));
  popup->SelectEntryOfColor(combColour);
  picker.SetCustomText(QString());
  EXPECT_EQ(popup->Selected(), TColorPopup::NoEntry);
  EXPECT_EQ(popup->CombSelection(), 0);
}

TEST(ColorPopup, KeyboardNavigation) {
  constexpr int D = TColorPopup::DefaultEntry, C = TColorPopup::CustomEntry;
  const struct {
    bool hasDefault, hasCustom, system;
    int from;
    Qt::Key key;
    int to;
  } cases[] = {
      // Within the grid, rows wrap.
      {false, false, false, 5, Qt::Key_Left, 4},
      {false, false, false, 8, Qt::Key_Left, 7},
      {false, false, false, 7, Qt::Key_Right, 8},
      {false, false, false, 12, Qt::Key_Up, 4},
      {false, false, false, 12, Qt::Key_Down, 20},
      // Back from the first cell or row.
      {false, false, false, 0, Qt::Key_Left, 39},
      {false, false, true, 0, Qt::Key_Left, 64},
      {true, true, false, 0, Qt::Key_Left, D},
      {false, true, false, 3, Qt::Key_Up, C},
      {true, false, false, 3, Qt::Key_Up, D},
      // On past the last cell or row.
      {true, true, false, 39, Qt::Key_Right, C},
      {true, false, false, 39, Qt::Key_Right, D},
      {false, false, false, 39, Qt::Key_Right, 0},
      {true, true, false, 33, Qt::Key_Down, C},
      {true, true, true, 33, Qt::Key_Down, 41},
      {false, false, true, 57, Qt::Key_Down, 0},
      {true, false, true, 64, Qt::Key_Right, D},
      // From the special entries.
      {true, true, false, D, Qt::Key_Left, C},
      {true, false, false, D, Qt::Key_Up, 39},
      {true, true, false, D, Qt::Key_Right, 0},
      {true, true, false, D, Qt::Key_Down, 0},
      {true, true, true, C, Qt::Key_Left, 64},
      {true, true, false, C, Qt::Key_Up, 39},
      {true, true, false, C, Qt::Key_Right, D},
      {false, true, false, C, Qt::Key_Down, 0},
      // Nothing hot or selected: the first cell.
      {true, true, false, TColorPopup::NoEntry, Qt::Key_Left, 0},
  };
  TColorPicker picker;
  for (const auto& c : cases) {
    picker.SetDefaultText(c.hasDefault ? QStringLiteral("Défaut") : QString());
    picker.SetCustomText(c.hasCustom ? QStringLiteral("Autre") : QString());
    picker.SetShowSystemColors(c.system);
    EXPECT_EQ(picker.Popup()->NextEntry(c.from, c.key), c.to)
        << c.from << " key " << c.key << " default " << c.hasDefault << " custom "
        << c.hasCustom << " system " << c.system;
  }
}

TEST(ColorPopup, Placement) {
  const QRect screen(0, 0, 800, 600);
  const QSize size(164, 200);
  const struct {
    const char* name;
    QRect owner;
    bool themes;
    QPoint at;
  } cases[] = {
      {"below, one pixel higher with themes", QRect(100, 50, 80, 21), true, QPoint(100, 70)},
      {"below", QRect(100, 50, 80, 21), false, QPoint(100, 71)},
      {"down to the screen's bottom", QRect(100, 379, 80, 21), false, QPoint(100, 400)},
      {"moved up it would cover the owner: above it", QRect(100, 380, 80, 21), false,
       QPoint(100, 180)},
      {"above, with themes too", QRect(100, 500, 80, 21), true, QPoint(100, 300)},
      {"kept inside the width", QRect(700, 50, 80, 21), false, QPoint(636, 71)},
      {"kept inside on the left", QRect(-30, 50, 80, 21), false, QPoint(0, 71)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlaceColorPopup(c.owner, size, screen, c.themes), c.at) << c.name;
}

TEST(ColorPicker, ClickOnCellChoosesAndCloses) {
  TPickerFixture f;
  QSignalSpy changes(f.picker, &TColorPicker::OnChange);
  QSignalSpy drops(f.picker, &TColorPicker::OnDropChanged);
  f.picker->SetSelectionColor(RGB(128, 128, 128));
  ASSERT_EQ(changes.count(), 1);
  f.Open();
  EXPECT_EQ(f.Popup()->Selected(), 15);
  // Opened under the picker (one pixel higher with themes).
  EXPECT_EQ(f.Popup()->pos(), f.picker->mapToGlobal(QPoint(0, f.picker->height() - 1)));
  QTest::mouseMove(f.Popup(), f.Centre(16));
  EXPECT_EQ(f.Popup()->Hot(), 16);
  QTest::mouseClick(f.Popup(), Qt::LeftButton, {}, f.Centre(16));
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_FALSE(f.Popup()->isVisible());
  EXPECT_EQ(f.picker->SelectionColor(), clRed);
  EXPECT_EQ(changes.count(), 2);
  EXPECT_EQ(drops.count(), 2);  // opened, closed

  // An arbitrary colour selects nothing; a press outside closes without a
  // choice.
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  f.picker->SetSelectionColor(0x123456);
  f.Open();
  EXPECT_EQ(f.Popup()->Selected(), TColorPopup::NoEntry);
  QTest::mousePress(f.Popup(), Qt::LeftButton, {}, QPoint(-20, -20));
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(f.picker->SelectionColor(), 0x123456);
  EXPECT_EQ(changes.count(), 3);
}

TEST(ColorPicker, PressOpensOnlyOutsideTheGuard) {
  TPickerFixture f;
  QTest::mousePress(f.picker, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(f.picker->DroppedDown());
  f.picker->DropDown(false);
  // The press that closes a popup on its own picker must not open it again.
  QTest::mousePress(f.picker, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(f.picker->DroppedDown());
  f.clock.AdvanceMs(TReopenGuard::DelayMs - 1);
  QTest::mousePress(f.picker, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(f.picker->DroppedDown());
  f.clock.AdvanceMs(1);
  QTest::mousePress(f.picker, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_TRUE(f.picker->DroppedDown());
  f.picker->DropDown(false);

  // Without ClickDropDown, or disabled, a press opens nothing.
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  QSignalSpy clicks(f.picker, &TColorPicker::OnClick);
  f.picker->SetClickDropDown(false);
  QTest::mouseClick(f.picker, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(clicks.count(), 1);
  f.picker->SetClickDropDown(true);
  f.picker->setEnabled(false);
  QTest::mousePress(f.picker, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(f.picker->DroppedDown());
}

TEST(ColorPicker, PressDragAndReleaseOnACell) {
  TPickerFixture f;
  QFont big = f.host.font();
  big.setPointSize(16);
  f.host.setFont(big);
  f.picker->SetDefaultText(QStringLiteral("Défaut"));
  QTest::mousePress(f.picker, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(f.picker->DroppedDown());
  // The popup takes the font of the control it opens under.
  EXPECT_EQ(f.Popup()->font().pointSize(), 16);
  EXPECT_EQ(f.Popup()->DefaultRect().height(),
            QFontMetrics(f.Popup()->font()).height() + 10);
  // The release of the opening press over a cell chooses it.
  QTest::mouseRelease(f.Popup(), Qt::LeftButton, {}, f.Centre(26));
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(f.picker->SelectionColor(), clYellow);
}

TEST(ColorPicker, CaptionAccelerator) {
  TPickerFixture f;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f.host));
  QSignalSpy clicks(f.picker, &TColorPicker::OnClick);
  f.picker->SetCaption(QStringLiteral("&Couleur"));
  QTest::keyClick(&f.host, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(clicks.count(), 1);
  f.picker->setEnabled(false);
  QTest::keyClick(&f.host, Qt::Key_C, Qt::AltModifier);
  EXPECT_EQ(clicks.count(), 1);
}

TEST(ColorPicker, DropChangingMayRefuse) {
  TPickerFixture f;
  bool allow = false;
  QObject::connect(f.picker, &TColorPicker::OnDropChanging, f.picker,
                   [&](bool& allowed) { allowed = allow; }, Qt::DirectConnection);
  f.picker->DropDown(true);
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_FALSE(f.Popup()->isVisible());
  allow = true;
  f.Open();
  allow = false;
  // Neither a programmed close nor Qt's close of the popup goes through.
  f.picker->DropDown(false);
  EXPECT_TRUE(f.picker->DroppedDown());
  f.Popup()->close();
  EXPECT_TRUE(f.picker->DroppedDown());
  EXPECT_TRUE(f.Popup()->isVisible());
  allow = true;
  f.Popup()->close();
  EXPECT_FALSE(f.picker->DroppedDown());
}

TEST(ColorPicker, CustomEntryUnfoldsTheCombs) {
  TPickerFixture f;
  f.picker->SetCustomText(QStringLiteral("Autre couleur"));
  QSignalSpy changes(f.picker, &TColorPicker::OnChange);
  f.Open();
  TColorPopup* popup = f.Popup();
  EXPECT_EQ(popup->height(), popup->ShortHeight());
  QTest::mouseClick(popup, Qt::LeftButton, {}, f.Centre(TColorPopup::CustomEntry));
  EXPECT_TRUE(f.picker->DroppedDown());
  EXPECT_EQ(popup->Selected(), TColorPopup::CustomEntry);
  EXPECT_TRUE(popup->CombsShown());
  EXPECT_EQ(popup->height(), popup->FullSize().height());

  // Dragging the brightness bar dims the comb and keeps the popup open.
  const QRect bar = popup->BrightnessRect();
  QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(bar.left() + 5, bar.top()));
  EXPECT_EQ(popup->DragMode(), 3);
  QTest::mouseMove(popup, QPoint(bar.left() + 5, bar.top() + bar.height() / 4));
  EXPECT_EQ(popup->Brightness(), 0.75);
  // Past the bar's end the brightness stays clamped.
  QTest::mouseMove(popup, QPoint(bar.left() + 5, bar.bottom() + 40));
  QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(bar.left() + 5, bar.bottom() + 40));
  EXPECT_EQ(popup->Brightness(), 0.0);
  EXPECT_TRUE(f.picker->DroppedDown());
  EXPECT_EQ(changes.count(), 0);
  popup->SetBrightness(0.75);

  // A drag over the comb picks the cell under the pointer; the release
  // ends the drag with that colour.
  const auto comb = popup->ColorComb();
  QTest::mousePress(popup, Qt::LeftButton, {}, CellCentre(comb[0]));
  EXPECT_EQ(popup->DragMode(), 1);
  EXPECT_EQ(popup->CombSelection(), 1);
  QTest::mouseMove(popup, CellCentre(comb[20]));
  EXPECT_EQ(popup->CombSelection(), 21);
  QTest::mouseRelease(popup, Qt::LeftButton, {}, CellCentre(comb[20]));
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(f.picker->SelectionColor(), comb[20].Color);
  EXPECT_EQ(changes.count(), 1);

  // Opening again on that colour unfolds the combs with the cell chosen;
  // a click on a grey picks the grey.
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  f.Open();
  EXPECT_EQ(popup->Selected(), TColorPopup::CustomEntry);
  EXPECT_EQ(popup->CombSelection(), 21);
  EXPECT_EQ(popup->height(), popup->FullSize().height());
  const QPoint grey = CellCentre(popup->GreyComb()[3]);
  QTest::mouseClick(popup, Qt::LeftButton, {}, grey);
  EXPECT_EQ(f.picker->SelectionColor(), RGB(195, 195, 195));

  // A press beside the combs clears the comb choice, and Enter on the
  // custom entry then gives nothing.
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  f.Open();
  QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(popup->CombRect().left() + 2,
                                                      popup->CombRect().top() + 2));
  EXPECT_EQ(popup->CombSelection(), 0);
  EXPECT_TRUE(f.picker->DroppedDown());
  popup->SetHot(TColorPopup::CustomEntry);
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(f.picker->SelectionColor(), RGB(195, 195, 195));
}

TEST(ColorPicker, KeysInThePopup) {
  TPickerFixture f;
  f.picker->SetDefaultText(QStringLiteral("&Automatique"));
  f.picker->SetCustomText(QStringLiteral("Aut&re couleur"));
  QSignalSpy defaults(f.picker, &TColorPicker::OnDefaultSelect);
  f.picker->SetSelectionColor(TColorPopup::FixedColor(15));
  f.Open();
  TColorPopup* popup = f.Popup();
  // Arrows start from the selected cell, then from the hot one.
  QTest::keyClick(popup, Qt::Key_Right);
  EXPECT_EQ(popup->Hot(), 16);
  QTest::keyClick(popup, Qt::Key_Down);
  EXPECT_EQ(popup->Hot(), 24);
  QTest::keyClick(popup, Qt::Key_Space);
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(f.picker->SelectionColor(), TColorPopup::FixedColor(24));

  // Esc closes without a choice.
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  f.Open();
  QTest::keyClick(popup, Qt::Key_Left);
  QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(f.picker->SelectionColor(), TColorPopup::FixedColor(24));

  // Alt with the custom accelerator unfolds the combs; with the default's
  // it chooses the default entry. Enter with nothing hot does the same.
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  f.Open();
  QTest::keyClick(popup, Qt::Key_R, Qt::AltModifier);
  EXPECT_TRUE(f.picker->DroppedDown());
  EXPECT_TRUE(popup->CombsShown());
  ColorPopupDefaultColor = clRed;
  QTest::keyClick(popup, Qt::Key_A, Qt::AltModifier);
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(f.picker->SelectionColor(), clRed);
  EXPECT_EQ(defaults.count(), 1);
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  f.Open();
  ColorPopupDefaultColor = clNone;  // the default entry then keeps the colour
  QTest::keyClick(popup, Qt::Key_Return);
  EXPECT_FALSE(f.picker->DroppedDown());
  EXPECT_EQ(f.picker->SelectionColor(), clRed);
  EXPECT_EQ(defaults.count(), 2);
}

TEST(ColorPicker, SystemColoursAndTheOpenPopup) {
  TPickerFixture f;
  f.picker->SetShowSystemColors(true);
  f.Open();
  TColorPopup* popup = f.Popup();
  QTest::mouseClick(popup, Qt::LeftButton, {}, f.Centre(40 + 13));
  // A system cell gives the system colour itself, not its RGB.
  EXPECT_EQ(f.picker->SelectionColor(), clHighlight);
  f.clock.AdvanceMs(TReopenGuard::DelayMs);
  f.Open();
  EXPECT_EQ(popup->Selected(), 53);
  // A colour set while open moves the selection.
  f.picker->SetSelectionColor(clWhite);
  EXPECT_EQ(popup->Selected(), 39);
  // Hiding the system colours while open re-lays the popup out.
  const int tall = popup->height();
  f.picker->SetShowSystemColors(false);
  EXPECT_EQ(popup->height(), tall - 4 * 19 - 4);
}

TEST(ColorPicker, Hints) {
  TPickerFixture f;
  f.picker->SetDefaultText(QStringLiteral("Défaut"));
  f.picker->SetCustomText(QStringLiteral("Autre"));
  f.picker->SetShowSystemColors(true);
  TColorPopup* popup = f.Popup();
  EXPECT_EQ(popup->HintText(f.Centre(1)), QStringLiteral("#993300"));
  EXPECT_EQ(popup->HintText(f.Centre(40)), QStringLiteral("system color: scroll bar"));
  EXPECT_EQ(popup->HintText(f.Centre(64)), QStringLiteral("system color: info background"));
  EXPECT_EQ(popup->HintText(f.Centre(TColorPopup::DefaultEntry)), QString());
  ColorPopupDefaultColor = RGB(1, 2, 3);
  EXPECT_EQ(popup->HintText(f.Centre(TColorPopup::DefaultEntry)), QStringLiteral("#010203"));
  EXPECT_EQ(popup->HintText(QPoint(1, 1)), QString());

  // The special entries and the comb area go through OnHint.
  QList<int> cells;
  QObject::connect(
      f.picker, &TColorPicker::OnHint, f.picker,
      [&](int cell, QString& hint) {
        cells << cell;
        if (cell == TColorPopup::DefaultEntry) hint = QStringLiteral("Couleur du premier plan");
      },
      Qt::DirectConnection);
  EXPECT_EQ(popup->HintText(f.Centre(TColorPopup::DefaultEntry)),
            QStringLiteral("Couleur du premier plan"));
  f.Open();
  QTest::mouseClick(popup, Qt::LeftButton, {}, f.Centre(TColorPopup::CustomEntry));
  ASSERT_TRUE(popup->CombsShown());
  const QRect bar = popup->BrightnessRect();
  EXPECT_EQ(popup->HintText(QPoint(bar.left() + 3, bar.top() + 4)), QStringLiteral("100%"));
  EXPECT_EQ(popup->HintText(CellCentre(popup->GreyComb().back())), QStringLiteral("#000000"));
  EXPECT_EQ(cells, (QList<int>{TColorPopup::DefaultEntry, TColorPopup::CustomEntry,
                               TColorPopup::CustomEntry}));
}

TEST(ColorPicker, Render) {
  TPopupStateGuard state;
  brwtest::THost host(250, 40);
  const TIndicatorBorder borders[] = {ibNone, ibFlat, ibSunken, ibRaised};
  for (int i = 0; i < 4; ++i) {
    auto* p = new TColorPicker(&host);
    p->setGeometry(5 + 48 * i, 8, 40, 22);
    p->SetIndicatorBorder(borders[i]);
    p->SetMargin(3);
    p->SetTransparent(i % 2 == 0);
    p->SetSelectionColor(TColorPopup::FixedColor(9 + i * 4));
  }
  auto* disabled = new TColorPicker(&host);
  disabled->setGeometry(200, 8, 40, 22);
  disabled->SetMargin(3);
  disabled->setEnabled(false);
  host.Show();
  brwtest::SaveRender(&host, "ColorPicker");
}

TEST(ColorPicker, RenderPopup) {
  TPickerFixture f;
  f.picker->SetDefaultText(QStringLiteral("&Automatique"));
  f.picker->SetCustomText(QStringLiteral("Autre couleur"));
  f.picker->SetShowSystemColors(true);
  f.picker->SetSelectionColor(TColorPopup::FixedColor(12));
  f.Open();
  f.Popup()->SetHot(21);
  brwtest::SaveRender(f.Popup(), "ColorPopup");
  ColorPopupDefaultColor = clRed;
  f.picker->SetSelectionColor(RGB(195, 195, 195));  // a grey of the comb
  f.Popup()->SetBrightness(0.8);
  f.picker->SetSelectionColor(f.Popup()->ColorComb()[30].Color);
  ASSERT_TRUE(f.Popup()->CombsShown());
  brwtest::SaveRender(f.Popup(), "ColorPopupCombs");
  {
    brwtest::TProfileGuard classic(Win2000Profile);
    f.Popup()->SetHot(3);
    brwtest::SaveRender(f.Popup(), "ColorPopupClassic");
  }
}
