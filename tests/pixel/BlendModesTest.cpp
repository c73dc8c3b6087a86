/*
 * Checks the blend modes from single pixels up to whole bitmaps, stretched and transformed blends,
 * colour fills and merges into a layer with its own mask. The pixel operations are compared with
 * numbers worked out by hand; most region tests then rebuild the expected bitmap pixel by pixel
 * from those operations and compare it with SamePixels. The blend mode is shared state:
 * SelectBlendMode must run before a pixel operation, and the region calls that take a mode may
 * change it. "Diffusion" also uses the program's random generator, so its tests set the seed
 * first. Masks are inverted throughout: 0 lets the paint through, 255 blocks it.
 */
#include "pixel/BlendModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "pixel/LayerMerge.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/Transformation.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/PpmIo.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// The values are passed to SelectBlendMode and also index BlendModeNames, so their order has to
// stay that of the library's modes.
enum : int {
  kNormal, kDiffusion, kMinimum, kMaximum, kScreen, kDifference, kMultiply, kOverlay, kHue,
  kSaturation, kValue, kColour
};

// Arguments come in blue, green, red order, the reverse of RGB(). The triples in the tables below
// are to be read that way.
constexpr TPixel24 Bgr(int b, int g, int r) { return {uint8_t(b), uint8_t(g), uint8_t(r)}; }

// A grey mask with plenty of the two special values 0 and 255.
TBitmap TestMask(int w, int h, uint32_t seed) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The low two bits choose the kind of pixel: about a quarter become 0, a quarter 255. The
      // rest take bits 8 to 15, which are separate from the choosing bits. A fixed seed gives the
      // same mask on each run.
      const uint32_t r = rng();
      SetPx(b, x, y, Grey(r % 4 == 0 ? 0 : r % 4 == 1 ? 255 : uint8_t(r >> 8)));
    }
  return b;
}

// The generator's draw Random(2), written out from its definition.
struct TLcg {
  uint32_t Seed;
  int Draw2() {
    // Unsigned 32-bit arithmetic wraps, which is the generator's modulus. The draw is the top bit
    // of the new seed: a seed of 0 steps to 1 and draws 0, while a new seed of 0x80000000 or more
    // draws 1.
    Seed = Seed * 134775813u + 1u;
    return int((uint64_t(Seed) * 2) >> 32);
  }
};

std::filesystem::path TestDir(const char* name) {
  const auto dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "blend" / name;
  std::filesystem::create_directories(dir);
  return dir;
}

// ---- The twelve functions ----------------------------------------------------------

