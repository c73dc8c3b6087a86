#include "pixel/StretchEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "platform/core/Clock.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/PpmIo.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

bool SamePixels(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (!(Px(a, x, y) == Px(b, x, y))) return false;
  return true;
}

// The two passes written the plain way: the rows through the contributor
// lists into a work image, then each work column gathered and weighed. The
// resampler computes its column pass along whole rows and in bands; the
// bytes must be the same.
TBitmap PlainResample(const TBitmap& src, int DW, int DH, TFilterKernel kernel, float support) {
  const int SW = src.Width(), SH = src.Height();
  TContributorList cols, rows;
  BuildContributorList(cols, SW, DW, kernel, support);
  TBitmap work(DW, SH);
  for (int y = 0; y < SH; ++y)
    for (int i = 0; i < DW; ++i) {
      TPixel24 p;
      WeightContributors(cols[i].Count, cols[i].Contributors.data(),
                         reinterpret_cast<const TPixel24*>(src.ScanLine(y)), p);
      SetPx(work, i, y, p);
    }
  BuildContributorList(rows, SH, DH, kernel, support);
  TBitmap dst(DW, DH);
  std::vector<TPixel24> column(static_cast<size_t>(SH));
  for (int x = 0; x < DW; ++x) {
    for (int y = 0; y < SH; ++y) column[size_t(y)] = Px(work, x, y);
    for (int j = 0; j < DH; ++j) {
      TPixel24 p;
      WeightContributors(rows[j].Count, rows[j].Contributors.data(), column.data(), p);
      SetPx(dst, x, j, p);
    }
  }
  return dst;
}

// ---------------------------------------------------------------------------
// Kernels and contributor lists.

TEST(ResampleKernels, ValuesAtKnownPoints) {
  using namespace StretchEx;
  struct TCase { TFilterKernel k; float x; float expected; };
  const TCase cases[] = {
      {BoxKernel, 0.5f, 1}, {BoxKernel, -0.5f, 0}, {BoxKernel, 0.6f, 0},
      {TriangleKernel, 0.25f, 0.75f}, {TriangleKernel, -1, 0},
      {HermiteKernel, 0.5f, 0.5f}, {HermiteKernel, 1, 0},
      {BellKernel, 0, 0.75f}, {BellKernel, 1, 0.125f}, {BellKernel, 1.5f, 0},
      {BSplineKernel, 0, 2.0f / 3}, {BSplineKernel, -1, 1.0f / 6}, {BSplineKernel, 2, 0},
      {Lanczos3Kernel, 0, 1}, {Lanczos3Kernel, 1, 0}, {Lanczos3Kernel, 3, 0},
      {Lanczos3Kernel, 1.5f, float(-1 / (1.5 * M_PI) / (0.5 * M_PI))},
      {MitchellKernel, 0, 16.0f / 18}, {MitchellKernel, 1, 1.0f / 18}, {MitchellKernel, -2, 0},
  };
  for (const TCase& c : cases) EXPECT_NEAR(c.k(c.x), c.expected, 1e-6) << c.x;
  // The default supports, by filter number.
  const float supports[] = {0.5f, 1, 1, 1.5f, 2, 3, 2};
  for (uint8_t f = 0; f < ResampleFilterCount; ++f)
    EXPECT_EQ(ResampleFilter(f).Support, supports[f]) << int(f);
}

