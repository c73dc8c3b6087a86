// The selection dialogs' arithmetic without a window: the units of the
// manual placement, the contracted or dilated rectangle and its label.
#include <gtest/gtest.h>

#include <cmath>

#include "dialogs/selection/OptSel.h"
#include "dialogs/selection/SelParams.h"
#include "platform/core/Texts.h"

namespace {

struct TUnitCase {
  double Value;
  int Unit, Side;
  double Dpi;
  int Pixels;
};

TEST(SelectionDialogRules, SizeUnitsToPixels) {
  const TUnitCase cases[] = {
      {50, suPercent, 800, 72, 400},   // 50 % of an 800-wide image
      {50, suPercent, 600, 72, 300},
      {10.58, suCm, 0, 72, 300},       // 10.58 cm at 72 dpi
      {2.54, suCm, 0, 300, 300},
      {2, suInches, 0, 150, 300},
      {1, suInches, 0, 0, 72},         // no resolution: 72 dots per inch
      {1, suInches, 0, -5, 72},
      {123, suPixels, 0, 72, 123},
      {2.5, suPixels, 0, 72, 2},       // halves to even
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeValueToPixels(c.Value, c.Unit, c.Side, c.Dpi), c.Pixels) << c.Value << " unit " << c.Unit;
}

TEST(SelectionDialogRules, PixelsToUnitsAndBack) {
  EXPECT_NEAR(PixelsToSizeValue(300, suCm, 0, 72), 10.583, 0.001);
  EXPECT_NEAR(PixelsToSizeValue(300, suInches, 0, 0), 300.0 / 72, 1e-9);  // none: 72 dpi
  EXPECT_DOUBLE_EQ(PixelsToSizeValue(400, suPercent, 800, 72), 50.0);
  EXPECT_DOUBLE_EQ(PixelsToSizeValue(10, suPercent, 0, 72), 0.0);  // no image: no division
  // Round trip through the two decimals a field shows.
  for (int p : {1, 17, 300, 999, 4000}) {
    const double shown = std::round(PixelsToSizeValue(p, suCm, 0, 96) * 100) / 100;
    EXPECT_NEAR(SizeValueToPixels(shown, suCm, 0, 96), p, 1) << p;
  }
}

TEST(SelectionDialogRules, ContractAndDilate) {
  EXPECT_EQ(ContractDilateRect(TRect{0, 0, 100, 50}, 10, true), (TRect{10, 10, 90, 40}));
  EXPECT_EQ(ContractDilateRect(TRect{0, 0, 100, 50}, 10, false), (TRect{-10, -10, 110, 60}));
  EXPECT_TRUE(ContractDilateRect(TRect{0, 0, 100, 50}, 25, true).IsEmpty());
  EXPECT_EQ(SelectionChangeInfo(GetTrFmtInfoSel2, TRect{10, 10, 90, 40}), "10:10 => 89:39 (L=80  H=30)");
  EXPECT_EQ(SelectionChangeInfo(GetTrFmtInfoSel2, TRect{}), "?");
}

}  // namespace