TEST(BlendFunctions, EachModeOnItsCases) {
  const struct {
    int Mode;
    TPixel24 S, D, Expected;
  } cases[] = {
      {kNormal, Bgr(1, 2, 3), Bgr(200, 100, 50), Bgr(1, 2, 3)},
      {kMinimum, Bgr(10, 200, 128), Bgr(20, 100, 128), Bgr(10, 100, 128)},
      {kMaximum, Bgr(10, 200, 128), Bgr(20, 100, 128), Bgr(20, 200, 128)},
      // Black leaves D, white gives white; 255 - 127 x 127 div 255 = 192.
      {kScreen, Bgr(0, 0, 0), Bgr(7, 130, 254), Bgr(7, 130, 254)},
      {kScreen, Bgr(255, 255, 255), Bgr(7, 130, 0), Bgr(255, 255, 255)},
      {kScreen, Bgr(128, 128, 128), Bgr(128, 1, 0), Bgr(192, 129, 128)},
      {kDifference, Bgr(10, 200, 0), Bgr(30, 50, 255), Bgr(20, 150, 255)},
      // Division by 256: white on white is 254.
      {kMultiply, Bgr(255, 128, 0), Bgr(255, 128, 200), Bgr(254, 64, 0)},
      // 200 x 400 shr 8 = 312, clamped; 100 x 150 shr 8 = 58; D = 0 stays 0.
      {kOverlay, Bgr(200, 50, 255), Bgr(200, 100, 0), Bgr(255, 58, 0)},
      // Hue of S (red), saturation and value of D (blue 128).
      {kHue, Bgr(0, 0, 255), Bgr(128, 0, 0), Bgr(0, 0, 128)},
      // A grey has hue 0, so a grey source turns the hue to red as well.
      {kHue, Bgr(90, 90, 90), Bgr(128, 0, 0), Bgr(0, 0, 128)},
      // Saturation of a grey source: D becomes the grey of its value.
      {kSaturation, Bgr(90, 90, 90), Bgr(50, 100, 200), Bgr(200, 200, 200)},
      // D = (R 200, G 100, B 50): hue 20, saturation 191; value 100 of S.
      {kValue, Bgr(100, 100, 100), Bgr(50, 100, 200), Bgr(26, 51, 100)},
      // Hue and saturation of pure green, value 100 of D.
      {kColour, Bgr(0, 255, 0), Bgr(100, 100, 100), Bgr(0, 100, 0)},
      {kColour, Bgr(0, 255, 0), Bgr(0, 0, 0), Bgr(0, 0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(BlendModeNames[c.Mode]);
    SelectBlendMode(c.Mode);
    EXPECT_EQ(BlendModeResult(c.S, c.D), c.Expected);
    TPixel24 d = c.D;
    // The in-place form takes the destination first, whereas BlendModeResult takes the source
    // first. Both must give the same pixel, which for modes that are not symmetric also catches
    // swapped arguments.
    BlendModePixel(d, c.S);
    EXPECT_EQ(d, c.Expected);
  }
}

// The HSV modes convert with partial conversions of their own: every colour
// gives RGBToHSV's hue, saturation and value.
TEST(BlendFunctions, PartialHsvConversionsMatchRGBToHSVForEveryColour) {
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        int h, s, v;
        RGBToHSV(r, g, b, h, s, v);
        const TPixel24 p = Bgr(b, g, r);
        // FAIL leaves the test at the first wrong colour. Of 256 x 256 x 256, about 16.8 million,
        // colours a systematic error would otherwise report a flood of failures.
        if (blend_detail::HsvHue(p) != h || blend_detail::HsvSaturation(p) != s || blend_detail::HsvValue(p) != v)
          FAIL() << r << "," << g << "," << b;
      }
}

TEST(BlendFunctions, SelectionIgnoresTheHighBitAndFallsBackToNormal) {
  // The mode is reduced to its low seven bits, and what is then above 11 becomes 0. So 134 gives
  // 6, 255 gives 127 and thus 0, and -250, whose low byte is 6, gives 6.
  const struct {
    int Mode, Selected;
  } cases[] = {{0, 0}, {6, 6}, {11, 11}, {12, 0}, {127, 0}, {128, 0}, {128 + 6, 6}, {255, 0}, {-250, 6}};
  for (const auto& c : cases) {
    // Mode 3 is selected first so that an ignored call would show up as 3 and not pass for a
    // fallback to "Normal".
    SelectBlendMode(3);
    SelectBlendMode(c.Mode);
    EXPECT_EQ(CurrentBlendMode(), c.Selected) << c.Mode;
  }
  SelectBlendMode(128);
  EXPECT_EQ(BlendModeResult(Bgr(1, 2, 3), Bgr(9, 9, 9)), Bgr(1, 2, 3));
}

TEST(BlendFunctions, DiffusionDrawsOncePerPixelFromTheProgramGenerator) {
  SelectBlendMode(kDiffusion);
  SetRandSeed(12345);
  TLcg lcg{12345};
  const TPixel24 s = Bgr(1, 2, 3), d = Bgr(200, 100, 50);
  for (int i = 0; i < 64; ++i) {
    TPixel24 p = d;
    BlendModePixelOpacity(p, 100, s);
    // A draw of 1 keeps the destination and 0 takes the source. Opacity 100 leaves that choice
    // unmixed, so each pixel shows its draw directly.
    EXPECT_EQ(p, lcg.Draw2() != 0 ? d : s) << i;
  }
  // Equal seeds at the end show that no extra number was drawn after the last compared pixel.
  EXPECT_EQ(RandSeed(), lcg.Seed);
}

// ---- Pixel operations --------------------------------------------------------------

TEST(BlendPixelOperations, MixClampAndTruncateTowardZero) {
  using Op = std::function<void(TPixel24&, const TPixel24&)>;
  // The three channels start near the bottom, near the top and in the middle, so one pixel can
  // show clamping at 0, clamping at 255 and plain rounding together.
  const TPixel24 d0 = Bgr(10, 250, 100);
  // The mix is d + (R - d) x weight div 100 or 255, where R is the blend result. At opacity 50 red
  // goes from 100 toward 101 by 50 div 100 = 0 and stays. With "Multiply" at opacity 40, R is (5,
  // 125, 99), so the pixel moves by -2, -50 and 0 to (8, 200, 100). The plain operations take the
  // weight before the source, the extrapolating ones after it.
  const struct {
    const char* Name;
    int Mode;
    TPixel24 S;
    Op Run;
    TPixel24 Expected;
  } cases[] = {
      {"opacity 50", kNormal, Bgr(200, 50, 101), [](auto& d, auto& s) { BlendModePixelOpacity(d, 50, s); },
       Bgr(105, 150, 100)},
      {"opacity 100 is R", kMultiply, Bgr(128, 128, 255),
       [](auto& d, auto& s) { BlendModePixelOpacity(d, 100, s); }, Bgr(5, 125, 99)},
      {"opacity above 100 is R", kNormal, Bgr(1, 2, 3), [](auto& d, auto& s) { BlendModePixelOpacity(d, 250, s); },
       Bgr(1, 2, 3)},
      {"opacity of the blend result", kMultiply, Bgr(128, 128, 255),
       [](auto& d, auto& s) { BlendModePixelOpacity(d, 40, s); }, Bgr(8, 200, 100)},
      {"mask 0 is R", kNormal, Bgr(1, 2, 3), [](auto& d, auto& s) { BlendModePixelMasked(d, 0, s); }, Bgr(1, 2, 3)},
      {"mask 255 changes nothing", kNormal, Bgr(1, 2, 3), [](auto& d, auto& s) { BlendModePixelMasked(d, 255, s); },
       d0},
      // 10 + 127 x 190 div 255 = 104; 250 - 127 x 200 div 255 = 151 (toward 0).
      {"mask 128", kNormal, Bgr(200, 50, 100), [](auto& d, auto& s) { BlendModePixelMasked(d, 128, s); },
       Bgr(104, 151, 100)},
      {"opacity 100 mask 0 is R", kNormal, Bgr(1, 2, 3),
       [](auto& d, auto& s) { BlendModePixelOpacityMasked(d, 100, 0, s); }, Bgr(1, 2, 3)},
      // k = 50 x 255 div 100 = 127.
      {"opacity 50 mask 0", kNormal, Bgr(200, 50, 100),
       [](auto& d, auto& s) { BlendModePixelOpacityMasked(d, 50, 0, s); }, Bgr(104, 151, 100)},
      {"opacity 50 mask 255", kNormal, Bgr(200, 50, 100),
       [](auto& d, auto& s) { BlendModePixelOpacityMasked(d, 50, 255, s); }, d0},
      {"alpha 255 is R", kNormal, Bgr(1, 2, 3), [](auto& d, auto& s) { BlendModePixelAlpha(d, 255, s); },
       Bgr(1, 2, 3)},
      {"alpha 0", kNormal, Bgr(1, 2, 3), [](auto& d, auto& s) { BlendModePixelAlpha(d, 0, s); }, d0},
      {"alpha 127", kNormal, Bgr(200, 50, 100), [](auto& d, auto& s) { BlendModePixelAlpha(d, 127, s); },
       Bgr(104, 151, 100)},
      // -100: 10 - 190 clamps to 0, 250 + 200 to 255; -50 x 3 div 100 = -1.
      {"extrapolate -100", kNormal, Bgr(200, 50, 103), [](auto& d, auto& s) { BlendModePixelExtrapolate(d, s, -100); },
       Bgr(0, 255, 97)},
      {"extrapolate -50 truncates", kNormal, Bgr(13, 247, 103),
       [](auto& d, auto& s) { BlendModePixelExtrapolate(d, s, -50); }, Bgr(9, 251, 99)},
      {"extrapolate 200 clamps", kNormal, Bgr(200, 200, 150),
       [](auto& d, auto& s) { BlendModePixelExtrapolate(d, s, 200); }, Bgr(255, 150, 200)},
      {"extrapolate huge stays clamped", kNormal, Bgr(11, 249, 100),
       [](auto& d, auto& s) { BlendModePixelExtrapolate(d, s, 2000000000); }, Bgr(255, 0, 100)},
      // -127 x 100 div 255 = -49.
      {"extrapolate255 -127", kNormal, Bgr(110, 150, 200),
       [](auto& d, auto& s) { BlendModePixelExtrapolate255(d, s, -127); }, Bgr(0, 255, 51)},
      {"extrapolate255 -255", kNormal, Bgr(200, 50, 100),
       [](auto& d, auto& s) { BlendModePixelExtrapolate255(d, s, -255); }, Bgr(0, 255, 100)},
  };
  for (const auto& c : cases) {
    // The operations have no mode argument and use the current one, so it is set anew for each
    // case.
    SelectBlendMode(c.Mode);
    TPixel24 d = d0;
    c.Run(d, c.S);
    EXPECT_EQ(d, c.Expected) << c.Name;
  }
}

// ---- BlendBitmap ---------------------------------------------------------------------

// BlendBitmap's result built one pixel at a time from the pixel operations.
TBitmap ExpectedBlend(const TBitmap& src, TRect srcRect, const TBitmap& dst0, int X, int Y, TRect dstRect,
                      int opacity, const TBitmap* mask, int mode) {
  TBitmap e = dst0;
  // Zero and negative opacity draw nothing here; pushing colours away with a negative weight
  // belongs to the colour fills and merges.
  if (opacity <= 0) return e;
  opacity = std::min(opacity, 100);
  // X, Y is where the corner of the clipped source rectangle lands. A Left of -5 is cut to 0 and
  // does not shift the picture: with X = -17, destination column 4 shows source column 21.
  srcRect = {std::max(srcRect.Left, 0), std::max(srcRect.Top, 0), std::min(srcRect.Right, src.Width()),
             std::min(srcRect.Bottom, src.Height())};
  // This changes the shared mode, so a caller of this helper is left with the mode it passed in.
  SelectBlendMode(mode);
  for (int y = std::max(dstRect.Top, 0); y < std::min(dstRect.Bottom, dst0.Height()); ++y)
    for (int x = std::max(dstRect.Left, 0); x < std::min(dstRect.Right, dst0.Width()); ++x) {
      const int sx = x - X + srcRect.Left, sy = y - Y + srcRect.Top;
      if (sx < srcRect.Left || sx >= srcRect.Right || sy < srcRect.Top || sy >= srcRect.Bottom) continue;
      TPixel24 d = Px(e, x, y);
      const TPixel24 s = Px(src, sx, sy);
      if (!mask) {
        BlendModePixelOpacity(d, opacity, s);
      } else {
        // The mask is addressed by source coordinates, not destination ones, and one byte is
        // enough because it is grey.
        const int m = Px(*mask, sx, sy).B;
        if (m == 255) continue;
        if (opacity == 100) BlendModePixelMasked(d, m, s);
        else BlendModePixelOpacityMasked(d, opacity, m, s);
      }
      SetPx(e, x, y, d);
    }
  return e;
}

TEST(BlendBitmap, EveryModeAndMemberPlacesAndClips) {
  // Large enough for several row bands on the pool.
  const TBitmap src = Noise(300, 280, 1), mask = TestMask(300, 280, 2), dst0 = Noise(290, 270, 3);
  const struct {
    TRect SrcRect;
    int X, Y;
    TRect DstRect;
  } placements[] = {
      {WholeImageRect, 0, 0, WholeImageRect},
      {{-5, 3, 250, 400}, -17, -9, {4, -2, 280, 260}},  // negative X, Y; clipped on every edge
      {{10, 10, 60, 40}, 200, 250, WholeImageRect},     // runs off the right and bottom
  };
  for (int mode = 0; mode < BlendModeCount; ++mode) {
    // Rebuilding the expected bitmap would take further numbers from the shared generator, so the
    // two results could not match.
    if (mode == kDiffusion) continue;  // its own test below
    for (const auto& p : placements)
      for (const bool masked : {false, true})
        for (const int opacity : {100, 37, 250}) {
          SCOPED_TRACE(testing::Message() << BlendModeNames[mode] << " masked " << masked << " opacity "
                                          << opacity << " at " << p.X << "," << p.Y);
          const TBitmap* m = masked ? &mask : nullptr;
          TBitmap dst = dst0;
          // The call is made on a copy, while dst0 stays untouched as the base for the expected
          // bitmap. Opacity 250 must behave as 100.
          BlendBitmap(src, p.SrcRect, dst, p.X, p.Y, p.DstRect, opacity, m, mode);
          ASSERT_TRUE(SamePixels(dst, ExpectedBlend(src, p.SrcRect, dst0, p.X, p.Y, p.DstRect, opacity, m, mode)));
        }
  }
}

TEST(BlendBitmap, DiffusionDrawsInRowOrderSkippingClearMaskPixels) {
  const TBitmap src = Noise(20, 9, 4), mask = TestMask(20, 9, 5), dst0 = Noise(20, 9, 6);
  SetRandSeed(777);
  TLcg lcg{777};
  TBitmap dst = dst0;
  BlendBitmap(src, WholeImageRect, dst, 0, 0, WholeImageRect, 60, &mask, kDiffusion);
  // The draws form one sequence, so they have to be handed out row by row and left to right.
  // Splitting the rows into bands that draw on their own would give the same numbers to different
  // pixels.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 20; ++x) {
      const int m = Px(mask, x, y).B;
      TPixel24 e = Px(dst0, x, y);
      // A pixel under mask 255 consumes no number. Drawing for it as well would shift the sequence
      // for the pixels that follow.
      if (m != 255) {
        const TPixel24 r = lcg.Draw2() != 0 ? e : Px(src, x, y);
        // The weight joins opacity and mask in one division: 60 x 255 div 100 = 153 under mask 0,
        // and 60 x 200 div 100 = 120 under mask 55.
        pixel_detail::Mix255(e, r, 60 * (255 - m) / 100);
      }
      ASSERT_EQ(Px(dst, x, y), e) << x << "," << y;
    }
  EXPECT_EQ(RandSeed(), lcg.Seed);
}