TEST(ResampleContributors, EdgesReflectOnceThenTakeTheEdgePixel) {
  struct TCase { int64_t j; int size; int expected; };
  const TCase cases[] = {{-1, 10, 1}, {-2, 10, 2}, {10, 10, 9}, {11, 10, 8}, {0, 10, 0},
                         {9, 10, 9}, {-3, 2, 0}, {4, 2, 1}, {-1, 1, 0}, {1, 1, 0}};
  for (const TCase& c : cases)
    EXPECT_EQ(ReflectSourceIndex(c.j, c.size), c.expected) << c.j << " of " << c.size;

  // Enlarging 10 -> 19 with Lanczos3: the window of pixel 0 reaches 3 to
  // the left, read mirrored as pixels 1..3; the last one reaches index 10.
  TContributorList list;
  BuildContributorList(list, 10, 19, StretchEx::Lanczos3Kernel, 3);
  ASSERT_EQ(list.size(), 19u);
  std::vector<int> first, last;
  for (int k = 0; k < list[0].Count; ++k) first.push_back(list[0].Contributors[k].Pixel);
  for (int k = 0; k < list[18].Count; ++k) last.push_back(list[18].Contributors[k].Pixel);
  EXPECT_EQ(first, (std::vector<int>{0}));  // on a source pixel: sinc zeros drop out
  EXPECT_EQ(last, (std::vector<int>{9}));
  std::vector<std::pair<int, int>> second;  // c = 0.5
  for (int k = 0; k < list[1].Count; ++k)
    second.emplace_back(list[1].Contributors[k].Pixel, list[1].Contributors[k].Weight);
  ASSERT_EQ(second.size(), 6u);
  EXPECT_EQ(second[0].first, 2);  // j = -2
  EXPECT_EQ(second[1].first, 1);  // j = -1
  EXPECT_EQ(second[2].first, 0);
  EXPECT_EQ(second[2].second, second[3].second);  // symmetric about 0.5
}

TEST(ResampleContributors, WeighingDividesByTheTotalAndKeepsTheSignOfAZeroTotal) {
  struct TCase { std::vector<TContributor> list; std::vector<uint8_t> values; uint8_t expected; };
  const TCase cases[] = {
      {{{128, 0}, {128, 1}}, {0, 255}, 127},           // 32640 div 256
      {{{100, 0}, {57, 1}}, {200, 200}, 200},          // flat stays exact, total 157
      {{{300, 0}, {-44, 1}}, {255, 0}, 255},           // overshoot clamps
      {{{-40, 0}, {296, 1}}, {255, 0}, 0},             // undershoot clamps
      {{{256, 0}, {-256, 1}}, {30, 10}, 20},           // total 0: S shr 8
      {{{256, 0}, {-256, 1}}, {10, 30}, 0},            // negative, not a white speck
  };
  for (const TCase& c : cases) {
    std::vector<TPixel24> values;
    for (uint8_t v : c.values) values.push_back({v, v, v});
    TPixel24 p;
    WeightContributors(int(c.list.size()), c.list.data(), values.data(), p);
    EXPECT_EQ(p, (TPixel24{c.expected, c.expected, c.expected})) << int(c.expected);
  }
}

// ---------------------------------------------------------------------------
// The resampler.

TEST(FilteredResize, SmallEnlargementsAreExact) {
  // 1 x 1 to 5 x 3 with the triangle: flat.
  TBitmap one = Filled(1, 1, {10, 20, 30}), dst;
  FilteredResize(5, 3, rfTriangle, 0, one, dst);
  EXPECT_TRUE(SamePixels(dst, Filled(5, 3, {10, 20, 30})));

  // Black and white to 3 pixels: the ends stay exact, the middle is 127.
  TBitmap bw(2, 1);
  SetPx(bw, 0, 0, {0, 0, 0});
  SetPx(bw, 1, 0, {255, 255, 255});
  FilteredResize(3, 1, rfTriangle, 0, bw, dst);
  ASSERT_EQ(dst.Width(), 3);
  EXPECT_EQ(Px(dst, 0, 0), (TPixel24{0, 0, 0}));
  EXPECT_EQ(Px(dst, 1, 0), (TPixel24{127, 127, 127}));
  EXPECT_EQ(Px(dst, 2, 0), (TPixel24{255, 255, 255}));
}

TEST(FilteredResize, FlatImagesStayFlatWithEveryFilterAndScale) {
  const std::tuple<int, int, int, int> sizes[] = {
      {1, 1, 4, 3}, {2, 3, 7, 9}, {40, 30, 13, 7}, {40, 30, 97, 61}, {17, 5, 17, 5}, {300, 2, 7, 1}};
  for (uint8_t f = 0; f < ResampleFilterCount; ++f)
    for (auto [sw, sh, dw, dh] : sizes) {
      TBitmap src = Filled(sw, sh, {3, 128, 251}), dst;
      FilteredResize(dw, dh, f, 0, src, dst);
      EXPECT_TRUE(SamePixels(dst, Filled(dw, dh, {3, 128, 251})))
          << int(f) << ": " << sw << "x" << sh << " -> " << dw << "x" << dh;
    }
}

