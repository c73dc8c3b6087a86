#include "pixel/Convolution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

int64_t ClampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// ApplyFilterMatrix straight from its definition: sums from an unchanged
// copy, neighbours clamped into the rectangle, 64-bit (128-bit for the mix)
// arithmetic.
TBitmap NaiveApply(const TBitmap& in, const TFilterMatrix& m, int strength, TRect rect,
                   int threshold) {
  TBitmap out = in;
  if (strength <= 0 || m.Divisor == 0) return out;
  if (!IntersectRect(rect, rect, TRect{0, 0, in.Width(), in.Height()})) return out;
  strength = std::min(strength, 500);
  const int hx = (m.Cols - 1) / 2, hy = (m.Rows - 1) / 2;
  for (int y = rect.Top; y < rect.Bottom; ++y)
    for (int x = rect.Left; x < rect.Right; ++x) {
      const TPixel24 o = Px(in, x, y);
      const int old[3] = {o.B, o.G, o.R};
      int64_t c[3];
      for (int ch = 0; ch < 3; ++ch) {
        int64_t s = 0;
        for (int ky = -hy; ky <= hy; ++ky)
          for (int kx = -hx; kx <= hx; ++kx) {
            const int yy = int(ClampTo(y + ky, rect.Top, rect.Bottom - 1));
            const int xx = int(ClampTo(x + kx, rect.Left, rect.Right - 1));
            const TPixel24 p = Px(in, xx, yy);
            const int v[3] = {p.B, p.G, p.R};
            s += int64_t(m.Values[size_t((ky + m.Rows / 2) * m.Cols + kx + m.Cols / 2)]) * v[ch];
          }
        c[ch] = s / m.Divisor + m.Offset;
      }
      auto mix = [&](int ch) {
        return uint8_t(ClampTo(int64_t(old[ch] + __int128(strength) * (c[ch] - old[ch]) / 100), 0, 255));
      };
      TPixel24 n = o;
      if (threshold > 0) {
        const int64_t d = int64_t(old[0] + old[1] + old[2]) - (c[0] + c[1] + c[2]);
        if ((d < 0 ? -d : d) >= int64_t(std::min(threshold, 255)) * 3) n = {mix(0), mix(1), mix(2)};
      } else if (strength == 100) {
        n = {uint8_t(ClampTo(c[0], 0, 255)), uint8_t(ClampTo(c[1], 0, 255)),
             uint8_t(ClampTo(c[2], 0, 255))};
      } else {
        n = {mix(0), mix(1), mix(2)};
      }
      SetPx(out, x, y, n);
    }
  return out;
}

TFilterMatrix RandomMatrix(int cols, int rows, std::mt19937& rng) {
  TFilterMatrix m(cols, rows);
  for (auto& v : m.Values) v = int(rng() % 61) - 20;
  do m.Divisor = int(rng() % 91) - 30; while (m.Divisor == 0);
  m.Offset = int(rng() % 101) - 50;
  return m;
}

// Records the progress callback's stages.
class ConvolutionProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFilterProgress();
    FilterProgressState().InitialDelay = 0;
    FilterProgressState().Interval = 0;
    SetFilterProgressCallback([this](uint8_t stage, int value, int) { calls.push_back({stage, value}); });
  }
  void TearDown() override { ResetFilterProgress(); }
  std::vector<std::pair<int, int>> calls;
};

// ---------------------------------------------------------------------------
// Matrices and kernel factories.

TEST(ConvolutionMatrix, CreateSetValueAndSum) {
  TFilterMatrix m(3, 5);
  EXPECT_EQ(m.Values.size(), 15u);
  EXPECT_EQ(m.Divisor, 1);
  EXPECT_EQ(m.Offset, 0);
  m.SetValue(2, 1, 7);  // column 2, row 1
  m.SetValue(0, 4, -3);
  EXPECT_EQ(m.Values[5], 7);
  EXPECT_EQ(m.Values[12], -3);
  EXPECT_EQ(m.Sum(), 4);
  EXPECT_FALSE(TFilterMatrix(0, 3).IsValid());
  EXPECT_FALSE(TFilterMatrix(-2, 3).IsValid());
}

TEST(ConvolutionMatrix, FactoriesCopyTheKernels) {
  const auto m3 = MatrixFromKernel3x3(KernelReliefSoft);
  EXPECT_EQ(m3->Cols, 3);
  EXPECT_EQ(m3->Values, TMatrixValues(std::begin(KernelReliefSoft.Values), std::end(KernelReliefSoft.Values)));
  EXPECT_EQ(m3->Divisor, 7);
  const auto m5 = MatrixFromKernel5x5(KernelEdges5);
  EXPECT_EQ(m5->Rows, 5);
  EXPECT_EQ(m5->Sum(), 0);
  EXPECT_EQ(m5->Values[12], -24);
}

