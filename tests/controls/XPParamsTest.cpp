/*
 * Checks how a system profile sets the global look flags, and how the drop-down position and the
 * frame of TThemedCustomControl depend on them. A TProfileGuard puts another profile in force for
 * its scope, and the newest one is expected again afterwards. Frame colours are checked by reading
 * single pixels from a grabbed picture.
 */
#include "controls/XPParams.h"

#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "controls/CnvDraw.h"
#include "platform/ui/SystemColors.h"

TEST(XPParams, ProfilesSetTheFlags) {
  // Linux runs the newest branch.
  EXPECT_TRUE(ThemesOn && VistaOrLater && XPOrLater && Win2000OrLater && ThemedSeparators);
  // Themes and version are independent: {true, 4, 0} is themed although 4.0 lies below all three
  // version thresholds.
  const struct {
    TSystemProfile profile;
    bool themes, vista, xp, win2000;
  } cases[] = {
      {NewestProfile, true, true, true, true},
      {XPProfile, true, false, true, true},
      {Win2000Profile, false, false, false, true},
      {{true, 4, 0}, true, false, false, false},
  };
  for (const auto& c : cases) {
    brwtest::TProfileGuard guard(c.profile);
    EXPECT_EQ(ThemesOn, c.themes);
    EXPECT_EQ(VistaOrLater, c.vista);
    EXPECT_EQ(XPOrLater, c.xp);
    EXPECT_EQ(Win2000OrLater, c.win2000);
    EXPECT_EQ(IsVistaOrLater(), c.vista);
    EXPECT_EQ(IsXPOrLater(), c.xp);
    EXPECT_EQ(IsWin2000OrLater(), c.win2000);
    EXPECT_EQ(ThemedSeparators, c.themes);
  }
  // Holds only if the last guard restored the profile, since that row had VistaOrLater false.
  EXPECT_TRUE(ThemesOn && VistaOrLater);
}

TEST(XPParams, DropDownPointIsTheBottomLeftCorner) {
  brwtest::THost host;
  QWidget control(&host);
  control.setGeometry(10, 20, 80, 21);
  host.Show();
  EXPECT_EQ(DropDownPoint(&control), control.mapToGlobal(QPoint(0, 20)));  // one pixel up
  // The control is 21 high: the themed look opens the menu at y 20, over its last row, the classic
  // one at 21, just below.
  brwtest::TProfileGuard classic(Win2000Profile);
  EXPECT_EQ(DropDownPoint(&control), control.mapToGlobal(QPoint(0, 21)));
}

TEST(ThemedCustomControl, FrameByStyleAndLook) {
  brwtest::THost host(200, 130);
  auto make = [&](int y) {
    auto* c = new TThemedCustomControl(&host);
    c->setGeometry(10, y, 60, 20);
    return c;
  };
  TThemedCustomControl* themed = make(10);
  TThemedCustomControl* thin = make(40);
  thin->SetCtl3D(false);
  TThemedCustomControl* none = make(70);
  none->SetBorderStyle(bsNone);
  TThemedCustomControl* disabled = make(100);
  disabled->setEnabled(false);
  host.Show();

  // The frame takes 2 pixels on each side of the 60 x 20 control, so 56 x 16 remain; the flat
  // frame takes 1, bsNone none.
  EXPECT_EQ(themed->ClientRect(), QRect(2, 2, 56, 16));
  EXPECT_EQ(thin->ClientRect(), QRect(1, 1, 58, 18));
  EXPECT_EQ(none->ClientRect(), QRect(0, 0, 60, 20));

  auto pixel = [](QWidget* w, int x, int y) { return FromQColor(w->grab().toImage().pixelColor(x, y)); };
  // Themed: a shadow ring, then a ring of the control's colour.
  EXPECT_EQ(pixel(themed, 0, 0), ColorToRGB(clBtnShadow));
  EXPECT_EQ(pixel(themed, 59, 19), ColorToRGB(clBtnShadow));
  EXPECT_EQ(pixel(themed, 1, 1), ColorToRGB(clWindow));
  EXPECT_EQ(pixel(thin, 0, 10), ColorToRGB(clWindowFrame));
  EXPECT_EQ(pixel(none, 0, 0), ColorToRGB(clWindow));
  EXPECT_EQ(pixel(disabled, 5, 5), ColorToRGB(clBtnFace));  // the parent's colour
  {
    brwtest::TProfileGuard classic(Win2000Profile);
    themed->repaint();
    // The classic frame is dark at the top left and light at the bottom right, where the themed
    // ring has the same colour at both corners.
    EXPECT_EQ(pixel(themed, 0, 0), ColorToRGB(clBtnShadow));   // sunken client edge
    EXPECT_EQ(pixel(themed, 1, 1), ColorToRGB(cl3DDkShadow));
    EXPECT_EQ(pixel(themed, 59, 19), ColorToRGB(clBtnHighlight));
    brwtest::SaveRender(&host, "ThemedCustomControl-classic");
  }
  themed->repaint();
  brwtest::SaveRender(&host, "ThemedCustomControl");
}