TEST(FilteredResize, MatchesThePlainTwoPassComputation) {
  // Small and large images, so that the destination rows split into many
  // bands; strong vertical reductions make the bands' source rows overlap.
  const std::tuple<int, int, int, int, uint8_t> cases[] = {
      {64, 48, 31, 20, rfLanczos3}, {64, 48, 150, 113, rfMitchell}, {37, 53, 80, 17, rfBell},
      {300, 200, 299, 401, rfBSpline}, {50, 90, 9, 9, rfHermite}, {20, 20, 41, 40, rfBox},
      {40, 900, 30, 97, rfLanczos3}, {7, 3, 33, 200, rfTriangle}};
  for (auto [sw, sh, dw, dh, f] : cases) {
    TBitmap src = Noise(sw, sh, uint32_t(sw * 31 + dh)), dst;
    FilteredResize(dw, dh, f, 0, src, dst);
    const TResampleFilter& filter = ResampleFilter(f);
    EXPECT_TRUE(SamePixels(dst, PlainResample(src, dw, dh, filter.Kernel, filter.Support)))
        << int(f) << ": " << sw << "x" << sh << " -> " << dw << "x" << dh;
  }
  // A caller's kernel whose weights do not fit 16 bits (and overshoot).
  const TFilterKernel loud = [](float x) { return std::fabs(x) < 1 ? 300 * (1 - std::fabs(x)) - 150 : 0.0f; };
  TBitmap src = Noise(45, 70, 3), dst(60, 33);
  StretchFiltered(loud, src, dst, 1);
  EXPECT_TRUE(SamePixels(dst, PlainResample(src, 60, 33, loud, 1)));
}

// Shrinking by more than 512 times rounds every weight to 0: each pixel now
// takes its nearest source pixel instead of turning black.
TEST(FilteredResize, HugeReductionsTakeTheNearestPixelInsteadOfBlack) {
  for (bool horizontal : {true, false}) {
    const int n = 8000;
    TBitmap src = horizontal ? TBitmap(n, 2) : TBitmap(2, n);
    for (int i = 0; i < n; ++i)  // each pixel names its own index
      for (int k = 0; k < 2; ++k) {
        const TPixel24 p{uint8_t(i & 255), uint8_t(i >> 8), 77};
        horizontal ? SetPx(src, i, k, p) : SetPx(src, k, i, p);
      }
    TBitmap dst;
    ResizeBitmap(horizontal ? 15 : 2, horizontal ? 2 : 15, 3, src, dst);
    for (int i = 0; i < 15; ++i)
      for (int k = 0; k < 2; ++k) {
        const TPixel24 p = horizontal ? Px(dst, i, k) : Px(dst, k, i);
        const double picked = p.B + 256.0 * p.G, centre = i * (n - 1) / 14.0;
        EXPECT_EQ(p.R, 77) << i;
        EXPECT_LE(std::abs(picked - centre), 0.5 + 1e-3) << (horizontal ? "column " : "row ") << i;
      }
  }
  TBitmap flat = Filled(8000, 3, {200, 100, 50}), dst;
  ResizeBitmap(15, 3, 3, flat, dst);
  EXPECT_TRUE(SamePixels(dst, Filled(15, 3, {200, 100, 50})));
  // A single row (which ResizeBitmap itself would stretch) through every
  // filter.
  TBitmap row = Filled(8000, 1, {200, 100, 50});
  for (uint8_t f = 0; f < ResampleFilterCount; ++f) {
    FilteredResize(15, 1, f, 0, row, dst);
    EXPECT_TRUE(SamePixels(dst, Filled(15, 1, {200, 100, 50}))) << int(f);
  }
}