TEST(ConvolutionMatrix, SharpenMatrix5x5ClampsAmountAndKeepsSumEqualToDivisor) {
  struct Case { int amount, centre, divisor; };
  for (const Case c : {Case{-5, 340, 220}, Case{0, 340, 220}, Case{1, 340, 220}, Case{20, 264, 144},
                       Case{50, 144, 24}, Case{60, 144, 24}}) {
    SCOPED_TRACE(c.amount);
    const auto m = SharpenMatrix5x5(c.amount);
    EXPECT_EQ(m->Values[12], c.centre);
    EXPECT_EQ(m->Divisor, c.divisor);
    EXPECT_EQ(m->Sum(), m->Divisor);
    EXPECT_EQ(m->Values[7], -21);
  }
}

TEST(ConvolutionMatrix, UnsharpMatrix) {
  const auto r1 = UnsharpMatrix(1, 1.77, 1.33);
  EXPECT_EQ(r1->Values, (TMatrixValues{-1, -1, -1, -1, 13, -1, -1, -1, -1}));
  EXPECT_EQ(r1->Divisor, 5);
  EXPECT_EQ(r1->Offset, 0);
  const auto r2 = UnsharpMatrix(2, 1.77, 1.33);
  EXPECT_EQ(r2->Cols, 5);
  EXPECT_EQ(r2->Values[0], 0);   // corner: distance Round(2.83) = 3 > 2
  EXPECT_EQ(r2->Values[1], -1);  // distance Round(2.24) = 2
  EXPECT_EQ(r2->Values[6], -3);  // distance 1: -Round(1.77 + 1)
  EXPECT_EQ(r2->Divisor, 17);
  EXPECT_EQ(r2->Divisor, r2->Sum());
  // Radius 0: the centre alone sums to 0, a divisor that is never applied.
  EXPECT_EQ(UnsharpMatrix(0, 1.77, 1.33)->Divisor, 0);
  EXPECT_EQ(UnsharpMatrix(-1, 1.77, 1.33), nullptr);
}

// ---------------------------------------------------------------------------
// The fast routine against the definition.

TEST(ConvolutionApply, MatchesDefinitionOnRandomFixtures) {
  std::mt19937 rng(105);
  struct Shape { int cols, rows; };
  const Shape shapes[] = {{1, 1}, {3, 3}, {5, 5}, {7, 3}, {3, 7}, {9, 9}};
  const TRect rects[] = {WholeImageRect, {0, 0, 37, 23}, {5, 4, 30, 19}, {-10, 10, 12, 40},
                         {36, 0, 37, 23}, {3, 22, 40, 23}, {8, 8, 9, 9}};
  const int strengths[] = {100, 1, 50, 250, 600};
  const int thresholds[] = {0, -4, 7, 300};
  const TBitmap src = RandomBitmap(37, 23, rng);
  int runs = 0;
  for (const Shape s : shapes)
    for (const TRect& r : rects) {
      const TFilterMatrix m = RandomMatrix(s.cols, s.rows, rng);
      const int strength = strengths[runs % 5], threshold = thresholds[(runs / 5) % 4];
      ++runs;
      SCOPED_TRACE(testing::Message() << s.cols << "x" << s.rows << " rect " << r.Left << ","
                                      << r.Top << "," << r.Right << "," << r.Bottom << " strength "
                                      << strength << " threshold " << threshold);
      TBitmap b = src;
      ApplyFilterMatrix(&b, &m, strength, r, threshold);
      EXPECT_TRUE(SamePixels(b, NaiveApply(src, m, strength, r, threshold)));
    }
}

TEST(ConvolutionApply, ConstantKernelsMatchDefinitionOnATallImage) {
  // Tall enough for several row bands, so band seams are covered.
  std::mt19937 rng(7);
  const TBitmap src = RandomBitmap(61, 300, rng);
  const TKernelConst3x3* kernels[] = {&KernelSmooth, &KernelSoften, &KernelSharpen,
                                      &KernelSharpenStrong, &KernelRelief, &KernelReliefStrong,
                                      &KernelReliefSoft, &KernelPlaster, &KernelGaussian3};
  for (const TKernelConst3x3* k : kernels) {
    TBitmap b = src;
    ApplyKernel3x3(&b, *k, 100, TRect{3, 2, 58, 297});
    EXPECT_TRUE(SamePixels(b, NaiveApply(src, *MatrixFromKernel3x3(*k), 100, {3, 2, 58, 297}, 0)));
  }
  TBitmap b = src;
  SharpenRect5x5(&b, 12, 70, WholeImageRect);
  EXPECT_TRUE(SamePixels(b, NaiveApply(src, *SharpenMatrix5x5(12), 70, WholeImageRect, 0)));
  b = src;
  ApplyFilterMatrix(&b, MatrixFromKernel5x5(KernelEdges5).get(), 100, WholeImageRect, 0);
  EXPECT_TRUE(SamePixels(b, NaiveApply(src, *MatrixFromKernel5x5(KernelEdges5), 100, WholeImageRect, 0)));
}