TEST(BlendBitmap, NothingToDoAndBadInput) {
  const TBitmap src = Noise(8, 8, 7), dst0 = Noise(8, 8, 8);
  const TBitmap clear = Filled(8, 8, Grey(255)), small = Filled(4, 4, Grey(0));
  TBitmap pal(8, 8, TPixelFormat::pf8bit);
  // Each call must leave the destination exactly as it was. X = 8 is the first column outside an
  // 8-pixel-wide bitmap. The 4 x 4 mask covers a quarter of the source, yet nothing is drawn, not
  // even the covered part.
  const struct {
    const char* Name;
    std::function<void(TBitmap&)> Run;
  } cases[] = {
      {"opacity 0", [&](TBitmap& d) { BlendBitmap(src, WholeImageRect, d, 0, 0, WholeImageRect, 0, nullptr, 0); }},
      {"negative opacity", [&](TBitmap& d) { BlendBitmap(src, WholeImageRect, d, 0, 0, WholeImageRect, -5, nullptr, 0); }},
      {"mask 255 everywhere",
       [&](TBitmap& d) { BlendBitmap(src, WholeImageRect, d, 0, 0, WholeImageRect, 100, &clear, kMultiply); }},
      {"mask 255 with opacity",
       [&](TBitmap& d) { BlendBitmap(src, WholeImageRect, d, 0, 0, WholeImageRect, 50, &clear, kScreen); }},
      {"placed off the bitmap", [&](TBitmap& d) { BlendBitmap(src, WholeImageRect, d, 8, 0, WholeImageRect, 100, nullptr, 0); }},
      {"mask smaller than the source read",
       [&](TBitmap& d) { BlendBitmap(src, WholeImageRect, d, 0, 0, WholeImageRect, 100, &small, 0); }},
      {"mask not 24-bit", [&](TBitmap& d) { BlendBitmap(src, WholeImageRect, d, 0, 0, WholeImageRect, 100, &pal, 0); }},
      {"source not 24-bit", [&](TBitmap& d) { BlendBitmap(pal, WholeImageRect, d, 0, 0, WholeImageRect, 100, nullptr, 0); }},
  };
  for (const auto& c : cases) {
    TBitmap dst = dst0;
    c.Run(dst);
    EXPECT_TRUE(SamePixels(dst, dst0)) << c.Name;
  }
  // An empty mask is no mask.
  TBitmap a = dst0, b = dst0;
  const TBitmap empty;
  BlendBitmap(src, WholeImageRect, a, 0, 0, WholeImageRect, 100, &empty, kMultiply);
  BlendBitmap(src, WholeImageRect, b, 0, 0, WholeImageRect, 100, nullptr, kMultiply);
  EXPECT_TRUE(SamePixels(a, b));
}

TEST(BlendBitmap, SourceThatIsTheDestinationIsReadAsBefore) {
  const TBitmap b0 = Noise(40, 30, 9), mask0 = TestMask(40, 30, 10);
  for (const bool maskIsDst : {false, true}) {
    TBitmap b = b0;
    const TBitmap copy = b0;
    TBitmap expected = b0;
    BlendBitmap(copy, WholeImageRect, expected, 3, 2, WholeImageRect, 70, maskIsDst ? &copy : &mask0, kOverlay);
    // Source and destination overlap with an offset of (3, 2). Destination pixel (6, 4) shows
    // source pixel (3, 2), which has itself been a target by then, so blending straight in place
    // would read an already blended value. The second round puts the mask in the same position.
    BlendBitmap(b, WholeImageRect, b, 3, 2, WholeImageRect, 70, maskIsDst ? &b : &mask0, kOverlay);
    EXPECT_TRUE(SamePixels(b, expected)) << maskIsDst;
  }
}

// ---- BlendBitmapStretched --------------------------------------------------------------

