#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pixel/ColorUtils.h"
#include "pixel/Gray.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

using TFilter = std::function<void(TBitmap&, TRect)>;

// One row of pixels given as (R, G, B), the order colours are written in.
struct TRgb {
  int R, G, B;
  friend bool operator==(const TRgb&, const TRgb&) = default;
};
std::ostream& operator<<(std::ostream& os, const TRgb& c) {
  return os << "(R " << c.R << ", G " << c.G << ", B " << c.B << ")";
}

TBitmap Row(const std::vector<TRgb>& pixels) {
  TBitmap b(int(pixels.size()), 1);
  for (size_t x = 0; x < pixels.size(); ++x) {
    uint8_t* p = b.ScanLine(0) + 3 * x;
    p[0] = uint8_t(pixels[x].B), p[1] = uint8_t(pixels[x].G), p[2] = uint8_t(pixels[x].R);
  }
  return b;
}

TRgb At(const TBitmap& b, int x, int y = 0) {
  const uint8_t* p = b.ScanLine(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

std::vector<TRgb> Pixels(const TBitmap& b) {
  std::vector<TRgb> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(At(b, x, y));
  return out;
}

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    if (!std::equal(a.ScanLine(y), a.ScanLine(y) + 3 * a.Width(), b.ScanLine(y))) return false;
  return true;
}

// Every channel value once: pixel x is the grey (x, x, x).
TBitmap Ramp() {
  TBitmap b(256, 1);
  for (int x = 0; x < 256; ++x)
    b.ScanLine(0)[3 * x] = b.ScanLine(0)[3 * x + 1] = b.ScanLine(0)[3 * x + 2] = uint8_t(x);
  return b;
}

// ---------------------------------------------------------------------------
// Tone tables: value in, value out, on every channel.

struct TToneCase {
  const char* name;
  TFilter filter;
  std::vector<std::pair<int, int>> map;
};

void PrintTo(const TToneCase& c, std::ostream* os) { *os << c.name; }

class ToneTableTest : public ::testing::TestWithParam<TToneCase> {};

TEST_P(ToneTableTest, MapsChannelValues) {
  const TToneCase& c = GetParam();
  TBitmap b = Ramp();
  c.filter(b, WholeImageRect);
  for (auto [in, out] : c.map) EXPECT_EQ(At(b, in), (TRgb{out, out, out})) << "value " << in;
}

const TToneCase kToneCases[] = {
    {"BrightnessUp",
     [](TBitmap& b, TRect r) { BrightnessRect24(b, 50, r); },
     {{0, 127}, {128, 191}, {255, 255}}},
    {"BrightnessDown",
     [](TBitmap& b, TRect r) { BrightnessRect24(b, -50, r); },
     {{255, 128}, {1, 1}, {0, 0}, {3, 2}}},
    {"BrightnessPastFullClamps",
     [](TBitmap& b, TRect r) { BrightnessRect24(b, 150, r); },
     {{0, 255}, {200, 255}}},
    {"ContrastUp",
     [](TBitmap& b, TRect r) { ContrastRect24(b, 100, r); },
     {{200, 255}, {100, 72}, {128, 128}, {0, 0}}},
    {"ContrastDown",
     [](TBitmap& b, TRect r) { ContrastRect24(b, -50, r); },
     {{0, 64}, {255, 192}, {127, 127}}},
    {"Posterize64",
     [](TBitmap& b, TRect r) { PosterizeRect24(b, 64, r); },
     {{63, 0}, {64, 64}, {191, 128}, {192, 255}, {255, 255}}},
    {"PosterizeStepAboveRange",
     [](TBitmap& b, TRect r) { PosterizeRect24(b, 300, r); },
     {{0, 0}, {255, 0}}},
    {"BlendAwayFromWhite",
     [](TBitmap& b, TRect r) { BlendRectWithColor24(b, clWhite, -50, r); },
     {{200, 173}, {255, 255}, {0, 0}}},
    {"BlendPast100Fills",
     [](TBitmap& b, TRect r) { BlendRectWithColor24(b, RGB(9, 9, 9), 150, r); },
     {{0, 9}, {255, 9}}},
    {"BlendHalfToward100",
     [](TBitmap& b, TRect r) { BlendRectWithColor24(b, RGB(100, 100, 100), 50, r); },
     {{0, 50}, {201, 151}, {100, 100}}},
    {"RangeContrastOnlyInRange",
     [](TBitmap& b, TRect r) { RangeContrastRect24(b, 17, 0, 112, 112, r); },
     {{0, 0}, {50, 40}, {112, 112}, {113, 113}, {200, 200}}},
    {"GammaTwo",
     [](TBitmap& b, TRect r) { GammaRect24(b, r, 2.0); },
     {{0, 0}, {1, 15}, {64, 127}, {255, 255}}},
    {"Invert", [](TBitmap& b, TRect r) { InvertRect24(b, r); }, {{0, 255}, {255, 0}, {100, 155}}},
};

INSTANTIATE_TEST_SUITE_P(PixelFilters, ToneTableTest, ::testing::ValuesIn(kToneCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Per-channel routines take (R, G, B) arguments while rows hold B, G, R.
struct TChannelCase {
  const char* name;
  TFilter filter;
  TRgb in, out;
};

void PrintTo(const TChannelCase& c, std::ostream* os) { *os << c.name; }

class ChannelOrderTest : public ::testing::TestWithParam<TChannelCase> {};

TEST_P(ChannelOrderTest, EachChannelUsesItsOwnArgument) {
  const TChannelCase& c = GetParam();
  TBitmap b = Row({c.in});
  c.filter(b, WholeImageRect);
  EXPECT_EQ(At(b, 0), c.out);
}

const TChannelCase kChannelCases[] = {
    {"Brightness",
     [](TBitmap& b, TRect r) { ChannelBrightnessRect24(b, 50, 0, -50, r); },
     {0, 100, 255},
     {127, 100, 128}},
    {"Contrast",
     [](TBitmap& b, TRect r) { ChannelContrastRect24(b, 100, 0, -100, r); },
     {200, 200, 200},
     {255, 200, 128}},
    // 1.2 lightens, 1 keeps, 0.5 darkens: Trunc(255 (v / 255)^(1 / gamma)).
    {"Gamma",
     [](TBitmap& b, TRect r) { ChannelGammaRect24(b, r, 1.2, 1, 0.5); },
     {100, 100, 100},
     {116, 100, 39}},
    // Grey of (R 200, G 150, B 100) is 159: v + P (v - g) div 100.
    {"Saturation",
     [](TBitmap& b, TRect r) { ChannelSaturationRect24(b, 50, 0, 100, r); },
     {200, 150, 100},
     {220, 150, 41}},
    {"SaturationAll",
     [](TBitmap& b, TRect r) { SaturationRect24(b, 50, r); },
     {200, 150, 100},
     {220, 146, 71}},
    {"Colorize",
     [](TBitmap& b, TRect r) { ColorizeRect24(b, clBlue, r); },
     {255, 0, 0},
     {0, 0, 255}},
    {"SetHue", [](TBitmap& b, TRect r) { SetHueRect24(b, 120, r); }, {255, 0, 0}, {0, 255, 0}},
    {"HueShiftBack",
     [](TBitmap& b, TRect r) { HueShiftRect24(b, -120, r); },
     {255, 0, 0},
     {0, 0, 255}},
    {"HueShiftGreyKept",
     [](TBitmap& b, TRect r) { HueShiftRect24(b, 77, r); },
     {90, 90, 90},
     {90, 90, 90}},
    {"ReplaceHue",
     [](TBitmap& b, TRect r) { ReplaceHueRect24(b, RGB(190, 20, 0), clLime, 10, r); },
     {200, 10, 10},
     {11, 200, 11}},
    {"ThresholdDarkColour",
     [](TBitmap& b, TRect r) { ThresholdRect24(b, 128, RGB(1, 2, 3), RGB(4, 5, 6), r); },
     {128, 128, 128},
     {1, 2, 3}},
    {"ThresholdLightColour",
     [](TBitmap& b, TRect r) { ThresholdRect24(b, 128, RGB(1, 2, 3), RGB(4, 5, 6), r); },
     {129, 129, 129},
     {4, 5, 6}},
    // The extended grey of (15, 15, 15) is 14, which is not above 14.
    {"ThresholdUsesExtendedGrey",
     [](TBitmap& b, TRect r) { ThresholdRect24(b, 14, clBlack, clWhite, r); },
     {15, 15, 15},
     {0, 0, 0}},
    {"ThresholdLevel0FillsLight",
     [](TBitmap& b, TRect r) { ThresholdRect24(b, 0, clBlack, RGB(7, 8, 9), r); },
     {0, 0, 0},
     {7, 8, 9}},
    {"ThresholdLevel255FillsDark",
     [](TBitmap& b, TRect r) { ThresholdRect24(b, 255, RGB(7, 8, 9), clWhite, r); },
     {255, 255, 255},
     {7, 8, 9}},
    {"Swap0", [](TBitmap& b, TRect r) { SwapChannelsRect24(b, 0, r); }, {1, 2, 3}, {1, 3, 2}},
    {"Swap1", [](TBitmap& b, TRect r) { SwapChannelsRect24(b, 1, r); }, {1, 2, 3}, {2, 1, 3}},
    {"Swap2", [](TBitmap& b, TRect r) { SwapChannelsRect24(b, 2, r); }, {1, 2, 3}, {2, 3, 1}},
    {"Swap3", [](TBitmap& b, TRect r) { SwapChannelsRect24(b, 3, r); }, {1, 2, 3}, {3, 1, 2}},
    {"Swap4", [](TBitmap& b, TRect r) { SwapChannelsRect24(b, 4, r); }, {1, 2, 3}, {3, 2, 1}},
    {"SwapNegative",
     [](TBitmap& b, TRect r) { SwapChannelsRect24(b, -1, r); },
     {1, 2, 3},
     {3, 2, 1}},
};

INSTANTIATE_TEST_SUITE_P(PixelFilters, ChannelOrderTest, ::testing::ValuesIn(kChannelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Parameters that do nothing, and rectangles that select nothing.

struct TNoOpCase {
  const char* name;
  TFilter filter;
};

void PrintTo(const TNoOpCase& c, std::ostream* os) { *os << c.name; }

class NoOpTest : public ::testing::TestWithParam<TNoOpCase> {};

TEST_P(NoOpTest, LeavesEveryPixel) {
  const TBitmap before = Noise(9, 5, 7);
  TBitmap b = before;
  GetParam().filter(b, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, before));
}

const TNoOpCase kNoOpCases[] = {
    {"Brightness0", [](TBitmap& b, TRect r) { BrightnessRect24(b, 0, r); }},
    {"ChannelBrightness000", [](TBitmap& b, TRect r) { ChannelBrightnessRect24(b, 0, 0, 0, r); }},
    {"Contrast0", [](TBitmap& b, TRect r) { ContrastRect24(b, 0, r); }},
    {"Saturation0", [](TBitmap& b, TRect r) { SaturationRect24(b, 0, r); }},
    {"RangePercent0", [](TBitmap& b, TRect r) { RangeContrastRect24(b, 0, 0, 255, 128, r); }},
    {"RangePivotBelow", [](TBitmap& b, TRect r) { RangeContrastRect24(b, 50, 0, 255, -1, r); }},
    {"RangePivotAbove", [](TBitmap& b, TRect r) { RangeContrastRect24(b, 50, 0, 255, 256, r); }},
    {"RangeLowNegative", [](TBitmap& b, TRect r) { RangeContrastRect24(b, 50, -1, 255, 128, r); }},
    {"RangeHighAbove", [](TBitmap& b, TRect r) { RangeContrastRect24(b, 50, 0, 256, 128, r); }},
    {"RangeLowEqualsHigh", [](TBitmap& b, TRect r) { RangeContrastRect24(b, 50, 90, 90, 90, r); }},
    {"Gamma111", [](TBitmap& b, TRect r) { ChannelGammaRect24(b, r, 1, 1, 1); }},
    {"Gamma010", [](TBitmap& b, TRect r) { ChannelGammaRect24(b, r, 0, 1, 0); }},
    {"GammaOne", [](TBitmap& b, TRect r) { GammaRect24(b, r, 1.0); }},
    {"Posterize1", [](TBitmap& b, TRect r) { PosterizeRect24(b, 1, r); }},
    {"Blend0", [](TBitmap& b, TRect r) { BlendRectWithColor24(b, clRed, 0, r); }},
    {"HueShift0", [](TBitmap& b, TRect r) { HueShiftRect24(b, 0, r); }},
    {"ReplaceColorNegative",
     [](TBitmap& b, TRect r) { ReplaceColorRect24(b, clBlack, clRed, -1, r); }},
    {"ReplaceHueNegative", [](TBitmap& b, TRect r) { ReplaceHueRect24(b, clBlack, clRed, -1, r); }},
    {"StripesPercent0", [](TBitmap& b, TRect r) { PaintStripes24(b, 1, 1, clRed, 0, r); }},
    {"StripesHeight0", [](TBitmap& b, TRect r) { PaintStripes24(b, 0, 1, clRed, 50, r); }},
    {"StripesBelowRect", [](TBitmap& b, TRect r) { PaintStripes24(b, 2, 5, clRed, 50, r); }},
    {"TintPercent0", [](TBitmap& b, TRect) { TintGrayKeyed24(b, clWhite, clRed, 0); }},
    {"InvertEmptyRect", [](TBitmap& b, TRect) { InvertRect24(b, Rect(3, 2, 3, 4)); }},
    {"GrayOutside", [](TBitmap& b, TRect) { GrayscaleRect24(b, Rect(700, 10, 800, 20)); }},
    {"ThresholdOutside",
     [](TBitmap& b, TRect) { ThresholdRect24(b, 0, 0, 0, Rect(-9, -9, 0, 5)); }},
};

INSTANTIATE_TEST_SUITE_P(PixelFilters, NoOpTest, ::testing::ValuesIn(kNoOpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A rectangle reaching past the bitmap, given with its corners reversed,
// touches exactly the pixels it covers inside the bitmap.
TEST(PixelFiltersTest, RectIsNormalisedAndClipped) {
  const TBitmap before = Noise(6, 4, 7);
  for (const TFilter& filter : {TFilter([](TBitmap&b, TRect r) { InvertRect24(b, r); }),
                                TFilter([](TBitmap&b, TRect r) { GrayscaleRect24(b, r); }),
                                TFilter([](TBitmap&b, TRect r) { HueShiftRect24(b, 90, r); }),
                                TFilter([](TBitmap&b, TRect r) { BrightnessRect24(b, 30, r); })}) {
    TBitmap whole = before, part = before;
    filter(whole, WholeImageRect);
    filter(part, Rect(3, 99, -5, 1));
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(At(part, x, y), At(x < 3 && y >= 1 ? whole : before, x, y))
            << "x " << x << " y " << y;
  }
}

// Other pixel formats are not converted, only left alone.
TEST(PixelFiltersTest, OtherFormatsAreLeftAlone) {
  TBitmap b(4, 2, TPixelFormat::pf32bit);
  std::fill(b.Bits(), b.Bits() + b.ImageSize(), uint8_t(77));
  InvertRect24(b, WholeImageRect);
  GrayscaleRect24(b, WholeImageRect);
  TintGrayKeyed24(b, clWhite, clRed, 50);
  for (int64_t i = 0; i < b.ImageSize(); ++i) ASSERT_EQ(b.Bits()[i], 77);
}

// ---------------------------------------------------------------------------
// Grey-based routines.

TEST(PixelFiltersTest, GrayscaleUsesExtendedGrey) {
  TBitmap b = Row({{15, 15, 15}, {16, 16, 16}, {255, 255, 255}, {200, 150, 100}});
  GrayscaleRect24(b, WholeImageRect);
  EXPECT_EQ(Pixels(b),
            (std::vector<TRgb>{{14, 14, 14}, {16, 16, 16}, {255, 255, 255}, {159, 159, 159}}));
}

// At -100 % every channel lands on the pixel's grey.
TEST(PixelFiltersTest, SaturationMinus100EqualsGrayscale) {
  TBitmap a = Noise(64, 64, 7), b = a;
  SaturationRect24(a, -100, WholeImageRect);
  GrayscaleRect24(b, WholeImageRect);
  EXPECT_TRUE(SamePixels(a, b));
}

TEST(PixelFiltersTest, CountToneZones) {
  // Greys 0, 14 (from 15), 100, 200, 255 against Low 15, High 200.
  const TBitmap b =
      Row({{0, 0, 0}, {15, 15, 15}, {100, 100, 100}, {200, 200, 200}, {255, 255, 255}});
  int dark = -1, mid = -1, light = -1;
  CountToneZones24(b, WholeImageRect, 15, 200, dark, mid, light);
  EXPECT_EQ(dark, 2);
  EXPECT_EQ(mid, 2);
  EXPECT_EQ(light, 1);

  CountToneZones24(b, Rect(1, 0, 2, 1), 0, 255, dark, mid, light);
  EXPECT_EQ(dark, 0);
  EXPECT_EQ(mid, 1);
  EXPECT_EQ(light, 0);

  dark = mid = light = -1;
  CountToneZones24(b, Rect(2, 0, 2, 1), 15, 200, dark, mid, light);
  EXPECT_EQ(dark, -1);
  EXPECT_EQ(mid, -1);
  EXPECT_EQ(light, -1);
}

TEST(PixelFiltersTest, AverageChannelsInRange) {
  const TBitmap b = Row({{250, 100, 10}, {5, 200, 21}, {90, 90, 90}});
  // Blue (10 + 21) div 2; green (100 + 200) div 2; no red in 10..200.
  uint8_t r = 77, g = 77, bl = 77;
  AverageChannelsInRange24(b, Rect(0, 0, 2, 1), 10, 200, r, g, bl);
  EXPECT_EQ((TRgb{r, g, bl}), (TRgb{77, 150, 15}));

  r = g = bl = 77;
  AverageChannelsInRange24(b, WholeImageRect, 230, 240, r, g, bl);
  EXPECT_EQ((TRgb{r, g, bl}), (TRgb{77, 77, 77}));
  AverageChannelsInRange24(b, Rect(5, 0, 9, 1), 0, 255, r, g, bl);
  EXPECT_EQ((TRgb{r, g, bl}), (TRgb{77, 77, 77}));
}

// Sums over a large bitmap go through several bands and must add up.
TEST(PixelFiltersTest, MeasurementsOverManyBands) {
  const TBitmap b = Noise(300, 700, 3);
  int64_t sum[3] = {}, n = 0, dark = 0, light = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* p = b.ScanLine(y) + 3 * x;
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++n;
      const int grey = PixelGrayExtended(p[0], p[1], p[2]);
      dark += grey < 60;
      light += grey > 180;
    }
  uint8_t r = 0, g = 0, bl = 0;
  AverageChannelsInRange24(b, WholeImageRect, 0, 255, r, g, bl);
  EXPECT_EQ((TRgb{r, g, bl}), (TRgb{int(sum[2] / n), int(sum[1] / n), int(sum[0] / n)}));
  int d = 0, m = 0, l = 0;
  CountToneZones24(b, WholeImageRect, 60, 180, d, m, l);
  EXPECT_EQ(d, dark);
  EXPECT_EQ(l, light);
  EXPECT_EQ(d + m + l, n);
}

// ---------------------------------------------------------------------------
// Stripes, replacement, keyed tint.

// Rows of a 1-pixel-wide column of 200s after the call: 100 where blended
// once toward black at 50 %, 50 where twice.
std::vector<int> StripeRows(int height, int gap, TRect rect, int rows = 10) {
  TBitmap b(1, rows);
  std::fill(b.Bits(), b.Bits() + b.ImageSize(), uint8_t(200));
  PaintStripes24(b, height, gap, clBlack, 50, rect);
  std::vector<int> out;
  for (int y = 0; y < rows; ++y) out.push_back(b.ScanLine(y)[0]);
  return out;
}

TEST(PixelFiltersTest, PaintStripes) {
  // Height 2, gap 3 on rows 0..9: rows 3-4 and 8-9.
  EXPECT_EQ(StripeRows(2, 3, WholeImageRect),
            (std::vector<int>{200, 200, 200, 100, 100, 200, 200, 200, 100, 100}));
  // The last band is cut at the rectangle's bottom.
  EXPECT_EQ(StripeRows(3, 1, Rect(0, 2, 1, 7)),
            (std::vector<int>{200, 200, 200, 100, 100, 100, 200, 200, 200, 200}));
  EXPECT_EQ(StripeRows(4, 0, WholeImageRect), std::vector<int>(10, 100));
  // A negative gap starts above the rectangle and overlaps bands (step 1):
  // row 1 gets one band, rows 2..5 two.
  EXPECT_EQ(StripeRows(2, -1, Rect(0, 2, 1, 6)),
            (std::vector<int>{200, 100, 50, 50, 50, 50, 200, 200, 200, 200}));
}

// A band step of zero or less used to loop for ever; it paints nothing.
TEST(PixelFiltersTest, PaintStripesWithoutStepDoesNothing) {
  for (auto [height, gap] : {std::pair{2, -2}, std::pair{3, -5}})
    EXPECT_EQ(StripeRows(height, gap, WholeImageRect), std::vector<int>(10, 200))
        << "height " << height << " gap " << gap;
}

TEST(PixelFiltersTest, ReplaceColorWithinTolerance) {
  TBitmap b = Row({{100, 50, 20}, {110, 40, 30}, {111, 50, 20}, {100, 50, 21}});
  ReplaceColorRect24(b, RGB(100, 50, 20), RGB(1, 2, 3), 10, WholeImageRect);
  EXPECT_EQ(Pixels(b), (std::vector<TRgb>{{1, 2, 3}, {1, 2, 3}, {111, 50, 20}, {1, 2, 3}}));

  TBitmap exact = Row({{100, 50, 20}, {100, 50, 21}});
  ReplaceColorRect24(exact, RGB(100, 50, 20), RGB(1, 2, 3), 0, WholeImageRect);
  EXPECT_EQ(Pixels(exact), (std::vector<TRgb>{{1, 2, 3}, {100, 50, 21}}));
}

TEST(PixelFiltersTest, ReplaceHueLeavesOtherPixels) {
  TBitmap b = Row({{200, 10, 10}, {10, 10, 200}});
  ReplaceHueRect24(b, RGB(200, 10, 10), clLime, 0, WholeImageRect);
  EXPECT_EQ(Pixels(b), (std::vector<TRgb>{{11, 200, 11}, {10, 10, 200}}));
}

TEST(PixelFiltersTest, TintGrayKeyed) {
  // Key white: within 7 becomes the colour; 8 away is tinted like any other.
  const std::vector<TRgb> in = {{250, 255, 248}, {247, 255, 255}, {30, 60, 90}};
  TBitmap b = Row(in);
  TintGrayKeyed24(b, clWhite, RGB(200, 100, 0), 50);
  // t = 252 for the second pixel, 60 for the third: t + 50 (c - t) div 100.
  EXPECT_EQ(Pixels(b), (std::vector<TRgb>{{200, 100, 0}, {226, 176, 126}, {130, 80, 30}}));

  TBitmap capped = Row(in);
  TintGrayKeyed24(capped, clWhite, RGB(200, 100, 0), 150);
  EXPECT_EQ(Pixels(capped), std::vector<TRgb>(3, TRgb{200, 100, 0}));
}

// ---------------------------------------------------------------------------
// Values from stored files that the formulas cannot take.

// A gamma of 0 or below, or not finite, would divide by zero or raise 0 to a
// negative power; such a channel is kept while the others still change.
TEST(PixelFiltersTest, UnusableChannelGammaKeepsItsChannel) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {0.0, -0.5, -3.0, nan, inf, -inf}) {
    TBitmap b = Ramp();
    ChannelGammaRect24(b, WholeImageRect, bad, 2.0, bad);
    for (int v = 0; v < 256; ++v) {
      const TRgb p = At(b, v);
      ASSERT_EQ(p.R, v) << "gamma " << bad;
      ASSERT_EQ(p.B, v) << "gamma " << bad;
    }
    EXPECT_EQ(At(b, 64).G, 127) << "gamma " << bad;

    TBitmap all = Ramp();
    GammaRect24(all, WholeImageRect, bad);
    EXPECT_TRUE(SamePixels(all, Ramp())) << "gamma " << bad;
  }
}

// Turns of a whole circle or more are taken modulo 360; a single wrap after
// adding them would leave hues outside the circle, which come out black.
TEST(PixelFiltersTest, HueShiftReducesWholeTurns) {
  const TBitmap before = Noise(40, 30, 11);
  for (auto [big, small] : {std::pair{400, 40}, std::pair{-400, -40}, std::pair{1000, 280},
                            std::pair{-719, -359}, std::pair{720, 360}}) {
    TBitmap a = before, b = before;
    HueShiftRect24(a, big, WholeImageRect);
    HueShiftRect24(b, small, WholeImageRect);
    EXPECT_TRUE(SamePixels(a, b)) << big << " vs " << small;
  }
  // Hue 330 turned by 400 lands on 10, not black.
  TBitmap b = Row({{255, 0, 128}});
  HueShiftRect24(b, 400, WholeImageRect);
  EXPECT_EQ(At(b, 0), (TRgb{255, 43, 0}));
  // A whole turn is not "nothing": pixels still go through HSV and back.
  TBitmap turn = Row({{255, 1, 0}});
  HueShiftRect24(turn, 360, WholeImageRect);
  EXPECT_EQ(At(turn, 0), (TRgb{255, 0, 0}));
}

// The hue routines against RGBToHSV and HSVToRGB applied pixel by pixel,
// with the single wrap of the hue after the shift.
void ExpectHueRoutinesMatchColorUtils(const TBitmap& before, const std::vector<int>& shifts,
                                      const std::vector<int>& hues) {
  auto reference = [&](auto newHue) {
    TBitmap out = before;
    for (int y = 0; y < out.Height(); ++y)
      for (int x = 0; x < out.Width(); ++x) {
        uint8_t* p = out.ScanLine(y) + 3 * x;
        int h, s, v, r, g, b;
        RGBToHSV(p[2], p[1], p[0], h, s, v);
        HSVToRGB(newHue(h), s, v, r, g, b);
        p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
      }
    return out;
  };
  for (int shift : shifts) {
    TBitmap ours = before;
    HueShiftRect24(ours, shift, WholeImageRect);
    EXPECT_TRUE(SamePixels(ours, reference([shift](int h) {
                             h += shift;
                             return h < 0 ? h + 360 : h >= 360 ? h - 360 : h;
                           })))
        << "shift " << shift;
  }
  for (int hue : hues) {
    TBitmap ours = before;
    SetHueRect24(ours, hue, WholeImageRect);
    EXPECT_TRUE(SamePixels(ours, reference([hue](int) { return hue; }))) << "hue " << hue;
  }
}

// Random colours, all greys, and colours one step off a grey or a primary.
TEST(PixelFiltersTest, HueRoutinesMatchColorUtils) {
  TBitmap b = Noise(256, 40, 21);
  for (int x = 0; x < 256; ++x) {
    uint8_t* grey = b.ScanLine(0) + 3 * x;
    grey[0] = grey[1] = grey[2] = uint8_t(x);
    uint8_t* near = b.ScanLine(1) + 3 * x;
    near[0] = uint8_t(x), near[1] = uint8_t(x), near[2] = uint8_t(std::min(x + 1, 255));
    uint8_t* primary = b.ScanLine(2) + 3 * x;
    primary[0] = 0, primary[1] = uint8_t(x % 2), primary[2] = uint8_t(x);
  }
  ExpectHueRoutinesMatchColorUtils(b, {-359, -181, -60, -1, 1, 59, 60, 120, 299, 359},
                                   {0, 1, 59, 60, 179, 359, 360, -1});
}

TEST(PixelFiltersTest, SlowHueRoutinesMatchColorUtilsOnEveryColour) {
  TBitmap b(4096, 4096);
  for (int y = 0; y < 4096; ++y)
    for (int x = 0; x < 4096; ++x) {
      const uint32_t c = uint32_t(y) << 12 | uint32_t(x);
      uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
  ExpectHueRoutinesMatchColorUtils(b, {137}, {});
}

// ---------------------------------------------------------------------------
// Banded runs and the progress protocol.

// The filters run in row bands on the thread pool; a large bitmap must give
// exactly what the same filter gives when called once per row.
TEST(PixelFiltersTest, BandedRunEqualsRowByRow) {
  const TBitmap before = Noise(257, 600, 5);
  const TFilter filters[] = {
      [](TBitmap& b, TRect r) { GrayscaleRect24(b, r); },
      [](TBitmap& b, TRect r) { ChannelGammaRect24(b, r, 0.7, 1.3, 2.2); },
      [](TBitmap& b, TRect r) { HueShiftRect24(b, 33, r); },
      [](TBitmap& b, TRect r) { ChannelSaturationRect24(b, 40, -20, 90, r); },
      [](TBitmap& b, TRect r) { PaintStripes24(b, 3, 4, clAqua, 30, r); },
  };
  for (size_t i = 0; i < std::size(filters); ++i) {
    TBitmap whole = before, rows = before;
    filters[i](whole, WholeImageRect);
    if (i == 4) {
      // Stripes depend on the rectangle's top: compare against its bands.
      for (int y = 4; y < rows.Height(); y += 7)
        BlendRectWithColor24(rows, clAqua, 30, Rect(0, y, rows.Width(), y + 3));
    } else {
      for (int y = 0; y < rows.Height(); ++y) filters[i](rows, Rect(0, y, rows.Width(), y + 1));
    }
    EXPECT_TRUE(SamePixels(whole, rows)) << "filter " << i;
  }
}

// Toward a colour every byte moves by Percent x (c - v) div 100, its own
// channel's c, in a sub-rectangle whose rows hold every byte value and end
// past a whole number of vectors and blocks; away from the colour the
// results clamp.
TEST(PixelFiltersTest, BlendWithColourOnEveryByteOfEveryChannel) {
  constexpr int kWidth = 347, kHeight = 4;
  TBitmap before(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int i = 0; i < 3 * kWidth; ++i) before.ScanLine(y)[i] = uint8_t(i * 7 + y * 101);
  const TColor colour = RGB(201, 77, 3);
  const int channel[3] = {3, 77, 201};  // B, G, R
  const TRect rect = Rect(5, 1, kWidth, kHeight);
  for (const int percent : {1, 30, 50, 99, 100, 150, -40}) {
    SCOPED_TRACE(percent);
    TBitmap b = before;
    BlendRectWithColor24(b, colour, percent, rect);
    const int p = std::clamp(percent, -100, 100);
    for (int y = 0; y < kHeight; ++y)
      for (int i = 0; i < 3 * kWidth; ++i) {
        const int v = before.ScanLine(y)[i];
        const bool inside = y >= rect.Top && i >= 3 * rect.Left;
        const int want = inside ? std::clamp(v + p * (channel[i % 3] - v) / 100, 0, 255) : v;
        ASSERT_EQ(b.ScanLine(y)[i], want) << "row " << y << " byte " << i;
      }
  }
}

// These filters are steps inside larger operations that announce their own
// pass counts, so they must not begin or end passes of their own.
TEST(PixelFiltersTest, SendsNoProgress) {
  ResetFilterProgress();
  std::vector<int> stages;
  SetFilterProgressCallback([&](uint8_t stage, int, int) { stages.push_back(stage); });
  FilterProgressState().InitialDelay = 0;
  FilterProgressState().Interval = 0;
  TBitmap b = Noise(300, 300, 7);
  GrayscaleRect24(b, WholeImageRect);
  GammaRect24(b, WholeImageRect, 1.5);
  HueShiftRect24(b, 10, WholeImageRect);
  ThresholdRect24(b, 100, clBlack, clWhite, WholeImageRect);
  EXPECT_TRUE(stages.empty());
  EXPECT_FALSE(IsFilterProgressRunning());
  ResetFilterProgress();
}

// ---------------------------------------------------------------------------
// Cross-check with ImageMagick.

void WritePpm(const std::filesystem::path& path, const TBitmap& b) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << b.Width() << ' ' << b.Height() << "\n255\n";
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* p = b.ScanLine(y) + 3 * x;
      const char rgb[3] = {char(p[2]), char(p[1]), char(p[0])};
      f.write(rgb, 3);
    }
}

// Reads the P6 files ImageMagick writes: magic, width, height, maxval 255,
// one whitespace byte, then the pixels.
bool ReadPpm(const std::filesystem::path& path, TBitmap& b) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  if (!(f >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255 || w <= 0 || h <= 0)
    return false;
  f.get();
  b = TBitmap(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char rgb[3];
      if (!f.read(rgb, 3)) return false;
      uint8_t* p = b.ScanLine(y) + 3 * x;
      p[0] = uint8_t(rgb[2]), p[1] = uint8_t(rgb[1]), p[2] = uint8_t(rgb[0]);
    }
  return true;
}

TEST(PixelFiltersCrossCheck, InvertMatchesImageMagickNegate) {
  const char* tool = "/usr/bin/convert";
  if (!std::filesystem::exists(tool))
    GTEST_SKIP() << "ImageMagick (" << tool << ") is not installed";
  const std::filesystem::path dir = BRW_TEST_OUTPUT_DIR;
  const auto in = dir / "invert-in.ppm", out = dir / "invert-out.ppm";
  const TBitmap source = Noise(67, 41, 9);
  WritePpm(in, source);
  const std::string command =
      std::string(tool) + " '" + in.string() + "' -negate '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  TBitmap expected;
  ASSERT_TRUE(ReadPpm(out, expected));
  TBitmap ours = source;
  InvertRect24(ours, WholeImageRect);
  EXPECT_TRUE(SamePixels(ours, expected));
}

}  // namespace