TEST(ConvolutionApply, CommandsUseTheirKernels) {
  std::mt19937 rng(3);
  const TBitmap src = RandomBitmap(20, 20, rng);
  const TRect r{2, 3, 17, 18};
  TBitmap b = src;
  SmoothRect24(&b, 80, r);
  EXPECT_TRUE(SamePixels(b, NaiveApply(src, *MatrixFromKernel3x3(KernelSmooth), 80, r, 0)));
  b = src;
  BlurRect3x3(&b, 100, true, r);
  EXPECT_TRUE(SamePixels(b, NaiveApply(src, *MatrixFromKernel3x3(KernelGaussian3), 100, r, 0)));
  b = src;
  BlurRect3x3(&b, 100, false, r);
  EXPECT_TRUE(SamePixels(b, NaiveApply(src, *MatrixFromKernel3x3(KernelSoften), 100, r, 0)));
}

TEST(ConvolutionApply, LargeUserWeightsAreSummedIn64Bits) {
  // 255 x 9 x 2^30 is far beyond 32 bits; the exact quotient is the plain
  // 3 x 3 sum.
  std::mt19937 rng(11);
  const TBitmap src = RandomBitmap(12, 9, rng);
  TFilterMatrix m(3, 3);
  std::fill(m.Values.begin(), m.Values.end(), 1 << 30);
  m.Divisor = 9 << 26;  // c = 16 x sum / 9
  TBitmap b = src;
  ApplyFilterMatrix(&b, &m, 100, WholeImageRect, 0);
  EXPECT_TRUE(SamePixels(b, NaiveApply(src, m, 100, WholeImageRect, 0)));
  m.Values[4] = -(1 << 30) + 1;  // mixed signs, strength and threshold paths
  m.Offset = 1 << 30;
  b = src;
  ApplyFilterMatrix(&b, &m, 3, WholeImageRect, 0);
  EXPECT_TRUE(SamePixels(b, NaiveApply(src, m, 3, WholeImageRect, 0)));
  b = src;
  ApplyFilterMatrix(&b, &m, 3, WholeImageRect, 5);
  EXPECT_TRUE(SamePixels(b, NaiveApply(src, m, 3, WholeImageRect, 5)));
}

// ---------------------------------------------------------------------------
// The edge cases of the definition.

TEST(ConvolutionApply, SharpenOfASingleWhitePixel) {
  TBitmap b = Filled(5, 5, {0, 0, 0});
  SetPx(b, 2, 2, {255, 255, 255});
  ApplyKernel3x3(&b, KernelSharpen, 100, WholeImageRect);
  EXPECT_EQ(Px(b, 2, 2), (TPixel24{255, 255, 255}));  // 28 x 255 / 16 = 446
  EXPECT_EQ(Px(b, 1, 2), (TPixel24{0, 0, 0}));        // -2 x 255 / 16 = -31
  // The change is visible before clamping with a matching offset.
  TFilterMatrix m = *MatrixFromKernel3x3(KernelSharpen);
  m.Offset = 31;
  TBitmap c = Filled(5, 5, {0, 0, 0});
  SetPx(c, 2, 2, {255, 255, 255});
  ApplyFilterMatrix(&c, &m, 100, WholeImageRect, 0);
  EXPECT_EQ(Px(c, 1, 2), (TPixel24{0, 0, 0}));     // -31 + 31
  EXPECT_EQ(Px(c, 1, 1), (TPixel24{16, 16, 16}));  // -255 / 16 = -15, + 31
  EXPECT_EQ(Px(c, 0, 0), (TPixel24{31, 31, 31}));
}