TEST(FilteredResize, RadiusReplacesTheSupportSafely) {
  TBitmap src = Noise(90, 60, 11), byDefault, wide, narrow;
  FilteredResize(41, 23, rfLanczos3, 0, src, byDefault);
  // Beyond the default support every kernel is 0: the same weights.
  FilteredResize(41, 23, rfLanczos3, 25, src, wide);
  EXPECT_TRUE(SamePixels(byDefault, wide));
  // A support smaller than the default cuts the window (the lists are not
  // sized from it), and flat areas stay exact.
  TBitmap flat = Filled(90, 60, {9, 99, 199});
  FilteredResize(41, 23, rfLanczos3, 0.3f, flat, narrow);
  EXPECT_TRUE(SamePixels(narrow, Filled(41, 23, {9, 99, 199})));
  // An unknown filter number does nothing.
  TBitmap untouched = Filled(3, 3, {1, 2, 3});
  FilteredResize(8, 8, 7, 0, src, untouched);
  EXPECT_TRUE(SamePixels(untouched, Filled(3, 3, {1, 2, 3})));
}

TEST(FilteredResize, InPlaceAndFormatConversion) {
  TBitmap src = Noise(30, 20, 11), expected;
  TBitmap copy(src);
  FilteredResize(45, 11, rfMitchell, 0, copy, expected);
  FilteredResizeInPlace(45, 11, rfMitchell, 0, src);
  EXPECT_TRUE(SamePixels(src, expected));

  // A 32-bit source is made 24-bit first.
  TBitmap b32(Noise(30, 20, 11)), fromWide, from24(Noise(30, 20, 11));
  b32.SetPixelFormat(TPixelFormat::pf32bit);
  FilteredResize(12, 12, rfBell, 0, b32, fromWide);
  EXPECT_EQ(b32.PixelFormat(), TPixelFormat::pf24bit);
  FilteredResize(12, 12, rfBell, 0, from24, expected);
  EXPECT_TRUE(SamePixels(fromWide, expected));
}

class ResampleProgressTest : public testing::Test {
 protected:
  ResampleProgressTest() {
    ResetFilterProgress();
    SetFilterProgressCallback([this](uint8_t stage, int value, int) { calls.emplace_back(stage, value); });
  }
  ~ResampleProgressTest() override { ResetFilterProgress(); }
  TScopedFakeClock clock;
  std::vector<std::pair<int, int>> calls;
};

TEST_F(ResampleProgressTest, OnePassOverBothPassesAndAbortLeavesDestinationAlone) {
  TBitmap src = Noise(40, 30, 11), dst(25, 70);
  StretchFiltered(StretchEx::TriangleKernel, src, dst, 1);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(0, 30 + 25 + 70 + 25));
  EXPECT_EQ(calls.back(), std::make_pair(2, 0));

  TBitmap untouched = Filled(25, 70, {1, 2, 3});
  FilterProgressState().Aborted = true;
  StretchFiltered(StretchEx::TriangleKernel, src, untouched, 1);
  EXPECT_TRUE(SamePixels(untouched, Filled(25, 70, {1, 2, 3})));
}

// ---------------------------------------------------------------------------
// ResizeBitmap's choice of method.

TEST(ResizeBitmap, ModeThreeChoosesTheKernelBySizeChange) {
  struct TCase { int w, h; uint8_t chosen, other; };
  const TCase cases[] = {{150, 250, rfBSpline, rfLanczos3},  // the height grows more than 2x
                         {150, 150, rfLanczos3, rfBSpline},
                         {50, 300, rfLanczos3, rfBSpline},   // one side shrinks
                         {201, 99, rfLanczos3, rfBSpline}};  // shrink wins over growth
  const TBitmap src = Noise(100, 100, 11);
  for (const TCase& c : cases) {
    TBitmap a(src), b(src), viaMode, chosen, other;
    ResizeBitmap(c.w, c.h, 3, a, viaMode);
    FilteredResize(c.w, c.h, c.chosen, 0, b, chosen);
    FilteredResize(c.w, c.h, c.other, 0, b, other);
    EXPECT_TRUE(SamePixels(viaMode, chosen)) << c.w << "x" << c.h;
    EXPECT_FALSE(SamePixels(viaMode, other)) << c.w << "x" << c.h;
  }
  // Mode 9 behaves as mode 3.
  TBitmap a(src), m3, m9;
  ResizeBitmap(150, 250, 3, a, m3);
  ResizeBitmap(150, 250, 9, a, m9);
  EXPECT_TRUE(SamePixels(m3, m9));
}