TEST(BlendBitmapStretched, SameSizeIsBlendBitmap) {
  const TBitmap src = Noise(50, 40, 11), mask = TestMask(50, 40, 12), dst0 = Noise(60, 45, 13);
  // Both rectangles are 30 x 26, so the scale is exactly 1. The destination starts left of the
  // bitmap and ends one row below its 45 rows.
  const TRect srcRect{5, 4, 35, 30}, dstRect{-3, 20, 27, 46}, clip{2, 0, 20, 40};
  for (const int mode : {kNormal, kMinimum, kMultiply, kColour})
    for (const bool masked : {false, true})
      for (const int opacity : {100, 45}) {
        SCOPED_TRACE(testing::Message() << BlendModeNames[mode] << masked << opacity);
        const TBitmap* m = masked ? &mask : nullptr;
        TBitmap a = dst0, b = dst0;
        // The two functions order their last arguments differently: mode, opacity, mask here, and
        // opacity, mask, mode in BlendBitmap.
        BlendBitmapStretched(src, srcRect, a, dstRect, clip, mode, opacity, m);
        BlendBitmap(src, srcRect, b, dstRect.Left, dstRect.Top, clip, opacity, m, mode);
        EXPECT_TRUE(SamePixels(a, b));
      }
}

// Scaled: the blend of the nearest-neighbour stretch (StretchCopy24 of the
// source and of its mask onto DstRect) placed at DstRect's top-left.
TEST(BlendBitmapStretched, ScaledIsTheBlendOfTheStretchCopy) {
  const TBitmap src = Noise(31, 23, 14), mask = TestMask(31, 23, 15), dst0 = Noise(80, 70, 16);
  const struct {
    TRect SrcRect, DstRect, Clip;
  } cases[] = {
      {{0, 0, 31, 23}, {0, 0, 80, 70}, WholeImageRect},   // enlarged
      {{3, 2, 31, 23}, {-7, 5, 90, 44}, {4, 8, 60, 70}},   // partly outside, clipped
      {{0, 0, 31, 23}, {10, 10, 21, 17}, WholeImageRect},  // reduced
  };
  for (const auto& c : cases)
    for (const int mode : {kNormal, kScreen, kHue})
      for (const bool masked : {false, true})
        for (const int opacity : {100, 60}) {
          SCOPED_TRACE(testing::Message() << c.DstRect.Left << " " << BlendModeNames[mode] << masked << opacity);
          const int w = c.DstRect.Width(), h = c.DstRect.Height();
          // The stretch is made in a bitmap of its own with DstRect's size, 97 x 39 for the second
          // case, and starts at its origin. The results agree only if the source pixel chosen
          // depends on the position inside DstRect, not on where DstRect lies or how it is
          // clipped.
          TBitmap stretched(w, h), stretchedMask(w, h);
          StretchCopy24(src, c.SrcRect, stretched, {0, 0, w, h}, WholeImageRect);
          StretchCopy24(mask, c.SrcRect, stretchedMask, {0, 0, w, h}, WholeImageRect);
          TBitmap a = dst0, b = dst0;
          BlendBitmapStretched(src, c.SrcRect, a, c.DstRect, c.Clip, mode, opacity, masked ? &mask : nullptr);
          TRect clip = c.Clip;
          IntersectRect(clip, clip, c.DstRect);
          BlendBitmap(stretched, WholeImageRect, b, c.DstRect.Left, c.DstRect.Top, clip, opacity,
                      masked ? &stretchedMask : nullptr, mode);
          ASSERT_TRUE(SamePixels(a, b));
        }
}

// In "Normal" the four members are the stretch copies of the same name.
TEST(BlendBitmapStretched, NormalMembersAreTheStretchCopies) {
  const TBitmap src = Noise(17, 13, 17), mask = TestMask(17, 13, 18), dst0 = Noise(50, 40, 19);
  const TRect srcRect{0, 0, 17, 13}, dstRect{-4, 3, 47, 41}, clip{0, 0, 45, 38};
  TBitmap a = dst0, b = dst0;
  BlendBitmapStretched(src, srcRect, a, dstRect, clip, kNormal, 100, nullptr);
  StretchCopy24(src, srcRect, b, dstRect, clip);
  EXPECT_TRUE(SamePixels(a, b));
  // Both bitmaps go back to the start picture before each pair of calls, so a difference can be
  // pinned to one pair.
  a = dst0, b = dst0;
  BlendBitmapStretched(src, srcRect, a, dstRect, clip, kNormal, 55, nullptr);
  StretchCopy24Opacity(src, srcRect, b, dstRect, clip, 55);
  EXPECT_TRUE(SamePixels(a, b));
  a = dst0, b = dst0;
  BlendBitmapStretched(src, srcRect, a, dstRect, clip, kNormal, 100, &mask);
  StretchCopy24Mask(src, srcRect, b, dstRect, clip, &mask);
  EXPECT_TRUE(SamePixels(a, b));
  a = dst0, b = dst0;
  BlendBitmapStretched(src, srcRect, a, dstRect, clip, kNormal, 55, &mask);
  StretchCopy24MaskOpacity(src, srcRect, b, dstRect, clip, 55, &mask);
  EXPECT_TRUE(SamePixels(a, b));
}

TEST(BlendBitmapStretched, SourceThatIsTheDestination) {
  const TBitmap b0 = Noise(30, 20, 20);
  TBitmap b = b0, expected = b0;
  const TBitmap copy = b0;
  // The source rectangle and the target share the area {5, 4, 12, 9}, so part of what is read is
  // also written. The separate copy supplies the result without that overlap.
  BlendBitmapStretched(copy, {2, 2, 12, 9}, expected, {5, 4, 28, 19}, WholeImageRect, kDifference, 80, nullptr);
  BlendBitmapStretched(b, {2, 2, 12, 9}, b, {5, 4, 28, 19}, WholeImageRect, kDifference, 80, nullptr);
  EXPECT_TRUE(SamePixels(b, expected));
}

// ---- BlendBitmapTransformed -------------------------------------------------------------

TEST(BlendBitmapTransformed, MirrorsAndTurnsAreDrawnMirroredAndTurned) {
  constexpr int W = 12, H = 8;
  const TBitmap src = Noise(W, H, 21), mask = TestMask(W, H, 22);
  const TBitmap dst0 = Noise(W, H, 23);
  const struct {
    const char* Name;
    double SX, SY, TX, TY;
    // The source pixel that destination pixel (x, y) shows; false: none.
    std::function<bool(int, int, int&, int&)> From;
  } cases[] = {
      // x' = W - x: column 0 would read column W, outside, and is left alone.
      {"horizontal mirror", -1, 1, W, 0, [](int x, int y, int& u, int& v) { u = W - x, v = y; return x > 0; }},
      {"vertical mirror", 1, -1, 0, H, [](int x, int y, int& u, int& v) { u = x, v = H - y; return y > 0; }},
      {"half turn", -1, -1, W, H,
       [](int x, int y, int& u, int& v) { u = W - x, v = H - y; return x > 0 && y > 0; }},
  };
  for (const auto& c : cases)
    for (const bool masked : {false, true})
      for (const int opacity : {100, 70}) {
        SCOPED_TRACE(testing::Message() << c.Name << " masked " << masked << " opacity " << opacity);
        TAffineTransformation t;
        t.SetSourceRect({0, 0, W, H});
        t.Scale(c.SX, c.SY);
        // Scaling by -1 flips the picture about the origin, so columns 0 to 12 become -12 to 0.
        // The shift by W must come after it to bring them back to 0 to 12, which is what the
        // bounds check confirms.
        t.TranslateBy(c.TX, c.TY);
        ASSERT_TRUE(t.IsAxisAlignedSameSize());
        TRect bounds;
        t.GetTransformedBounds(bounds);
        ASSERT_EQ(bounds, (TRect{0, 0, W, H}));
        TBitmap dst = dst0;
        BlendBitmapTransformed(src, dst, bounds, kMultiply, opacity, masked ? &mask : nullptr, t, WholeImageRect);
        // The expected pixels below go through the current mode, so the mode is set here and not
        // assumed from the call above.
        SelectBlendMode(kMultiply);
        for (int y = 0; y < H; ++y)
          for (int x = 0; x < W; ++x) {
            TPixel24 e = Px(dst0, x, y);
            int u, v;
            if (c.From(x, y, u, v)) {
              if (!masked) BlendModePixelOpacity(e, opacity, Px(src, u, v));
              else BlendModePixelOpacityMasked(e, opacity, Px(mask, u, v).B, Px(src, u, v));
            }
            ASSERT_EQ(Px(dst, x, y), e) << x << "," << y;
          }
      }
}