TEST(ConvolutionApply, RectangleIsTheWholeImage) {
  // A uniform rectangle stays uniform whatever surrounds it.
  std::mt19937 rng(5);
  TBitmap b = RandomBitmap(16, 12, rng);
  for (int y = 3; y < 9; ++y)
    for (int x = 4; x < 11; ++x) SetPx(b, x, y, {90, 140, 200});
  const TBitmap before = b;
  SharpenRect5x5(&b, 30, 100, TRect{4, 3, 11, 9});
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = x >= 4 && x < 11 && y >= 3 && y < 9;
      EXPECT_EQ(Px(b, x, y), (inside ? TPixel24{90, 140, 200} : Px(before, x, y))) << x << "," << y;
    }
}

TEST(ConvolutionApply, StrengthAbove500ActsAs500) {
  TBitmap a = Filled(3, 1, {100, 100, 100});
  SetPx(a, 1, 0, {101, 110, 90});
  TBitmap b = a;
  TFilterMatrix blur(3, 1);
  blur.Values = {1, 1, 1};
  blur.Divisor = 3;
  ApplyFilterMatrix(&a, &blur, 600, WholeImageRect, 0);
  ApplyFilterMatrix(&b, &blur, 500, WholeImageRect, 0);
  EXPECT_TRUE(SamePixels(a, b));
  // c = (100 + 110 + 100) / 3 = 103 for green: 110 + 5 x (103 - 110) = 75.
  EXPECT_EQ(Px(a, 1, 0).G, 75);
}

TEST(ConvolutionApply, ThresholdOnTheChannelSum) {
  // c is the right neighbour: the pixel's channel sum moves by 29 or 30.
  TFilterMatrix right(3, 1);
  right.Values = {0, 0, 1};
  struct Case { TPixel24 neighbour; bool changed; };
  for (const Case c : {Case{{10, 10, 9}, false}, Case{{10, 10, 10}, true}, Case{{0, 0, 0}, false}}) {
    TBitmap b = Filled(2, 1, {0, 0, 0});
    SetPx(b, 1, 0, c.neighbour);
    ApplyFilterMatrix(&b, &right, 100, WholeImageRect, 10);
    EXPECT_EQ(Px(b, 0, 0), (c.changed ? c.neighbour : TPixel24{0, 0, 0}));
  }
  // Thresholds above 255 count as 255: a change of 765 still passes.
  TBitmap b = Filled(2, 1, {0, 0, 0});
  SetPx(b, 1, 0, {255, 255, 255});
  ApplyFilterMatrix(&b, &right, 100, WholeImageRect, 1000);
  EXPECT_EQ(Px(b, 0, 0), (TPixel24{255, 255, 255}));
}

TEST(ConvolutionApply, InputsThatDoNothing) {
  std::mt19937 rng(1);
  const TBitmap src = RandomBitmap(8, 8, rng);
  const auto blur = MatrixFromKernel3x3(KernelSoften);
  TFilterMatrix zero = *blur;
  zero.Divisor = 0;  // would divide by zero
  TFilterMatrix broken = *blur;
  broken.Values.pop_back();
  struct Case { const char* what; const TFilterMatrix* m; int strength; TRect rect; int threshold; };
  const Case cases[] = {
      {"no matrix", nullptr, 100, WholeImageRect, 0},
      {"divisor 0", &zero, 100, WholeImageRect, 0},
      {"divisor 0 with strength", &zero, 50, WholeImageRect, 0},
      {"divisor 0 with threshold", &zero, 100, WholeImageRect, 5},
      {"values missing", &broken, 100, WholeImageRect, 0},
      {"strength 0", blur.get(), 0, WholeImageRect, 0},
      {"strength -5", blur.get(), -5, WholeImageRect, 0},
      {"empty rect", blur.get(), 100, TRect{3, 3, 3, 7}, 0},
      {"reversed rect", blur.get(), 100, TRect{7, 7, 2, 2}, 0},
      {"outside", blur.get(), 100, TRect{8, 0, 20, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TBitmap b = src;
    ApplyFilterMatrix(&b, c.m, c.strength, c.rect, c.threshold);
    EXPECT_TRUE(SamePixels(b, src));
    if (c.strength != 100) continue;
    ConvolveRect24(&b, c.m, c.rect);
    ConvolveRectStrength24(&b, c.m, 50, c.rect);
    EXPECT_TRUE(SamePixels(b, src));
  }
  ApplyFilterMatrix(nullptr, blur.get(), 100, WholeImageRect, 0);
}

TEST(ConvolutionApply, SetsTheBitmapTo24Bit) {
  TBitmap b(4, 4, TPixelFormat::pf8bit);
  SmoothRect24(&b, 100, WholeImageRect);
  EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
}

TEST_F(ConvolutionProgress, BeginsWithTheRectHeightAndEnds) {
  std::mt19937 rng(2);
  TBitmap b = RandomBitmap(10, 40, rng);
  ApplyFilterMatrix(&b, MatrixFromKernel3x3(KernelSoften).get(), 100, TRect{0, 5, 10, 35}, 0);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), (std::pair<int, int>{0, 30}));
  EXPECT_EQ(calls.back(), (std::pair<int, int>{2, 0}));
  EXPECT_FALSE(IsFilterProgressRunning());
  // The inner loops end a progress their caller began.
  calls.clear();
  FilterProgressStep(0, 40);
  ConvolveRectStrength24(&b, MatrixFromKernel3x3(KernelSoften).get(), 50, WholeImageRect);
  EXPECT_EQ(calls.back(), (std::pair<int, int>{2, 0}));
  EXPECT_FALSE(IsFilterProgressRunning());
  // Nothing to do: no progress at all.
  calls.clear();
  TFilterMatrix zero(3, 3);
  zero.Divisor = 0;
  ApplyFilterMatrix(&b, &zero, 100, WholeImageRect, 0);
  EXPECT_TRUE(calls.empty());
}

