#include "pixel/CubicSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "pixel/GeometryOps.h"
#include "pixel/InstructionSet.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "tests/pixel/TestBitmaps.h"

using namespace test_bitmaps;

namespace {

// The point sampler of each kind, one pixel at a time: the reference.
TPixel24 PointSample(const TScanLinesManagerEx& m, TInterpolationKind kind, double x, double y) {
  TPixel24 p;
  switch (kind) {
    case ikBicubic: m.SampleCubic(p, x, y, BicubicKernel); break;
    case ikMitchell: m.SampleCubic(p, x, y, MitchellKernel); break;
    case ikLagrange: m.SampleCubic(p, x, y, LagrangeKernel); break;
    default: m.SampleBilinear(p, x, y); break;
  }
  return p;
}

// Points all over the bitmap and round it, whole and half coordinates (the
// kernels' joins at distance 1), and coordinates far away or not numbers.
std::vector<std::pair<double, double>> SamplePoints(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ux(-4, w + 4), uy(-4, h + 4);
  std::vector<std::pair<double, double>> points;
  for (int i = 0; i < 3000; ++i) points.emplace_back(ux(rng), uy(rng));
  for (int y = -3; y <= h + 2; ++y)
    for (int x = -3; x <= w + 2; ++x) {
      points.emplace_back(x, y);
      points.emplace_back(x + 0.5, y - 0.5);
      points.emplace_back(std::nextafter(double(x), -1e9), std::nextafter(double(y), 1e9));
    }
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto p : {std::pair{nan, 3.0}, {3.0, nan}, {inf, -inf}, {1e300, 2.0}, {-1e12, 5.5},
                 {2.5, double(1 << 29)}, {-0.0, -0.0}, {w - 2.0000001, h - 2.0000001}})
    points.push_back(p);
  return points;
}

}  // namespace

TEST(CubicSampler, RunGivesThePointSamplersBytesOnEveryKernelAndEdge) {
  SCOPED_TRACE(InstructionSetName(ActiveInstructionSet()));
  // Widths whose rows end exactly on the buffer's last byte (4 x 3 = 12)
  // and widths that do not; sub-rectangles with a background colour or the
  // nearest edge.
  struct TCase {
    int w, h;
    TRect rect;
    bool clamp;
  };
  const TCase cases[] = {
      {37, 23, WholeImageRect, true},   {37, 23, WholeImageRect, false},
      {4, 4, WholeImageRect, true},     {16, 9, {3, 2, 12, 8}, false},
      {16, 9, {3, 2, 12, 8}, true},     {3, 2, WholeImageRect, true},
      {16, 9, {40, 40, 50, 50}, true},  // an empty manager: background everywhere
  };
  for (const TCase& c : cases) {
    const TBitmap src = Noise(c.w, c.h, uint32_t(c.w * 31 + c.h));
    TScanLinesManagerEx m(src, c.rect);
    m.EdgeClamp = c.clamp;
    m.BackColor = {200, 17, 90};
    const auto points = SamplePoints(c.w, c.h, uint32_t(c.w));
    std::vector<double> xs, ys;
    for (auto [x, y] : points) xs.push_back(x), ys.push_back(y);
    for (TInterpolationKind kind : {ikBicubic, ikMitchell, ikLagrange, ikBilinear}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " clamp " << c.clamp << " kind "
                                      << int(kind));
      std::vector<TPixel24> out(points.size());
      SampleCubicRun(m, kind, xs.data(), ys.data(), int(points.size()), out.data());
      for (size_t i = 0; i < points.size(); ++i)
        ASSERT_EQ(out[i], PointSample(m, kind, xs[i], ys[i])) << xs[i] << ", " << ys[i];
    }
  }
}

TEST(CubicSampler, RunOfNothingWritesNothing) {
  const TBitmap src = Noise(8, 8, 1);
  const TScanLinesManagerEx m(src, WholeImageRect);
  TPixel24 untouched{1, 2, 3};
  const double x = 4, y = 4;
  SampleCubicRun(m, ikBicubic, &x, &y, 0, &untouched);
  EXPECT_EQ(untouched, (TPixel24{1, 2, 3}));
}

// The free rotation through the run sampler against the plain loop: each
// pixel sampled from its own source point, computed afresh.
TEST(CubicSampler, FreeRotationMatchesThePixelByPixelLoop) {
  SCOPED_TRACE(InstructionSetName(ActiveInstructionSet()));
  ResetFilterProgress();
  const TBitmap src = Noise(53, 38, 7);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> angles(-360, 360);
  std::vector<double> tried{15, -15, 45, 90.5, 179.99};
  for (int i = 0; i < 6; ++i) tried.push_back(angles(rng));
  for (double angle : tried)
    for (TInterpolationKind kind : {ikBicubic, ikMitchell, ikLagrange})
      for (TColor back : {clNone, clRed})
        for (bool grow : {true, false}) {
          SCOPED_TRACE(testing::Message() << "angle " << angle << " kind " << int(kind) << " back "
                                          << back << " grow " << grow);
          TBitmap dst;
          RotateBitmap(src, dst, grow, angle, back, kind);
          const double t = -angle * std::numbers::pi / 180;
          const double c = std::cos(t), s = std::sin(t);
          const int W = src.Width(), H = src.Height();
          ASSERT_FALSE(dst.Empty());
          TScanLinesManagerEx m(src, WholeImageRect);
          m.EdgeClamp = back == clNone;
          if (back != clNone) m.BackColor = ColorToPixel24(back);
          const double dcx = dst.Width() / 2.0, dcy = dst.Height() / 2.0;
          for (int r = 0; r < dst.Height(); ++r)
            for (int x = 0; x < dst.Width(); ++x) {
              const double dx = x - dcx, dy = r - dcy;
              ASSERT_EQ(Px(dst, x, r),
                        PointSample(m, kind, dx * c - dy * s + W / 2.0, dx * s + dy * c + H / 2.0))
                  << x << "," << r;
            }
        }
}
