#include "pixel/ColorUtils.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// clHighlight resolves through the fixed default table to #3399FF.
constexpr TColor kHighlightRGB = RGB(0x33, 0x99, 0xFF);

TEST(ColorUtilsTest, ColorToBGRSwapsRedAndBlueOfTheResolvedColour) {
  EXPECT_EQ(ColorToBGR(RGB(1, 2, 3)), 0x010203);
  EXPECT_EQ(ColorToBGR(clHighlight), 0x3399FF);
}

TEST(ColorUtilsTest, ColorsWithinTolerance) {
  struct Case {
    TColor a, b;
    int tolerance;
    bool expected;
  } cases[] = {
      {RGB(10, 20, 30), RGB(10, 20, 30), 0, true},
      {RGB(10, 20, 30), RGB(10, 20, 30), -1, false},  // negative: never
      {RGB(10, 20, 30), RGB(15, 20, 30), 4, false},
      {RGB(10, 20, 30), RGB(15, 20, 30), 5, true},
      {RGB(10, 20, 30), RGB(10, 15, 30), 4, false},
      {RGB(10, 20, 30), RGB(10, 20, 25), 4, false},
      {RGB(10, 20, 30), RGB(5, 25, 35), 5, true},
      {clHighlight, kHighlightRGB, 0, true},           // system colour resolved
  };
  for (const auto& c : cases)
    EXPECT_EQ(ColorsWithinTolerance(c.a, c.b, c.tolerance), c.expected)
        << std::hex << c.a << " " << c.b << " tol " << std::dec << c.tolerance;
}

TEST(ColorUtilsTest, BlendColor) {
  struct Case {
    TColor a, b;
    int percent;
    TColor expected;
  } cases[] = {
      {clHighlight, clBlack, 0, clHighlight},      // unresolved
      {clHighlight, clBlack, 101, clHighlight},
      {clHighlight, clBlack, -3, clHighlight},
      {clRed, clHighlight, 100, kHighlightRGB},    // resolved
      {clBlack, clWhite, 50, RGB(127, 127, 127)},
      {clWhite, clBlack, 50, RGB(128, 128, 128)},  // truncation toward zero
      {RGB(10, 200, 0), RGB(20, 100, 255), 33, RGB(13, 167, 84)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BlendColor(c.a, c.b, c.percent), c.expected) << c.percent << "%";
}

TEST(ColorUtilsTest, ColorLuminance) {
  EXPECT_EQ(ColorLuminance(clWhite), 254);
  EXPECT_EQ(ColorLuminance(clBlack), 0);
  EXPECT_EQ(ColorLuminance(clRed), 76);
  EXPECT_EQ(ColorLuminance(clLime), 149);
  EXPECT_EQ(ColorLuminance(clBlue), 27);
  EXPECT_EQ(ColorLuminance(clHighlight), ColorLuminance(kHighlightRGB));
}

TEST(ColorUtilsTest, HSVToRGB) {
  struct Case {
    int h, s, v;
    int r, g, b;
  } cases[] = {
      {500, 0, 77, 77, 77, 77},      // no saturation: grey V whatever the hue
      {360, 0, 90, 90, 90, 90},
      {120, 255, 0, 0, 0, 0},
      {360, 255, 255, 0, 0, 0},      // outside the circle: black
      {-1, 255, 255, 0, 0, 0},
      {-59, 200, 200, 0, 0, 0},
      {0, 255, 255, 255, 0, 0},
      {60, 255, 255, 255, 255, 0},
      {120, 255, 255, 0, 255, 0},
      {180, 255, 255, 0, 255, 255},
      {240, 255, 255, 0, 0, 255},
      {300, 255, 255, 255, 0, 255},
      {30, 255, 255, 255, 128, 0},   // t = 255 - 65025 x 30 div 15300
      {359, 200, 100, 100, 22, 23},  // p = 100 - 78, q = 100 - 77
      {200, 100, 180, 110, 157, 180},
  };
  for (const auto& c : cases) {
    int r = -1, g = -1, b = -1;
    HSVToRGB(c.h, c.s, c.v, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{c.r, c.g, c.b}))
        << "HSV " << c.h << " " << c.s << " " << c.v;
    EXPECT_EQ(HSVToColor(c.h, c.s, c.v), RGB(c.r, c.g, c.b));
  }
}

TEST(ColorUtilsTest, RGBToHSV) {
  struct Case {
    int r, g, b;
    int h, s, v;
  } cases[] = {
      {255, 0, 128, 330, 255, 255},  // (0 - 128) x 60 div 255 = -30, + 360
      {0, 0, 0, 0, 0, 0},
      {128, 128, 128, 0, 0, 128},
      {255, 128, 0, 30, 255, 255},
      {0, 255, 0, 120, 255, 255},
      {0, 0, 255, 240, 255, 255},
      {100, 22, 23, 0, 198, 100},     // -60 div 78 truncates to 0
      {10, 20, 30, 210, 170, 30},
  };
  for (const auto& c : cases) {
    int h = -1, s = -1, v = -1;
    RGBToHSV(c.r, c.g, c.b, h, s, v);
    EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{c.h, c.s, c.v}))
        << "RGB " << c.r << " " << c.g << " " << c.b;
    ColorToHSV(RGB(c.r, c.g, c.b), h, s, v);
    EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{c.h, c.s, c.v}));
  }
  int h, s, v;
  ColorToHSV(clHighlight, h, s, v);  // #3399FF
  EXPECT_EQ((std::array<int, 3>{h, s, v}), (std::array<int, 3>{210, 204, 255}));
}

}  // namespace