TEST_F(ConvolutionProgress, AbortedDoesNothing) {
  std::mt19937 rng(4);
  const TBitmap src = RandomBitmap(9, 9, rng);
  FilterProgressState().Aborted = true;
  TBitmap b = src;
  ApplyFilterMatrix(&b, MatrixFromKernel3x3(KernelSharpen).get(), 100, WholeImageRect, 0);
  MedianFilter24(&b, 1, 100, WholeImageRect, 0);
  EXPECT_TRUE(SamePixels(b, src));
}

// ---------------------------------------------------------------------------
// Cross-check against ImageMagick (it rounds where we truncate: within 1).

bool HaveImageMagick() { return std::filesystem::exists("/usr/bin/convert"); }

void WritePpm(const std::filesystem::path& path, const TBitmap& b) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TPixel24 p = Px(b, x, y);
      const char rgb[3] = {char(p.R), char(p.G), char(p.B)};
      f.write(rgb, 3);
    }
}

bool ReadPpm(const std::filesystem::path& path, TBitmap& b) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  f >> magic >> w >> h >> maxval;
  f.get();
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
  b = TBitmap(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      char rgb[3];
      if (!f.read(rgb, 3)) return false;
      SetPx(b, x, y, {uint8_t(rgb[2]), uint8_t(rgb[1]), uint8_t(rgb[0])});
    }
  return true;
}

TEST(ConvolutionCrossCheck, ImageMagickCorrelateWithinRounding) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick /usr/bin/convert is not installed";
  const std::filesystem::path dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / "convolution";
  std::filesystem::create_directories(dir);
  std::mt19937 rng(9);
  // Smooth content plus noise, so the kernels produce values across the range.
  TBitmap src(40, 30, TPixelFormat::pf24bit);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      SetPx(src, x, y, {uint8_t(6 * x + rng() % 20), uint8_t(8 * y + rng() % 20), uint8_t(rng())});
  WritePpm(dir / "in.ppm", src);
  struct Case { const char* name; std::unique_ptr<TFilterMatrix> m; };
  Case cases[] = {{"gaussian", MatrixFromKernel3x3(KernelGaussian3)},
                  {"soften", MatrixFromKernel3x3(KernelSoften)},
                  {"sharpen", MatrixFromKernel3x3(KernelSharpen)},
                  {"sharpen5", SharpenMatrix5x5(10)}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string kernel = std::to_string(c.m->Cols) + "x" + std::to_string(c.m->Rows) + ":";
    for (size_t i = 0; i < c.m->Values.size(); ++i) kernel += (i ? "," : "") + std::to_string(c.m->Values[i]);
    char scale[32];
    std::snprintf(scale, sizeof scale, "%.17g", 1.0 / c.m->Divisor);
    const std::filesystem::path out = dir / (std::string(c.name) + ".ppm");
    const std::string cmd = "MAGICK_THREAD_LIMIT=1 /usr/bin/convert '" + (dir / "in.ppm").string() +
                            "' -virtual-pixel edge -define convolve:scale=" + scale +
                            " -morphology Correlate '" + kernel + "' -depth 8 '" + out.string() +
                            "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    TBitmap expected;
    ASSERT_TRUE(ReadPpm(out, expected));
    TBitmap b = src;
    ApplyFilterMatrix(&b, c.m.get(), 100, WholeImageRect, 0);
    int worst = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const TPixel24 p = Px(b, x, y), e = Px(expected, x, y);
        worst = std::max({worst, std::abs(p.B - e.B), std::abs(p.G - e.G), std::abs(p.R - e.R)});
      }
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