TEST(BlendBitmapTransformed, UprightTransformationsTakeTheStretchedBlend) {
  const TBitmap src = Noise(10, 8, 24), mask = TestMask(10, 8, 25), dst0 = Noise(40, 30, 26);
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 10, 8});
  t.Scale(2, 3);
  t.TranslateBy(5, 2);
  TRect bounds;
  t.GetTransformedBounds(bounds);
  // The target is twice as wide as the transformed bounds, so the zoom adds to the
  // transformation's own scale: 4 times across and 3 times down. For an upright transformation the
  // target rectangle alone then decides the result.
  const TRect zoomed{bounds.Left, bounds.Top, bounds.Left + 2 * bounds.Width(), bounds.Top + bounds.Height()};
  TBitmap a = dst0, b = dst0;
  BlendBitmapTransformed(src, a, zoomed, kSaturation, 80, &mask, t, {0, 0, 30, 30});
  BlendBitmapStretched(src, {0, 0, 10, 8}, b, zoomed, {0, 0, 30, 30}, kSaturation, 80, &mask);
  EXPECT_TRUE(SamePixels(a, b));
}

// The transformed blend one pixel at a time: destination pixel (x, y) of
// DstRect is mapped back through the transformation's own ReverseTransform
// and shows the source pixel there, when that lies in the source rectangle
// and in the source.
TBitmap ExpectedTransformed(const TBitmap& src, const TBitmap& mask, const TBitmap& dst0, TRect dstRect, int mode,
                            int opacity, TTransformation& t) {
  // Preparation comes before the bounds and the reverse mapping are asked for. The transformation
  // is taken by non-const reference for this reason.
  t.PrepareTransform();
  SelectBlendMode(mode);
  TRect bounds;
  t.GetTransformedBounds(bounds);
  TBitmap e = dst0;
  const double sx = double(dstRect.Width()) / bounds.Width(), sy = double(dstRect.Height()) / bounds.Height();
  // The offsets make DstRect's corner fall on the corner of the bounds. With Left = 3 and a zoom
  // of 2, 3 / 2 rounds to 2, so ox is 2 - bounds.Left; pixel x = 3 also rounds to 2, and 2 - ox is
  // bounds.Left. Using the same rounding in both places is what makes them cancel.
  const int ox = int(std::nearbyint(dstRect.Left / sx)) - bounds.Left;
  const int oy = int(std::nearbyint(dstRect.Top / sy)) - bounds.Top;
  const TRect& r = t.SourceRect;
  for (int y = std::max(dstRect.Top, 0); y < std::min(dstRect.Bottom, dst0.Height()); ++y)
    for (int x = std::max(dstRect.Left, 0); x < std::min(dstRect.Right, dst0.Width()); ++x) {
      double U, V;
      t.ReverseTransform(int(std::nearbyint(x / sx)) - ox, int(std::nearbyint(y / sy)) - oy, U, V);
      // In the default rounding mode nearbyint takes halves to the even neighbour: 2.5 becomes 2
      // and 3.5 becomes 4. Adding 0.5 and truncating would choose other source pixels at such
      // places.
      const int u = int(std::nearbyint(U)), v = int(std::nearbyint(V));
      if (u < std::max(r.Left, 0) || u >= std::min(r.Right, src.Width()) || v < std::max(r.Top, 0) ||
          v >= std::min(r.Bottom, src.Height()))
        continue;
      TPixel24 p = Px(e, x, y);
      // The masked form also serves opacity 100, where the weight 100 x (255 - mask) div 100 is
      // just 255 - mask.
      BlendModePixelOpacityMasked(p, opacity, Px(mask, u, v).B, Px(src, u, v));
      SetPx(e, x, y, p);
    }
  return e;
}

// A turn that is not axis-parallel maps every pixel back on its own, here
// shown at twice the size somewhere else.
TEST(BlendBitmapTransformed, RotationFollowsTheReverseMappingAtAZoom) {
  const TBitmap src = Noise(20, 14, 27), mask = TestMask(20, 14, 28), dst0 = Noise(60, 60, 29);
  TAffineTransformation t;
  t.SetSourceRect({0, 0, 20, 14});
  // The turn is about (10, 7), the middle of the 20 x 14 source rectangle.
  t.Rotate(10, 7, 33);
  t.TranslateBy(6, 9);
  TRect bounds;
  t.GetTransformedBounds(bounds);
  const TRect dstRect{3, 4, 3 + 2 * bounds.Width(), 4 + 2 * bounds.Height()};
  for (const int opacity : {100, 50}) {
    TBitmap dst = dst0;
    BlendBitmapTransformed(src, dst, dstRect, kMaximum, opacity, &mask, t, WholeImageRect);
    EXPECT_TRUE(SamePixels(dst, ExpectedTransformed(src, mask, dst0, dstRect, kMaximum, opacity, t))) << opacity;
  }
}

// A source rectangle larger than the source reads only the source's pixels.
TEST(BlendBitmapTransformed, SourceRectBeyondTheSource) {
  const TBitmap src = Noise(6, 6, 30), mask = TestMask(6, 6, 31), dst0 = Noise(40, 40, 32);
  TAffineTransformation t;
  // The 24 x 24 rectangle reaches beyond the 6 x 6 source on all four sides, so most mapped
  // positions have no pixel to show and must be skipped.
  t.SetSourceRect({-4, -4, 20, 20});
  t.Rotate(8, 8, 45);
  t.TranslateBy(10, 10);
  TRect bounds;
  t.GetTransformedBounds(bounds);
  TBitmap dst = dst0;
  BlendBitmapTransformed(src, dst, bounds, kNormal, 100, &mask, t, WholeImageRect);
  EXPECT_TRUE(SamePixels(dst, ExpectedTransformed(src, mask, dst0, bounds, kNormal, 100, t)));
  // Two untouched bitmaps would also compare equal, so this makes sure that something was drawn.
  EXPECT_FALSE(SamePixels(dst, dst0));
}