TEST(ResizeBitmap, StretchModesAndSidesOfOneUseTheStretchCopies) {
  struct TCase { uint8_t mode; int sw, sh, w, h, kind; };
  const TCase cases[] = {{0, 20, 20, 33, 7, 0}, {1, 20, 20, 33, 7, 1}, {2, 20, 20, 33, 7, 2},
                         {3, 20, 20, 1, 7, 0},  {4, 20, 20, 9, 1, 0},  {3, 1, 20, 9, 30, 0},
                         {2, 20, 1, 9, 3, 0}};
  for (const TCase& c : cases) {
    TBitmap src = Noise(c.sw, c.sh, 11), viaMode, expected;
    ResizeBitmap(c.w, c.h, c.mode, src, viaMode);
    StretchResize(c.w, c.h, c.kind, src, expected);
    ASSERT_EQ(viaMode.Width(), c.w);
    EXPECT_TRUE(SamePixels(viaMode, expected)) << int(c.mode) << " " << c.w << "x" << c.h;
  }
}

TEST(ResizeBitmap, EmptyInputsAndZeroSizes) {
  TBitmap empty, dst = Filled(4, 4, {5, 5, 5});
  ResizeBitmap(10, 10, 3, empty, dst);
  EXPECT_TRUE(SamePixels(dst, Filled(4, 4, {5, 5, 5})));  // empty Src: unchanged
  TBitmap src = Noise(8, 8, 11);
  ResizeBitmap(0, 10, 3, src, dst);
  EXPECT_TRUE(dst.Empty());

  // In place, and through the same bitmap as source and destination.
  TBitmap a = Noise(30, 30, 11), b(a), expected, copy(a);
  ResizeBitmap(44, 17, 3, copy, expected);
  ResizeBitmapInPlace(44, 17, 3, a);
  ResizeBitmap(44, 17, 3, b, b);
  EXPECT_TRUE(SamePixels(a, expected));
  EXPECT_TRUE(SamePixels(b, expected));
  TBitmap none;
  ResizeBitmapInPlace(5, 5, 3, none);
  EXPECT_TRUE(none.Empty());
}

// ---------------------------------------------------------------------------
// Sanity bound against ImageMagick's Lanczos: it maps pixel centres where we
// map corners, so only the overall closeness is compared.

bool RunQuiet(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

double Psnr(const TBitmap& a, const TBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width() * 3; ++x) {
      const double d = double(a.ScanLine(y)[x]) - b.ScanLine(y)[x];
      sum += d * d;
    }
  const double mse = sum / (double(a.Width()) * a.Height() * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(ResampleCrossCheck, CloseToImageMagickLanczos) {
  if (!std::filesystem::exists("/usr/bin/convert"))
    GTEST_SKIP() << "ImageMagick /usr/bin/convert is not installed";
  const std::filesystem::path dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "resample";
  std::filesystem::create_directories(dir);
  // A smooth photo-like picture: waves and gradients.
  TBitmap src(240, 160);
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 240; ++x)
      SetPx(src, x, y,
            {uint8_t(128 + 100 * std::sin(x / 9.0) * std::cos(y / 13.0)), uint8_t(x + y / 4),
             uint8_t(128 + 120 * std::sin((x + 2 * y) / 21.0))});
  ASSERT_TRUE(WritePpm(dir / "in.ppm", src));
  for (auto [w, h] : {std::pair{120, 80}, {360, 240}, {97, 150}}) {
    const std::filesystem::path out = dir / ("out_" + std::to_string(w) + ".ppm");
    ASSERT_TRUE(RunQuiet("/usr/bin/convert '" + (dir / "in.ppm").string() + "' -filter Lanczos -resize " +
                         std::to_string(w) + "x" + std::to_string(h) + "! '" + out.string() + "'"));
    TBitmap theirs, ours, copy(src);
    ASSERT_TRUE(ReadPpm(out, theirs));
    FilteredResize(w, h, rfLanczos3, 0, copy, ours);
    EXPECT_GT(Psnr(ours, theirs), 30.0) << w << "x" << h;
  }
}

}  // namespace