// Far-off and huge rectangles neither overflow nor read outside a bitmap;
// pixels outside the clip stay as they were.
TEST(BlendBitmapStretched, ExtremeRectanglesStayInside) {
  constexpr int kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  const TBitmap src = Noise(9, 7, 33), mask = TestMask(9, 7, 34), dst0 = Noise(30, 20, 35);
  const TRect clip{5, 5, 25, 15};
  // The first rectangle is 4294967295 wide, more than a 32-bit int holds. The second and third lie
  // at the two ends of the range, and the last is 2000000000 wide, which fits but leaves little
  // room for further arithmetic.
  const TRect rects[] = {{kMin, kMin, kMax, kMax}, {kMax - 3, 0, kMax, 10}, {kMin, kMin, kMin + 2, kMin + 2},
                         {-1000000000, 3, 1000000000, 9}};
  for (const TRect& r : rects) {
    TBitmap dst = dst0;
    BlendBitmapStretched(src, WholeImageRect, dst, r, clip, kMultiply, 60, &mask);
    // Here the rectangle itself is the clip, so this call may paint outside `clip`. The check
    // below therefore leaves out the pixels inside r.
    BlendBitmap(src, WholeImageRect, dst, r.Left, r.Top, r, 60, &mask, kScreen);
    TAffineTransformation t;
    t.SetSourceRect({0, 0, 9, 7});
    t.Rotate(4, 3, 20);
    BlendBitmapTransformed(src, dst, r, kDifference, 60, &mask, t, clip);
    // For the first rectangle every pixel lies inside r and none is compared; there the calls have
    // to finish without reading or writing outside. For the second and third no pixel of the
    // bitmap lies in r, so everything outside the clip is compared.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
        if (!clip.Contains({x, y}) && !(r.Left <= x && x < r.Right && r.Top <= y && y < r.Bottom)) {
          ASSERT_EQ(Px(dst, x, y), Px(dst0, x, y)) << x << "," << y;
        }
  }
}

// ---- Colour fills --------------------------------------------------------------------------

TEST(BlendRectWithColorMode, PercentRules) {
  const TPixel24 d0 = Bgr(10, 250, 100);
  const TColor colour = RGB(200, 128, 50);  // B 50, G 128, R 200
  const struct {
    int Percent, Mode;
    TPixel24 Expected;
  } cases[] = {
      {0, kNormal, d0},
      {100, kMultiply, Bgr(1, 125, 78)},
      {250, kNormal, Bgr(50, 128, 200)},       // counts as 100
      {50, kNormal, Bgr(30, 189, 150)},
      {-100, kNormal, Bgr(0, 255, 0)},         // pushed away: 10 - 40, 250 + 122, 100 - 100
      {-300, kNormal, Bgr(0, 255, 0)},         // counts as -100
      {-50, kDifference, Bgr(0, 255, 100)},    // R = 40, 122, 100: 10 - 15, 250 + 64, 100 - 0
  };
  for (const auto& c : cases) {
    TBitmap b = Filled(5, 4, d0);
    // The right edge 99 runs past the five columns and is cut off, and the bottom edge is
    // exclusive: rows 1 and 2 are filled, row 3 is not.
    BlendRectWithColorMode(colour, c.Percent, b, c.Mode, {1, 1, 99, 3});
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x)
        ASSERT_EQ(Px(b, x, y), (x >= 1 && y >= 1 && y < 3) ? c.Expected : d0) << c.Percent << " " << x << "," << y;
  }
}

TEST(FillRectBlend, UsesTheCurrentFunctionAndThePackedOrder) {
  // FillRectBlend takes no mode, so this selection decides its result. With "Maximum", blue is
  // max(100, 50) = 100 and red max(100, 200) = 200.
  SelectBlendMode(kMaximum);
  TBitmap b = Filled(3, 3, Bgr(100, 100, 100));
  FillRectBlend(b, {0, 0, 2, 9}, 0x00C80032);  // B 0x32, G 0, R 0xC8
  EXPECT_EQ(Px(b, 0, 0), Bgr(100, 100, 200));
  EXPECT_EQ(Px(b, 2, 0), Bgr(100, 100, 100));
  FillRectBlendExtrapolate(b, {2, 0, 3, 1}, -100, 0x00C80032);
  EXPECT_EQ(Px(b, 2, 0), Bgr(100, 100, 0));  // R = max = 100, 200: pushed to 0
}

// ---- Merges into a layer -------------------------------------------------------------------

// In "Normal" the blend merge is the plain merge, for every mask and weight.
TEST(MergePixelIntoLayerBlend, NormalIsThePlainMerge) {
  SelectBlendMode(kNormal);
  const TPixel24 d0 = Bgr(200, 30, 101), c = Bgr(5, 250, 100);
  // The steps of 3 reach both 0 and 255. The weights run from -3 to 298, so values below 0 and
  // above 255 are covered too.
  for (int m0 = 0; m0 < 256; m0 += 3)
    for (int a = -3; a < 300; a += 7) {
      TPixel24 d1 = d0, d2 = d0;
      uint8_t m1 = uint8_t(m0), m2 = uint8_t(m0);
      MergePixelIntoLayer(d1, m1, a, c);
      MergePixelIntoLayerBlend(d2, m2, a, c);
      ASSERT_EQ(d1, d2) << m0 << " " << a;
      ASSERT_EQ(m1, m2) << m0 << " " << a;
    }
}

TEST(MergePixelIntoLayerBlend, StepsThroughTheBlendResult) {
  SelectBlendMode(kMultiply);
  const TPixel24 d0 = Bgr(200, 100, 255), c = Bgr(128, 255, 0);
  const TPixel24 r = Bgr(100, 99, 0);  // d x c shr 8
  auto mix = [&](int w) {
    TPixel24 p = d0;
    pixel_detail::Mix255(p, r, w);
    return p;
  };
  // Alpha is 255 - mask. Mask 127 is alpha 128; adding paint of 128 gives 128 + 128 - 128 x 128
  // div 255 = 192, so the new mask is 63. The weight is the paint's share in that alpha, 128 x 255
  // div 192 = 170. On a fully transparent pixel there is no colour to blend with, so the paint
  // goes in unchanged.
  const struct {
    const char* Name;
    uint8_t Mask;
    int A;
    TPixel24 Pixel;
    uint8_t NewMask;
  } cases[] = {
      {"transparent pixel takes the paint itself", 255, 128, c, 127},
      {"opaque pixel mixes toward the result", 0, 77, mix(77), 0},
      {"full paint makes the result opaque", 100, 255, r, 0},
      {"above 255 counts as 255", 100, 999, r, 0},
      {"alpha 128 and 128: alpha 192, weight 170", 127, 128, mix(170), 63},
      {"no paint", 100, 0, d0, 100},
  };
  for (const auto& k : cases) {
    TPixel24 p = d0;
    uint8_t m = k.Mask;
    MergePixelIntoLayerBlend(p, m, k.A, c);
    EXPECT_EQ(p, k.Pixel) << k.Name;
    EXPECT_EQ(int(m), int(k.NewMask)) << k.Name;
  }
}

TEST(MergePixelIntoLayerNegative, PushesAwayAndLowersTheAlpha) {
  SelectBlendMode(kNormal);
  const TPixel24 d0 = Bgr(100, 100, 100), c = Bgr(200, 0, 100);
  auto push = [&](int w) {
    TPixel24 p = d0;
    BlendModePixelExtrapolate255(p, c, w);
    return p;
  };
  // The new alpha is a + alpha - a x alpha div 255, with division toward zero. The full push of
  // -255 is a case of its own: for mask 100 the formula would give alpha 55, but the pixel is
  // expected to become opaque. The transparent pixel stays transparent even then.
  const struct {
    const char* Name;
    uint8_t Mask;
    int A;
    TPixel24 Pixel;
    uint8_t NewMask;
  } cases[] = {
      {"a transparent pixel never changes", 255, -100, d0, 255},
      {"nor with the full push", 255, -255, d0, 255},
      {"positive weights do nothing", 100, 50, d0, 100},
      {"opaque pixel pushed by the weight", 0, -127, push(-127), 0},
      {"below -255 counts as -255", 0, -999, push(-255), 0},
      {"the full push on a partly transparent pixel", 100, -255, push(-255), 0},
      // alpha 128, a = -100: c = -100 + 128 + 50 = 78; weight -25500 div 78.
      {"alpha lowered, weight scaled", 127, -100, push(-326), 177},
      // alpha 50, a = -200: c = -200 + 50 + 39 < 0: transparent, colour kept.
      {"alpha falls to nothing", 205, -200, d0, 255},
  };
  for (const auto& k : cases) {
    TPixel24 p = d0;
    uint8_t m = k.Mask;
    MergePixelIntoLayerNegative(p, m, k.A, c);
    EXPECT_EQ(p, k.Pixel) << k.Name;
    EXPECT_EQ(int(m), int(k.NewMask)) << k.Name;
  }
}

// The region merge of one pixel, written out with the pixel merges: the
// layer mask pixel read and written as the region merges do.
void ExpectMerged(TPixel24& d, TBitmap* mask, int x, int y, int w, const TPixel24& c,
                  void (*merge)(TPixel24&, uint8_t&, int, const TPixel24&)) {
  // Without a mask the layer counts as opaque, so merging starts from mask 0 and the changed mask
  // value is dropped.
  if (!mask) {
    uint8_t m = 0;
    merge(d, m, w, c);
    return;
  }
  uint8_t m = Px(*mask, x, y).B;
  const uint8_t before = m;
  merge(d, m, w, c);
  // The mask pixel is written back just when the merge changed it, as the same grey in all three
  // channels.
  if (m != before) SetPx(*mask, x, y, Grey(m));
}

// ExpectMerged takes a pointer to a function with exactly these four parameters, and this wrapper
// provides one for the plain merge.
void PlainMerge(TPixel24& d, uint8_t& m, int a, const TPixel24& c) { MergePixelIntoLayer(d, m, a, c); }

TEST(MergeBitmapIntoLayerBlend, NormalAndModes) {
  const TBitmap src = Noise(70, 60, 32), srcMask = TestMask(70, 60, 33);
  const TBitmap dst0 = Noise(64, 50, 34), dstMask0 = TestMask(64, 50, 35);
  const TRect srcRect{2, -3, 66, 58}, dstRect{1, 0, 60, 49};
  const int X = -5, Y = 4;
  for (const bool withSrcMask : {false, true})
    for (const bool withDstMask : {false, true}) {
      SCOPED_TRACE(testing::Message() << withSrcMask << withDstMask);
      const TBitmap* sm = withSrcMask ? &srcMask : nullptr;
      // Mode 12 selects "Normal" without being mode 0: the blend path itself.
      TBitmap a = dst0, aMask = dstMask0, b = dst0, bMask = dstMask0;
      // Source and destination are offset and both clipped: the source rectangle's top of -3
      // counts as 0, which is why the loop below adds 0 and not -3 to the row.
      MergeBitmapIntoLayerBlend(src, sm, srcRect, 12, a, withDstMask ? &aMask : nullptr, X, Y, dstRect, 65);
      MergeBitmapIntoLayer(src, sm, srcRect, b, withDstMask ? &bMask : nullptr, X, Y, dstRect, 65);
      EXPECT_TRUE(SamePixels(a, b));
      EXPECT_TRUE(SamePixels(aMask, bMask));

      for (const int mode : {kMultiply, kColour}) {
        TBitmap dst = dst0, dstMask = dstMask0, e = dst0, eMask = dstMask0;
        MergeBitmapIntoLayerBlend(src, sm, srcRect, mode, dst, withDstMask ? &dstMask : nullptr, X, Y, dstRect, 65);
        SelectBlendMode(mode);
        // 65 x 255 div 100 = 165. Under a source mask value of 100 this drops to 165 x 155 div 255
        // = 100. Both divisions truncate, so they must stay separate and in this order.
        const int w0 = 65 * 255 / 100;
        for (int y = dstRect.Top; y < dstRect.Bottom; ++y)
          for (int x = dstRect.Left; x < dstRect.Right; ++x) {
            // Source column 2 lands on X = -5, so destination column 1 shows source column 8. Rows
            // above Y = 4 have no source and are skipped.
            const int sx = x - X + 2, sy = y - Y + 0;
            if (sx < 2 || sx >= 66 || sy < 0 || sy >= 58) continue;
            const int w = sm ? w0 * (255 - Px(srcMask, sx, sy).B) / 255 : w0;
            TPixel24 p = Px(e, x, y);
            ExpectMerged(p, withDstMask ? &eMask : nullptr, x, y, w, Px(src, sx, sy), MergePixelIntoLayerBlend);
            SetPx(e, x, y, p);
          }
        EXPECT_TRUE(SamePixels(dst, e)) << BlendModeNames[mode];
        EXPECT_TRUE(SamePixels(dstMask, eMask)) << BlendModeNames[mode];
      }
    }
}

TEST(MergeBitmapIntoLayerBlend, SourceThatIsTheLayerMask) {
  const TBitmap dst0 = Noise(20, 20, 36), mask0 = TestMask(20, 20, 37);
  TBitmap dst = dst0, mask = mask0, e = dst0, eMask = mask0;
  const TBitmap maskCopy = mask0;
  // The layer mask is read as the picture and rewritten as the mask in one call. With the offset
  // (2, 1), destination pixel (4, 2) reads mask pixel (2, 1), whose old value must still be
  // available.
  MergeBitmapIntoLayerBlend(mask, nullptr, WholeImageRect, kScreen, dst, &mask, 2, 1, WholeImageRect, 90);
  MergeBitmapIntoLayerBlend(maskCopy, nullptr, WholeImageRect, kScreen, e, &eMask, 2, 1, WholeImageRect, 90);
  EXPECT_TRUE(SamePixels(dst, e));
  EXPECT_TRUE(SamePixels(mask, eMask));
}

TEST(MergeColorRectIntoLayer, OpacityRulesAndNegativeWeights) {
  const TBitmap dst0 = Noise(9, 7, 38), mask0 = TestMask(9, 7, 39);
  const TColor colour = RGB(10, 200, 90);
  const TPixel24 c = Bgr(90, 200, 10);
  // Clipped to the 9 x 7 bitmap this leaves columns 0 to 6 and rows 1 to 6, the ranges of the
  // loops below.
  const TRect rect{-2, 1, 7, 99};
  const struct {
    const char* Name;
    int Opacity;
    int Mode;
    int Weight;  // 0: nothing
    bool Negative;
  } cases[] = {
      {"opacity 0", 0, kNormal, 0, false},
      {"opacity 40", 40, kNormal, 102, false},
      {"opacity 150 counts as 100", 150, kNormal, 255, false},
      {"opacity -50 pushes away by 127", -50, kNormal, -127, true},
      {"opacity -200 counts as -100", -200, kNormal, -255, true},
      {"blend mode", 40, kMultiply, 102, false},
      {"blend mode, negative", -50, kMultiply, -127, true},
  };
  for (const auto& k : cases)
    for (const bool withMask : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.Name << " mask " << withMask);
      TBitmap dst = dst0, mask = mask0, e = dst0, eMask = mask0;
      if (k.Mode == kNormal) MergeColorRectIntoLayer(colour, dst, withMask ? &mask : nullptr, k.Opacity, rect);
      else MergeColorRectIntoLayerBlend(colour, k.Mode, dst, k.Opacity, rect, withMask ? &mask : nullptr);
      // Needed for the negative merge as well, since it pushes away from the result of the current
      // mode.
      SelectBlendMode(k.Mode);
      if (k.Weight != 0)
        for (int y = 1; y < 7; ++y)
          for (int x = 0; x < 7; ++x) {
            TPixel24 p = Px(e, x, y);
            ExpectMerged(p, withMask ? &eMask : nullptr, x, y, k.Weight, c,
                         k.Negative ? MergePixelIntoLayerNegative
                                    : k.Mode == kNormal ? PlainMerge : MergePixelIntoLayerBlend);
            SetPx(e, x, y, p);
          }
      EXPECT_TRUE(SamePixels(dst, e));
      EXPECT_TRUE(SamePixels(mask, eMask));
    }
  // The negative merges leave "Normal" or their own mode current.
  TBitmap b = dst0;
  // The loop above ended with "Multiply" selected, so finding "Normal" afterwards shows that this
  // call selects it by itself.
  MergeColorRectIntoLayerNegative(colour, b, nullptr, -30, WholeImageRect);
  EXPECT_EQ(CurrentBlendMode(), kNormal);
  MergeColorRectIntoLayerNegativeBlend(colour, kOverlay, b, nullptr, -30, WholeImageRect);
  EXPECT_EQ(CurrentBlendMode(), kOverlay);
}

TEST(MergeColorThroughMaskIntoLayer, StampAndPatternWeights) {
  const TBitmap stamp = TestMask(16, 12, 40), pattern = TestMask(5, 3, 41);
  const TBitmap dst0 = Noise(20, 15, 42), mask0 = TestMask(20, 15, 43);
  const TColor colour = RGB(250, 20, 130);
  const TPixel24 c = Bgr(130, 20, 250);
  const int X = -3, Y = 6;
  const TRect stampRect{1, 0, 16, 12}, dstRect{0, 0, 18, 15};
  for (const bool withPattern : {false, true})
    for (const bool withMask : {false, true}) {
      SCOPED_TRACE(testing::Message() << withPattern << withMask);
      TBitmap dst = dst0, mask = mask0, e = dst0, eMask = mask0;
      MergeColorThroughMaskIntoLayer(stamp, colour, stampRect, dst, withMask ? &mask : nullptr, X, Y, dstRect, 80,
                                     withPattern ? &pattern : nullptr);
      // 80 x 255 div 100 = 204. A stamp value of 55 makes it 204 x 200 div 255 = 160, and a
      // pattern value of 155 then 160 x 100 div 255 = 62.
      const int w0 = 80 * 255 / 100;
      for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 18; ++x) {
          const int sx = x - X + 1, sy = y - Y;
          if (sx < 1 || sx >= 16 || sy < 0 || sy >= 12) continue;
          int w = w0 * (255 - Px(stamp, sx, sy).B) / 255;
          // The pattern repeats from the corner of the destination bitmap and not from the stamp,
          // so neighbouring stamps continue the same pattern.
          if (withPattern) w = w * (255 - Px(pattern, x % 5, y % 3).B) / 255;
          TPixel24 p = Px(e, x, y);
          ExpectMerged(p, withMask ? &eMask : nullptr, x, y, w, c, PlainMerge);
          SetPx(e, x, y, p);
        }
      EXPECT_TRUE(SamePixels(dst, e));
      EXPECT_TRUE(SamePixels(mask, eMask));
    }
}

TEST(MergePatternIntoLayer, TilesFromTheOriginWithBothMasks) {
  const TBitmap pattern = Noise(7, 4, 44), patternMask = TestMask(7, 4, 45), second = TestMask(6, 5, 46);
  const TBitmap dst0 = Noise(25, 18, 47), mask0 = TestMask(25, 18, 48);
  const int OX = -9, OY = 13;
  const TRect dstRect{2, 1, 40, 17};
  for (const bool withPatternMask : {false, true})
    for (const bool withSecond : {false, true})
      for (const bool withMask : {false, true}) {
        SCOPED_TRACE(testing::Message() << withPatternMask << withSecond << withMask);
        TBitmap dst = dst0, mask = mask0, e = dst0, eMask = mask0;
        MergePatternIntoLayer(pattern, withPatternMask ? &patternMask : nullptr, dst, withMask ? &mask : nullptr, OX,
                              OY, dstRect, 100, withSecond ? &second : nullptr);
        for (int y = 1; y < 17; ++y)
          for (int x = 2; x < 25; ++x) {
            // In C++ the remainder of a negative number is negative or zero, so the tile size is
            // added before the second remainder. For y = 2, 2 - 13 = -11 leaves -3, which becomes
            // row 1. For x = 2, 2 + 9 = 11 gives column 4.
            const int u = ((x - OX) % 7 + 7) % 7, v = ((y - OY) % 4 + 4) % 4;
            int w = withPatternMask ? 255 * (255 - Px(patternMask, u, v).B) / 255 : 255;
            // The second mask tiles from the bitmap's corner, independent of OX and OY, which move
            // just the pattern and its own mask.
            if (withSecond) w = w * (255 - Px(second, x % 6, y % 5).B) / 255;
            TPixel24 p = Px(e, x, y);
            ExpectMerged(p, withMask ? &eMask : nullptr, x, y, w, Px(pattern, u, v), PlainMerge);
            SetPx(e, x, y, p);
          }
        EXPECT_TRUE(SamePixels(dst, e));
        EXPECT_TRUE(SamePixels(mask, eMask));
      }
  // Opacity 0, a pattern mask smaller than the pattern: nothing.
  TBitmap dst = dst0;
  MergePatternIntoLayer(pattern, nullptr, dst, nullptr, 0, 0, WholeImageRect, 0, nullptr);
  const TBitmap small = TestMask(3, 3, 49);
  MergePatternIntoLayer(pattern, &small, dst, nullptr, 0, 0, WholeImageRect, 100, nullptr);
  EXPECT_TRUE(SamePixels(dst, dst0));
}

// ---- Cross-check -------------------------------------------------------------------------------

// Pillow's darker, lighter, screen and difference use the same integer
// formulas as "Minimum", "Maximum", "Superposition" and "Différence".
TEST(BlendFunctions, AgreeWithPillow) {
  // The import is tried in a separate process, and a non-zero status skips the test, so a machine
  // without the library does not report a failure.
  if (std::system("/usr/bin/python3 -c 'from PIL import ImageChops' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Pillow for /usr/bin/python3 is not installed (python3-pil)";
  const auto dir = TestDir("pillow");
  const TBitmap s = Noise(64, 48, 50), d = Noise(64, 48, 51);
  ASSERT_TRUE(WritePpm(dir / "s.ppm", s));
  ASSERT_TRUE(WritePpm(dir / "d.ppm", d));
  const std::string script =
      "import sys; from PIL import Image, ImageChops\n"
      "d = sys.argv[1]; s = Image.open(d + '/s.ppm'); t = Image.open(d + '/d.ppm')\n"
      "for n in ('darker', 'lighter', 'screen', 'difference'):\n"
      "    getattr(ImageChops, n)(s, t).save(d + '/' + n + '.ppm')\n";
  // The script stands in double quotes for the shell, so its own strings have to use single
  // quotes. The directory follows as the argument that the script reads as sys.argv[1].
  const std::string cmd = "/usr/bin/python3 -c \"" + script + "\" '" + dir.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const struct {
    // Each name is both the ImageChops function called in the script and the stem of the picture
    // it saves, so this list has to match the one in the script.
    const char* Name;
    int Mode;
  } cases[] = {{"darker", kMinimum}, {"lighter", kMaximum}, {"screen", kScreen}, {"difference", kDifference}};
  for (const auto& c : cases) {
    TBitmap expected;
    ASSERT_TRUE(ReadPpm(dir / (std::string(c.Name) + ".ppm"), expected));
    TBitmap b = d;
    // Opacity 100 without a mask stores the bare blend result, so the comparison covers the
    // formulas and no mixing.
    BlendBitmap(s, WholeImageRect, b, 0, 0, WholeImageRect, 100, nullptr, c.Mode);
    EXPECT_TRUE(SamePixels(b, expected)) << c.Name;
  }
}

}  // namespace
